#include "records/service_calls.hpp"

#include "records/account_folders.hpp"
#include "records/file_records.hpp"
#include "usage/date_key.hpp"

namespace nestlane {

using nlohmann::json;

const char* const records_introspection_xml = R"(<node>
  <interface name="app.nestlane.Records1">
    <method name="GetSettings">
      <arg direction="out" name="settings" type="s"/>
      <arg direction="out" name="locked_seconds" type="u"/>
    </method>
    <method name="TimeLeft">
      <arg direction="out" name="limited" type="b"/>
      <arg direction="out" name="seconds" type="t"/>
    </method>
    <method name="GetPolicy">
      <arg direction="out" name="policy" type="s"/>
    </method>
    <method name="TimeState">
      <arg direction="in" name="site" type="s"/>
      <arg direction="out" name="verdict" type="s"/>
    </method>
    <method name="SetFirstPin">
      <arg direction="in" name="pin" type="s"/>
    </method>
    <method name="CheckPin">
      <arg direction="in" name="pin" type="s"/>
    </method>
    <method name="ChangePin">
      <arg direction="in" name="pin" type="s"/>
      <arg direction="in" name="new_pin" type="s"/>
    </method>
    <method name="AddSite">
      <arg direction="in" name="pin" type="s"/>
      <arg direction="in" name="name" type="s"/>
      <arg direction="in" name="address" type="s"/>
      <arg direction="in" name="exact" type="b"/>
      <arg direction="out" name="site" type="s"/>
    </method>
    <method name="RemoveSite">
      <arg direction="in" name="pin" type="s"/>
      <arg direction="in" name="key" type="s"/>
    </method>
    <method name="ReorderSites">
      <arg direction="in" name="pin" type="s"/>
      <arg direction="in" name="keys" type="as"/>
    </method>
    <method name="SetSiteImage">
      <arg direction="in" name="pin" type="s"/>
      <arg direction="in" name="key" type="s"/>
      <arg direction="in" name="image" type="s"/>
    </method>
    <method name="SetLanguage">
      <arg direction="in" name="pin" type="s"/>
      <arg direction="in" name="language" type="s"/>
    </method>
    <method name="SetSearchEnabled">
      <arg direction="in" name="pin" type="s"/>
      <arg direction="in" name="enabled" type="b"/>
    </method>
    <method name="SetYoutubeRestrict">
      <arg direction="in" name="pin" type="s"/>
      <arg direction="in" name="mode" type="s"/>
    </method>
    <method name="SetDailyLimit">
      <arg direction="in" name="pin" type="s"/>
      <arg direction="in" name="minutes" type="u"/>
    </method>
    <method name="AddExtraTime">
      <arg direction="in" name="pin" type="s"/>
      <arg direction="in" name="minutes" type="u"/>
    </method>
    <method name="SetWeekdayLimits">
      <arg direction="in" name="pin" type="s"/>
      <arg direction="in" name="limits" type="s"/>
    </method>
    <method name="SetHours">
      <arg direction="in" name="pin" type="s"/>
      <arg direction="in" name="hours" type="s"/>
    </method>
    <method name="SetSiteLimit">
      <arg direction="in" name="pin" type="s"/>
      <arg direction="in" name="key" type="s"/>
      <arg direction="in" name="minutes" type="u"/>
    </method>
    <method name="GrantTime">
      <arg direction="in" name="pin" type="s"/>
      <arg direction="in" name="rule" type="s"/>
      <arg direction="in" name="key" type="s"/>
      <arg direction="in" name="minutes" type="u"/>
    </method>
    <method name="GetReport">
      <arg direction="in" name="pin" type="s"/>
      <arg direction="in" name="days" type="x"/>
      <arg direction="out" name="report" type="s"/>
    </method>
    <method name="ClearReport">
      <arg direction="in" name="pin" type="s"/>
    </method>
    <method name="AddSeconds">
      <arg direction="in" name="key" type="s"/>
      <arg direction="in" name="seconds" type="u"/>
    </method>
    <method name="RecordRefusal">
      <arg direction="in" name="key" type="s"/>
    </method>
    <method name="Import">
      <arg direction="in" name="settings" type="s"/>
      <arg direction="in" name="usage" type="s"/>
    </method>
  </interface>
</node>
)";

namespace {

// A reply's JSON as the text the bus carries (bad UTF-8 from a file replaced, never thrown on).
std::string as_text(const nlohmann::ordered_json& value)
{
    return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// The arguments of one call, read in order; a missing or mistyped one ends the call.
class Reader {
public:
    explicit Reader(const json& arguments)
        : m_arguments(arguments)
    {
    }
    bool ok() const { return m_ok; }
    bool finished() const { return m_ok && m_arguments.is_array() && m_next == m_arguments.size(); }

    std::string text()
    {
        const json* value = next();
        if (!value || !value->is_string())
            return fail_with(std::string());
        return value->get<std::string>();
    }
    bool boolean()
    {
        const json* value = next();
        if (!value || !value->is_boolean())
            return fail_with(false);
        return value->get<bool>();
    }
    uint32_t unsigned32()
    {
        const json* value = next();
        if (!value || !value->is_number_unsigned() || value->get<uint64_t>() > UINT32_MAX)
            return fail_with(uint32_t { 0 });
        return static_cast<uint32_t>(value->get<uint64_t>());
    }
    int64_t integer()
    {
        const json* value = next();
        if (!value || !value->is_number_integer())
            return fail_with(int64_t { 0 });
        return value->get<int64_t>();
    }
    std::vector<std::string> texts()
    {
        const json* value = next();
        std::vector<std::string> out;
        if (!value || !value->is_array())
            return fail_with(out);
        for (const json& item : *value) {
            if (!item.is_string())
                return fail_with(std::vector<std::string>());
            out.push_back(item.get<std::string>());
        }
        return out;
    }

private:
    const json* next()
    {
        if (!m_ok || !m_arguments.is_array() || m_next >= m_arguments.size())
            return nullptr;
        return &m_arguments[m_next++];
    }
    template <typename T>
    T fail_with(T value)
    {
        m_ok = false;
        return value;
    }

    const json& m_arguments;
    size_t m_next = 0;
    bool m_ok = true;
};

ServiceAnswer refused(std::string_view code, std::string message)
{
    return tl::unexpected(ServiceFailure { std::string(code), std::move(message) });
}

ServiceAnswer refused(Error error) { return tl::unexpected(ServiceFailure { std::string(error_code(error)), std::string(error_code(error)) }); }

ServiceAnswer invalid(std::string_view method)
{
    return tl::unexpected(ServiceFailure { "invalid_arguments", "wrong arguments for " + std::string(method) });
}

ServiceAnswer answer(const Status& status)
{
    if (!status)
        return refused(status.error());
    return json::array();
}

// The settings as the service hands them out: the settings file's form, with the PIN hash left
// out (an empty text says that a PIN is set).
std::string settings_without_hash(const Data& data)
{
    Data copy = data;
    if (copy.pin_hash)
        copy.pin_hash = std::string();
    return serialize_settings(copy);
}

// The records an earlier version kept in the account's home folder, handed over once by the
// program. They were what that version trusted, so taking them gives the caller nothing it could
// not have had before; but only while the service holds nothing for the caller (no PIN, no site),
// so no one can replace a parent's records this way. They are read as strictly as the service's
// own files, and the settings must hold a PIN, or the import would open the welcome screen's
// first-PIN offer just the same.
ServiceAnswer import_records(FileRecords& records, const std::string& settings_text, const std::string& usage_text)
{
    auto settings = parse_settings(settings_text);
    if (!settings)
        return refused(import_invalid_code, "the settings are not a valid settings file");
    if (!settings->pin_hash || !settings->pin_hash->starts_with("$argon2"))
        return refused(import_invalid_code, "the settings hold no PIN");
    std::optional<UsageDays> days = UsageDays {};
    if (!usage_text.empty())
        days = parse_usage(usage_text);
    if (!days)
        return refused(import_invalid_code, "the usage is not a valid ledger");
    {
        auto store = records.store().lock();
        const Data& held = store->data();
        if (held.pin_hash || !held.sites.empty())
            return refused(import_refused_code, "this account's records are already kept here");
        store->data() = std::move(*settings);
        if (!store->save()) {
            // Nothing half done: the settings file was not replaced, and the next call reads it.
            return refused(Error::SaveFailed);
        }
    }
    // Time this account already counted here (the guide, before any PIN) is kept beside the
    // imported days: the ledger only ever grows.
    auto usage = records.usage().lock();
    usage->add_all(*days);
    usage->save();
    if (usage->dirty())
        return refused(Error::SaveFailed);
    return json::array();
}

} // namespace

ServiceCalls::ServiceCalls(std::filesystem::path root, const Clock& clock, std::filesystem::path policies, uid_t policy_owner)
    : m_root(std::move(root))
    , m_clock(clock)
    , m_policy(std::make_unique<PolicySource>(std::move(policies), policy_owner))
{
}

ServiceAnswer ServiceCalls::call(uint32_t uid, std::string_view method, const json& arguments) const
{
    // Every call reads the account's files afresh and writes what it changes before it answers:
    // the service keeps nothing of an account in memory, so a reset or a restart between two
    // calls loses nothing and a crash leaves nothing half done.
    // The administrator's policy first: one that cannot be used stops everything, so nothing is
    // ever decided without it.
    auto policy = m_policy->current();
    {
        std::lock_guard lock(m_report_lock);
        const std::string reported = policy ? std::string() : policy.error().text();
        if (reported != m_reported && !reported.empty())
            std::fprintf(stderr, "nestlane-records: the policy is refused, every call is answered with policy_invalid: %s\n", reported.c_str());
        m_reported = reported;
    }
    if (!policy)
        return refused(error_code(Error::PolicyInvalid), policy.error().text());
    FileRecords records(account_folder(m_root, uid), m_clock, KeptLockout::InFile);
    records.set_policy(*policy);
    Reader in(arguments);
    auto checked = [&](auto&& run) -> ServiceAnswer {
        if (!in.finished())
            return invalid(method);
        return run();
    };

    if (method == "GetSettings") {
        return checked([&] {
            std::string text;
            records.read([&](const Data& data) { text = settings_without_hash(data); });
            return ServiceAnswer(json::array({ text, records.locked_seconds() }));
        });
    }
    if (method == "GetPolicy") {
        return checked([&] {
            const std::string text = *policy ? as_text(policy_summary(**policy)) : std::string("null");
            return ServiceAnswer(json::array({ text }));
        });
    }
    if (method == "TimeLeft") {
        return checked([&] {
            auto left = records.time_left();
            return ServiceAnswer(json::array({ left->has_value(), left->value_or(0) }));
        });
    }
    if (method == "TimeState") {
        auto site = in.text();
        return checked([&] {
            if (site.size() > max_ledger_key_bytes)
                return invalid(method);
            // An empty text: no site on screen. The day and the hour are the service's own.
            auto verdict = records.time_verdict(site.empty() ? std::nullopt : std::optional<std::string_view>(site));
            if (!verdict)
                return refused(verdict.error());
            return ServiceAnswer(json::array({ as_text(verdict_to_json(*verdict)) }));
        });
    }
    if (method == "SetFirstPin") {
        auto pin = in.text();
        return checked([&] { return answer(records.set_first_pin(pin)); });
    }
    if (method == "CheckPin") {
        auto pin = in.text();
        return checked([&] { return answer(records.check_pin(pin)); });
    }
    if (method == "ChangePin") {
        auto pin = in.text();
        auto new_pin = in.text();
        return checked([&] { return answer(records.change_pin(pin, new_pin)); });
    }
    if (method == "AddSite") {
        auto pin = in.text();
        auto name = in.text();
        auto address = in.text();
        bool exact = in.boolean();
        return checked([&] {
            auto site = records.add_site(pin, name, address, exact ? PageScope::ThisPageOnly : PageScope::WholeSite);
            if (!site)
                return refused(site.error());
            return ServiceAnswer(json::array({ as_text(*site) }));
        });
    }
    if (method == "RemoveSite") {
        auto pin = in.text();
        auto key = in.text();
        return checked([&] { return answer(records.remove_site(pin, key)); });
    }
    if (method == "ReorderSites") {
        auto pin = in.text();
        auto keys = in.texts();
        return checked([&] { return answer(records.reorder_sites(pin, keys)); });
    }
    if (method == "SetSiteImage") {
        auto pin = in.text();
        auto key = in.text();
        auto image = in.text();
        // The bus has no "nothing": an empty text takes the picture away.
        return checked([&] { return answer(records.set_site_image(pin, key, image.empty() ? std::nullopt : std::optional(image))); });
    }
    if (method == "SetLanguage") {
        auto pin = in.text();
        auto language = in.text();
        // An empty text: the system's language.
        return checked([&] { return answer(records.set_language(pin, language.empty() ? std::nullopt : std::optional(language))); });
    }
    if (method == "SetSearchEnabled") {
        auto pin = in.text();
        bool enabled = in.boolean();
        return checked([&] { return answer(records.set_search(pin, enabled)); });
    }
    if (method == "SetYoutubeRestrict") {
        auto pin = in.text();
        auto name = in.text();
        return checked([&] {
            // The program sends only the three names; anything else is no call of its own.
            auto mode = youtube_restrict_from_name(name);
            if (!mode)
                return answer(records.check_pin(pin).and_then([]() -> Status { return fail(Error::NotAllowed); }));
            return answer(records.set_youtube(pin, *mode));
        });
    }
    if (method == "SetDailyLimit") {
        auto pin = in.text();
        uint32_t minutes = in.unsigned32();
        // 0 minutes: no limit (no limit is ever that short).
        return checked([&] { return answer(records.set_daily_limit(pin, minutes == 0 ? std::nullopt : std::optional(minutes))); });
    }
    if (method == "AddExtraTime") {
        auto pin = in.text();
        uint32_t minutes = in.unsigned32();
        return checked([&] { return answer(records.add_extra_time(pin, minutes)); });
    }
    if (method == "SetWeekdayLimits" || method == "SetHours") {
        auto pin = in.text();
        auto text = in.text();
        return checked([&] {
            // The rules travel as the settings file writes them; a text that is not JSON is a
            // value out of range like any other.
            const bool limits = method == "SetWeekdayLimits";
            auto parsed = json::parse(text, nullptr, /*allow_exceptions=*/false);
            if (limits) {
                auto week = weekday_limits_from_json(parsed);
                if (!week)
                    return answer(records.check_pin(pin).and_then([&]() -> Status { return fail(week.error()); }));
                return answer(records.set_weekday_limits(pin, *week));
            }
            auto week = hours_from_json(parsed);
            if (!week)
                return answer(records.check_pin(pin).and_then([&]() -> Status { return fail(week.error()); }));
            return answer(records.set_hours(pin, *week));
        });
    }
    if (method == "SetSiteLimit") {
        auto pin = in.text();
        auto key = in.text();
        uint32_t minutes = in.unsigned32();
        // 0 minutes: no cap (no cap is ever that short).
        return checked([&] { return answer(records.set_site_limit(pin, key, minutes == 0 ? std::nullopt : std::optional(minutes))); });
    }
    if (method == "GrantTime") {
        auto pin = in.text();
        auto rule_name = in.text();
        auto key = in.text();
        uint32_t minutes = in.unsigned32();
        return checked([&] {
            const auto rule = time_rule_from_name(rule_name);
            if (!rule)
                return invalid(method);
            return answer(records.grant_time(pin, *rule, key, minutes));
        });
    }
    if (method == "GetReport") {
        auto pin = in.text();
        int64_t days = in.integer();
        return checked([&] {
            auto report = records.report(pin, days);
            if (!report)
                return refused(report.error());
            return ServiceAnswer(json::array({ as_text(*report) }));
        });
    }
    if (method == "ClearReport") {
        auto pin = in.text();
        return checked([&] { return answer(records.clear_report(pin)); });
    }
    if (method == "AddSeconds" || method == "RecordRefusal") {
        auto key = in.text();
        uint32_t seconds = method == "AddSeconds" ? in.unsigned32() : 0;
        return checked([&] {
            if (key.size() > max_ledger_key_bytes || seconds > max_seconds_per_call)
                return invalid(method);
            std::string counted_key = key;
            {
                // A day holds at most so many sites. Past that a new site's refusals are not
                // recorded, and its seconds count under one key for all the rest: time is never
                // dropped, or a caller could fill the day first and browse uncounted after.
                auto usage = records.usage().lock();
                auto day = usage->days().find(date_key(m_clock.wall_now()));
                if (day != usage->days().end() && !day->second.seconds.contains(key) && !day->second.blocked.contains(key)
                    && day->second.seconds.size() + day->second.blocked.size() >= max_ledger_keys_per_day) {
                    if (method == "RecordRefusal")
                        return ServiceAnswer(json::array());
                    counted_key = std::string(ledger_overflow_key);
                }
            }
            if (method == "AddSeconds")
                (void)records.add_seconds(counted_key, seconds);
            else
                records.add_refusal(counted_key);
            records.save_usage();
            // Time that could not be written down is not given: the program ends the visit.
            if (records.usage().lock()->dirty())
                return refused(Error::SaveFailed);
            return ServiceAnswer(json::array());
        });
    }
    if (method == "Import") {
        auto settings = in.text();
        auto ledger = in.text();
        return checked([&] { return import_records(records, settings, ledger); });
    }
    return tl::unexpected(ServiceFailure { "unknown_method", "no method " + std::string(method) });
}

} // namespace nestlane
