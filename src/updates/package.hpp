#pragma once

#include <filesystem>
#include <string>

#include <tl/expected.hpp>

namespace nestlane::updates {

// Folders for one installation, made beside the install folder (on the same file system, so
// that renames swap them): a fresh, unique one per call, so two calls never share one.
tl::expected<std::filesystem::path, std::string> make_work_folder(const std::filesystem::path& install_dir);

// Unpacks a gzip-compressed tar archive into `into` (no absolute paths, no "..", no links
// leading out), then finds the new program folder: `into` itself, or its only folder. It must
// hold the program (`program_name`, a regular executable file).
tl::expected<std::filesystem::path, std::string> unpack(const std::filesystem::path& archive, const std::filesystem::path& into,
    const std::string& program_name);

// Puts `fresh` in place of `install_dir` by exchanging the two folders in one step, so that at
// every moment one complete version sits under the install folder's name; the old version then
// sits where `fresh` was. A file system that cannot exchange folders gets an error, and nothing
// moves. What was written is on the disk before the exchange, and the exchange before this
// returns.
tl::expected<void, std::string> swap_in(const std::filesystem::path& fresh, const std::filesystem::path& install_dir);

// Checks that the install folder holds only what the release put there: the entries the marker
// file lists (one name per line), and the marker itself. An install in a folder that holds other
// things (a copy dropped onto the desktop) must not replace that folder.
tl::expected<void, std::string> check_install_folder(const std::filesystem::path& install_dir, const std::string& marker_name);

// One installation at a time per install folder, across processes: held while an update works
// in the folders beside the install folder.
class InstallLock {
public:
    // Waits for the lock unless `wait` is false; `held()` says whether it was taken.
    InstallLock(const std::filesystem::path& install_dir, bool wait);
    ~InstallLock();
    InstallLock(const InstallLock&) = delete;
    InstallLock& operator=(const InstallLock&) = delete;
    bool held() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

// At start: removes the work folders that an interrupted installation left beside the install
// folder (unless an installation is running right now).
void tidy_install(const std::filesystem::path& install_dir);

} // namespace nestlane::updates
