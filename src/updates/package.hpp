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

// Puts `fresh` in place of `install_dir`. The two folders are exchanged in one step where the
// file system can (the old version then sits where `fresh` was); otherwise by two renames, the
// old folder first moved aside as ".NAME.old-…". Either way, at every moment either the old or
// the new version is complete under one of the names that `tidy_install` knows.
tl::expected<void, std::string> swap_in(const std::filesystem::path& fresh, const std::filesystem::path& install_dir);

// At start: puts back an install folder that an interrupted swap left moved aside, and removes
// the work folders of earlier installations.
void tidy_install(const std::filesystem::path& install_dir);

} // namespace nestlane::updates
