// nestlane-cmd: the core on the command line, for the scenario tests.
//
//   nestlane-cmd --data-dir DIR [--now "YYYY-MM-DD HH:MM:SS"]
//
// DIR is the data directory (nestlane.json and usage.json are read from it at start and written
// to it as the program would; it is created on the first save if missing). --now sets the wall
// clock at start, read as local time in the zone TZ names; without it the clock starts at the
// system's current time. From then on both clocks move only by {"advance": SECONDS}.
//
// Each line of standard input is one JSON object; for each, the side effects are written as they
// happened, then exactly one reply line {"ok": VALUE} or {"err": TEXT}:
//
//   {"cmd": NAME, "args": {...}, "caller": "ui"}  a command; caller defaults to "ui", args to {}
//   {"advance": SECONDS}                          both clocks forward (fractions allowed); null
//   {"nav": URL}                                  a top-level navigation; the proceed flag
//   {"newwin": URL}                               a new-window request; false
//   {"load": URL, "finished": BOOL}               the page-load handler; null
//   {"tick": true}                                one time-keeper tick; null
//   {"poll": URL or null}                         one address-watcher poll; null
//   {"focus": BOOL}                               window focus gained or lost; null
//   {"close": true}                               the window's close and destroy events; null
//
// Side-effect lines are {"event": NAME, "payload": VALUE} and {"shell": "load", "url"},
// {"shell": "script", "code"}, {"shell": "title", "text"}, {"shell": "layout", "full"},
// {"shell": "clear_site_data"} and {"shell": "open", "url"}. Any line that is not one of these
// objects, an empty line included, gets {"err": "bad_input"} and the driver reads on. At the end
// of the input it exits with status 0; a wrong command line exits with status 2.

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "driver.hpp"
#include "local_time.hpp"

namespace {

constexpr std::string_view usage_text = "usage: nestlane-cmd --data-dir DIR [--now \"YYYY-MM-DD HH:MM:SS\"]\n";

int usage_error(std::string_view problem)
{
    std::cerr << "nestlane-cmd: " << problem << '\n' << usage_text;
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    std::optional<std::filesystem::path> data_directory;
    std::optional<nestlane::Clock::WallTime> start;
    for (int i = 1; i < argc; ++i) {
        const std::string_view option = argv[i];
        if (option != "--data-dir" && option != "--now")
            return usage_error("unknown argument: " + std::string(option));
        if (i + 1 >= argc)
            return usage_error(std::string(option) + " needs a value");
        const std::string_view value = argv[++i];
        if (option == "--data-dir") {
            if (data_directory || value.empty())
                return usage_error("--data-dir must be given once, with a directory");
            data_directory = std::filesystem::path(value);
        } else {
            if (start)
                return usage_error("--now must be given at most once");
            start = nestlane::tools::parse_local_time(value);
            if (!start)
                return usage_error("--now is not an existing local time of the form YYYY-MM-DD HH:MM:SS: "
                    + std::string(value));
        }
    }
    if (!data_directory)
        return usage_error("--data-dir is missing");

    std::ios::sync_with_stdio(false);
    try {
        nestlane::tools::Driver driver(*data_directory, start.value_or(std::chrono::system_clock::now()));
        std::string line;
        while (std::getline(std::cin, line))
            driver.handle(line, std::cout);
    } catch (const std::exception& error) {
        // Only a fault of the core itself gets here; the input cannot cause it.
        std::cout << std::flush;
        std::cerr << "nestlane-cmd: internal error: " << error.what() << '\n';
        return 1;
    }
    return 0;
}
