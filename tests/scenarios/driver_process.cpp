#include "driver_process.hpp"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

extern char** environ;

namespace nestlane::testing {

namespace {

[[noreturn]] void give_up(const char* what)
{
    std::fprintf(stderr, "scenario runner: %s: %s\n", what, std::strerror(errno));
    std::abort();
}

// The test's environment with the given NAME=VALUE entries added or put in place of their name.
std::vector<std::string> merged_environment(const std::vector<std::string>& changes)
{
    std::vector<std::string> merged;
    for (char** entry = environ; *entry; ++entry) {
        std::string_view current(*entry);
        bool replaced = false;
        for (const std::string& change : changes) {
            size_t equals = change.find('=');
            replaced = replaced || current.substr(0, current.find('=') + 1) == std::string_view(change).substr(0, equals + 1);
        }
        if (!replaced)
            merged.emplace_back(current);
    }
    merged.insert(merged.end(), changes.begin(), changes.end());
    return merged;
}

std::vector<char*> pointers(std::vector<std::string>& texts)
{
    std::vector<char*> list;
    for (std::string& text : texts)
        list.push_back(text.data());
    list.push_back(nullptr);
    return list;
}

struct Pipe {
    int read = -1;
    int write = -1;
};

Pipe make_pipe()
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        give_up("pipe");
    return { ends[0], ends[1] };
}

// Starts the program with its standard input, output and error on the given descriptors
// (-1 keeps the test's own).
pid_t spawn(const std::string& program, const std::vector<std::string>& arguments,
    const std::vector<std::string>& environment, int input, int output, int errors)
{
    // A driver that ends early must make a write fail, not end the test binary.
    std::signal(SIGPIPE, SIG_IGN);
    std::vector<std::string> argv_texts { program };
    argv_texts.insert(argv_texts.end(), arguments.begin(), arguments.end());
    std::vector<std::string> env_texts = merged_environment(environment);
    std::vector<char*> argv = pointers(argv_texts);
    std::vector<char*> envp = pointers(env_texts);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
    if (errors >= 0)
        posix_spawn_file_actions_adddup2(&actions, errors, STDERR_FILENO);
    pid_t pid = -1;
    int error = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        errno = error;
        give_up(program.c_str());
    }
    return pid;
}

int wait_for(pid_t pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

DriverProcess::DriverProcess(const std::string& program, const std::vector<std::string>& arguments,
    const std::vector<std::string>& environment)
{
    Pipe to_child = make_pipe();
    Pipe from_child = make_pipe();
    m_pid = spawn(program, arguments, environment, to_child.read, from_child.write, -1);
    ::close(to_child.read);
    ::close(from_child.write);
    m_input = to_child.write;
    m_output = from_child.read;
}

DriverProcess::~DriverProcess()
{
    if (m_input >= 0)
        ::close(m_input);
    if (m_output >= 0)
        ::close(m_output);
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        wait_for(m_pid);
    }
}

bool DriverProcess::send(const std::string& line)
{
    std::string data = line + "\n";
    size_t done = 0;
    while (done < data.size()) {
        ssize_t written = ::write(m_input, data.data() + done, data.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        done += static_cast<size_t>(written);
    }
    return true;
}

std::optional<std::string> DriverProcess::read_line(std::chrono::milliseconds timeout)
{
    m_timed_out = false;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (size_t end = m_buffer.find('\n'); end != std::string::npos) {
            std::string line = m_buffer.substr(0, end);
            m_buffer.erase(0, end + 1);
            return line;
        }
        if (m_eof) {
            if (m_buffer.empty())
                return std::nullopt;
            return std::exchange(m_buffer, {}); // a last line without its newline
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            m_timed_out = true;
            return std::nullopt;
        }
        pollfd watched { m_output, POLLIN, 0 };
        int ready = ::poll(&watched, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            continue; // the deadline check above ends the wait
        char chunk[65536];
        ssize_t got = ::read(m_output, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            m_eof = true;
        else
            m_buffer.append(chunk, static_cast<size_t>(got));
    }
}

int DriverProcess::finish(std::vector<std::string>& rest, std::chrono::milliseconds timeout)
{
    ::close(m_input);
    m_input = -1;
    while (auto line = read_line(timeout))
        rest.push_back(*line);
    if (m_timed_out)
        return -1; // the destructor ends it
    int status = wait_for(m_pid);
    m_pid = -1;
    return status;
}

RunResult run_to_end(const std::string& program, const std::vector<std::string>& arguments,
    const std::vector<std::string>& environment, const std::string& input)
{
    // Small inputs and outputs only: the input is written before anything is read, and the
    // output and error pipes are drained one after the other.
    Pipe to_child = make_pipe();
    Pipe from_child = make_pipe();
    Pipe errors = make_pipe();
    pid_t pid = spawn(program, arguments, environment, to_child.read, from_child.write, errors.write);
    ::close(to_child.read);
    ::close(from_child.write);
    ::close(errors.write);
    [[maybe_unused]] ssize_t written = ::write(to_child.write, input.data(), input.size());
    ::close(to_child.write);
    auto drain = [](int fd) {
        std::string text;
        char chunk[4096];
        ssize_t got;
        while ((got = ::read(fd, chunk, sizeof chunk)) != 0) {
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                break;
            text.append(chunk, static_cast<size_t>(got));
        }
        ::close(fd);
        return text;
    };
    RunResult result;
    result.output = drain(from_child.read);
    result.errors = drain(errors.read);
    result.status = wait_for(pid);
    return result;
}

} // namespace nestlane::testing
