#include <gtest/gtest.h>

#include "browser/layout.hpp"

namespace nestlane {
namespace {

TEST(Layout, PlacesBothWebviews)
{
    struct Case {
        const char* name;
        int width;
        int height;
        Arrangement arrangement;
        Placement expected;
    };
    const Case cases[] = {
        { "full covers the window, content hidden but placed", 1100, 760, Arrangement::Full,
            { { 0, 0, 1100, 760 }, { 0, 56, 1100, 704 }, false } },
        { "strip", 1100, 760, Arrangement::Strip, { { 0, 0, 1100, 56 }, { 0, 56, 1100, 704 }, true } },
        { "minimum window", 360, 520, Arrangement::Strip, { { 0, 0, 360, 56 }, { 0, 56, 360, 464 }, true } },
        { "exactly the strip", 500, 56, Arrangement::Strip, { { 0, 0, 500, 56 }, { 0, 56, 500, 0 }, true } },
        { "shorter than the strip", 500, 40, Arrangement::Strip, { { 0, 0, 500, 40 }, { 0, 56, 500, 0 }, true } },
        { "shorter than the strip, full", 500, 40, Arrangement::Full, { { 0, 0, 500, 40 }, { 0, 56, 500, 0 }, false } },
        { "nothing", 0, 0, Arrangement::Full, { { 0, 0, 0, 0 }, { 0, 56, 0, 0 }, false } },
        { "negative sizes count as nothing", -5, -5, Arrangement::Strip, { { 0, 0, 0, 0 }, { 0, 56, 0, 0 }, true } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Placement placement = compute_layout(c.width, c.height, c.arrangement);
        EXPECT_EQ(placement.interface, c.expected.interface);
        EXPECT_EQ(placement.content, c.expected.content);
        EXPECT_EQ(placement.content_visible, c.expected.content_visible);
    }
}

} // namespace
} // namespace nestlane
