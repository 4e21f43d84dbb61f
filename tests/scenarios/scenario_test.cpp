// Runs every scenario file beside this source through nestlane-cmd, each in a fresh data
// directory with its own time zone, and reports the first line that differs with the file name
// and line number. The command-line contract of the driver is tested here too.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "driver_process.hpp"
#include "scenario.hpp"
#include "temp_dir.hpp"

namespace nestlane::testing {
namespace {

// Both paths are macros that the build has to define as string literals; without them this source
// does not compile.
const std::filesystem::path scenario_directory = NESTLANE_SCENARIO_DIR;
const std::string driver_program = NESTLANE_CMD_PATH;

// Generous: the slowest input hashes a PIN (about 50 ms); only a hung driver comes near it.
constexpr std::chrono::seconds reply_timeout { 30 };

// The included list has to expand to comma-separated string literals, because it stands inside the
// braces of the initializer. Sorting makes the order of the tests independent of the order in the
// list.
std::vector<std::string> scenario_files()
{
    std::vector<std::string> names = {
#include "scenario_list.inc"
    };
    std::sort(names.begin(), names.end());
    return names;
}

// Looks only at the start of the line, without parsing JSON. A line such as {"event":1} is
// therefore output before the reply, and a reply with a space after its brace would not be
// recognised.
bool is_reply(const std::string& line) { return line.starts_with("{\"ok\":") || line.starts_with("{\"err\":"); }

// Keeps failure messages readable when a line is very long. With the default limit a text of 300
// bytes is shown whole, while one of 301 shows its first 300 bytes and "... (301 bytes)". The cut
// counts bytes, so it can fall inside a UTF-8 character.
std::string shown_line(std::string_view text, size_t limit = 300)
{
    std::string shown(text.substr(0, limit));
    if (text.size() > limit)
        shown += "... (" + std::to_string(text.size()) + " bytes)";
    return "\n    " + shown;
}

// Compares the lines a step produced with those it expects; empty when they agree, else a message
// for the first difference. `label` names the scenario file and the line of the step.
std::string compare(const std::string& label, size_t step_line, const std::vector<ExpectedLine>& expected,
    const std::vector<std::string>& actual, std::string_view what)
{
    // Running to the longer of the two lists catches missing as well as surplus lines. With three
    // lines expected and two produced, i = 2 reports the third expected line. Both length checks
    // must stay ahead of line_matches, which indexes both lists.
    for (size_t i = 0; i < std::max(expected.size(), actual.size()); ++i) {
        if (i >= actual.size())
            return label + std::to_string(expected[i].line_number) + ": " + std::string(what)
                + " ends before this expected line:" + shown_line(expected[i].text);
        // A surplus line has no line of its own in the scenario file, so the message points at the
        // step and counts the output line from one.
        if (i >= expected.size())
            return label + std::to_string(step_line) + ": " + std::string(what) + " has a line more than expected (line "
                + std::to_string(i + 1) + "):" + shown_line(actual[i]);
        if (!line_matches(expected[i], actual[i]))
            return label + std::to_string(expected[i].line_number) + ": " + std::string(what) + " differs\n  expected:"
                + shown_line(expected[i].text) + (expected[i].pattern ? " (pattern)" : "") + "\n  actual:" + shown_line(actual[i]);
    }
    return {};
}

// Splits so that joining the result with "\n" gives the content back exactly: "a\nb" becomes two
// lines, "a\n" becomes "a" and an empty line, and an empty file becomes one empty line. A missing
// or added newline at the end of a file thus counts as a difference.
std::vector<std::string> file_lines(const std::string& content)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (;;) {
        size_t end = content.find('\n', start);
        // On the last line end is npos, and npos - start is still at least as long as what
        // remains, so substr takes the rest. start never exceeds the size, which substr accepts,
        // even after a final newline.
        lines.push_back(content.substr(start, end - start));
        if (end == std::string::npos)
            return lines;
        start = end + 1; // a newline at the very end shows as a last, empty line
    }
}

// Runs one scenario; empty when it passes, else the message for its first difference.
std::string run_scenario(const std::string& file_name)
{
    const std::string label = file_name + ":";
    auto scenario = parse_scenario(read_file(scenario_directory / file_name));
    if (!scenario)
        return label + " " + scenario.error();

    // Declared before the driver and so destroyed after it: on each early return below, the driver
    // object goes first and its data directory second.
    TempDir data;
    for (const auto& [name, content] : scenario->seeds)
        write_file(data / name, content);
    DriverProcess driver(driver_program, { "--data-dir", data.path().string(), "--now", scenario->now },
        { "TZ=" + scenario->time_zone });

    // All steps talk to the same driver process in file order, so a file check sees what the
    // inputs above it have left on disk.
    for (const Step& step : scenario->steps) {
        const std::string at = label + std::to_string(step.line_number) + ": ";
        switch (step.kind) {
        case Step::Kind::Input: {
            if (!driver.send(step.text))
                return at + "the driver no longer reads its input";
            std::vector<std::string> actual;
            // Collects lines up to and including the reply. A line printed after the reply is not
            // lost: it is read as the start of the next input's output, or turns up in rest after
            // the last step.
            for (;;) {
                auto line = driver.read_line(reply_timeout);
                if (!line) {
                    // read_line comes back empty both on a timeout and at the end of the output;
                    // only timed_out tells a hung driver from one that has exited.
                    if (driver.timed_out())
                        return at + "no reply within " + std::to_string(reply_timeout.count()) + " seconds";
                    break; // the output ended; compare says which line is missing
                }
                actual.push_back(*line);
                if (is_reply(*line))
                    break;
            }
            if (auto difference = compare(label, step.line_number, step.expected, actual, "the output"); !difference.empty())
                return difference;
            break;
        }
        case Step::Kind::FileContent: {
            // Asked before reading, so a missing file is reported as missing and not as content
            // that differs.
            if (!std::filesystem::exists(data / step.text))
                return at + "there is no file " + step.text;
            auto difference = compare(label, step.line_number, step.expected, file_lines(read_file(data / step.text)),
                "the file " + step.text);
            if (!difference.empty())
                return difference;
            break;
        }
        case Step::Kind::FileAbsent:
            if (std::filesystem::exists(data / step.text))
                return at + "the file " + step.text + " exists:" + shown_line(read_file(data / step.text));
            break;
        }
    }

    std::vector<std::string> rest;
    // Closes the conversation and gathers what no step has claimed. Leftover output is reported
    // ahead of the status, since it is the more telling message when both are wrong.
    int status = driver.finish(rest, reply_timeout);
    if (!rest.empty())
        return label + " the driver printed more after the last input:" + shown_line(rest.front());
    if (status != 0)
        return label + " the driver ended with status " + std::to_string(status) + " at the end of its input";
    return {};
}

class ScenarioFile : public ::testing::TestWithParam<std::string> { };

// One test per scenario file, named Scenarios/ScenarioFile.RunsAsWritten/ plus the result of
// test_name, so a single scenario can be picked with a GoogleTest filter.
TEST_P(ScenarioFile, RunsAsWritten)
{
    if (std::string failure = run_scenario(GetParam()); !failure.empty())
        ADD_FAILURE() << failure;
}

// GoogleTest accepts only letters, digits and underscores here and needs unique names. The
// extension is dropped and other characters become underscores, so two files named a-b and a_b
// would collide.
std::string test_name(const ::testing::TestParamInfo<std::string>& info)
{
    std::string name = std::filesystem::path(info.param).stem().string();
    // The lambda takes unsigned char because std::isalnum is undefined for negative values, which
    // a plain char can hold for non-ASCII bytes.
    std::replace_if(name.begin(), name.end(), [](unsigned char c) { return !std::isalnum(c); }, '_');
    return name;
}

INSTANTIATE_TEST_SUITE_P(Scenarios, ScenarioFile, ::testing::ValuesIn(scenario_files()), test_name);

// The scenario format itself: a mistake in a scenario file must be reported, not skipped.
TEST(ScenarioFormat, RejectsMalformedFilesWithTheirLine)
{
    struct Case {
        const char* name;
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        { "input without reply", "> {\"tick\": true}\n", "line 1: an input needs at least its reply line below it" },
        { "stray line", "# fine\n{\"ok\":null}\n", "line 2: expected an input" },
        { "option after input", "> {\"tick\":true}\n{\"ok\":null}\n% tz UTC\n", "line 3: options must come before" },
        { "seed after input", "> {\"tick\":true}\n{\"ok\":null}\n< a.json\n{}\n", "line 3: files can only be placed" },
        { "bad repeat", "> <<a*x>>\n{\"ok\":null}\n", "line 1: \"<<a*x>>\": the count must be a number" },
        { "lines after absent", "! a.json\nx\n", "line 1: \"! NAME\" takes no lines" },
    };
    for (const Case& c : cases) {
        auto parsed = parse_scenario(c.text);
        // An assertion, not an expectation: error() may be read only when parsing has failed.
        ASSERT_FALSE(parsed) << c.name;
        EXPECT_TRUE(parsed.error().starts_with(c.message)) << c.name << ": " << parsed.error();
    }
}

TEST(ScenarioFormat, ReadsStepsBlocksPatternsAndRepeats)
{
    auto parsed = parse_scenario("% tz Europe/Berlin\n% now 2024-01-02 03:04:05\n< nestlane.json\n{\n  \"a\": 1\n}\n\n"
                                 "# comment\n> {\"x\": \"<<ab*3>>\"}\n{\"event\":1}\n~ \\{\"ok\":.*\\}\n= usage.json\n{}\n! n.tmp\n");
    ASSERT_TRUE(parsed) << parsed.error();
    EXPECT_EQ(parsed->time_zone, "Europe/Berlin");
    EXPECT_EQ(parsed->now, "2024-01-02 03:04:05");
    ASSERT_EQ(parsed->seeds.size(), 1u);
    // The block is joined by newlines with none at the end, and the blank line that closes it is
    // not part of the content.
    EXPECT_EQ(parsed->seeds[0].second, "{\n  \"a\": 1\n}");
    ASSERT_EQ(parsed->steps.size(), 3u);
    // Repeats are already expanded by parse_scenario, so the step holds the text exactly as it
    // will be sent.
    EXPECT_EQ(parsed->steps[0].text, "{\"x\": \"ababab\"}");
    EXPECT_EQ(parsed->steps[0].line_number, 9u);
    ASSERT_EQ(parsed->steps[0].expected.size(), 2u);
    EXPECT_TRUE(line_matches(parsed->steps[0].expected[1], "{\"ok\":[1]}"));
    EXPECT_FALSE(line_matches(parsed->steps[0].expected[0], "{\"event\":2}"));
    EXPECT_EQ(parsed->steps[1].kind, Step::Kind::FileContent);
    EXPECT_EQ(parsed->steps[2].kind, Step::Kind::FileAbsent);
}

// The driver's command line: a mistake ends it at once with status 2 and a message, before it
// reads any input or touches the data directory.
TEST(DriverCommandLine, RefusesBadArgumentsWithStatusTwo)
{
    TempDir data;
    const std::string dir = data.path().string();
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        const char* time_zone;
    };
    // Each row but the first two names the data directory option, and each has one mistake. The
    // row with 02:30 depends on its time zone: on that day Berlin clocks go from 02:00 to 03:00,
    // so this local time does not exist, though the same text would be valid in UTC.
    const std::vector<Case> cases = {
        { "no arguments", {}, "UTC" },
        { "no data directory", { "--now", "2024-05-06 12:00:00" }, "UTC" },
        { "data directory without value", { "--data-dir" }, "UTC" },
        { "unknown option", { "--data-dir", dir, "--later" }, "UTC" },
        { "now in another form", { "--data-dir", dir, "--now", "2024-05-06T12:00:00" }, "UTC" },
        { "now on a day that does not exist", { "--data-dir", dir, "--now", "2024-02-30 12:00:00" }, "UTC" },
        { "now with a second 60", { "--data-dir", dir, "--now", "2024-05-06 12:00:60" }, "UTC" },
        { "now in the hour the clock skips", { "--data-dir", dir, "--now", "2024-03-31 02:30:00" }, "Europe/Berlin" },
        { "now twice", { "--data-dir", dir, "--now", "2024-05-06 12:00:00", "--now", "2024-05-06 12:00:00" }, "UTC" },
    };
    for (const Case& c : cases) {
        // A valid input is offered each time, so the empty output checked below shows that the
        // driver stopped before answering it.
        RunResult result = run_to_end(driver_program, c.arguments, { std::string("TZ=") + c.time_zone }, "{\"tick\":true}\n");
        EXPECT_EQ(result.status, 2) << c.name;
        EXPECT_EQ(result.output, "") << c.name;
        EXPECT_NE(result.errors.find("usage: nestlane-cmd --data-dir DIR"), std::string::npos) << c.name;
    }
    // All rows share this directory, so one look at the end covers every run.
    EXPECT_TRUE(std::filesystem::is_empty(data.path()));
}

TEST(DriverCommandLine, WithoutNowTheClockStartsAtTheSystemTime)
{
    TempDir data;
    // The driver reads the clock somewhere between these two readings, so its date is that of one
    // or the other.
    auto before = std::chrono::system_clock::now();
    // A refused navigation counts under today's date key, which the ledger shows once it is saved.
    RunResult result = run_to_end(driver_program, { "--data-dir", data.path().string() }, { "TZ=UTC" },
        "{\"nav\":\"https://example.com/\"}\n{\"close\":true}\n");
    auto after = std::chrono::system_clock::now();
    EXPECT_EQ(result.status, 0);
    // Formats a UTC day, which fits because the driver runs with TZ=UTC. A date such as 2024-05-06
    // takes ten characters and a terminator of the 16 bytes.
    auto day = [](std::chrono::system_clock::time_point when) {
        std::chrono::year_month_day date { std::chrono::floor<std::chrono::days>(when) };
        char text[16];
        std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(date.year()),
            static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
        return std::string(text);
    };
    // Run at midnight, either side of it is right.
    const std::string ledger = read_file(data / "usage.json");
    EXPECT_TRUE(ledger == "{\"" + day(before) + "\":{\"seconds\":{},\"blocked\":{\"example.com\":1}}}"
        || ledger == "{\"" + day(after) + "\":{\"seconds\":{},\"blocked\":{\"example.com\":1}}}")
        << ledger;
}

} // namespace
} // namespace nestlane::testing
