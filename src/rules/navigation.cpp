#include "rules/navigation.hpp"

#include <algorithm>
#include <vector>

#include "common/config.hpp"
#include "common/text.hpp"
#include "url/form_urlencoded.hpp"
#include "url/percent_encoding.hpp"

namespace nestlane {

namespace {

bool is_web_scheme(std::string_view scheme) { return scheme == "http" || scheme == "https"; }

std::string ascii_lower(std::string_view text)
{
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
        [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return lower;
}

std::string_view strip_slashes(std::string_view text)
{
    while (!text.empty() && text.front() == '/')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == '/')
        text.remove_suffix(1);
    return text;
}

std::string_view strip_trailing_slashes(std::string_view text)
{
    while (!text.empty() && text.back() == '/')
        text.remove_suffix(1);
    return text;
}

// The value of the first (or last) query pair with the key, or nullopt without one.
enum class Which {
    First,
    Last,
};

std::optional<std::string> query_value(const Url& address, std::string_view key, Which which)
{
    std::optional<std::string> found;
    for (auto& pair : address.query_pairs()) {
        if (pair.name != key)
            continue;
        found = std::move(pair.value);
        if (which == Which::First)
            break;
    }
    return found;
}

} // namespace

bool is_own_origin(const Url& address)
{
    auto scheme = address.scheme();
    auto host = address.hostname();
    if (scheme == config::asset_scheme)
        return host == config::asset_host;
    if (!is_web_scheme(scheme))
        return false;
    return host.size() == config::asset_scheme.size() + 1 + config::asset_host.size() && host.starts_with(config::asset_scheme)
        && host[config::asset_scheme.size()] == '.' && host.ends_with(config::asset_host);
}

bool is_doc_page(const Url& address)
{
    return is_own_origin(address) && address.pathname().size() >= 6 && address.pathname().starts_with("/docs/");
}

bool is_valid_film_id(std::string_view id)
{
    if (id.size() < 6 || id.size() > 20)
        return false;
    return std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    });
}

std::optional<std::string> player_film_id(const Url& address)
{
    if (!is_own_origin(address) || address.pathname() != "/player.html")
        return std::nullopt;
    auto id = query_value(address, "v", Which::First);
    if (!id || !is_valid_film_id(*id))
        return std::nullopt;
    return id;
}

namespace {

enum class FilmAddress { Any, EmbedOnly };

std::optional<std::string> film_id_of(const Url& address, FilmAddress kind)
{
    if (!address.host_type())
        return std::nullopt;
    std::string host = ascii_lower(address.hostname());
    std::string_view bare = host;
    while (bare.starts_with("www."))
        bare.remove_prefix(4);
    while (bare.starts_with("m."))
        bare.remove_prefix(2);

    std::optional<std::string> candidate;
    auto path = address.pathname();
    if (bare == config::video_embed_domain && path.starts_with("/embed/")) {
        candidate = std::string(strip_slashes(path.substr(7)));
    } else if (bare == config::video_domain && kind == FilmAddress::Any) {
        if (path == "/watch")
            candidate = query_value(address, "v", Which::First);
        else if (path.starts_with("/shorts/"))
            candidate = std::string(strip_slashes(path.substr(8)));
    }
    if (!candidate || !is_valid_film_id(*candidate))
        return std::nullopt;
    return candidate;
}

} // namespace

std::optional<std::string> film_id(const Url& address) { return film_id_of(address, FilmAddress::Any); }

std::optional<std::string> film_embed_id(const Url& address) { return film_id_of(address, FilmAddress::EmbedOnly); }

std::optional<std::string> page_host(const Url& address)
{
    if (!address.host_type())
        return std::nullopt;
    std::string host = ascii_lower(address.hostname());
    if (host.size() >= 4 && host.starts_with("www."))
        host.erase(0, 4);
    if (host.size() >= 2 && host.starts_with("m."))
        host.erase(0, 2);
    return host;
}

bool same_page(const Url& visited, const Url& saved)
{
    auto visited_host = page_host(visited);
    if (!visited_host || visited_host != page_host(saved))
        return false;
    if (strip_trailing_slashes(visited.pathname()) != strip_trailing_slashes(saved.pathname()))
        return false;
    auto saved_pairs = saved.query_pairs();
    if (saved_pairs.empty())
        return true;
    auto visited_pairs = visited.query_pairs();
    auto saved_has = [&](const url::QueryPair& pair) {
        return std::find(saved_pairs.begin(), saved_pairs.end(), pair) != saved_pairs.end();
    };
    auto saved_names = [&](const url::QueryPair& pair) {
        return std::any_of(saved_pairs.begin(), saved_pairs.end(), [&](const url::QueryPair& s) { return s.name == pair.name; });
    };
    // Every saved pair must be there. A name the saved page fixes must not come with other values
    // as well: "watch?v=OTHER&v=SAVED" plays OTHER on the service, and sites differ in whether
    // they read the first or the last of repeated names, so neither may differ from the saved page.
    bool all_present = std::all_of(saved_pairs.begin(), saved_pairs.end(), [&](const url::QueryPair& pair) {
        return std::find(visited_pairs.begin(), visited_pairs.end(), pair) != visited_pairs.end();
    });
    return all_present && std::none_of(visited_pairs.begin(), visited_pairs.end(), [&](const url::QueryPair& pair) {
        return saved_names(pair) && !saved_has(pair);
    });
}

std::optional<std::string> domain_key(const Url& address)
{
    if (player_film_id(address))
        return std::string(config::video_domain);
    if (is_doc_page(address))
        return std::string(guide_key);
    auto type = address.host_type();
    if (!type)
        return std::nullopt;
    // IPv4 hosts are already dotted decimal and IPv6 hosts bracketed and compressed.
    if (*type == url::HostType::ipv4 || *type == url::HostType::ipv6)
        return std::string(address.hostname());
    std::string host = ascii_lower(address.hostname());
    if (host.size() >= 4 && host.starts_with("www."))
        host.erase(0, 4);
    return host;
}

bool film_is_saved(std::string_view id, SiteList sites)
{
    return std::any_of(sites.begin(), sites.end(), [&](const Site& site) {
        if (!site.exact)
            return false;
        auto saved = url::parse(site.url);
        return saved && film_id(*saved) == id;
    });
}

bool is_allowed(const Url& address, SiteList sites)
{
    if (address.href() == "about:blank")
        return true;
    if (auto id = player_film_id(address))
        return film_is_saved(*id, sites);
    if (is_doc_page(address))
        return true;
    if (!is_web_scheme(address.scheme()))
        return false;
    auto key = domain_key(address);
    if (!key)
        return false;
    for (const Site& site : sites) {
        if (site.exact) {
            auto saved = url::parse(site.url);
            if (saved && same_page(address, *saved))
                return true;
            continue;
        }
        // The saved domain itself or any subdomain; a host that merely ends with the same letters
        // ("evilkids.example" for "kids.example") is another site.
        const std::string& domain = site.domain;
        if (*key == domain
            || (key->size() > domain.size() && key->ends_with(domain) && (*key)[key->size() - domain.size() - 1] == '.'))
            return true;
    }
    return false;
}

std::optional<std::string> film_to_play(const Url& address, SiteList sites)
{
    auto id = film_id(address);
    if (!id)
        return std::nullopt;
    bool service_saved_whole = std::any_of(
        sites.begin(), sites.end(), [](const Site& site) { return !site.exact && site.domain == config::video_domain; });
    if (service_saved_whole || !film_is_saved(*id, sites))
        return std::nullopt;
    return id;
}

std::string player_address(std::string_view id)
{
    return std::string(config::asset_scheme) + "://" + std::string(config::asset_host) + "/player.html?"
        + url::serialize_form_urlencoded({ { "v", std::string(id) } });
}

bool is_search_results_page(const Url& address)
{
    if (address.scheme() != "https" || address.hostname() != config::search_html_host
        || !address.pathname().starts_with("/html"))
        return false;
    auto query = query_value(address, "q", Which::Last);
    if (!query || trim_white_space(*query).empty())
        return false;
    // The service may honour any of several safe-search pairs, so every one of them must ask for
    // strict filtering, and there must be at least one.
    bool strict = false;
    for (const auto& pair : address.query_pairs()) {
        if (pair.name != "kp")
            continue;
        if (pair.value != "1")
            return false;
        strict = true;
    }
    return strict;
}

std::optional<Url> redirect_target(const Url& address)
{
    auto host = address.hostname();
    if ((host != config::search_html_host && host != config::search_host) || !address.pathname().starts_with("/l/"))
        return std::nullopt;
    auto target = query_value(address, "uddg", Which::First);
    if (!target)
        return std::nullopt;
    auto parsed = url::parse(*target);
    if (!parsed || !is_web_scheme(parsed->scheme()))
        return std::nullopt;
    return parsed;
}

namespace {

constexpr std::string_view google_hosts[] = { "google", "www.google" };
constexpr SafeSearchPath google_paths[] = { { "/search" } };
constexpr std::string_view bing_hosts[] = { "bing.com" };
constexpr SafeSearchPath bing_paths[] = { { "/search" }, { "/images/search" }, { "/videos/search" }, { "/news/search" } };
// The front end the program searches with (html.) lies beneath the service's own domain.
constexpr std::string_view duckduckgo_hosts[] = { config::search_host };
constexpr SafeSearchPath duckduckgo_paths[] = { { "/html", true }, { "/lite", true }, { "/", false, "q" } };

constexpr SafeSearchEngine engines[] = {
    { "Google", SafeSearchEngine::Hosts::CountryEndings, google_hosts, google_paths, "safe", "active",
        "https://www.google.com/search?q=dinosaurs" },
    { "Bing", SafeSearchEngine::Hosts::Beneath, bing_hosts, bing_paths, "adlt", "strict",
        "https://www.bing.com/images/search?q=dinosaurs" },
    { "DuckDuckGo", SafeSearchEngine::Hosts::Beneath, duckduckgo_hosts, duckduckgo_paths, "kp", "1",
        "https://duckduckgo.com/?q=dinosaurs" },
};

bool is_short_label(std::string_view label)
{
    return label.size() >= 2 && label.size() <= 3 && std::all_of(label.begin(), label.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

// "com", "de", "co.uk", "com.au".
bool is_country_ending(std::string_view ending)
{
    auto dot = ending.find('.');
    if (dot == std::string_view::npos)
        return is_short_label(ending);
    return is_short_label(ending.substr(0, dot)) && is_short_label(ending.substr(dot + 1));
}

bool engine_serves(const SafeSearchEngine& engine, std::string_view host)
{
    return std::any_of(engine.hosts.begin(), engine.hosts.end(), [&](std::string_view listed) {
        if (engine.match == SafeSearchEngine::Hosts::Listed)
            return host == listed;
        if (engine.match == SafeSearchEngine::Hosts::Beneath)
            return host == listed || (host.size() > listed.size() && host.ends_with(listed) && host[host.size() - listed.size() - 1] == '.');
        return host.size() > listed.size() + 1 && host.starts_with(listed) && host[listed.size()] == '.'
            && is_country_ending(host.substr(listed.size() + 1));
    });
}

// A path as a web server is likely to read it: percent-decoded, and for comparing, in one letter
// case and without trailing "/" (so "/" becomes "").
std::string comparable_path(std::string_view path)
{
    return std::string(strip_trailing_slashes(ascii_lower(url::percent_decode(path))));
}

bool same_name(std::string_view name, std::string_view lower)
{
    return name.size() == lower.size() && ascii_lower(name) == lower;
}

bool is_search_path(const SafeSearchPath& search, const std::string& path, const std::vector<url::QueryPair>& pairs)
{
    std::string wanted = comparable_path(search.path);
    bool on_path = path == wanted || (search.beneath && path.starts_with(wanted + "/"));
    if (!on_path)
        return false;
    return search.needs.empty()
        || std::any_of(pairs.begin(), pairs.end(), [&](const url::QueryPair& pair) { return same_name(pair.name, search.needs); });
}

const SafeSearchEngine* engine_of(const Url& address, const std::vector<url::QueryPair>& pairs)
{
    if (!is_web_scheme(address.scheme()) || address.host_type() != url::HostType::domain)
        return nullptr;
    std::string_view host = address.hostname();
    if (host.size() > 1 && host.ends_with('.'))
        host.remove_suffix(1);
    std::string path = comparable_path(address.pathname());
    for (const SafeSearchEngine& engine : engines) {
        if (engine_serves(engine, host)
            && std::any_of(engine.paths.begin(), engine.paths.end(),
                [&](const SafeSearchPath& search) { return is_search_path(search, path, pairs); }))
            return &engine;
    }
    return nullptr;
}

} // namespace

std::span<const SafeSearchEngine> safe_search_engines() { return engines; }

const SafeSearchEngine* safe_search_engine(const Url& address) { return engine_of(address, address.query_pairs()); }

SafeSearch safe_search_state(const Url& address)
{
    auto pairs = address.query_pairs();
    const SafeSearchEngine* engine = engine_of(address, pairs);
    if (!engine)
        return SafeSearch::NotASearch;
    bool strict = false;
    for (const auto& pair : pairs) {
        if (!same_name(pair.name, engine->key))
            continue;
        if (pair.value != engine->strict)
            return SafeSearch::Loosened;
        strict = true;
    }
    return strict ? SafeSearch::Strict : SafeSearch::Missing;
}

std::string with_strict_safe_search(const Url& address)
{
    auto pairs = address.query_pairs();
    const SafeSearchEngine* engine = engine_of(address, pairs);
    if (!engine)
        return std::string(address.href());
    std::erase_if(pairs, [&](const url::QueryPair& pair) { return same_name(pair.name, engine->key); });
    pairs.push_back({ std::string(engine->key), std::string(engine->strict) });
    std::string_view before_query = address.href_without_fragment();
    if (auto query = address.query())
        before_query.remove_suffix(query->size() + 1);
    return std::string(before_query) + "?" + url::serialize_form_urlencoded(pairs);
}

bool is_closed(const Url& address, ClosedHosts closed)
{
    if (closed.empty() || is_own_origin(address))
        return false;
    auto key = domain_key(address);
    if (!key)
        return false;
    // A host's fully qualified spelling ("games.kids.example.") is the same host.
    std::string_view host = *key;
    if (host.size() > 1 && host.ends_with('.'))
        host.remove_suffix(1);
    return std::any_of(closed.begin(), closed.end(), [&](const std::string& domain) {
        return !domain.empty() && host.ends_with(domain)
            && (host.size() == domain.size() || host[host.size() - domain.size() - 1] == '.');
    });
}

namespace {

// What becomes of a saved site's address that is an engine's search without strict safe search:
// loaded again with its strict pair before any request leaves (a child typing into the engine's
// own home-page box gets strict results), or refused like any address the list does not allow
// when it asks for less.
std::optional<Verdict> safe_search_verdict(const Url& address)
{
    switch (safe_search_state(address)) {
    case SafeSearch::NotASearch:
    case SafeSearch::Strict:
        return std::nullopt;
    case SafeSearch::Missing:
        return Verdict { Verdict::Kind::LoadInstead, {}, with_strict_safe_search(address) };
    case SafeSearch::Loosened:
        return Verdict { Verdict::Kind::Block, domain_key(address).value_or(std::string()), std::string(address.href()) };
    }
    return std::nullopt;
}

} // namespace

Verdict judge_navigation(const Url& address, SiteList sites, SearchSwitch search, ClosedHosts closed)
{
    auto target = redirect_target(address);
    if (is_closed(address, closed))
        return { Verdict::Kind::Block, domain_key(address).value_or(std::string()), std::string(address.href()), Verdict::By::Administrator };
    if (target && is_closed(*target, closed))
        return { Verdict::Kind::Block, domain_key(*target).value_or(std::string()), std::string(target->href()), Verdict::By::Administrator };
    bool target_allowed = target && is_allowed(*target, sites);
    auto film = film_to_play(address, sites);
    bool allowed = is_allowed(address, sites);

    if (film)
        return { Verdict::Kind::LoadInstead, {}, player_address(*film) };
    if (allowed) {
        if (auto fixed = safe_search_verdict(address))
            return *fixed;
        return { Verdict::Kind::Allow, {}, {} };
    }
    if (search == SearchSwitch::On && is_search_results_page(address))
        return { Verdict::Kind::Allow, {}, {} };
    if (!target)
        return { Verdict::Kind::Block, domain_key(address).value_or(std::string(address.scheme())), std::string(address.href()) };
    if (target_allowed) {
        // A result that leads to a saved engine's search goes where that search would end.
        if (auto fixed = safe_search_verdict(*target))
            return *fixed;
        return { Verdict::Kind::LoadInstead, {}, std::string(target->href()) };
    }
    return { Verdict::Kind::Request, domain_key(*target).value_or(std::string()), std::string(target->href()) };
}

} // namespace nestlane
