#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include "app/app.hpp"
#include "browser/platform.hpp"
#include "common/clock.hpp"

typedef struct _NestlaneLayout NestlaneLayout;

namespace nestlane::shell {

class BackgroundThreads;
class DocumentFilter;

// Where the records live: files in the data directory, or the records service on the system bus.
enum class RecordsPlace {
    DataDirectory,
    Service,
};

struct WindowPaths {
    std::filesystem::path data_directory; // the webviews' website data, and the records when kept there
    std::filesystem::path cache_directory; // the webviews' caches
    RecordsPlace records = RecordsPlace::DataDirectory;
};

// The window "main" with its two webviews, and the GTK side of the platform interface. It owns
// the core (App). All GTK work happens on the main thread; calls from other threads are handed
// to it and waited for.
class MainWindow final : public Platform {
public:
    // Builds the window, both webviews and the core; the window is not shown yet.
    static std::unique_ptr<MainWindow> create(const WindowPaths& paths, const Clock& clock);
    ~MainWindow() override;
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    App& app() { return *m_app; }
    GtkWindow* window() const { return m_window; }
    WebKitWebView* interface_view() const { return m_interface_view; }
    WebKitWebView* content_view() const { return m_content_view; }

    // "light", "dark" or "system".
    Failure set_theme(const std::string& theme);
    // Hands a short text to the screen reader as an announcement of the window (GTK 4.14 and
    // later); false where the toolkit has no announcements.
    bool announce(const std::string& text);
    // The last text announced, for the tests.
    const std::string& last_announcement() const { return m_last_announcement; }

    // Platform
    Failure load(std::string_view url) override;
    std::optional<std::string> current_url() override;
    // Whether the document filter for the current list is in force (tests wait for it).
    bool document_filter_in_force() const;
    // Whether no document filter covers the current list, so the policy judges strictly.
    bool document_filter_strict() const;
    Failure run_script(std::string_view code) override;
    Failure step(HistoryStep step) override;
    bool playing_audio() override;
    Failure clear_site_data() override;
    void set_document_filter(std::string rules) override;
    void set_youtube_restrict(YoutubeRestrict mode) override;
    // The Restricted Mode last handed over (main thread).
    YoutubeRestrict youtube_restrict() const { return m_youtube_restrict; }
    void set_title(std::string_view text) override;
    Failure apply_layout(bool full) override;
    void send_event(std::string_view name, const nlohmann::ordered_json& payload) override;
    Failure open_outside(std::string_view url) override;
    void defer(std::function<void()> task) override;

private:
    MainWindow() = default;
    void build(const WindowPaths& paths, const Clock& clock);
    // Mutes the content webview and pauses its media while the interface covers it (or undoes it).
    void hush_content(bool hushed);
    // The core's document filter, and YouTube's hosts shut where its header cannot be held (the
    // content extension is missing, or a worker that runs without a page cannot be turned off).
    std::string filter_rules(const std::string& rules) const;

    std::unique_ptr<App> m_app;
    std::unique_ptr<BackgroundThreads> m_background;
    std::unique_ptr<DocumentFilter> m_document_filter;
    // Deferred tasks hold a weak reference to this; once it is gone they no longer run, so a task
    // still queued when the window is destroyed cannot reach the destroyed core.
    std::shared_ptr<int> m_lifetime = std::make_shared<int>(0);
    GtkWindow* m_window = nullptr;
    NestlaneLayout* m_layout = nullptr;
    WebKitWebView* m_interface_view = nullptr;
    WebKitWebView* m_content_view = nullptr;
    WebKitWebContext* m_content_context = nullptr; // the content webview's, owned
    YoutubeRestrict m_youtube_restrict = YoutubeRestrict::Strict;
    bool m_youtube_unguarded = false;
    std::string m_last_announcement;
};

} // namespace nestlane::shell
