/*
 * Replaces long picture texts in a JSON value with null and lists where each belongs. take_out
 * gathers the numbers the page holds, then walk recurses through the value, numbering new texts in
 * m_numbers. That map outlives the call, so a text keeps its number between replies until a
 * whole_list call drops it.
 */
#include "shell/picture_share.hpp"

namespace nestlane::shell {

using nlohmann::json;
using nlohmann::ordered_json;

ordered_json PictureShare::take_out(ordered_json& value, const json& held, bool whole_list)
{
    std::unordered_set<std::uint64_t> holding;
    if (held.is_array())
        for (const auto& number : held)
            if (number.is_number_unsigned())
                holding.insert(number.get<std::uint64_t>());

    ordered_json places = ordered_json::array();
    ordered_json path = ordered_json::array();
    std::unordered_set<std::uint64_t> seen;
    walk(value, path, places, holding, seen);
    // m_next is not turned back, so a dropped number never comes to mean another picture.
    if (whole_list)
        std::erase_if(m_numbers, [&](const auto& entry) { return !seen.contains(entry.second); });
    return places;
}

void PictureShare::walk(ordered_json& value, ordered_json& path, ordered_json& places,
    const std::unordered_set<std::uint64_t>& held, std::unordered_set<std::uint64_t>& seen)
{
    if (value.is_array()) {
        for (size_t i = 0; i < value.size(); ++i) {
            path.push_back(i);
            walk(value[i], path, places, held, seen);
            // One path serves the whole recursion, so each step down is undone here.
            path.erase(path.size() - 1);
        }
        return;
    }
    if (!value.is_object())
        return;
    for (auto item : value.items()) {
        const std::string& key = item.key();
        ordered_json& member = item.value();
        path.push_back(key);
        if (key == "image" && member.is_string() && member.get_ref<const std::string&>().size() >= smallest) {
            std::string text = std::move(member.get_ref<std::string&>());
            member = nullptr;
            auto [entry, fresh] = m_numbers.try_emplace(std::move(text), m_next);
            if (fresh)
                ++m_next;
            const std::uint64_t number = entry->second;
            seen.insert(number);
            // The first picture, under "sites" at index 0, gives [["sites", 0, "image"], 1, text];
            // once held contains 1, the text is null.
            places.push_back(ordered_json::array({ path, number, held.contains(number) ? ordered_json() : ordered_json(entry->first) }));
        } else {
            walk(member, path, places, held, seen);
        }
        path.erase(path.size() - 1);
    }
}

} // namespace nestlane::shell
