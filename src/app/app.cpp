#include "app/app.hpp"

#include <algorithm>

#include "allowlist/address.hpp"
#include "app/arguments.hpp"
#include "app/outside_links.hpp"
#include "app/replies.hpp"
#include "time/time_limit.hpp"
#include "common/config.hpp"
#include "common/text.hpp"
#include "rules/document_filter.hpp"
#include "rules/navigation.hpp"
#include "store/pin.hpp"
#include "usage/date_key.hpp"

namespace nestlane {

using nlohmann::json;
using nlohmann::ordered_json;
using replies::done;
using replies::refuse;

namespace {

constexpr size_t max_page_texts_bytes = 20000;

} // namespace

App::App(const std::filesystem::path& data_directory, Platform& platform, const Clock& clock)
    : App(std::make_unique<FileRecords>(data_directory, clock), platform, clock)
{
}

App::App(std::unique_ptr<Records> records, Platform& platform, const Clock& clock)
    : m_platform(platform)
    , m_clock(clock)
    , m_records(std::move(records))
{
    // The records are read before anything else, so the rules the shell puts in force first are
    // already those of the list (a filter compiled for nothing and then for the list would cost
    // the start-up twice). Records out of reach now are asked again when the interface starts.
    (void)m_records->refresh();
    m_filter_rules = current_filter_rules();
    youtube_follows_records();
}

FileRecords& App::file_records()
{
    auto* files = dynamic_cast<FileRecords*>(m_records.get());
    if (!files)
        std::abort(); // a test that reaches for files while the records are elsewhere
    return *files;
}

std::string App::today() const { return date_key(m_clock.wall_now()); }

// ---------------------------------------------------------------------------------------------
// The command surface. Every command decodes its arguments first (a missing or mistyped one is
// refused with a text naming it, before anything else), then checks its caller, then for parent
// commands the PIN, then its own values, in that order.

Reply App::dispatch(std::string_view command, const json& arguments, std::string_view caller)
{
    try {
        Arguments args(command, arguments);
        // The caller check compares the calling webview's label with "ui". A refused call has
        // touched nothing yet.
        auto caller_ok = [&] { return caller == config::interface_label; };

        if (command == "get_state") {
            if (!caller_ok())
                return refuse(Error::NotAllowed);
            return get_state();
        }
        if (command == "set_first_pin") {
            auto pin = args.text("pin");
            if (!caller_ok())
                return refuse(Error::NotAllowed);
            return done(m_records->set_first_pin(pin));
        }
        if (command == "open_site") {
            auto address = args.text("url");
            if (!caller_ok())
                return refuse(Error::NotAllowed);
            return open_site(address);
        }
        if (command == "navigate") {
            auto action = args.text("action");
            if (!caller_ok())
                return refuse(Error::NotAllowed);
            return navigate(action);
        }
        if (command == "search") {
            auto query = args.text("query");
            if (!caller_ok())
                return refuse(Error::NotAllowed);
            return search(query);
        }
        if (command == "show_interface") {
            bool full = args.boolean("full");
            if (!caller_ok())
                return refuse(Error::NotAllowed);
            m_browsing.interface_full.store(full);
            return done(m_platform.apply_layout(full));
        }
        if (command == "set_page_texts") {
            auto texts = args.text("texts");
            if (!caller_ok() || texts.size() > max_page_texts_bytes)
                return refuse(Error::NotAllowed);
            return ordered_json(nullptr);
        }
        static constexpr std::string_view parent_commands[] = {
            "check_pin", "change_pin", "add_site", "remove_site", "reorder_sites", "set_site_image",
            "set_language", "set_search_enabled", "set_youtube_restrict", "set_daily_limit", "add_extra_time", "set_weekday_limits", "set_hours",
            "set_site_limit", "grant_time", "get_report",
            "clear_report", "clear_site_data", "open_outside",
        };
        for (std::string_view name : parent_commands) {
            if (command == name)
                return parent_command(command, args, caller_ok());
        }
        if (is_update_command(command)) {
            auto work = update_command(command, caller);
            if (auto* answer = std::get_if<Reply>(&work))
                return *answer;
            return std::get<std::function<Reply()>>(work)();
        }
        return refuse("unknown command: " + std::string(command));
    } catch (const ArgumentError& error) {
        return refuse(std::string(error.what()));
    }
}

Reply App::parent_command(std::string_view command, const Arguments& args, bool caller_ok)
{
    const std::string pin = args.text("pin");
    // Decode every argument before anything else happens.
    std::string new_pin, name, address, key, link;
    std::optional<std::string> image, language;
    std::optional<bool> exact;
    std::vector<std::string> keys;
    bool enabled = false;
    std::optional<uint32_t> limit;
    uint32_t minutes = 0;
    int64_t days = 0;
    Result<WeekdayLimits> week_limits = WeekdayLimits {};
    Result<WeekHours> week_hours = WeekHours {};
    std::optional<TimeRule> rule;
    YoutubeRestrict youtube = YoutubeRestrict::Strict;
    if (command == "change_pin") {
        new_pin = args.text("newPin");
    } else if (command == "add_site") {
        name = args.text("name");
        address = args.text("address");
        exact = args.boolean_or_null("exact");
    } else if (command == "remove_site") {
        key = args.text("domain");
    } else if (command == "reorder_sites") {
        keys = args.texts("domains");
    } else if (command == "set_site_image") {
        key = args.text("domain");
        image = args.text_or_null("image");
    } else if (command == "set_language") {
        language = args.text_or_null("language");
    } else if (command == "set_search_enabled") {
        enabled = args.boolean("enabled");
    } else if (command == "set_youtube_restrict") {
        const std::string mode_name = args.text("mode");
        auto mode = youtube_restrict_from_name(mode_name);
        if (!mode)
            throw ArgumentError("command set_youtube_restrict: argument mode must be \"strict\", \"moderate\" or \"off\"");
        youtube = *mode;
    } else if (command == "set_daily_limit") {
        limit = args.unsigned32_or_null("minutes");
    } else if (command == "add_extra_time") {
        minutes = args.unsigned32("minutes");
    } else if (command == "set_weekday_limits") {
        // The object is read now; a value out of range is answered after the PIN check.
        week_limits = weekday_limits_from_json(args.object("limits"));
    } else if (command == "set_hours") {
        week_hours = hours_from_json(args.object("hours"));
    } else if (command == "set_site_limit") {
        key = args.text("domain");
        limit = args.unsigned32_or_null("minutes");
    } else if (command == "grant_time") {
        const std::string rule_name = args.text("rule");
        rule = time_rule_from_name(rule_name);
        if (!rule)
            throw ArgumentError("command grant_time: argument rule must be \"limit\", \"hours\" or \"site\"");
        key = rule == TimeRule::Site ? args.text("domain") : std::string();
        minutes = args.unsigned32("minutes");
    } else if (command == "get_report") {
        days = args.integer("days");
    } else if (command == "open_outside") {
        link = args.text("link");
    }
    if (!caller_ok)
        return refuse(Error::NotAllowed);

    // Every check of the PIN and every change of the records happens in the records backend,
    // which checks the PIN first and then the values.
    Records& records = *m_records;
    const PageScope scope = exact.value_or(false) ? PageScope::ThisPageOnly : PageScope::WholeSite;
    if (command == "change_pin")
        return done(records.change_pin(pin, new_pin));
    if (command == "check_pin")
        return done(records.check_pin(pin));
    // A change of the list or the search switch reaches the document filter before the answer,
    // so the interface's next load already meets the new list. A failed save keeps the change in
    // memory, where the rules read it, so the filter follows it as well.
    if (command == "add_site" || command == "remove_site" || command == "set_search_enabled") {
        Reply reply;
        if (command == "add_site") {
            auto site = records.add_site(pin, name, address, scope);
            reply = site ? Reply(std::move(*site)) : refuse(site.error());
        } else if (command == "remove_site") {
            reply = done(records.remove_site(pin, key));
        } else {
            reply = done(records.set_search(pin, enabled));
        }
        // A refused change (the PIN, a value) has changed nothing; a failed save keeps the change.
        if (!reply && reply.error() != error_code(Error::SaveFailed))
            return reply;
        m_platform.set_document_filter(document_filter());
        leave_page_no_longer_allowed();
        return reply;
    }
    if (command == "reorder_sites")
        return done(records.reorder_sites(pin, keys));
    if (command == "set_site_image")
        return done(records.set_site_image(pin, key, std::move(image)));
    if (command == "set_language")
        return done(records.set_language(pin, std::move(language)));
    if (command == "set_youtube_restrict") {
        Reply reply = done(records.set_youtube(pin, youtube));
        // As with the list, a failed save keeps the change in memory, and the webview follows it.
        if (reply || reply.error() == error_code(Error::SaveFailed))
            youtube_follows_records();
        return reply;
    }
    if (command == "set_daily_limit")
        return done(records.set_daily_limit(pin, limit));
    if (command == "add_extra_time")
        return done(records.add_extra_time(pin, minutes));
    if (command == "set_weekday_limits" || command == "set_hours") {
        const bool limits = command == "set_weekday_limits";
        const auto fault = limits ? (week_limits ? std::nullopt : std::optional(week_limits.error()))
                                  : (week_hours ? std::nullopt : std::optional(week_hours.error()));
        if (fault) {
            // The PIN first, as for every parent command, then the values.
            if (auto verified = records.check_pin(pin); !verified)
                return refuse(verified.error());
            return refuse(*fault);
        }
        return done(limits ? records.set_weekday_limits(pin, *week_limits) : records.set_hours(pin, *week_hours));
    }
    if (command == "set_site_limit")
        return done(records.set_site_limit(pin, key, limit));
    if (command == "grant_time")
        return done(records.grant_time(pin, *rule, key, minutes));
    if (command == "get_report") {
        auto report = records.report(pin, days);
        if (!report)
            return refuse(report.error());
        return std::move(*report);
    }
    if (command == "clear_report")
        return done(records.clear_report(pin));
    // The rest act on the webviews and the world outside; the PIN is checked first all the same.
    if (auto verified = records.check_pin(pin); !verified)
        return refuse(verified.error());
    if (command == "clear_site_data")
        return done(m_platform.clear_site_data());
    if (command == "open_outside") {
        auto target = outside_link(link);
        if (!target)
            return refuse(Error::NotAllowed);
        return done(m_platform.open_outside(*target));
    }
    return refuse("unknown command: " + std::string(command));
}

Reply App::get_state()
{
    ordered_json state = ordered_json::object();
    // A copy whose records cannot be reached shows no list and opens nothing until they can.
    const Status refreshed = m_records->refresh();
    const bool reachable = refreshed.has_value();
    if (reachable)
        filter_follows_records();
    // The week's rules, the hours and the sites' caps are shown only where the parent uses one of
    // them, so the record keeps its earlier form for everyone else.
    bool week_rules = false;
    ordered_json weekday_limits;
    ordered_json hours;
    m_records->read([&](const Data& data) {
        const auto named = [](const auto& entry) { return entry.has_value(); };
        week_rules = std::ranges::any_of(data.weekday_limits, named) || std::ranges::any_of(data.hours, named)
            || std::any_of(data.sites.begin(), data.sites.end(), [](const Site& site) { return site.daily_minutes.has_value(); });
        weekday_limits = weekday_limits_to_json(data.weekday_limits);
        hours = hours_to_json(data.hours);
        ordered_json sites = ordered_json::array();
        for (const Site& site : data.sites)
            sites.push_back(site_to_json(site));
        state["sites"] = std::move(sites);
        state["hasPin"] = data.pin_hash.has_value();
        state["language"] = data.language ? ordered_json(*data.language) : ordered_json(nullptr);
        state["lockedSeconds"] = 0; // filled in below, outside the records' lock
        state["dailyLimit"] = data.daily_limit ? ordered_json(*data.daily_limit) : ordered_json(nullptr);
        state["timeLeft"] = nullptr;
        state["searchEnabled"] = !data.search_off;
        state["youtubeRestrict"] = youtube_restrict_name(data.youtube);
        state["mobile"] = false;
    });
    state["lockedSeconds"] = m_records->locked_seconds();
    auto verdict = m_records->time_verdict(std::nullopt);
    state["timeLeft"] = verdict && verdict->seconds_left ? ordered_json(*verdict->seconds_left) : ordered_json(nullptr);
    // An administrator's ceilings on time count as rules in use: the child's screens need the
    // verdict's opening time and reason for them too.
    auto policy = reachable ? m_records->policy() : std::nullopt;
    if (policy) {
        const ordered_json& ceilings = *policy;
        week_rules = week_rules || !ceilings.value("dailyLimit", ordered_json()).is_null()
            || !ceilings.value("weekdayLimits", ordered_json::object()).empty() || !ceilings.value("hours", ordered_json::object()).empty();
    }
    if (week_rules && verdict) {
        ordered_json time = verdict_to_json(*verdict);
        time["weekdayLimits"] = std::move(weekday_limits);
        time["hours"] = std::move(hours);
        state["time"] = std::move(time);
    }
    // Members of later versions, each only where it applies, so the record keeps its earlier form
    // everywhere else.
    if (policy)
        state["policy"] = std::move(*policy);
    if (!reachable)
        state["recordsUnavailable"] = true;
    // The administrator's policy cannot be read: nothing opens until it is fixed.
    if (!reachable && refreshed.error() == Error::PolicyInvalid)
        state["policyInvalid"] = true;
    return state;
}

std::string App::filter_rules(const Data& data, ClosedHosts closed)
{
    return document_filter_rules(data.sites, data.search_off ? SearchSwitch::Off : SearchSwitch::On, closed);
}

std::string App::current_filter_rules()
{
    std::string rules;
    const std::vector<std::string> closed = m_records->closed_hosts();
    m_records->read([&](const Data& data) { rules = filter_rules(data, closed); });
    return rules;
}

std::string App::document_filter()
{
    std::string rules = current_filter_rules();
    std::lock_guard lock(m_filter_lock);
    m_filter_rules = rules;
    return rules;
}

void App::youtube_follows_records()
{
    YoutubeRestrict mode = YoutubeRestrict::Strict;
    m_records->read([&](const Data& data) { mode = data.youtube; });
    {
        std::lock_guard lock(m_filter_lock);
        if (m_youtube_restrict == mode)
            return;
        m_youtube_restrict = mode;
    }
    m_platform.set_youtube_restrict(mode);
}

void App::filter_follows_records()
{
    youtube_follows_records();
    std::string rules = current_filter_rules();
    {
        std::lock_guard lock(m_filter_lock);
        if (rules == m_filter_rules)
            return;
        m_filter_rules = rules;
    }
    m_platform.set_document_filter(std::move(rules));
}

void App::window_resized() { m_platform.apply_layout(m_browsing.interface_full.load()); }

void App::window_focus_changed(bool focused) { m_window_focused.store(focused); }

void App::window_closing() { m_records->save_usage(); }

bool App::is_update_command(std::string_view command) { return command == "check_update" || command == "install_update"; }

std::variant<Reply, std::function<Reply()>> App::update_command(std::string_view command, std::string_view caller)
{
    if (caller != config::interface_label)
        return Reply(tl::unexpected(std::string(error_code(Error::NotAllowed))));
    // A build or an install without self-update offers nothing and asks nobody.
    if (!m_updates)
        return Reply(ordered_json(nullptr));
    std::shared_ptr<UpdateService> service = m_updates;
    if (command == "check_update")
        return std::function<Reply()>([service] { return service->check(); });
    return std::function<Reply()>([service] { return service->install(); });
}

} // namespace nestlane
