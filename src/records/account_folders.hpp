#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace nestlane {

// The records service keeps every account's records in a folder of its own, named by the
// account's user id, under one root folder (/var/lib/nestlane in an installed copy). The root and
// every account folder are the service's alone (0700); the files inside are 0600.
inline constexpr std::string_view records_root_folder = "/var/lib/nestlane";

std::filesystem::path account_folder(const std::filesystem::path& root, uint32_t uid);

// Removes one account's records, so its next start is a first start. Returns an empty text on
// success (also when there was nothing to remove), otherwise what failed.
std::string reset_account(const std::filesystem::path& root, uint32_t uid);

} // namespace nestlane
