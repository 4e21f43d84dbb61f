#include "xdotool.hpp"

#include "harness.hpp"
#include "x11_window.hpp"

namespace nestlane::testing {

bool run_xdotool(GtkWindow* window, const std::vector<std::string>& actions)
{
    const auto window_id = x11_window_id(window);
    if (!window_id)
        return false;
    std::vector<std::string> arguments { "xdotool" };
    for (const auto& action : actions)
        arguments.push_back(action == "WINDOW" ? *window_id : action);
    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    GPid pid = 0;
    if (!g_spawn_async(nullptr, argv.data(), nullptr, GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD), nullptr, nullptr, &pid,
            nullptr))
        return false;
    struct Outcome {
        bool done = false;
        int status = -1;
    } outcome;
    g_child_watch_add(pid, +[](GPid child, int status, gpointer data) {
        auto* result = static_cast<Outcome*>(data);
        result->done = true;
        result->status = status;
        g_spawn_close_pid(child);
    }, &outcome);
    run_until([&] { return outcome.done; }, std::chrono::seconds(10));
    return outcome.done && g_spawn_check_wait_status(outcome.status, nullptr);
}

} // namespace nestlane::testing
