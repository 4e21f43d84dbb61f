#include "shell/application.hpp"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

#include <csignal>

#include <glib-unix.h>
#include <gtk/gtk.h>

#include "common/config.hpp"
#include "shell/child_guards.hpp"
#include "shell/instance_lock.hpp"
#include "shell/main_thread.hpp"
#include "shell/main_window.hpp"
#include "shell/rendering.hpp"
#include "shell/updates.hpp"

namespace nestlane::shell {

namespace {

// An installed copy keeps its records with the records service, always: nothing in the account's
// reach (a setting, a file, the environment) can send it back to files the account can change. A
// copy built to keep them in its data folder can be pointed at the service instead (the tests of
// the service in the real window do), never the other way round.
RecordsPlace records_place()
{
#if NESTLANE_RECORDS_SERVICE
    return RecordsPlace::Service;
#else
    const char* choice = g_getenv("NESTLANE_RECORDS");
    return choice && std::string_view(choice) == "service" ? RecordsPlace::Service : RecordsPlace::DataDirectory;
#endif
}

int start_failure(const std::string& description)
{
    std::fprintf(stderr, "%s could not start: %s\n", std::string(config::product_name).c_str(), description.c_str());
    return 1;
}

struct Running {
    SystemClock clock;
    WindowPaths paths;
    std::unique_ptr<MainWindow> window;
    std::shared_ptr<ShellUpdates> updates;
    // Set once a new version is in place: the program ends as when its window is closed, and
    // then starts the new version in its place.
    std::atomic<bool> restart { false };
    // Set once a signal asked the program to end. A second start hands over without waiting for
    // the first copy to act on it, so its activation can arrive after the signal has closed the
    // window: it must not open a new one and keep the program running.
    bool ending = false;
    std::filesystem::path program;
};

void activate(GtkApplication* application, gpointer data)
{
    auto* running = static_cast<Running*>(data);
    if (running->ending)
        return;
    // A second start of the program lands here in the first one: show the window it has.
    if (running->window && running->window->window()) {
        gtk_window_present(running->window->window());
        return;
    }
    running->window = MainWindow::create(running->paths, running->clock);
    running->window->app().set_update_service(running->updates);
    gtk_window_set_application(running->window->window(), application);
    gtk_window_present(running->window->window());
}

// A logout, `kill` or Ctrl+C in a terminal ends Nestlane the way closing its window does: the
// window goes through its close request (the ledger is saved), the event loop ends, and the
// window's destruction stops the helper threads and saves once more. Without this the default
// action of these signals would end the process on the spot and lose the time counted since the
// last save.
struct QuitOnSignal {
    GApplication* application;
    Running* running;
};

gboolean quit_on_signal(gpointer data)
{
    auto* quit = static_cast<QuitOnSignal*>(data);
    quit->running->ending = true;
    if (quit->running->window && quit->running->window->window())
        gtk_window_close(quit->running->window->window());
    else
        g_application_quit(quit->application);
    return G_SOURCE_CONTINUE;
}

} // namespace

int run_application(int argc, char** argv)
{
    // The program prints nothing of its own but the start failure; keep GLib's debug chatter off.
    g_set_prgname(std::string(config::application_id).c_str());
    g_set_application_name(std::string(config::product_name).c_str());
    choose_window_renderer();
    forget_inspector_environment();
    if (!gtk_init_check())
        return start_failure("cannot open a display (neither DISPLAY nor WAYLAND_DISPLAY leads to one)");

    const char* data_home = g_get_user_data_dir();
    const char* cache_home = g_get_user_cache_dir();
    if (!data_home || !*data_home || !cache_home || !*cache_home)
        return start_failure("cannot find the user's data directory");

    // Held until the end, after the window has saved the ledger for the last time.
    InstanceLock lock;
    Running running;
    running.updates = ShellUpdates::for_this_program([&running] {
        // Called on the updater's thread once the new version is in place.
        MainThread::run([&running] {
            // A window the parent already closed stays closed; the new version starts next time.
            if (running.window && running.window->window()) {
                running.restart = true;
                gtk_window_close(running.window->window());
            }
        });
    });
    running.paths.data_directory = std::filesystem::path(data_home) / config::application_id;
    running.paths.cache_directory = std::filesystem::path(cache_home) / config::application_id;
    running.paths.records = records_place();

    GtkApplication* application = gtk_application_new(std::string(config::application_id).c_str(), G_APPLICATION_DEFAULT_FLAGS);
    g_signal_connect(application, "activate", G_CALLBACK(activate), &running);
    GError* error = nullptr;
    if (!g_application_register(G_APPLICATION(application), nullptr, &error)) {
        std::string message = error ? error->message : "cannot register the application";
        g_clear_error(&error);
        g_object_unref(application);
        return start_failure(message);
    }
    // A second start finds the first copy on the session bus and asks it to show its window (in
    // g_application_run). Without a bus, or when the first copy is on another one, the data folder
    // tells: this copy ends before it writes anything there.
    if (!g_application_get_is_remote(G_APPLICATION(application))) {
        const auto outcome = lock.take(running.paths.data_directory);
        if (outcome != InstanceLock::Outcome::Taken) {
            g_object_unref(application);
            if (outcome == InstanceLock::Outcome::Failed)
                return start_failure(lock.error());
            std::fprintf(stderr, "%s is already running: another copy uses this account's data folder (%s).\n",
                std::string(config::product_name).c_str(), running.paths.data_directory.c_str());
            return 1;
        }
    }
    QuitOnSignal quit { G_APPLICATION(application), &running };
    guint signal_sources[] = {
        g_unix_signal_add(SIGTERM, quit_on_signal, &quit),
        g_unix_signal_add(SIGINT, quit_on_signal, &quit),
        g_unix_signal_add(SIGHUP, quit_on_signal, &quit),
    };
    int status = g_application_run(G_APPLICATION(application), argc, argv);
    // From here on a signal has its default effect again: should the teardown hang, a second
    // Ctrl+C still ends the program.
    for (guint source : signal_sources)
        g_source_remove(source);
    running.window.reset();
    g_object_unref(application);
    if (running.restart) {
        // Everything is saved and the window is gone: the new version takes this process over,
        // started the way this one was.
        const std::string path = running.updates->program_path().string();
        ::execv(path.c_str(), argv);
        std::fprintf(stderr, "%s could not start its new version: %s\n", std::string(config::product_name).c_str(), std::strerror(errno));
        return 1;
    }
    return status;
}

} // namespace nestlane::shell
