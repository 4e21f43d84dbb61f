// nestlane-url: the URL parser on the command line, for the differential test and the benchmark.
//
//   nestlane-url            reads JSON lines {"input": TEXT, "base": TEXT or null} on standard
//                           input and writes one line per input: the URL API's values
//                           {"href","protocol","username","password","host","hostname","port",
//                           "pathname","search","hash","origin"}, or {"failure": true} when the
//                           input (or the base) does not parse.
//   nestlane-url --bench N  parses every input N times (bases parsed once beforehand), seven
//                           rounds, and prints "ns_per_url: X", the median round.
//
// Input handling: blank lines are skipped without output. A line that is not a JSON object with a
// string "input" and a string-or-null "base" (a missing "base" counts as null) gets
// {"failure": true} on standard output, so the output stays one line per input line, and a
// message naming the line on standard error; the tool goes on with the next line and exits 1 at
// the end if any line was bad. Lone surrogate escapes and ill-formed UTF-8 are read as U+FFFD, as
// the URL API reads them. For --bench, standard input may instead hold a JSON array in the form
// of urltestdata.json (string members are comments and are skipped).

#include "json_input.hpp"
#include "url/url.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace {

using nlohmann::json;
using nlohmann::ordered_json;

struct Case {
    std::string input;
    std::optional<std::string> base;
};

// Reads one case from a parsed JSON value; nullopt if it does not have the documented shape.
std::optional<Case> case_from_json(const json& value)
{
    if (!value.is_object())
        return std::nullopt;
    const auto input = value.find("input");
    if (input == value.end() || !input->is_string())
        return std::nullopt;
    Case result { input->get<std::string>(), std::nullopt };
    const auto base = value.find("base");
    if (base != value.end() && !base->is_null()) {
        if (!base->is_string())
            return std::nullopt;
        result.base = base->get<std::string>();
    }
    return result;
}

std::optional<Case> case_from_line(const std::string& line)
{
    // Parse without exceptions: a malformed line is an expected input, not an error of the tool.
    const json value = json::parse(nestlane::tools::sanitize_json_text(line), nullptr, false);
    if (value.is_discarded())
        return std::nullopt;
    return case_from_json(value);
}

std::string result_line(const Case& c)
{
    using nestlane::url::parse;
    std::optional<nestlane::url::Url> url;
    if (c.base) {
        const auto base = parse(*c.base);
        if (base)
            url = parse(c.input, &*base);
    } else {
        url = parse(c.input);
    }
    if (!url)
        return R"({"failure":true})";
    ordered_json out;
    out["href"] = url->href();
    out["protocol"] = url->protocol();
    out["username"] = url->username();
    out["password"] = url->password();
    out["host"] = url->host();
    out["hostname"] = url->hostname();
    out["port"] = url->port();
    out["pathname"] = url->pathname();
    out["search"] = url->search();
    out["hash"] = url->hash();
    out["origin"] = url->origin();
    return out.dump();
}

int run_lines()
{
    std::string line;
    std::size_t line_number = 0;
    bool any_bad = false;
    while (std::getline(std::cin, line)) {
        ++line_number;
        if (line.find_first_not_of(" \t\r") == std::string::npos)
            continue;
        const auto c = case_from_line(line);
        if (!c) {
            std::cerr << "nestlane-url: line " << line_number
                      << ": not a JSON object with a string \"input\" and a string or null \"base\"\n";
            any_bad = true;
            std::cout << R"({"failure":true})" << '\n' << std::flush;
            continue;
        }
        // Flush each line so that a caller may write one line and wait for its answer.
        std::cout << result_line(*c) << '\n' << std::flush;
    }
    return any_bad ? 1 : 0;
}

std::optional<std::vector<Case>> read_all_cases()
{
    std::string text;
    char chunk[65536];
    while (std::cin.read(chunk, sizeof chunk) || std::cin.gcount() > 0)
        text.append(chunk, static_cast<std::size_t>(std::cin.gcount()));
    std::vector<Case> cases;
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first != std::string::npos && text[first] == '[') {
        const json array = json::parse(nestlane::tools::sanitize_json_text(text), nullptr, false);
        if (array.is_discarded() || !array.is_array())
            return std::nullopt;
        for (const json& item : array) {
            if (item.is_string())
                continue;
            auto c = case_from_json(item);
            if (!c)
                return std::nullopt;
            cases.push_back(std::move(*c));
        }
        return cases;
    }
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        if (line.find_first_not_of(" \t\r") == std::string::npos)
            continue;
        auto c = case_from_line(line);
        if (!c)
            return std::nullopt;
        cases.push_back(std::move(*c));
    }
    return cases;
}

int run_bench(long repetitions)
{
    using nestlane::url::Url;
    const auto cases = read_all_cases();
    if (!cases) {
        std::cerr << "nestlane-url: --bench: standard input is not JSON lines or a urltestdata.json array\n";
        return 2;
    }
    // Bases are parsed once, beforehand; a case whose base fails is left out, since parsing its
    // input would not be reached by the API URL parser either.
    std::vector<std::optional<Url>> bases;
    std::vector<std::pair<std::string_view, const Url*>> work;
    bases.reserve(cases->size());
    for (const Case& c : *cases) {
        if (!c.base) {
            bases.emplace_back();
            work.emplace_back(c.input, nullptr);
            continue;
        }
        bases.push_back(nestlane::url::parse(*c.base));
        if (bases.back())
            work.emplace_back(c.input, &*bases.back());
    }
    if (work.empty()) {
        std::cerr << "nestlane-url: --bench: no inputs\n";
        return 2;
    }

    constexpr int kRounds = 7;
    std::vector<double> ns_per_url;
    std::size_t checksum = 0;
    for (int round = 0; round < kRounds; ++round) {
        const auto start = std::chrono::steady_clock::now();
        for (long r = 0; r < repetitions; ++r) {
            for (const auto& [input, base] : work) {
                const auto url = nestlane::url::parse(input, base);
                checksum += url ? url->href().size() : 1;
            }
        }
        const auto elapsed = std::chrono::steady_clock::now() - start;
        const double ns
            = static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count());
        ns_per_url.push_back(ns / (static_cast<double>(repetitions) * static_cast<double>(work.size())));
    }
    std::sort(ns_per_url.begin(), ns_per_url.end());
    std::fprintf(stderr, "nestlane-url: %zu inputs x %ld, 7 rounds, min %.1f max %.1f (checksum %zu)\n",
        work.size(), repetitions, ns_per_url.front(), ns_per_url.back(), checksum);
    std::printf("ns_per_url: %.1f\n", ns_per_url[kRounds / 2]);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty())
        return run_lines();
    if (args.size() == 2 && args[0] == "--bench") {
        char* end = nullptr;
        const long repetitions = std::strtol(args[1].c_str(), &end, 10);
        if (end != nullptr && *end == '\0' && repetitions > 0)
            return run_bench(repetitions);
    }
    std::cerr << "usage: nestlane-url [--bench N] < input\n";
    return 2;
}
