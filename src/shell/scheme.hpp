#pragma once

#include <webkit/webkit.h>

namespace nestlane::shell {

// Registers the program's own scheme on the web context (once per process).
void register_own_scheme(WebKitWebContext* context);

// Whether an address is on the program's own origin (nestlane://localhost).
bool is_own_origin_address(const char* uri);

} // namespace nestlane::shell
