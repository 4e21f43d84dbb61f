#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace nestlane {

// Replaces `target` with `contents` so that a crash or power cut at any moment leaves either the
// old file or the new one, never an empty or half-written file: the parent directories are
// created, the bytes go to `temporary` (in the same directory), which is flushed to disk before it
// is renamed over the target, and the directory is flushed after the rename so the rename itself
// is durable. Returns an empty string on success, otherwise a description of what failed.
std::string write_file_durably(const std::filesystem::path& target, const std::filesystem::path& temporary,
    std::string_view contents);

// Reads a whole file. Returns false when it cannot be opened or read.
bool read_whole_file(const std::filesystem::path& path, std::string& contents);

} // namespace nestlane
