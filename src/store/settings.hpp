#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/clock.hpp"
#include "common/errors.hpp"

namespace nestlane {

inline constexpr size_t max_sites = 200;
inline constexpr size_t max_image_bytes = 400000;
inline constexpr size_t max_language_bytes = 16;
inline constexpr std::string_view settings_file_name = "nestlane.json";
inline constexpr std::string_view settings_temporary_name = "nestlane.tmp";

// One saved site. A whole site (exact false) stands for its domain and every subdomain; a single
// page (exact true) stands for its url alone.
struct Site {
    std::string name;
    std::string url;
    std::string domain;
    std::optional<std::string> image;
    bool exact = false;

    // Commands name a site by its key: the url of a single page, the domain of a whole site.
    const std::string& key() const { return exact ? url : domain; }

    bool operator==(const Site&) const = default;
};

// Extra minutes granted for one local calendar date ("%Y-%m-%d").
struct ExtraTime {
    std::string date;
    uint32_t minutes = 0;

    bool operator==(const ExtraTime&) const = default;
};

// The settings record; also the members of the settings file, in this order.
struct Data {
    std::vector<Site> sites;
    std::optional<std::string> pin_hash;
    std::optional<std::string> language;
    std::optional<uint32_t> daily_limit;
    std::optional<ExtraTime> extra;
    bool search_off = false;

    bool operator==(const Data&) const = default;
};

// The PIN lock-out lives in memory only: a restart ends it.
struct PinLockout {
    std::optional<Clock::MonotonicTime> locked_until;
    uint32_t wrong_tries = 0;
};

// Whether a new site stands for the same thing as a saved one of the same kind.
using SameSiteTest = std::function<bool(const Site& saved, const Site& added)>;

// The plain test: equal keys. Address parsing supplies a finer one for single pages.
bool same_key(const Site& saved, const Site& added);

// The file forms. A site is written as name, url, domain, then image only when present and exact
// only when true; that is also its form in command replies.
nlohmann::ordered_json site_to_json(const Site& site);
std::string serialize_settings(const Data& data);
// Strict reading: nullopt for anything that is not a valid settings file.
std::optional<Data> parse_settings(std::string_view text);

// The settings store: the record, its file and the PIN lock-out, which lives in memory only.
// It is not thread-safe by itself; the program keeps it behind one mutex.
class Store {
public:
    Store() = default;
    explicit Store(std::filesystem::path path, Data data = {});

    // Never fails: a missing, unreadable or invalid file gives the defaults.
    static Store load(const std::filesystem::path& path);

    const std::filesystem::path& path() const { return m_path; }
    const Data& data() const { return m_data; }
    // Direct access for the operations of other modules (PIN, time limit); each ends with save().
    Data& data() { return m_data; }

    // Writes the whole record durably. On failure memory keeps the change.
    Status save();

    // Site operations. Each changes memory, then saves; the errors come in the order listed.
    Status add_site(Site site, const SameSiteTest& same = same_key); // site_exists, too_many_sites
    Status remove_site(std::string_view key);
    Status reorder_sites(const std::vector<std::string>& keys); // site_missing
    Status set_site_image(std::string_view key, std::optional<std::string> image); // image_invalid, site_missing
    Status set_language(std::optional<std::string> language);
    Status set_search(bool enabled);

    PinLockout& lockout() { return m_lockout; }
    const PinLockout& lockout() const { return m_lockout; }

private:
    std::filesystem::path m_path;
    Data m_data;
    PinLockout m_lockout;
};

bool is_valid_site_image(std::string_view image);

} // namespace nestlane
