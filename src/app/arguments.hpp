#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace nestlane {

// A missing or mistyped argument. Its text names the argument and the command, and the call is
// refused with it before anything else happens (no caller check, no PIN try counted).
class ArgumentError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads a command's arguments by name and type. An "or null" argument may also be left out.
class Arguments {
public:
    Arguments(std::string_view command, const nlohmann::json& arguments);

    std::string text(std::string_view name) const;
    std::optional<std::string> text_or_null(std::string_view name) const;
    bool boolean(std::string_view name) const;
    std::optional<bool> boolean_or_null(std::string_view name) const;
    // A JSON number without fraction in the signed 64-bit range.
    int64_t integer(std::string_view name) const;
    // A JSON number without fraction from 0 to 4294967295.
    uint32_t unsigned32(std::string_view name) const;
    std::optional<uint32_t> unsigned32_or_null(std::string_view name) const;
    std::vector<std::string> texts(std::string_view name) const;
    // A JSON object, handed over as it is for its reader to judge.
    const nlohmann::json& object(std::string_view name) const;

private:
    const nlohmann::json& required(std::string_view name, std::string_view type) const;
    const nlohmann::json* optional(std::string_view name) const;
    [[noreturn]] void wrong(std::string_view name, std::string_view type) const;

    std::string m_command;
    const nlohmann::json& m_arguments;
};

} // namespace nestlane
