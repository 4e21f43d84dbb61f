#pragma once

#include <string_view>

namespace nestlane {

// Removes Unicode white space (the White_Space property: tabs, line breaks, spaces of every
// width, the ideographic space...) from both ends of UTF-8 text. Parents paste addresses and
// children type searches from anywhere; a no-break space around them must not count.
std::string_view trim_white_space(std::string_view text);

} // namespace nestlane
