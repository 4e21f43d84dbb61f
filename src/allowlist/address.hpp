#pragma once

#include <string>
#include <string_view>

#include "common/errors.hpp"
#include "store/settings.hpp"
#include "url/url.hpp"

namespace nestlane {

inline constexpr size_t max_site_name_length = 40; // Unicode scalar values

enum class PageScope {
    WholeSite,
    ThisPageOnly,
};

struct ParsedAddress {
    url::Url url; // normalised, without fragment
    std::string domain; // the site's host key
};

// Turns a typed address into the normal form the navigation rules expect, or one of
// "address_empty", "address_invalid", "address_not_web", "address_too_broad".
Result<ParsedAddress> parse_address(std::string_view typed, PageScope scope);

// The name a site gets when the parent gives none: the first label of its domain with its first
// letter upper-cased ("kids.example" gives "Kids").
std::string default_site_name(std::string_view domain);

// Adds a site to the store (the caller holds its lock and has checked the PIN): parse, name,
// collision and count checks, append, save. Returns the new site; on "save_failed" it stays in
// the list in memory.
Result<Site> add_site(Store& store, std::string_view name, std::string_view address, PageScope scope);

// The results page of the search front end for a (trimmed) search text, always with safe search
// strict: q = the text, then kp = 1, form-encoded.
std::string search_address(std::string_view text);

} // namespace nestlane
