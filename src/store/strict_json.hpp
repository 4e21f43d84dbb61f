#pragma once

#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace nestlane {

// Parses a whole JSON text strictly: a syntax error, invalid UTF-8, a NUL byte or a byte order
// mark, anything but white space after the value, or an object that names one member twice gives
// no value. The stock parser silently
// keeps the last of two equal members, which would let a hand-edited or damaged file mean
// something other than what it says.
std::optional<nlohmann::json> parse_json_strictly(std::string_view text);

} // namespace nestlane
