// Fuzz target for the command surface. Each line of the input is one message as the bridge
// receives it ({"name": ..., "args": ..., "caller": ...}); a line that is not such an object is
// sent as a command of that name without arguments. Commands run in order against one core with
// a fresh data folder, as the interface would call them. Whatever arrives, no call may crash,
// every answer must be writable as the bridge writes it, and the settings file left behind must
// load again.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "app/app.hpp"
#include "browser/recording_platform.hpp"
#include "store/settings.hpp"

namespace {

const std::filesystem::path& data_folder()
{
    static const std::filesystem::path folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "nestlane-fuzz-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        return std::filesystem::path(pattern);
    }();
    return folder;
}

[[noreturn]] void fail(const char* what, std::string_view detail)
{
    std::fprintf(stderr, "commands fuzzer: %s\n  %.*s\n", what, static_cast<int>(detail.size()), detail.data());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace nestlane;
    using nlohmann::json;
    const std::filesystem::path& folder = data_folder();
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ignored))
        std::filesystem::remove_all(entry.path(), ignored);

    RecordingPlatform platform;
    ManualClock clock;
    {
        App app(folder, platform, clock);
        std::istringstream lines(std::string(reinterpret_cast<const char*>(data), size));
        std::string line;
        int calls = 0;
        // A handful of calls is enough to reach every state; PIN hashing makes each one slow.
        while (std::getline(lines, line) && calls++ < 8) {
            json message = json::parse(line, nullptr, /*allow_exceptions=*/false);
            std::string name = line;
            json arguments = json::object();
            std::string caller = "ui";
            if (message.is_object()) {
                if (auto found = message.find("name"); found != message.end() && found->is_string())
                    name = found->get<std::string>();
                if (auto found = message.find("args"); found != message.end())
                    arguments = *found;
                if (auto found = message.find("caller"); found != message.end() && found->is_string())
                    caller = found->get<std::string>();
            }
            Reply reply = app.dispatch(name, arguments, caller);
            nlohmann::ordered_json answer;
            if (reply)
                answer = { { "ok", *reply } };
            else
                answer = { { "err", reply.error() } };
            (void)answer.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
            platform.run_deferred();
            (void)platform.take();
            clock.advance(std::chrono::seconds(1));
        }
        app.window_closing();
    }

    const auto settings_file = folder / settings_file_name;
    if (std::filesystem::exists(settings_file)) {
        std::ifstream in(settings_file, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        if (!parse_settings(text.str()))
            fail("the settings file left behind does not load", text.str());
    }
    return 0;
}
