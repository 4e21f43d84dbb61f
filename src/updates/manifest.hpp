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

// This build's target keys, most specific first: "linux-<arch>-tar", then "linux-<arch>".
std::vector<std::string> target_keys(std::string_view architecture);

// Reads a release manifest. Null when its version is not newer than `running`; an error text
// when the manifest cannot be read or has no package for any of `keys`.
tl::expected<std::optional<Offer>, std::string> read_manifest(std::string_view body, std::string_view running, const std::vector<std::string>& keys);

} // namespace nestlane::updates
