#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <tl/expected.hpp>

namespace nestlane::testing {

// One expected line: its text, or a regular expression the whole line must match ("~ " lines).
struct ExpectedLine {
    size_t line_number = 0;
    std::string text;
    bool pattern = false;
};

// One step of a scenario: an input line for the driver with the lines it must print, or a check
// of a file in the data directory.
struct Step {
    enum class Kind {
        Input, // `text` is sent to the driver; `expected` is everything it prints for it
        FileContent, // the file named `text` holds exactly the `expected` lines, joined by "\n"
        FileAbsent, // there is no file named `text`
    };
    Kind kind = Kind::Input;
    size_t line_number = 0;
    std::string text;
    std::vector<ExpectedLine> expected;
};

// A parsed scenario file; the format is described in README.md beside the scenarios.
struct Scenario {
    std::string time_zone = "UTC";
    std::string now = "2024-05-06 12:00:00";
    std::vector<std::pair<std::string, std::string>> seeds; // files written before the driver starts
    std::vector<Step> steps;
};

// A scenario, or a message naming the line that is wrong.
tl::expected<Scenario, std::string> parse_scenario(std::string_view text);

// Expands every "<<TEXT*N>>" in an input line into N copies of TEXT, so a scenario can send a
// long text without spelling it out.
tl::expected<std::string, std::string> expand_repeats(std::string_view line);

bool line_matches(const ExpectedLine& expected, std::string_view actual);

} // namespace nestlane::testing
