/*
 * Checks the usage ledger from its JSON text through memory and back to disk. Parsing is tested on
 * loose, canonical and invalid text, then the tests add counts, save, and load the file again to
 * compare. A dirty flag links these steps: additions set it, a successful save clears it, and a
 * save without it leaves the file alone. Further tests cover failed saves, clearing, the limit of
 * 30 stored days and counting across local midnight.
 */
#include <gtest/gtest.h>

#include <string>

#include "berlin_time.hpp"
#include "common/clock.hpp"
#include "temp_dir.hpp"
#include "usage/date_key.hpp"
#include "usage/usage.hpp"

namespace nestlane {
namespace {

using namespace std::chrono;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// `count` consecutive date keys from `first` on.
std::vector<std::string> dates_from(year_month_day first, int count)
{
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i)
        out.push_back(date_key(year_month_day(sys_days(first) + days(i))));
    return out;
}

// Returns the dates in the container's own order. The tests compare them with ascending dates, so
// a change of that order would show.
std::vector<std::string> keys_of(const UsageDays& days)
{
    std::vector<std::string> out;
    for (const auto& [date, day] : days)
        out.push_back(date);
    return out;
}

class UsageTest : public ::testing::Test {
protected:
    // Must stay declared before file, whose initialiser uses it; members are initialised in the
    // order of declaration.
    TempDir dir;
    std::filesystem::path file = dir / "usage.json";
};

TEST_F(UsageTest, ReadsLooseButValidFiles)
{
    // Each file is given with the canonical form the ledger writes back for it.
    struct Case {
        const char* name;
        std::string text;
        std::string canonical;
    };
    // A pair of cases shows how repeated keys differ by level. A repeated date replaces the
    // earlier day as a whole, so its seconds are lost and not merged, while a repeated domain
    // replaces just that one count and leaves its neighbours.
    const Case cases[] = {
        { "empty object", "{}", "{}" },
        { "white space around the value", " \n\t{ }\r\n ", "{}" },
        { "white space inside", R"({ "2024-05-01" : { "seconds" : { "a.example" : 10 } , "blocked" : { } } })",
            R"({"2024-05-01":{"seconds":{"a.example":10},"blocked":{}}})" },
        { "day without blocked", R"({"2024-05-01":{"seconds":{"a.example":10}}})",
            R"({"2024-05-01":{"seconds":{"a.example":10},"blocked":{}}})" },
        { "day without seconds", R"({"2024-05-01":{"blocked":{"a.example":2}}})",
            R"({"2024-05-01":{"seconds":{},"blocked":{"a.example":2}}})" },
        { "empty day is kept", R"({"2024-05-01":{}})", R"({"2024-05-01":{"seconds":{},"blocked":{}}})" },
        { "blocked before seconds", R"({"2024-05-01":{"blocked":{"b":1},"seconds":{"a":2}}})",
            R"({"2024-05-01":{"seconds":{"a":2},"blocked":{"b":1}}})" },
        { "other members of a day are ignored, whatever they hold",
            R"({"2024-05-01":{"note":"x","n":null,"f":-1.5,"deep":[1,{"a":1,"a":[]}],"seconds":{"a":1},"t":true}})",
            R"({"2024-05-01":{"seconds":{"a":1},"blocked":{}}})" },
        { "a date key given twice keeps the later day whole",
            R"({"2024-05-01":{"seconds":{"a":1}},"2024-05-02":{},"2024-05-01":{"blocked":{"b":2}}})",
            R"({"2024-05-01":{"seconds":{},"blocked":{"b":2}},"2024-05-02":{"seconds":{},"blocked":{}}})" },
        { "a domain key given twice keeps the later count", R"({"d":{"seconds":{"a":1,"b":3,"a":5}}})",
            R"({"d":{"seconds":{"a":5,"b":3},"blocked":{}}})" },
        { "counts at the top of their widths",
            R"({"d":{"seconds":{"a":18446744073709551615},"blocked":{"a":4294967295}}})",
            R"({"d":{"seconds":{"a":18446744073709551615},"blocked":{"a":4294967295}}})" },
        { "minus zero is zero", R"({"d":{"seconds":{"a":-0},"blocked":{"a":-0}}})",
            R"({"d":{"seconds":{"a":0},"blocked":{"a":0}}})" },
        { "days and sites in any order are sorted by bytes",
            R"({"2024-05-02":{"seconds":{"b":1,"B":2,"a":3}},"2024-05-01":{}})",
            R"({"2024-05-01":{"seconds":{},"blocked":{}},"2024-05-02":{"seconds":{"B":2,"a":3,"b":1},"blocked":{}}})" },
        { "keys that are not dates are kept as they are", R"({"yesterday":{},"":{"seconds":{"":1}}})",
            R"({"":{"seconds":{"":1},"blocked":{}},"yesterday":{"seconds":{},"blocked":{}}})" },
        { "wrong PIN tries are kept, written after the counts, and only when there were any",
            R"({"a":{"wrong_pin_tries":3,"seconds":{"x":1}},"b":{"wrong_pin_tries":0},"c":{"wrong_pin_tries":4294967295}})",
            R"({"a":{"seconds":{"x":1},"blocked":{},"wrong_pin_tries":3},"b":{"seconds":{},"blocked":{}},)"
            R"("c":{"seconds":{},"blocked":{},"wrong_pin_tries":4294967295}})" },
        { "escapes are read and written back in the standard form",
            R"({"d":{"seconds":{"b\u00FCcher.example":1,"a\/\"\\b":2,"\u0001":3}}})",
            "{\"d\":{\"seconds\":{\"\\u0001\":3,\"a/\\\"\\\\b\":2,\"b\xC3\xBC" "cher.example\":1},\"blocked\":{}}}" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto parsed = parse_usage(c.text);
        ASSERT_TRUE(parsed);
        // Compared as text, because member order, spacing and escapes are part of the file form
        // and would not show in a comparison of parsed days.
        EXPECT_EQ(serialize_usage(*parsed), c.canonical);

        write_file(file, c.text);
        Usage usage = Usage::load(file);
        EXPECT_EQ(usage.days(), *parsed);
        // Loading loose text leaves the ledger clean even where its canonical form differs, so a
        // save straight after the load does not rewrite the file.
        EXPECT_FALSE(usage.dirty());
    }
}

TEST_F(UsageTest, InvalidFilesGiveAnEmptyLedger)
{
    // One bad value rejects the whole text, even when a later copy of the same key would have
    // replaced it. The numbers 18446744073709551616 and 4294967296 are one above the largest
    // counts accepted in the test before. The NUL case states its length, 2 + 1 + 7 = 10 bytes,
    // because a string built from the literal alone would end at the NUL and hold a valid "{}".
    const std::pair<const char*, std::string> cases[] = {
        { "empty file", "" },
        { "only white space", " \n " },
        { "not JSON", "2024-05-01: 10" },
        { "unclosed object", R"({"d":{})" },
        { "top level is an array", "[]" },
        { "top level is null", "null" },
        { "top level is a number", "0" },
        { "day is an array", R"({"d":[]})" },
        { "day is null", R"({"d":null})" },
        { "day is a number", R"({"d":10})" },
        { "seconds is an array", R"({"d":{"seconds":[]}})" },
        { "seconds is null", R"({"d":{"seconds":null}})" },
        { "blocked is a number", R"({"d":{"blocked":3}})" },
        { "negative seconds", R"({"d":{"seconds":{"a":-1}}})" },
        { "fractional seconds", R"({"d":{"seconds":{"a":1.5}}})" },
        { "whole number written as a fraction", R"({"d":{"seconds":{"a":10.0}}})" },
        { "exponent form", R"({"d":{"seconds":{"a":1e3}}})" },
        { "seconds beyond 64 bits", R"({"d":{"seconds":{"a":18446744073709551616}}})" },
        { "refusals beyond 32 bits", R"({"d":{"blocked":{"a":4294967296}}})" },
        { "negative refusals", R"({"d":{"blocked":{"a":-2}}})" },
        { "count as text", R"({"d":{"seconds":{"a":"10"}}})" },
        { "count null", R"({"d":{"seconds":{"a":null}}})" },
        { "count true", R"({"d":{"blocked":{"a":true}}})" },
        { "count as an object", R"({"d":{"seconds":{"a":{}}}})" },
        { "count as an array", R"({"d":{"seconds":{"a":[10]}}})" },
        { "seconds named twice in a day", R"({"d":{"seconds":{},"seconds":{}}})" },
        { "blocked named twice in a day", R"({"d":{"blocked":{"a":1},"seconds":{},"blocked":{"a":1}}})" },
        { "an ignored member named twice in a day", R"({"d":{"x":1,"x":1}})" },
        { "the overridden copy of a date holds a bad count", R"({"d":{"seconds":{"a":-1}},"d":{}})" },
        { "the overridden count is bad", R"({"d":{"seconds":{"a":0.5,"a":1}}})" },
        { "wrong PIN tries beyond 32 bits", R"({"d":{"wrong_pin_tries":4294967296}})" },
        { "wrong PIN tries as text", R"({"d":{"wrong_pin_tries":"3"}})" },
        { "negative wrong PIN tries", R"({"d":{"wrong_pin_tries":-1}})" },
        { "wrong PIN tries named twice", R"({"d":{"wrong_pin_tries":1,"wrong_pin_tries":1}})" },
        { "text after the closing brace", "{} x" },
        { "two objects", "{}{}" },
        { "a comma after the value", "{}," },
        { "a NUL byte and more text after the value", std::string("{}\0garbage", 10) },
        { "a byte order mark", "\xEF\xBB\xBF{}" },
        { "a comment", "{/* none */}" },
        { "invalid UTF-8 in a key", "{\"d\":{\"seconds\":{\"\xFF\":1}}}" },
        { "a lone surrogate escape", R"({"d":{"seconds":{"\uD800":1}}})" },
        { "a raw control character in a key", "{\"d\":{\"seconds\":{\"a\nb\":1}}}" },
        { "single quotes", "{'d':{}}" },
    };
    for (const auto& [name, text] : cases) {
        SCOPED_TRACE(name);
        // Tells a refused text from an empty ledger: parse_usage gives no value, while load turns
        // the same text into a clean ledger without days.
        EXPECT_FALSE(parse_usage(text));
        write_file(file, text);
        Usage usage = Usage::load(file);
        EXPECT_TRUE(usage.days().empty());
        EXPECT_FALSE(usage.dirty());
    }
}

TEST_F(UsageTest, MissingOrUnreadableFileGivesAnEmptyLedger)
{
    EXPECT_TRUE(Usage::load(dir / "absent" / "usage.json").days().empty());
    // A directory at the file's path exists but cannot be read as text, which produces the failure
    // without relying on file permissions.
    std::filesystem::create_directory(file);
    EXPECT_TRUE(Usage::load(file).days().empty());
}

TEST_F(UsageTest, InvalidFileStaysUntilTheNextSuccessfulSaveReplacesIt)
{
    write_file(file, "{ broken");
    Usage usage = Usage::load(file);
    // The ledger is empty but unchanged, so this save must not overwrite the broken text, which
    // someone may still want to repair by hand.
    usage.save();
    EXPECT_EQ(read_file(file), "{ broken");
    usage.add_blocked("2024-05-01", "a.example");
    usage.save();
    // Nothing of the broken text is carried over; the new file holds just the refusal added after
    // the load.
    EXPECT_EQ(read_file(file), R"({"2024-05-01":{"seconds":{},"blocked":{"a.example":1}}})");
}

TEST_F(UsageTest, WritesTheExactFileForm)
{
    // Days and sites are added out of order on purpose. The file must list them by bytes, so
    // "Nestlane guide" comes before "b.example", as capitals sort before small letters.
    Usage usage(file);
    usage.add_seconds("2024-05-02", "b.example", 10);
    usage.add_seconds("2024-05-02", "Nestlane guide", 20);
    usage.add_blocked("2024-05-02", "[::1]");
    usage.add_seconds("2024-05-01", "a.example", 30);
    usage.add_seconds("2024-05-01", "a.example", 10);
    usage.add_blocked("2024-05-03", "x\"y");
    usage.add_blocked("2024-05-03", "x\"y");
    usage.add_blocked("2024-05-03", "b\xC3\xBC.example");
    usage.save();

    // Repeated additions are summed, 30 + 10 = 40 seconds and two refusals for the quoted key.
    // Non-ASCII letters stay as UTF-8 bytes, while the quote inside a key is escaped.
    EXPECT_EQ(read_file(file),
        R"({"2024-05-01":{"seconds":{"a.example":40},"blocked":{}},)"
        R"("2024-05-02":{"seconds":{"Nestlane guide":20,"b.example":10},"blocked":{"[::1]":1}},)"
        "\"2024-05-03\":{\"seconds\":{},\"blocked\":{\"b\xC3\xBC.example\":1,\"x\\\"y\":2}}}");
    EXPECT_FALSE(usage.dirty());
    // The temporary file next to the target is renamed into place, so a successful save leaves
    // none behind.
    EXPECT_FALSE(std::filesystem::exists(dir / "usage.tmp"));
    EXPECT_EQ(Usage::load(file).days(), usage.days());
}

TEST_F(UsageTest, AddingCreatesEntriesAndMarksTheLedgerDirty)
{
    Usage usage(file);
    EXPECT_FALSE(usage.dirty());
    EXPECT_EQ(usage.seconds_on("2024-05-01"), 0u);
    EXPECT_TRUE(usage.days().empty()) << "reading a day must not create it";

    // Adding zero seconds still creates the day and the site, and counts as a change that needs
    // saving.
    usage.add_seconds("2024-05-01", "a.example", 0);
    EXPECT_TRUE(usage.dirty());
    EXPECT_EQ(usage.days().at("2024-05-01").seconds.at("a.example"), 0u);
    EXPECT_TRUE(usage.days().at("2024-05-01").blocked.empty());

    usage.save();
    EXPECT_FALSE(usage.dirty());
    usage.add_blocked("2024-05-01", "b.example");
    EXPECT_TRUE(usage.dirty());

    usage.add_seconds("2024-05-01", "a.example", 10);
    usage.add_seconds("2024-05-01", "a.example", 10);
    usage.add_seconds("2024-05-01", "b.example", 5);
    usage.add_seconds("2024-05-02", "a.example", 7);
    // The sum runs over the sites of that day, 0 + 10 + 10 + 5 = 25. The refusal of "b.example"
    // adds nothing to it.
    EXPECT_EQ(usage.seconds_on("2024-05-01"), 25u);
    EXPECT_EQ(usage.seconds_on("2024-05-02"), 7u);
}

TEST_F(UsageTest, CountsStopAtTheTopOfTheirWidth)
{
    constexpr uint64_t max_seconds = std::numeric_limits<uint64_t>::max();
    constexpr uint32_t max_blocked = std::numeric_limits<uint32_t>::max();
    // Starts "a" five below the top for seconds and at the top for refusals. Adding 10 seconds
    // would wrap round to 4 and one more refusal to 0, so both must stop at the maximum instead.
    Usage usage(file,
        UsageDays { { "2024-05-01", DayUsage { { { "a", max_seconds - 5 } }, { { "a", max_blocked } } } } });
    usage.add_seconds("2024-05-01", "a", 10);
    usage.add_blocked("2024-05-01", "a");
    usage.add_seconds("2024-05-01", "b", 10);
    EXPECT_EQ(usage.days().at("2024-05-01").seconds.at("a"), max_seconds);
    EXPECT_EQ(usage.days().at("2024-05-01").blocked.at("a"), max_blocked);
    // With "a" at the maximum and "b" at 10, the sum over the day would overflow too, so it has a
    // limit of its own.
    EXPECT_EQ(usage.seconds_on("2024-05-01"), max_seconds);
}

TEST_F(UsageTest, KeepsEveryDayInMemoryAndTheNewest30OnDiskAfterTheNextChange)
{
    UsageDays days;
    // The 35 days run from 10 April to 14 May, five more than a save keeps.
    for (const std::string& date : dates_from(2024y / April / 10d, 35))
        days[date].seconds["a.example"] = 60;
    const std::string original = serialize_usage(days);
    write_file(file, original);

    Usage usage = Usage::load(file);
    EXPECT_EQ(usage.days().size(), 35u);
    // The ledger is clean, so this save neither trims the days in memory nor shortens the file.
    usage.save();
    EXPECT_EQ(read_file(file), original) << "a save without a change writes nothing";
    EXPECT_EQ(usage.days().size(), 35u);

    // Changes the newest day, taking it from 60 to 70 seconds. The save that follows drops 10 to
    // 14 April from memory as well as from disk, which leaves 30 days from 15 April on.
    usage.add_seconds("2024-05-14", "a.example", 10);
    usage.save();
    const auto newest = dates_from(2024y / April / 15d, 30);
    EXPECT_EQ(keys_of(usage.days()), newest);
    EXPECT_EQ(keys_of(Usage::load(file).days()), newest);
    EXPECT_EQ(Usage::load(file).seconds_on("2024-05-14"), 70u);
}

TEST_F(UsageTest, SaveWithNothingChangedDoesNotTouchTheFile)
{
    Usage fresh = Usage::load(file);
    fresh.save();
    EXPECT_FALSE(std::filesystem::exists(file)) << "loading alone must not write";

    Usage usage(file);
    usage.add_seconds("2024-05-01", "a.example", 10);
    usage.save();
    ASSERT_TRUE(std::filesystem::exists(file));
    // With the file gone, a save that wrote regardless would bring it back. Its absence shows that
    // the dirty flag decides, not the state of the disk.
    std::filesystem::remove(file);
    usage.save();
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(UsageTest, SaveCreatesMissingDirectories)
{
    // Neither "data" nor "app" exists yet, so the save has to create two levels.
    Usage usage(dir / "data" / "app" / "usage.json");
    usage.add_blocked("2024-05-01", "a.example");
    usage.save();
    EXPECT_FALSE(usage.dirty());
    EXPECT_EQ(Usage::load(dir / "data" / "app" / "usage.json").days(), usage.days());
}

TEST_F(UsageTest, FailedSaveStaysDirtyAndTheNextSaveWritesTheThenCurrentDays)
{
    Usage usage(file);
    usage.add_seconds("2024-05-01", "a.example", 10);
    usage.save();
    const std::string first = read_file(file);

    // A directory in the place of "usage.tmp" makes the write fail before the rename.
    std::filesystem::create_directory(dir / "usage.tmp");
    usage.add_seconds("2024-05-01", "a.example", 10);
    usage.save();
    // The failed save returns normally and shows its failure through the flag alone. The file
    // keeps its earlier content because the rename was not reached.
    EXPECT_TRUE(usage.dirty());
    EXPECT_EQ(read_file(file), first);

    // A change made between the failure and the retry must be written too, so the retry has to use
    // the current days and not a copy kept from the failed attempt.
    usage.add_blocked("2024-05-01", "b.example");
    std::filesystem::remove(dir / "usage.tmp");
    usage.save();
    EXPECT_FALSE(usage.dirty());
    // The 20 seconds are the 10 saved at first and the 10 whose save failed, so nothing was lost
    // or counted twice.
    EXPECT_EQ(read_file(file), R"({"2024-05-01":{"seconds":{"a.example":20},"blocked":{"b.example":1}}})");
}

TEST_F(UsageTest, ClearEmptiesTheLedgerAndSavesAtOnce)
{
    Usage usage(file);
    usage.add_seconds("2024-05-01", "a.example", 10);
    usage.save();

    usage.clear();
    EXPECT_TRUE(usage.days().empty());
    EXPECT_FALSE(usage.dirty());
    EXPECT_EQ(read_file(file), "{}");
    EXPECT_TRUE(Usage::load(file).days().empty());

    // When the save inside clear fails, the emptied ledger is still written by a later save.
    usage.add_seconds("2024-05-01", "a.example", 10);
    // Puts a day on disk first, so that "{}" at the end can only come from the save after the
    // failed clear.
    usage.save();
    std::filesystem::create_directory(dir / "usage.tmp");
    usage.clear();
    EXPECT_TRUE(usage.days().empty());
    // An emptied ledger must stay dirty here; otherwise the later save would skip it and the old
    // day would return at the next load.
    EXPECT_TRUE(usage.dirty());
    std::filesystem::remove(dir / "usage.tmp");
    usage.save();
    EXPECT_EQ(read_file(file), "{}");
}

TEST_F(UsageTest, TimeAcrossLocalMidnightCountsUnderTheNewDate)
{
    testing::use_berlin_time();
    // Local 23:59:40 on 1 May, summer time (UTC+2).
    ManualClock clock(testing::utc(2024y / May / 1d, 21h, 59min, 40s));
    Usage usage(file);
    // The clock moves before each addition, so a step counts under the date on which it ends. The
    // four steps end at 23:59:50, 00:00:00, 00:00:10 and 00:00:20, which gives 10 seconds to 1 May
    // and 30 to 2 May.
    for (int tick = 0; tick < 4; ++tick) {
        clock.advance(10s);
        usage.add_seconds(date_key(clock.wall_now()), "a.example", 10);
    }
    EXPECT_EQ(usage.seconds_on("2024-05-01"), 10u);
    EXPECT_EQ(usage.seconds_on("2024-05-02"), 30u);
    EXPECT_EQ(usage.seconds_on(date_key(clock.wall_now())), 30u);
}

} // namespace
} // namespace nestlane
