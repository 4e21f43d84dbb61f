// The bridge's picture sharing: each picture's text crosses once, and the page's list of held
// numbers decides what is sent again.

#include <gtest/gtest.h>

#include "shell/picture_share.hpp"

namespace nestlane::shell {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

std::string picture(char fill) { return "data:image/png;base64," + std::string(2000, fill); }

ordered_json state_with(std::initializer_list<std::string> images)
{
    ordered_json sites = ordered_json::array();
    for (const auto& image : images)
        sites.push_back({ { "domain", "d" + std::to_string(sites.size()) }, { "image", image } });
    return { { "sites", sites }, { "hasPin", true } };
}

TEST(PictureShare, SendsEachPictureOnceAndAgainWhenThePageLacksIt)
{
    PictureShare share;
    const std::string small = "data:image/png;base64,AAAA";
    ordered_json first = state_with({ picture('a'), picture('b'), small, picture('a') });
    ordered_json places = share.take_out(first, json::array(), true);
    // The value keeps its shape, with null where a picture was; a short text is left where it is.
    EXPECT_EQ(first["sites"][0]["image"], nullptr);
    EXPECT_EQ(first["sites"][2]["image"], small);
    ASSERT_EQ(places.size(), 3u);
    EXPECT_EQ(places[0][0], ordered_json::parse(R"(["sites",0,"image"])"));
    EXPECT_EQ(places[0][2], picture('a'));
    EXPECT_EQ(places[1][2], picture('b'));
    // The same picture twice has one number.
    EXPECT_EQ(places[2][1], places[0][1]);
    EXPECT_EQ(places[2][0], ordered_json::parse(R"(["sites",3,"image"])"));
    const auto a = places[0][1].get<std::uint64_t>();
    const auto b = places[1][1].get<std::uint64_t>();

    // The page holds both: only numbers cross. Anything but numbers in its list is ignored.
    ordered_json second = state_with({ picture('b'), picture('a') });
    places = share.take_out(second, json::array({ a, b, "x", -1, nullptr }), true);
    EXPECT_EQ(places, ordered_json::parse("[[[\"sites\",0,\"image\"]," + std::to_string(b) + ",null],[[\"sites\",1,\"image\"],"
        + std::to_string(a) + ",null]]"));

    // A page that lost its pictures (a reload) or never said what it holds gets the texts again.
    for (const json& held : { json::array({ b }), json() }) {
        ordered_json again = state_with({ picture('a') });
        places = share.take_out(again, held, false);
        ASSERT_EQ(places.size(), 1u);
        EXPECT_EQ(places[0][1], a);
        EXPECT_EQ(places[0][2], picture('a'));
    }
}

TEST(PictureShare, AWholeStateLetsGoOfPicturesNoLongerSaved)
{
    PictureShare share;
    ordered_json first = state_with({ picture('a'), picture('b') });
    const auto old_a = share.take_out(first, json::array(), true)[0][1].get<std::uint64_t>();
    ordered_json reply = { { "name", "x" }, { "image", picture('c') } };
    share.take_out(reply, json::array(), false);
    EXPECT_EQ(share.known(), 3u);

    ordered_json second = state_with({ picture('b') });
    share.take_out(second, json::array(), true);
    EXPECT_EQ(share.known(), 1u);
    // A picture saved again later gets a new number, so a page still holding the old number
    // cannot show a different picture under it.
    ordered_json third = state_with({ picture('a') });
    auto places = share.take_out(third, json::array({ old_a }), true);
    EXPECT_NE(places[0][1], old_a);
    EXPECT_EQ(places[0][2], picture('a'));
}

} // namespace
} // namespace nestlane::shell
