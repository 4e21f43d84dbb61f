/*
 * Reads a command's JSON arguments by name and type, turning anything missing or mistyped into an
 * ArgumentError whose text names the command and, where one is at fault, the argument.
 * App::dispatch builds one reader per call and catches that error as the refusal text. The typed
 * readers look a member up through required or optional, check its JSON type without converting
 * between types, and then copy the value out or, for an object, hand back a reference.
 */
#include "app/arguments.hpp"

#include <limits>

namespace nestlane {

using nlohmann::json;

Arguments::Arguments(std::string_view command, const json& arguments)
    : m_command(command)
    , m_arguments(arguments)
{
    // Checked even for commands that read no arguments: get_state with null instead of {} is
    // refused here.
    if (!arguments.is_object())
        throw ArgumentError("command " + m_command + ": the arguments must be an object");
}

// Must throw on every path: callers go straight on to use the value, and integer has no return
// after calling it.
void Arguments::wrong(std::string_view name, std::string_view type) const
{
    throw ArgumentError("command " + m_command + ": argument " + std::string(name) + " must be " + std::string(type));
}

// A member that is present but null is returned as found, so the caller's type check refuses it
// with "must be" rather than "missing".
const json& Arguments::required(std::string_view name, std::string_view type) const
{
    auto found = m_arguments.find(name);
    if (found == m_arguments.end())
        throw ArgumentError("command " + m_command + ": missing argument " + std::string(name) + " (" + std::string(type) + ")");
    return *found;
}

// An absent member and an explicit null both give nullptr, so callers can't tell them apart.
const json* Arguments::optional(std::string_view name) const
{
    auto found = m_arguments.find(name);
    if (found == m_arguments.end() || found->is_null())
        return nullptr;
    return &*found;
}

std::string Arguments::text(std::string_view name) const
{
    const json& value = required(name, "a text");
    if (!value.is_string())
        wrong(name, "a text");
    return value.get<std::string>();
}

std::optional<std::string> Arguments::text_or_null(std::string_view name) const
{
    const json* value = optional(name);
    if (!value)
        return std::nullopt;
    if (!value->is_string())
        wrong(name, "a text or null");
    return value->get<std::string>();
}

bool Arguments::boolean(std::string_view name) const
{
    const json& value = required(name, "a boolean");
    if (!value.is_boolean())
        wrong(name, "a boolean");
    return value.get<bool>();
}

std::optional<bool> Arguments::boolean_or_null(std::string_view name) const
{
    const json* value = optional(name);
    if (!value)
        return std::nullopt;
    if (!value->is_boolean())
        wrong(name, "a boolean or null");
    return value->get<bool>();
}

int64_t Arguments::integer(std::string_view name) const
{
    constexpr std::string_view type = "an integer";
    const json& value = required(name, type);
    // The JSON parser stores 7 as unsigned and -7 as signed, so both forms are handled; 7.0 is a
    // float and is refused.
    if (value.is_number_integer() && !value.is_number_unsigned())
        return value.get<int64_t>();
    // Compared as unsigned before the cast: 9223372036854775808 is one above the int64_t maximum
    // and is refused instead of wrapping negative.
    if (value.is_number_unsigned() && value.get<uint64_t>() <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
        return static_cast<int64_t>(value.get<uint64_t>());
    wrong(name, type);
}

namespace {

// Gives nullopt for negatives, fractions and non-numbers, and for 4294967296 and above, which the
// cast would otherwise cut down to 0 and up.
std::optional<uint32_t> as_unsigned32(const json& value)
{
    if (!value.is_number_unsigned() || value.get<uint64_t>() > std::numeric_limits<uint32_t>::max())
        return std::nullopt;
    return static_cast<uint32_t>(value.get<uint64_t>());
}

} // namespace

uint32_t Arguments::unsigned32(std::string_view name) const
{
    constexpr std::string_view type = "a whole number from 0 to 4294967295";
    auto number = as_unsigned32(required(name, type));
    if (!number)
        wrong(name, type);
    return *number;
}

// Only the outer type is checked; the members are left to the caller.
const json& Arguments::object(std::string_view name) const
{
    const json& value = required(name, "an object");
    if (!value.is_object())
        wrong(name, "an object");
    return value;
}

std::optional<uint32_t> Arguments::unsigned32_or_null(std::string_view name) const
{
    const json* value = optional(name);
    if (!value)
        return std::nullopt;
    auto number = as_unsigned32(*value);
    if (!number)
        wrong(name, "a whole number from 0 to 4294967295, or null");
    return number;
}

std::vector<std::string> Arguments::texts(std::string_view name) const
{
    constexpr std::string_view type = "a list of texts";
    const json& value = required(name, type);
    if (!value.is_array())
        wrong(name, type);
    std::vector<std::string> list;
    // One entry that is not a string refuses the whole list; an empty list passes.
    for (const json& entry : value) {
        if (!entry.is_string())
            wrong(name, type);
        list.push_back(entry.get<std::string>());
    }
    return list;
}

} // namespace nestlane
