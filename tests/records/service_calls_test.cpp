// The records service's methods without a bus: who may reach what, the kept lock-out, the ledger
// that only grows, and calls with wrong arguments.

#include <gtest/gtest.h>

#include <ctime>
#include <functional>

#include <sys/stat.h>
#include <unistd.h>

#include "records/account_folders.hpp"
#include "records/lockout_file.hpp"
#include "records/service_calls.hpp"
#include "store/settings.hpp"
#include "temp_dir.hpp"

namespace nestlane {
namespace {

using nlohmann::json;
using testing::TempDir;

constexpr uint32_t parent_a = 1000;
constexpr uint32_t child_b = 1001;

class ServiceCallsTest : public ::testing::Test {
protected:
    TempDir root;
    ManualClock clock { Clock::WallTime(std::chrono::hours(24 * 20000)) };
    // An administrator's policy folder, owned by the test's account; none until a test names one.
    std::filesystem::path policies;

    // Each call goes to a service started afresh, as after a restart between any two calls.
    ServiceAnswer call(uint32_t uid, std::string_view method, json arguments = json::array())
    {
        return ServiceCalls(root.path(), clock, policies, ::getuid()).call(uid, method, arguments);
    }
    std::string outcome(const ServiceAnswer& answer) { return answer ? "ok" : answer.error().code; }
    json settings(uint32_t uid) { return json::parse(call(uid, "GetSettings")->at(0).get<std::string>()); }
    uint32_t locked_seconds(uint32_t uid) { return call(uid, "GetSettings")->at(1).get<uint32_t>(); }
};

TEST_F(ServiceCallsTest, EachAccountReachesOnlyItsOwnRecords)
{
    struct Step {
        uint32_t caller;
        const char* method;
        json arguments;
        const char* expected;
    };
    const Step steps[] = {
        { parent_a, "SetFirstPin", { "1111" }, "ok" },
        { child_b, "CheckPin", { "1111" }, "pin_not_set" },
        { parent_a, "AddSite", { "1111", "", "kids.example", false }, "ok" },
        { parent_a, "SetDailyLimit", { "1111", 30u }, "ok" },
        { child_b, "SetFirstPin", { "2222" }, "ok" },
        { child_b, "RemoveSite", { "2222", "kids.example" }, "ok" }, // nothing of its own to remove; A's stays
        { child_b, "AddSite", { "2222", "", "games.example", false }, "ok" },
        { child_b, "SetDailyLimit", { "2222", 0u }, "ok" },
        { child_b, "ClearReport", { "1111" }, "pin_wrong" },
        { parent_a, "AddSeconds", { "kids.example", 10u }, "ok" },
        { child_b, "AddSeconds", { "games.example", 10u }, "ok" },
        { parent_a, "ChangePin", { "2222", "3333" }, "pin_wrong" },
    };
    for (const Step& step : steps)
        EXPECT_EQ(outcome(call(step.caller, step.method, step.arguments)), step.expected) << step.caller << " " << step.method;

    const json a = settings(parent_a);
    const json b = settings(child_b);
    EXPECT_EQ(a["sites"].size(), 1u);
    EXPECT_EQ(a["sites"][0]["domain"], "kids.example");
    EXPECT_EQ(a["daily_limit"], 30);
    EXPECT_EQ(b["sites"][0]["domain"], "games.example");
    EXPECT_TRUE(b["daily_limit"].is_null());
    // The PIN hash never leaves the service: a set PIN reads as an empty text.
    EXPECT_EQ(a["pin_hash"], "");
    EXPECT_EQ(b["pin_hash"], "");
    EXPECT_EQ(call(parent_a, "TimeLeft").value(), json::array({ true, 30 * 60 - 10 }));
    auto report = json::parse(call(parent_a, "GetReport", { "1111", 1 })->at(0).get<std::string>());
    EXPECT_EQ(report["sites"], json::parse(R"([["kids.example",10]])"));
    // Each account's records sit in a folder named by its user id.
    EXPECT_TRUE(std::filesystem::exists(account_folder(root.path(), parent_a) / "nestlane.json"));
    EXPECT_TRUE(std::filesystem::exists(account_folder(root.path(), child_b) / "nestlane.json"));

    // A reset of one account leaves the other as it was.
    EXPECT_EQ(reset_account(root.path(), child_b), "");
    EXPECT_TRUE(settings(child_b)["pin_hash"].is_null());
    EXPECT_EQ(settings(parent_a)["sites"].size(), 1u);
}

TEST_F(ServiceCallsTest, TheLockOutOutlivesRestartsAndEndsAfterAMinute)
{
    ASSERT_TRUE(call(parent_a, "SetFirstPin", { "1111" }));
    // Four wrong PINs, each to a service started afresh, and the fifth locks.
    for (int attempt = 1; attempt <= 4; ++attempt)
        EXPECT_EQ(outcome(call(parent_a, "CheckPin", { "9999" })), "pin_wrong") << attempt;
    EXPECT_EQ(outcome(call(parent_a, "CheckPin", { "9999" })), "pin_locked");
    EXPECT_EQ(locked_seconds(parent_a), 60u);
    // Locked: even the right PIN is refused, and so is every guarded change.
    EXPECT_EQ(outcome(call(parent_a, "CheckPin", { "1111" })), "pin_locked");
    EXPECT_EQ(outcome(call(parent_a, "AddExtraTime", { "1111", 60u })), "pin_locked");
    clock.advance(std::chrono::seconds(30));
    EXPECT_EQ(locked_seconds(parent_a), 31u);
    clock.advance(std::chrono::seconds(31));
    EXPECT_EQ(locked_seconds(parent_a), 0u);
    EXPECT_EQ(outcome(call(parent_a, "CheckPin", { "1111" })), "ok");

    // A clock set back cannot make a lock-out longer than a minute.
    const auto path = account_folder(root.path(), parent_a) / lockout_file_name;
    testing::write_file(path, R"({"wrong_tries":0,"locked_until":99999999999999})");
    EXPECT_EQ(locked_seconds(parent_a), 60u);
    clock.advance(std::chrono::seconds(61));
    EXPECT_EQ(locked_seconds(parent_a), 0u);
    // A damaged file is no lock-out (only the service can write there).
    testing::write_file(path, "{");
    EXPECT_EQ(locked_seconds(parent_a), 0u);
}

// Every wrong PIN from the fifth on waits longer, each try to a service started afresh, and the
// parent's report counts them by day.
TEST_F(ServiceCallsTest, TheWaitRisesWithEachWrongPinAcrossRestarts)
{
    ASSERT_TRUE(call(parent_a, "SetFirstPin", { "1111" }));
    for (int attempt = 1; attempt <= 4; ++attempt)
        EXPECT_EQ(outcome(call(parent_a, "CheckPin", { "9999" })), "pin_wrong") << attempt;
    const std::pair<int, uint32_t> waits[] = { { 5, 60 }, { 6, 300 }, { 7, 900 }, { 8, 3600 }, { 9, 14400 }, { 10, 14400 },
        { 11, 14400 }, { 12, 14400 } };
    for (const auto& [attempt, wait] : waits) {
        SCOPED_TRACE("wrong PIN " + std::to_string(attempt));
        EXPECT_EQ(outcome(call(parent_a, "CheckPin", { "9999" })), "pin_locked");
        EXPECT_EQ(locked_seconds(parent_a), wait);
        clock.advance(std::chrono::seconds(wait - 1));
        EXPECT_EQ(outcome(call(parent_a, "CheckPin", { "1111" })), "pin_locked");
        EXPECT_EQ(locked_seconds(parent_a), 2u) << "a second left reads as two: whole seconds plus one";
        clock.advance(std::chrono::seconds(1));
    }
    // The report shows the twelve wrong PINs (not the refused tries during the waits) on the
    // days they were typed; the right PIN then starts the count again.
    auto report = json::parse(call(parent_a, "GetReport", { "1111", 7 })->at(0).get<std::string>());
    uint64_t counted = 0;
    for (const json& day : report["days"])
        counted += day.value("wrongPinTries", uint64_t { 0 });
    EXPECT_EQ(counted, 12u);
    for (int attempt = 1; attempt <= 4; ++attempt)
        EXPECT_EQ(outcome(call(parent_a, "CheckPin", { "9999" })), "pin_wrong") << attempt;
    EXPECT_EQ(outcome(call(parent_a, "CheckPin", { "9999" })), "pin_locked");
    EXPECT_EQ(locked_seconds(parent_a), 60u);
    EXPECT_EQ(outcome(call(parent_a, "ClearReport", { "1111" })), "pin_locked");
    clock.advance(std::chrono::seconds(60));
    ASSERT_TRUE(call(parent_a, "ClearReport", { "1111" }));
    report = json::parse(call(parent_a, "GetReport", { "1111", 7 })->at(0).get<std::string>());
    for (const json& day : report["days"])
        EXPECT_FALSE(day.contains("wrongPinTries")) << day;
}

// A clock set back (or a lock-out file from before the rising waits) never keeps a parent out for
// longer than the wait the count brings.
TEST_F(ServiceCallsTest, AClockSetBackCannotLengthenTheWait)
{
    ASSERT_TRUE(call(parent_a, "SetFirstPin", { "1111" }));
    const auto path = account_folder(root.path(), parent_a) / lockout_file_name;
    struct Case {
        const char* file;
        uint32_t wait;
    };
    for (const Case& kept : { Case { R"({"wrong_tries":9,"locked_until":99999999999999})", 14400 },
             Case { R"({"wrong_tries":6,"locked_until":99999999999999})", 300 },
             Case { R"({"wrong_tries":0,"locked_until":99999999999999})", 60 } }) {
        SCOPED_TRACE(kept.file);
        testing::write_file(path, kept.file);
        EXPECT_EQ(locked_seconds(parent_a), kept.wait);
        // Cut back once and written so: later readings count down from there.
        clock.advance(std::chrono::seconds(kept.wait / 2));
        EXPECT_EQ(locked_seconds(parent_a), kept.wait - kept.wait / 2 + 1);
        clock.advance(std::chrono::seconds(kept.wait));
        EXPECT_EQ(locked_seconds(parent_a), 0u);
    }
    // The count read from the old file is at least five: the next wrong PIN waits five minutes.
    EXPECT_EQ(outcome(call(parent_a, "CheckPin", { "9999" })), "pin_locked");
    EXPECT_EQ(locked_seconds(parent_a), 300u);
}

// An earlier version's records, handed over from the home folder: taken only into an account
// that holds nothing yet, checked as strictly as the service's own files, and merged with the
// time the account already counted here.
TEST_F(ServiceCallsTest, AnEarlierVersionsRecordsAreTakenOnceIntoAnEmptyAccount)
{
    ASSERT_TRUE(call(child_b, "SetFirstPin", { "2222" }));
    const std::string kept = testing::read_file(account_folder(root.path(), child_b) / "nestlane.json");
    const std::string usage = R"({"2024-01-01":{"seconds":{"kids.example":600},"blocked":{},"wrong_pin_tries":2}})";
    struct Refused {
        const char* what;
        std::string settings;
        std::string usage;
        const char* code;
    };
    for (const Refused& refused : {
             Refused { "not a settings file", "{\"sites\":", "", "import_invalid" },
             Refused { "no PIN", R"({"sites":[]})", "", "import_invalid" },
             Refused { "a PIN that is no hash", R"({"sites":[],"pin_hash":"1234"})", "", "import_invalid" },
             Refused { "not a ledger", kept, R"({"2024-01-01":{"seconds":{"a":-1}}})", "import_invalid" },
         }) {
        EXPECT_EQ(outcome(call(parent_a, "Import", { refused.settings, refused.usage })), refused.code) << refused.what;
    }
    EXPECT_EQ(settings(parent_a)["pin_hash"], nullptr) << "a refused import changes nothing";
    ASSERT_TRUE(call(parent_a, "AddSeconds", { "Nestlane guide", 30u }));
    ASSERT_TRUE(call(parent_a, "Import", { kept, usage }));
    EXPECT_TRUE(call(parent_a, "CheckPin", { "2222" }));
    const std::string ledger = testing::read_file(account_folder(root.path(), parent_a) / "usage.json");
    EXPECT_NE(ledger.find(R"("kids.example":600)"), std::string::npos) << ledger;
    EXPECT_NE(ledger.find(R"("wrong_pin_tries":2)"), std::string::npos) << ledger;
    EXPECT_NE(ledger.find(R"("Nestlane guide":30)"), std::string::npos) << ledger;
    // Once the account holds a PIN (or a site), no import replaces it.
    EXPECT_EQ(outcome(call(parent_a, "Import", { kept, "" })), "import_refused");
    EXPECT_EQ(outcome(call(child_b, "Import", { kept, "" })), "import_refused");
    EXPECT_EQ(outcome(call(parent_a, "Import", { kept })), "invalid_arguments");
}

// The week's rules through the service: each account's own, PIN-guarded (a wrong PIN counts as
// anywhere), values checked after the PIN, and the hours judged by the service's own clock.
TEST_F(ServiceCallsTest, TheWeeksRulesAreEachAccountsOwnAndJudgedByTheServicesClock)
{
    ASSERT_TRUE(call(parent_a, "SetFirstPin", { "1111" }));
    ASSERT_TRUE(call(child_b, "SetFirstPin", { "2222" }));
    ASSERT_TRUE(call(parent_a, "AddSite", { "1111", "Kids", "kids.example", false }));
    // Two minutes of hours a good way off the service's local time, every day.
    const std::time_t now = std::chrono::system_clock::to_time_t(clock.wall_now());
    std::tm local {};
    localtime_r(&now, &local);
    const int minute = local.tm_hour * 60 + local.tm_min;
    const int from = minute + 120 <= 1438 ? minute + 120 : minute - 120;
    json hours = json::object();
    for (const char* day : { "mon", "tue", "wed", "thu", "fri", "sat", "sun" })
        hours[day] = { { "from", format_time_of_day(static_cast<uint16_t>(from)) }, { "to", format_time_of_day(static_cast<uint16_t>(from + 2)) } };
    auto state = [&](uint32_t uid) { return json::parse(call(uid, "TimeState", { "" })->at(0).get<std::string>()); };

    EXPECT_EQ(outcome(call(parent_a, "SetHours", { "9999", hours.dump() })), "pin_wrong");
    EXPECT_EQ(outcome(call(parent_a, "SetHours", { "1111", R"({"mon":{"from":"10:00","to":"09:00"}})" })), "hours_invalid");
    EXPECT_EQ(outcome(call(parent_a, "SetHours", { "1111", "not json" })), "hours_invalid");
    EXPECT_EQ(outcome(call(parent_a, "SetWeekdayLimits", { "1111", R"({"mon":721})" })), "limit_invalid");
    ASSERT_TRUE(call(parent_a, "SetHours", { "1111", hours.dump() }));
    EXPECT_EQ(state(parent_a)["secondsLeft"], 0);
    EXPECT_EQ(state(parent_a)["rule"], "hours");
    EXPECT_EQ(state(child_b)["secondsLeft"], nullptr) << "the other account's day is its own";
    EXPECT_EQ(call(parent_a, "TimeLeft").value(), json::array({ true, 0 }));

    // Half an hour more of them today does not open hours that have not begun.
    ASSERT_TRUE(call(parent_a, "GrantTime", { "1111", "hours", "", 30u }));
    EXPECT_EQ(state(parent_a)["rule"], "hours");
    EXPECT_EQ(outcome(call(parent_a, "GrantTime", { "1111", "bedtime", "", 30u })), "invalid_arguments");
    ASSERT_TRUE(call(parent_a, "SetHours", { "1111", "{}" }));
    EXPECT_EQ(state(parent_a)["secondsLeft"], nullptr);

    // A site's cap, and its grant.
    EXPECT_EQ(outcome(call(child_b, "SetSiteLimit", { "2222", "kids.example", 15u })), "site_missing");
    ASSERT_TRUE(call(parent_a, "SetSiteLimit", { "1111", "kids.example", 15u }));
    ASSERT_TRUE(call(parent_a, "GrantTime", { "1111", "site", "kids.example", 15u }));
    EXPECT_EQ(state(parent_a)["sites"], json::parse(R"([["kids.example",1800]])"));
    EXPECT_EQ(settings(child_b)["sites"], json::array());
    ASSERT_TRUE(call(parent_a, "SetWeekdayLimits", { "1111", R"({"mon":60,"tue":60,"wed":60,"thu":60,"fri":60,"sat":60,"sun":60})" }));
    EXPECT_EQ(state(parent_a)["limitLeft"], 3600);
}

// YouTube's Restricted Mode: each account's own, PIN-guarded, only the three names, and out of the
// parent's hands once the policy fixes it.
TEST_F(ServiceCallsTest, TheRestrictedModeIsTheParentsUnlessThePolicyFixesIt)
{
    ASSERT_TRUE(call(parent_a, "SetFirstPin", { "1111" }));
    ASSERT_TRUE(call(child_b, "SetFirstPin", { "2222" }));
    const std::filesystem::path folder = root / "etc";
    auto policy = [&](const char* text) {
        std::filesystem::create_directory(folder);
        ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
        testing::write_file(folder / "policy.json", text);
        ASSERT_EQ(::chmod((folder / "policy.json").c_str(), 0644), 0);
        policies = folder;
    };
    auto mode = [&](uint32_t uid) { return settings(uid).value("youtube", "strict"); };
    struct Step {
        const char* what;
        std::function<void()> before;
        json arguments; // the parent's
        const char* expected;
        const char* parent; // the mode each account then has
        const char* other;
    };
    const Step steps[] = {
        { "moderate", [] {}, { "1111", "moderate" }, "ok", "moderate", "strict" },
        { "a wrong PIN", [] {}, { "9999", "off" }, "pin_wrong", "moderate", "strict" },
        { "a name of no mode", [] {}, { "1111", "none" }, "not_allowed", "moderate", "strict" },
        { "a name in capitals", [] {}, { "1111", "Off" }, "not_allowed", "moderate", "strict" },
        { "a name of no mode with a wrong PIN: the PIN first", [] {}, { "9999", "none" }, "pin_wrong", "moderate", "strict" },
        { "off", [] {}, { "1111", "off" }, "ok", "off", "strict" },
        { "the policy fixes it for both", [&] { policy(R"({"version":1,"youtube":"moderate"})"); }, { "1111", "strict" },
            "setting_managed", "moderate", "moderate" },
        { "...even to what the parent already has", [] {}, { "1111", "moderate" }, "setting_managed", "moderate", "moderate" },
        { "a policy that leaves it alone", [&] { policy(R"({"version":1,"search":"off"})"); }, { "1111", "strict" }, "ok",
            "strict", "strict" },
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.before();
        EXPECT_EQ(outcome(call(parent_a, "SetYoutubeRestrict", step.arguments)), step.expected);
        EXPECT_EQ(mode(parent_a), step.parent);
        EXPECT_EQ(mode(child_b), step.other);
    }
    // Back to strict, the member is gone from the file: the default is never written.
    const std::string file = testing::read_file(account_folder(root.path(), parent_a) / "nestlane.json");
    EXPECT_EQ(file.find("youtube"), std::string::npos) << file;
    // The parent's own choice outlives a policy that fixed another.
    ASSERT_TRUE(call(parent_a, "SetYoutubeRestrict", { "1111", "off" }));
    policy(R"({"version":1,"youtube":"strict"})");
    EXPECT_EQ(mode(parent_a), "strict");
    policies.clear();
    EXPECT_EQ(mode(parent_a), "off");
}

TEST_F(ServiceCallsTest, TheLedgerOnlyGrowsAndOnlyInSmallSteps)
{
    ASSERT_TRUE(call(parent_a, "SetFirstPin", { "1111" }));
    ASSERT_TRUE(call(parent_a, "SetDailyLimit", { "1111", 5u }));
    ASSERT_TRUE(call(child_b, "AddSeconds", { "kids.example", 10u })); // another account's day
    ASSERT_TRUE(call(parent_a, "AddSeconds", { "kids.example", 60u }));
    const std::string long_key(max_ledger_key_bytes + 1, 'k');
    struct Refused {
        const char* what;
        json arguments;
    };
    for (const Refused& refused : { Refused { "more than a minute", { "kids.example", 61u } },
             Refused { "a key longer than an address", { long_key, 10u } },
             Refused { "a negative step", { "kids.example", -10 } } })
        EXPECT_EQ(outcome(call(parent_a, "AddSeconds", refused.arguments)), "invalid_arguments") << refused.what;
    EXPECT_EQ(call(parent_a, "TimeLeft").value(), json::array({ true, 5 * 60 - 60 }));
    // Clearing the ledger takes the PIN.
    EXPECT_EQ(outcome(call(parent_a, "ClearReport", { "0000" })), "pin_wrong");
    EXPECT_EQ(call(parent_a, "TimeLeft").value(), json::array({ true, 5 * 60 - 60 }));

    // A day holds at most so many sites; past that a new one is not recorded, the known ones are.
    for (size_t index = 1; index < max_ledger_keys_per_day; ++index)
        ASSERT_TRUE(call(parent_a, "RecordRefusal", { "site" + std::to_string(index) + ".example" }));
    ASSERT_TRUE(call(parent_a, "RecordRefusal", { "one-too-many.example" }));
    ASSERT_TRUE(call(parent_a, "AddSeconds", { "kids.example", 60u }));
    // A full day still counts every second: a new site's go under one key for the rest.
    ASSERT_TRUE(call(parent_a, "AddSeconds", { "new.example", 60u }));
    EXPECT_EQ(call(parent_a, "TimeLeft").value(), json::array({ true, 5 * 60 - 180 }));
    auto report = json::parse(call(parent_a, "GetReport", { "1111", 1 })->at(0).get<std::string>());
    EXPECT_EQ(report["sites"], json::parse(R"x([["kids.example",120],["(other sites)",60]])x"));
    EXPECT_EQ(report["blocked"].size(), max_ledger_keys_per_day - 1);
}

// A write that fails (a full disk) gives nothing away: no PIN is checked when the try cannot be
// written down first, and seconds that cannot be written are refused, so the visit ends.
TEST_F(ServiceCallsTest, AFailedWriteChecksNoPinAndCountsNoTimeAsGiven)
{
    ASSERT_TRUE(call(parent_a, "SetFirstPin", { "1111" }));
    const auto folder = account_folder(root.path(), parent_a);
    // A folder where the temporary file should go makes every write fail, also for root.
    std::filesystem::create_directory(folder / "lockout.tmp");
    std::filesystem::create_directory(folder / "usage.tmp");
    for (const char* pin : { "1111", "9999" })
        EXPECT_EQ(outcome(call(parent_a, "CheckPin", { pin })), "save_failed") << pin;
    EXPECT_EQ(outcome(call(parent_a, "AddSeconds", { "kids.example", 10u })), "save_failed");
    std::filesystem::remove(folder / "lockout.tmp");
    for (int attempt = 1; attempt <= 4; ++attempt)
        EXPECT_EQ(outcome(call(parent_a, "CheckPin", { "9999" })), "pin_wrong") << attempt;
    EXPECT_EQ(outcome(call(parent_a, "CheckPin", { "1111" })), "ok");
    EXPECT_EQ(parse_lockout(testing::read_file(folder / lockout_file_name), clock.wall_now(), clock.monotonic_now()).wrong_tries, 0u);
}

TEST_F(ServiceCallsTest, WrongArgumentsAreRefusedAndChangeNothing)
{
    struct Case {
        const char* method;
        json arguments;
        const char* expected;
    };
    const Case cases[] = {
        { "SetFirstPin", json::array(), "invalid_arguments" },
        { "SetFirstPin", { "1111", "extra" }, "invalid_arguments" },
        { "SetFirstPin", { 1111 }, "invalid_arguments" },
        { "AddSite", { "1111", "", "kids.example" }, "invalid_arguments" },
        { "ReorderSites", { "1111", { "a", 2 } }, "invalid_arguments" },
        { "SetDailyLimit", { "1111", uint64_t { 1 } << 32 }, "invalid_arguments" },
        { "GetReport", { "1111", "7" }, "invalid_arguments" },
        { "SetYoutubeRestrict", { "1111" }, "invalid_arguments" },
        { "SetYoutubeRestrict", { "1111", true }, "invalid_arguments" },
        { "GetSettings", { "extra" }, "invalid_arguments" },
        { "SetFirstPin", { "12ab" }, "pin_format" },
        { "GetPinHash", json::array(), "unknown_method" },
        { "ResetAccount", { 1000 }, "unknown_method" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(outcome(call(parent_a, c.method, c.arguments)), c.expected) << c.method << " " << c.arguments.dump();
    EXPECT_FALSE(std::filesystem::exists(account_folder(root.path(), parent_a)));
}

} // namespace
} // namespace nestlane
