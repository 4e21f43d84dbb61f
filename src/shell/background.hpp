#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "app/app.hpp"

namespace nestlane::shell {

// The time keeper (a tick every 10 seconds) and the address watcher (a poll every 0.7 seconds
// while a site is on screen). Both are plain threads; whatever they need of the webviews the
// platform hands to the main thread. They run for the life of the window.
class BackgroundThreads {
public:
    BackgroundThreads(App& app, Platform& platform);
    ~BackgroundThreads();
    BackgroundThreads(const BackgroundThreads&) = delete;
    BackgroundThreads& operator=(const BackgroundThreads&) = delete;

    // Stops both threads and waits for them, serving the main loop meanwhile so a thread that
    // waits for the main thread can finish.
    void stop();

private:
    // Sleeps for the interval; false when the threads are being stopped.
    bool sleep(std::chrono::milliseconds interval);

    App& m_app;
    Platform& m_platform;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
    std::atomic<int> m_running { 0 };
    std::thread m_time_keeper;
    std::thread m_watcher;
};

} // namespace nestlane::shell
