#include <gtest/gtest.h>

#include "store/settings.hpp"
#include "outcome.hpp"
#include "temp_dir.hpp"

namespace nestlane {
namespace {

using testing::outcome;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

Site whole(std::string domain)
{
    std::string name = domain;
    return Site { name, "https://" + domain + "/", domain, std::nullopt, false };
}

Site page(std::string url, std::string domain)
{
    return Site { "Page", std::move(url), std::move(domain), std::nullopt, true };
}

class StoreTest : public ::testing::Test {
protected:
    TempDir dir;
    std::filesystem::path file = dir / "nestlane.json";
};

TEST_F(StoreTest, WritesTheExactFileForm)
{
    Store store(file);
    Data& data = store.data();
    data.sites.push_back(Site { "Kids", "https://www.kids.example/", "kids.example", std::nullopt, false });
    data.sites.push_back(Site { "Film \"one\"", "https://www.youtube.com/watch?v=abcdefghijk", "youtube.com",
        "data:image/png;base64,AAAA", true });
    data.pin_hash = "$argon2id$v=19$m=19456,t=2,p=1$c2FsdHNhbHRzYWx0c2FsdA$aGFzaA";
    data.language = "de";
    data.daily_limit = 90;
    data.extra = ExtraTime { "2026-12-15", 30 };
    ASSERT_TRUE(store.save());

    EXPECT_EQ(read_file(file),
        "{\n"
        "  \"sites\": [\n"
        "    {\n"
        "      \"name\": \"Kids\",\n"
        "      \"url\": \"https://www.kids.example/\",\n"
        "      \"domain\": \"kids.example\"\n"
        "    },\n"
        "    {\n"
        "      \"name\": \"Film \\\"one\\\"\",\n"
        "      \"url\": \"https://www.youtube.com/watch?v=abcdefghijk\",\n"
        "      \"domain\": \"youtube.com\",\n"
        "      \"image\": \"data:image/png;base64,AAAA\",\n"
        "      \"exact\": true\n"
        "    }\n"
        "  ],\n"
        "  \"pin_hash\": \"$argon2id$v=19$m=19456,t=2,p=1$c2FsdHNhbHRzYWx0c2FsdA$aGFzaA\",\n"
        "  \"language\": \"de\",\n"
        "  \"daily_limit\": 90,\n"
        "  \"extra\": [\n"
        "    \"2026-12-15\",\n"
        "    30\n"
        "  ],\n"
        "  \"search_off\": false\n"
        "}");
    EXPECT_FALSE(std::filesystem::exists(dir / "nestlane.tmp"));
    EXPECT_EQ(Store::load(file).data(), data);
}

TEST_F(StoreTest, WritesDefaultsWithNullsAndTextsUnescapedButControlsEscaped)
{
    Store store(file);
    store.data().sites.push_back(Site { "Grüße\x01\n", "https://xn--e1afmkfd.example/", "xn--e1afmkfd.example" });
    store.data().search_off = true;
    ASSERT_TRUE(store.save());
    EXPECT_EQ(read_file(file),
        "{\n  \"sites\": [\n    {\n      \"name\": \"Grüße\\u0001\\n\",\n"
        "      \"url\": \"https://xn--e1afmkfd.example/\",\n      \"domain\": \"xn--e1afmkfd.example\"\n    }\n  ],\n"
        "  \"pin_hash\": null,\n  \"language\": null,\n  \"daily_limit\": null,\n  \"extra\": null,\n"
        "  \"search_off\": true\n}");
}

TEST_F(StoreTest, MissingFileGivesDefaultsAndWritesNothing)
{
    Store store = Store::load(dir / "absent" / "nestlane.json");
    EXPECT_EQ(store.data(), Data {});
    EXPECT_EQ(store.lockout().wrong_tries, 0u);
    EXPECT_FALSE(store.lockout().locked_until);
    EXPECT_FALSE(std::filesystem::exists(dir / "absent"));
}

TEST_F(StoreTest, ReadsLooseButValidFiles)
{
    struct Case {
        const char* name;
        const char* text;
        Data expected;
    };
    const Case cases[] = {
        { "empty object", "{}", Data {} },
        { "white space around", " \n\t{}\r\n ", Data {} },
        { "site without exact is whole",
            R"({"sites":[{"name":"K","url":"https://kids.example/","domain":"kids.example"}]})",
            Data { { Site { "K", "https://kids.example/", "kids.example" } } } },
        { "unknown members ignored",
            R"({"theme":"dark","sites":[{"name":"K","url":"u","domain":"d","colour":1,"exact":false}]})",
            Data { { Site { "K", "u", "d" } } } },
        { "nulls", R"({"pin_hash":null,"language":null,"daily_limit":null,"extra":null})", Data {} },
        { "limits at their widths", R"({"daily_limit":4294967295,"extra":["2026-01-01",4294967295]})",
            Data { {}, {}, {}, 4294967295u, ExtraTime { "2026-01-01", 4294967295u }, false } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(file, c.text);
        EXPECT_EQ(Store::load(file).data(), c.expected);
    }

    // Nothing beyond the format is checked when loading.
    Data many;
    for (int i = 0; i < 205; ++i)
        many.sites.push_back(whole("site" + std::to_string(i) + ".example"));
    many.daily_limit = 100000;
    many.language = std::string(40, 'x');
    write_file(file, serialize_settings(many));
    EXPECT_EQ(Store::load(file).data(), many);
}

TEST_F(StoreTest, InvalidFilesGiveDefaults)
{
    const std::pair<const char*, std::string> cases[] = {
        { "not JSON", "sites: []" },
        { "empty file", "" },
        { "not an object", "[]" },
        { "trailing text", "{} x" },
        { "two objects", "{}{}" },
        { "repeated top-level member", R"({"search_off":true,"search_off":false})" },
        { "repeated member inside a site",
            R"({"sites":[{"name":"a","name":"b","url":"u","domain":"d"}]})" },
        { "repeated unknown member", R"({"x":1,"x":2})" },
        { "sites not an array", R"({"sites":{}})" },
        { "site not an object", R"({"sites":["kids.example"]})" },
        { "site without name", R"({"sites":[{"url":"u","domain":"d"}]})" },
        { "site without url", R"({"sites":[{"name":"n","domain":"d"}]})" },
        { "site without domain", R"({"sites":[{"name":"n","url":"u"}]})" },
        { "site name not text", R"({"sites":[{"name":1,"url":"u","domain":"d"}]})" },
        { "image null", R"({"sites":[{"name":"n","url":"u","domain":"d","image":null}]})" },
        { "exact not bool", R"({"sites":[{"name":"n","url":"u","domain":"d","exact":1}]})" },
        { "pin_hash not text", R"({"pin_hash":5})" },
        { "language not text", R"({"language":["de"]})" },
        { "negative limit", R"({"daily_limit":-1})" },
        { "limit too large", R"({"daily_limit":4294967296})" },
        { "fractional limit", R"({"daily_limit":30.5})" },
        { "limit as text", R"({"daily_limit":"30"})" },
        { "extra with one element", R"({"extra":["2026-12-15"]})" },
        { "extra with three elements", R"({"extra":["2026-12-15",5,5]})" },
        { "extra minutes negative", R"({"extra":["2026-12-15",-5]})" },
        { "extra date not text", R"({"extra":[20261215,5]})" },
        { "search_off not bool", R"({"search_off":"yes"})" },
        { "invalid UTF-8", "{\"language\":\"\xff\"}" },
        { "a NUL byte, then more", std::string("{\"search_off\":true}\0{", 21) },
        { "byte order mark", "\xef\xbb\xbf{\"search_off\":true}" },
    };
    for (const auto& [name, text] : cases) {
        SCOPED_TRACE(name);
        write_file(file, text);
        EXPECT_EQ(Store::load(file).data(), Data {});
    }
}

TEST_F(StoreTest, UnknownMembersAreDroppedAtTheNextSave)
{
    write_file(file, R"({"future":{"a":1},"sites":[{"name":"K","url":"u","domain":"d","later":true}]})");
    Store store = Store::load(file);
    ASSERT_TRUE(store.set_search(true));
    const std::string saved = read_file(file);
    EXPECT_EQ(saved.find("future"), std::string::npos);
    EXPECT_EQ(saved.find("later"), std::string::npos);
    EXPECT_EQ(Store::load(file).data().sites, store.data().sites);
}

TEST_F(StoreTest, InvalidFileIsReplacedByTheFirstSave)
{
    write_file(file, "{ broken");
    Store store = Store::load(file);
    ASSERT_TRUE(store.set_language("fr"));
    EXPECT_EQ(Store::load(file).data().language, "fr");
}

TEST_F(StoreTest, AddSiteChecksDuplicatesBeforeTheCount)
{
    Store store(file);
    for (size_t i = 0; i < max_sites; ++i)
        store.data().sites.push_back(whole("site" + std::to_string(i) + ".example"));

    EXPECT_EQ(outcome(store.add_site(whole("new.example"))), "too_many_sites");
    EXPECT_EQ(outcome(store.add_site(whole("site7.example"))), "site_exists");
    EXPECT_EQ(store.data().sites.size(), max_sites);
    EXPECT_FALSE(std::filesystem::exists(file));

    store.data().sites.pop_back();
    ASSERT_TRUE(store.add_site(whole("new.example")));
    EXPECT_EQ(store.data().sites.back().domain, "new.example");
    EXPECT_EQ(Store::load(file).data().sites.size(), max_sites);
}

TEST_F(StoreTest, AddSiteComparesOnlySitesOfTheSameKind)
{
    Store store(file);
    ASSERT_TRUE(store.add_site(whole("kids.example")));
    // A single page of a site that is saved whole is a different thing.
    ASSERT_TRUE(store.add_site(page("https://kids.example/", "kids.example")));
    EXPECT_EQ(outcome(store.add_site(page("https://kids.example/", "kids.example"))), "site_exists");
    EXPECT_EQ(outcome(store.add_site(whole("kids.example"))), "site_exists");

    // The finer test for single pages is supplied by the caller.
    auto any_page = [](const Site& saved, const Site& added) { return saved.exact && added.exact; };
    EXPECT_EQ(outcome(store.add_site(page("https://other.example/x", "other.example"), any_page)), "site_exists");
    EXPECT_EQ(store.data().sites.size(), 2u);
}

TEST_F(StoreTest, RemoveSiteRemovesEveryMatchAndAlwaysSaves)
{
    Store store(file);
    store.data().sites = { whole("a.example"), page("https://a.example/p", "a.example"), whole("a.example") };
    ASSERT_TRUE(store.remove_site("a.example"));
    ASSERT_EQ(store.data().sites.size(), 1u);
    EXPECT_TRUE(store.data().sites[0].exact);

    std::filesystem::remove(file);
    ASSERT_TRUE(store.remove_site("nothing.example"));
    EXPECT_TRUE(std::filesystem::exists(file));
}

TEST_F(StoreTest, ReorderSites)
{
    const Data original { { whole("a.example"), page("https://a.example/p", "a.example"), whole("b.example") } };
    struct Case {
        const char* name;
        std::vector<std::string> keys;
        std::optional<std::vector<std::string>> order; // nullopt: site_missing
    };
    const Case cases[] = {
        { "new order", { "b.example", "https://a.example/p", "a.example" },
            std::vector<std::string> { "b.example", "https://a.example/p", "a.example" } },
        { "too few keys", { "b.example", "a.example" }, std::nullopt },
        { "too many keys", { "b.example", "a.example", "https://a.example/p", "a.example" }, std::nullopt },
        { "repeated key, one left out", { "a.example", "a.example", "b.example" }, std::nullopt },
        { "unknown key", { "a.example", "c.example", "b.example" }, std::nullopt },
        { "page key in other letter case", { "a.example", "https://A.example/p", "b.example" }, std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Store store(file, original);
        auto result = store.reorder_sites(c.keys);
        std::vector<std::string> keys;
        for (const Site& site : store.data().sites)
            keys.push_back(site.key());
        if (c.order) {
            EXPECT_TRUE(result);
            EXPECT_EQ(keys, *c.order);
        } else {
            EXPECT_EQ(outcome(result), "site_missing");
            EXPECT_EQ(store.data(), original);
        }
    }
}

TEST_F(StoreTest, SetSiteImage)
{
    auto image_of = [](std::string_view prefix, size_t total) {
        std::string image(prefix);
        image.resize(total, 'A');
        return image;
    };
    struct Case {
        const char* name;
        std::string key;
        std::optional<std::string> image;
        const char* expected;
    };
    const Case cases[] = {
        { "png", "kids.example", image_of("data:image/png;base64,", 100), "ok" },
        { "jpeg", "kids.example", image_of("data:image/jpeg;base64,", 100), "ok" },
        { "webp of exactly 400000 bytes", "kids.example", image_of("data:image/webp;base64,", 400000), "ok" },
        { "401 kB", "kids.example", image_of("data:image/webp;base64,", 400001), "image_invalid" },
        { "gif", "kids.example", image_of("data:image/gif;base64,", 100), "image_invalid" },
        { "not a data address", "kids.example", std::string("https://kids.example/a.png"), "image_invalid" },
        { "prefix in other case", "kids.example", image_of("DATA:image/png;base64,", 50), "image_invalid" },
        { "unknown key", "other.example", image_of("data:image/png;base64,", 100), "site_missing" },
        { "bad image and unknown key", "other.example", std::string("x"), "image_invalid" },
        { "clear", "kids.example", std::nullopt, "ok" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Store store(file, Data { { whole("kids.example"), whole("kids.example") } });
        store.data().sites[0].image = "data:image/png;base64,OLD";
        EXPECT_EQ(outcome(store.set_site_image(c.key, c.image)), c.expected);
        auto expected_image = std::string_view(c.expected) == "ok" ? c.image : std::optional<std::string>("data:image/png;base64,OLD");
        EXPECT_EQ(store.data().sites[0].image, expected_image);
        EXPECT_FALSE(store.data().sites[1].image) << "only the first site with the key changes";
    }
}

TEST_F(StoreTest, SetLanguageStoresNullForEmptyOrTooLong)
{
    const std::pair<std::optional<std::string>, std::optional<std::string>> cases[] = {
        { "de", "de" },
        { "", std::nullopt },
        { std::string(16, 'x'), std::string(16, 'x') },
        { std::string(17, 'x'), std::nullopt },
        { std::nullopt, std::nullopt },
    };
    for (const auto& [given, stored] : cases) {
        Store store(file);
        ASSERT_TRUE(store.set_language(given));
        EXPECT_EQ(store.data().language, stored);
        EXPECT_EQ(Store::load(file).data().language, stored);
    }
}

TEST_F(StoreTest, FailedSaveKeepsTheChangeInMemory)
{
    // A regular file where the data directory should be: the directory cannot be created.
    write_file(dir / "blocker", "");
    Store store(dir / "blocker" / "data" / "nestlane.json");
    EXPECT_EQ(outcome(store.add_site(whole("kids.example"))), "save_failed");
    EXPECT_EQ(outcome(store.set_search(false)), "save_failed");
    ASSERT_EQ(store.data().sites.size(), 1u);
    EXPECT_EQ(store.data().sites[0].domain, "kids.example");
}

TEST_F(StoreTest, SaveLeavesTheOldFileWhenTheTemporaryCannotBeWritten)
{
    Store store(file);
    ASSERT_TRUE(store.set_language("de"));
    // A directory in the temporary file's place makes the write fail before the rename.
    std::filesystem::create_directory(dir / "nestlane.tmp");
    EXPECT_EQ(outcome(store.set_language("fr")), "save_failed");
    EXPECT_EQ(Store::load(file).data().language, "de");
    EXPECT_EQ(store.data().language, "fr");
}

TEST_F(StoreTest, UnreadableFileGivesDefaults)
{
    std::filesystem::create_directory(file);
    EXPECT_EQ(Store::load(file).data(), Data {});
}

} // namespace
} // namespace nestlane
