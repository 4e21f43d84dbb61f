#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "browser/platform.hpp"

namespace nestlane {

// A platform without a window: it records every request as one JSON line, in the form the
// command driver prints ({"shell": "load", "url": ...}, {"event": ..., "payload": ...}), and
// remembers the address "loaded" in the content webview.
class RecordingPlatform final : public Platform {
public:
    Failure load(std::string_view url) override;
    std::optional<std::string> current_url() override;
    Failure run_script(std::string_view code) override;
    // Recorded as the script a page would run for the same step ("history.back()"), the form the
    // command driver has always printed.
    Failure step(HistoryStep step) override;
    bool playing_audio() override;
    Failure clear_site_data() override;
    // Kept, not recorded: the command driver's output has no line for it.
    void set_document_filter(std::string rules) override;
    // Kept, not recorded, like the document filter.
    void set_youtube_restrict(YoutubeRestrict mode) override;
    void set_title(std::string_view text) override;
    Failure apply_layout(bool full) override;
    void send_event(std::string_view name, const nlohmann::ordered_json& payload) override;
    Failure open_outside(std::string_view url) override;
    void defer(std::function<void()> task) override;

    // Runs the deferred tasks (and those they defer in turn), oldest first.
    void run_deferred();

    // The lines recorded since the last call, oldest first.
    std::vector<nlohmann::ordered_json> take();
    // Makes the content webview show an address, as a page load would.
    void set_current_url(std::optional<std::string> url);
    // Makes the content webview play sound, or stop.
    void set_playing_audio(bool playing);
    // The document filter last put in force, and how many times one was set.
    std::string document_filter() const;
    int document_filter_changes() const;
    // The Restricted Mode last handed over (nullopt: never).
    std::optional<YoutubeRestrict> youtube_restrict() const;

private:
    void record(nlohmann::ordered_json line);

    mutable std::mutex m_mutex;
    std::string m_document_filter;
    int m_document_filter_changes = 0;
    std::optional<YoutubeRestrict> m_youtube_restrict;
    std::vector<nlohmann::ordered_json> m_lines;
    std::vector<std::function<void()>> m_tasks;
    std::optional<std::string> m_current_url { "about:blank" };
    bool m_playing_audio = false;
};

} // namespace nestlane
