#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "store/settings.hpp"

namespace nestlane {

// What the core may ask of the window, the two webviews and the operating system. The GTK shell
// implements it; tests and the command driver use a recording fake. A returned text is the
// shell's description of a failure; nullopt means success.
// A step through the content webview's history, taken by the engine itself, where a page's
// scripts cannot redefine it.
enum class HistoryStep {
    Back,
    Forward,
    Reload,
};

class Platform {
public:
    using Failure = std::optional<std::string>;

    virtual ~Platform() = default;

    // The content webview.
    virtual Failure load(std::string_view url) = 0;
    virtual std::optional<std::string> current_url() = 0;
    virtual Failure run_script(std::string_view code) = 0;
    virtual Failure step(HistoryStep step) = 0;
    // Whether a page in the content webview is playing sound that can be heard.
    virtual bool playing_audio() = 0;
    virtual Failure clear_site_data() = 0;
    // The content webview's document filter (the engine's content-blocker JSON): which top-level
    // documents may load at all. Called at start and whenever the saved list or the search switch
    // may have changed; the shell puts it in force before the next load it makes.
    virtual void set_document_filter(std::string rules) = 0;
    // YouTube's Restricted Mode for every request of the content webview to YouTube's hosts.
    // Called at start and whenever the records may have changed it; the shell hands it to the
    // content webview's processes, and to each one it starts later.
    virtual void set_youtube_restrict(YoutubeRestrict mode) = 0;

    // The window.
    virtual void set_title(std::string_view text) = 0;
    // Places both webviews for the arrangement (full: the interface covers the window).
    virtual Failure apply_layout(bool full) = 0;

    // The interface webview: an event by name, delivered to the page's listeners.
    virtual void send_event(std::string_view name, const nlohmann::ordered_json& payload) = 0;

    // The operating system: open an address with its default handler.
    virtual Failure open_outside(std::string_view url) = 0;

    // Runs work on the main thread after the current callback has returned, so a webview handler
    // never waits on the webview it is deciding for.
    virtual void defer(std::function<void()> task) = 0;
};

} // namespace nestlane
