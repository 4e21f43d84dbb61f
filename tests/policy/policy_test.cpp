// An administrator's policy: the reader's verdict on each file's content (the cases shared with the
// schema's test), the rights of its files and folders, the merge of policy.d, reading afresh after
// a change, and what the policy makes of an account's records and time rules.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>

#include <sys/stat.h>
#include <unistd.h>

#include "../usage/berlin_time.hpp"
#include "policy/policy.hpp"
#include "time/time_rules.hpp"
#include "temp_dir.hpp"

namespace nestlane {
namespace {

using namespace std::chrono;
using nlohmann::ordered_json;
using testing::TempDir;

namespace fs = std::filesystem;

ordered_json policy_cases()
{
    std::ifstream in(NESTLANE_POLICY_CASES);
    return ordered_json::parse(in).at("cases");
}

// A case's file as text: JSON keeps its members' order, so the first problem is the one meant.
std::string case_text(const ordered_json& entry)
{
    return entry.contains("text") ? entry["text"].get<std::string>() : entry["policy"].dump();
}

Policy read(std::string_view text) { return parse_policy(text).value(); }

TEST(PolicyContentTest, EachCaseGetsItsVerdictAndPointer)
{
    const ordered_json cases = policy_cases();
    ASSERT_GT(cases.size(), 40u);
    for (const auto& entry : cases) {
        const std::string name = entry["name"];
        SCOPED_TRACE(name);
        const PolicyResult result = parse_policy(case_text(entry), "policy.json");
        if (entry["valid"]) {
            EXPECT_TRUE(result.has_value()) << result.error().text();
            continue;
        }
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().pointer, entry["pointer"].get<std::string>()) << result.error().text();
        EXPECT_EQ(result.error().file, "policy.json");
        EXPECT_FALSE(result.error().message.empty());
    }
}

TEST(PolicyContentTest, AFullFileReadsIntoTheProgramsOwnForms)
{
    const ordered_json cases = policy_cases();
    const auto full = std::find_if(cases.begin(), cases.end(), [](const auto& entry) { return entry["name"] == "full"; });
    ASSERT_NE(full, cases.end());
    const Policy policy = read(case_text(*full));

    ASSERT_EQ(policy.sites.size(), 2u);
    EXPECT_EQ(policy.sites[0], (Site { .name = "School", .url = "https://www.school.example/", .domain = "school.example", .managed = true }));
    // No name given: the program's own default. A single page is keyed by its address.
    EXPECT_EQ(policy.sites[1].name, "Library");
    EXPECT_EQ(policy.sites[1].key(), "https://library.example/books/today");
    EXPECT_TRUE(policy.sites[1].exact);
    EXPECT_TRUE(policy.sites[1].managed);
    // Blocked entries as host keys, each once.
    EXPECT_EQ(policy.blocked, (std::vector<std::string> { "games.example", "video.example" }));
    EXPECT_EQ(policy.daily_limit, 60u);
    EXPECT_EQ(on_day(policy.weekday_limits, Weekday::Sat), DayLimit { 120 });
    EXPECT_EQ(on_day(policy.weekday_limits, Weekday::Sun), DayLimit { std::nullopt });
    EXPECT_FALSE(on_day(policy.weekday_limits, Weekday::Mon).has_value());
    EXPECT_EQ(on_day(policy.hours, Weekday::Mon), (DayHours { 8 * 60, 18 * 60 }));
    EXPECT_EQ(policy.search, false);
    EXPECT_EQ(policy.youtube, YoutubeRestrict::Moderate);
    EXPECT_EQ(policy.language, "de");
    EXPECT_TRUE(policy.pin_hash.has_value());
    EXPECT_FALSE(policy.parent_pin_allowed());
    // The summary the manage screen shows never holds the hash.
    const std::string summary = policy_summary(policy).dump();
    EXPECT_EQ(summary.find("argon2"), std::string::npos);
    EXPECT_NE(summary.find(R"("language":"de","youtube":"moderate","pin":true,"parentPin":false)"), std::string::npos) << summary;
    // What the policy leaves to the parent is null, not the setting's default.
    const std::string unset = policy_summary(Policy {}).dump();
    EXPECT_NE(unset.find(R"("search":null,"language":null,"youtube":null,)"), std::string::npos) << unset;

    EXPECT_EQ(read(R"({"version":1})"), Policy {});
}

// A policy folder laid out by the test, owned by the test's own account (the owner the reader is
// told to expect), the folder 0755 and each file given its mode.
class PolicyFilesTest : public ::testing::Test {
protected:
    TempDir temp;
    fs::path folder = temp / "etc";
    uid_t owner = ::getuid();

    void SetUp() override
    {
        fs::create_directory(folder);
        mode(folder, 0755);
    }

    static void mode(const fs::path& path, mode_t bits) { ASSERT_EQ(::chmod(path.c_str(), bits), 0) << path; }

    void write(const std::string& name, std::string_view text, mode_t bits = 0644)
    {
        const fs::path path = folder / name;
        if (name.starts_with("policy.d/") && !fs::exists(folder / "policy.d")) {
            fs::create_directory(folder / "policy.d");
            mode(folder / "policy.d", 0755);
        }
        testing::write_file(path, text);
        mode(path, bits);
    }

    // "none" (no policy), "valid", or the problem as "FILE: MESSAGE" with FILE relative to the
    // folder ("." for the folder itself).
    std::string verdict(uid_t expected_owner)
    {
        const LoadedPolicy loaded = load_policy(folder, expected_owner);
        if (!loaded)
            return fs::path(loaded.error().file).lexically_relative(folder).string() + ": " + loaded.error().message;
        return *loaded ? "valid" : "none";
    }
};

constexpr std::string_view a_pin
    = R"("pin":"$argon2id$v=19$m=19456,t=2,p=1$c2FsdHNhbHRzYWx0$aGFzaGhhc2hoYXNoaGFzaGhhc2hoYXNoaGFzaA")";

std::string with_pin() { return "{\"version\":1," + std::string(a_pin) + "}"; }

TEST_F(PolicyFilesTest, RootsFilesAloneRule)
{
    struct Case {
        const char* name;
        std::function<void()> lay_out;
        bool wrong_owner;
        const char* expected; // the verdict, or the start of the problem
    };
    const std::string plain = R"({"version":1})";
    const Case cases[] = {
        { "no file at all", [] {}, false, "none" },
        { "no folder at all", [&] { fs::remove(folder); }, false, "none" },
        { "a file of the owner's, 0644", [&] { write("policy.json", plain); }, false, "valid" },
        { "another owner's files", [&] { write("policy.json", plain); }, true, ".: is owned by user" },
        { "a file the group can change", [&] { write("policy.json", plain, 0664); }, false,
            "policy.json: can be changed by other accounts (mode 0664)" },
        { "a file anyone can change", [&] { write("policy.d/10-a.json", plain, 0646); }, false,
            "policy.d/10-a.json: can be changed by other accounts (mode 0646)" },
        { "a folder the group can change",
            [&] {
                write("policy.json", plain);
                mode(folder, 0775);
            },
            false, ".: can be changed by other accounts" },
        { "a drop-in folder anyone can change",
            [&] {
                write("policy.d/10-a.json", plain);
                mode(folder / "policy.d", 0757);
            },
            false, "policy.d: can be changed by other accounts" },
        { "a PIN hash readable by root alone", [&] { write("policy.json", with_pin(), 0600); }, false, "valid" },
        { "a PIN hash the group can read", [&] { write("policy.json", with_pin(), 0640); }, false,
            "policy.json: holds a PIN hash and can be read by other accounts (mode 0640)" },
        { "a PIN hash in a drop-in anyone can read", [&] { write("policy.d/10-a.json", with_pin(), 0604); }, false,
            "policy.d/10-a.json: holds a PIN hash" },
        { "policy.json a link to a good file",
            [&] {
                write("real.json", plain);
                fs::create_symlink(folder / "real.json", folder / "policy.json");
            },
            false, "policy.json: is a symbolic link" },
        { "policy.d a link to a good folder",
            [&] {
                fs::create_directory(temp / "elsewhere");
                mode(temp / "elsewhere", 0755);
                testing::write_file(temp / "elsewhere" / "10-a.json", plain);
                fs::create_directory_symlink(temp / "elsewhere", folder / "policy.d");
            },
            false, "policy.d: is a symbolic link" },
        { "a folder named like a drop-in",
            [&] {
                write("policy.json", plain);
                fs::create_directories(folder / "policy.d" / "20-b.json");
            },
            false, "policy.d/20-b.json: is not a regular file" },
        { "a wrong value in a drop-in is named by file and pointer",
            [&] {
                write("policy.json", plain);
                write("policy.d/20-b.json", R"({"version":1,"time":{"daily_limit":4}})");
            },
            false, "policy.d/20-b.json: must be minutes from 5 to 720" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder);
        fs::remove_all(temp / "elsewhere");
        SetUp();
        c.lay_out();
        EXPECT_TRUE(verdict(c.wrong_owner ? owner + 1 : owner).starts_with(c.expected)) << verdict(c.wrong_owner ? owner + 1 : owner);
    }
    // The pointer of a problem inside a file comes along.
    EXPECT_EQ(load_policy(folder, owner).error().pointer, "/time/daily_limit");
}

TEST_F(PolicyFilesTest, DropInsMergeInNameOrderAfterPolicyJson)
{
    write("policy.json", R"({"version":1,"sites":[{"url":"a.example"}],"blocked":["x.example"],
        "time":{"daily_limit":60,"weekday_limits":{"mon":60,"tue":90}},"search":"on","youtube":"off","language":"de"})");
    // Written out of order: the names decide. 00- still comes after policy.json.
    write("policy.d/20-b.json", R"({"version":1,"sites":[{"url":"b.example"},{"url":"a.example"}],"blocked":["y.example","x.example"],
        "time":{"daily_limit":45,"weekday_limits":{"tue":30},"hours":{"wed":{"from":"08:00","to":"16:00"}}},"language":"fr"})");
    write("policy.d/10-a.json", R"({"version":1,"sites":[{"url":"c.example"}],"search":"off","youtube":"moderate","language":"es"})");
    write("policy.d/00-first.json", R"({"version":1,"time":{"daily_limit":30}})");
    // Only .json files are read.
    write("policy.d/notes.txt", "not a policy");
    write("policy.d/30-c.json.disabled", R"({"version":1,"time":{"daily_limit":5}})");
    write("policy.d/README", "{");

    const LoadedPolicy loaded = load_policy(folder, owner);
    ASSERT_TRUE(loaded) << loaded.error().text();
    const Policy& policy = **loaded;
    std::vector<std::string> keys;
    for (const Site& site : policy.sites)
        keys.push_back(site.key());
    EXPECT_EQ(keys, (std::vector<std::string> { "a.example", "c.example", "b.example" }));
    EXPECT_EQ(policy.blocked, (std::vector<std::string> { "x.example", "y.example" }));
    EXPECT_EQ(policy.daily_limit, 45u);
    // A weekday's limit and hours are replaced each on its own.
    EXPECT_EQ(on_day(policy.weekday_limits, Weekday::Mon), DayLimit { 60 });
    EXPECT_EQ(on_day(policy.weekday_limits, Weekday::Tue), DayLimit { 30 });
    EXPECT_EQ(on_day(policy.hours, Weekday::Wed), (DayHours { 8 * 60, 16 * 60 }));
    EXPECT_EQ(policy.search, false);
    // 10-a's mode stands: 20-b names none.
    EXPECT_EQ(policy.youtube, YoutubeRestrict::Moderate);
    EXPECT_EQ(policy.language, "fr");

    // Drop-ins alone are a policy too.
    fs::remove(folder / "policy.json");
    ASSERT_TRUE(load_policy(folder, owner));
    EXPECT_EQ(load_policy(folder, owner).value()->sites.size(), 3u);
}

TEST_F(PolicyFilesTest, TheSourceReadsAfreshOnlyAfterAChange)
{
    PolicySource source(folder, owner);
    auto limit = [&]() -> std::string {
        const LoadedPolicy loaded = source.current();
        if (!loaded)
            return "invalid";
        return *loaded ? std::to_string((*loaded)->daily_limit.value_or(0)) : "none";
    };
    const fs::path file = folder / "policy.json";
    EXPECT_EQ(limit(), "none");
    write("policy.json", R"({"version":1,"time":{"daily_limit":60}})");
    EXPECT_EQ(limit(), "60");
    const auto first = source.current().value();
    EXPECT_EQ(source.current().value(), first) << "read again without a change";

    // The same size and time: not read again, so the old policy stands.
    const auto written = fs::last_write_time(file);
    testing::write_file(file, R"({"version":1,"time":{"daily_limit":45}})");
    fs::last_write_time(file, written);
    EXPECT_EQ(source.current().value(), first);
    // Its time changes: read.
    fs::last_write_time(file, written + 1s);
    EXPECT_EQ(limit(), "45");

    // A file put in its place (the way editors save), of the same size and time: read.
    testing::write_file(folder / "new.json", R"({"version":1,"time":{"daily_limit":30}})");
    mode(folder / "new.json", 0644);
    fs::last_write_time(folder / "new.json", written + 1s);
    fs::rename(folder / "new.json", file);
    EXPECT_EQ(limit(), "30");

    write("policy.d/50-more.json", R"({"version":1,"time":{"daily_limit":20}})");
    EXPECT_EQ(limit(), "20");
    mode(file, 0666);
    EXPECT_EQ(limit(), "invalid");
    mode(file, 0644);
    EXPECT_EQ(limit(), "20");
    fs::remove(file);
    fs::remove(folder / "policy.d" / "50-more.json");
    EXPECT_EQ(limit(), "none");

    PolicySource nowhere({}, owner);
    EXPECT_EQ(nowhere.current().value(), nullptr);
}

Site own_site(const char* domain) { return Site { .name = domain, .url = std::string("https://") + domain + "/", .domain = domain }; }

TEST(PolicyOverRecordsTest, ManagedSitesFirstBlockedHiddenSettingsFixed)
{
    const Policy policy = read(R"({"version":1,"sites":[{"name":"School","url":"school.example"}],
        "blocked":["games.example"],"search":"off","youtube":"strict","language":"fr","time":{"daily_limit":60}})");
    Data own;
    own.youtube = YoutubeRestrict::Off;
    own.sites = { own_site("kids.example"), own_site("play.games.example"), own_site("school.example"), own_site("mygames.example") };
    own.sites[2].name = "Our school";
    own.daily_limit = 90;

    Data seen = with_policy(policy, own);
    std::vector<std::string> shown;
    for (const Site& site : seen.sites)
        shown.push_back(site.name + (site.managed ? " (managed)" : ""));
    // The parent's own school.example gives way to the managed one; play.games.example lies
    // beneath a blocked domain; mygames.example does not.
    EXPECT_EQ(shown, (std::vector<std::string> { "School (managed)", "kids.example", "mygames.example" }));
    EXPECT_TRUE(seen.search_off);
    // Fixed to the setting's default, it still overrides the parent's choice.
    EXPECT_EQ(seen.youtube, YoutubeRestrict::Strict);
    EXPECT_EQ(seen.language, "fr");
    // The time rules stay the parent's own (their ceilings belong to the time rule alone).
    EXPECT_EQ(seen.daily_limit, 90u);

    // The parent's own choice of language stands, and so does the Restricted Mode the policy
    // leaves alone; search fixed on turns it on.
    own.language = "ja";
    own.search_off = true;
    seen = with_policy(read(R"({"version":1,"search":"on","language":"fr"})"), own);
    EXPECT_EQ(seen.language, "ja");
    EXPECT_FALSE(seen.search_off);
    EXPECT_EQ(seen.youtube, YoutubeRestrict::Off);
    EXPECT_EQ(seen.sites, own.sites);
}

constexpr auto monday = 2024y / January / 15d;

// A moment on that Monday in the tests' zone (UTC+1 in January).
Clock::WallTime at(hours hour, minutes minute = {}) { return testing::utc(monday, hour, minute) - 1h; }

TEST(PolicyTimeCeilingsTest, TheStricterWinsEachWay)
{
    testing::use_berlin_time();
    struct Case {
        const char* name;
        const char* own; // the parent's rules, as the settings file has them
        const char* ceilings; // the policy's "time"
        Clock::WallTime now;
        std::optional<uint64_t> left; // seconds left, no time used yet
    };
    const Case cases[] = {
        { "the policy's limit is stricter", R"({"daily_limit":90})", R"({"daily_limit":60})", at(10h), 3600 },
        { "the parent's limit is stricter", R"({"daily_limit":30})", R"({"daily_limit":60})", at(10h), 1800 },
        { "no limit of the parent's", "{}", R"({"daily_limit":60})", at(10h), 3600 },
        { "the parent's day without a limit", R"({"daily_limit":30,"weekday_limits":{"mon":null}})", R"({"daily_limit":60})",
            at(10h), 3600 },
        { "the parent's weekday limit is stricter", R"({"daily_limit":90,"weekday_limits":{"mon":15}})", R"({"daily_limit":60})",
            at(10h), 900 },
        { "the policy's weekday limit is stricter", R"({"daily_limit":30})", R"({"daily_limit":60,"weekday_limits":{"mon":20}})",
            at(10h), 1200 },
        { "the policy's day without a limit leaves the parent's", R"({"daily_limit":45})",
            R"({"daily_limit":20,"weekday_limits":{"mon":null}})", at(10h), 2700 },
        { "the policy's hours within the parent's", R"({"hours":{"mon":{"from":"07:00","to":"19:00"}}})",
            R"({"hours":{"mon":{"from":"08:00","to":"18:00"}}})", at(10h), 8 * 3600 },
        { "the parent's hours within the policy's", R"({"hours":{"mon":{"from":"09:00","to":"17:00"}}})",
            R"({"hours":{"mon":{"from":"08:00","to":"18:00"}}})", at(10h), 7 * 3600 },
        { "overlapping hours begin with the parent's", R"({"hours":{"mon":{"from":"09:00","to":"20:00"}}})",
            R"({"hours":{"mon":{"from":"08:00","to":"18:00"}}})", at(8h, 30min), 0 },
        { "overlapping hours end with the policy's", R"({"hours":{"mon":{"from":"09:00","to":"20:00"}}})",
            R"({"hours":{"mon":{"from":"08:00","to":"18:00"}}})", at(17h), 3600 },
        { "the policy's hours on another day leave the parent's", R"({"hours":{"mon":{"from":"07:00","to":"19:00"}}})",
            R"({"hours":{"tue":{"from":"08:00","to":"18:00"}}})", at(10h), 9 * 3600 },
        { "hours that do not meet: no time that day, nor with extra time",
            R"({"hours":{"mon":{"from":"06:00","to":"08:00"}},"extra":["2024-01-15",30]})",
            R"({"hours":{"mon":{"from":"08:00","to":"18:00"}}})", at(7h), 0 },
        { "...at any hour of it", R"({"hours":{"mon":{"from":"06:00","to":"08:00"}}})",
            R"({"hours":{"mon":{"from":"08:00","to":"18:00"}}})", at(10h), 0 },
        { "extra time within the ceiling", R"({"daily_limit":30,"extra":["2024-01-15",10]})", R"({"daily_limit":60})", at(10h),
            2400 },
        { "extra time up to the ceiling", R"({"daily_limit":30,"extra":["2024-01-15",45]})", R"({"daily_limit":60})", at(10h),
            3600 },
        { "extra time over a parent's limit above the ceiling", R"({"daily_limit":90,"extra":["2024-01-15",20]})",
            R"({"daily_limit":60})", at(10h), 3600 },
        { "an hours grant within the ceiling",
            R"({"hours":{"mon":{"from":"08:00","to":"17:00"}},"hours_extra":["2024-01-15",30]})",
            R"({"hours":{"mon":{"from":"08:00","to":"18:00"}}})", at(10h), 7 * 3600 + 1800 },
        { "an hours grant up to the ceiling",
            R"({"hours":{"mon":{"from":"08:00","to":"17:00"}},"hours_extra":["2024-01-15",120]})",
            R"({"hours":{"mon":{"from":"08:00","to":"18:00"}}})", at(10h), 8 * 3600 },
        { "an hours grant after hours the policy ends earlier",
            R"({"hours":{"mon":{"from":"08:00","to":"20:00"}},"hours_extra":["2024-01-15",30]})",
            R"({"hours":{"mon":{"from":"08:00","to":"18:00"}}})", at(17h, 30min), 1800 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Data data = parse_settings(c.own).value();
        apply_time_ceilings(read(std::string(R"({"version":1,"time":)") + c.ceilings + "}"), data);
        const TimeVerdict verdict = evaluate_time(data, {}, c.now);
        ASSERT_EQ(verdict.date, "2024-01-15");
        EXPECT_EQ(verdict.seconds_left, c.left);
    }
}

// How far a parent's grant can still go under the ceilings: the minutes a grant adds to today's
// allowance or moves today's end before the administrator's limit, and that limit itself.
TEST(PolicyTimeCeilingsTest, GrantsAreBoundedByWhatTheCeilingLeaves)
{
    testing::use_berlin_time();
    struct Case {
        const char* name;
        const char* own;
        const char* ceilings;
        Clock::WallTime now;
        GrantCeilings expected;
    };
    const Case cases[] = {
        { "no time rule in the policy", R"({"daily_limit":30})", R"({})", at(10h), {} },
        { "the parent's limit below the ceiling", R"({"daily_limit":30})", R"({"daily_limit":40})", at(10h), { 10, 40, {}, {} } },
        { "extra time already given counts", R"({"daily_limit":30,"extra":["2024-01-15",5]})", R"({"daily_limit":40})", at(10h),
            { 5, 40, {}, {} } },
        { "an earlier day's extra time does not", R"({"daily_limit":30,"extra":["2024-01-14",5]})", R"({"daily_limit":40})", at(10h),
            { 10, 40, {}, {} } },
        { "the ceiling decides", R"({"daily_limit":90})", R"({"daily_limit":60})", at(10h), { 0, 60, {}, {} } },
        { "the policy's weekday limit", R"({})", R"({"daily_limit":60,"weekday_limits":{"mon":20}})", at(10h), { 0, 20, {}, {} } },
        { "the parent's hours end before the policy's", R"({"hours":{"mon":{"from":"08:00","to":"17:00"}}})",
            R"({"hours":{"mon":{"from":"08:00","to":"18:00"}}})", at(10h), { 480, {}, 60, 18 * 60, true } },
        { "...with a grant given", R"({"hours":{"mon":{"from":"08:00","to":"17:00"}},"hours_extra":["2024-01-15",45]})",
            R"({"hours":{"mon":{"from":"08:00","to":"18:00"}}})", at(10h), { 480, {}, 15, 18 * 60, true } },
        { "...counted from now once they have ended", R"({"hours":{"mon":{"from":"08:00","to":"17:00"}}})",
            R"({"hours":{"mon":{"from":"08:00","to":"18:00"}}})", at(17h, 50min), { 10, {}, 10, 18 * 60, true } },
        { "the policy's end has passed", R"({"hours":{"mon":{"from":"08:00","to":"20:00"}}})",
            R"({"hours":{"mon":{"from":"08:00","to":"18:00"}}})", at(18h, 30min), { 0, {}, 0, 18 * 60, true } },
        { "no hours of the parent's: the policy's end decides", R"({})", R"({"hours":{"mon":{"from":"08:00","to":"18:00"}}})",
            at(10h), { 480, {}, 0, 18 * 60, true } },
        { "the policy's hours until midnight", R"({"hours":{"mon":{"from":"08:00","to":"23:00"}}})",
            R"({"hours":{"mon":{"from":"08:00","to":"24:00"}}})", at(23h, 20min), { 40, {}, 40, 24 * 60, true } },
        { "hours that do not meet leave nothing to grant", R"({"daily_limit":30,"hours":{"mon":{"from":"06:00","to":"08:00"}}})",
            R"({"daily_limit":60,"hours":{"mon":{"from":"08:00","to":"18:00"}}})", at(7h), { 0, 60, 0, 18 * 60, true } },
        { "...with no daily ceiling of the administrator's", R"({"daily_limit":30,"hours":{"mon":{"from":"16:00","to":"20:00"}}})",
            R"({"hours":{"mon":{"from":"08:00","to":"15:00"}}})", at(10h), { 0, {}, 0, 15 * 60, true } },
        { "more daily time counts only until the administrator's end", R"({"daily_limit":30})",
            R"({"daily_limit":120,"hours":{"mon":{"from":"08:00","to":"18:00"}}})", at(17h, 50min), { 10, 120, 0, 18 * 60, true } },
        { "a grant late at night covers the time since the end, within a day's most",
            R"({"hours":{"mon":{"from":"06:00","to":"08:00"}}})", R"({"hours":{"mon":{"from":"06:00","to":"24:00"}}})", at(22h),
            { 120, {}, 0, 24 * 60, true } },
        { "...and leaves what is left of it", R"({"hours":{"mon":{"from":"06:00","to":"11:00"}}})",
            R"({"hours":{"mon":{"from":"06:00","to":"24:00"}}})", at(22h, 30min), { 90, {}, 30, 24 * 60, true } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Data data = parse_settings(c.own).value();
        const GrantCeilings found = grant_ceilings(read(std::string(R"({"version":1,"time":)") + c.ceilings + "}"), data, c.now);
        EXPECT_EQ(found.limit_room, c.expected.limit_room);
        EXPECT_EQ(found.daily_ceiling, c.expected.daily_ceiling);
        EXPECT_EQ(found.hours_room, c.expected.hours_room);
        EXPECT_EQ(found.hours_ceiling, c.expected.hours_ceiling);
        EXPECT_EQ(found.limit_by_hours, c.expected.limit_by_hours);
    }
    // The verdict carries them to the interface and back.
    TimeVerdict verdict;
    verdict.date = "2024-01-15";
    verdict.ceilings = { 5, 40, 0, 24 * 60, true };
    const auto json = verdict_to_json(verdict);
    EXPECT_EQ(json["ceilings"],
        nlohmann::ordered_json::parse(R"({"limitRoom":5,"dailyCeiling":40,"hoursRoom":0,"hoursCeiling":"24:00","limitByHours":true})"));
    EXPECT_EQ(verdict_from_json(json)->ceilings, verdict.ceilings);
    EXPECT_FALSE(verdict_to_json(TimeVerdict {}).contains("ceilings")) << "absent without a ceiling";
}

} // namespace
} // namespace nestlane
