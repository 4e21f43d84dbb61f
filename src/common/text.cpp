/*
 * Strips both ends of a view by matching whole UTF-8 sequences from a fixed table. Nothing is
 * copied, so the result points into the caller's text and must not outlive it.
 */
#include "common/text.hpp"

#include <algorithm>
#include <array>

namespace nestlane {

namespace {

// The UTF-8 encodings of the code points with the White_Space property (Unicode 15).
constexpr std::array<std::string_view, 25> white_space = {
    "\t", "\n", "\v", "\f", "\r", " ", "\xc2\x85", "\xc2\xa0", "\xe1\x9a\x80", "\xe2\x80\x80", "\xe2\x80\x81",
    "\xe2\x80\x82", "\xe2\x80\x83", "\xe2\x80\x84", "\xe2\x80\x85", "\xe2\x80\x86", "\xe2\x80\x87", "\xe2\x80\x88",
    "\xe2\x80\x89", "\xe2\x80\x8a", "\xe2\x80\xa8", "\xe2\x80\xa9", "\xe2\x80\xaf", "\xe2\x81\x9f", "\xe3\x80\x80",
};

size_t leading_space(std::string_view text)
{
    auto match = std::find_if(white_space.begin(), white_space.end(), [&](std::string_view space) { return text.starts_with(space); });
    return match == white_space.end() ? 0 : match->size();
}

// In valid UTF-8 a matching suffix is a whole character, never the tail of a longer one.
size_t trailing_space(std::string_view text)
{
    auto match = std::find_if(white_space.begin(), white_space.end(), [&](std::string_view space) { return text.ends_with(space); });
    return match == white_space.end() ? 0 : match->size();
}

} // namespace

std::string_view trim_white_space(std::string_view text)
{
    // A no-break space and a tab before "a" take two rounds, 2 bytes and then 1; size 0 ends the
    // loop, also once the text is empty.
    while (size_t size = leading_space(text))
        text.remove_prefix(size);
    while (size_t size = trailing_space(text))
        text.remove_suffix(size);
    return text;
}

} // namespace nestlane
