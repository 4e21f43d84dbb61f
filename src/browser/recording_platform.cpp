#include "browser/recording_platform.hpp"

namespace nestlane {

using nlohmann::ordered_json;

void RecordingPlatform::record(ordered_json line)
{
    std::lock_guard lock(m_mutex);
    m_lines.push_back(std::move(line));
}

Platform::Failure RecordingPlatform::load(std::string_view url)
{
    record({ { "shell", "load" }, { "url", url } });
    set_current_url(std::string(url));
    return std::nullopt;
}

std::optional<std::string> RecordingPlatform::current_url()
{
    std::lock_guard lock(m_mutex);
    return m_current_url;
}

Platform::Failure RecordingPlatform::run_script(std::string_view code)
{
    record({ { "shell", "script" }, { "code", code } });
    return std::nullopt;
}

Platform::Failure RecordingPlatform::step(HistoryStep step)
{
    switch (step) {
    case HistoryStep::Back:
        return run_script("history.back()");
    case HistoryStep::Forward:
        return run_script("history.forward()");
    case HistoryStep::Reload:
        return run_script("location.reload()");
    }
    return std::nullopt;
}

bool RecordingPlatform::playing_audio()
{
    std::lock_guard lock(m_mutex);
    return m_playing_audio;
}

void RecordingPlatform::set_playing_audio(bool playing)
{
    std::lock_guard lock(m_mutex);
    m_playing_audio = playing;
}

Platform::Failure RecordingPlatform::clear_site_data()
{
    record({ { "shell", "clear_site_data" } });
    return std::nullopt;
}

void RecordingPlatform::set_youtube_restrict(YoutubeRestrict mode)
{
    std::lock_guard lock(m_mutex);
    m_youtube_restrict = mode;
}

std::optional<YoutubeRestrict> RecordingPlatform::youtube_restrict() const
{
    std::lock_guard lock(m_mutex);
    return m_youtube_restrict;
}

void RecordingPlatform::set_document_filter(std::string rules)
{
    std::lock_guard lock(m_mutex);
    m_document_filter = std::move(rules);
    m_document_filter_changes += 1;
}

std::string RecordingPlatform::document_filter() const
{
    std::lock_guard lock(m_mutex);
    return m_document_filter;
}

int RecordingPlatform::document_filter_changes() const
{
    std::lock_guard lock(m_mutex);
    return m_document_filter_changes;
}

void RecordingPlatform::set_title(std::string_view text) { record({ { "shell", "title" }, { "text", text } }); }

Platform::Failure RecordingPlatform::apply_layout(bool full)
{
    record({ { "shell", "layout" }, { "full", full } });
    return std::nullopt;
}

void RecordingPlatform::send_event(std::string_view name, const ordered_json& payload)
{
    record({ { "event", name }, { "payload", payload } });
}

Platform::Failure RecordingPlatform::open_outside(std::string_view url)
{
    record({ { "shell", "open" }, { "url", url } });
    return std::nullopt;
}

std::vector<ordered_json> RecordingPlatform::take()
{
    std::lock_guard lock(m_mutex);
    return std::exchange(m_lines, {});
}

void RecordingPlatform::set_current_url(std::optional<std::string> url)
{
    std::lock_guard lock(m_mutex);
    m_current_url = std::move(url);
}

} // namespace nestlane

namespace nestlane {

void RecordingPlatform::defer(std::function<void()> task)
{
    std::lock_guard lock(m_mutex);
    m_tasks.push_back(std::move(task));
}

void RecordingPlatform::run_deferred()
{
    for (;;) {
        std::vector<std::function<void()>> tasks;
        {
            std::lock_guard lock(m_mutex);
            tasks.swap(m_tasks);
        }
        if (tasks.empty())
            return;
        for (auto& task : tasks)
            task();
    }
}

} // namespace nestlane
