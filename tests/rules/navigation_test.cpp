#include <gtest/gtest.h>

#include <vector>

#include "rules/navigation.hpp"
#include "sites.hpp"

namespace nestlane {

void PrintTo(const Verdict& verdict, std::ostream* out)
{
    static const char* kinds[] = { "Allow", "LoadInstead", "Block", "Request" };
    *out << kinds[static_cast<int>(verdict.kind)] << "(" << verdict.key << ", " << verdict.url
         << (verdict.by == Verdict::By::Administrator ? ", by the administrator" : "") << ")";
}

void PrintTo(const Site& site, std::ostream* out) { *out << "Site{" << site.name << ", " << site.url << ", " << site.domain << "}"; }

namespace {

using testing::page;
using testing::whole;

const std::vector<Site> sites = {
    whole("kids.example"),
    page("https://www.pages.example/Story/One?id=7&lang=en", "pages.example"),
    page("https://www.youtube.com/watch?v=abcdefghijk", "youtube.com"),
    whole("192.0.2.10"),
    whole("[2001:db8::1]"),
};

Url parse_or_die(std::string_view text)
{
    auto parsed = url::parse(text);
    if (!parsed)
        ADD_FAILURE() << "does not parse: " << text;
    return parsed ? *parsed : *url::parse("about:blank");
}

using Kind = Verdict::Kind;
constexpr const char* player = "nestlane://localhost/player.html?v=abcdefghijk";

struct Row {
    const char* name;
    const char* address;
    Verdict expected;
};

void check(const std::vector<Row>& rows, const std::vector<Site>& list, SearchSwitch search = SearchSwitch::On)
{
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.name) + ": " + row.address);
        EXPECT_EQ(judge_navigation(parse_or_die(row.address), list, search), row.expected);
    }
}

TEST(JudgeNavigation, SavedSitesAndTheirDisguises)
{
    check({
              { "saved domain", "https://kids.example/games", { Kind::Allow } },
              { "www of the saved domain", "http://www.kids.example/", { Kind::Allow } },
              { "deep subdomain", "https://a.b.kids.example/x", { Kind::Allow } },
              { "upper case", "HTTPS://KIDS.EXAMPLE/Page", { Kind::Allow } },
              { "a port", "https://kids.example:8443/", { Kind::Allow } },
              { "full-width letters map to the saved host", "https://\xef\xbd\x8b\xef\xbd\x89\xef\xbd\x84\xef\xbd\x93.example/", { Kind::Allow } },
              { "percent-encoded letter in the host", "https://%6Bids.example/", { Kind::Allow } },
              { "user info before the host", "https://kids.example@evil.example/", { Kind::Block, "evil.example", "https://kids.example@evil.example/" } },
              { "backslash host trick", "https://evil.example\\.kids.example/", { Kind::Block, "evil.example", "https://evil.example/.kids.example/" } },
              { "slash backslash", "https:/\\evil.example/", { Kind::Block, "evil.example", "https://evil.example/" } },
              { "Cyrillic look-alike", "https://k\xd1\x96" "ds.example/", { Kind::Block, "xn--kds-jhd.example", "https://xn--kds-jhd.example/" } },
              { "only ends with the saved letters", "https://evilkids.example/", { Kind::Block, "evilkids.example", "https://evilkids.example/" } },
              { "saved domain as a prefix", "https://kids.example.evil.example/", { Kind::Block, "kids.example.evil.example", "https://kids.example.evil.example/" } },
              { "trailing dot", "https://kids.example./", { Kind::Block, "kids.example.", "https://kids.example./" } },
              { "IPv4 in hex", "http://0xC0.0x00.0x02.0x0A/", { Kind::Allow } },
              { "IPv4 in octal", "http://0300.0.02.012/", { Kind::Allow } },
              { "IPv4 as one number", "http://3221225994/", { Kind::Allow } },
              { "unsaved IPv4 as one number", "http://167772161/", { Kind::Block, "10.0.0.1", "http://10.0.0.1/" } },
              { "IPv6 in another spelling", "http://[2001:0db8:0:0::0001]/", { Kind::Allow } },
          },
        sites);
}

// Hosts an administrator closes win over the saved sites, beneath a whole site too, and so does a
// search result that leads to one; their neighbours and the rest of the site are untouched.
TEST(JudgeNavigation, HostsTheAdministratorClosesStayShut)
{
    const std::vector<std::string> closed = { "games.kids.example", "youtube.com", "192.0.2.10" };
    const auto admin = [](const char* key, const char* address) { return Verdict { Kind::Block, key, address, Verdict::By::Administrator }; };
    const std::vector<Row> rows = {
        { "closed subdomain of a saved whole site", "https://games.kids.example/play", admin("games.kids.example", "https://games.kids.example/play") },
        { "its www", "http://www.games.kids.example/", admin("games.kids.example", "http://www.games.kids.example/") },
        { "beneath it", "http://a.b.games.kids.example/x", admin("a.b.games.kids.example", "http://a.b.games.kids.example/x") },
        { "its user information and port", "http://u@GAMES.kids.example:81/", admin("games.kids.example", "http://u@games.kids.example:81/") },
        { "its fully qualified spelling", "http://games.kids.example./", admin("games.kids.example.", "http://games.kids.example./") },
        { "a neighbour that only ends alike", "http://minigames.kids.example/", { Kind::Allow } },
        { "the rest of the site", "https://kids.example/games", { Kind::Allow } },
        { "a saved film of a closed service", "https://www.youtube.com/watch?v=abcdefghijk",
            admin("youtube.com", "https://www.youtube.com/watch?v=abcdefghijk") },
        { "a closed address", "http://192.0.2.10/", admin("192.0.2.10", "http://192.0.2.10/") },
        { "an unsaved closed host", "https://m.youtube.com/", admin("m.youtube.com", "https://m.youtube.com/") },
        { "a search result into a closed host", "https://duckduckgo.com/l/?uddg=https%3A%2F%2Fgames.kids.example%2F",
            admin("games.kids.example", "https://games.kids.example/") },
        { "the program's own pages", "nestlane://localhost/docs/guide.html", { Kind::Allow } },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.name) + ": " + row.address);
        EXPECT_EQ(judge_navigation(parse_or_die(row.address), sites, SearchSwitch::On, closed), row.expected);
    }
    // Without closed hosts nothing changes.
    EXPECT_EQ(judge_navigation(parse_or_die("https://games.kids.example/play"), sites, SearchSwitch::On), (Verdict { Kind::Allow }));
}

TEST(JudgeNavigation, OtherSchemes)
{
    check({
              { "about:blank", "about:blank", { Kind::Allow } },
              { "about:blank with a fragment", "about:blank#x", { Kind::Block, "about", "about:blank#x" } },
              { "javascript", "javascript:alert(1)", { Kind::Block, "javascript", "javascript:alert(1)" } },
              { "data", "data:text/html,<b>hi</b>", { Kind::Block, "data", "data:text/html,<b>hi</b>" } },
              { "blob of a saved origin", "blob:https://kids.example/0f1e", { Kind::Block, "blob", "blob:https://kids.example/0f1e" } },
              { "file", "file:///etc/passwd", { Kind::Block, "", "file:///etc/passwd" } },
              { "view-source", "view-source:https://kids.example/", { Kind::Block, "view-source", "view-source:https://kids.example/" } },
              { "ftp to a saved host", "ftp://kids.example/", { Kind::Block, "kids.example", "ftp://kids.example/" } },
              { "unknown scheme with a host", "steam://kids.example/run", { Kind::Block, "kids.example", "steam://kids.example/run" } },
              { "guide page", "nestlane://localhost/docs/guide.html", { Kind::Allow } },
              { "own origin outside the guide", "nestlane://localhost/index.html", { Kind::Block, "localhost", "nestlane://localhost/index.html" } },
          },
        sites);
}

TEST(JudgeNavigation, SingleSavedPages)
{
    check({
              { "the saved page", "https://www.pages.example/Story/One?id=7&lang=en", { Kind::Allow } },
              { "over http, without www, trailing slash, fragment, more pairs in another order",
                  "http://pages.example/Story/One/?lang=en&x=1&id=7#top", { Kind::Allow } },
              { "mobile host", "https://m.pages.example/Story/One?id=7&lang=en", { Kind::Allow } },
              { "path in other letter case", "https://pages.example/story/one?id=7&lang=en",
                  { Kind::Block, "pages.example", "https://pages.example/story/one?id=7&lang=en" } },
              { "a saved pair missing", "https://pages.example/Story/One?id=7",
                  { Kind::Block, "pages.example", "https://pages.example/Story/One?id=7" } },
              { "a saved pair with another value", "https://pages.example/Story/One?id=8&lang=en",
                  { Kind::Block, "pages.example", "https://pages.example/Story/One?id=8&lang=en" } },
              { "another value for a saved name besides the saved one", "https://pages.example/Story/One?id=8&id=7&lang=en",
                  { Kind::Block, "pages.example", "https://pages.example/Story/One?id=8&id=7&lang=en" } },
              { "another page of the site", "https://pages.example/Story/Two",
                  { Kind::Block, "pages.example", "https://pages.example/Story/Two" } },
          },
        sites);
}

TEST(JudgeNavigation, FilmsGoToThePlayerUnlessTheServiceIsSavedWhole)
{
    const std::vector<Row> rerouted = {
        { "watch address with more pairs", "https://www.youtube.com/watch?v=abcdefghijk&t=42&list=PL1", { Kind::LoadInstead, "", player } },
        { "shorts", "https://youtube.com/shorts/abcdefghijk/", { Kind::LoadInstead, "", player } },
        { "mobile host", "https://m.youtube.com/watch?v=abcdefghijk", { Kind::LoadInstead, "", player } },
        { "embed", "https://www.youtube-nocookie.com/embed/abcdefghijk", { Kind::LoadInstead, "", player } },
        { "the player itself", player, { Kind::Allow } },
    };
    check(rerouted, sites);
    check({
              { "duplicated v, the first not the saved film", "https://www.youtube.com/watch?v=zzzzzzzzzzz&v=abcdefghijk",
                  { Kind::Block, "youtube.com", "https://www.youtube.com/watch?v=zzzzzzzzzzz&v=abcdefghijk" } },
              { "another film", "https://www.youtube.com/watch?v=zzzzzzzzzzz",
                  { Kind::Block, "youtube.com", "https://www.youtube.com/watch?v=zzzzzzzzzzz" } },
              { "player for an unsaved film", "nestlane://localhost/player.html?v=zzzzzzzzzzz",
                  { Kind::Block, "youtube.com", "nestlane://localhost/player.html?v=zzzzzzzzzzz" } },
              { "player whose first v is not a valid id", "nestlane://localhost/player.html?v=bad!&v=abcdefghijk",
                  { Kind::Block, "localhost", "nestlane://localhost/player.html?v=bad!&v=abcdefghijk" } },
          },
        sites);

    std::vector<Site> whole_service = sites;
    whole_service.push_back(whole("youtube.com"));
    check({
              { "watch address as it stands", "https://www.youtube.com/watch?v=abcdefghijk", { Kind::Allow } },
              { "another film", "https://m.youtube.com/watch?v=zzzzzzzzzzz", { Kind::Allow } },
              { "embed judged like any host", "https://www.youtube-nocookie.com/embed/abcdefghijk",
                  { Kind::Block, "youtube-nocookie.com", "https://www.youtube-nocookie.com/embed/abcdefghijk" } },
          },
        whole_service);
}

TEST(JudgeNavigation, SearchResultsAndRedirects)
{
    const std::vector<Row> rows = {
        { "results page", "https://html.duckduckgo.com/html/?q=cats&kp=1", { Kind::Allow } },
        { "results over http", "http://html.duckduckgo.com/html/?q=cats&kp=1",
            { Kind::Block, "html.duckduckgo.com", "http://html.duckduckgo.com/html/?q=cats&kp=1" } },
        { "blank q", "https://html.duckduckgo.com/html/?q=+%E3%80%80&kp=1",
            { Kind::Block, "html.duckduckgo.com", "https://html.duckduckgo.com/html/?q=+%E3%80%80&kp=1" } },
        { "without kp", "https://html.duckduckgo.com/html/?q=cats",
            { Kind::Block, "html.duckduckgo.com", "https://html.duckduckgo.com/html/?q=cats" } },
        { "last kp off", "https://html.duckduckgo.com/html/?q=cats&kp=1&kp=-2",
            { Kind::Block, "html.duckduckgo.com", "https://html.duckduckgo.com/html/?q=cats&kp=1&kp=-2" } },
        { "first kp off", "https://html.duckduckgo.com/html/?q=x&kp=-2&kp=1",
            { Kind::Block, "html.duckduckgo.com", "https://html.duckduckgo.com/html/?q=x&kp=-2&kp=1" } },
        { "empty kp among strict ones", "https://html.duckduckgo.com/html/?kp=1&q=x&kp=",
            { Kind::Block, "html.duckduckgo.com", "https://html.duckduckgo.com/html/?kp=1&q=x&kp=" } },
        { "kp repeated, all strict", "https://html.duckduckgo.com/html/?kp=1&q=x&kp=1", { Kind::Allow } },
        { "redirect into a saved site", "https://duckduckgo.com/l/?uddg=https%3A%2F%2Fwww.kids.example%2Fgames&rut=x",
            { Kind::LoadInstead, "", "https://www.kids.example/games" } },
        { "redirect outside", "https://html.duckduckgo.com/l/?uddg=https%3A%2F%2Fevil.example%2Fx",
            { Kind::Request, "evil.example", "https://evil.example/x" } },
        { "redirect whose first uddg is not web", "https://duckduckgo.com/l/?uddg=javascript%3Aalert(1)&uddg=https%3A%2F%2Fkids.example%2F",
            { Kind::Block, "duckduckgo.com", "https://duckduckgo.com/l/?uddg=javascript%3Aalert(1)&uddg=https%3A%2F%2Fkids.example%2F" } },
        { "redirect to a saved film", "https://duckduckgo.com/l/?uddg=https%3A%2F%2Fyoutu.be%2Fabcdefghijk",
            { Kind::Request, "youtu.be", "https://youtu.be/abcdefghijk" } },
    };
    check(rows, sites, SearchSwitch::On);
    check({ { "results with search off", "https://html.duckduckgo.com/html/?q=cats&kp=1",
              { Kind::Block, "html.duckduckgo.com", "https://html.duckduckgo.com/html/?q=cats&kp=1" } },
              { "redirects still followed with search off", "https://duckduckgo.com/l/?uddg=https%3A%2F%2Fkids.example%2F",
                  { Kind::LoadInstead, "", "https://kids.example/" } } },
        sites, SearchSwitch::Off);
}

// A parent who saves a search engine whole saves its strict safe search with it: a search without
// the engine's pair is loaded again with it, one that asks for less is refused, and whatever is
// loaded instead comes to rest (its own verdict is Allow).
TEST(JudgeNavigation, SavedSearchEnginesKeepStrictSafeSearch)
{
    std::vector<Site> engines = sites;
    for (const char* domain : { "google.com", "google.co.uk", "bing.com", "duckduckgo.com" })
        engines.push_back(whole(domain));
    const auto fixed = [](const char* address) { return Verdict { Kind::LoadInstead, "", address }; };
    const auto refused = [](const char* key, const char* address) { return Verdict { Kind::Block, key, address }; };
    const std::vector<Row> rows = {
        { "Google, strict", "https://www.google.com/search?q=cats&safe=active", { Kind::Allow } },
        { "Google, strict in another country, first", "https://google.co.uk/search?safe=active&q=cats", { Kind::Allow } },
        { "Google, key in upper case", "https://www.google.com/search?q=cats&SAFE=active", { Kind::Allow } },
        { "Google, without", "https://www.google.com/search?q=cats", fixed("https://www.google.com/search?q=cats&safe=active") },
        { "Google, pairs kept in order, fragment left out", "https://google.com/search?q=big+cats&hl=en&q2=%C3%A9#safe=off",
            fixed("https://google.com/search?q=big+cats&hl=en&q2=%C3%A9&safe=active") },
        { "Google, images, words not under q", "https://www.google.com/search?as_q=cats&tbm=isch",
            fixed("https://www.google.com/search?as_q=cats&tbm=isch&safe=active") },
        { "Google, off", "https://www.google.com/search?q=cats&safe=off", refused("google.com", "https://www.google.com/search?q=cats&safe=off") },
        { "Google, strict then off", "https://www.google.co.uk/search?safe=active&q=x&safe=off",
            refused("google.co.uk", "https://www.google.co.uk/search?safe=active&q=x&safe=off") },
        { "Google, empty", "https://google.com/search?q=x&Safe=", refused("google.com", "https://google.com/search?q=x&Safe=") },
        { "Google, home page", "https://www.google.com/", { Kind::Allow } },
        { "Google, maps", "https://www.google.com/maps?q=cats&safe=off", { Kind::Allow } },
        { "Bing, strict", "https://www.bing.com/search?q=cats&adlt=strict", { Kind::Allow } },
        { "Bing, images without", "https://bing.com/images/search?q=cats&form=HDRSC2",
            fixed("https://bing.com/images/search?q=cats&form=HDRSC2&adlt=strict") },
        { "Bing, videos with a trailing slash", "https://www.bing.com/videos/search/?q=cats",
            fixed("https://www.bing.com/videos/search/?q=cats&adlt=strict") },
        { "Bing, upper-case key off", "https://www.bing.com/news/search?q=cats&ADLT=off",
            refused("bing.com", "https://www.bing.com/news/search?q=cats&ADLT=off") },
        { "Bing, moderate", "https://www.bing.com/search?adlt=moderate&q=cats",
            refused("bing.com", "https://www.bing.com/search?adlt=moderate&q=cats") },
        { "Bing, maps", "https://www.bing.com/maps?q=zoo", { Kind::Allow } },
        { "Bing, a country's host beneath it", "https://cn.bing.com/search?q=cats&adlt=off",
            refused("cn.bing.com", "https://cn.bing.com/search?q=cats&adlt=off") },
        { "DuckDuckGo, strict", "https://duckduckgo.com/?q=cats&kp=1", { Kind::Allow } },
        { "DuckDuckGo, without", "https://duckduckgo.com/?q=cats&ia=web", fixed("https://duckduckgo.com/?q=cats&ia=web&kp=1") },
        { "DuckDuckGo, front end without", "https://html.duckduckgo.com/html/?q=cats", fixed("https://html.duckduckgo.com/html/?q=cats&kp=1") },
        { "DuckDuckGo, repeated, all strict", "https://html.duckduckgo.com/html?kp=1&q=x&kp=1", { Kind::Allow } },
        { "DuckDuckGo, lite off", "https://lite.duckduckgo.com/lite/?q=cats&kp=-2",
            refused("lite.duckduckgo.com", "https://lite.duckduckgo.com/lite/?q=cats&kp=-2") },
        { "DuckDuckGo, empty", "https://duckduckgo.com/?q=cats&kp=", refused("duckduckgo.com", "https://duckduckgo.com/?q=cats&kp=") },
        { "DuckDuckGo, another host beneath it", "https://start.duckduckgo.com/?q=cats", fixed("https://start.duckduckgo.com/?q=cats&kp=1") },
        { "DuckDuckGo, home page", "https://duckduckgo.com/", { Kind::Allow } },
        { "DuckDuckGo, home page without q", "https://duckduckgo.com/?kp=-2", { Kind::Allow } },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.name) + ": " + row.address);
        const Verdict verdict = judge_navigation(parse_or_die(row.address), engines, SearchSwitch::On);
        EXPECT_EQ(verdict, row.expected);
        if (verdict.kind == Kind::LoadInstead) {
            EXPECT_EQ(judge_navigation(parse_or_die(verdict.url), engines, SearchSwitch::On), (Verdict { Kind::Allow }));
        }
    }

    // Not saved, the engines stay shut whatever they are asked.
    check({
              { "Google", "https://www.google.com/search?q=cats&safe=active",
                  refused("google.com", "https://www.google.com/search?q=cats&safe=active") },
              { "Bing", "https://www.bing.com/search?q=cats", refused("bing.com", "https://www.bing.com/search?q=cats") },
              { "DuckDuckGo", "https://duckduckgo.com/?q=cats&kp=1", refused("duckduckgo.com", "https://duckduckgo.com/?q=cats&kp=1") },
          },
        sites);

    // Look-alike hosts saved as sites are theirs, not an engine's.
    std::vector<Site> look_alikes = sites;
    for (const char* domain : { "google.evil.example", "notgoogle.com", "bing.com.evil.example" })
        look_alikes.push_back(whole(domain));
    check({
              { "google. and a long ending", "https://www.google.evil.example/search?q=x&safe=off", { Kind::Allow } },
              { "ends with google", "https://notgoogle.com/search?q=x", { Kind::Allow } },
              { "bing.com as a prefix", "https://bing.com.evil.example/search?q=x&adlt=off", { Kind::Allow } },
          },
        look_alikes);
}

// A search result link does not pass a saved engine's search by without its pair: it goes to the
// fixed search at once, or is refused.
TEST(JudgeNavigation, ResultLinksIntoSavedSearchEngines)
{
    std::vector<Site> list = sites;
    list.push_back(whole("google.com"));
    check({
              { "without the pair", "https://html.duckduckgo.com/l/?uddg=https%3A%2F%2Fwww.google.com%2Fsearch%3Fq%3Dcats%26hl%3Den",
                  { Kind::LoadInstead, "", "https://www.google.com/search?q=cats&hl=en&safe=active" } },
              { "with it", "https://duckduckgo.com/l/?uddg=https%3A%2F%2Fgoogle.com%2Fsearch%3Fq%3Dcats%26safe%3Dactive",
                  { Kind::LoadInstead, "", "https://google.com/search?q=cats&safe=active" } },
              { "off", "https://duckduckgo.com/l/?uddg=https%3A%2F%2Fgoogle.com%2Fsearch%3Fq%3Dcats%26safe%3Doff",
                  { Kind::Block, "google.com", "https://google.com/search?q=cats&safe=off" } },
              { "another page of the engine", "https://duckduckgo.com/l/?uddg=https%3A%2F%2Fwww.google.com%2Fmaps",
                  { Kind::LoadInstead, "", "https://www.google.com/maps" } },
          },
        list);
}

TEST(NavigationRules, SafeSearchStatesAndTheFix)
{
    const std::pair<const char*, SafeSearch> cases[] = {
        { "https://www.google.com.au/search?q=x", SafeSearch::Missing },
        { "https://google.de/search?q=x&safe=active", SafeSearch::Strict },
        { "http://www.google.fr/search?q=x", SafeSearch::Missing },
        { "https://WWW.GOOGLE.CAT/Search/?q=x", SafeSearch::Missing },
        { "https://www.google.com/%73earch?q=x", SafeSearch::Missing },
        { "https://www.google.com./search?q=x&safe=off", SafeSearch::Loosened },
        { "https://www.google.com/search?safe=active&Safe=active", SafeSearch::Strict },
        { "https://www.google.com/search?q=x&safe=Active", SafeSearch::Loosened },
        { "https://www.google.com/search?q=x&%73afe=off&safe=active", SafeSearch::Loosened },
        { "https://www.google.com/searches?q=x", SafeSearch::NotASearch },
        { "https://www.google/search?q=x", SafeSearch::NotASearch },
        { "https://google.evil.example/search?q=x", SafeSearch::NotASearch },
        { "https://google.co.uk.evil/search?q=x", SafeSearch::NotASearch },
        { "https://notgoogle.com/search?q=x", SafeSearch::NotASearch },
        { "https://images.google.com.evil.example/search?q=x", SafeSearch::NotASearch },
        { "https://bing.com.evil.example/search?q=x", SafeSearch::NotASearch },
        { "https://www.bing.com/search?q=x&adlt=Strict", SafeSearch::Loosened },
        { "https://www.bing.com/shop/search?q=x", SafeSearch::NotASearch },
        { "https://html.duckduckgo.com/html/more?q=y", SafeSearch::Missing },
        { "https://duckduckgo.com/htmlx?q=y", SafeSearch::NotASearch },
        { "https://duckduckgo.com/?q=", SafeSearch::Missing },
        { "https://duckduckgo.com/?Q=x&KP=1", SafeSearch::Strict },
        { "https://duckduckgo.com/about?q=x", SafeSearch::NotASearch },
        { "ftp://www.google.com/search?q=x", SafeSearch::NotASearch },
        { "http://192.0.2.1/search?q=x", SafeSearch::NotASearch },
    };
    for (const auto& [address, state] : cases) {
        SCOPED_TRACE(address);
        EXPECT_EQ(safe_search_state(parse_or_die(address)), state);
    }
    // Every pair of the key goes, whatever its letter case, and the strict one comes last.
    EXPECT_EQ(with_strict_safe_search(parse_or_die("https://html.duckduckgo.com/html?KP=-2&q=x&kp=1&ia=web")),
        "https://html.duckduckgo.com/html?q=x&ia=web&kp=1");
    EXPECT_EQ(with_strict_safe_search(parse_or_die("https://www.google.com/maps?q=x#y")), "https://www.google.com/maps?q=x#y");
}

// Each engine's own sample search is its own, lacks the pair, and the fixed address is strict.
TEST(NavigationRules, EverySafeSearchEngineKnowsItsOwnSearch)
{
    ASSERT_FALSE(safe_search_engines().empty());
    for (const SafeSearchEngine& engine : safe_search_engines()) {
        SCOPED_TRACE(engine.name);
        const Url example = parse_or_die(engine.example);
        EXPECT_EQ(safe_search_engine(example), &engine);
        EXPECT_EQ(safe_search_state(example), SafeSearch::Missing);
        const Url fixed = parse_or_die(with_strict_safe_search(example));
        EXPECT_EQ(safe_search_engine(fixed), &engine);
        EXPECT_EQ(safe_search_state(fixed), SafeSearch::Strict);
        EXPECT_TRUE(fixed.href().ends_with("&" + std::string(engine.key) + "=" + std::string(engine.strict))) << fixed.href();
    }
}

TEST(NavigationRules, Keys)
{
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        { "https://www.Kids.Example/x", "kids.example" },
        { "https://www.www.kids.example/", "www.kids.example" },
        { "https://m.kids.example/", "m.kids.example" },
        { "http://192.0.2.10:8080/", "192.0.2.10" },
        { "http://[2001:db8:0:0:0:0:0:1]/", "[2001:db8::1]" },
        { "nestlane://localhost/player.html?v=abcdefghijk", "youtube.com" },
        { "http://nestlane.localhost:1234/player.html?v=zzzzzzzzzzz", "youtube.com" },
        { "nestlane://localhost/docs/privacy.html", "Nestlane guide" },
        { "nestlane://localhost/docs", "localhost" },
        { "data:text/plain,x", std::nullopt },
        { "mailto:a@b.example", std::nullopt },
    };
    for (const auto& [address, key] : cases) {
        SCOPED_TRACE(address);
        EXPECT_EQ(domain_key(parse_or_die(address)), key);
    }
}

TEST(NavigationRules, Films)
{
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        { "https://www.youtube.com/watch?v=abcdef", "abcdef" },
        { "https://www.www.m.m.youtube.com/watch?v=abcdefghijklmnopqrst", "abcdefghijklmnopqrst" },
        { "https://youtube.com/watch?v=abcde", std::nullopt },
        { "https://youtube.com/watch?v=abcdefghijklmnopqrstu", std::nullopt },
        { "https://youtube.com/watch/?v=abcdefghijk", std::nullopt },
        { "https://youtube.com/watch?list=x", std::nullopt },
        { "https://youtube.com/shorts//abc-_9XY//", "abc-_9XY" },
        { "https://youtube.com/shorts/abc/def", std::nullopt },
        { "https://youtube-nocookie.com/embed/abcdefghijk?rel=0", "abcdefghijk" },
        { "https://youtube.com/embed/abcdefghijk", std::nullopt },
        { "https://youtu.be/abcdefghijk", std::nullopt },
        { "https://notyoutube.com/watch?v=abcdefghijk", std::nullopt },
    };
    for (const auto& [address, id] : cases) {
        SCOPED_TRACE(address);
        EXPECT_EQ(film_id(parse_or_die(address)), id);
    }
    EXPECT_EQ(player_address("a-b_c1"), "nestlane://localhost/player.html?v=a-b_c1");
    EXPECT_FALSE(is_valid_film_id("abc de"));
    EXPECT_FALSE(is_valid_film_id("abcdé1"));
}

TEST(NavigationRules, ListChangesCountAtTheNextTest)
{
    std::vector<Site> list;
    const Url address = parse_or_die("https://new.example/");
    EXPECT_FALSE(is_allowed(address, list));
    list.push_back(whole("new.example"));
    EXPECT_TRUE(is_allowed(address, list));
    list.push_back(page("not a url", "x"));
    list.erase(list.begin());
    EXPECT_FALSE(is_allowed(address, list)) << "a saved url that does not parse matches nothing";
}

} // namespace
} // namespace nestlane
