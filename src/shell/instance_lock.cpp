#include "shell/instance_lock.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace nestlane::shell {

InstanceLock::~InstanceLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

InstanceLock::Outcome InstanceLock::take(const std::filesystem::path& folder)
{
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error)) {
        // The folders above it may be missing on a new account, as GLib's own data folder may.
        std::filesystem::create_directories(folder.parent_path(), error);
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
            m_error = folder.string() + ": " + std::strerror(errno);
            return Outcome::Failed;
        }
    }
    // Closed on exec: a program started in this one's place (after an update) takes it anew.
    m_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_fd < 0) {
        m_error = folder.string() + ": " + std::strerror(errno);
        return Outcome::Failed;
    }
    if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0)
        return Outcome::Taken;
    const int reason = errno;
    ::close(m_fd);
    m_fd = -1;
    if (reason == EWOULDBLOCK)
        return Outcome::HeldByAnother;
    m_error = folder.string() + ": " + std::strerror(reason);
    return Outcome::Failed;
}

} // namespace nestlane::shell
