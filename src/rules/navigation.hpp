#pragma once

// The navigation rules: whether an address belongs to the saved sites, the key it is counted
// under, the film and search special cases, and the verdict for one navigation of the content
// webview. They are the program's promise that only saved sites open, so they take every address
// as the URL parser reads it (lower-case ASCII hosts, IPv4 in dotted form) and compare byte for
// byte, except where a search engine reads its own addresses more loosely than that (the
// safe-search pairs below). Nothing is cached: a change to the list counts at the very next test.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "store/settings.hpp"
#include "url/url.hpp"

namespace nestlane {

using url::Url;
using SiteList = std::span<const Site>;

inline constexpr std::string_view guide_key = "Nestlane guide";

// The program's own pages: nestlane://localhost/..., or http(s)://nestlane.localhost/... (ports
// are not looked at).
bool is_own_origin(const Url& address);
// The documentation pages: the own origin under "/docs/".
bool is_doc_page(const Url& address);
// The film id of the own player page ("/player.html?v=ID"); only the first v counts.
std::optional<std::string> player_film_id(const Url& address);
// 6 to 20 ASCII letters, digits, "-" or "_".
bool is_valid_film_id(std::string_view id);
// The film of a video-service address: watch?v=ID, /shorts/ID, and /embed/ID on the embed domain,
// on any www. or m. host of them.
std::optional<std::string> film_id(const Url& address);
// The film of an embed address (/embed/ID on the embed domain), the form made for frames.
std::optional<std::string> film_embed_id(const Url& address);
// The host for comparing single pages: lower case, without one "www." and then one "m.".
std::optional<std::string> page_host(const Url& address);
// Whether a visited address is the saved single page: same page host, same path up to trailing
// "/", every saved query pair present and no other value for a name the saved page fixes.
// Scheme, port, user info and fragment do not count.
bool same_page(const Url& visited, const Url& saved);
// The key an address is counted and reported under: the video domain for the player page, the
// guide's name for the documentation pages, otherwise the host without one leading "www.".
std::optional<std::string> domain_key(const Url& address);
// Whether the saved sites allow an address.
bool is_allowed(const Url& address, SiteList sites);
// Whether a film is saved as a single page.
bool film_is_saved(std::string_view id, SiteList sites);
// The saved film an address must play in the player page, unless the whole video service is saved.
std::optional<std::string> film_to_play(const Url& address, SiteList sites);
// The own player page for a film.
std::string player_address(std::string_view id);
// An accepted results page of the search front end: https, a non-blank q and kp=1.
bool is_search_results_page(const Url& address);
// Where a result link of the search service leads (its first uddg, when that is a web address).
std::optional<Url> redirect_target(const Url& address);

// The search engines whose strict safe search stays on where a parent saved the engine as a site:
// a search of one must carry the engine's own safe-search pair with its strict value. Matching more
// addresses than an engine serves only makes them stricter, so hosts and paths are read broadly.
struct SafeSearchPath {
    // Compared after percent-decoding, ignoring ASCII case and trailing "/" on both sides.
    std::string_view path;
    // Everything under path + "/" counts too.
    bool beneath = false;
    // When not empty, only an address with a query pair of this name (ignoring ASCII case) is a
    // search there: an engine's home page is no search until it is asked something.
    std::string_view needs = {};
};

struct SafeSearchEngine {
    enum class Hosts {
        Listed, // exactly the hosts listed
        Beneath, // each host listed and every host beneath it (cn.bing.com, start.duckduckgo.com)
        CountryEndings, // each host listed, then "." and one or two labels of 2 or 3 letters (co.uk)
    };
    std::string_view name;
    Hosts match;
    // Lower case, as the URL parser gives them; a trailing "." of the address's host is ignored.
    std::span<const std::string_view> hosts;
    // Any query counts on these paths (a search may name its words otherwise than "q").
    std::span<const SafeSearchPath> paths;
    // The safe-search query name (lower case; the address's is compared ignoring ASCII case) and
    // the strict value (compared exactly).
    std::string_view key;
    std::string_view strict;
    // A search of the engine without its pair.
    std::string_view example;
};

std::span<const SafeSearchEngine> safe_search_engines();
// The engine whose search an address is (only http and https), or nullptr.
const SafeSearchEngine* safe_search_engine(const Url& address);

enum class SafeSearch {
    NotASearch,
    Strict, // at least one pair of the engine's key, and every one of them strict
    Missing, // no pair of the key
    Loosened, // a pair of the key with another value, even beside strict ones: engines differ in
              // which of repeated names they read
};
SafeSearch safe_search_state(const Url& address);
// The same search with every pair of its engine's key removed and key=strict added at the end;
// the other pairs keep their order, form-encoded again. The fragment is left out: the fixed
// address is the search as the engine receives it. An address that is no search comes back as it
// is (its href).
std::string with_strict_safe_search(const Url& address);

// Hosts or domains an administrator's policy closes (an installed copy's), each with everything
// beneath it, in the form a whole site's domain is saved in. They win over the saved sites: a
// school that closes games.kids.example keeps it shut where a parent saved kids.example whole.
using ClosedHosts = std::span<const std::string>;

// Whether an address's host lies within one of the closed hosts. The program's own pages are
// never closed.
bool is_closed(const Url& address, ClosedHosts closed);

struct Verdict {
    enum class Kind {
        Allow,
        LoadInstead, // cancel, and load `url` in its place
        Block, // cancel, and report `url` as blocked under `key`
        Request, // cancel, and offer a parent to add `url` (under `key`)
    };
    // Who refuses a Block: the saved list, or an administrator's policy (no parent can add it).
    enum class By {
        List,
        Administrator,
    };
    Kind kind = Kind::Allow;
    std::string key;
    std::string url;
    By by = By::List;

    bool operator==(const Verdict&) const = default;
};

enum class SearchSwitch {
    On,
    Off,
};

// The verdict for one top-level navigation of the content webview. A closed host is blocked by the
// administrator before anything else is looked at, and so is a search result link that leads to
// one. A search of a saved engine is loaded again with its strict pair when it has none and
// blocked when it asks for less; a search result link into one goes straight to that outcome.
Verdict judge_navigation(const Url& address, SiteList sites, SearchSwitch search, ClosedHosts closed = {});

} // namespace nestlane
