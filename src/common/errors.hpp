#pragma once

#include <optional>
#include <string_view>

#include <tl/expected.hpp>

namespace nestlane {

// The error codes a command can answer with. The interface turns each into the catalogue text
// "error_<code>", so the spelling returned by error_code() is part of the contract.
enum class Error {
    NotAllowed,
    PinFormat,
    PinAlreadySet,
    PinWrong,
    PinLocked,
    PinNotSet,
    AddressEmpty,
    AddressInvalid,
    AddressNotWeb,
    AddressTooBroad,
    SiteExists,
    TooManySites,
    SiteMissing,
    ImageInvalid,
    NotInList,
    TimeUp,
    LimitInvalid,
    SearchOff,
    SaveFailed,
    UpdateFailed,
    RecordsUnavailable,
    HoursInvalid,
    OutsideHours,
    SiteTimeUp,
    // An administrator's policy: it is present but cannot be used, it does not allow the site,
    // the site is one it sets, or the setting is one it fixes.
    PolicyInvalid,
    SiteNotAllowed,
    SiteManaged,
    SettingManaged,
};

std::string_view error_code(Error error);
// The error a code names (the records service answers with codes); nullopt for any other text.
std::optional<Error> error_from_code(std::string_view code);

template <typename T>
using Result = tl::expected<T, Error>;

// The result of an operation that gives nothing back but may fail.
using Status = tl::expected<void, Error>;

inline tl::unexpected<Error> fail(Error error) { return tl::unexpected<Error>(error); }

} // namespace nestlane
