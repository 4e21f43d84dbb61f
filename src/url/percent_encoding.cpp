/*
 * Converts URL text between raw UTF-8 and percent-encoded form, and repairs ill-formed UTF-8. The
 * encoder, the validity check and the repair all step through their input with one sequence
 * reader, so they agree on where a broken sequence ends. Which bytes get encoded is decided by a
 * shared table holding one bit per encode set. Decoding works on bytes alone and does not check
 * that its result is UTF-8.
 */
#include "url/percent_encoding.hpp"

#include "url/detail/char_tables.hpp"

namespace nestlane::url {

using detail::encode_bit;
using detail::hex_value;
using detail::kEncodeTable;
using detail::kUpperHex;

bool in_encode_set(unsigned char c, EncodeSet set) noexcept
{
    return (kEncodeTable[c] & encode_bit(set)) != 0;
}

// Returns the length of the well-formed sequence at the start of `input`, or 0 after storing in
// `*ill_formed_length` how many bytes one U+FFFD replaces. `input` must not be empty, since its
// first byte is read unchecked. The stored count is at least 1, so callers that skip by it make
// progress. E2 82 41 gives 0 with a count of 2, and 41 is read next as a plain "A".
std::size_t utf8_sequence_length(std::string_view input, std::size_t* ill_formed_length) noexcept
{
    // The Encoding Standard's UTF-8 decoder: a lead byte fixes how many continuation bytes follow
    // and, for E0, ED, F0 and F4, a narrower range for the first of them (no overlong forms, no
    // surrogates, nothing above U+10FFFF). A sequence that breaks off is one U+FFFD for the bytes
    // read so far; the offending byte starts the next sequence.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(input[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80)
        return 1;
    std::size_t needed = 0;
    unsigned char lower = 0x80;
    unsigned char upper = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        needed = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        needed = 2;
        if (lead == 0xE0)
            lower = 0xA0;
        else if (lead == 0xED)
            upper = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        needed = 3;
        if (lead == 0xF0)
            lower = 0x90;
        else if (lead == 0xF4)
            upper = 0x8F;
    } else {
        *ill_formed_length = 1;
        return 0;
    }
    std::size_t i = 1;
    for (; i <= needed; ++i) {
        if (i >= input.size() || byte(i) < lower || byte(i) > upper) {
            *ill_formed_length = i;
            return 0;
        }
        // The narrowed range holds for the first continuation byte only. Without this reset ED 9F
        // BF (U+D7FF) would be refused, as BF is above 9F.
        lower = 0x80;
        upper = 0xBF;
    }
    return needed + 1;
}

bool is_valid_utf8(std::string_view input) noexcept
{
    std::size_t i = 0;
    while (i < input.size()) {
        if (static_cast<unsigned char>(input[i]) < 0x80) {
            ++i;
            continue;
        }
        std::size_t bad = 0;
        const std::size_t length = utf8_sequence_length(input.substr(i), &bad);
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

// Valid input is handed back without building a second string.
std::string to_valid_utf8(std::string input)
{
    if (is_valid_utf8(input))
        return input;
    std::string output;
    // A lone bad byte grows from one byte to three, so the spare 8 bytes cover four of them before
    // the string has to grow.
    output.reserve(input.size() + 8);
    std::size_t i = 0;
    while (i < input.size()) {
        std::size_t bad = 0;
        const std::size_t length = utf8_sequence_length(std::string_view(input).substr(i), &bad);
        if (length == 0) {
            output += "\xEF\xBF\xBD";
            i += bad;
        } else {
            output.append(input, i, length);
            i += length;
        }
    }
    return output;
}

void append_percent_encoded(std::string& output, std::string_view input, EncodeSet set)
{
    const std::uint8_t bit = encode_bit(set);
    const bool space_as_plus = set == EncodeSet::form_urlencoded;
    std::size_t i = 0;
    while (i < input.size()) {
        // Copy the longest run that needs no encoding in one go; URLs are mostly such runs.
        std::size_t run = i;
        while (run < input.size() && (kEncodeTable[static_cast<unsigned char>(input[run])] & bit) == 0)
            ++run;
        output.append(input.data() + i, run - i);
        i = run;
        if (i >= input.size())
            break;
        const auto c = static_cast<unsigned char>(input[i]);
        if (c < 0x80) {
            if (space_as_plus && c == ' ') {
                output += '+';
            } else {
                const char encoded[3] = { '%', kUpperHex[c >> 4], kUpperHex[c & 0xF] };
                output.append(encoded, 3);
            }
            ++i;
            continue;
        }
        // The sequence is encoded as a unit, so ill-formed bytes come out as an encoded U+FFFD and
        // not as their own values.
        std::size_t bad = 0;
        const std::size_t length = utf8_sequence_length(input.substr(i), &bad);
        if (length == 0) {
            output += "%EF%BF%BD";
            i += bad;
            continue;
        }
        for (std::size_t k = 0; k < length; ++k) {
            const auto b = static_cast<unsigned char>(input[i + k]);
            const char encoded[3] = { '%', kUpperHex[b >> 4], kUpperHex[b & 0xF] };
            output.append(encoded, 3);
        }
        i += length;
    }
}

std::string percent_encode(std::string_view input, EncodeSet set)
{
    std::string output;
    output.reserve(input.size());
    append_percent_encoded(output, input, set);
    return output;
}

// Decodes in a single pass: "%2541" becomes "%41", not "A". A "%" without two hex digits after it
// is copied as it stands, and so is "+", which means the spaces written by the form_urlencoded set
// are not restored here.
std::string percent_decode(std::string_view input)
{
    std::string output;
    output.reserve(input.size());
    for (std::size_t i = 0; i < input.size(); ++i) {
        const char c = input[i];
        if (c == '%' && i + 2 < input.size() && hex_value(input[i + 1]) >= 0
            && hex_value(input[i + 2]) >= 0) {
            output += static_cast<char>(hex_value(input[i + 1]) * 16 + hex_value(input[i + 2]));
            // Skips the two digits; the loop's own increment passes the "%".
            i += 2;
        } else {
            output += c;
        }
    }
    return output;
}

} // namespace nestlane::url
