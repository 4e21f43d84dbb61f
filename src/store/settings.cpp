#include "store/settings.hpp"

#include <algorithm>
#include <array>
#include <limits>

#include "common/durable_file.hpp"
#include "store/strict_json.hpp"

namespace nestlane {

using nlohmann::json;
using nlohmann::ordered_json;

namespace {

constexpr std::array<std::string_view, 3> image_prefixes = {
    "data:image/png;base64,",
    "data:image/jpeg;base64,",
    "data:image/webp;base64,",
};

std::optional<uint32_t> as_u32(const json& value)
{
    if (!value.is_number_unsigned())
        return std::nullopt;
    auto number = value.get<uint64_t>();
    if (number > std::numeric_limits<uint32_t>::max())
        return std::nullopt;
    return static_cast<uint32_t>(number);
}

// Reads an optional text member; false when it is present with another type.
bool read_text(const json& object, const char* name, std::optional<std::string>& out, bool nullable)
{
    auto found = object.find(name);
    if (found == object.end())
        return true;
    if (found->is_null() && nullable)
        return true;
    if (!found->is_string())
        return false;
    out = found->get<std::string>();
    return true;
}

std::optional<Site> parse_site(const json& value)
{
    if (!value.is_object())
        return std::nullopt;
    Site site;
    for (auto [name, field] : { std::pair { "name", &site.name }, { "url", &site.url }, { "domain", &site.domain } }) {
        auto found = value.find(name);
        if (found == value.end() || !found->is_string())
            return std::nullopt;
        *field = found->get<std::string>();
    }
    if (!read_text(value, "image", site.image, /*nullable=*/false))
        return std::nullopt;
    if (auto exact = value.find("exact"); exact != value.end()) {
        if (!exact->is_boolean())
            return std::nullopt;
        site.exact = exact->get<bool>();
    }
    return site;
}

std::optional<ExtraTime> parse_extra(const json& value)
{
    if (!value.is_array() || value.size() != 2 || !value[0].is_string())
        return std::nullopt;
    auto minutes = as_u32(value[1]);
    if (!minutes)
        return std::nullopt;
    return ExtraTime { value[0].get<std::string>(), *minutes };
}

} // namespace

bool same_key(const Site& saved, const Site& added) { return saved.key() == added.key(); }

bool is_valid_site_image(std::string_view image)
{
    if (image.size() > max_image_bytes)
        return false;
    return std::any_of(image_prefixes.begin(), image_prefixes.end(),
        [&](std::string_view prefix) { return image.starts_with(prefix); });
}

ordered_json site_to_json(const Site& site)
{
    ordered_json out = ordered_json::object();
    out["name"] = site.name;
    out["url"] = site.url;
    out["domain"] = site.domain;
    if (site.image)
        out["image"] = *site.image;
    if (site.exact)
        out["exact"] = true;
    return out;
}

std::string serialize_settings(const Data& data)
{
    ordered_json out = ordered_json::object();
    ordered_json sites = ordered_json::array();
    for (const Site& site : data.sites)
        sites.push_back(site_to_json(site));
    out["sites"] = std::move(sites);
    out["pin_hash"] = data.pin_hash ? ordered_json(*data.pin_hash) : ordered_json(nullptr);
    out["language"] = data.language ? ordered_json(*data.language) : ordered_json(nullptr);
    out["daily_limit"] = data.daily_limit ? ordered_json(*data.daily_limit) : ordered_json(nullptr);
    out["extra"] = data.extra ? ordered_json::array({ data.extra->date, data.extra->minutes }) : ordered_json(nullptr);
    out["search_off"] = data.search_off;
    // Texts in memory are valid UTF-8 (they came through a JSON reader); replacing is only a
    // guard so that a save can never throw.
    return out.dump(2, ' ', /*ensure_ascii=*/false, ordered_json::error_handler_t::replace);
}

std::optional<Data> parse_settings(std::string_view text)
{
    auto parsed = parse_json_strictly(text);
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    const json& root = *parsed;
    Data data;
    if (auto sites = root.find("sites"); sites != root.end()) {
        if (!sites->is_array())
            return std::nullopt;
        for (const json& entry : *sites) {
            auto site = parse_site(entry);
            if (!site)
                return std::nullopt;
            data.sites.push_back(std::move(*site));
        }
    }
    if (!read_text(root, "pin_hash", data.pin_hash, /*nullable=*/true)
        || !read_text(root, "language", data.language, /*nullable=*/true))
        return std::nullopt;
    if (auto limit = root.find("daily_limit"); limit != root.end() && !limit->is_null()) {
        data.daily_limit = as_u32(*limit);
        if (!data.daily_limit)
            return std::nullopt;
    }
    if (auto extra = root.find("extra"); extra != root.end() && !extra->is_null()) {
        data.extra = parse_extra(*extra);
        if (!data.extra)
            return std::nullopt;
    }
    if (auto search_off = root.find("search_off"); search_off != root.end()) {
        if (!search_off->is_boolean())
            return std::nullopt;
        data.search_off = search_off->get<bool>();
    }
    return data;
}

Store::Store(std::filesystem::path path, Data data)
    : m_path(std::move(path))
    , m_data(std::move(data))
{
}

Store Store::load(const std::filesystem::path& path)
{
    std::string text;
    if (!read_whole_file(path, text))
        return Store(path);
    auto data = parse_settings(text);
    return Store(path, data ? std::move(*data) : Data {});
}

Status Store::save()
{
    auto temporary = m_path.parent_path() / settings_temporary_name;
    if (!write_file_durably(m_path, temporary, serialize_settings(m_data)).empty())
        return fail(Error::SaveFailed);
    return {};
}

Status Store::add_site(Site site, const SameSiteTest& same)
{
    for (const Site& saved : m_data.sites) {
        if (saved.exact == site.exact && same(saved, site))
            return fail(Error::SiteExists);
    }
    if (m_data.sites.size() >= max_sites)
        return fail(Error::TooManySites);
    m_data.sites.push_back(std::move(site));
    return save();
}

Status Store::remove_site(std::string_view key)
{
    std::erase_if(m_data.sites, [&](const Site& site) { return site.key() == key; });
    return save();
}

Status Store::reorder_sites(const std::vector<std::string>& keys)
{
    if (keys.size() != m_data.sites.size())
        return fail(Error::SiteMissing);
    std::vector<Site> working = m_data.sites;
    std::vector<Site> ordered;
    ordered.reserve(working.size());
    for (const std::string& key : keys) {
        auto found = std::find_if(working.begin(), working.end(), [&](const Site& site) { return site.key() == key; });
        if (found == working.end())
            return fail(Error::SiteMissing);
        ordered.push_back(std::move(*found));
        working.erase(found);
    }
    m_data.sites = std::move(ordered);
    return save();
}

Status Store::set_site_image(std::string_view key, std::optional<std::string> image)
{
    if (image && !is_valid_site_image(*image))
        return fail(Error::ImageInvalid);
    auto found = std::find_if(m_data.sites.begin(), m_data.sites.end(), [&](const Site& site) { return site.key() == key; });
    if (found == m_data.sites.end())
        return fail(Error::SiteMissing);
    found->image = std::move(image);
    return save();
}

Status Store::set_language(std::optional<std::string> language)
{
    if (language && (language->empty() || language->size() > max_language_bytes))
        language.reset();
    m_data.language = std::move(language);
    return save();
}

Status Store::set_search(bool enabled)
{
    m_data.search_off = !enabled;
    return save();
}

} // namespace nestlane
