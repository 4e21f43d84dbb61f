#pragma once

// Makes a line of JSON text readable by nlohmann json without losing what it says.
//
// The URL API takes USVStrings: a JavaScript caller may pass text holding lone UTF-16 surrogates,
// which JSON.stringify writes as "\ud800" escapes, and the conversion to a USVString turns each
// into U+FFFD. nlohmann json refuses such escapes, and ill-formed UTF-8, outright. This rewrites a
// lone surrogate escape as "\ufffd" and ill-formed UTF-8 as U+FFFD, which is exactly the text a
// browser's URL parser would see, and leaves everything else byte for byte.

#include <string>
#include <string_view>

namespace nestlane::tools {

std::string sanitize_json_text(std::string_view text);

} // namespace nestlane::tools
