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
    Connection connection;
};

// Asks the update service for a newer version: null when none is offered.
tl::expected<std::optional<Offer>, std::string> check(const UpdaterSettings& settings);

// Asks again and, when a newer version is offered, downloads it, verifies its signature, unpacks
// it beside the install folder and puts it in place. Returns whether a new version was
// installed; on any failure the install folder is left as it was.
tl::expected<bool, std::string> install(const UpdaterSettings& settings);

} // namespace nestlane::updates
