#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include "common/errors.hpp"

namespace nestlane {

// What an earlier version kept in the account's data folder (a copy run from the tarball, or an
// earlier package), to be handed to the records service once, when an installed copy finds the
// service holding nothing for the account. Without that, the upgraded copy's first start would
// be a first start: the welcome screen would offer a new PIN to whoever sits at the keyboard.
struct HomeRecords {
    std::string settings; // the settings file's text
    std::string usage; // the ledger's text, empty when there is none worth taking
    bool pictures_left_out = false; // some site pictures did not fit into one call
};

inline constexpr std::string_view moved_suffix = ".moved";

// The folder's records when they are worth carrying over: a valid settings file that holds a PIN
// (a folder without one holds nothing a parent chose), with the ledger when it is valid (an
// invalid one read as empty in the earlier version too). When the two would not fit in
// `max_bytes`, site pictures are left out, the largest first; the files keep them.
std::optional<HomeRecords> find_home_records(const std::filesystem::path& folder, size_t max_bytes);

// Renames both files to "<name>.moved" once the service has taken them, so that no later start
// reads them again and nothing is deleted. "save_failed" when the settings file stays in place.
Status retire_home_records(const std::filesystem::path& folder);

} // namespace nestlane
