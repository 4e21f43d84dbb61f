/*
 * Replaces files through POSIX calls, since fsync() needs a descriptor, and reads them back
 * through a stream. A write stops at the first step that fails and returns that step's text; up to
 * the rename the target is untouched.
 */
#include "common/durable_file.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <system_error>
#include <unistd.h>

namespace nestlane {

namespace {

// The error number comes in by value, so building the strings cannot change the reported cause
// through errno.
std::string describe(const char* what, const std::filesystem::path& path, int error)
{
    return std::string(what) + " " + path.string() + ": " + std::strerror(error);
}

// Closes its descriptor on every return path; copying is deleted because two owners would close
// the same number twice.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd)
        : m_fd(fd)
    {
    }
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return m_fd; }
    int release()
    {
        int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd;
};

} // namespace

std::string write_file_durably(const std::filesystem::path& target, const std::filesystem::path& temporary,
    std::string_view contents)
{
    std::filesystem::path directory = target.parent_path();
    // A bare file name has an empty parent path, which could be neither created nor opened below.
    if (directory.empty())
        directory = ".";
    std::error_code error;
    std::filesystem::create_directories(directory, error);
    if (error)
        return "cannot create " + directory.string() + ": " + error.message();

    FileDescriptor file(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (file.get() < 0)
        return describe("cannot open", temporary, errno);
    const char* data = contents.data();
    size_t left = contents.size();
    // write() may take fewer bytes than asked: if 6 of 10 go out, data moves on by 6 and left
    // becomes 4.
    while (left > 0) {
        ssize_t written = ::write(file.get(), data, left);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return describe("cannot write", temporary, errno);
        }
        data += written;
        left -= static_cast<size_t>(written);
    }
    if (::fsync(file.get()) != 0)
        return describe("cannot flush", temporary, errno);
    // Closed by hand because the destructor ignores the result; release() leaves -1 behind, so it
    // is not closed again.
    if (::close(file.release()) != 0)
        return describe("cannot close", temporary, errno);

    if (::rename(temporary.c_str(), target.c_str()) != 0)
        return describe("cannot rename over", target, errno);

    // The rename lives in the directory; flush it too, or a power cut may undo it.
    FileDescriptor dir(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // From here on a failure no longer means the old file is still there: the target already has
    // the new contents.
    if (dir.get() < 0)
        return describe("cannot open", directory, errno);
    if (::fsync(dir.get()) != 0)
        return describe("cannot flush", directory, errno);
    return {};
}

// The caller's text is assigned only at the end, so returning false leaves it as it was.
bool read_whole_file(const std::filesystem::path& path, std::string& contents)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return false;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    if (in.bad())
        return false;
    contents = std::move(buffer).str();
    return true;
}

} // namespace nestlane
