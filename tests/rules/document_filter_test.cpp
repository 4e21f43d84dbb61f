#include <gtest/gtest.h>

#include <cctype>
#include <regex>
#include <vector>

#include <nlohmann/json.hpp>

#include "rules/document_filter.hpp"
#include "sites.hpp"

namespace nestlane {
namespace {

using testing::page;
using testing::whole;

const std::vector<Site> sites = {
    whole("kids.example"),
    page("https://www.pages.example/Story/One/?id=7", "pages.example"),
    page("https://www.youtube.com/watch?v=abcdefghijk", "youtube.com"),
    whole("192.0.2.10"),
    page("http://odd.example/a(b)+c$/", "odd.example"),
    whole("a+b.example"),
};

// Whether the filter lets a top-level document load of the address through, matching the
// patterns as the engine does (ECMAScript syntax, which the engine's subset follows).
bool passes(const std::string& address, SearchSwitch search = SearchSwitch::On)
{
    for (const std::string& pattern : allowed_document_patterns(sites, search))
        if (std::regex_search(address, std::regex(pattern)))
            return true;
    return false;
}

TEST(DocumentFilter, LetsThroughWhatTheRulesAllowAndNothingLikeIt)
{
    struct Row {
        const char* address;
        bool passes;
    };
    const std::vector<Row> rows = {
        // The own pages and the blank page.
        { "nestlane://localhost/player.html?v=abcdefghijk", true },
        { "nestlane://localhost/docs/guide.html", true },
        { "http://nestlane.localhost/docs/guide.html", false },
        { "http://nestlane.localhost:631/docs/guide.html", false },
        { "nestlane://elsewhere/index.html", false },
        { "about:blank", true },
        { "about:blank#x", false },
        { "about:srcdoc", false },
        // A whole site, its subdomains, its port and its user information.
        { "http://kids.example/", true },
        { "https://kids.example/games?x=1#top", true },
        { "https://www.kids.example/", true },
        { "https://a.b.kids.example:8443/x", true },
        { "http://user:secret@kids.example/", true },
        // Look-alikes of it.
        { "http://notkids.example/", false },
        { "http://kids.example.evil/", false },
        { "http://kids.example@bad.example/", false },
        { "http://kids.example:80@bad.example/", false },
        { "http://bad.example/?kids.example", false },
        { "http://bad.example/kids.example/", false },
        { "http://bad.example/#kids.example", false },
        { "http://kids.example./", false },
        { "http://kidsXexample/", false },
        { "ftp://kids.example/", false },
        { "data:text/html,kids.example/", false },
        { "blob:http://kids.example/0d4e", false },
        // A single page: its path with or without "/", www. and m., any query (judged later).
        { "https://pages.example/Story/One", true },
        { "http://m.pages.example/Story/One/?id=7&x=1", true },
        { "https://www.pages.example/Story/One//#end", true },
        { "https://pages.example/Story/One/more", false },
        { "https://pages.example/Story/Onetwo", false },
        { "https://pages.example/story/one", false },
        { "https://pages.example/", false },
        { "https://bad.example/Story/One", false },
        { "https://pages.example.evil/Story/One", false },
        // Signs in a host or path that mean something to a pattern match only themselves.
        { "http://odd.example/a(b)+c$", true },
        { "http://odd.example/aXbY+c$/", false },
        { "http://odd.example/abbbc", false },
        { "http://a+b.example/", true },
        { "http://axb.example/", false },
        { "http://a.b.example/", false },
        { "http://aab.example/", false },
        // A saved film goes to the player page before the video service is asked anything.
        { "https://www.youtube.com/watch?v=abcdefghijk", false },
        // An address: no subdomains to speak of, no neighbours.
        { "http://192.0.2.10/", true },
        { "http://192.0.2.100/", false },
        // Search results while search is on, over https only.
        { "https://html.duckduckgo.com/html/?q=cats&kp=1", true },
        { "http://html.duckduckgo.com/html/?q=cats&kp=1", false },
        { "https://html.duckduckgo.com/l/?uddg=x", false },
        { "https://duckduckgo.com/?q=cats", false },
    };
    for (const Row& row : rows)
        EXPECT_EQ(passes(row.address), row.passes) << row.address;
    EXPECT_FALSE(passes("https://html.duckduckgo.com/html/?q=cats&kp=1", SearchSwitch::Off));
}

TEST(DocumentFilter, RuleListBlocksEveryTopLevelDocumentFirst)
{
    auto rules = nlohmann::json::parse(document_filter_rules(sites, SearchSwitch::Off));
    ASSERT_EQ(rules.size(), allowed_document_patterns(sites, SearchSwitch::Off).size() + 1);
    EXPECT_EQ(rules[0]["action"]["type"], "block");
    EXPECT_EQ(rules[0]["trigger"]["url-filter"], ".*");
    for (size_t i = 0; i < rules.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rules[i]["trigger"]["resource-type"], nlohmann::json::array({ "document" }));
        EXPECT_EQ(rules[i]["trigger"]["load-context"], nlohmann::json::array({ "top-frame" }));
        if (i > 0) {
            EXPECT_EQ(rules[i]["action"]["type"], "ignore-previous-rules");
        }
    }
    // An empty list still opens the program's own pages and the blank page.
    EXPECT_EQ(allowed_document_patterns({}, SearchSwitch::Off).size(), 2u);
}

// A closed host's block rules come after every rule that lets a saved site through, so they win
// over a saved whole site; they shut the host and everything beneath it, and nothing else.
TEST(DocumentFilter, ClosedHostsAreBlockedLast)
{
    const std::vector<std::string> closed = { "games.kids.example" };
    auto rules = nlohmann::json::parse(document_filter_rules(sites, SearchSwitch::On, closed));
    const size_t opening = allowed_document_patterns(sites, SearchSwitch::On).size();
    ASSERT_EQ(rules.size(), opening + 2);
    EXPECT_EQ(rules.back()["action"]["type"], "block");
    EXPECT_EQ(rules.back()["trigger"]["load-context"], nlohmann::json::array({ "top-frame" }));
    const std::regex pattern(rules.back()["trigger"]["url-filter"].get<std::string>());
    for (const char* address : { "http://games.kids.example/", "https://www.games.kids.example:8443/x", "http://a.games.kids.example/",
             "http://user@games.kids.example/" })
        EXPECT_TRUE(std::regex_search(std::string(address), pattern)) << address;
    for (const char* address : { "http://kids.example/", "http://minigames.kids.example/", "http://games.kids.example.evil/",
             "http://bad.example/?games.kids.example", "http://games.kids.example@bad.example/" })
        EXPECT_FALSE(std::regex_search(std::string(address), pattern)) << address;
}

// The engine's pattern parser refuses "|", counted repeats, class escapes such as "\d", and "^"
// or "$" anywhere but at the ends; nothing the builder writes for odd hosts and paths uses them.
TEST(DocumentFilter, PatternsStayInsideTheEngineLanguage)
{
    const std::vector<Site> odd = {
        page("http://x.example/a|b{2}\\d^$[x]?", "x.example"),
        whole("xn--bcher-kva.example"),
        whole("[2001:db8::1]"),
    };
    for (const std::string& pattern : allowed_document_patterns(odd, SearchSwitch::On)) {
        SCOPED_TRACE(pattern);
        // Escaped signs are plain characters; what is left is the pattern's own syntax.
        std::string syntax;
        for (size_t i = 0; i < pattern.size(); ++i) {
            if (pattern[i] == '\\' && i + 1 < pattern.size()) {
                EXPECT_FALSE(std::isalnum(static_cast<unsigned char>(pattern[i + 1]))) << "class escape \\" << pattern[i + 1];
                ++i;
                continue;
            }
            syntax += pattern[i];
        }
        for (auto at = syntax.find("[^"); at != std::string::npos; at = syntax.find("[^"))
            syntax.erase(at, 2);
        EXPECT_EQ(syntax.find('|'), std::string::npos);
        EXPECT_EQ(syntax.find('{'), std::string::npos);
        EXPECT_EQ(syntax.find('^', 1), std::string::npos);
        const auto dollar = syntax.find('$');
        EXPECT_TRUE(dollar == std::string::npos || dollar == syntax.size() - 1);
        for (char c : pattern)
            EXPECT_TRUE(static_cast<unsigned char>(c) < 0x80);
    }
}

// A copy whose YouTube extension is missing shuts YouTube's hosts whole: every load from them, in
// any frame, and nothing else.
TEST(DocumentFilter, ShutHostsStopEveryLoadFromThemAlone)
{
    constexpr std::string_view hosts[] = { "youtube.com", "youtubei.googleapis.com" };
    const std::string before = document_filter_rules(sites, SearchSwitch::On);
    const auto rules = nlohmann::json::parse(with_hosts_shut(before, hosts));
    const auto earlier = nlohmann::json::parse(before);
    ASSERT_EQ(rules.size(), earlier.size() + 2);
    EXPECT_EQ(nlohmann::json(std::vector<nlohmann::json>(rules.begin(), rules.begin() + static_cast<std::ptrdiff_t>(earlier.size()))), earlier);
    for (size_t i = earlier.size(); i < rules.size(); ++i) {
        EXPECT_EQ(rules[i]["action"], nlohmann::json::parse(R"({"type":"block"})"));
        EXPECT_FALSE(rules[i]["trigger"].contains("resource-type"));
        EXPECT_FALSE(rules[i]["trigger"].contains("load-context"));
    }
    const auto shut = [&](const std::string& address) {
        for (size_t i = earlier.size(); i < rules.size(); ++i)
            if (std::regex_search(address, std::regex(rules[i]["trigger"]["url-filter"].get<std::string>())))
                return true;
        return false;
    };
    for (const char* address : { "https://www.youtube.com/watch?v=abcdefghijk", "https://m.youtube.com/", "http://youtube.com:80/",
             "https://youtubei.googleapis.com/youtubei/v1/player" })
        EXPECT_TRUE(shut(address)) << address;
    for (const char* address : { "https://notyoutube.com/", "https://youtube.com.evil.example/", "https://kids.example/?youtube.com/",
             "https://www.googleapis.com/" })
        EXPECT_FALSE(shut(address)) << address;
}

} // namespace
} // namespace nestlane
