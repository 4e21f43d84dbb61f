#pragma once

#include <future>
#include <thread>
#include <type_traits>

#include <glib.h>

namespace nestlane::shell {

// GTK and WebKit may be used from the main thread only. The background threads hand their
// webview work to it through here and wait for the answer.
class MainThread {
public:
    static void remember_current() { main_id() = std::this_thread::get_id(); }
    static bool is_current() { return std::this_thread::get_id() == main_id(); }

    template <typename Function>
    static auto run(Function&& function) -> std::invoke_result_t<Function>
    {
        using Result = std::invoke_result_t<Function>;
        if (is_current())
            return function();
        std::packaged_task<Result()> task(std::forward<Function>(function));
        auto future = task.get_future();
        g_idle_add_full(G_PRIORITY_DEFAULT, [](gpointer data) -> gboolean {
            (*static_cast<std::packaged_task<Result()>*>(data))();
            return G_SOURCE_REMOVE;
        }, &task, nullptr);
        return future.get();
    }

private:
    static std::thread::id& main_id()
    {
        static std::thread::id id;
        return id;
    }
};

} // namespace nestlane::shell
