#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <variant>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>
#include <tl/expected.hpp>

#include "browser/browsing.hpp"
#include "browser/platform.hpp"
#include "rules/navigation.hpp"
#include "common/clock.hpp"
#include "common/guarded.hpp"
#include "records/file_records.hpp"
#include "records/records.hpp"
#include "store/settings.hpp"
#include "usage/usage.hpp"

namespace nestlane {

class Arguments;

// A command's answer: a JSON value, or a failure text (an error code or a descriptive text).
using Reply = tl::expected<nlohmann::ordered_json, std::string>;

// Self-update as the shell provides it. Both calls block on the network and the disk, so the
// shell runs them off the main thread.
class UpdateService {
public:
    virtual ~UpdateService() = default;
    // Null, or {"version": text} when a newer version is offered.
    virtual Reply check() = 0;
    // Null when nothing newer is offered; after a successful installation the program restarts.
    virtual Reply install() = 0;
};

enum class LoadPhase {
    Started,
    Finished,
};

// The core of the program: the records, the browsing state, the command surface, the content
// webview's handlers and the steps of the two background threads. It knows nothing of GTK; the
// shell, the tests and the command driver give it a Platform, a Clock and where its records are.
//
// Events are sent after every lock is released, and nothing of the records is called while
// another lock is held.
class App {
public:
    // The records as files in the data directory.
    App(const std::filesystem::path& data_directory, Platform& platform, const Clock& clock);
    App(std::unique_ptr<Records> records, Platform& platform, const Clock& clock);
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    // Runs one command. `caller` is the label of the webview the call came from.
    Reply dispatch(std::string_view command, const nlohmann::json& arguments, std::string_view caller);

    // The update commands (check_update, install_update) wait on the network. For them the
    // caller is checked here, and the work is handed back to be run on another thread; any other
    // answer (a refusal, or null when this build has no self-update) comes back at once.
    static bool is_update_command(std::string_view command);
    std::variant<Reply, std::function<Reply()>> update_command(std::string_view command, std::string_view caller);
    void set_update_service(std::shared_ptr<UpdateService> service) { m_updates = std::move(service); }

    // The content webview's handlers: a top-level navigation (true: let it proceed), a request for
    // a new window (never granted) and a page that started or finished loading.
    //
    // The engine asks about sub-frame navigations too and does not say which frame a navigation is
    // for. With FrameKnown::No a web address that would be blocked is let through here, to be
    // judged again when its response arrives for the main frame (FrameKnown::Main); sub-frames
    // inside a permitted page are not judged.
    enum class FrameKnown {
        Main,
        No,
    };
    bool on_navigation(std::string_view address, FrameKnown frame = FrameKnown::Main);
    void on_new_window(std::string_view address);
    void on_page_load(std::string_view address, LoadPhase phase);

    // Whether a top-level navigation to the address would go ahead as it is (no side effects).
    bool allows(std::string_view address);
    // The content webview's document filter for the list as it is now; the caller puts it in force.
    std::string document_filter();

    // One poll of the address watcher, with the address the content webview shows.
    void watch(std::optional<std::string> address);
    // Whether the watcher needs to ask the webview at all (a site is on screen).
    bool watching() const { return !m_browsing.interface_full.load(); }
    // One tick of the time keeper.
    void tick();

    // Window events.
    void window_resized();
    void window_focus_changed(bool focused);
    void window_closing();

    // Seconds of browsing left today, or nullopt without a limit.
    std::optional<uint64_t> time_left();

    Records& records() { return *m_records; }
    // The file backend's records, for tests that set them up directly; only with that backend.
    Guarded<Store>& store() { return file_records().store(); }
    Guarded<Usage>& usage() { return file_records().usage(); }
    FileRecords& files() { return file_records(); }
    BrowsingState& browsing() { return m_browsing; }
    bool interface_full() const { return m_browsing.interface_full.load(); }
    bool window_focused() const { return m_window_focused.load(); }

private:
    Reply get_state();
    Reply parent_command(std::string_view command, const Arguments& arguments, bool caller_ok);
    Reply open_site(const std::string& address);
    Reply navigate(const std::string& action);
    Reply search(const std::string& query);
    std::string today() const;
    static std::string filter_rules(const Data& data, ClosedHosts closed);
    // The document filter's rules for the records as they are now.
    std::string current_filter_rules();
    // The navigation rules' verdict for a top-level navigation, under the store lock.
    Verdict judge(const url::Url& address);
    // Asks the records for the administrator's policy again (unless that was a moment ago) and,
    // when it has changed, puts the document filter in step with it; true when it has changed.
    // Never on the window's thread: the records service may be slow to answer.
    bool follow_policy();
    // The refusal when the time rules allow nothing now for `site` (a domain key, or none for a
    // search): "time_up", "outside_hours" or "site_time_up", or the records' error.
    std::optional<Error> time_refusal(std::optional<std::string_view> site);
    // Ends the visit when the rule that ran out says so, with its event.
    void end_visit_for(const TimeVerdict& verdict);
    // "time_warning" {rule, seconds, site, hoursEnd} when the visit is within a warning threshold
    // of its end for the first time today.
    void send_time_warning(const TimeVerdict& verdict);
    FileRecords& file_records();
    // Whether the watcher lets the content webview stay on the address, under the store lock.
    bool permitted(const url::Url& address);
    // After a change of the list: ends the visit when the page shown has left it.
    void leave_page_no_longer_allowed();
    void count_block(const std::string& key);
    // After the records were read afresh: the document filter follows the list when it changed
    // (records that were out of reach at start, say).
    void filter_follows_records();
    // Hands the records' Restricted Mode to the shell when it differs from the one last handed.
    void youtube_follows_records();

    Platform& m_platform;
    std::shared_ptr<UpdateService> m_updates;
    const Clock& m_clock;
    std::unique_ptr<Records> m_records;
    std::mutex m_filter_lock;
    std::string m_filter_rules; // the rules last put in force
    std::optional<YoutubeRestrict> m_youtube_restrict; // the mode last handed to the shell, under m_filter_lock
    BrowsingState m_browsing;
    std::atomic<bool> m_window_focused { true };
    std::atomic<uint64_t> m_ticks { 0 }; // the time keeper's (tests also tick from their own thread)
    // When the administrator's policy was last asked for while browsing (under its lock).
    std::mutex m_policy_check_lock;
    std::optional<Clock::MonotonicTime> m_policy_checked;
    std::mutex m_warnings_lock;
    TimeWarnings m_warnings; // the warnings given today, under m_warnings_lock
};

} // namespace nestlane
