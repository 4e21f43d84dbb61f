/*
 * Checks how typed text becomes a saved site: parse_address turns it into a normalised url and a
 * domain or an error code, default_site_name derives a label from the domain, and add_site puts
 * the result into a Store. The first two are tested by tables of input and expected output. The
 * add_site tests share a fixture whose store lives in a temporary folder, and within a test the
 * later expectations depend on the sites added before them. outcome flattens a result to "ok" or
 * its error code, so success and refusal compare as plain strings.
 */
#include <gtest/gtest.h>

#include "allowlist/address.hpp"
#include "outcome.hpp"
#include "temp_dir.hpp"

namespace nestlane {
namespace {

using testing::outcome;

struct Row {
    const char* name;
    const char* typed;
    PageScope scope;
    const char* url; // or the error code
    // Left empty in the error rows, where it is not compared.
    const char* domain;
};

TEST(ParseAddress, NormalFormsAndErrors)
{
    const auto whole = PageScope::WholeSite;
    const auto page = PageScope::ThisPageOnly;
    // The scope decides how much of a film address survives: m.youtube.com with &t=3 stays as
    // typed for a whole site, but becomes the bare www watch address under youtube.com for this
    // page only. A youtu.be link with a single path segment is rewritten in both scopes, and only
    // the whole-site one keeps its t.
    const Row rows[] = {
        { "only white space", " \t\xc2\xa0\xe3\x80\x80 ", whole, "address_empty", "" },
        { "scheme and nothing after it", "http://", whole, "address_invalid", "" },
        { "spaces, upper case host, path kept, fragment dropped", "  Kids.Example/Games/Index.html#top \n", whole,
            "https://kids.example/Games/Index.html", "kids.example" },
        { "bare host gets a slash", "kids.example", whole, "https://kids.example/", "kids.example" },
        { "www in any case leaves the domain but not the url", "WWW.Kids.example", whole, "https://www.kids.example/", "kids.example" },
        { "only one www removed", "www.www.kids.example", whole, "https://www.www.kids.example/", "www.kids.example" },
        { "www and a single label", "www.kids", whole, "address_too_broad", "" },
        { "www alone", "www.", whole, "address_too_broad", "" },
        { "single label", "localhost", whole, "address_too_broad", "" },
        { "trailing dot", "kids.example.", whole, "address_too_broad", "" },
        { "http with a port", "http://kids.example:8080/a", whole, "http://kids.example:8080/a", "kids.example" },
        { "default port dropped", "https://kids.example:443/", whole, "https://kids.example/", "kids.example" },
        { "not web", "ftp://kids.example/", whole, "address_not_web", "" },
        { "javascript", "javascript://kids.example/%0aalert(1)", whole, "address_not_web", "" },
        { "scheme-less with :// in the query", "kids.example/?next=http://x.example", whole, "address_invalid", "" },
        { "international host", "https://bücher.example/", whole, "https://xn--bcher-kva.example/", "xn--bcher-kva.example" },
        { "IPv4", "192.0.2.10/x", whole, "https://192.0.2.10/x", "192.0.2.10" },
        { "IPv4 in hex", "http://0xC0.0.2.10", whole, "http://192.0.2.10/", "192.0.2.10" },
        { "IPv6", "[2001:DB8:0:0::1]", whole, "https://[2001:db8::1]/", "[2001:db8::1]" },
        { "invalid host", "https://exa mple.com/", whole, "address_invalid", "" },
        { "short film link with start time, whole", "https://youtu.be/abcdefghijk?t=42&si=x y", whole,
            "https://www.youtube.com/watch?v=abcdefghijk&t=42&si=x+y", "youtube.com" },
        { "short film link on www", "www.youtu.be/abcdefghijk/", whole, "https://www.youtube.com/watch?v=abcdefghijk", "youtube.com" },
        { "short link with two segments stays", "https://youtu.be/a/b", whole, "https://youtu.be/a/b", "youtu.be" },
        { "short link without id stays", "https://youtu.be/", whole, "https://youtu.be/", "youtu.be" },
        { "watch address with extras, this page only", "https://m.youtube.com/watch?list=PL&v=abcdefghijk&t=3", page,
            "https://www.youtube.com/watch?v=abcdefghijk", "youtube.com" },
        { "watch address with extras, whole site", "https://m.youtube.com/watch?v=abcdefghijk&t=3", whole,
            "https://m.youtube.com/watch?v=abcdefghijk&t=3", "m.youtube.com" },
        { "short link, this page only", "youtu.be/abcdefghijk?t=5", page, "https://www.youtube.com/watch?v=abcdefghijk", "youtube.com" },
        { "a short link of another scheme is rewritten before the scheme check", "foo://youtu.be/abcdefghijk", whole,
            "https://www.youtube.com/watch?v=abcdefghijk", "youtube.com" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.name) + ": " + row.typed);
        auto parsed = parse_address(row.typed, row.scope);
        // A wrong outcome fails in both directions: a row expecting a code that parses compares
        // its href with that code, and a row expecting an address that fails compares the code
        // with that address.
        if (parsed) {
            EXPECT_EQ(parsed->url.href(), row.url);
            EXPECT_EQ(parsed->domain, row.domain);
        } else {
            EXPECT_EQ(outcome(parsed), row.url);
        }
    }
}

TEST(DefaultSiteName, UpperCasesTheFirstLetterOfTheFirstLabel)
{
    // Addresses in brackets and names with an empty first label come back whole. The sharp s grows
    // to two letters when upper-cased, and its literal is split because a hex escape would
    // otherwise swallow the following "a" as another digit.
    const std::pair<const char*, const char*> cases[] = {
        { "kids.example", "Kids" },
        { "192.0.2.10", "192" },
        { "[2001:db8::1]", "[2001:db8::1]" },
        { "xn--bcher-kva.example", "Xn--bcher-kva" },
        { "\xc3\x9f" "ahn.example", "SSahn" },
        { ".example", ".example" },
        { "", "" },
        { "single", "Single" },
    };
    for (const auto& [domain, name] : cases)
        EXPECT_EQ(default_site_name(domain), name) << domain;
}

class AddSiteTest : public ::testing::Test {
protected:
    // Must stay above store: members are built in this order and destroyed in reverse, so the
    // folder is there before the Store gets its path and goes after it.
    testing::TempDir dir;
    Store store { dir / "nestlane.json" };

    std::string add(std::string_view address, PageScope scope = PageScope::WholeSite, std::string_view name = "")
    {
        return outcome(add_site(store, name, address, scope));
    }
};

TEST_F(AddSiteTest, NamesTheSite)
{
    // A name of nothing but spaces counts as no name, so the site is called after its domain.
    auto site = add_site(store, "   ", " Kids.Example/Play ", PageScope::WholeSite);
    ASSERT_TRUE(site);
    EXPECT_EQ(*site, (Site { "Kids", "https://kids.example/Play", "kids.example" }));

    // 50 characters, 15 of them two bytes long: the first 40 characters stay.
    std::string long_name = "  " + std::string(35, 'a');
    // The text is 35 + 15 = 50 characters but 65 bytes after its leading spaces, which do not
    // count towards the limit. A cut at 40 bytes would end in the middle of the third two-byte
    // letter.
    for (int i = 0; i < 15; ++i)
        long_name += "\xc3\xa9";
    site = add_site(store, long_name, "other.example", PageScope::ThisPageOnly);
    ASSERT_TRUE(site);
    EXPECT_EQ(site->name, std::string(35, 'a') + "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9");
    EXPECT_TRUE(site->exact);
    // Reading the file back shows that both additions were saved, not just held in memory.
    EXPECT_EQ(Store::load(store.path()).data().sites, store.data().sites);
}

TEST_F(AddSiteTest, Collisions)
{
    // Single pages collide when they differ only in scheme, a leading www or m, a trailing slash,
    // the order of the query pairs or the fragment. The case of the path still tells them apart.
    ASSERT_EQ(add("https://pages.example/a/b/?x=1&y=2", PageScope::ThisPageOnly), "ok");
    EXPECT_EQ(add("http://www.pages.example/a/b?y=2&x=1", PageScope::ThisPageOnly), "site_exists");
    EXPECT_EQ(add("m.pages.example/a/b/?x=1&y=2#frag", PageScope::ThisPageOnly), "site_exists");
    EXPECT_EQ(add("https://pages.example/a/b?x=1", PageScope::ThisPageOnly), "ok") << "one pair fewer is another page";
    EXPECT_EQ(add("https://pages.example/A/b?x=1&y=2", PageScope::ThisPageOnly), "ok");
    EXPECT_EQ(add("pages.example"), "ok") << "a whole site besides its single pages";
    // Whole sites collide by domain, so the different path does not help, while a subdomain is a
    // site of its own.
    EXPECT_EQ(add("www.pages.example/other"), "site_exists");
    EXPECT_EQ(add("sub.pages.example"), "ok");
    EXPECT_EQ(add("youtu.be/abcdefghijk", PageScope::ThisPageOnly), "ok");
    // Both spellings of the film reduce to the same watch address, since the page scope drops t=1.
    EXPECT_EQ(add("https://www.youtube.com/watch?t=1&v=abcdefghijk", PageScope::ThisPageOnly), "site_exists");

    // A saved url that does not parse collides only with the same text.
    store.data().sites.push_back(Site { "Odd", "https://exa mple.com/", "exa mple.com", std::nullopt, true });
    // The odd entry was pushed straight into the data, as add_site would refuse its host with
    // address_invalid.
    EXPECT_EQ(add("https://example.com/", PageScope::ThisPageOnly), "ok");
}

TEST_F(AddSiteTest, ErrorsComeInOrder)
{
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(add("site" + std::to_string(i) + ".example"), "ok");
    // With 200 sites stored the list is full, yet a duplicate is still reported as such: the
    // collision is looked for before the count.
    EXPECT_EQ(add("site7.example"), "site_exists");
    EXPECT_EQ(add("new.example"), "too_many_sites");
    // A bad address is refused ahead of both list checks, so it gives its own code even when the
    // list is full.
    EXPECT_EQ(add(""), "address_empty");
    EXPECT_EQ(add("ftp://new.example"), "address_not_web");
    EXPECT_EQ(store.data().sites.size(), 200u);
}

TEST_F(AddSiteTest, AFailedSaveKeepsTheSiteInMemory)
{
    // A plain file stands where a folder would be needed, so the path below it cannot be created
    // and the save must fail.
    testing::write_file(dir / "blocker", "");
    Store blocked(dir / "blocker" / "x" / "nestlane.json");
    EXPECT_EQ(outcome(add_site(blocked, "", "kids.example", PageScope::WholeSite)), "save_failed");
    ASSERT_EQ(blocked.data().sites.size(), 1u);
    // The second try meets the entry left in memory and stops at the collision, before any save is
    // attempted.
    EXPECT_EQ(outcome(add_site(blocked, "", "kids.example", PageScope::WholeSite)), "site_exists");
}

} // namespace
} // namespace nestlane
