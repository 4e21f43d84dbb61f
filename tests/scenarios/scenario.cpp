#include "scenario.hpp"

#include <charconv>
#include <regex>

namespace nestlane::testing {

namespace {

std::vector<std::string_view> split_lines(std::string_view text)
{
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

// A directive line: "X" alone or "X " followed by its argument.
bool is_directive(std::string_view line, char mark, std::string_view& argument)
{
    if (line.empty() || line[0] != mark)
        return false;
    if (line.size() == 1) {
        argument = {};
        return true;
    }
    if (line[1] != ' ')
        return false;
    argument = line.substr(2);
    return true;
}

// Lines that start a new step or stand for nothing: they end the block of expected lines above.
bool ends_block(std::string_view line)
{
    return line.empty() || line[0] == '#' || line[0] == '>' || line[0] == '=' || line[0] == '!' || line[0] == '<'
        || line[0] == '%';
}

std::string where(size_t line_number) { return "line " + std::to_string(line_number) + ": "; }

} // namespace

tl::expected<std::string, std::string> expand_repeats(std::string_view line)
{
    std::string out;
    for (;;) {
        size_t open = line.find("<<");
        if (open == std::string_view::npos) {
            out += line;
            return out;
        }
        size_t close = line.find(">>", open + 2);
        if (close == std::string_view::npos)
            return tl::unexpected(std::string("\"<<\" without \">>\""));
        std::string_view inner = line.substr(open + 2, close - open - 2);
        size_t star = inner.rfind('*');
        if (star == std::string_view::npos || star == 0)
            return tl::unexpected("\"<<" + std::string(inner) + ">>\" is not of the form <<TEXT*N>>");
        std::string_view count_text = inner.substr(star + 1);
        size_t count = 0;
        auto [end, error] = std::from_chars(count_text.data(), count_text.data() + count_text.size(), count);
        if (error != std::errc() || end != count_text.data() + count_text.size() || count > 10'000'000)
            return tl::unexpected("\"<<" + std::string(inner) + ">>\": the count must be a number up to 10000000");
        out += line.substr(0, open);
        for (size_t i = 0; i < count; ++i)
            out += inner.substr(0, star);
        line.remove_prefix(close + 2);
    }
}

bool line_matches(const ExpectedLine& expected, std::string_view actual)
{
    if (!expected.pattern)
        return expected.text == actual;
    return std::regex_match(actual.begin(), actual.end(), std::regex(expected.text));
}

tl::expected<Scenario, std::string> parse_scenario(std::string_view text)
{
    Scenario scenario;
    const std::vector<std::string_view> lines = split_lines(text);
    bool started = false; // the first input starts the driver; options and seeds come before it
    for (size_t i = 0; i < lines.size();) {
        const std::string_view line = lines[i];
        const size_t number = i + 1;
        ++i;
        std::string_view argument;
        if (line.empty() || line[0] == '#')
            continue;

        // The lines after a directive that are not themselves directives, comments or blank: the
        // expected output of an input, the content of a file.
        auto take_block = [&] {
            std::vector<ExpectedLine> block;
            for (; i < lines.size() && !ends_block(lines[i]); ++i) {
                std::string_view entry = lines[i];
                bool pattern = entry.starts_with("~ ");
                if (pattern)
                    entry.remove_prefix(2);
                block.push_back(ExpectedLine { i + 1, std::string(entry), pattern });
            }
            return block;
        };

        if (is_directive(line, '%', argument)) {
            if (started)
                return tl::unexpected(where(number) + "options must come before the first input");
            if (argument.starts_with("tz "))
                scenario.time_zone = argument.substr(3);
            else if (argument.starts_with("now "))
                scenario.now = argument.substr(4);
            else
                return tl::unexpected(where(number) + "unknown option (known: \"% tz ZONE\", \"% now TIME\")");
            if (!take_block().empty())
                return tl::unexpected(where(number) + "an option takes no lines after it");
        } else if (is_directive(line, '<', argument)) {
            if (started)
                return tl::unexpected(where(number) + "files can only be placed before the first input");
            if (argument.empty() || argument.find('/') != std::string_view::npos)
                return tl::unexpected(where(number) + "\"< NAME\" needs a plain file name");
            std::string content;
            for (const ExpectedLine& entry : take_block()) {
                if (entry.pattern)
                    return tl::unexpected(where(entry.line_number) + "a placed file cannot hold a pattern line");
                content += entry.text;
                content += '\n';
            }
            if (!content.empty())
                content.pop_back(); // the last line has no newline after it
            scenario.seeds.emplace_back(argument, std::move(content));
        } else if (is_directive(line, '>', argument)) {
            started = true;
            auto input = expand_repeats(argument);
            if (!input)
                return tl::unexpected(where(number) + input.error());
            Step step { Step::Kind::Input, number, std::move(*input), take_block() };
            if (step.expected.empty())
                return tl::unexpected(where(number) + "an input needs at least its reply line below it");
            scenario.steps.push_back(std::move(step));
        } else if (is_directive(line, '=', argument) || is_directive(line, '!', argument)) {
            if (argument.empty() || argument.find('/') != std::string_view::npos)
                return tl::unexpected(where(number) + "a file check needs a plain file name");
            const bool absent = line[0] == '!';
            Step step { absent ? Step::Kind::FileAbsent : Step::Kind::FileContent, number, std::string(argument),
                take_block() };
            if (absent && !step.expected.empty())
                return tl::unexpected(where(number) + "\"! NAME\" takes no lines after it");
            scenario.steps.push_back(std::move(step));
        } else {
            return tl::unexpected(where(number) + "expected an input (\"> \"), a check (\"= \", \"! \"), a file (\"< \"), "
                                                  "an option (\"% \"), a comment or a blank line");
        }
    }
    return scenario;
}

} // namespace nestlane::testing
