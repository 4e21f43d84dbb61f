/*
 * Builds two 256-entry tables at compile time, so that classifying a byte takes one index and one
 * mask. kEncodeTable has a bit per EncodeSet, kCharClass a bit per CharClass flag, which
 * has_class() tests; small ASCII helpers sit between them. An index taken from a char variable
 * goes through unsigned char first, because plain char may be signed and bytes from 0x80 up would
 * then give a negative value.
 */
#pragma once

// Byte classification tables shared by the URL module's translation units. Internal: not part of
// the public interface.

#include "url/percent_encoding.hpp"

#include <array>
#include <cstdint>

namespace nestlane::url::detail {

// The enumerator's value is the bit position, so it must stay within 0 to 7: a higher bit would be
// lost in the cast to one byte.
constexpr std::uint8_t encode_bit(EncodeSet set) noexcept
{
    return static_cast<std::uint8_t>(1U << static_cast<unsigned>(set));
}

// For every byte, one bit per EncodeSet telling whether the byte is in that set.
inline constexpr std::array<std::uint8_t, 256> kEncodeTable = [] {
    std::array<std::uint8_t, 256> table {};
    auto add = [&](EncodeSet set, std::string_view chars) {
        for (const char c : chars)
            table[static_cast<unsigned char>(c)] |= encode_bit(set);
    };
    for (unsigned c = 0; c < 256; ++c) {
        if (c < 0x20 || c > 0x7E) {
            // Control characters, 0x7F and non-ASCII bytes go into each set from value 0 up to
            // form_urlencoded. An enumerator placed after form_urlencoded would not receive them.
            for (unsigned s = 0; s <= static_cast<unsigned>(EncodeSet::form_urlencoded); ++s)
                table[c] |= encode_bit(static_cast<EncodeSet>(s));
        }
    }
    // The Standard's definitions, each set built on the one it extends.
    add(EncodeSet::fragment, " \"<>`");
    add(EncodeSet::query, " \"#<>");
    add(EncodeSet::special_query, " \"#<>'");
    add(EncodeSet::path, " \"#<>?^`{}");
    add(EncodeSet::userinfo, " \"#<>?^`{}/:;=@[\\]|");
    add(EncodeSet::component, " \"#<>?^`{}/:;=@[\\]|$%&+,");
    add(EncodeSet::form_urlencoded, " \"#<>?^`{}/:;=@[\\]|$%&+,!'()~");
    return table;
}();

inline constexpr char kUpperHex[] = "0123456789ABCDEF";
inline constexpr char kLowerHex[] = "0123456789abcdef";

constexpr int hex_value(char c) noexcept
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Setting bit 0x20 folds upper case onto lower case: 'A' (0x41) becomes 0x61. The neighbours stay
// outside the range: '@' becomes 0x60 and '[' becomes 0x7B.
constexpr bool is_ascii_alpha(char c) noexcept { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }
constexpr bool is_ascii_digit(char c) noexcept { return c >= '0' && c <= '9'; }
constexpr bool is_ascii_hex_digit(char c) noexcept { return hex_value(c) >= 0; }
constexpr char to_ascii_lower(char c) noexcept
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c | 0x20) : c;
}

enum CharClass : std::uint8_t {
    kForbiddenHost = 1U << 0,
    kForbiddenDomain = 1U << 1,
    kSchemeChar = 1U << 2, // ASCII alphanumeric, +, - and .
    kC0ControlOrSpace = 1U << 3,
    kTabOrNewline = 1U << 4,
    kUpperAlpha = 1U << 5,
};

inline constexpr std::array<std::uint8_t, 256> kCharClass = [] {
    std::array<std::uint8_t, 256> table {};
    // The length is given explicitly because the list starts with a NUL, where a constructor that
    // measures the string would stop and leave the view empty. It must be changed together with
    // the list.
    constexpr std::string_view forbidden_host { "\0\t\n\r #/:<>?@[\\]^|", 17 };
    for (const char c : forbidden_host)
        table[static_cast<unsigned char>(c)] |= kForbiddenHost | kForbiddenDomain;
    for (unsigned c = 0; c < 0x20; ++c)
        table[c] |= kForbiddenDomain | kC0ControlOrSpace;
    table['%'] |= kForbiddenDomain;
    table[0x7F] |= kForbiddenDomain;
    table[' '] |= kC0ControlOrSpace;
    table['\t'] |= kTabOrNewline;
    table['\n'] |= kTabOrNewline;
    table['\r'] |= kTabOrNewline;
    for (unsigned c = 'a'; c <= 'z'; ++c)
        table[c] |= kSchemeChar;
    for (unsigned c = 'A'; c <= 'Z'; ++c)
        table[c] |= kSchemeChar | kUpperAlpha;
    for (unsigned c = '0'; c <= '9'; ++c)
        table[c] |= kSchemeChar;
    table['+'] |= kSchemeChar;
    table['-'] |= kSchemeChar;
    table['.'] |= kSchemeChar;
    return table;
}();

// True when the byte has at least one of the classes in the mask, so flags can be combined with |.
constexpr bool has_class(char c, std::uint8_t mask) noexcept
{
    return (kCharClass[static_cast<unsigned char>(c)] & mask) != 0;
}

} // namespace nestlane::url::detail
