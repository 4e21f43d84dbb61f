// The real program ended by a signal, as a logout, `kill` or Ctrl+C in a terminal ends it: the
// time counted up to the signal is in the saved ledger, and the program exits normally.
//
// Each run is a child process of this test that starts Nestlane exactly as `nestlane` does (the
// same start-up code), with its own data folders. Once its window is up, the
// child presses the saved site's tile, and the time keeper counts as it would for a child
// browsing.

#include <csignal>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include "fixture_server.hpp"
#include "interface_driver.hpp"
#include "shell/application.hpp"
#include "store/pin.hpp"
#include "store/settings.hpp"
#include "temp_dir.hpp"

namespace {

using namespace std::chrono_literals;

// The child: Nestlane itself, plus a timer that acts as the child at the keyboard would: once
// the interface is up it passes the welcome screen and presses the saved site's tile.
int browse_then_run(char* program)
{
    nestlane::testing::act_in_interface(500,
        "const body = document.body;"
        " if (body.dataset.ready !== 'true') return;"
        " if (body.dataset.screen === 'intro') { localStorage.setItem('nestlane-intro', 'hidden'); location.reload(); return; }"
        " if (body.dataset.screen === 'home') document.querySelector('.tile')?.click();");
    // The test sends its signal to this process, not to the D-Bus session around it.
    std::ofstream(std::filesystem::path(g_get_home_dir()) / "pid") << getpid();
    char* arguments[] = { program, nullptr };
    return nestlane::shell::run_application(1, arguments);
}

uint64_t seconds_counted(const std::filesystem::path& ledger, const std::string& key)
{
    std::ifstream in(ledger);
    auto days = nlohmann::json::parse(in, nullptr, false);
    uint64_t total = 0;
    if (!days.is_object())
        return 0;
    for (const auto& [date, day] : days.items())
        if (day.contains("seconds") && day["seconds"].contains(key))
            total += day["seconds"][key].get<uint64_t>();
    return total;
}

std::string self_path;

TEST(Quit, SignalsEndNestlaneLikeClosingTheWindowAndKeepTheCountedTime)
{
    nestlane::testing::FixtureServer server;
    const std::string address = server.proxy_address() + "/";
    server.add_html("/", "<!doctype html><title>local</title><p>A saved page</p>");
    const std::string key = "127.0.0.1";

    for (int signal : { SIGTERM, SIGINT, SIGHUP }) {
        SCOPED_TRACE(strsignal(signal));
        nestlane::testing::TempDir home;
        const auto data = home / "data" / "app.nestlane.Nestlane";
        std::filesystem::create_directories(data);
        {
            auto store = nestlane::Store::load(data / "nestlane.json");
            store.data().sites.push_back(nestlane::Site { "Local", address, key });
            ASSERT_TRUE(nestlane::set_first_pin(store, "2468"));
        }
        const auto before = server.requests().size();
        const auto started = std::chrono::steady_clock::now();
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // A process group of its own, so that the program and its web processes can be ended
            // together should it not end by itself.
            setpgid(0, 0);
            setenv("HOME", home.path().c_str(), 1);
            setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
            setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
            setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
            // A D-Bus session of its own, so that no other instance of the program answers in
            // its place.
            execl(
                NESTLANE_WITH_SESSION_BUS, NESTLANE_WITH_SESSION_BUS, self_path.c_str(), "--browse", nullptr);
            _exit(127);
        }
        // The page is asked for once the window is up; the time keeper's first tick after that
        // counts 10 seconds, and the signal comes a little after it.
        bool requested = false;
        while (!requested && std::chrono::steady_clock::now() - started < 30s) {
            requested = server.requests().size() > before;
            std::this_thread::sleep_for(100ms);
        }
        EXPECT_TRUE(requested) << "the saved page was never asked for";
        const auto since_start = std::chrono::steady_clock::now() - started;
        const auto first_counted_tick = (since_start / 10s + 1) * 10s;
        std::this_thread::sleep_until(started + first_counted_tick + 2500ms);
        pid_t program = 0;
        std::ifstream(home / "pid") >> program;
        ASSERT_GT(program, 0);
        ASSERT_EQ(kill(program, signal), 0);
        int status = 0;
        bool ended = false;
        for (int i = 0; i < 150 && !ended; ++i) {
            // Not reaped yet (WNOWAIT): the group's number stays this child's until it is.
            siginfo_t info {};
            ended = waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) == 0
                && info.si_pid == child;
            if (!ended)
                std::this_thread::sleep_for(100ms);
        }
        // Whatever of the group is left (a web process on its way out) goes now: nothing of it
        // may outlive the test with the test's output open.
        kill(-child, SIGKILL);
        waitpid(child, &status, 0);
        if (!ended)
            FAIL() << "the program did not end within 15 seconds";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
        EXPECT_GE(seconds_counted(data / "usage.json", key), 10u);
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::string(argv[1]) == "--browse")
        return browse_then_run(argv[0]);
    self_path = std::filesystem::canonical("/proc/self/exe").string();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
