/*
 * Translates Error values to their code texts and back. The switch is the only table: the reverse
 * lookup asks it for the text of one value after another, so each spelling is written once. This
 * relies on the enumeration counting up from zero without gaps and on no two values sharing a
 * text.
 */
#include "common/errors.hpp"

namespace nestlane {

std::string_view error_code(Error error)
{
    // There is no default label, so a compiler that warns about unhandled enumerators can point
    // out a new one.
    switch (error) {
    case Error::NotAllowed:
        return "not_allowed";
    case Error::PinFormat:
        return "pin_format";
    case Error::PinAlreadySet:
        return "pin_already_set";
    case Error::PinWrong:
        return "pin_wrong";
    case Error::PinLocked:
        return "pin_locked";
    case Error::PinNotSet:
        return "pin_not_set";
    case Error::AddressEmpty:
        return "address_empty";
    case Error::AddressInvalid:
        return "address_invalid";
    case Error::AddressNotWeb:
        return "address_not_web";
    case Error::AddressTooBroad:
        return "address_too_broad";
    case Error::SiteExists:
        return "site_exists";
    case Error::TooManySites:
        return "too_many_sites";
    case Error::SiteMissing:
        return "site_missing";
    case Error::ImageInvalid:
        return "image_invalid";
    case Error::NotInList:
        return "not_in_list";
    case Error::TimeUp:
        return "time_up";
    case Error::LimitInvalid:
        return "limit_invalid";
    case Error::SearchOff:
        return "search_off";
    case Error::SaveFailed:
        return "save_failed";
    case Error::UpdateFailed:
        return "update_failed";
    case Error::RecordsUnavailable:
        return "records_unavailable";
    case Error::HoursInvalid:
        return "hours_invalid";
    case Error::OutsideHours:
        return "outside_hours";
    case Error::SiteTimeUp:
        return "site_time_up";
    case Error::PolicyInvalid:
        return "policy_invalid";
    case Error::SiteNotAllowed:
        return "site_not_allowed";
    case Error::SiteManaged:
        return "site_managed";
    case Error::SettingManaged:
        return "setting_managed";
    }
    // Reached only by a number outside the enumeration, such as one cast from an integer.
    return "not_allowed";
}

// The match is exact, including case: "pin_wrong" is found at value 3, while "Pin_Wrong" or an
// empty text runs through the whole range and gives nullopt.
std::optional<Error> error_from_code(std::string_view code)
{
    // SettingManaged is the last of the enumeration; a new code goes after it and moves this bound.
    for (int value = 0; value <= static_cast<int>(Error::SettingManaged); ++value) {
        auto error = static_cast<Error>(value);
        if (error_code(error) == code)
            return error;
    }
    return std::nullopt;
}

} // namespace nestlane
