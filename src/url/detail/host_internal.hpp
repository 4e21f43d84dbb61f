#pragma once

// The host parser's working form, used by the URL parser: it writes the serialised host straight
// into the URL's href buffer so that parsing a URL does not build the host as a separate string.

#include "url/host.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace nestlane::url::detail {

struct ParsedHost {
    HostType type = HostType::empty;
    std::uint32_t ipv4 = 0;
    Ipv6Address ipv6 {};
};

// Runs the host parser on `input` and appends the host serializer's output to `output`. On
// failure returns nullopt; `output` may then hold a partial host, which the caller discards.
std::optional<ParsedHost> append_host(std::string& output, std::string_view input, HostParseMode mode);

} // namespace nestlane::url::detail
