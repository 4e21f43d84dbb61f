#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <nlohmann/json.hpp>

namespace nestlane::shell {

// Site pictures are data addresses of up to 400 KB, and every state the interface reads carries
// all of them. Handing megabytes of text to the page on each refresh is what made a long list of
// pictured sites slow, so the bridge sends each picture's text once: the page keeps the texts it
// has received by number and tells, with every message, which numbers it holds; a reply names a
// held picture by its number only. The page puts the texts back before anything sees the value,
// so the records the interface reads are unchanged.
class PictureShare {
public:
    // Takes the pictures out of `value` (every string member "image" of at least `smallest`
    // bytes), leaving null in their place, and returns where each one goes:
    // [[path, number, text or null], …], the text present only where `held`, the page's list of
    // numbers, lacks that number (anything but numbers in it is ignored). With `whole_list` the
    // value holds every saved picture, and the numbers of the others are let go.
    nlohmann::ordered_json take_out(nlohmann::ordered_json& value, const nlohmann::json& held, bool whole_list);

    size_t known() const { return m_numbers.size(); }

    static constexpr size_t smallest = 1024;

private:
    void walk(nlohmann::ordered_json& value, nlohmann::ordered_json& path, nlohmann::ordered_json& places,
        const std::unordered_set<std::uint64_t>& held, std::unordered_set<std::uint64_t>& seen);

    std::unordered_map<std::string, std::uint64_t> m_numbers;
    std::uint64_t m_next = 1;
};

} // namespace nestlane::shell
