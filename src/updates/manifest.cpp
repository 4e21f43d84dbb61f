#include "updates/manifest.hpp"

#include <nlohmann/json.hpp>

#include "updates/version.hpp"

namespace nestlane::updates {

using nlohmann::json;

std::vector<std::string> target_keys(std::string_view architecture)
{
    const std::string base = "linux-" + std::string(architecture);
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

    // The package: this build's entry in "platforms", else the top-level one.
    const json* package = &manifest;
    if (auto platforms = manifest.find("platforms"); platforms != manifest.end() && platforms->is_object()) {
        package = nullptr;
        for (const std::string& key : keys) {
            if (auto entry = platforms->find(key); entry != platforms->end() && entry->is_object()) {
                package = &*entry;
                break;
            }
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
