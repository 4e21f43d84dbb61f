#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace nestlane::testing {

// nestlane-cmd as a child process, spoken to line by line through two pipes. Its standard error
// stays the test's, so a message of the driver shows up in the test log.
class DriverProcess {
public:
    // Starts the program with the arguments and the environment variables (NAME=VALUE) added to or
    // replacing those of the test. Aborts the test binary when the program cannot be started.
    DriverProcess(const std::string& program, const std::vector<std::string>& arguments,
        const std::vector<std::string>& environment);
    ~DriverProcess();
    DriverProcess(const DriverProcess&) = delete;
    DriverProcess& operator=(const DriverProcess&) = delete;

    // Sends one line (a newline is added). False when the program no longer reads.
    bool send(const std::string& line);
    // The next output line, without its newline; nullopt at the end of the output or when nothing
    // arrives within the timeout.
    std::optional<std::string> read_line(std::chrono::milliseconds timeout);
    // Whether the last read_line ended because of the timeout.
    bool timed_out() const { return m_timed_out; }
    // Closes the program's input and waits for it to end; the output it still writes is returned
    // in `rest`. The exit status, or -1 when it was ended by a signal.
    int finish(std::vector<std::string>& rest, std::chrono::milliseconds timeout);

private:
    pid_t m_pid = -1;
    int m_input = -1;
    int m_output = -1;
    std::string m_buffer;
    bool m_eof = false;
    bool m_timed_out = false;
};

// Runs the program to the end with the given standard input; its exit status (-1 for a signal)
// and its standard output and standard error.
struct RunResult {
    int status = -1;
    std::string output;
    std::string errors;
};
RunResult run_to_end(const std::string& program, const std::vector<std::string>& arguments,
    const std::vector<std::string>& environment, const std::string& input);

} // namespace nestlane::testing
