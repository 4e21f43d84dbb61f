#pragma once

#include <optional>
#include <string>
#include <utility>

#include "store/settings.hpp"

namespace nestlane::testing {

// Saved sites as the address parser would make them.
inline Site whole(std::string domain) { return Site { domain, "https://" + domain + "/", domain }; }
inline Site page(std::string address, std::string domain)
{
    return Site { "Page", std::move(address), std::move(domain), std::nullopt, true };
}

} // namespace nestlane::testing
