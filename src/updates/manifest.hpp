#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

namespace nestlane::updates {

// A newer version on offer: its version text, the package's HTTPS address and its signature
// (the base64 text of a minisign signature file).
struct Offer {
    std::string version;
    std::string url;
    std::string signature;
};

// The system a self-contained program runs on, as the release manifest names it: "deb12",
// "deb13" for Debian (ID and VERSION_ID of /etc/os-release), another system's ID and VERSION_ID
// ("ubuntu24.04"), or empty when the text names no system. The tarball links the libraries of one
// Debian release by their names, so it runs only on that release.
std::string system_release(std::string_view os_release);

// This build's target keys, most specific first: "linux-<arch>-<release>-tar", then
// "linux-<arch>-<release>". Without a release there is none: no package fits an unknown system.
// (Copies before 0.7.0 asked for "linux-<arch>-tar"; the manifest keeps that key for them.)
std::vector<std::string> target_keys(std::string_view architecture, std::string_view release);

// Reads a release manifest. Null when its version is not newer than `running`; an error text
// when the manifest cannot be read or has no package for any of `keys`.
tl::expected<std::optional<Offer>, std::string> read_manifest(std::string_view body, std::string_view running, const std::vector<std::string>& keys);

} // namespace nestlane::updates
