#pragma once

// Percent-encoding and percent-decoding as the WHATWG URL Standard defines them ("Percent-encoded
// bytes"), plus the small UTF-8 helpers every part of the URL module shares.
//
// Text is UTF-8 in std::string / std::string_view. The Standard works on scalar value strings, so
// wherever input bytes are not well-formed UTF-8 they stand for U+FFFD REPLACEMENT CHARACTER, one
// per maximal ill-formed subpart, exactly as the Encoding Standard's UTF-8 decoder reads them.

#include <cstdint>
#include <string>
#include <string_view>

namespace nestlane::url {

// The percent-encode sets of the URL Standard. Every set holds all code points above U+007E, so
// only the ASCII part differs from set to set.
enum class EncodeSet : std::uint8_t {
    c0_control, // C0 controls and everything above U+007E
    fragment, // c0_control + space " < > `
    query, // c0_control + space " # < >
    special_query, // query + '
    path, // query + ? ^ ` { }
    userinfo, // path + / : ; = @ [ \ ] |
    component, // userinfo + $ % & + ,
    form_urlencoded, // component + ! ' ( ) ~  (everything but ASCII alphanumerics and * - . _)
};

// True when the ASCII byte `c` is in `set`. Bytes from 0x80 up are in every set.
bool in_encode_set(unsigned char c, EncodeSet set) noexcept;

// UTF-8 percent-encodes `input` using `set` and appends the result to `output`. Ill-formed UTF-8
// is encoded as U+FFFD (%EF%BF%BD). With EncodeSet::form_urlencoded a space becomes '+', as the
// Standard's "percent-encode after encoding" does for that set.
void append_percent_encoded(std::string& output, std::string_view input, EncodeSet set);

// As append_percent_encoded, returning a new string.
std::string percent_encode(std::string_view input, EncodeSet set);

// Percent-decodes a byte sequence: every "%XY" with two ASCII hex digits becomes that byte, every
// other byte is copied. The result is bytes and need not be UTF-8.
std::string percent_decode(std::string_view input);

// True when `input` is entirely well-formed UTF-8.
bool is_valid_utf8(std::string_view input) noexcept;

// Returns `input` with every ill-formed subsequence replaced by U+FFFD (the Encoding Standard's
// "UTF-8 decode without BOM", re-encoded as UTF-8). A leading byte order mark is kept.
std::string to_valid_utf8(std::string input);

// The length of the well-formed UTF-8 sequence starting at input[0], or 0 when the bytes there are
// ill-formed; `*ill_formed_length` then receives the length of the maximal ill-formed subpart
// (at least 1) that one U+FFFD replaces. `input` must not be empty.
std::size_t utf8_sequence_length(std::string_view input, std::size_t* ill_formed_length) noexcept;

} // namespace nestlane::url
