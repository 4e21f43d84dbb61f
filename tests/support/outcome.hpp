#pragma once

#include <string>

#include "common/errors.hpp"

namespace nestlane::testing {

// "ok" or the error code, so a failed expectation prints what happened in the system's own words.
template <typename T>
std::string outcome(const tl::expected<T, Error>& result)
{
    return result ? std::string("ok") : std::string(error_code(result.error()));
}

} // namespace nestlane::testing
