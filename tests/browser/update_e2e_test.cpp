// The whole update as a parent meets it: Nestlane, unpacked as a self-contained install, finds a
// newer signed version on the (loopback) update service, installs it when "Update now" is
// pressed, and the new version takes over the process.

#include <sys/utsname.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include "common/durable_file.hpp"
#include "release_fixture.hpp"
#include "updates/manifest.hpp"

namespace nestlane::testing {
namespace {

namespace fs = std::filesystem;
using namespace release;
using namespace std::chrono_literals;

TEST(UpdateEndToEnd, UpdateNowRestartsIntoTheNewVersion)
{
    if (!tools_present())
        GTEST_SKIP() << "minisign, openssl and python3 are needed (scripts/install-deps installs them)";
    TempDir root;
    const fs::path e2e = NESTLANE_UPDATE_E2E_DIR;
    const fs::path install = root / "Nestlane";
    fs::create_directories(install);
    fs::copy_file(NESTLANE_UPDATE_E2E_PROGRAM, install / "nestlane");
    // The release lists what it put in its folder.
    write(install / "nestlane-self-contained", "nestlane\n");

    // The next version: a program that says which version it is and how it was started.
    const fs::path served = root / "served";
    write(root / "package" / "Nestlane" / "nestlane", "#!/bin/sh\necho \"9.9.9 $#\" > \"$NESTLANE_E2E_REPORT\"\n", true);
    write(root / "package" / "Nestlane" / "nestlane-self-contained", "nestlane\n");
    fs::create_directories(served);
    ASSERT_TRUE(run("tar -czf " + quoted((served / "nestlane.tar.gz").string()) + " -C " + quoted((root / "package").string()) + " Nestlane"));
    const std::string signature = sign(served / "nestlane.tar.gz", KeyPair { e2e / "maker.pub", e2e / "maker.key" }, "9.9.9");
    ASSERT_FALSE(signature.empty());
    utsname machine {};
    ::uname(&machine);
    // Published for the release this machine runs, as the program reads it from /etc/os-release.
    std::string os_release;
    ASSERT_TRUE(read_whole_file("/etc/os-release", os_release));
    const std::vector<std::string> keys = updates::target_keys(machine.machine, updates::system_release(os_release));
    ASSERT_FALSE(keys.empty()) << "this machine's /etc/os-release names no system";
    write(served / "latest.json", std::string(R"({"version":"9.9.9","platforms":{")") + keys.front() + R"(":{"url":"https://127.0.0.1:)"
        + NESTLANE_UPDATE_E2E_PORT + R"(/nestlane.tar.gz","signature":")" + signature + "\"}}}");

    // The update service at the address built into this test's program.
    const std::string port_file = (root / "port").string();
    pid_t server = 0;
    {
        std::vector<std::string> arguments { "python3", NESTLANE_HTTPS_SERVER, served.string(), (e2e / "tls.crt").string(), (e2e / "tls.key").string(),
            port_file, NESTLANE_UPDATE_E2E_PORT };
        std::vector<char*> argv;
        for (auto& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        ASSERT_EQ(::posix_spawnp(&server, "python3", nullptr, nullptr, argv.data(), environ), 0);
    }
    for (int i = 0; i < 200 && !fs::exists(port_file); ++i)
        std::this_thread::sleep_for(25ms);
    ASSERT_TRUE(fs::exists(port_file)) << "the update service did not start";

    const fs::path report = root / "report";
    pid_t program = ::fork();
    ASSERT_GE(program, 0);
    if (program == 0) {
        // A process group of its own, so that the program and its web processes can be ended
        // together should it not end by itself.
        ::setpgid(0, 0);
        ::setenv("HOME", (root / "home").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (root / "home" / "data").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (root / "home" / "cache").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (root / "home" / "config").c_str(), 1);
        ::setenv("NESTLANE_E2E_REPORT", report.c_str(), 1);
        ::setenv("NO_AT_BRIDGE", "1", 1);
        const std::string path = (install / "nestlane").string();
        // A private session bus, as each real start has its own login session.
        ::execl(
            NESTLANE_WITH_SESSION_BUS, NESTLANE_WITH_SESSION_BUS, path.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    bool ended = false;
    for (int i = 0; i < 1200 && !ended; ++i) {
        std::this_thread::sleep_for(100ms);
        // Not reaped yet (WNOWAIT): the group's number stays this child's until it is.
        siginfo_t info {};
        ended = ::waitid(P_PID, static_cast<id_t>(program), &info, WEXITED | WNOHANG | WNOWAIT) == 0
            && info.si_pid == program;
    }
    // Whatever of the group is left (a web process on its way out) goes now: nothing of it may
    // outlive the test with the test's output open.
    ::kill(-program, SIGKILL);
    ::waitpid(program, &status, 0);
    ::kill(server, SIGTERM);
    ::waitpid(server, nullptr, 0);
    ASSERT_TRUE(ended) << "the program did not end";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // The new version took over the process, started as the old one was.
    EXPECT_EQ(read(report), "9.9.9 0\n");
    EXPECT_EQ(read(install / "nestlane"), read(root / "package" / "Nestlane" / "nestlane"));
    for (const auto& entry : fs::directory_iterator(root.path()))
        EXPECT_FALSE(entry.path().filename().string().starts_with(".Nestlane.update-")) << entry.path();
}

} // namespace
} // namespace nestlane::testing
