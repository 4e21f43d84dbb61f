/*
 * Turns a key into one address from a small table, or into nothing. The table is built anew on
 * each call, because the sharing entries are joined with the product site once its colons and
 * slashes are escaped.
 */
#include "app/outside_links.hpp"

#include <array>
#include <utility>

#include "common/config.hpp"

namespace nestlane {

namespace {

// The product site with ":" as %3A and "/" as %2F, as the sharing pages expect it in a query.
std::string encoded_product_site()
{
    std::string encoded;
    for (char c : config::product_site) {
        if (c == ':')
            encoded += "%3A";
        else if (c == '/')
            encoded += "%2F";
        else
            encoded += c;
    }
    return encoded;
}

// Already percent-encoded: encoding it again would turn %20 into %2520.
constexpr std::string_view sharing_text = "Nestlane%3A%20a%20free%2C%20calm%20browser%20for%20children";

} // namespace

std::optional<std::string> outside_link(std::string_view key)
{
    const std::string site = encoded_product_site();
    const std::array<std::pair<std::string_view, std::string>, 8> table { {
        { "x", "https://x.com/intent/post?text=" + std::string(sharing_text) + "&url=" + site },
        { "facebook", "https://www.facebook.com/sharer/sharer.php?u=" + site },
        { "whatsapp", "https://wa.me/?text=" + std::string(sharing_text) + "%20" + site },
        { "email",
            "mailto:?subject=Nestlane%20%E2%80%93%20a%20calm%20browser%20for%20children&body=Have%20a%20look%3A%20" + site },
        { "website", std::string(config::product_site) },
        { "tallowmere", std::string(config::maker_site) },
        { "youtube", std::string(config::maker_youtube) },
        { "instagram", std::string(config::maker_instagram) },
    } };
    for (const auto& [name, target] : table) {
        if (name == key)
            return target;
    }
    // The match is exact, case included.
    return std::nullopt;
}

} // namespace nestlane
