#include "policy/policy.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <regex>

#include <sys/stat.h>

#include "allowlist/address.hpp"
#include "common/durable_file.hpp"
#include "time/time_rules.hpp"
#include "usage/date_key.hpp"

namespace nestlane {

namespace {

using nlohmann::ordered_json;

// The interface's languages (ui/locales).
constexpr std::array<std::string_view, 11> interface_languages = { "ar", "de", "en", "es", "fr", "hi", "ja", "ko", "pl", "ru", "ur" };

tl::unexpected<PolicyProblem> problem(std::string_view file, std::string pointer, std::string message)
{
    return tl::unexpected(PolicyProblem { std::string(file), std::move(pointer), std::move(message) });
}

// A member name as one step of a JSON pointer.
std::string step(std::string_view name)
{
    std::string out = "/";
    for (char c : name) {
        if (c == '~')
            out += "~0";
        else if (c == '/')
            out += "~1";
        else
            out += c;
    }
    return out;
}

std::string step(size_t index) { return "/" + std::to_string(index); }

size_t scalar_values(std::string_view text)
{
    return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::string mode_text(mode_t mode)
{
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "%04o", static_cast<unsigned>(mode & 07777));
    return buffer;
}

// An Argon2id hash in the program's own encoding.
bool is_pin_hash(const std::string& text)
{
    static const std::regex form(R"(\$argon2id\$v=19\$m=[0-9]{1,7},t=[0-9]{1,3},p=[0-9]{1,3}\$[A-Za-z0-9+/]{11,64}\$[A-Za-z0-9+/]{16,128})");
    return std::regex_match(text, form);
}

// A site as the parent would save it: the address read as the add form reads it, so its key is
// the one the program computes.
tl::expected<Site, PolicyProblem> read_site(const ordered_json& value, const std::string& at, std::string_view file)
{
    if (!value.is_object())
        return problem(file, at, "must be an object with \"url\" and optionally \"name\", \"domain\" and \"exact\"");
    for (const auto& [name, member] : value.items()) {
        if (name != "name" && name != "url" && name != "domain" && name != "exact")
            return problem(file, at + step(name), "is not a member of a site (name, url, domain, exact)");
    }
    const auto url = value.find("url");
    if (url == value.end() || !url->is_string())
        return problem(file, at + "/url", "is required and must be a web address");
    bool exact = false;
    if (const auto found = value.find("exact"); found != value.end()) {
        if (!found->is_boolean())
            return problem(file, at + "/exact", "must be true (this page only) or false (the whole site)");
        exact = found->get<bool>();
    }
    auto parsed = parse_address(url->get<std::string>(), exact ? PageScope::ThisPageOnly : PageScope::WholeSite);
    if (!parsed)
        return problem(file, at + "/url", "is not a web address that can be saved (" + std::string(error_code(parsed.error())) + ")");
    Site site;
    site.url = parsed->url.href();
    site.domain = parsed->domain;
    site.exact = exact;
    site.managed = true;
    if (const auto found = value.find("domain"); found != value.end()) {
        if (!found->is_string() || found->get<std::string>() != site.domain)
            return problem(file, at + "/domain", "must be \"" + site.domain + "\", the domain of the address, or be left out");
    }
    site.name = default_site_name(site.domain);
    if (const auto found = value.find("name"); found != value.end()) {
        if (!found->is_string() || found->get<std::string>().empty() || scalar_values(found->get<std::string>()) > max_site_name_length)
            return problem(file, at + "/name", "must be a text of 1 to " + std::to_string(max_site_name_length) + " characters");
        site.name = found->get<std::string>();
    }
    return site;
}

tl::expected<void, PolicyProblem> read_time(const ordered_json& value, Policy& policy, std::string_view file)
{
    if (!value.is_object())
        return problem(file, "/time", "must be an object with \"daily_limit\", \"weekday_limits\" or \"hours\"");
    for (const auto& [name, member] : value.items()) {
        const std::string at = "/time" + step(name);
        if (name == "daily_limit") {
            if (!member.is_number_unsigned() || member.get<uint64_t>() < min_limit_minutes || member.get<uint64_t>() > max_limit_minutes)
                return problem(file, at, "must be minutes from 5 to 720");
            policy.daily_limit = member.get<uint32_t>();
        } else if (name == "weekday_limits" || name == "hours") {
            if (!member.is_object())
                return problem(file, at, "must be an object naming days (mon ... sun)");
            for (const auto& [day, entry] : member.items()) {
                const auto weekday = weekday_from_name(day);
                if (!weekday)
                    return problem(file, at + step(day), "is not a day: use mon, tue, wed, thu, fri, sat or sun");
                if (name == "hours" && entry.is_object()) {
                    for (const auto& [part, unused] : entry.items()) {
                        if (part != "from" && part != "to")
                            return problem(file, at + step(day) + step(part), "is not a member of a day's hours (from, to)");
                    }
                }
                const nlohmann::json one = { { day, nlohmann::json::parse(entry.dump()) } };
                if (name == "weekday_limits") {
                    auto read = weekday_limits_from_json(one);
                    if (!read)
                        return problem(file, at + step(day), "must be minutes from 5 to 720, or null for no limit that day");
                    on_day(policy.weekday_limits, *weekday) = on_day(*read, *weekday);
                } else {
                    auto read = hours_from_json(one);
                    if (!read)
                        return problem(file, at + step(day), "must be {\"from\": \"HH:MM\", \"to\": \"HH:MM\"} with from before to, 00:00 to 24:00");
                    on_day(policy.hours, *weekday) = on_day(*read, *weekday);
                }
            }
        } else {
            return problem(file, at, "is not a member of a policy's time (daily_limit, weekday_limits, hours)");
        }
    }
    return {};
}

tl::expected<void, PolicyProblem> read_member(const std::string& name, const ordered_json& member, Policy& policy, std::string_view file)
{
    const std::string at = step(name);
    if (name == "version")
        return {};
    if (name == "sites") {
        if (!member.is_array())
            return problem(file, at, "must be a list of sites");
        for (size_t index = 0; index < member.size(); ++index) {
            auto site = read_site(member[index], at + step(index), file);
            if (!site)
                return tl::unexpected(site.error());
            if (policy_sets(policy, site->key()))
                return problem(file, at + step(index), "names a site the list already holds");
            policy.sites.push_back(std::move(*site));
        }
        return {};
    }
    if (name == "blocked") {
        if (!member.is_array())
            return problem(file, at, "must be a list of hosts or domains");
        for (size_t index = 0; index < member.size(); ++index) {
            const auto& entry = member[index];
            if (!entry.is_string())
                return problem(file, at + step(index), "must be a host or domain, such as games.example");
            auto parsed = parse_address(entry.get<std::string>(), PageScope::WholeSite);
            if (!parsed || parsed->url.pathname() != "/" || !parsed->url.search().empty())
                return problem(file, at + step(index), "must be a host or domain, such as games.example");
            if (std::find(policy.blocked.begin(), policy.blocked.end(), parsed->domain) == policy.blocked.end())
                policy.blocked.push_back(parsed->domain);
        }
        return {};
    }
    if (name == "time")
        return read_time(member, policy, file);
    if (name == "search") {
        if (member != "on" && member != "off")
            return problem(file, at, "must be \"on\" or \"off\"");
        policy.search = member == "on";
        return {};
    }
    if (name == "youtube") {
        auto mode = member.is_string() ? youtube_restrict_from_name(member.get<std::string>()) : std::nullopt;
        if (!mode)
            return problem(file, at, "must be \"strict\", \"moderate\" or \"off\"");
        policy.youtube = mode;
        return {};
    }
    if (name == "language") {
        if (!member.is_string()
            || std::find(interface_languages.begin(), interface_languages.end(), member.get<std::string>()) == interface_languages.end())
            return problem(file, at, "must be one of the interface's languages: ar, de, en, es, fr, hi, ja, ko, pl, ru, ur");
        policy.language = member.get<std::string>();
        return {};
    }
    if (name == "pin") {
        if (!member.is_string() || !is_pin_hash(member.get<std::string>()))
            return problem(file, at, "must be an Argon2id hash made by nestlane-records --hash-pin");
        policy.pin_hash = member.get<std::string>();
        return {};
    }
    if (name == "parent_pin") {
        if (!member.is_boolean())
            return problem(file, at, "must be true or false");
        policy.parent_pin = member.get<bool>();
        return {};
    }
    return problem(file, at, "is not a member of a policy (version, sites, blocked, time, search, youtube, language, pin, parent_pin)");
}

std::optional<PolicyProblem> check_parent_pin(const Policy& policy, std::string_view file)
{
    if (!policy.parent_pin_allowed() && !policy.pin_hash)
        return PolicyProblem { std::string(file), "/parent_pin", "can be false only where the policy sets a pin" };
    return std::nullopt;
}

std::optional<std::string> read_text(const std::filesystem::path& path, std::string& error)
{
    std::error_code code;
    const auto size = std::filesystem::file_size(path, code);
    if (code) {
        error = "cannot be read: " + code.message();
        return std::nullopt;
    }
    if (size > max_policy_bytes) {
        error = "is larger than 1 MiB";
        return std::nullopt;
    }
    std::string text;
    if (!read_whole_file(path, text)) {
        error = "cannot be read";
        return std::nullopt;
    }
    return text;
}

std::optional<Weekday> weekday_of_key(std::string_view key)
{
    int year = 0;
    unsigned month = 0;
    unsigned day = 0;
    if (std::sscanf(std::string(key).c_str(), "%4d-%2u-%2u", &year, &month, &day) != 3)
        return std::nullopt;
    const std::chrono::year_month_day date { std::chrono::year(year), std::chrono::month(month), std::chrono::day(day) };
    if (!date.ok())
        return std::nullopt;
    return weekday_of(date);
}

// The policy's folders and files, in the order they are read.
std::vector<std::filesystem::path> policy_files(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> files;
    std::error_code code;
    if (std::filesystem::exists(folder / policy_file_name, code))
        files.push_back(folder / policy_file_name);
    const auto drop_ins = folder / policy_drop_in_folder;
    if (std::filesystem::is_directory(drop_ins, code)) {
        std::vector<std::filesystem::path> found;
        for (const auto& entry : std::filesystem::directory_iterator(drop_ins, code)) {
            if (entry.path().extension() == ".json")
                found.push_back(entry.path());
        }
        std::sort(found.begin(), found.end());
        files.insert(files.end(), found.begin(), found.end());
    }
    return files;
}

} // namespace

std::string PolicyProblem::text() const
{
    std::string out = file.empty() ? std::string("policy") : file;
    out += ": ";
    if (!pointer.empty())
        out += pointer + ": ";
    return out + message;
}

PolicyResult parse_policy(std::string_view text, std::string_view file)
{
    ordered_json value;
    try {
        value = ordered_json::parse(text);
    } catch (const ordered_json::parse_error& error) {
        return problem(file, "", "is not valid JSON (at byte " + std::to_string(error.byte) + ")");
    }
    if (!value.is_object())
        return problem(file, "", "must be a JSON object");
    const auto version = value.find("version");
    if (version == value.end())
        return problem(file, "/version", "is required: \"version\": 1");
    if (!version->is_number_integer() || version->get<int64_t>() != policy_version)
        return problem(file, "/version", "must be 1, the only version this program reads");
    Policy policy;
    for (const auto& [name, member] : value.items()) {
        if (auto read = read_member(name, member, policy, file); !read)
            return tl::unexpected(read.error());
    }
    if (auto wrong = check_parent_pin(policy, file))
        return tl::unexpected(*wrong);
    return policy;
}

void merge_policy(Policy& into, const Policy& later)
{
    for (const Site& site : later.sites) {
        if (!policy_sets(into, site.key()))
            into.sites.push_back(site);
    }
    for (const std::string& host : later.blocked) {
        if (std::find(into.blocked.begin(), into.blocked.end(), host) == into.blocked.end())
            into.blocked.push_back(host);
    }
    if (later.daily_limit)
        into.daily_limit = later.daily_limit;
    for (size_t day = 0; day < days_per_week; ++day) {
        if (later.weekday_limits[day])
            into.weekday_limits[day] = later.weekday_limits[day];
        if (later.hours[day])
            into.hours[day] = later.hours[day];
    }
    for (auto member : { &Policy::search, &Policy::parent_pin }) {
        if (later.*member)
            into.*member = later.*member;
    }
    for (auto member : { &Policy::language, &Policy::pin_hash }) {
        if (later.*member)
            into.*member = later.*member;
    }
    if (later.youtube)
        into.youtube = later.youtube;
}

std::optional<PolicyProblem> check_policy_rights(const std::filesystem::path& path, uid_t owner, bool holds_pin, bool folder)
{
    struct stat info {};
    const std::string file = path.string();
    if (::lstat(file.c_str(), &info) != 0)
        return PolicyProblem { file, "", "cannot be read" };
    if (S_ISLNK(info.st_mode))
        return PolicyProblem { file, "", "is a symbolic link; put the file itself there" };
    if (folder ? !S_ISDIR(info.st_mode) : !S_ISREG(info.st_mode))
        return PolicyProblem { file, "", folder ? "is not a folder" : "is not a regular file" };
    if (info.st_uid != owner)
        return PolicyProblem { file, "", "is owned by user " + std::to_string(info.st_uid) + "; it must be owned by root" };
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return PolicyProblem { file, "", "can be changed by other accounts (mode " + mode_text(info.st_mode) + "); it must be writable by root alone" };
    if (holds_pin && (info.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        return PolicyProblem { file, "", "holds a PIN hash and can be read by other accounts (mode " + mode_text(info.st_mode) + "); make it 0600" };
    return std::nullopt;
}

PolicyResult check_policy_file(const std::filesystem::path& path, uid_t owner)
{
    if (auto wrong = check_policy_rights(path, owner, false))
        return tl::unexpected(*wrong);
    std::string error;
    auto text = read_text(path, error);
    if (!text)
        return problem(path.string(), "", error);
    auto policy = parse_policy(*text, path.string());
    if (!policy)
        return policy;
    if (policy->pin_hash) {
        if (auto wrong = check_policy_rights(path, owner, true))
            return tl::unexpected(*wrong);
    }
    return policy;
}

LoadedPolicy load_policy(const std::filesystem::path& folder, uid_t owner)
{
    std::error_code code;
    if (folder.empty() || !std::filesystem::exists(folder, code))
        return std::shared_ptr<const Policy>();
    const auto files = policy_files(folder);
    if (files.empty())
        return std::shared_ptr<const Policy>();
    if (auto wrong = check_policy_rights(folder, owner, false, true))
        return tl::unexpected(*wrong);
    if (std::filesystem::exists(folder / policy_drop_in_folder, code)) {
        if (auto wrong = check_policy_rights(folder / policy_drop_in_folder, owner, false, true))
            return tl::unexpected(*wrong);
    }
    Policy merged;
    for (const auto& file : files) {
        auto policy = check_policy_file(file, owner);
        if (!policy)
            return tl::unexpected(policy.error());
        merge_policy(merged, *policy);
    }
    if (auto wrong = check_parent_pin(merged, (folder / policy_drop_in_folder).string()))
        return tl::unexpected(*wrong);
    return std::make_shared<const Policy>(std::move(merged));
}

PolicySource::PolicySource(std::filesystem::path folder, uid_t owner)
    : m_folder(std::move(folder))
    , m_owner(owner)
    , m_loaded(std::shared_ptr<const Policy>())
{
}

std::string PolicySource::fingerprint() const
{
    if (m_folder.empty())
        return {};
    std::string out;
    auto add = [&](const std::filesystem::path& path) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0) {
            out += path.string() + ":-;";
            return;
        }
        out += path.string() + ":" + std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino) + ":" + std::to_string(info.st_size) + ":"
            + std::to_string(info.st_mtim.tv_sec) + "." + std::to_string(info.st_mtim.tv_nsec) + ":" + std::to_string(info.st_mode) + ":"
            + std::to_string(info.st_uid) + ";";
    };
    add(m_folder);
    add(m_folder / policy_drop_in_folder);
    for (const auto& file : policy_files(m_folder))
        add(file);
    return out;
}

LoadedPolicy PolicySource::current()
{
    std::lock_guard lock(m_lock);
    std::string now = fingerprint();
    if (m_seen != now) {
        m_loaded = load_policy(m_folder, m_owner);
        m_seen = std::move(now);
    }
    return m_loaded;
}

bool policy_sets(const Policy& policy, std::string_view key)
{
    return std::any_of(policy.sites.begin(), policy.sites.end(), [&](const Site& site) { return site.key() == key; });
}

bool policy_blocks(const Policy& policy, std::string_view host)
{
    return std::any_of(policy.blocked.begin(), policy.blocked.end(), [&](const std::string& blocked) { return within_domain(host, blocked); });
}

Data with_policy(const Policy& policy, const Data& own)
{
    Data data = own;
    data.sites = policy.sites;
    for (const Site& site : own.sites) {
        if (policy_blocks(policy, site.domain))
            continue;
        if (policy_sets(policy, site.key()))
            continue;
        data.sites.push_back(site);
    }
    if (policy.search)
        data.search_off = !*policy.search;
    if (policy.youtube)
        data.youtube = *policy.youtube;
    if (!data.language && policy.language)
        data.language = policy.language;
    return data;
}

void apply_time_ceilings(const Policy& policy, Data& data)
{
    if (!policy.limits_time())
        return;
    // The weekday each of today's grants belongs to, as an index; -1 for none.
    const auto day_of = [](const std::optional<ExtraTime>& grant) {
        const auto day = grant ? weekday_of_key(grant->date) : std::nullopt;
        return day ? static_cast<int>(*day) : -1;
    };
    const int extra_day = day_of(data.extra);
    const int hours_extra_day = day_of(data.hours_extra);
    std::optional<uint32_t> extra_allowed;
    std::optional<uint32_t> hours_extra_allowed;
    WeekdayLimits limits {};
    WeekHours hours {};
    for (size_t index = 0; index < days_per_week; ++index) {
        const auto day = static_cast<Weekday>(index);
        const auto& own_entry = on_day(data.weekday_limits, day);
        const std::optional<uint32_t> own_limit = own_entry ? own_entry->minutes : data.daily_limit;
        const auto& admin_entry = on_day(policy.weekday_limits, day);
        const std::optional<uint32_t> ceiling = admin_entry ? admin_entry->minutes : policy.daily_limit;
        if (ceiling) {
            const uint32_t base = own_limit ? std::min(*own_limit, *ceiling) : *ceiling;
            on_day(limits, day) = DayLimit { base };
            if (extra_day == static_cast<int>(index))
                extra_allowed = *ceiling - base;
        } else {
            on_day(limits, day) = own_entry;
        }

        const auto& admin_hours = on_day(policy.hours, day);
        const auto& own_hours = on_day(data.hours, day);
        if (!admin_hours) {
            on_day(hours, day) = own_hours;
            continue;
        }
        const uint16_t own_from = own_hours ? own_hours->from : 0;
        const uint16_t own_to = own_hours ? own_hours->to : minutes_per_day;
        const uint16_t from = std::max(admin_hours->from, own_from);
        const uint16_t to = std::min(admin_hours->to, own_to);
        if (from >= to) {
            // The two allow no common minute: no time at all that day.
            on_day(limits, day) = DayLimit { 0 };
            on_day(hours, day) = admin_hours;
            if (extra_day == static_cast<int>(index))
                extra_allowed = 0;
            if (hours_extra_day == static_cast<int>(index))
                hours_extra_allowed = 0;
            continue;
        }
        on_day(hours, day) = DayHours { from, to };
        if (hours_extra_day == static_cast<int>(index)) {
            const uint64_t granted_end = uint64_t { own_to } + data.hours_extra->minutes;
            const uint64_t end = std::min<uint64_t>(admin_hours->to, granted_end);
            hours_extra_allowed = static_cast<uint32_t>(end > to ? end - to : 0);
        }
    }
    data.weekday_limits = limits;
    data.hours = hours;
    auto cap = [](std::optional<ExtraTime>& grant, std::optional<uint32_t> allowed) {
        if (!grant || !allowed)
            return;
        grant->minutes = std::min(grant->minutes, *allowed);
        if (grant->minutes == 0)
            grant.reset();
    };
    cap(data.extra, extra_allowed);
    cap(data.hours_extra, hours_extra_allowed);
}

GrantCeilings grant_ceilings(const Policy& policy, const Data& own, Clock::WallTime now)
{
    GrantCeilings ceilings;
    if (!policy.limits_time())
        return ceilings;
    const std::chrono::year_month_day today = local_date(now);
    const std::string date = date_key(today);
    const Weekday day = weekday_of(today);
    const auto granted_today = [&](const std::optional<ExtraTime>& grant) -> uint32_t {
        return grant && grant->date == date ? grant->minutes : 0;
    };
    const auto& admin_hours = on_day(policy.hours, day);
    const auto& own_hours = on_day(own.hours, day);
    const uint16_t own_from = own_hours ? own_hours->from : 0;
    const uint16_t own_to = own_hours ? own_hours->to : minutes_per_day;
    const bool no_common_hours = admin_hours && std::max(admin_hours->from, own_from) >= std::min(admin_hours->to, own_to);

    const auto& admin_entry = on_day(policy.weekday_limits, day);
    const std::optional<uint32_t> ceiling = admin_entry ? admin_entry->minutes : policy.daily_limit;
    if (ceiling) {
        const auto& own_entry = on_day(own.weekday_limits, day);
        const std::optional<uint32_t> own_limit = own_entry ? own_entry->minutes : own.daily_limit;
        const uint32_t base = own_limit ? std::min(*own_limit, *ceiling) : *ceiling;
        const uint32_t granted = granted_today(own.extra);
        const uint32_t above = base + granted;
        uint32_t room = *ceiling > above ? *ceiling - above : 0;
        room = std::min(room, max_granted_per_day > granted ? max_granted_per_day - granted : 0);
        ceilings.daily_ceiling = *ceiling;
        ceilings.limit_room = room;
    }
    if (admin_hours) {
        // A grant moves the end from where it now is, or from this moment once it has passed
        // (as the grant itself counts), and never beyond the administrator's end.
        const std::time_t seconds = std::chrono::system_clock::to_time_t(std::chrono::time_point_cast<std::chrono::system_clock::duration>(now));
        std::tm local {};
        localtime_r(&seconds, &local);
        const uint32_t minute = static_cast<uint32_t>(local.tm_hour * 60 + local.tm_min);
        const uint32_t granted = granted_today(own.hours_extra);
        const uint32_t end = uint32_t { own_to } + granted;
        const uint32_t from = std::max(end, minute);
        uint32_t room = admin_hours->to > from ? admin_hours->to - from : 0;
        // The grant also covers the time since the end (it counts from now), and all of it
        // together stays within a day's most.
        const uint32_t taken = granted + (from - end);
        room = std::min(room, max_granted_per_day > taken ? max_granted_per_day - taken : 0);
        ceilings.hours_ceiling = admin_hours->to;
        ceilings.hours_room = room;
        // More of the day's time counts only until the administrator's end.
        const uint32_t until_end = admin_hours->to > minute ? admin_hours->to - minute : 0;
        if (!ceilings.limit_room || until_end < *ceilings.limit_room) {
            ceilings.limit_room = until_end;
            ceilings.limit_by_hours = true;
        }
    }
    if (no_common_hours) {
        // The two hours allow no common minute: no grant of either kind gives any time.
        ceilings.limit_room = 0;
        ceilings.limit_by_hours = true;
        ceilings.hours_room = 0;
    }
    return ceilings;
}

nlohmann::ordered_json policy_summary(const Policy& policy)
{
    ordered_json out = ordered_json::object();
    ordered_json sites = ordered_json::array();
    for (const Site& site : policy.sites)
        sites.push_back(site.key());
    out["sites"] = std::move(sites);
    out["blocked"] = policy.blocked;
    out["dailyLimit"] = policy.daily_limit ? ordered_json(*policy.daily_limit) : ordered_json(nullptr);
    out["weekdayLimits"] = weekday_limits_to_json(policy.weekday_limits);
    out["hours"] = hours_to_json(policy.hours);
    out["search"] = policy.search ? ordered_json(*policy.search ? "on" : "off") : ordered_json(nullptr);
    out["language"] = policy.language ? ordered_json(*policy.language) : ordered_json(nullptr);
    out["youtube"] = policy.youtube ? ordered_json(youtube_restrict_name(*policy.youtube)) : ordered_json(nullptr);
    out["pin"] = policy.pin_hash.has_value();
    out["parentPin"] = policy.parent_pin_allowed();
    return out;
}

} // namespace nestlane
