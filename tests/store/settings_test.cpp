#include <functional>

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
        { "the default Restricted Mode written out", R"({"daily_limit":60,"youtube":"strict"})", Data { {}, {}, {}, 60u } },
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

// A record that uses every time rule, and its file: the older members keep the form earlier
// versions wrote, and the later ones follow them, each only when it holds something.
Data with_every_time_rule()
{
    Data data;
    data.sites.push_back(Site { "Kids", "https://kids.example/", "kids.example" });
    data.sites.push_back(Site { "Games", "https://games.example/", "games.example", std::nullopt, false, 30,
        ExtraTime { "2026-12-15", 15 } });
    data.sites.push_back(
        Site { "Film", "https://www.youtube.com/watch?v=abcdefghijk", "youtube.com", std::nullopt, true, 5 });
    data.daily_limit = 90;
    on_day(data.weekday_limits, Weekday::Mon) = DayLimit { 45 };
    on_day(data.weekday_limits, Weekday::Sat) = DayLimit { 720 };
    on_day(data.weekday_limits, Weekday::Sun) = DayLimit { std::nullopt };
    on_day(data.hours, Weekday::Mon) = DayHours { 7 * 60 + 30, 19 * 60 };
    on_day(data.hours, Weekday::Sun) = DayHours { 0, minutes_per_day };
    data.hours_extra = ExtraTime { "2026-12-15", 720 };
    return data;
}

const char* const every_time_rule_file = "{\n"
                                         "  \"sites\": [\n"
                                         "    {\n"
                                         "      \"name\": \"Kids\",\n"
                                         "      \"url\": \"https://kids.example/\",\n"
                                         "      \"domain\": \"kids.example\"\n"
                                         "    },\n"
                                         "    {\n"
                                         "      \"name\": \"Games\",\n"
                                         "      \"url\": \"https://games.example/\",\n"
                                         "      \"domain\": \"games.example\",\n"
                                         "      \"daily_minutes\": 30,\n"
                                         "      \"extra\": [\n"
                                         "        \"2026-12-15\",\n"
                                         "        15\n"
                                         "      ]\n"
                                         "    },\n"
                                         "    {\n"
                                         "      \"name\": \"Film\",\n"
                                         "      \"url\": \"https://www.youtube.com/watch?v=abcdefghijk\",\n"
                                         "      \"domain\": \"youtube.com\",\n"
                                         "      \"exact\": true,\n"
                                         "      \"daily_minutes\": 5\n"
                                         "    }\n"
                                         "  ],\n"
                                         "  \"pin_hash\": null,\n"
                                         "  \"language\": null,\n"
                                         "  \"daily_limit\": 90,\n"
                                         "  \"extra\": null,\n"
                                         "  \"search_off\": false,\n"
                                         "  \"weekday_limits\": {\n"
                                         "    \"mon\": 45,\n"
                                         "    \"sat\": 720,\n"
                                         "    \"sun\": null\n"
                                         "  },\n"
                                         "  \"hours\": {\n"
                                         "    \"mon\": {\n"
                                         "      \"from\": \"07:30\",\n"
                                         "      \"to\": \"19:00\"\n"
                                         "    },\n"
                                         "    \"sun\": {\n"
                                         "      \"from\": \"00:00\",\n"
                                         "      \"to\": \"24:00\"\n"
                                         "    }\n"
                                         "  },\n"
                                         "  \"hours_extra\": [\n"
                                         "    \"2026-12-15\",\n"
                                         "    720\n"
                                         "  ]\n"
                                         "}";

TEST_F(StoreTest, WritesTheTimeRulesAfterTheOtherMembers)
{
    Store store(file, with_every_time_rule());
    ASSERT_TRUE(store.save());
    EXPECT_EQ(read_file(file), every_time_rule_file);
    EXPECT_EQ(Store::load(file).data(), store.data());
}

TEST_F(StoreTest, TimeRulesLeaveTheOlderMembersAsTheyWere)
{
    // Each rule alone and all together: the file is the one the record without them gives, with
    // the rule's members added after the others (at the end of the file, or of the site).
    const Data full = with_every_time_rule();
    Data plain = full;
    plain.weekday_limits = {};
    plain.hours = {};
    plain.hours_extra.reset();
    for (Site& site : plain.sites) {
        site.daily_minutes.reset();
        site.extra.reset();
    }
    const std::string plain_text = serialize_settings(plain);
    const std::string plain_open = plain_text.substr(0, plain_text.size() - 2); // without "\n}"

    const std::pair<const char*, std::function<void(Data&)>> rules[] = {
        { "weekday limits", [&](Data& data) { data.weekday_limits = full.weekday_limits; } },
        { "hours", [&](Data& data) { data.hours = full.hours; } },
        { "hours extra", [&](Data& data) { data.hours_extra = full.hours_extra; } },
        { "all three",
            [&](Data& data) {
                data.weekday_limits = full.weekday_limits;
                data.hours = full.hours;
                data.hours_extra = full.hours_extra;
            } },
        // Not a time rule, but written the same way: only when it is not the default.
        { "a Restricted Mode other than strict", [&](Data& data) { data.youtube = YoutubeRestrict::Moderate; } },
    };
    for (const auto& [name, add] : rules) {
        SCOPED_TRACE(name);
        Data data = plain;
        add(data);
        const std::string text = serialize_settings(data);
        EXPECT_TRUE(text.starts_with(plain_open + ",\n")) << text;
        EXPECT_EQ(parse_settings(text), data);
    }

    // A site's cap and grant follow its older members; the other sites keep their form.
    Data capped = plain;
    capped.sites[0].daily_minutes = 60;
    const std::string text = serialize_settings(capped);
    EXPECT_NE(text.find("      \"domain\": \"kids.example\",\n      \"daily_minutes\": 60\n    },"),
        std::string::npos)
        << text;
    EXPECT_EQ(text.substr(text.find("\n    {\n      \"name\": \"Games\"")),
        plain_text.substr(plain_text.find("\n    {\n      \"name\": \"Games\"")));
}

TEST_F(StoreTest, WrittenFilesRoundTripExactly)
{
    const char* const files[] = {
        // The form every earlier version wrote, with no time rule of the later kind.
        "{\n  \"sites\": [],\n  \"pin_hash\": null,\n  \"language\": \"de\",\n  \"daily_limit\": 60,\n"
        "  \"extra\": [\n    \"2026-12-15\",\n    30\n  ],\n  \"search_off\": true\n}",
        every_time_rule_file,
        "{\n  \"sites\": [],\n  \"pin_hash\": null,\n  \"language\": null,\n  \"daily_limit\": null,\n"
        "  \"extra\": null,\n  \"search_off\": false,\n"
        "  \"hours\": {\n    \"fri\": {\n      \"from\": \"00:00\",\n      \"to\": \"00:01\"\n    }\n  }\n}",
        // The Restricted Mode follows the time rules, and comes alone as well.
        "{\n  \"sites\": [],\n  \"pin_hash\": null,\n  \"language\": null,\n  \"daily_limit\": null,\n"
        "  \"extra\": null,\n  \"search_off\": false,\n"
        "  \"hours_extra\": [\n    \"2026-12-15\",\n    30\n  ],\n  \"youtube\": \"moderate\"\n}",
        "{\n  \"sites\": [],\n  \"pin_hash\": null,\n  \"language\": null,\n  \"daily_limit\": null,\n"
        "  \"extra\": null,\n  \"search_off\": true,\n  \"youtube\": \"off\"\n}",
    };
    for (const char* text : files) {
        SCOPED_TRACE(text);
        auto data = parse_settings(text);
        ASSERT_TRUE(data);
        EXPECT_EQ(serialize_settings(*data), text);
    }
}

TEST_F(StoreTest, ReadsTheTimeRulesLooselyWhereTheFormAllows)
{
    struct Case {
        const char* name;
        const char* text;
        std::function<void(Data&)> expected;
    };
    const Case cases[] = {
        { "days in any order, read in week order",
            R"({"weekday_limits":{"sun":5,"mon":720},"hours":{"sat":{"from":"09:00","to":"10:00"},"tue":{"from":"23:59","to":"24:00"}}})",
            [](Data& data) {
                on_day(data.weekday_limits, Weekday::Sun) = DayLimit { 5 };
                on_day(data.weekday_limits, Weekday::Mon) = DayLimit { 720 };
                on_day(data.hours, Weekday::Sat) = DayHours { 540, 600 };
                on_day(data.hours, Weekday::Tue) = DayHours { 1439, 1440 };
            } },
        { "empty week objects name no day", R"({"weekday_limits":{},"hours":{}})", [](Data&) {} },
        { "unknown members of a day's hours and of a site are ignored",
            R"({"hours":{"wed":{"to":"12:00","later":[1],"from":"08:00"}},"sites":[{"name":"n","url":"u","domain":"d","daily_minutes":15,"cap":1}]})",
            [](Data& data) {
                on_day(data.hours, Weekday::Wed) = DayHours { 480, 720 };
                data.sites.push_back(Site { "n", "u", "d", std::nullopt, false, 15 });
            } },
        { "grants at their bounds",
            R"({"hours_extra":["2026-01-01",1],"sites":[{"name":"n","url":"u","domain":"d","extra":["2026-01-01",720]}]})",
            [](Data& data) {
                data.hours_extra = ExtraTime { "2026-01-01", 1 };
                data.sites.push_back(Site {
                    "n", "u", "d", std::nullopt, false, std::nullopt, ExtraTime { "2026-01-01", 720 } });
            } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Data expected;
        c.expected(expected);
        EXPECT_EQ(parse_settings(c.text), expected);
    }
}

TEST_F(StoreTest, AnInvalidLaterMemberMakesTheWholeFileInvalid)
{
    const std::pair<const char*, std::string> cases[] = {
        { "weekday_limits null", R"("weekday_limits":null)" },
        { "weekday_limits an array", R"("weekday_limits":[30])" },
        { "unknown weekday", R"("weekday_limits":{"mon":30,"monday":30})" },
        { "weekday name in capitals", R"("weekday_limits":{"Mon":30})" },
        { "weekday twice", R"("weekday_limits":{"mon":30,"mon":40})" },
        { "weekday limit below 5", R"("weekday_limits":{"mon":4})" },
        { "weekday limit above 720", R"("weekday_limits":{"mon":721})" },
        { "weekday limit zero", R"("weekday_limits":{"mon":0})" },
        { "weekday limit negative", R"("weekday_limits":{"mon":-30})" },
        { "weekday limit fractional", R"("weekday_limits":{"mon":30.5})" },
        { "weekday limit as text", R"("weekday_limits":{"mon":"30"})" },
        { "weekday limit beyond 32 bits", R"("weekday_limits":{"mon":4294967326})" },
        { "hours null", R"("hours":null)" },
        { "hours of a day null", R"("hours":{"mon":null})" },
        { "hours of a day as text", R"("hours":{"mon":"07:00-20:00"})" },
        { "unknown weekday in hours", R"("hours":{"xyz":{"from":"07:00","to":"20:00"}})" },
        { "hours without from", R"("hours":{"mon":{"to":"20:00"}})" },
        { "hours without to", R"("hours":{"mon":{"from":"07:00"}})" },
        { "from as a number", R"("hours":{"mon":{"from":700,"to":"20:00"}})" },
        { "from twice", R"("hours":{"mon":{"from":"07:00","from":"08:00","to":"20:00"}})" },
        { "one-digit hour", R"("hours":{"mon":{"from":"7:00","to":"20:00"}})" },
        { "seconds given", R"("hours":{"mon":{"from":"07:00:00","to":"20:00"}})" },
        { "dot for colon", R"("hours":{"mon":{"from":"07.00","to":"20:00"}})" },
        { "minute 60", R"("hours":{"mon":{"from":"07:60","to":"20:00"}})" },
        { "hour 25", R"("hours":{"mon":{"from":"07:00","to":"25:00"}})" },
        { "after 24:00", R"("hours":{"mon":{"from":"07:00","to":"24:01"}})" },
        { "white space around", R"("hours":{"mon":{"from":" 07:00","to":"20:00"}})" },
        { "from equal to to", R"("hours":{"mon":{"from":"07:00","to":"07:00"}})" },
        { "from after to", R"("hours":{"mon":{"from":"20:00","to":"07:00"}})" },
        { "from 24:00", R"("hours":{"mon":{"from":"24:00","to":"24:00"}})" },
        { "hours_extra null", R"("hours_extra":null)" },
        { "hours_extra of one element", R"("hours_extra":["2026-12-15"])" },
        { "hours_extra date not text", R"("hours_extra":[20261215,30])" },
        { "hours_extra of 0 minutes", R"("hours_extra":["2026-12-15",0])" },
        { "hours_extra above 720", R"("hours_extra":["2026-12-15",721])" },
        { "hours_extra twice", R"("hours_extra":["2026-12-15",5],"hours_extra":["2026-12-15",5])" },
        { "site cap null", R"("sites":[{"name":"n","url":"u","domain":"d","daily_minutes":null}])" },
        { "site cap below 5", R"("sites":[{"name":"n","url":"u","domain":"d","daily_minutes":4}])" },
        { "site cap above 720", R"("sites":[{"name":"n","url":"u","domain":"d","daily_minutes":721}])" },
        { "site cap as text", R"("sites":[{"name":"n","url":"u","domain":"d","daily_minutes":"30"}])" },
        { "site extra null", R"("sites":[{"name":"n","url":"u","domain":"d","extra":null}])" },
        { "site extra of 0 minutes",
            R"("sites":[{"name":"n","url":"u","domain":"d","extra":["2026-12-15",0]}])" },
        { "site extra above 720",
            R"("sites":[{"name":"n","url":"u","domain":"d","extra":["2026-12-15",721]}])" },
        { "site extra an object",
            R"("sites":[{"name":"n","url":"u","domain":"d","extra":{"2026-12-15":5}}])" },
        { "youtube null", R"("youtube":null)" },
        { "youtube an unknown mode", R"("youtube":"none")" },
        { "youtube in capitals", R"("youtube":"Moderate")" },
        { "youtube as a boolean", R"("youtube":false)" },
    };
    for (const auto& [name, member] : cases) {
        SCOPED_TRACE(name);
        // A file that would otherwise load with a PIN and a limit.
        write_file(file, R"({"pin_hash":"$argon2id$x","daily_limit":60,)" + member + "}");
        EXPECT_EQ(Store::load(file).data(), Data {});
    }
    write_file(
        file, R"({"pin_hash":"$argon2id$x","daily_limit":60,"hours":{"mon":{"from":"07:00","to":"20:00"}}})");
    EXPECT_EQ(Store::load(file).data().pin_hash, "$argon2id$x") << "the same file with a valid rule loads";
}

TEST_F(StoreTest, TheWeekFormsAnswerTheCommandsErrors)
{
    using nlohmann::json;
    EXPECT_EQ(outcome(weekday_limits_from_json(json::parse(R"({"tue":5,"wed":null})"))), "ok");
    EXPECT_EQ(outcome(hours_from_json(json::parse(R"({"tue":{"from":"00:00","to":"24:00"}})"))), "ok");
    for (const char* text : { R"({"mon":4})", R"({"mon":"60"})", R"({"sunday":60})", R"([60])", "null" })
        EXPECT_EQ(outcome(weekday_limits_from_json(json::parse(text))), "limit_invalid") << text;
    for (const char* text :
        { R"({"mon":{"from":"08:00","to":"08:00"}})", R"({"mon":{"from":"8:00","to":"09:00"}})",
            R"({"mon":{"from":"08:00"}})", R"({"mon":null})", R"({"lundi":{"from":"08:00","to":"09:00"}})" })
        EXPECT_EQ(outcome(hours_from_json(json::parse(text))), "hours_invalid") << text;

    WeekdayLimits limits {};
    on_day(limits, Weekday::Fri) = DayLimit { 721 };
    EXPECT_EQ(outcome(check_weekday_limits(limits)), "limit_invalid");
    WeekHours hours {};
    on_day(hours, Weekday::Fri) = DayHours { 600, 1441 };
    EXPECT_EQ(outcome(check_hours(hours)), "hours_invalid");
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
