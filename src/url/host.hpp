#pragma once

// Hosts as the WHATWG URL Standard defines them ("Hosts (domains and IP addresses)"): the host
// parser with IDNA through ICU's UTS #46, the IPv4 parser with all of its number forms, the IPv6
// parser, and the host serialisers (IPv6 compressed as the Standard's IPv6 serializer says).
//
// This is the security boundary of every allow-list decision: a host must be read here exactly as
// the engine that loads the page reads it, so nothing here is lenient beyond what the Standard is.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace nestlane::url {

// The kinds of host a URL can have (a URL's host can also be null: see Url::host_type()).
enum class HostType : std::uint8_t {
    domain, // an ASCII domain, after IDNA: "example.com", "xn--fa-hia.example"
    ipv4, // serialised as four decimal numbers
    ipv6, // serialised in brackets, compressed
    opaque, // the host of a non-special URL: "github.com" in git://github.com/x
    empty, // the empty host: file:///x, or sc:///x
};

// The Standard's isOpaque argument of the host parser: special URLs parse domains and IP
// addresses, all others parse opaque hosts (IPv6 in brackets is read in both).
enum class HostParseMode : std::uint8_t {
    special,
    opaque,
};

using Ipv6Address = std::array<std::uint16_t, 8>;

struct Host {
    HostType type = HostType::empty;
    std::string serialized; // the host serializer's output (ASCII); for IPv6 with brackets
    std::uint32_t ipv4 = 0; // meaningful when type == ipv4
    Ipv6Address ipv6 {}; // meaningful when type == ipv6

    friend bool operator==(const Host&, const Host&) = default;
};

// The host parser. `input` is UTF-8 (ill-formed bytes read as U+FFFD, which no domain may hold).
// Returns nullopt on failure. The empty input gives an empty host in opaque mode and failure in
// special mode (the URL parser never passes it there).
std::optional<Host> parse_host(std::string_view input, HostParseMode mode = HostParseMode::special);

// The domain parser's beStrict argument.
enum class DomainStrictness : std::uint8_t {
    lenient, // what the URL parser uses (pure ASCII input is only lower-cased)
    strict, // the "valid domain" check: hyphens, STD3 rules and DNS lengths enforced
};

// The Standard's domain parser ("domain to ASCII"): UTS #46 ToASCII with the Standard's options,
// then the empty and forbidden-domain-code-point checks. `domain` is UTF-8 that has already been
// percent-decoded. Returns nullopt on failure.
std::optional<std::string> domain_to_ascii(
    std::string_view domain, DomainStrictness strictness = DomainStrictness::lenient);

// The Standard's "domain to Unicode", for display only. Returns `domain` unchanged when UTS #46
// ToUnicode records an error.
std::string domain_to_unicode(std::string_view domain);

// The IPv6 parser, on the text between the brackets. Returns nullopt on failure.
std::optional<Ipv6Address> parse_ipv6(std::string_view input);

// The IPv4 serializer: "192.0.2.1".
std::string serialize_ipv4(std::uint32_t address);

// The IPv6 serializer: lowercase hexadecimal, the longest run of two or more zero pieces (the first
// of equal runs) compressed to "::", no brackets.
std::string serialize_ipv6(const Ipv6Address& address);

// A forbidden host code point (U+0000, tab, LF, CR, space, # / : < > ? @ [ \ ] ^ |).
bool is_forbidden_host_code_point(char32_t c) noexcept;

// A forbidden domain code point: a forbidden host code point, a C0 control, % or U+007F.
bool is_forbidden_domain_code_point(char32_t c) noexcept;

} // namespace nestlane::url
