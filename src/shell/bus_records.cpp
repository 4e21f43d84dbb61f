#include "shell/bus_records.hpp"

#include <algorithm>

#include "records/home_records.hpp"
#include "records/service_calls.hpp"

namespace nestlane::shell {

namespace {

// Long enough for the bus to start the service and for a PIN hash to be checked, short enough
// that an interface waiting on a service that hangs is not frozen for long.
constexpr int call_timeout_ms = 10000;

const std::string bus_name(records_bus_name);
const std::string object_path(records_object_path);
const std::string interface_name(records_interface);

struct VariantDeleter {
    void operator()(GVariant* value) const { g_variant_unref(value); }
};
using OwnedVariant = std::unique_ptr<GVariant, VariantDeleter>;

// A text as the bus carries it: valid UTF-8 without NUL bytes. Anything else (which the
// interface cannot send) is sent with its faults replaced, so it can only ever be refused.
std::string bus_text(std::string_view text)
{
    std::string out(text);
    for (char& byte : out) {
        if (byte == '\0')
            byte = '?';
    }
    if (g_utf8_validate(out.data(), static_cast<gssize>(out.size()), nullptr))
        return out;
    gchar* valid = g_utf8_make_valid(out.data(), static_cast<gssize>(out.size()));
    out = valid;
    g_free(valid);
    return out;
}

std::string text_of(GVariant* reply)
{
    const char* text = nullptr;
    g_variant_get(reply, "(&s)", &text);
    return text ? text : "";
}

// The hosts a policy summary closes (its "blocked").
std::vector<std::string> closed_in(const std::optional<nlohmann::ordered_json>& policy)
{
    std::vector<std::string> closed;
    if (!policy)
        return closed;
    auto found = policy->find("blocked");
    if (found == policy->end() || !found->is_array())
        return closed;
    for (const auto& host : *found) {
        if (host.is_string())
            closed.push_back(host.get<std::string>());
    }
    return closed;
}

} // namespace

BusRecords::BusRecords(std::filesystem::path home_folder)
    : m_home_folder(std::move(home_folder))
{
}

BusRecords::~BusRecords()
{
    {
        std::lock_guard lock(m_first_read_lock);
        if (m_first_read.valid())
            m_first_read.wait();
    }
    if (m_connection)
        g_object_unref(m_connection);
}

GDBusConnection* BusRecords::connection()
{
    std::lock_guard lock(m_connection_lock);
    if (m_connection && g_dbus_connection_is_closed(m_connection))
        g_clear_object(&m_connection);
    if (!m_connection) {
        // A connection of our own, not the shared one: the shared one ends the whole program when
        // the bus goes away, and a copy whose records are gone must stay up and say so.
        GError* error = nullptr;
#if NESTLANE_RECORDS_SERVICE
        // An installed copy takes the system bus's fixed address, never DBUS_SYSTEM_BUS_ADDRESS:
        // the account's environment could point that at a bus with a records service of its own.
        gchar* address = g_strdup("unix:path=/run/dbus/system_bus_socket");
#else
        gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SYSTEM, nullptr, &error);
#endif
        if (address) {
            m_connection = g_dbus_connection_new_for_address_sync(address,
                static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                nullptr, nullptr, &error);
            g_free(address);
        }
        g_clear_error(&error);
        if (m_connection)
            g_dbus_connection_set_exit_on_close(m_connection, FALSE);
    }
    return m_connection ? G_DBUS_CONNECTION(g_object_ref(m_connection)) : nullptr;
}

void BusRecords::start_reading()
{
    std::lock_guard lock(m_first_read_lock);
    m_first_read = std::async(std::launch::async, [this] { return read_from_service(); });
}

Result<GVariant*> BusRecords::call(const char* method, GVariant* parameters, const GVariantType* reply_type)
{
    GDBusConnection* bus = connection();
    if (!bus) {
        if (parameters)
            g_variant_unref(g_variant_ref_sink(parameters));
        return fail(Error::RecordsUnavailable);
    }
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(bus, bus_name.c_str(), object_path.c_str(), interface_name.c_str(), method,
        parameters, reply_type, G_DBUS_CALL_FLAGS_NONE, call_timeout_ms, nullptr, &error);
    g_object_unref(bus);
    if (reply)
        return reply;
    // The service's own refusals are named <interface>.Error.<code>; everything else means that
    // the records cannot be reached.
    Error answer = Error::RecordsUnavailable;
    if (gchar* remote = g_dbus_error_get_remote_error(error)) {
        const std::string name(remote);
        const std::string prefix = interface_name + ".Error.";
        if (name.starts_with(prefix))
            answer = error_from_code(std::string_view(name).substr(prefix.size())).value_or(Error::RecordsUnavailable);
        g_free(remote);
    }
    g_clear_error(&error);
    return fail(answer);
}

Status BusRecords::refresh()
{
    {
        std::lock_guard lock(m_first_read_lock);
        if (m_first_read.valid())
            return m_first_read.get();
    }
    return read_from_service();
}

Status BusRecords::read_from_service()
{
    auto reply = call("GetSettings", nullptr, G_VARIANT_TYPE("(su)"));
    if (!reply) {
        forget_settings();
        return fail(reply.error());
    }
    OwnedVariant owned(*reply);
    const char* text = nullptr;
    guint32 locked = 0;
    g_variant_get(owned.get(), "(&su)", &text, &locked);
    auto data = parse_settings(text ? text : "");
    if (!data) {
        forget_settings();
        return fail(Error::RecordsUnavailable);
    }
    // What an administrator's policy fixes, for the manage screen; a service without one says
    // "null".
    // The policy is part of the reading: without it the hosts it closes would open again.
    auto read = read_policy();
    if (!read) {
        forget_settings();
        return fail(read.error());
    }
    std::optional<nlohmann::ordered_json> policy = std::move(*read);
    // Nothing of the account's own: no site but an administrator's, and no PIN but perhaps the
    // administrator's (the service, which knows, refuses an import over records it holds).
    const bool admin_pin = policy && policy->value("pin", false);
    const bool holds_nothing = (!data->pin_hash || admin_pin)
        && std::none_of(data->sites.begin(), data->sites.end(), [](const Site& site) { return !site.managed; });
    {
        auto known = m_known.lock();
        known->data = std::move(*data);
        known->locked_seconds = locked;
        known->closed = closed_in(policy);
        known->policy = std::move(policy);
    }
    // Once per run, at the first reading that reaches the service.
    if (holds_nothing && !m_import_checked.exchange(true) && import_home_records())
        return read_from_service();
    return {};
}

Result<std::optional<nlohmann::ordered_json>> BusRecords::read_policy()
{
    auto answer = call("GetPolicy", nullptr, G_VARIANT_TYPE("(s)"));
    if (!answer)
        return fail(answer.error());
    OwnedVariant held(*answer);
    const char* summary = nullptr;
    g_variant_get(held.get(), "(&s)", &summary);
    auto parsed = nlohmann::ordered_json::parse(summary ? summary : "null", nullptr, false);
    if (parsed.is_null())
        return std::optional<nlohmann::ordered_json>();
    // Anything but a summary or "null" is no answer: read as "no policy", it would open the
    // hosts the policy closes.
    if (!parsed.is_object())
        return fail(Error::RecordsUnavailable);
    return std::optional<nlohmann::ordered_json>(std::move(parsed));
}

Result<bool> BusRecords::follow_policy()
{
    // A service that cannot be asked changes nothing here: the next refresh says so.
    auto policy = read_policy();
    if (!policy || *policy == m_known.lock()->policy)
        return false;
    if (auto read = read_from_service(); !read)
        return fail(read.error());
    return true;
}

bool BusRecords::import_home_records()
{
    if (m_home_folder.empty())
        return false;
    auto found = find_home_records(m_home_folder, max_import_bytes);
    if (!found)
        return false;
    auto reply = call("Import", g_variant_new("(ss)", bus_text(found->settings).c_str(), bus_text(found->usage).c_str()),
        G_VARIANT_TYPE_UNIT);
    // Refused (the service holds records for this account after all, or finds the files
    // invalid): the files stay as they are, and the program starts as the service says.
    if (!reply)
        return false;
    g_variant_unref(*reply);
    // Taken: the files are never read again. A rename that fails leaves them, and the service
    // refuses a second import, since it now holds a PIN.
    (void)retire_home_records(m_home_folder);
    return true;
}

void BusRecords::forget_settings()
{
    auto known = m_known.lock();
    *known = Known {};
}

void BusRecords::read(const std::function<void(const Data&)>& reader)
{
    auto known = m_known.lock();
    reader(known->data);
}

uint32_t BusRecords::locked_seconds() { return m_known.lock()->locked_seconds; }

std::optional<nlohmann::ordered_json> BusRecords::policy() { return m_known.lock()->policy; }

std::vector<std::string> BusRecords::closed_hosts() { return m_known.lock()->closed; }

Result<std::optional<uint64_t>> BusRecords::time_left()
{
    auto reply = call("TimeLeft", nullptr, G_VARIANT_TYPE("(bt)"));
    if (!reply)
        return fail(reply.error());
    OwnedVariant owned(*reply);
    gboolean limited = FALSE;
    guint64 seconds = 0;
    g_variant_get(owned.get(), "(bt)", &limited, &seconds);
    return limited ? std::optional<uint64_t>(seconds) : std::nullopt;
}

Result<TimeVerdict> BusRecords::time_verdict(std::optional<std::string_view> site)
{
    auto reply = call("TimeState", g_variant_new("(s)", bus_text(site.value_or(std::string_view())).c_str()), G_VARIANT_TYPE("(s)"));
    if (!reply)
        return fail(reply.error());
    OwnedVariant owned(*reply);
    auto parsed = nlohmann::json::parse(text_of(owned.get()), nullptr, /*allow_exceptions=*/false);
    auto verdict = parsed.is_discarded() ? std::nullopt : verdict_from_json(parsed);
    if (!verdict)
        return fail(Error::RecordsUnavailable);
    return std::move(*verdict);
}

Status BusRecords::change(const char* method, GVariant* parameters)
{
    auto reply = call(method, parameters, G_VARIANT_TYPE_UNIT);
    if (reply)
        g_variant_unref(*reply);
    // The copy of the settings follows the service's, whatever the answer (a refused PIN changes
    // the lock-out).
    (void)refresh();
    if (!reply)
        return fail(reply.error());
    return {};
}

Status BusRecords::set_first_pin(std::string_view pin) { return change("SetFirstPin", g_variant_new("(s)", bus_text(pin).c_str())); }

Status BusRecords::check_pin(std::string_view pin) { return change("CheckPin", g_variant_new("(s)", bus_text(pin).c_str())); }

Status BusRecords::change_pin(std::string_view pin, std::string_view new_pin)
{
    return change("ChangePin", g_variant_new("(ss)", bus_text(pin).c_str(), bus_text(new_pin).c_str()));
}

Result<nlohmann::ordered_json> BusRecords::add_site(std::string_view pin, std::string_view name, std::string_view address,
    PageScope scope)
{
    auto reply = call("AddSite",
        g_variant_new("(sssb)", bus_text(pin).c_str(), bus_text(name).c_str(), bus_text(address).c_str(),
            scope == PageScope::ThisPageOnly),
        G_VARIANT_TYPE("(s)"));
    (void)refresh();
    if (!reply)
        return fail(reply.error());
    OwnedVariant owned(*reply);
    auto site = nlohmann::ordered_json::parse(text_of(owned.get()), nullptr, /*allow_exceptions=*/false);
    if (site.is_discarded())
        return fail(Error::RecordsUnavailable);
    return site;
}

Status BusRecords::remove_site(std::string_view pin, std::string_view key)
{
    return change("RemoveSite", g_variant_new("(ss)", bus_text(pin).c_str(), bus_text(key).c_str()));
}

Status BusRecords::reorder_sites(std::string_view pin, const std::vector<std::string>& keys)
{
    GVariantBuilder list;
    g_variant_builder_init(&list, G_VARIANT_TYPE_STRING_ARRAY);
    for (const std::string& key : keys)
        g_variant_builder_add(&list, "s", bus_text(key).c_str());
    return change("ReorderSites", g_variant_new("(sas)", bus_text(pin).c_str(), &list));
}

Status BusRecords::set_site_image(std::string_view pin, std::string_view key, std::optional<std::string> image)
{
    // An empty text takes the picture away (no valid picture is empty).
    return change("SetSiteImage",
        g_variant_new("(sss)", bus_text(pin).c_str(), bus_text(key).c_str(), bus_text(image.value_or(std::string())).c_str()));
}

Status BusRecords::set_language(std::string_view pin, std::optional<std::string> language)
{
    return change("SetLanguage", g_variant_new("(ss)", bus_text(pin).c_str(), bus_text(language.value_or(std::string())).c_str()));
}

Status BusRecords::set_search(std::string_view pin, bool enabled)
{
    return change("SetSearchEnabled", g_variant_new("(sb)", bus_text(pin).c_str(), enabled));
}

Status BusRecords::set_youtube(std::string_view pin, YoutubeRestrict mode)
{
    return change("SetYoutubeRestrict", g_variant_new("(ss)", bus_text(pin).c_str(), std::string(youtube_restrict_name(mode)).c_str()));
}

Status BusRecords::set_daily_limit(std::string_view pin, std::optional<uint32_t> minutes)
{
    // 0: no limit (no limit is ever that short).
    return change("SetDailyLimit", g_variant_new("(su)", bus_text(pin).c_str(), minutes.value_or(0)));
}

Status BusRecords::add_extra_time(std::string_view pin, uint32_t minutes)
{
    return change("AddExtraTime", g_variant_new("(su)", bus_text(pin).c_str(), minutes));
}

Status BusRecords::set_weekday_limits(std::string_view pin, const WeekdayLimits& limits)
{
    return change("SetWeekdayLimits", g_variant_new("(ss)", bus_text(pin).c_str(), weekday_limits_to_json(limits).dump().c_str()));
}

Status BusRecords::set_hours(std::string_view pin, const WeekHours& hours)
{
    return change("SetHours", g_variant_new("(ss)", bus_text(pin).c_str(), hours_to_json(hours).dump().c_str()));
}

Status BusRecords::set_site_limit(std::string_view pin, std::string_view key, std::optional<uint32_t> minutes)
{
    // 0: no cap (no cap is ever that short).
    return change("SetSiteLimit", g_variant_new("(ssu)", bus_text(pin).c_str(), bus_text(key).c_str(), minutes.value_or(0)));
}

Status BusRecords::grant_time(std::string_view pin, TimeRule rule, std::string_view key, uint32_t minutes)
{
    return change("GrantTime",
        g_variant_new("(sssu)", bus_text(pin).c_str(), std::string(time_rule_name(rule)).c_str(), bus_text(key).c_str(), minutes));
}

Result<nlohmann::ordered_json> BusRecords::report(std::string_view pin, int64_t days)
{
    auto reply = call("GetReport", g_variant_new("(sx)", bus_text(pin).c_str(), static_cast<gint64>(days)), G_VARIANT_TYPE("(s)"));
    if (!reply) {
        (void)refresh();
        return fail(reply.error());
    }
    OwnedVariant owned(*reply);
    auto report = nlohmann::ordered_json::parse(text_of(owned.get()), nullptr, /*allow_exceptions=*/false);
    if (report.is_discarded())
        return fail(Error::RecordsUnavailable);
    return report;
}

Status BusRecords::clear_report(std::string_view pin) { return change("ClearReport", g_variant_new("(s)", bus_text(pin).c_str())); }

Status BusRecords::add_seconds(std::string_view key, uint64_t seconds)
{
    auto reply = call("AddSeconds", g_variant_new("(su)", bus_text(key).c_str(), static_cast<guint32>(seconds)), G_VARIANT_TYPE_UNIT);
    if (!reply) {
        forget_settings();
        return fail(reply.error());
    }
    g_variant_unref(*reply);
    return {};
}

void BusRecords::add_refusal(std::string_view key)
{
    // A refusal happens while the engine waits on the main thread: it is sent without waiting for
    // the answer, so a page that is refused again and again cannot slow the window down.
    GDBusConnection* bus = connection();
    if (!bus)
        return;
    g_dbus_connection_call(bus, bus_name.c_str(), object_path.c_str(), interface_name.c_str(), "RecordRefusal",
        g_variant_new("(s)", bus_text(key).c_str()), G_VARIANT_TYPE_UNIT, G_DBUS_CALL_FLAGS_NONE, call_timeout_ms, nullptr,
        nullptr, nullptr);
    g_object_unref(bus);
}

} // namespace nestlane::shell
