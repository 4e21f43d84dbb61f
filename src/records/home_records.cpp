/*
 * Reads an account's settings and ledger from a folder, fits them into a byte limit, and in a
 * separate step moves the two files aside. find_home_records changes nothing on disk, so it can
 * run again until the records are handed over; retire_home_records comes after that.
 */
#include "records/home_records.hpp"

#include <algorithm>
#include <system_error>

#include "common/durable_file.hpp"
#include "store/settings.hpp"
#include "usage/usage.hpp"

namespace nestlane {

std::optional<HomeRecords> find_home_records(const std::filesystem::path& folder, size_t max_bytes)
{
    HomeRecords found;
    if (!read_whole_file(folder / settings_file_name, found.settings))
        return std::nullopt;
    auto data = parse_settings(found.settings);
    if (!data || !data->pin_hash || data->pin_hash->empty())
        return std::nullopt;
    if (read_whole_file(folder / usage_file_name, found.usage) && !parse_usage(found.usage))
        found.usage.clear();
    if (found.settings.size() + found.usage.size() <= max_bytes)
        return found;
    // Too large for one call: the pictures go first, the largest first, and the tiles show their
    // letters instead. Sites, PIN, limit and ledger are what the parent could not do without.
    std::vector<Site*> pictured;
    for (Site& site : data->sites) {
        if (site.image)
            pictured.push_back(&site);
    }
    std::sort(pictured.begin(), pictured.end(), [](const Site* a, const Site* b) { return a->image->size() > b->image->size(); });
    // Subtracting picture bytes only estimates the new text's size, so it is measured again after
    // serializing. With a limit of 1000, texts of 1600 and pictures of 400, 300 and 50, two go
    // (1200, then 900) and the smallest stays.
    size_t size = found.settings.size() + found.usage.size();
    for (Site* site : pictured) {
        if (size <= max_bytes)
            break;
        size -= std::min(size, site->image->size());
        site->image.reset();
        found.pictures_left_out = true;
    }
    found.settings = serialize_settings(*data);
    if (found.settings.size() + found.usage.size() > max_bytes)
        return std::nullopt;
    return found;
}

Status retire_home_records(const std::filesystem::path& folder)
{
    std::error_code error;
    // The settings go last: find_home_records needs them, so a stop halfway leaves a folder it
    // still finds.
    for (std::string_view name : { usage_file_name, settings_file_name }) {
        const auto from = folder / name;
        if (!std::filesystem::exists(from, error))
            continue;
        std::filesystem::rename(from, folder / (std::string(name) + std::string(moved_suffix)), error);
        if (error && name == settings_file_name)
            return fail(Error::SaveFailed);
    }
    return {};
}

} // namespace nestlane
