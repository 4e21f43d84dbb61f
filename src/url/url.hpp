#pragma once

// URLs as the WHATWG URL Standard defines them: the basic URL parser (without state override),
// the URL serializer and the getters of the Standard's URL API.
//
// A parsed Url keeps its serialisation (the href) in one buffer and the positions of its
// components within it, so the getters return views into that buffer and parsing allocates once.
//
//   auto url = nestlane::url::parse("HTTPS://Example.COM:443/a/../b?q=1#top");
//   if (!url) { /* failure: not a URL */ }
//   url->href();      // "https://example.com/b?q=1#top"
//   url->hostname();  // "example.com"
//   url->search();    // "?q=1"
//
// Input is UTF-8 and may hold NUL bytes and ill-formed sequences (read as U+FFFD, as a browser
// reads the same text after decoding it). Parsing never throws for bad input: failure is nullopt.
// Inputs longer than 256 MiB are refused (the component offsets are 32-bit). Parsing is
// reentrant and may run on any thread.

#include "url/form_urlencoded.hpp"
#include "url/host.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nestlane::url {

// The special schemes, and "not special" for every other scheme.
enum class SchemeType : std::uint8_t {
    not_special,
    http,
    https,
    ws,
    wss,
    ftp,
    file,
};

// The origin of a URL: either a tuple (scheme, host, port) or opaque.
struct Origin {
    bool opaque = true;
    std::string scheme; // empty when opaque
    std::string host; // serialised host; empty when opaque
    std::optional<std::uint16_t> port; // null for the scheme's default port

    // The serialisation of an origin, as the URL API's origin getter returns it: "null" when
    // opaque, else scheme "://" host, then ":" port when the port is not null.
    std::string serialize() const;

    // Two tuple origins are the same origin when all parts are equal; an opaque origin is only
    // the same as itself, and these values have no identity, so it is never the same as any.
    bool same_origin(const Origin& other) const;
};

class Url {
public:
    // The serialisation (URL serializer), as the href getter returns it.
    std::string_view href() const noexcept { return m_href; }

    // The scheme followed by ":", e.g. "https:".
    std::string_view protocol() const noexcept { return std::string_view(m_href).substr(0, m_protocol_end); }

    // The scheme alone, lower case, e.g. "https".
    std::string_view scheme() const noexcept
    {
        return std::string_view(m_href).substr(0, m_protocol_end - 1);
    }

    std::string_view username() const noexcept;
    std::string_view password() const noexcept;

    // The serialised host followed by ":" and the port when there is a port; empty when the host
    // is null.
    std::string_view host() const noexcept;

    // The serialised host ("example.com", "192.0.2.1", "[::1]"); empty when the host is null.
    std::string_view hostname() const noexcept;

    // The port in decimal, or empty when the port is null (absent or the scheme's default).
    std::string_view port() const noexcept;

    // The serialised path: "/a/b" (a list of segments) or the opaque path ("mailto:x" gives "x").
    std::string_view pathname() const noexcept;

    // "?" followed by the query, or empty when the query is null or empty.
    std::string_view search() const noexcept;

    // "#" followed by the fragment, or empty when the fragment is null or empty.
    std::string_view hash() const noexcept;

    // The serialisation of the URL's origin ("https://example.com:8080", or "null").
    std::string origin() const;

    // The URL's origin as a value.
    Origin origin_record() const;

    // The query and the fragment themselves, without "?" / "#": nullopt when null, which the
    // search and hash getters do not tell apart from empty.
    std::optional<std::string_view> query() const noexcept;
    std::optional<std::string_view> fragment() const noexcept;

    // The query parsed as application/x-www-form-urlencoded pairs (the searchParams list);
    // empty when the query is null.
    std::vector<QueryPair> query_pairs() const;

    SchemeType scheme_type() const noexcept { return m_scheme_type; }
    bool is_special() const noexcept { return m_scheme_type != SchemeType::not_special; }

    // The host's kind, or nullopt when the URL has no host (e.g. "mailto:x", "sc:/x").
    std::optional<HostType> host_type() const noexcept;

    // The port as a number, or nullopt when the port is null.
    std::optional<std::uint16_t> port_number() const noexcept;

    // The URL's port, or when that is null its scheme's default port (nullopt if it has none).
    std::optional<std::uint16_t> port_or_default() const noexcept;

    // True when the path is opaque (a non-special URL without "/" after the scheme, e.g. "mailto:x").
    bool has_opaque_path() const noexcept { return m_has_opaque_path; }

    bool includes_credentials() const noexcept { return !username().empty() || !password().empty(); }

    // The href without the fragment (the URL serializer with exclude fragment).
    std::string_view href_without_fragment() const noexcept;

    friend bool operator==(const Url& a, const Url& b) noexcept { return a.m_href == b.m_href; }

private:
    friend class Parser;

    // Only the parser makes URLs, so every Url holds a valid serialisation.
    Url() = default;

    static constexpr std::uint32_t npos = 0xFFFFFFFFU;

    // The href and the component boundaries in it:
    //   scheme ":" ["//" [username [":" password] "@"] host [":" port]] ["/."] path ["?" query] ["#"
    //   fragment]
    std::string m_href;
    std::uint32_t m_protocol_end = 0; // just after the scheme's ":"
    std::uint32_t m_username_end = 0; // username: [m_protocol_end + 2, m_username_end) when there is a host
    std::uint32_t m_host_start = 0; // hostname: [m_host_start, m_host_end)
    std::uint32_t m_host_end = 0;
    std::uint32_t m_pathname_start = 0; // the port, if any, lies in (m_host_end, m_pathname_start)
    std::uint32_t m_search_start = npos; // the "?", or npos when the query is null
    std::uint32_t m_hash_start = npos; // the "#", or npos when the fragment is null
    std::int32_t m_port = -1; // -1 when null
    SchemeType m_scheme_type = SchemeType::not_special;
    std::uint8_t m_host_type = 0xFF; // a HostType, or 0xFF when the host is null
    bool m_has_opaque_path = false;
};

// The basic URL parser on `input` with an optional base URL. Returns nullopt on failure.
std::optional<Url> parse(std::string_view input, const Url* base = nullptr);
std::optional<Url> parse(std::string_view input, const Url& base);

// The API URL parser: parses `base` first and fails if it fails (as new URL(input, base) does).
std::optional<Url> parse_with_base(std::string_view input, std::string_view base);

// The special scheme named by `scheme` (lower case), or not_special.
SchemeType scheme_type_of(std::string_view scheme) noexcept;

// The default port of a special scheme, or nullopt (file and non-special schemes have none).
std::optional<std::uint16_t> default_port(SchemeType scheme) noexcept;

} // namespace nestlane::url
