#pragma once

#include <atomic>
#include <filesystem>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>
#include <tl/expected.hpp>

#include "browser/platform.hpp"
#include "common/clock.hpp"
#include "common/guarded.hpp"
#include "store/settings.hpp"

namespace nestlane {

// A command's answer: a JSON value, or a failure text (an error code or a descriptive text).
using Reply = tl::expected<nlohmann::ordered_json, std::string>;

// The core of the program: the managed records, the process-wide flags and the command surface.
// It knows nothing of GTK; the shell, the tests and the command driver give it a Platform.
class App {
public:
    App(const std::filesystem::path& data_directory, Platform& platform, const Clock& clock);
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    // Runs one command. `caller` is the label of the webview the call came from.
    Reply dispatch(std::string_view command, const nlohmann::json& arguments, std::string_view caller);

    // Window events.
    void window_resized();
    void window_focus_changed(bool focused);
    void window_closing();

    Guarded<Store>& store() { return m_store; }
    bool interface_full() const { return m_interface_full.load(); }
    bool window_focused() const { return m_window_focused.load(); }

private:
    Reply get_state();

    Platform& m_platform;
    const Clock& m_clock;
    Guarded<Store> m_store;
    std::atomic<bool> m_interface_full { true };
    std::atomic<bool> m_window_focused { true };
};

} // namespace nestlane
