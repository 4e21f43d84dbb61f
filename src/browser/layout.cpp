/*
 * Splits the window's height between the strip and the page below it.
 */
#include "browser/layout.hpp"

#include <algorithm>

#include "common/config.hpp"

namespace nestlane {

Placement compute_layout(int width, int height, Arrangement arrangement)
{
    width = std::max(width, 0);
    height = std::max(height, 0);
    const bool full = arrangement == Arrangement::Full;
    Placement placement;
    placement.interface = { 0, 0, width, full ? height : std::min(height, config::strip_height) };
    // In a window no taller than the strip the content gets height 0, never a negative one.
    placement.content = { 0, config::strip_height, width, std::max(height - config::strip_height, 0) };
    placement.content_visible = !full;
    return placement;
}

} // namespace nestlane
