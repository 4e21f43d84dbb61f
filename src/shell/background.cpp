#include "shell/background.hpp"

#include <glib.h>

namespace nestlane::shell {

namespace {

constexpr std::chrono::milliseconds tick_interval { 10000 };
constexpr std::chrono::milliseconds watch_interval { 700 };

} // namespace

BackgroundThreads::BackgroundThreads(App& app, Platform& platform)
    : m_app(app)
    , m_platform(platform)
{
    m_running = 2;
    m_time_keeper = std::thread([this] {
        // A plain sleep after each tick's work: ticks drift a little later over time, with no
        // catching up.
        while (sleep(tick_interval))
            m_app.tick();
        m_running -= 1;
    });
    m_watcher = std::thread([this] {
        while (sleep(watch_interval)) {
            // Only while a site is on screen: the home screen costs nothing.
            if (m_app.watching())
                m_app.watch(m_platform.current_url());
        }
        m_running -= 1;
    });
}

BackgroundThreads::~BackgroundThreads() { stop(); }

bool BackgroundThreads::sleep(std::chrono::milliseconds interval)
{
    std::unique_lock lock(m_mutex);
    return !m_wake.wait_for(lock, interval, [this] { return m_stopping; });
}

void BackgroundThreads::stop()
{
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping)
            return;
        m_stopping = true;
    }
    m_wake.notify_all();
    while (m_running.load() > 0)
        g_main_context_iteration(nullptr, FALSE);
    m_time_keeper.join();
    m_watcher.join();
}

} // namespace nestlane::shell
