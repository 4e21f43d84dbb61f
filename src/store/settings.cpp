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

std::optional<ExtraTime> parse_extra(const json& value)
{
    if (!value.is_array() || value.size() != 2 || !value[0].is_string())
        return std::nullopt;
    auto minutes = as_u32(value[1]);
    if (!minutes)
        return std::nullopt;
    return ExtraTime { value[0].get<std::string>(), *minutes };
}

constexpr std::array<std::string_view, days_per_week> weekday_names
    = { "mon", "tue", "wed", "thu", "fri", "sat", "sun" };

bool is_limit(uint32_t minutes) { return minutes >= min_limit_minutes && minutes <= max_limit_minutes; }

bool is_valid_day_hours(const DayHours& hours)
{
    return hours.from < hours.to && hours.to <= minutes_per_day;
}

// The later grants (a day's hours, one site) are read within what the program can write: the
// running total of one day, 1 to 720 minutes. The older `extra` keeps its wider reading.
std::optional<ExtraTime> parse_grant(const json& value)
{
    auto grant = parse_extra(value);
    if (!grant || grant->minutes < 1 || grant->minutes > max_granted_per_day)
        return std::nullopt;
    return grant;
}

ordered_json extra_to_json(const ExtraTime& extra)
{
    return ordered_json::array({ extra.date, extra.minutes });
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
    if (auto cap = value.find("daily_minutes"); cap != value.end()) {
        site.daily_minutes = as_u32(*cap);
        if (!site.daily_minutes || !is_limit(*site.daily_minutes))
            return std::nullopt;
    }
    if (auto extra = value.find("extra"); extra != value.end()) {
        site.extra = parse_grant(*extra);
        if (!site.extra)
            return std::nullopt;
    }
    if (auto managed = value.find("managed"); managed != value.end()) {
        if (!managed->is_boolean())
            return std::nullopt;
        site.managed = managed->get<bool>();
    }
    return site;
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
    if (site.daily_minutes)
        out["daily_minutes"] = *site.daily_minutes;
    if (site.extra)
        out["extra"] = extra_to_json(*site.extra);
    if (site.managed)
        out["managed"] = true;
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
    out["extra"] = data.extra ? extra_to_json(*data.extra) : ordered_json(nullptr);
    out["search_off"] = data.search_off;
    if (names_any_day(data.weekday_limits))
        out["weekday_limits"] = weekday_limits_to_json(data.weekday_limits);
    if (names_any_day(data.hours))
        out["hours"] = hours_to_json(data.hours);
    if (data.hours_extra)
        out["hours_extra"] = extra_to_json(*data.hours_extra);
    if (data.youtube != YoutubeRestrict::Strict)
        out["youtube"] = youtube_restrict_name(data.youtube);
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
    // The later members are written only when they hold something, never as null, and are read
    // as strictly as they are written.
    if (auto limits = root.find("weekday_limits"); limits != root.end()) {
        auto read = weekday_limits_from_json(*limits);
        if (!read)
            return std::nullopt;
        data.weekday_limits = *read;
    }
    if (auto hours = root.find("hours"); hours != root.end()) {
        auto read = hours_from_json(*hours);
        if (!read)
            return std::nullopt;
        data.hours = *read;
    }
    if (auto extra = root.find("hours_extra"); extra != root.end()) {
        data.hours_extra = parse_grant(*extra);
        if (!data.hours_extra)
            return std::nullopt;
    }
    if (auto youtube = root.find("youtube"); youtube != root.end()) {
        auto mode = youtube->is_string() ? youtube_restrict_from_name(youtube->get<std::string>()) : std::nullopt;
        if (!mode)
            return std::nullopt;
        data.youtube = *mode;
    }
    return data;
}

namespace {

constexpr std::array<std::string_view, 3> youtube_restrict_names { "strict", "moderate", "off" };

} // namespace

std::string_view youtube_restrict_name(YoutubeRestrict mode) { return youtube_restrict_names[static_cast<size_t>(mode)]; }

std::optional<YoutubeRestrict> youtube_restrict_from_name(std::string_view name)
{
    for (size_t index = 0; index < youtube_restrict_names.size(); ++index) {
        if (youtube_restrict_names[index] == name)
            return static_cast<YoutubeRestrict>(index);
    }
    return std::nullopt;
}

std::string_view weekday_name(Weekday day) { return weekday_names[static_cast<size_t>(day)]; }

std::optional<Weekday> weekday_from_name(std::string_view name)
{
    for (size_t index = 0; index < days_per_week; ++index) {
        if (weekday_names[index] == name)
            return static_cast<Weekday>(index);
    }
    return std::nullopt;
}

std::optional<uint16_t> parse_time_of_day(std::string_view text)
{
    auto digit = [&](size_t at) { return text[at] >= '0' && text[at] <= '9'; };
    if (text.size() != 5 || text[2] != ':' || !digit(0) || !digit(1) || !digit(3) || !digit(4))
        return std::nullopt;
    const int hour = (text[0] - '0') * 10 + (text[1] - '0');
    const int minute = (text[3] - '0') * 10 + (text[4] - '0');
    if (minute > 59 || hour > 24 || (hour == 24 && minute != 0))
        return std::nullopt;
    return static_cast<uint16_t>(hour * 60 + minute);
}

std::string format_time_of_day(uint16_t minutes)
{
    const unsigned hour = minutes / 60u;
    const unsigned minute = minutes % 60u;
    std::string text(5, ':');
    text[0] = static_cast<char>('0' + hour / 10 % 10);
    text[1] = static_cast<char>('0' + hour % 10);
    text[3] = static_cast<char>('0' + minute / 10);
    text[4] = static_cast<char>('0' + minute % 10);
    return text;
}

Status check_weekday_limits(const WeekdayLimits& limits)
{
    for (const auto& day : limits) {
        if (day && day->minutes && !is_limit(*day->minutes))
            return fail(Error::LimitInvalid);
    }
    return {};
}

Status check_hours(const WeekHours& hours)
{
    for (const auto& day : hours) {
        if (day && !is_valid_day_hours(*day))
            return fail(Error::HoursInvalid);
    }
    return {};
}

ordered_json weekday_limits_to_json(const WeekdayLimits& limits)
{
    ordered_json out = ordered_json::object();
    for (size_t index = 0; index < days_per_week; ++index) {
        if (const auto& day = limits[index])
            out[std::string(weekday_names[index])]
                = day->minutes ? ordered_json(*day->minutes) : ordered_json(nullptr);
    }
    return out;
}

Result<WeekdayLimits> weekday_limits_from_json(const json& value)
{
    if (!value.is_object())
        return fail(Error::LimitInvalid);
    WeekdayLimits limits {};
    for (const auto& [name, minutes] : value.items()) {
        auto day = weekday_from_name(name);
        if (!day)
            return fail(Error::LimitInvalid);
        DayLimit limit;
        if (!minutes.is_null()) {
            limit.minutes = as_u32(minutes);
            if (!limit.minutes)
                return fail(Error::LimitInvalid);
        }
        on_day(limits, *day) = limit;
    }
    if (auto checked = check_weekday_limits(limits); !checked)
        return fail(checked.error());
    return limits;
}

ordered_json hours_to_json(const WeekHours& hours)
{
    ordered_json out = ordered_json::object();
    for (size_t index = 0; index < days_per_week; ++index) {
        if (const auto& day = hours[index]) {
            ordered_json times = ordered_json::object();
            times["from"] = format_time_of_day(day->from);
            times["to"] = format_time_of_day(day->to);
            out[std::string(weekday_names[index])] = std::move(times);
        }
    }
    return out;
}

Result<WeekHours> hours_from_json(const json& value)
{
    if (!value.is_object())
        return fail(Error::HoursInvalid);
    WeekHours hours {};
    for (const auto& [name, times] : value.items()) {
        auto day = weekday_from_name(name);
        if (!day || !times.is_object())
            return fail(Error::HoursInvalid);
        // Like a site, a day's hours may carry members a later version adds; only these two are
        // read here.
        auto from = times.find("from");
        auto to = times.find("to");
        if (from == times.end() || to == times.end() || !from->is_string() || !to->is_string())
            return fail(Error::HoursInvalid);
        auto from_minutes = parse_time_of_day(from->get_ref<const std::string&>());
        auto to_minutes = parse_time_of_day(to->get_ref<const std::string&>());
        if (!from_minutes || !to_minutes)
            return fail(Error::HoursInvalid);
        on_day(hours, *day) = DayHours { *from_minutes, *to_minutes };
    }
    if (auto checked = check_hours(hours); !checked)
        return fail(checked.error());
    return hours;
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

Status Store::set_youtube(YoutubeRestrict mode)
{
    m_data.youtube = mode;
    return save();
}

} // namespace nestlane
