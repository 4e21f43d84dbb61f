#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "updates/fetch.hpp"
#include "updates/manifest.hpp"

namespace nestlane::updates {

// Everything the updater works from, given explicitly: the program passes its built-in values,
// tests their own server, key and folders.
struct UpdaterSettings {
    std::string endpoint;         // the HTTPS address of the release manifest
    std::string public_key;       // the maker's minisign public key, one line of base64
    std::string running_version;  // this build's version
    std::vector<std::string> target_keys;
    std::filesystem::path install_dir; // the folder that holds the program
    std::string program_name;     // the program's file in that folder
    // When set: the file in the install folder that lists what the release put there; an
    // install folder holding anything else is not replaced.
    std::string marker_name;
    Connection connection;
};

// Asks the update service for a newer version: null when none is offered.
tl::expected<std::optional<Offer>, std::string> check(const UpdaterSettings& settings);

// Asks again and, when a newer version is offered, downloads it, verifies its signature (whose
// signed comment must name that version: "nestlane 1.2.3", so that an older signed package cannot
// be offered as a newer one), unpacks it beside the install folder and puts it in place. Returns whether a new version was
// installed; on any failure the install folder is left as it was.
tl::expected<bool, std::string> install(const UpdaterSettings& settings);

} // namespace nestlane::updates
