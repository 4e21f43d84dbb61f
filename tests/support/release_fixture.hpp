#pragma once

// What the update tests need from the outside world: shell commands (minisign, openssl, tar,
// base64), a loopback HTTPS server with a certificate made for the test, minisign key pairs and
// signatures, and folder snapshots to compare installs byte for byte.

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

#include "temp_dir.hpp"

extern char** environ;

namespace nestlane::testing {

namespace release {

namespace fs = std::filesystem;

inline std::string quoted(const std::string& text)
{
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Runs a shell command; its standard output, or nothing when it failed.
inline std::optional<std::string> run(const std::string& command)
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

inline std::string read(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void write(const fs::path& file, const std::string& text, bool executable = false)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
    if (executable)
        fs::permissions(file, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
}

// Every file under a folder with its content.
inline std::map<std::string, std::string> snapshot(const fs::path& folder)
{
    std::map<std::string, std::string> files;
    std::error_code error;
    for (const auto& entry : fs::recursive_directory_iterator(folder, error))
        if (entry.is_regular_file())
            files[fs::relative(entry.path(), folder).string()] = read(entry.path());
    return files;
}

inline std::string base64_of(const fs::path& file) { return run("base64 -w0 " + quoted(file.string())).value_or(""); }

inline bool tools_present() { return run("command -v minisign") && run("command -v openssl") && run("command -v python3"); }

// A minisign key pair without a password.
struct KeyPair {
    fs::path public_file;
    fs::path secret_file;
    std::string public_line() const { return base64_of(public_file); }
};

inline std::optional<KeyPair> make_key(const fs::path& folder, const std::string& name)
{
    KeyPair pair { folder / (name + ".pub"), folder / (name + ".key") };
    if (!run("minisign -G -W -p " + quoted(pair.public_file.string()) + " -s " + quoted(pair.secret_file.string())))
        return std::nullopt;
    return pair;
}

// The minisign signature of a file, as a release manifest carries it (the signature file in
// base64), with the release's trusted comment "nestlane VERSION"; prehashed unless `legacy`.
// The signature file is kept beside the file.
inline std::string sign(const fs::path& file, const KeyPair& key, const std::string& version, bool legacy = false)
{
    const fs::path out = file.string() + (legacy ? ".legacy" : "") + ".minisig";
    if (!run("minisign -S " + std::string(legacy ? "-l " : "") + "-s " + quoted(key.secret_file.string()) + " -m " + quoted(file.string())
            + " -x " + quoted(out.string()) + " -t " + quoted("nestlane " + version)))
        return "";
    return base64_of(out);
}

// A loopback HTTPS server for the files of `folder` (see https_server.py for the .status and
// .delay files), with a self-signed certificate for 127.0.0.1 made on the spot.
class HttpsServer {
public:
    explicit HttpsServer(const fs::path& folder)
    {
        m_certificate = m_dir / "tls.crt";
        const fs::path key = m_dir / "tls.key";
        if (!run("openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=localhost -addext subjectAltName=IP:127.0.0.1 -keyout "
                + quoted(key.string()) + " -out " + quoted(m_certificate.string())))
            return;
        const std::string port_file = (m_dir / "port").string();
        std::vector<std::string> arguments { "python3", NESTLANE_HTTPS_SERVER, folder.string(), m_certificate.string(), key.string(), port_file };
        std::vector<char*> argv;
        for (auto& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        if (::posix_spawnp(&m_pid, "python3", nullptr, nullptr, argv.data(), environ) != 0)
            return;
        for (int i = 0; i < 200 && !fs::exists(port_file); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        if (fs::exists(port_file))
            m_base = "https://127.0.0.1:" + read(port_file) + "/";
    }
    ~HttpsServer()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    HttpsServer(const HttpsServer&) = delete;
    HttpsServer& operator=(const HttpsServer&) = delete;

    bool running() const { return !m_base.empty(); }
    // "https://127.0.0.1:PORT/"
    const std::string& base() const { return m_base; }
    const fs::path& certificate() const { return m_certificate; }

private:
    TempDir m_dir;
    fs::path m_certificate;
    pid_t m_pid = 0;
    std::string m_base;
};

} // namespace release

} // namespace nestlane::testing
