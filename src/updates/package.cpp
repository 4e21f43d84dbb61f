#include "updates/package.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include <archive.h>
#include <archive_entry.h>

namespace nestlane::updates {

namespace fs = std::filesystem;

namespace {

std::string work_prefix(const fs::path& install_dir) { return "." + install_dir.filename().string() + ".update-"; }
std::string aside_prefix(const fs::path& install_dir) { return "." + install_dir.filename().string() + ".old-"; }

// The install folder without a trailing separator, so that its name and parent are right.
fs::path plain(const fs::path& install_dir)
{
    fs::path path = install_dir.lexically_normal();
    if (!path.has_filename())
        path = path.parent_path();
    return path;
}

std::string failure(const std::string& what, int error) { return what + ": " + std::strerror(error); }

// A relative path that never climbs above where it starts.
bool stays_inside(const char* name)
{
    if (!name || !*name || name[0] == '/')
        return false;
    for (const auto& part : fs::path(name))
        if (part == "..")
            return false;
    return true;
}

} // namespace

tl::expected<fs::path, std::string> make_work_folder(const fs::path& install_dir)
{
    const fs::path dir = plain(install_dir);
    std::error_code error;
    if (!fs::is_directory(dir, error))
        return tl::unexpected("the install folder " + dir.string() + " does not exist");
    std::string pattern = (dir.parent_path() / (work_prefix(dir) + "XXXXXX")).string();
    if (!::mkdtemp(pattern.data()))
        return tl::unexpected(failure("the install folder " + dir.string() + " cannot be written", errno));
    return fs::path(pattern);
}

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
    while ((status = archive_read_next_header(reader.get(), &entry)) == ARCHIVE_OK) {
        const char* name = archive_entry_pathname(entry);
        if (!name)
            return tl::unexpected(std::string("the package holds an entry without a name"));
        // Only files, folders and links; nothing that makes devices or pipes.
        const auto type = archive_entry_filetype(entry);
        if ((type != AE_IFREG && type != AE_IFDIR && type != AE_IFLNK) || archive_entry_hardlink(entry))
            return tl::unexpected("the package holds something other than files: " + std::string(name));
        if (!stays_inside(name) || (type == AE_IFLNK && !stays_inside(archive_entry_symlink(entry))))
            return tl::unexpected("the package names a place outside its folder: " + std::string(name));
        const std::string target = (root / name).string();
        archive_entry_set_pathname(entry, target.c_str());
        if (archive_write_header(writer.get(), entry) != ARCHIVE_OK)
            return tl::unexpected("the package cannot be unpacked: " + std::string(archive_error_string(writer.get())));
        const void* block = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        int read = ARCHIVE_OK;
        while ((read = archive_read_data_block(reader.get(), &block, &size, &offset)) == ARCHIVE_OK) {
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
    if (archive_write_close(writer.get()) != ARCHIVE_OK)
        return tl::unexpected("the package cannot be unpacked: " + std::string(archive_error_string(writer.get())));

    // The program folder: the archive's only top folder, or the archive's root.
    fs::path program_dir = root;
    std::vector<fs::path> top;
    for (const auto& item : fs::directory_iterator(root, error))
        top.push_back(item.path());
    if (top.size() == 1 && fs::is_directory(fs::symlink_status(top[0], error)))
        program_dir = top[0];
    const fs::path program = program_dir / program_name;
    const auto state = fs::symlink_status(program, error);
    if (!fs::is_regular_file(state) || ::access(program.c_str(), X_OK) != 0)
        return tl::unexpected("the package does not hold the program " + program_name);
    return program_dir;
}

tl::expected<void, std::string> swap_in(const fs::path& fresh, const fs::path& install_dir)
{
    const fs::path dir = plain(install_dir);
    if (::renameat2(AT_FDCWD, fresh.c_str(), AT_FDCWD, dir.c_str(), RENAME_EXCHANGE) == 0)
        return {};
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return tl::unexpected(failure("the new version cannot be put in place", errno));
    // No exchange on this file system: the old folder aside, then the new one in its place.
    std::string aside = (dir.parent_path() / (aside_prefix(dir) + "XXXXXX")).string();
    if (!::mkdtemp(aside.data()))
        return tl::unexpected(failure("the install folder cannot be written", errno));
    if (::rename(dir.c_str(), aside.c_str()) != 0)
        return tl::unexpected(failure("the old version cannot be moved aside", errno));
    if (::rename(fresh.c_str(), dir.c_str()) != 0) {
        const int error = errno;
        ::rename(aside.c_str(), dir.c_str());
        return tl::unexpected(failure("the new version cannot be put in place", error));
    }
    std::error_code ignored;
    fs::remove_all(aside, ignored);
    return {};
}

void tidy_install(const fs::path& install_dir)
{
    const fs::path dir = plain(install_dir);
    std::error_code error;
    std::vector<fs::path> work;
    std::vector<fs::path> aside;
    for (const auto& item : fs::directory_iterator(dir.parent_path(), error)) {
        const std::string name = item.path().filename().string();
        if (name.starts_with(work_prefix(dir)))
            work.push_back(item.path());
        else if (name.starts_with(aside_prefix(dir)))
            aside.push_back(item.path());
    }
    // Interrupted between the two renames: the old version, complete, goes back.
    if (!fs::exists(fs::symlink_status(dir, error))) {
        for (const fs::path& old : aside) {
            if (::rename(old.c_str(), dir.c_str()) == 0)
                break;
        }
    }
    for (const auto& folders : { work, aside }) {
        for (const fs::path& folder : folders)
            if (folder != dir)
                fs::remove_all(folder, error);
    }
}

} // namespace nestlane::updates
