#pragma once

#include <string>

#include "app/app.hpp"
#include "common/errors.hpp"

// How command bodies turn their outcomes into replies.
namespace nestlane::replies {

inline tl::unexpected<std::string> refuse(Error error) { return tl::unexpected(std::string(error_code(error))); }
inline tl::unexpected<std::string> refuse(std::string text) { return tl::unexpected(std::move(text)); }

// null, or the operation's error code.
inline Reply done(const Status& status)
{
    if (!status)
        return refuse(status.error());
    return nlohmann::ordered_json(nullptr);
}

// null, or the shell's description of what failed.
inline Reply done(const Platform::Failure& failure)
{
    if (failure)
        return refuse(*failure);
    return nlohmann::ordered_json(nullptr);
}

} // namespace nestlane::replies
