#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace nestlane {

// The only addresses the program ever hands to the operating system, by key. The interface names
// a key; no page and no part of the interface can make the program open another address.
std::optional<std::string> outside_link(std::string_view key);

} // namespace nestlane
