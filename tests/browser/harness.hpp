#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>
#include <webkit/webkit.h>

#include "common/clock.hpp"
#include "shell/main_window.hpp"
#include "temp_dir.hpp"

namespace nestlane::testing {

// Runs the GLib main loop until `done` holds or the time runs out; returns whether it held.
bool run_until(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(20));

// Evaluates JavaScript in a webview as the body of an async function (so it may `await` and must
// `return` its result) and gives back the result as JSON, or {"exception": message}.
nlohmann::ordered_json evaluate(WebKitWebView* view, const std::string& body);

// The real window with both webviews and the core, in a private data directory, shown on the test
// display. The constructor waits until the interface page has loaded.
class BrowserHarness {
public:
    explicit BrowserHarness(shell::RecordsPlace records = shell::RecordsPlace::DataDirectory);
    // `prepare` puts files into the data directory before the window is built (records an
    // earlier version left, say).
    BrowserHarness(shell::RecordsPlace records, const std::function<void(const std::filesystem::path& data)>& prepare);
    ~BrowserHarness();

    shell::MainWindow& window() { return *m_window; }
    App& app() { return m_window->app(); }
    const std::filesystem::path& data_directory() const { return m_data; }
    const std::filesystem::path& home() const { return m_home.path(); }
    std::filesystem::path cache_directory() const { return m_home / "cache"; }

    nlohmann::ordered_json in_interface(const std::string& body) { return evaluate(m_window->interface_view(), body); }
    nlohmann::ordered_json in_content(const std::string& body) { return evaluate(m_window->content_view(), body); }

    // Loads an address in a webview and waits until it has finished loading.
    bool load_and_wait(WebKitWebView* view, const std::string& uri);

private:
    TempDir m_home;
    std::filesystem::path m_data;
    SystemClock m_clock;
    std::unique_ptr<shell::MainWindow> m_window;
};

} // namespace nestlane::testing
