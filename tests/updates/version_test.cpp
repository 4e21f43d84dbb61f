// Semantic versions: what reads as one, and which is newer.

#include <gtest/gtest.h>

#include "updates/manifest.hpp"
#include "updates/version.hpp"

namespace nestlane::updates {
namespace {

// The bad list sits close to the good one. A zero may stand alone as a number but may not lead
// one, so 1.0.0-0.3.7 reads and 1.2.3-01 does not. A trailing space, a leading v and an empty part
// after a hyphen, dot or plus are refused too.
TEST(Version, ReadsOnlySemanticVersions)
{
    for (const char* good : { "0.0.0", "1.2.3", "10.20.30", "1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-0.3.7", "1.0.0-x-y-z.--", "1.0.0+build.1",
             "1.0.0-rc.1+build.1" })
        EXPECT_TRUE(parse_version(good).has_value()) << good;
    // The last entry has twenty nines, more than 64 bits can hold, so an overflowing number must
    // be refused and not wrapped.
    for (const char* bad : { "", "1", "1.2", "1.2.3.4", "v1.2.3", "01.2.3", "1.02.3", "1.2.3-", "1.2.3-01", "1.2.3-a..b", "1.2.3+", "1.2.3 ",
             "-1.2.3", "1.2.x", "99999999999999999999.0.0" })
        EXPECT_FALSE(parse_version(bad).has_value()) << bad;
}

TEST(Version, OrdersAsSemanticVersioningSays)
{
    // Each is below the next.
    const char* ordered[] = { "1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta", "1.0.0-beta.2", "1.0.0-beta.11",
        "1.0.0-rc.1", "1.0.0", "1.0.1", "1.1.0", "1.10.0", "2.0.0" };
    // Stops one short of the end because each step also reads the next entry. Both directions are
    // checked, so a comparison that answered "less" whatever the order would fail.
    for (size_t i = 0; i + 1 < std::size(ordered); ++i) {
        EXPECT_LT(compare(*parse_version(ordered[i]), *parse_version(ordered[i + 1])), 0) << ordered[i] << " < " << ordered[i + 1];
        EXPECT_GT(compare(*parse_version(ordered[i + 1]), *parse_version(ordered[i])), 0) << ordered[i + 1] << " > " << ordered[i];
    }
    // Build metadata after the plus has no part in the order, so versions that differ only there
    // are equal and neither updates the other.
    EXPECT_EQ(compare(*parse_version("1.0.0+a"), *parse_version("1.0.0+b")), 0);
}

TEST(Manifest, PicksThisBuildsPackageOrSaysWhatIsMissing)
{
    const auto keys = target_keys("x86_64", "deb13");
    // Fatal, because the cases below rely on this order: the first key wins when both are offered,
    // and it is the one named in the error messages.
    ASSERT_EQ(keys, (std::vector<std::string> { "linux-x86_64-deb13-tar", "linux-x86_64-deb13" }));
    struct Case {
        const char* manifest;
        const char* url_or_error; // null: no update
    };
    // The running version is 1.0.0, so 1.0.0, 0.9.0 and 1.0.0-rc.1 give no update while 1.0.1
    // does. The manifest with both keys lists the plain one first and still yields the tar
    // address, so preference comes from the key list and not from the manifest's order. An entry
    // that is a string instead of an object counts as no package, though its key still appears
    // among those on offer.
    const Case cases[] = {
        { R"({"version":"1.0.0","url":"https://a/p","signature":"s"})", nullptr },
        { R"({"version":"0.9.0","url":"https://a/p","signature":"s"})", nullptr },
        { R"({"version":"1.0.0-rc.1","url":"https://a/p","signature":"s"})", nullptr },
        { R"({"version":"1.0.1","url":"https://a/p","signature":"s"})", "https://a/p" },
        { R"({"version":"1.1.0","platforms":{"linux-x86_64-deb13":{"url":"https://a/plain","signature":"s"},
              "linux-x86_64-deb13-tar":{"url":"https://a/tar","signature":"s"}}})", "https://a/tar" },
        { R"({"version":"1.1.0","platforms":{"linux-x86_64-deb13":{"url":"https://a/plain","signature":"s"}}})", "https://a/plain" },
        { R"({"version":"1.1.0","platforms":{"linux-aarch64-deb13-tar":{"url":"https://a/arm","signature":"s"}}})",
            "the update has no package for this computer (linux-x86_64-deb13-tar), only for linux-aarch64-deb13-tar" },
        // Another release's tarball, and the key that copies before 0.7.0 (Debian 12 only) ask for.
        { R"({"version":"1.1.0","platforms":{"linux-x86_64-deb12-tar":{"url":"https://a/12","signature":"s"},
              "linux-x86_64-tar":{"url":"https://a/12","signature":"s"}}})",
            "the update has no package for this computer (linux-x86_64-deb13-tar), only for linux-x86_64-deb12-tar, linux-x86_64-tar" },
        { R"({"version":"1.1.0","platforms":{"linux-x86_64-deb12-tar":{"url":"https://a/12","signature":"s"},
              "linux-x86_64-deb13-tar":{"url":"https://a/13","signature":"s"}}})", "https://a/13" },
        { R"({"version":"1.1.0","platforms":{"linux-x86_64-deb13-tar":"https://a/13"}})",
            "the update has no package for this computer (linux-x86_64-deb13-tar), only for linux-x86_64-deb13-tar" },
        { R"({"version":"1.1.0","url":"https://a/p"})", "the `signature` field was not set on the updater response" },
        { R"({"version":"1.1.0","signature":"s"})", "the `url` field was not set on the updater response" },
        { R"({"version":"v2"})", "the update manifest's version is not a semantic version: v2" },
        { R"({"url":"https://a/p"})", "the update manifest has no version" },
        { "not json", "the update manifest is not valid JSON" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.manifest);
        auto read = read_manifest(c.manifest, "1.0.0", keys);
        if (!c.url_or_error) {
            ASSERT_TRUE(read.has_value()) << c.manifest << ": " << read.error();
            EXPECT_FALSE(read->has_value()) << c.manifest;
        } else if (std::string_view(c.url_or_error).starts_with("https://")) {
            ASSERT_TRUE(read.has_value() && read->has_value()) << c.manifest;
            EXPECT_EQ((*read)->url, c.url_or_error);
        } else {
            ASSERT_FALSE(read.has_value()) << c.manifest;
            EXPECT_EQ(read.error(), c.url_or_error);
        }
    }
}

// The release a tarball runs on, from /etc/os-release: Debian by its major version, any other
// system by its own name, and nothing (so no package) when the file names no system.
TEST(Manifest, NamesTheSystemItRunsOn)
{
    // Only name labels a failure. An empty release means that the system could not be named.
    struct Case {
        const char* name;
        const char* os_release;
        const char* release;
    };
    // Debian keeps just the major number, so 13.2 becomes deb13, while Ubuntu keeps its full
    // 24.04. Quotes may be double, single or absent. Keys must match whole, so MY_ID and
    // VERSION_ID_X are passed over, and a version holding slashes gives nothing because the result
    // becomes part of a package key.
    const Case cases[] = {
        { "Debian 12", "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\nID=debian\n", "deb12" },
        { "Debian 13", "PRETTY_NAME=\"Debian GNU/Linux 13 (trixie)\"\nVERSION_ID=\"13\"\nVERSION_CODENAME=trixie\nID=debian\n", "deb13" },
        { "a point release, single quotes", "ID='debian'\nVERSION_ID='13.2'\n", "deb13" },
        { "another system", "ID=ubuntu\nID_LIKE=debian\nVERSION_ID=\"24.04\"\n", "ubuntu24.04" },
        { "the last line wins", "ID=debian\nVERSION_ID=12\nVERSION_ID=13\n", "deb13" },
        { "Debian testing, without a version", "ID=debian\nPRETTY_NAME=\"Debian GNU/Linux forky/sid\"\n", "" },
        { "no file", "", "" },
        { "a name that could reach into a key", "ID=\"debian\"\nVERSION_ID=\"13/../12\"\n", "" },
        { "a look-alike key", "MY_ID=debian\nVERSION_ID_X=13\n", "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(system_release(c.os_release), c.release);
    }
    // Without a release there are no keys at all, rather than a general key that might fetch a
    // package built for another system.
    EXPECT_EQ(target_keys("x86_64", ""), std::vector<std::string>());
}

} // namespace
} // namespace nestlane::updates
