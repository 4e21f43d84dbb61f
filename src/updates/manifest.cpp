#include "updates/manifest.hpp"

#include <nlohmann/json.hpp>

#include "updates/version.hpp"

namespace nestlane::updates {

using nlohmann::json;

namespace {

// One value of an os-release file: KEY=value, the value bare or in double or single quotes, with
// backslash escapes inside double quotes.
std::string os_release_value(std::string_view text, std::string_view key)
{
    std::string found;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (!line.starts_with(key) || line.size() <= key.size() || line[key.size()] != '=')
            continue;
        std::string_view value = line.substr(key.size() + 1);
        found.clear();
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
            const char quote = value.front();
            value = value.substr(1, value.size() - 2);
            for (size_t i = 0; i < value.size(); ++i) {
                if (quote == '"' && value[i] == '\\' && i + 1 < value.size())
                    ++i;
                found += value[i];
            }
        } else {
            found = std::string(value);
        }
    }
    return found;
}

bool plain_name(const std::string& text)
{
    if (text.empty())
        return false;
    for (char c : text) {
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-'))
            return false;
    }
    return true;
}

} // namespace

std::string system_release(std::string_view os_release)
{
    const std::string id = os_release_value(os_release, "ID");
    const std::string version = os_release_value(os_release, "VERSION_ID");
    // Only names that can stand in a key: anything else names no system we publish for.
    if (!plain_name(id) || !plain_name(version))
        return {};
    if (id == "debian") {
        // Debian's point releases (12.5) run the same packages as the release itself.
        return "deb" + version.substr(0, version.find('.'));
    }
    return id + version;
}

std::vector<std::string> target_keys(std::string_view architecture, std::string_view release)
{
    if (release.empty())
        return {};
    const std::string base = "linux-" + std::string(architecture) + "-" + std::string(release);
    return { base + "-tar", base };
}

tl::expected<std::optional<Offer>, std::string> read_manifest(std::string_view body, std::string_view running, const std::vector<std::string>& keys)
{
    const json manifest = json::parse(body, nullptr, /*allow_exceptions=*/false);
    if (!manifest.is_object())
        return tl::unexpected(std::string("the update manifest is not valid JSON"));
    auto version_member = manifest.find("version");
    if (version_member == manifest.end() || !version_member->is_string())
        return tl::unexpected(std::string("the update manifest has no version"));
    const std::string offered = version_member->get<std::string>();
    auto offered_version = parse_version(offered);
    if (!offered_version)
        return tl::unexpected("the update manifest's version is not a semantic version: " + offered);
    auto running_version = parse_version(running);
    if (running_version && compare(*offered_version, *running_version) <= 0)
        return std::optional<Offer>();

    // The package: this build's entry in "platforms", else the top-level one. A manifest that
    // lists packages but none for this system (another processor's, another release's) is
    // refused by name: installing another release's tarball would leave a program that cannot
    // find its libraries.
    const json* package = &manifest;
    if (auto platforms = manifest.find("platforms"); platforms != manifest.end() && platforms->is_object()) {
        package = nullptr;
        for (const std::string& key : keys) {
            if (auto entry = platforms->find(key); entry != platforms->end() && entry->is_object()) {
                package = &*entry;
                break;
            }
        }
        if (!package && !platforms->empty()) {
            std::string offered_keys;
            for (const auto& [key, entry] : platforms->items())
                offered_keys += (offered_keys.empty() ? "" : ", ") + key;
            return tl::unexpected("the update has no package for this computer (" + (keys.empty() ? std::string("an unknown system") : keys.front())
                + "), only for " + offered_keys);
        }
    }
    auto text_member = [&](const char* name) -> std::optional<std::string> {
        if (!package)
            return std::nullopt;
        auto member = package->find(name);
        if (member == package->end() || !member->is_string() || member->get<std::string>().empty())
            return std::nullopt;
        return member->get<std::string>();
    };
    auto url = text_member("url");
    if (!url)
        return tl::unexpected(std::string("the `url` field was not set on the updater response"));
    auto signature = text_member("signature");
    if (!signature)
        return tl::unexpected(std::string("the `signature` field was not set on the updater response"));
    return std::optional<Offer>(Offer { offered, *url, *signature });
}

} // namespace nestlane::updates
