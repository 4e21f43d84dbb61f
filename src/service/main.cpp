// nestlane-records: the records service. It runs as root, started on demand by the system bus,
// and keeps each account's records in a folder of its own under /var/lib/nestlane, out of the
// account's reach. This file is only its bus glue: the caller's user id comes from the bus
// daemon (never from the call), the arguments from the bus's checked signature, and everything
// else from ServiceCalls.
//
//   nestlane-records [--records-dir DIR] [--policy-dir DIR]  serve on the system bus
//   nestlane-records [--records-dir DIR] --reset USER        remove one account's records (as root)
//   nestlane-records --check-policy FILE                     check an administrator's policy file
//   nestlane-records --hash-pin                              a PIN from standard input, as a policy's "pin"

#include <gio/gio.h>
#include <glib-unix.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "common/clock.hpp"
#include "records/account_folders.hpp"
#include "records/service_calls.hpp"
#include "store/pin.hpp"

namespace {

using nestlane::ServiceCalls;
using nlohmann::json;

// With no call for this long the service ends; the bus starts it again for the next one.
constexpr guint idle_seconds = 60;

struct Service {
    GMainLoop* loop = nullptr;
    GDBusNodeInfo* node = nullptr;
    const ServiceCalls* calls = nullptr;
    guint idle_source = 0;
    int status = 0;
};

gboolean end_when_idle(gpointer data)
{
    auto* service = static_cast<Service*>(data);
    service->idle_source = 0;
    g_main_loop_quit(service->loop);
    return G_SOURCE_REMOVE;
}

void restart_idle_timer(Service& service)
{
    if (service.idle_source)
        g_source_remove(service.idle_source);
    service.idle_source = g_timeout_add_seconds(idle_seconds, end_when_idle, &service);
}

// The bus daemon's word on who sent a message.
std::optional<uint32_t> caller_uid(GDBusConnection* connection, const char* sender)
{
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
        "org.freedesktop.DBus", "GetConnectionUnixUser", g_variant_new("(s)", sender), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
    if (!reply) {
        g_clear_error(&error);
        return std::nullopt;
    }
    guint32 uid = 0;
    g_variant_get(reply, "(u)", &uid);
    g_variant_unref(reply);
    return uid;
}

// The bus has already checked the arguments against the method's signature; these are the only
// types it lets through.
json to_json(GVariant* value)
{
    if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING))
        return g_variant_get_string(value, nullptr);
    if (g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN))
        return static_cast<bool>(g_variant_get_boolean(value));
    if (g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32))
        return g_variant_get_uint32(value);
    if (g_variant_is_of_type(value, G_VARIANT_TYPE_INT64))
        return g_variant_get_int64(value);
    json out = json::array();
    if (g_variant_is_container(value)) {
        const gsize count = g_variant_n_children(value);
        for (gsize index = 0; index < count; ++index) {
            GVariant* child = g_variant_get_child_value(value, index);
            out.push_back(to_json(child));
            g_variant_unref(child);
        }
    }
    return out;
}

GVariant* to_variant(const json& value, const GVariantType* type)
{
    if (g_variant_type_equal(type, G_VARIANT_TYPE_STRING))
        return g_variant_new_string(value.get<std::string>().c_str());
    if (g_variant_type_equal(type, G_VARIANT_TYPE_BOOLEAN))
        return g_variant_new_boolean(value.get<bool>());
    if (g_variant_type_equal(type, G_VARIANT_TYPE_UINT32))
        return g_variant_new_uint32(value.get<uint32_t>());
    return g_variant_new_uint64(value.get<uint64_t>());
}

void on_method_call(GDBusConnection* connection, const char* sender, const char*, const char*, const char* method,
    GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data)
{
    auto* service = static_cast<Service*>(data);
    restart_idle_timer(*service);
    auto uid = caller_uid(connection, sender);
    if (!uid) {
        g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.AccessDenied",
            "the bus did not say who is calling");
        return;
    }
    const size_t limit = std::string_view(method) == "Import" ? nestlane::max_import_bytes : nestlane::max_call_bytes;
    if (g_variant_get_size(parameters) > limit) {
        g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.LimitsExceeded", "the call is too large");
        return;
    }
    nestlane::ServiceAnswer answer;
    try {
        answer = service->calls->call(*uid, method, to_json(parameters));
    } catch (const std::exception& error) {
        // Nothing a caller sends should get here; should something, the service answers and
        // stays up for everyone else.
        g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.Failed", error.what());
        return;
    }
    if (!answer) {
        if (answer.error().code == "invalid_arguments") {
            g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.InvalidArgs",
                answer.error().message.c_str());
        } else {
            const std::string name = std::string(nestlane::records_interface) + ".Error." + answer.error().code;
            g_dbus_method_invocation_return_dbus_error(invocation, name.c_str(), answer.error().message.c_str());
        }
        return;
    }
    const GDBusMethodInfo* info = g_dbus_method_invocation_get_method_info(invocation);
    GVariantBuilder results;
    g_variant_builder_init(&results, G_VARIANT_TYPE_TUPLE);
    try {
        for (size_t index = 0; info->out_args && info->out_args[index]; ++index) {
            GVariantType* type = g_variant_type_new(info->out_args[index]->signature);
            GVariant* value = to_variant(answer->at(index), type);
            g_variant_type_free(type);
            g_variant_builder_add_value(&results, value);
        }
    } catch (const std::exception& error) {
        g_variant_builder_clear(&results);
        g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.Failed", error.what());
        return;
    }
    g_dbus_method_invocation_return_value(invocation, g_variant_builder_end(&results));
}

const GDBusInterfaceVTable interface_vtable = { on_method_call, nullptr, nullptr, { nullptr } };

void on_bus_acquired(GDBusConnection* connection, const char*, gpointer data)
{
    auto* service = static_cast<Service*>(data);
    GError* error = nullptr;
    if (!g_dbus_connection_register_object(connection, std::string(nestlane::records_object_path).c_str(),
            service->node->interfaces[0], &interface_vtable, service, nullptr, &error)) {
        std::fprintf(stderr, "nestlane-records: cannot offer its object: %s\n", error->message);
        g_clear_error(&error);
        service->status = 1;
        g_main_loop_quit(service->loop);
    }
}

void on_name_lost(GDBusConnection* connection, const char* name, gpointer data)
{
    auto* service = static_cast<Service*>(data);
    if (!connection) {
        std::fprintf(stderr, "nestlane-records: cannot reach the system bus\n");
        service->status = 1;
    } else if (g_dbus_connection_is_closed(connection)) {
        // The bus has gone away (it stops, or restarts); the next bus starts the service anew.
    } else {
        std::fprintf(stderr, "nestlane-records: cannot own the bus name %s (is another copy running, or is the bus policy missing?)\n", name);
        service->status = 1;
    }
    g_main_loop_quit(service->loop);
}

gboolean quit_on_signal(gpointer data)
{
    g_main_loop_quit(static_cast<Service*>(data)->loop);
    return G_SOURCE_CONTINUE;
}

int usage()
{
    std::fprintf(stderr, "usage: nestlane-records [--records-dir DIR] [--policy-dir DIR]\n"
                         "       nestlane-records [--records-dir DIR] --reset USER\n"
                         "       nestlane-records --check-policy FILE\n"
                         "       nestlane-records --hash-pin\n");
    return 2;
}

// The first problem of a policy file (its owner and mode too), with its JSON pointer; nothing
// is changed. Exit status 0 only for a file the service would take.
int check_policy(const std::filesystem::path& file)
{
    auto policy = nestlane::check_policy_file(file, 0);
    if (!policy) {
        std::fprintf(stderr, "%s\n", policy.error().text().c_str());
        return 1;
    }
    std::printf("%s: a valid policy\n", file.c_str());
    return 0;
}

// Reads a PIN (4 to 8 digits) from the first line of standard input and prints its hash in the
// form a policy's "pin" takes; the PIN itself is never printed.
int hash_pin()
{
    std::string pin;
    std::getline(std::cin, pin);
    if (!pin.empty() && pin.back() == '\r')
        pin.pop_back();
    if (!nestlane::check_pin_format(pin)) {
        std::fprintf(stderr, "nestlane-records: a PIN is 4 to 8 digits\n");
        return 1;
    }
    auto hash = nestlane::hash_pin(pin);
    if (!hash) {
        std::fprintf(stderr, "nestlane-records: cannot hash the PIN\n");
        return 1;
    }
    std::printf("%s\n", hash->c_str());
    return 0;
}

std::optional<uint32_t> user_id(const std::string& user)
{
    if (const passwd* entry = getpwnam(user.c_str()))
        return entry->pw_uid;
    uint32_t uid = 0;
    auto [end, error] = std::from_chars(user.data(), user.data() + user.size(), uid);
    if (error == std::errc() && end == user.data() + user.size() && !user.empty())
        return uid;
    return std::nullopt;
}

int reset(const std::filesystem::path& root, const std::string& user)
{
    auto uid = user_id(user);
    if (!uid) {
        std::fprintf(stderr, "nestlane-records: no account named %s\n", user.c_str());
        return 1;
    }
    if (auto failure = nestlane::reset_account(root, *uid); !failure.empty()) {
        std::fprintf(stderr, "nestlane-records: cannot remove the records of %s: %s\n", user.c_str(), failure.c_str());
        return 1;
    }
    std::printf("nestlane-records: the records of %s (user id %u) are gone; Nestlane starts afresh for that account.\n",
        user.c_str(), *uid);
    return 0;
}

// The root folder is the service's alone, whatever made it before.
bool prepare_root(const std::filesystem::path& root)
{
    std::error_code error;
    std::filesystem::create_directories(root, error);
    if (error || ::chmod(root.c_str(), 0700) != 0) {
        std::fprintf(stderr, "nestlane-records: cannot prepare %s: %s\n", root.c_str(),
            error ? error.message().c_str() : std::strerror(errno));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    std::filesystem::path root { std::string(nestlane::records_root_folder) };
    std::filesystem::path policies { std::string(nestlane::policy_folder) };
    std::optional<std::string> reset_user;
    for (int index = 1; index < argc; ++index) {
        const std::string_view option = argv[index];
        if (option == "--records-dir" && index + 1 < argc)
            root = argv[++index];
        else if (option == "--policy-dir" && index + 1 < argc)
            policies = argv[++index];
        else if (option == "--reset" && index + 1 < argc)
            reset_user = argv[++index];
        else if (option == "--check-policy" && index + 1 < argc && argc == 3)
            return check_policy(argv[++index]);
        else if (option == "--hash-pin" && argc == 2)
            return hash_pin();
        else
            return usage();
    }
    // Every folder and file the service makes is its own alone: folders 0700, files 0600.
    ::umask(077);
    if (reset_user)
        return reset(root, *reset_user);
    if (!prepare_root(root))
        return 1;

    nestlane::SystemClock clock;
    ServiceCalls calls(root, clock, policies);
    Service service;
    service.calls = &calls;
    service.loop = g_main_loop_new(nullptr, FALSE);
    GError* error = nullptr;
    service.node = g_dbus_node_info_new_for_xml(nestlane::records_introspection_xml, &error);
    if (!service.node) {
        std::fprintf(stderr, "nestlane-records: %s\n", error->message);
        return 1;
    }
    // Started by a bus, the service answers on that bus; by hand, on the system bus.
    const GBusType bus = g_getenv("DBUS_STARTER_ADDRESS") ? G_BUS_TYPE_STARTER : G_BUS_TYPE_SYSTEM;
    guint owner = g_bus_own_name(bus, std::string(nestlane::records_bus_name).c_str(), G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE,
        on_bus_acquired, nullptr, on_name_lost, &service, nullptr);
    g_unix_signal_add(SIGTERM, quit_on_signal, &service);
    g_unix_signal_add(SIGINT, quit_on_signal, &service);
    restart_idle_timer(service);
    g_main_loop_run(service.loop);
    g_bus_unown_name(owner);
    g_dbus_node_info_unref(service.node);
    g_main_loop_unref(service.loop);
    return service.status;
}
