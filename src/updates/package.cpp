/*
 * Unpacks a downloaded package beside the install folder and exchanges the two folders in one
 * step. make_work_folder supplies the place, unpack fills it and returns the program folder, and
 * swap_in trades that folder with the installed one, which leaves the old version in the work
 * folder. tidy_install later deletes such work folders, recognising them by the name prefix they
 * share. InstallLock guards one install folder through a lock file next to it, and
 * check_install_folder tells whether the folder holds only listed names, since an exchange moves
 * everything in it.
 */
#include "updates/package.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <archive.h>
#include <archive_entry.h>

namespace nestlane::updates {

namespace fs = std::filesystem;

namespace {

// Built by appending: GCC 12 at -O3 warns falsely (-Wrestrict) about "literal" + std::string&&.
std::string hidden_name(const fs::path& install_dir, std::string_view suffix)
{
    // Expects a path that went through plain, as a trailing separator would leave the file name
    // empty. "/opt/nestlane" gives ".nestlane.update-" for work folders and ".nestlane.lock" for
    // the lock.
    std::string name = ".";
    name += install_dir.filename().string();
    name += suffix;
    return name;
}
std::string work_prefix(const fs::path& install_dir) { return hidden_name(install_dir, ".update-"); }
std::string lock_name(const fs::path& install_dir) { return hidden_name(install_dir, ".lock"); }

// Flushes a folder's file system, or one folder's entry list, to the disk.
void sync_folder(const fs::path& folder, bool whole_file_system)
{
    // Works as far as it can: a folder that cannot be opened is passed over and sync errors are
    // not reported, so callers cannot rely on it having succeeded.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    if (whole_file_system)
        ::syncfs(fd);
    else
        ::fsync(fd);
    ::close(fd);
}

// The install folder without a trailing separator, so that its name and parent are right.
fs::path plain(const fs::path& install_dir)
{
    // "/opt/nestlane/" keeps its last slash when normalised and so has no file name; its parent
    // path is "/opt/nestlane". Links are not resolved.
    fs::path path = install_dir.lexically_normal();
    if (!path.has_filename())
        path = path.parent_path();
    return path;
}

std::string failure(const std::string& what, int error) { return what + ": " + std::strerror(error); }

// A relative path that never climbs above where it starts.
bool stays_inside(const char* name)
{
    // A null or empty name is refused along with an absolute one.
    if (!name || !*name || name[0] == '/')
        return false;
    // One ".." part is enough to refuse the name, even in "a/../b", which would end up inside.
    for (const auto& part : fs::path(name))
        if (part == "..")
            return false;
    return true;
}

} // namespace

// The folder is made in the install folder's parent because swap_in can only exchange folders
// within one file system. mkdtemp writes the final name over the X's in `pattern`, so that string
// is the result. The caller has to remove the folder, or leave it to tidy_install.
tl::expected<fs::path, std::string> make_work_folder(const fs::path& install_dir)
{
    const fs::path dir = plain(install_dir);
    std::error_code error;
    if (!fs::is_directory(dir, error))
        return tl::unexpected("the install folder " + dir.string() + " does not exist");
    std::string pattern = (dir.parent_path() / (work_prefix(dir) + "XXXXXX")).string();
    if (!::mkdtemp(pattern.data()))
        return tl::unexpected(failure("the folder " + dir.parent_path().string() + " that holds the install folder cannot be written", errno));
    return fs::path(pattern);
}

// Returns the folder that directly holds the program, ready for swap_in. On an error the entries
// written so far stay under `into`, for whoever owns that folder to remove.
tl::expected<fs::path, std::string> unpack(const fs::path& archive, const fs::path& into, const std::string& program_name)
{
    std::unique_ptr<struct archive, int (*)(struct archive*)> reader(archive_read_new(), &archive_read_free);
    std::unique_ptr<struct archive, int (*)(struct archive*)> writer(archive_write_disk_new(), &archive_write_free);
    archive_read_support_filter_gzip(reader.get());
    archive_read_support_format_tar(reader.get());
    // Entries are written under `into` by their checked names, so absolute paths are ours; no
    // entry may climb out with "..", and none is written through a link.
    archive_write_disk_set_options(writer.get(),
        ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_SECURE_SYMLINKS
            | ARCHIVE_EXTRACT_NO_OVERWRITE);
    if (archive_read_open_filename(reader.get(), archive.c_str(), 1 << 16) != ARCHIVE_OK)
        return tl::unexpected(std::string("the package cannot be opened: ") + archive_error_string(reader.get()));
    const fs::path root = into / "unpacked";
    std::error_code error;
    fs::create_directory(root, error);
    if (error)
        return tl::unexpected("the package cannot be unpacked: " + error.message());
    archive_entry* entry = nullptr;
    int status = ARCHIVE_OK;
    // The loop goes on only for a plain ARCHIVE_OK, so an entry read with a mere warning also
    // stops it and is reported as damage below.
    while ((status = archive_read_next_header(reader.get(), &entry)) == ARCHIVE_OK) {
        const char* name = archive_entry_pathname(entry);
        if (!name)
            return tl::unexpected(std::string("the package holds an entry without a name"));
        // Only files, folders and links; nothing that makes devices or pipes.
        const auto type = archive_entry_filetype(entry);
        // A hard link can carry the type of a regular file, so it needs its own test.
        if ((type != AE_IFREG && type != AE_IFDIR && type != AE_IFLNK) || archive_entry_hardlink(entry))
            return tl::unexpected("the package holds something other than files: " + std::string(name));
        // A link's target is judged by its text alone: "libfoo.so.1" passes, while
        // "../lib/libfoo.so.1" is refused even from a subfolder.
        if (!stays_inside(name) || (type == AE_IFLNK && !stays_inside(archive_entry_symlink(entry))))
            return tl::unexpected("the package names a place outside its folder: " + std::string(name));
        // Joining an absolute name would discard `root` altogether, so this has to follow the
        // stays_inside check. The new path must be set before the header is written, because that
        // call creates the file.
        const std::string target = (root / name).string();
        archive_entry_set_pathname(entry, target.c_str());
        if (archive_write_header(writer.get(), entry) != ARCHIVE_OK)
            return tl::unexpected("the package cannot be unpacked: " + std::string(archive_error_string(writer.get())));
        const void* block = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        int read = ARCHIVE_OK;
        while ((read = archive_read_data_block(reader.get(), &block, &size, &offset)) == ARCHIVE_OK) {
            // The offset is passed on so that gaps in a sparse file keep their place.
            if (archive_write_data_block(writer.get(), block, size, offset) != ARCHIVE_OK)
                return tl::unexpected("the package cannot be unpacked: " + std::string(archive_error_string(writer.get())));
        }
        if (read != ARCHIVE_EOF)
            return tl::unexpected("the package is damaged: " + std::string(archive_error_string(reader.get())));
        if (archive_write_finish_entry(writer.get()) != ARCHIVE_OK)
            return tl::unexpected("the package cannot be unpacked: " + std::string(archive_error_string(writer.get())));
    }
    if (status != ARCHIVE_EOF)
        return tl::unexpected("the package is damaged: " + std::string(archive_error_string(reader.get())));
    // libarchive puts off some folder permissions and times until the close, so a failure to set
    // them can first appear here.
    if (archive_write_close(writer.get()) != ARCHIVE_OK)
        return tl::unexpected("the package cannot be unpacked: " + std::string(archive_error_string(writer.get())));

    // The program folder: the archive's only top folder, or the archive's root.
    fs::path program_dir = root;
    // A lone folder "nestlane-1.2" at the top becomes the program folder, whereas "bin" next to
    // "share" means the root itself is. A lone link to a folder is not followed.
    std::vector<fs::path> top;
    for (fs::directory_iterator item(root, error), end; !error && item != end; item.increment(error))
        top.push_back(item->path());
    if (top.size() == 1 && fs::is_directory(fs::symlink_status(top[0], error)))
        program_dir = top[0];
    const fs::path program = program_dir / program_name;
    const auto state = fs::symlink_status(program, error);
    // The program must be a regular file, not a link to one, and this user must be able to execute
    // it.
    if (!fs::is_regular_file(state) || ::access(program.c_str(), X_OK) != 0)
        return tl::unexpected("the package does not hold the program " + program_name);
    return program_dir;
}

// RENAME_EXCHANGE swaps both names atomically, so the install path names a complete folder at each
// moment. Both folders must exist on the same file system. Afterwards `fresh` names the previous
// version.
tl::expected<void, std::string> swap_in(const fs::path& fresh, const fs::path& install_dir)
{
    const fs::path dir = plain(install_dir);
    // The new files go to disk before the exchange; otherwise a power cut could leave the install
    // path naming a folder whose contents were not written yet.
    sync_folder(fresh, true);
    if (::renameat2(AT_FDCWD, fresh.c_str(), AT_FDCWD, dir.c_str(), RENAME_EXCHANGE) != 0) {
        // These errors mean that the kernel or file system does not offer the exchange. Others,
        // such as missing permission, get the general message.
        if (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP)
            return tl::unexpected(std::string("the file system of the install folder cannot replace the program folder safely"));
        return tl::unexpected(failure("the new version cannot be put in place", errno));
    }
    sync_folder(dir.parent_path(), false);
    return {};
}

// The marker lists one permitted name per line. Only names directly in the folder are compared,
// and a listed name that is absent is no error.
tl::expected<void, std::string> check_install_folder(const fs::path& install_dir, const std::string& marker_name)
{
    const fs::path dir = plain(install_dir);
    std::ifstream marker(dir / marker_name);
    if (!marker)
        return tl::unexpected("the install folder " + dir.string() + " is not a Nestlane install folder");
    // The marker itself is allowed without having to be listed.
    std::set<std::string> listed { marker_name };
    for (std::string line; std::getline(marker, line);)
        if (!line.empty())
            listed.insert(line);
    std::error_code error;
    for (fs::directory_iterator entry(dir, error), end; !error && entry != end; entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        if (!listed.contains(name))
            return tl::unexpected("the install folder " + dir.string() + " holds more than Nestlane (" + name
                + "); move Nestlane into a folder of its own to update it");
    }
    // The loop also ends when reading fails, so without this test a half-read folder would pass.
    if (error)
        return tl::unexpected("the install folder " + dir.string() + " cannot be read: " + error.message());
    return {};
}

// The lock file lies beside the install folder because swap_in exchanges the folder, and a file
// inside would move away with it. With `wait` false a lock held elsewhere gives up at once. An
// `m_fd` of -1 stands for no lock.
InstallLock::InstallLock(const fs::path& install_dir, bool wait)
{
    const fs::path dir = plain(install_dir);
    m_fd = ::open((dir.parent_path() / lock_name(dir)).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_fd >= 0 && ::flock(m_fd, LOCK_EX | (wait ? 0 : LOCK_NB)) != 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

InstallLock::~InstallLock()
{
    // Closing the descriptor releases the flock. The file stays, since deleting it could let two
    // processes lock different files under the same name.
    if (m_fd >= 0)
        ::close(m_fd);
}

// Does nothing while the lock is held elsewhere, as a work folder may then be in use. Removal
// errors are ignored, and what is left is tried again at the next call.
void tidy_install(const fs::path& install_dir)
{
    const fs::path dir = plain(install_dir);
    InstallLock lock(dir, false);
    if (!lock.held())
        return;
    std::error_code error;
    // The folders are collected first so that nothing is deleted from the parent while it is being
    // listed.
    std::vector<fs::path> work;
    for (fs::directory_iterator item(dir.parent_path(), error), end; !error && item != end; item.increment(error))
        if (item->path().filename().string().starts_with(work_prefix(dir)))
            work.push_back(item->path());
    for (const fs::path& folder : work)
        fs::remove_all(folder, error);
}

} // namespace nestlane::updates
