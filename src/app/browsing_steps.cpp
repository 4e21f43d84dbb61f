// The child's side of the core: the browsing commands, the content webview's handlers, and the
// steps of the address watcher and the time keeper. Threat: a child who wants to get out of the
// list. Every top-level navigation is judged by the navigation rules; what slips past the
// handlers (history tricks, script-made addresses) is caught by the watcher; and the time keeper
// ends a visit when the day's time is used up, whatever page is on screen.

#include "allowlist/address.hpp"
#include "app/app.hpp"
#include "app/replies.hpp"
#include "time/time_limit.hpp"
#include "common/config.hpp"
#include "common/text.hpp"
#include "rules/navigation.hpp"
#include "usage/date_key.hpp"

namespace nestlane {

using nlohmann::ordered_json;
using replies::refuse;

namespace {

constexpr uint64_t tick_seconds = 10;
constexpr uint64_t ticks_per_save = 6;
constexpr std::chrono::seconds block_repeat_window { 3 };

ordered_json refusal(const std::string& key, const std::string& address) { return { { "host", key }, { "url", address } }; }

// A refusal of the administrator's says so, so the screen offers no parent's PIN for it.
ordered_json refusal(const Verdict& verdict)
{
    ordered_json payload = refusal(verdict.key, verdict.url);
    if (verdict.by == Verdict::By::Administrator)
        payload["administrator"] = true;
    return payload;
}

} // namespace

std::optional<uint64_t> App::time_left()
{
    auto left = m_records->time_left();
    // Records that cannot be read give no time: nothing opens until they are back.
    return left ? *left : std::optional<uint64_t>(0);
}

std::optional<Error> App::time_refusal(std::optional<std::string_view> site)
{
    auto verdict = m_records->time_verdict(site);
    if (!verdict)
        return verdict.error();
    if (!verdict->time_up())
        return std::nullopt;
    switch (verdict->rule.value_or(TimeRule::Limit)) {
    case TimeRule::Hours:
        return Error::OutsideHours;
    case TimeRule::Site:
        return Error::SiteTimeUp;
    case TimeRule::Limit:
        break;
    }
    return Error::TimeUp;
}

void App::end_visit_for(const TimeVerdict& verdict)
{
    go_home(m_platform, m_browsing);
    // The day's allowance keeps its event as it always was; the hours and a site's cap have
    // events of their own, so an interface that knows only the first still ends the visit
    // calmly on it.
    switch (verdict.rule.value_or(TimeRule::Limit)) {
    case TimeRule::Hours: {
        ordered_json payload = ordered_json::object();
        payload["opens"] = verdict_to_json(verdict)["opens"];
        m_platform.send_event("outside_hours", payload);
        return;
    }
    case TimeRule::Site:
        m_platform.send_event("site_time_up", ordered_json { { "site", verdict.site_key } });
        return;
    case TimeRule::Limit:
        break;
    }
    m_platform.send_event("time_up", nullptr);
}

void App::count_block(const std::string& key) { m_records->add_refusal(key); }

Reply App::open_site(const std::string& address)
{
    auto parsed = url::parse(address);
    if (!parsed)
        return refuse(Error::AddressInvalid);
    // The list is read afresh: a copy whose records cannot be reached opens nothing.
    if (auto reachable = m_records->refresh(); !reachable)
        return refuse(reachable.error());
    filter_follows_records();
    bool allowed = false;
    std::optional<std::string> film;
    const std::vector<std::string> closed = m_records->closed_hosts();
    m_records->read([&](const Data& data) {
        allowed = is_allowed(*parsed, data.sites) && !is_closed(*parsed, closed);
        film = film_to_play(*parsed, data.sites);
    });
    // about:blank is allowed for the webview's own use, never as a site to open.
    if (!allowed || parsed->href() == "about:blank")
        return refuse(Error::NotInList);
    // The guide still opens when time is up; the next tick ends that visit like any other.
    if (!is_doc_page(*parsed)) {
        if (auto refused = time_refusal(domain_key(*parsed)))
            return refuse(*refused);
    }
    auto failure = show_page(m_platform, m_browsing, film ? player_address(*film) : std::string(parsed->href()));
    return replies::done(failure);
}

Reply App::navigate(const std::string& action)
{
    Platform::Failure failure;
    bool went_home = false;
    if (action == "back") {
        if (m_browsing.visits.lock()->position == 0) {
            failure = go_home(m_platform, m_browsing);
            went_home = true;
        } else {
            failure = m_platform.step(HistoryStep::Back);
        }
    } else if (action == "forward") {
        failure = m_platform.step(HistoryStep::Forward);
    } else if (action == "reload") {
        failure = m_platform.step(HistoryStep::Reload);
    } else if (action == "home") {
        failure = go_home(m_platform, m_browsing);
        went_home = true;
    }
    if (failure)
        return refuse(*failure);
    return ordered_json(went_home);
}

Reply App::search(const std::string& query)
{
    if (auto reachable = m_records->refresh(); !reachable)
        return refuse(reachable.error());
    bool search_off = true;
    m_records->read([&](const Data& data) { search_off = data.search_off; });
    if (search_off)
        return refuse(Error::SearchOff);
    std::string_view text = trim_white_space(query);
    if (text.empty())
        return ordered_json(nullptr);
    if (auto refused = time_refusal(std::nullopt))
        return refuse(*refused);
    *m_browsing.current_site.lock() = std::nullopt;
    auto failure = show_page(m_platform, m_browsing, search_address(text));
    return replies::done(failure);
}

bool App::on_navigation(std::string_view address, FrameKnown frame)
{
    auto parsed = url::parse(address);
    if (!parsed) {
        // The engine only hands over addresses it could read; one we cannot is refused all the same.
        const std::string text(address);
        count_block("");
        m_platform.send_event("blocked", refusal("", text));
        return false;
    }
    const Verdict verdict = judge(*parsed);
    if (frame == FrameKnown::No && verdict.by == Verdict::By::Administrator) {
        // A closed host may be a sub-frame's too, so it goes on to its response like any other;
        // but only with the document filter shutting it. The time keeper or the watcher may have
        // read a new policy a moment ago and not yet reached the window with its filter: it is
        // put in force here first (the shell installs the stricter stand-in at once).
        std::string rules = current_filter_rules();
        {
            std::lock_guard lock(m_filter_lock);
            m_filter_rules = rules;
        }
        m_platform.set_document_filter(std::move(rules));
    }
    if (frame == FrameKnown::No && verdict.kind == Verdict::Kind::Block && parsed) {
        // A web address may be a sub-frame's: its main-frame response is judged again. So may a
        // document a page makes itself (data and blob addresses), which also has a response.
        // Documents written into a frame (srcdoc) are only ever sub-frames.
        const auto scheme = parsed->scheme();
        if (scheme == "http" || scheme == "https" || scheme == "data" || scheme == "blob" || parsed->href() == "about:srcdoc")
            return true;
    }
    if (frame == FrameKnown::No && verdict.kind == Verdict::Kind::LoadInstead && film_embed_id(*parsed)) {
        // A film's embed address is what frames load, the player page's own frame first of all:
        // sending it to the player page would replace the page that holds the frame (the player
        // itself, again and again). As a top-level document it is judged at its response.
        return true;
    }
    switch (verdict.kind) {
    case Verdict::Kind::Allow:
        return true;
    case Verdict::Kind::LoadInstead:
        m_platform.defer([this, target = verdict.url] { show_page(m_platform, m_browsing, target); });
        return false;
    case Verdict::Kind::Block:
        count_block(verdict.key);
        m_platform.send_event("blocked", refusal(verdict));
        return false;
    case Verdict::Kind::Request:
        count_block(verdict.key);
        m_platform.send_event("request", refusal(verdict.key, verdict.url));
        return false;
    }
    return false;
}

bool App::follow_policy()
{
    constexpr std::chrono::seconds interval { 2 };
    const auto now = m_clock.monotonic_now();
    {
        std::lock_guard lock(m_policy_check_lock);
        if (m_policy_checked && now - *m_policy_checked < interval)
            return false;
        m_policy_checked = now;
    }
    auto changed = m_records->follow_policy();
    if (changed && !*changed)
        return false;
    filter_follows_records();
    // The policy changed but the records could not be read again: nothing opens until they can
    // be, and the child is told so rather than that the saved sites are not in the list.
    if (!changed) {
        go_home(m_platform, m_browsing);
        m_platform.send_event("records_unavailable", nullptr);
    }
    return true;
}

Verdict App::judge(const url::Url& address)
{
    Verdict verdict { Verdict::Kind::Block, {}, {} };
    const std::vector<std::string> closed = m_records->closed_hosts();
    m_records->read([&](const Data& data) {
        verdict = judge_navigation(address, data.sites, data.search_off ? SearchSwitch::Off : SearchSwitch::On, closed);
    });
    return verdict;
}

bool App::allows(std::string_view address)
{
    auto parsed = url::parse(address);
    return parsed && judge(*parsed).kind == Verdict::Kind::Allow;
}

void App::on_new_window(std::string_view address)
{
    // No window is ever made: a permitted pop-up opens in the content webview itself, and a
    // refused one is reported like any refused navigation.
    if (on_navigation(address))
        m_platform.defer([this, target = std::string(address)] { show_page(m_platform, m_browsing, target); });
}

void App::on_page_load(std::string_view address, LoadPhase phase)
{
    auto parsed = url::parse(address);
    std::string key = parsed ? domain_key(*parsed).value_or(std::string()) : std::string();
    std::string text = parsed ? std::string(parsed->href()) : std::string(address);
    if (phase == LoadPhase::Finished && !key.empty()) {
        // The guide's pages carry the program's name alone: the key is the ledger's, in English,
        // and the window title is read in the interface's language.
        const std::string product(config::product_name);
        m_platform.set_title(key == guide_key ? product : key + " \xc2\xb7 " + product);
        *m_browsing.current_site.lock() = key;
        m_browsing.visits.lock()->record(text);
    }
    m_platform.send_event("page", ordered_json { { "url", text }, { "host", key }, { "loading", phase == LoadPhase::Started } });
}

bool App::permitted(const url::Url& address)
{
    bool allowed = false;
    const std::vector<std::string> closed = m_records->closed_hosts();
    if (is_closed(address, closed))
        return false;
    m_records->read([&](const Data& data) {
        allowed = is_allowed(address, data.sites) || (!data.search_off && is_search_results_page(address));
    });
    // A saved search engine's results with their safe search turned down are refused however the
    // page got there. One without the pair at all came through no navigation (a navigation puts
    // the pair back before anything is asked for), so it stays.
    return allowed && safe_search_state(address) != SafeSearch::Loosened;
}

void App::leave_page_no_longer_allowed()
{
    // A parent has just changed the list or the search switch. A page of a site that has left the
    // list must not stay behind the interface (playing on, or there again at the next step back):
    // the visit ends. It was the parent's own change, so nothing is reported.
    std::optional<std::string> shown = m_platform.current_url();
    auto parsed = shown ? url::parse(*shown) : std::nullopt;
    if (!parsed || parsed->href() == "about:blank" || permitted(*parsed))
        return;
    go_home(m_platform, m_browsing);
}

void App::watch(std::optional<std::string> address)
{
    if (m_browsing.interface_full.load() || !address)
        return;
    // An administrator may change the policy while a child browses. It is asked for again here,
    // on the watcher's own thread and every two seconds at most, never while the window waits on
    // a navigation: a host just closed is shut at the next navigation after that (the document
    // filter follows), a page of it on screen is sent back below, and a block just lifted lets
    // the next navigation through.
    follow_policy();
    auto parsed = url::parse(*address);
    if (!parsed || (parsed->scheme() != "http" && parsed->scheme() != "https"))
        return;
    if (permitted(*parsed)) {
        *m_browsing.last_allowed_page.lock() = *parsed;
        return;
    }
    const std::string text(parsed->href());
    {
        auto last = m_browsing.last_block.lock();
        const auto now = m_clock.monotonic_now();
        // The same address again within 3 whole seconds is the same escape attempt: no second
        // event and no second count.
        if (*last && (*last)->address == text && now - (*last)->when < block_repeat_window)
            return;
        *last = LastBlock { text, now };
    }
    Verdict found { Verdict::Kind::Block, domain_key(*parsed).value_or(std::string()), text };
    if (is_closed(*parsed, m_records->closed_hosts()))
        found.by = Verdict::By::Administrator;
    const std::string& key = found.key;
    count_block(key);
    std::optional<url::Url> back = *m_browsing.last_allowed_page.lock();
    // The way back is judged again: its site may have left the list since it was recorded.
    if (back && permitted(*back))
        m_platform.load(back->href());
    else
        go_home(m_platform, m_browsing);
    m_platform.send_event("blocked", refusal(found));
}

void App::tick()
{
    const uint64_t tick_number = m_ticks.fetch_add(1) + 1;
    const bool site_on_screen = !m_browsing.interface_full.load();
    const std::optional<std::string> site = *m_browsing.current_site.lock();
    // A site counts while it is on screen in the focused window, and also while it plays sound
    // that can be heard (a film or music with the window in the background): listening is using
    // it. Behind the interface the content webview is muted and its films paused, so a page
    // there is not heard and costs nothing.
    const bool playing = site && m_platform.playing_audio();
    bool recorded = true;
    if (site && *site != guide_key && ((site_on_screen && m_window_focused.load()) || playing))
        recorded = m_records->add_seconds(*site, tick_seconds).has_value();
    if (tick_number % ticks_per_save == 0)
        m_records->save_usage();
    if (!recorded) {
        // The records cannot be reached: time that cannot be counted is not given, so the visit
        // ends and the interface says why.
        go_home(m_platform, m_browsing);
        m_platform.send_event("records_unavailable", nullptr);
        return;
    }
    // Nothing is held and nothing on screen: nothing to end (and the records service may rest).
    if (!site_on_screen && !site)
        return;
    // An administrator may change the policy while a child browses (see watch()); with the page
    // behind the interface the watcher rests, so the time keeper asks.
    follow_policy();
    // Records out of reach end the visit whether or not this tick counted anything. The rules
    // are asked for the site held, whose own cap then counts too (the guide has none).
    auto verdict = m_records->time_verdict(site && *site != guide_key ? std::optional<std::string_view>(*site) : std::nullopt);
    if (!verdict) {
        if (site) {
            go_home(m_platform, m_browsing);
            m_platform.send_event("records_unavailable", nullptr);
        }
        return;
    }
    if (!site_on_screen) {
        // A page may still be held behind the interface (a parent's screen, the blocked screen).
        // When the day's time is used up meanwhile (a parent lowered the limit, say), that visit
        // ends all the same, so nothing is left to play on once the interface shows the strip.
        if (site && verdict->time_up())
            end_visit_for(*verdict);
        return;
    }
    m_platform.send_event("time_left", verdict->seconds_left ? ordered_json(*verdict->seconds_left) : ordered_json(nullptr));
    if (verdict->time_up()) {
        end_visit_for(*verdict);
        return;
    }
    // A few minutes before the end the child is told, so that a game or a film can be finished.
    // The guide counts no time and is warned of nothing.
    if (site && *site != guide_key)
        send_time_warning(*verdict);
}

void App::send_time_warning(const TimeVerdict& verdict)
{
    std::optional<TimeWarning> warning;
    {
        std::lock_guard lock(m_warnings_lock);
        warning = m_warnings.update(verdict);
    }
    if (!warning)
        return;
    ordered_json payload = ordered_json::object();
    payload["rule"] = time_rule_name(warning->rule);
    payload["seconds"] = warning->threshold;
    payload["site"] = warning->site.empty() ? ordered_json(nullptr) : ordered_json(warning->site);
    payload["hoursEnd"] = warning->hours_end.empty() ? ordered_json(nullptr) : ordered_json(warning->hours_end);
    m_platform.send_event("time_warning", payload);
}

} // namespace nestlane
