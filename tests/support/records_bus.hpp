#pragma once

// A system bus of the test's own: a dbus-daemon with a configuration written here, which starts
// the built records service on demand (with its records in a temporary folder), and the
// environment pointing this process's system bus at it while it runs.

#include <gio/gio.h>
#include <glib.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "temp_dir.hpp"

namespace nestlane::testing {

class RecordsBus {
public:
    // With `policy_folder` the service reads an administrator's policy there (its files must be
    // root's, as in /etc/nestlane).
    explicit RecordsBus(const std::filesystem::path& policy_folder = {})
    {
        // Other accounts must reach the socket, as on a real system bus.
        ::chmod(m_dir.path().c_str(), 0755);
        std::filesystem::create_directories(m_dir / "services");
        std::ofstream(m_dir / "services" / "app.nestlane.Records.service")
            << "[D-BUS Service]\nName=app.nestlane.Records\nExec=" << NESTLANE_RECORDS_PROGRAM << " --records-dir "
            << (m_dir / "records").string() << (policy_folder.empty() ? "" : " --policy-dir " + policy_folder.string()) << "\n";
        std::ofstream(m_dir / "bus.conf")
            << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig><type>session</type><listen>unix:path="
            << socket().string() << "</listen><auth>EXTERNAL</auth><servicedir>" << (m_dir / "services").string()
            << "</servicedir><policy context=\"default\"><allow user=\"*\"/><allow own=\"*\"/>"
               "<allow send_destination=\"*\"/><allow receive_sender=\"*\"/></policy></busconfig>\n";
        const char* previous = g_getenv("DBUS_SYSTEM_BUS_ADDRESS");
        if (previous)
            m_previous_address = previous;
        g_setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + socket().string()).c_str(), TRUE);
        start();
    }
    ~RecordsBus()
    {
        stop();
        if (m_previous_address)
            g_setenv("DBUS_SYSTEM_BUS_ADDRESS", m_previous_address->c_str(), TRUE);
        else
            g_unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    }
    RecordsBus(const RecordsBus&) = delete;
    RecordsBus& operator=(const RecordsBus&) = delete;

    // Starts the bus; true once its socket is there.
    bool start()
    {
        const std::string config = "--config-file=" + (m_dir / "bus.conf").string();
        const char* argv[] = { "dbus-daemon", config.c_str(), "--nofork", "--nopidfile", nullptr };
        GError* error = nullptr;
        // The bus and the service it starts write nowhere near the test's output: a service still
        // on its way out must not keep the test runner waiting for the end of that output.
        const auto flags = GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD
            | G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL);
        if (!g_spawn_async(
                nullptr, const_cast<char**>(argv), nullptr, flags, nullptr, nullptr, &m_pid, &error)) {
            g_clear_error(&error);
            return false;
        }
        for (int wait = 0; wait < 500 && !std::filesystem::exists(socket()); ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return std::filesystem::exists(socket());
    }
    // Ends the bus, and with it the service it started.
    void stop()
    {
        if (m_pid <= 0)
            return;
        // Here the system bus is this one, and libraries of the test process (GLib 2.84's network
        // monitor among them) may hold GLib's shared connection to it, which ends the whole process
        // when its bus goes away. A real system bus does not go away; this one does.
        if (GDBusConnection* shared = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, nullptr)) {
            g_dbus_connection_set_exit_on_close(shared, FALSE);
            g_object_unref(shared);
        }
        ::kill(m_pid, SIGTERM);
        // A bus ends at once on TERM; one that does not is killed after a few seconds.
        bool ended = false;
        for (int wait = 0; wait < 500 && !ended; ++wait) {
            ended = ::waitpid(m_pid, nullptr, WNOHANG) == m_pid;
            if (!ended)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!ended) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        g_spawn_close_pid(m_pid);
        m_pid = 0;
        std::error_code ignored;
        std::filesystem::remove(socket(), ignored);
    }

    // Ends the service alone, as after a minute without calls; the bus starts it again for the
    // next call. The service is found in /proc and signalled directly: a child process forked
    // from this one would cost a large test process its pages for a while after (copy on write),
    // and the start-up bench would measure that.
    void stop_service()
    {
        const std::string wanted = records().string();
        for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
            const std::string name = entry.path().filename().string();
            if (name.find_first_not_of("0123456789") != std::string::npos)
                continue;
            gchar* contents = nullptr;
            gsize length = 0;
            if (!g_file_get_contents((entry.path() / "cmdline").c_str(), &contents, &length, nullptr))
                continue;
            const std::string command(contents, length);
            g_free(contents);
            if (!command.starts_with(NESTLANE_RECORDS_PROGRAM) || command.find(wanted) == std::string::npos)
                continue;
            const pid_t pid = static_cast<pid_t>(std::stol(name));
            ::kill(pid, SIGTERM);
            for (int wait = 0; wait < 500 && std::filesystem::exists(entry.path()); ++wait)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    std::filesystem::path records() const { return m_dir / "records"; }

private:
    std::filesystem::path socket() const { return m_dir / "bus"; }

    TempDir m_dir;
    GPid m_pid = 0;
    std::optional<std::string> m_previous_address;
};

} // namespace nestlane::testing
