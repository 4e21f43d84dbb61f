#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nestlane::updates {

// A semantic version: MAJOR.MINOR.PATCH, an optional pre-release ("-beta.2") and build
// metadata ("+abc", ignored when comparing).
struct Version {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::vector<std::string> pre_release;
};

std::optional<Version> parse_version(std::string_view text);

// Precedence as semantic versioning defines it: the numbers in order, then a version with a
// pre-release below the same version without one, pre-release identifiers compared one by one
// (numbers numerically and below words, words in ASCII order, fewer identifiers first).
// Negative, zero or positive.
int compare(const Version& a, const Version& b);

} // namespace nestlane::updates
