#pragma once

#include <string>
#include <string_view>

#include <webkit/webkit.h>

namespace nestlane::shell {

// Registers the program's own scheme on the web context (once per process).
void register_own_scheme(WebKitWebContext* context);

// Whether an address is on the program's own origin (nestlane://localhost).
bool is_own_origin_address(const char* uri);

// A script compiled into the program (resource path /app/nestlane/shell/NAME) with one placeholder
// replaced by a value.
std::string shell_script(std::string_view name, std::string_view placeholder, std::string_view value);

} // namespace nestlane::shell
