#include "store/strict_json.hpp"

#include <set>
#include <string>
#include <vector>

namespace nestlane {

std::optional<nlohmann::json> parse_json_strictly(std::string_view text)
{
    using nlohmann::json;
    // The stock parser stops at a NUL byte as if the text ended there and skips a byte order
    // mark; neither belongs in a JSON text, and both would hide what follows or precedes.
    if (text.find('\0') != std::string_view::npos || text.starts_with("\xef\xbb\xbf"))
        return std::nullopt;
    std::vector<std::set<std::string>> open_objects;
    bool repeated_member = false;
    auto watch = [&](int, json::parse_event_t event, json& parsed) {
        switch (event) {
        case json::parse_event_t::object_start:
            open_objects.emplace_back();
            break;
        case json::parse_event_t::object_end:
            if (!open_objects.empty())
                open_objects.pop_back();
            break;
        case json::parse_event_t::key:
            if (!open_objects.empty() && !open_objects.back().insert(parsed.get<std::string>()).second)
                repeated_member = true;
            break;
        default:
            break;
        }
        return true;
    };
    json value = json::parse(text.begin(), text.end(), watch, /*allow_exceptions=*/false);
    if (value.is_discarded() || repeated_member)
        return std::nullopt;
    return value;
}

} // namespace nestlane
