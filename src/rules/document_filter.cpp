#include "rules/document_filter.hpp"

#include <nlohmann/json.hpp>

#include "common/config.hpp"

namespace nestlane {

namespace {

bool is_plain(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// Writes text as a pattern that matches exactly it: letters, digits and the signs that mean
// nothing to the engine's pattern parser stand for themselves, and every other ASCII sign (a host
// or path may hold ".", "+", "(", "$", "*", "|" and the like) is escaped with a backslash, which
// the parser takes as that plain character. A host must never match a look-alike: its request
// would leave before the policy could judge it.
std::string literal(std::string_view text)
{
    std::string out;
    for (char c : text) {
        if (is_plain(c) || c == '-' || c == '_' || c == '~' || c == '/' || c == '%' || c == '=' || c == '&' || c == ','
            || c == ';' || c == ':' || c == '@' || c == '!' || c == '\'' || static_cast<unsigned char>(c) >= 0x80)
            out += c;
        else
            out += std::string("\\") + c;
    }
    return out;
}

// Scheme, optional user information, and then the host.
constexpr std::string_view web_start = "^https?://([^/@]*@)?";
constexpr std::string_view any_port = "(:[0-9]+)?";

// A whole saved site: the domain and every subdomain of it, any path.
std::string whole_site_pattern(std::string_view domain)
{
    return std::string(web_start) + "([^/@]+\\.)?" + literal(domain) + std::string(any_port) + "/";
}

// A single saved page: its page host with or without "www." and "m.", its path with or without
// trailing "/", and any query or fragment (which the policy then judges).
std::optional<std::string> single_page_pattern(const Site& site)
{
    auto saved = url::parse(site.url);
    if (!saved)
        return std::nullopt; // a saved address that does not parse matches nothing
    // A saved film never loads on the video service's own pages: the policy sends it to the player
    // page before anything is asked of the service.
    if (film_id(*saved))
        return std::nullopt;
    auto host = page_host(*saved);
    if (!host || (saved->scheme() != "http" && saved->scheme() != "https"))
        return std::nullopt;
    std::string_view path = saved->pathname();
    while (!path.empty() && path.back() == '/')
        path.remove_suffix(1);
    return std::string(web_start) + "(www\\.)?(m\\.)?" + literal(*host) + std::string(any_port) + literal(path)
        + "/*([?#].*)?$";
}

} // namespace

std::vector<std::string> allowed_document_patterns(SiteList sites, SearchSwitch search)
{
    std::vector<std::string> patterns;
    // The program's own pages come only from its own scheme; their http(s)://nestlane.localhost/
    // spelling would go to whatever answers on the loopback, so it is not let through.
    // Built by appending: GCC 12 at -O3 warns falsely (-Wrestrict) about "literal" + std::string&&.
    std::string own = "^";
    own += literal(config::own_origin);
    own += '/';
    patterns.push_back(std::move(own));
    patterns.push_back("^about:blank$");
    if (search == SearchSwitch::On)
        patterns.push_back("^https://" + literal(config::search_html_host) + std::string(any_port) + "/html");
    for (const Site& site : sites) {
        if (!site.exact) {
            if (!site.domain.empty())
                patterns.push_back(whole_site_pattern(site.domain));
        } else if (auto pattern = single_page_pattern(site)) {
            patterns.push_back(std::move(*pattern));
        }
    }
    return patterns;
}

std::vector<std::string> closed_document_patterns(ClosedHosts closed)
{
    std::vector<std::string> patterns;
    for (const std::string& domain : closed) {
        if (!domain.empty())
            patterns.push_back(whole_site_pattern(domain));
    }
    return patterns;
}

std::string document_filter_rules(SiteList sites, SearchSwitch search, ClosedHosts closed)
{
    using nlohmann::ordered_json;
    auto trigger = [](std::string_view pattern) {
        return ordered_json { { "url-filter", pattern }, { "url-filter-is-case-sensitive", true },
            { "resource-type", { "document" } }, { "load-context", { "top-frame" } } };
    };
    ordered_json rules = ordered_json::array();
    rules.push_back({ { "trigger", trigger(".*") }, { "action", { { "type", "block" } } } });
    for (const std::string& pattern : allowed_document_patterns(sites, search))
        rules.push_back({ { "trigger", trigger(pattern) }, { "action", { { "type", "ignore-previous-rules" } } } });
    for (const std::string& pattern : closed_document_patterns(closed))
        rules.push_back({ { "trigger", trigger(pattern) }, { "action", { { "type", "block" } } } });
    return rules.dump();
}

std::string with_hosts_shut(const std::string& rules, std::span<const std::string_view> hosts)
{
    using nlohmann::ordered_json;
    ordered_json list = ordered_json::parse(rules);
    for (std::string_view host : hosts)
        list.push_back({ { "trigger", { { "url-filter", whole_site_pattern(host) }, { "url-filter-is-case-sensitive", true } } },
            { "action", { { "type", "block" } } } });
    return list.dump();
}

} // namespace nestlane
