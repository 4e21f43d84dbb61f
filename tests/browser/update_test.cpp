// Self-update through the window: the commands off the main thread, the notice on the home
// screen, and "Update now" installing a signed package against a loopback HTTPS server.

#include <atomic>

#include "interface_fixture.hpp"
#include "release_fixture.hpp"
#include "shell/updates.hpp"

namespace nestlane::testing {
namespace {

namespace fs = std::filesystem;
using namespace release;

// The test program is not a self-contained install, so it has no update service: the update
// commands answer null and ask nobody. From anywhere but the interface they are refused.
TEST_F(InterfaceScreens, UpdatesAreOffWithoutASelfContainedInstall)
{
    EXPECT_EQ(shell::ShellUpdates::for_this_program(nullptr), nullptr);
    EXPECT_EQ(ui("return [await window.nestlane.invoke('check_update'), await window.nestlane.invoke('install_update')];"),
        ordered_json::parse("[null,null]"));
    for (const char* command : { "check_update", "install_update" })
        EXPECT_EQ(app().dispatch(command, nlohmann::json::object(), "content"), Reply(tl::unexpected(std::string("not_allowed")))) << command;
}

class UpdateNotice : public InterfaceScreens {
protected:
    void SetUp() override
    {
        if (!tools_present())
            GTEST_SKIP() << "minisign, openssl and python3 are needed (scripts/install-deps installs them)";
        fs::create_directories(m_served);
        m_key = *make_key(m_root.path(), "maker");
        m_https = std::make_unique<HttpsServer>(m_served);
        ASSERT_TRUE(m_https->running());
        write(m_app / "nestlane", "#!/bin/sh\necho 1.0.0\n", true);
        write(m_root / "package" / "nestlane" / "nestlane", "#!/bin/sh\necho 1.1.0\n", true);
        ASSERT_TRUE(run("tar -czf " + quoted((m_served / "nestlane.tar.gz").string()) + " -C " + quoted((m_root / "package").string()) + " nestlane"));
        write(m_served / "latest.json", R"({"version":"1.1.0","platforms":{"linux-x86_64-deb12-tar":{"url":")" + m_https->base()
            + R"(nestlane.tar.gz","signature":")" + sign(m_served / "nestlane.tar.gz", m_key, "1.1.0") + "\"}}}");

        updates::UpdaterSettings settings;
        settings.endpoint = m_https->base() + "latest.json";
        settings.public_key = m_key.public_line();
        settings.running_version = "1.0.0";
        settings.target_keys = updates::target_keys("x86_64", "deb12");
        settings.install_dir = m_app;
        settings.program_name = "nestlane";
        settings.connection.ca_file = m_https->certificate();
        app().set_update_service(std::make_shared<shell::ShellUpdates>(settings, [this] { m_restarted = true; }));
    }

    TempDir m_root;
    fs::path m_served = m_root / "served";
    fs::path m_app = m_root / "app";
    KeyPair m_key;
    std::unique_ptr<HttpsServer> m_https;
    std::atomic<bool> m_restarted { false };
};

TEST_F(UpdateNotice, UpdateNowInstallsTheSignedVersionAndRestarts)
{
    restart();
    ASSERT_TRUE(run_until([&] { return shows("A new version of Nestlane (1.1.0) is ready."); }, 10s));
    press("Update now");
    EXPECT_TRUE(shows("Updating… Nestlane will restart."));
    ASSERT_TRUE(run_until([&] { return m_restarted.load(); }, 20s));
    EXPECT_EQ(read(m_app / "nestlane"), "#!/bin/sh\necho 1.1.0\n");
}

// The service takes five seconds to answer; meanwhile the window goes on.
TEST_F(UpdateNotice, ACheckDoesNotHoldUpTheWindow)
{
    write(m_served / "latest.json.delay", "5");
    ui("window.checked = null; window.nestlane.invoke('check_update').then((v) => { window.checked = v; }); return null;");
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(ui("return await new Promise((done) => requestAnimationFrame(() => done(window.checked)));"), nullptr);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
    ASSERT_TRUE(run_until([&] { return ui("return window.checked;") != nullptr; }, 15s));
    EXPECT_EQ(ui("return window.checked;"), ordered_json::parse(R"({"version":"1.1.0"})"));
}

} // namespace
} // namespace nestlane::testing
