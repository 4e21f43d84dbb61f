#pragma once

#include <filesystem>
#include <string>

namespace nestlane::shell {

// One running copy per data folder. Two copies on one folder would each count their own time and
// write the settings and the ledger over each other's; the session bus keeps a second start of
// the program to one copy only where there is a session bus, and this lock holds everywhere.
// The lock is the kernel's (flock) on the folder itself: it writes nothing, and it ends with the
// process however that ends.
class InstanceLock {
public:
    enum class Outcome {
        Taken,
        HeldByAnother,
        Failed,
    };

    InstanceLock() = default;
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // Creates the folder when it does not exist yet (for the account alone) and locks it.
    Outcome take(const std::filesystem::path& folder);
    // What went wrong when take() failed.
    const std::string& error() const { return m_error; }

private:
    int m_fd = -1;
    std::string m_error;
};

} // namespace nestlane::shell
