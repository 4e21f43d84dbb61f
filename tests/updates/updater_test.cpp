// The updater against a loopback HTTPS server, with packages signed by the real minisign program
// and keys made for the test: what ends up in the install folder after each answer the service
// can give.

#include <csignal>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

#include "temp_dir.hpp"
#include "updates/package.hpp"
#include "updates/updater.hpp"

extern char** environ;

namespace nestlane::updates {
namespace {

namespace fs = std::filesystem;
using nestlane::testing::TempDir;

std::string quoted(const std::string& text)
{
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Runs a shell command; its standard output, or nothing when it failed.
std::optional<std::string> run(const std::string& command)
{
    std::FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
    if (!pipe)
        return std::nullopt;
    std::string out;
    char buffer[4096];
    while (size_t got = std::fread(buffer, 1, sizeof buffer, pipe))
        out.append(buffer, got);
    return ::pclose(pipe) == 0 ? std::optional(out) : std::nullopt;
}

std::string read(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void write(const fs::path& file, const std::string& text, bool executable = false)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
    if (executable)
        fs::permissions(file, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
}

// Every file under a folder with its content: what "byte for byte the same" is checked against.
std::map<std::string, std::string> snapshot(const fs::path& folder)
{
    std::map<std::string, std::string> files;
    std::error_code error;
    for (const auto& entry : fs::recursive_directory_iterator(folder, error))
        if (entry.is_regular_file())
            files[fs::relative(entry.path(), folder).string()] = read(entry.path());
    return files;
}

std::string base64_of(const fs::path& file) { return run("base64 -w0 " + quoted(file.string())).value_or(""); }

// A key pair made with minisign, without a password.
struct KeyPair {
    fs::path public_file;
    fs::path secret_file;
    std::string public_line() const { return base64_of(public_file); }
};

class Updater : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!run("command -v minisign") || !run("command -v openssl") || !run("command -v python3"))
            GTEST_SKIP() << "minisign, openssl and python3 are needed (scripts/install-deps installs them)";
        m_served = m_root / "served";
        fs::create_directories(m_served);
        m_key = make_key("maker");
        m_other_key = make_key("other");
        ASSERT_TRUE(run("openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=localhost -addext subjectAltName=IP:127.0.0.1"
                        " -keyout " + quoted((m_root / "tls.key").string()) + " -out " + quoted((m_root / "tls.crt").string())));
        start_server();

        // The running version, and the package of the next one with its signatures.
        write(m_app / "nestlane", "#!/bin/sh\necho 1.0.0\n", true);
        write(m_app / "share" / "notes.txt", "old notes\n");
        m_old = snapshot(m_app);
        write(m_root / "package" / "nestlane" / "nestlane", "#!/bin/sh\necho 1.1.0\n", true);
        write(m_root / "package" / "nestlane" / "share" / "notes.txt", "new notes\n");
        ASSERT_TRUE(run("tar -czf " + quoted((m_served / "nestlane.tar.gz").string()) + " -C " + quoted((m_root / "package").string()) + " nestlane"));
        m_new = snapshot(m_root / "package" / "nestlane");
    }

    void TearDown() override
    {
        if (m_server > 0) {
            ::kill(m_server, SIGTERM);
            ::waitpid(m_server, nullptr, 0);
        }
    }

    KeyPair make_key(const std::string& name)
    {
        KeyPair pair { m_root / (name + ".pub"), m_root / (name + ".key") };
        EXPECT_TRUE(run("minisign -G -W -p " + quoted(pair.public_file.string()) + " -s " + quoted(pair.secret_file.string())));
        return pair;
    }

    // The minisign signature of a served file, as the manifest carries it.
    std::string signature(const std::string& file, const KeyPair& key, bool legacy = false)
    {
        const fs::path signed_file = m_served / file;
        const fs::path out = m_root / (file + (legacy ? ".legacy" : "") + ".minisig");
        EXPECT_TRUE(run("minisign -S " + std::string(legacy ? "-l " : "") + "-s " + quoted(key.secret_file.string()) + " -m "
            + quoted(signed_file.string()) + " -x " + quoted(out.string()) + " -t 'nestlane 1.1.0'"));
        return base64_of(out);
    }

    void start_server()
    {
        const std::string port_file = (m_root / "port").string();
        std::vector<std::string> arguments { "python3", NESTLANE_HTTPS_SERVER, m_served.string(), (m_root / "tls.crt").string(),
            (m_root / "tls.key").string(), port_file };
        std::vector<char*> argv;
        for (auto& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        ASSERT_EQ(::posix_spawnp(&m_server, "python3", nullptr, nullptr, argv.data(), environ), 0);
        for (int i = 0; i < 100 && !fs::exists(port_file); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ASSERT_TRUE(fs::exists(port_file)) << "the test server did not start";
        m_base = "https://127.0.0.1:" + read(port_file) + "/";
    }

    UpdaterSettings settings()
    {
        UpdaterSettings given;
        given.endpoint = m_base + "latest.json";
        given.public_key = m_key.public_line();
        given.running_version = "1.0.0";
        given.target_keys = target_keys("x86_64");
        given.install_dir = m_app;
        given.program_name = "nestlane";
        given.connection.ca_file = m_root / "tls.crt";
        given.connection.timeout_seconds = 20;
        return given;
    }

    void publish(const std::string& manifest)
    {
        write(m_served / "latest.json", manifest);
        std::error_code ignored;
        fs::remove(m_served / "latest.json.status", ignored);
    }
    std::string package_entry(const std::string& file, const std::string& signature_text)
    {
        return R"({"url":")" + m_base + file + R"(","signature":")" + signature_text + R"("})";
    }
    // The work folders the updater leaves beside the install folder: none, once it is done.
    std::vector<std::string> leftovers()
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_root.path()))
            if (entry.path().filename().string().starts_with(".app."))
                names.push_back(entry.path().filename().string());
        return names;
    }

    TempDir m_root;
    fs::path m_served;
    fs::path m_app = m_root / "app";
    KeyPair m_key;
    KeyPair m_other_key;
    pid_t m_server = 0;
    std::string m_base;
    std::map<std::string, std::string> m_old;
    std::map<std::string, std::string> m_new;
};

TEST_F(Updater, NothingOfferedInstallsNothing)
{
    write(m_served / "latest.json.status", "204");
    auto checked = check(settings());
    ASSERT_TRUE(checked.has_value()) << checked.error();
    EXPECT_FALSE(checked->has_value());
    publish(R"({"version":"1.0.0","platforms":{"linux-x86_64-tar":)" + package_entry("nestlane.tar.gz", signature("nestlane.tar.gz", m_key)) + "}}");
    checked = check(settings());
    ASSERT_TRUE(checked.has_value()) << checked.error();
    EXPECT_FALSE(checked->has_value());
    auto installed = install(settings());
    ASSERT_TRUE(installed.has_value()) << installed.error();
    EXPECT_FALSE(*installed);
    EXPECT_EQ(snapshot(m_app), m_old);
}

// A newer version under this build's key, under the fallback key, and signed either way.
TEST_F(Updater, ANewerSignedVersionIsInstalledInPlace)
{
    struct Case {
        const char* key;
        bool legacy;
    };
    for (const Case& c : { Case { "linux-x86_64-tar", false }, Case { "linux-x86_64", false }, Case { "linux-x86_64-tar", true } }) {
        SCOPED_TRACE(std::string(c.key) + (c.legacy ? " legacy" : " prehashed"));
        fs::remove_all(m_app);
        write(m_app / "nestlane", "#!/bin/sh\necho 1.0.0\n", true);
        write(m_app / "share" / "notes.txt", "old notes\n");
        publish(std::string(R"({"version":"1.1.0","notes":"x","platforms":{")") + c.key + "\":"
            + package_entry("nestlane.tar.gz", signature("nestlane.tar.gz", m_key, c.legacy)) + "}}");
        auto checked = check(settings());
        ASSERT_TRUE(checked.has_value() && checked->has_value()) << (checked ? "" : checked.error());
        EXPECT_EQ((*checked)->version, "1.1.0");
        auto installed = install(settings());
        ASSERT_TRUE(installed.has_value()) << installed.error();
        EXPECT_TRUE(*installed);
        EXPECT_EQ(snapshot(m_app), m_new);
        EXPECT_EQ(leftovers(), std::vector<std::string>());
    }
}

// Every failure leaves the install folder byte for byte as it was, and no work folder behind.
TEST_F(Updater, FailuresLeaveTheOldVersionUntouched)
{
    const std::string good = signature("nestlane.tar.gz", m_key);
    std::string broken = read(m_root / "nestlane.tar.gz.minisig");
    {
        // One character of the signature itself changed (the end of the signature line).
        const size_t line = broken.find('\n', broken.find('\n') + 1) - 10;
        broken[line] = broken[line] == 'A' ? 'B' : 'A';
        write(m_root / "broken.minisig", broken);
    }
    std::string comment = read(m_root / "nestlane.tar.gz.minisig");
    comment.replace(comment.find("nestlane 1.1.0"), 14, "nestlane 9.9.9");
    write(m_root / "comment.minisig", comment);
    write(m_served / "tampered.tar.gz", read(m_served / "nestlane.tar.gz") + "x");
    write(m_served / "missing.tar.gz.status", "404");

    struct Case {
        std::string name;
        std::string manifest;
        std::string error;
    };
    const auto offer = [&](const std::string& entry) { return R"({"version":"1.1.0","platforms":{"linux-x86_64-tar":)" + entry + "}}"; };
    const std::vector<Case> cases = {
        { "no package for this platform", R"({"version":"1.1.0","platforms":{"linux-aarch64":)" + package_entry("nestlane.tar.gz", good) + "}}",
            "the `url` field was not set on the updater response" },
        { "signed by another key", offer(package_entry("nestlane.tar.gz", signature("nestlane.tar.gz", m_other_key))),
            "the package was signed with another key" },
        { "a broken signature", offer(package_entry("nestlane.tar.gz", base64_of(m_root / "broken.minisig"))),
            "the package's signature does not match it" },
        { "an altered trusted comment", offer(package_entry("nestlane.tar.gz", base64_of(m_root / "comment.minisig"))),
            "the signature's trusted comment does not match it" },
        { "a tampered package", offer(package_entry("tampered.tar.gz", good)), "the package's signature does not match it" },
        { "a download that fails", offer(package_entry("missing.tar.gz", good)), "Download request failed with status: 404" },
        { "a signature that is not base64", offer(package_entry("nestlane.tar.gz", "not base64!")), "the signature is not valid base64" },
        { "a package over plain HTTP", offer(R"({"url":"http://127.0.0.1/p","signature":")" + good + "\"}"),
            "the package address is not an HTTPS address: http://127.0.0.1/p" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        publish(c.manifest);
        auto installed = install(settings());
        ASSERT_FALSE(installed.has_value());
        EXPECT_EQ(installed.error(), c.error);
        EXPECT_EQ(snapshot(m_app), m_old);
        EXPECT_EQ(leftovers(), std::vector<std::string>());
    }

    // A package without the program is refused before anything moves.
    write(m_root / "empty" / "readme.txt", "nothing here\n");
    ASSERT_TRUE(run("tar -czf " + quoted((m_served / "empty.tar.gz").string()) + " -C " + quoted((m_root / "empty").string()) + " readme.txt"));
    publish(offer(package_entry("empty.tar.gz", signature("empty.tar.gz", m_key))));
    auto installed = install(settings());
    ASSERT_FALSE(installed.has_value());
    EXPECT_EQ(installed.error(), "the package does not hold the program nestlane");
    EXPECT_EQ(snapshot(m_app), m_old);
}

TEST_F(Updater, TheServiceMustBeReachedOverVerifiedHttps)
{
    publish(R"({"version":"1.1.0"})");
    UpdaterSettings plain = settings();
    plain.endpoint = "http://127.0.0.1/latest.json";
    EXPECT_EQ(check(plain).error(), "update_failed");
    // Without the test's certificate authority the server is not trusted.
    UpdaterSettings untrusted = settings();
    untrusted.connection.ca_file = m_root / "other.pem";
    write(m_root / "other.pem", read(m_root / "tls.crt").substr(0, 40));
    EXPECT_FALSE(check(untrusted).has_value());
    write(m_served / "latest.json.status", "500");
    EXPECT_EQ(check(settings()).error(), "the update service answered with status 500");
}

TEST_F(Updater, AFolderThatCannotBeWrittenIsReportedAndLeftAlone)
{
    publish(R"({"version":"1.1.0","url":")" + m_base + R"(nestlane.tar.gz","signature":")" + signature("nestlane.tar.gz", m_key) + "\"}");
    UpdaterSettings locked = settings();
    // A folder on a file system where nothing can be made, even by root.
    locked.install_dir = "/proc/sys";
    auto installed = install(locked);
    ASSERT_FALSE(installed.has_value());
    EXPECT_TRUE(installed.error().starts_with("the install folder /proc/sys cannot be written")) << installed.error();
}

// Stopped between moving the old folder aside and moving the new one in: the next start puts
// the old version back and clears the work folders; stopped after the swap, it only clears.
TEST_F(Updater, TheNextStartTidiesAnInterruptedSwap)
{
    const fs::path aside = m_root / ".app.old-abc123";
    const fs::path work = m_root / ".app.update-def456";
    write(work / "unpacked" / "nestlane" / "nestlane", "#!/bin/sh\necho 1.1.0\n", true);
    fs::rename(m_app, aside);
    tidy_install(m_app);
    EXPECT_EQ(snapshot(m_app), m_old);
    EXPECT_EQ(leftovers(), std::vector<std::string>());

    write(work / "package.tar.gz", "half a download");
    tidy_install(m_app);
    EXPECT_EQ(snapshot(m_app), m_old);
    EXPECT_EQ(leftovers(), std::vector<std::string>());
}

} // namespace
} // namespace nestlane::updates
