#include "allowlist/address.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include "common/config.hpp"
#include "common/text.hpp"
#include "rules/navigation.hpp"
#include "url/form_urlencoded.hpp"

namespace nestlane {

namespace {

std::string strip_slashes(std::string_view text)
{
    while (!text.empty() && text.front() == '/')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == '/')
        text.remove_suffix(1);
    return std::string(text);
}

std::string watch_address() { return "https://www." + std::string(config::video_domain) + "/watch"; }

// Short film links (youtu.be/ID) become the main domain's watch address, with v first and the
// link's own pairs (a start time, say) after it.
std::optional<url::Url> rewrite_short_film_link(const url::Url& address)
{
    std::string_view host = address.hostname();
    while (host.starts_with("www."))
        host.remove_prefix(4);
    if (!address.host_type() || host != config::video_short_host)
        return std::nullopt;
    std::string id = strip_slashes(address.pathname());
    if (id.empty() || id.find('/') != std::string::npos)
        return std::nullopt;
    std::vector<url::QueryPair> pairs { { "v", id } };
    for (auto& pair : address.query_pairs())
        pairs.push_back(std::move(pair));
    return url::parse(watch_address() + "?" + url::serialize_form_urlencoded(pairs));
}

// The first `count` Unicode scalar values of well-formed UTF-8 text.
std::string_view first_characters(std::string_view text, size_t count)
{
    size_t offset = 0;
    for (size_t taken = 0; taken < count && offset < text.size(); ++taken) {
        UChar32 c;
        int32_t index = static_cast<int32_t>(offset);
        U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), index, static_cast<int32_t>(text.size()), c);
        offset = static_cast<size_t>(index);
    }
    return text.substr(0, offset);
}

bool colliding_pages(const Site& saved, const Site& added)
{
    auto saved_url = url::parse(saved.url);
    auto added_url = url::parse(added.url);
    if (!saved_url || !added_url)
        return saved.url == added.url;
    return same_page(*added_url, *saved_url) && same_page(*saved_url, *added_url);
}

} // namespace

Result<ParsedAddress> parse_address(std::string_view typed, PageScope scope)
{
    std::string_view trimmed = trim_white_space(typed);
    if (trimmed.empty())
        return fail(Error::AddressEmpty);
    std::string text = trimmed.find("://") != std::string_view::npos ? std::string(trimmed) : "https://" + std::string(trimmed);

    auto parsed = url::parse(text);
    if (!parsed)
        return fail(Error::AddressInvalid);
    // Fragments never belong to a saved address.
    auto address = url::parse(parsed->href_without_fragment());
    if (!address)
        return fail(Error::AddressInvalid);

    if (auto rewritten = rewrite_short_film_link(*address))
        address = std::move(rewritten);
    if (scope == PageScope::ThisPageOnly) {
        // One film is always saved in one canonical form, without start times or play lists.
        if (auto id = film_id(*address))
            address = url::parse(watch_address() + "?v=" + *id);
    }
    if (!address)
        return fail(Error::AddressInvalid);

    if (address->scheme() != "http" && address->scheme() != "https")
        return fail(Error::AddressNotWeb);

    auto type = address->host_type();
    if (!type)
        return fail(Error::AddressInvalid);
    std::string domain(address->hostname());
    if (*type != url::HostType::ipv4 && *type != url::HostType::ipv6) {
        for (char& c : domain)
            c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        if (domain.size() >= 4 && domain.starts_with("www."))
            domain.erase(0, 4);
        if (domain.empty() || domain.find('.') == std::string::npos || domain.front() == '.' || domain.back() == '.')
            return fail(Error::AddressTooBroad);
    }
    return ParsedAddress { std::move(*address), std::move(domain) };
}

std::string default_site_name(std::string_view domain)
{
    std::string_view label = domain.substr(0, domain.find('.'));
    if (label.empty())
        return std::string(domain);
    UChar32 first = 0;
    int32_t end = 0;
    U8_NEXT(reinterpret_cast<const uint8_t*>(label.data()), end, static_cast<int32_t>(label.size()), first);
    std::string name;
    if (first < 0) {
        name.assign(label.substr(0, static_cast<size_t>(end)));
    } else {
        // Full upper-casing: one character may become several ("ß" gives "SS").
        icu::UnicodeString(first).toUpper(icu::Locale::getRoot()).toUTF8String(name);
    }
    name += label.substr(static_cast<size_t>(end));
    return name;
}

Result<Site> add_site(Store& store, std::string_view name, std::string_view address, PageScope scope)
{
    auto parsed = parse_address(address, scope);
    if (!parsed)
        return fail(parsed.error());
    std::string_view trimmed = trim_white_space(name);
    Site site;
    site.name = trimmed.empty() ? default_site_name(parsed->domain) : std::string(first_characters(trimmed, max_site_name_length));
    site.url = std::string(parsed->url.href());
    site.domain = std::move(parsed->domain);
    site.exact = scope == PageScope::ThisPageOnly;

    auto same = [](const Site& saved, const Site& added) {
        return added.exact ? colliding_pages(saved, added) : saved.domain == added.domain;
    };
    if (auto added = store.add_site(site, same); !added)
        return fail(added.error());
    return site;
}

std::string search_address(std::string_view text)
{
    return "https://" + std::string(config::search_html_host) + "/html/?"
        + url::serialize_form_urlencoded({ { "q", std::string(text) }, { "kp", "1" } });
}

} // namespace nestlane
