// Fuzz target for the URL parser. The input is a URL, optionally followed by the byte 0x1E
// (record separator) and a base URL. The input is parsed without a base, with the given base
// (or, when none is given, one of a few fixed ones), and every URL that parses must keep the URL
// serializer's promise: its href is printable ASCII and parses again to the same href. The
// components must put the href back together, hosts must survive their own serialisation, and
// query pairs must survive a form-urlencoded round trip. Any broken promise aborts.

#include "url/form_urlencoded.hpp"
#include "url/host.hpp"
#include "url/percent_encoding.hpp"
#include "url/url.hpp"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace nestlane::url;

[[noreturn]] void fail(const char* what, std::string_view a, std::string_view b)
{
    std::fprintf(stderr, "url fuzzer: %s\n  %.*s\n  %.*s\n", what, static_cast<int>(a.size()), a.data(),
        static_cast<int>(b.size()), b.data());
    std::abort();
}

// The URL serializer, written out again from the getters: checks the component offsets.
std::string rebuild_href(const Url& url)
{
    std::string href(url.protocol());
    if (url.host_type()) {
        href += "//";
        if (url.includes_credentials()) {
            href += url.username();
            if (!url.password().empty()) {
                href += ':';
                href += url.password();
            }
            href += '@';
        }
        href += url.host();
    } else if (!url.has_opaque_path() && url.pathname().substr(0, 2) == "//") {
        href += "/.";
    }
    href += url.pathname();
    if (const auto query = url.query()) {
        href += '?';
        href += *query;
    }
    if (const auto fragment = url.fragment()) {
        href += '#';
        href += *fragment;
    }
    return href;
}

void check_url(const Url& url)
{
    const std::string_view href = url.href();
    for (const char c : href) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte > 0x7E)
            fail("href is not printable ASCII", href, "");
    }
    const std::string rebuilt = rebuild_href(url);
    if (rebuilt != href)
        fail("components do not make up the href", href, rebuilt);
    if (url.host() != url.hostname() && url.port().empty())
        fail("host differs from hostname without a port", url.host(), url.hostname());

    const auto again = parse(href);
    if (!again)
        fail("href does not parse again", href, "");
    if (again->href() != href)
        fail("href is not stable", href, again->href());
    if (again->origin() != url.origin())
        fail("origin is not stable", url.origin(), again->origin());

    // The form-urlencoded serializer's output parses back to the same pairs.
    const auto pairs = url.query_pairs();
    const std::string serialized = serialize_form_urlencoded(pairs);
    if (parse_form_urlencoded(serialized) != pairs)
        fail("query pairs do not survive a round trip", url.query().value_or(""), serialized);
}

void check_host(std::string_view input, HostParseMode mode)
{
    const auto host = parse_host(input, mode);
    if (!host)
        return;
    const auto again = parse_host(host->serialized, mode);
    if (!again || *again != *host)
        fail("host does not survive its serialisation", host->serialized,
            again ? again->serialized : "failure");
}

const char* const kBases[] = {
    "https://user:pass@example.com:8080/a/b/c?q=1#f",
    "file:///C:/dir/file",
    "sc://host/a/b",
    "mailto:someone@example.com",
    "web+demo:/.//not-a-host/",
    "http://[::1]/",
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::size_t separator = bytes.find('\x1E');
    const std::string_view input = bytes.substr(0, separator);

    if (const auto url = parse(input))
        check_url(*url);

    std::optional<Url> base;
    if (separator != std::string_view::npos)
        base = parse(bytes.substr(separator + 1));
    else
        base = parse(kBases[size % std::size(kBases)]);
    if (base) {
        check_url(*base);
        if (const auto url = parse(input, *base))
            check_url(*url);
    }

    check_host(input, HostParseMode::special);
    check_host(input, HostParseMode::opaque);

    // Percent-decoding undoes the component set's encoding, up to the replacement of ill-formed
    // UTF-8, and the form-urlencoded parser reads what its serializer wrote.
    const std::string encoded = percent_encode(input, EncodeSet::component);
    if (percent_decode(encoded) != to_valid_utf8(std::string(input)))
        fail("percent-decoding does not undo percent-encoding", input, encoded);
    const std::vector<QueryPair> pairs = { { std::string(input), to_valid_utf8(std::string(input)) } };
    if (parse_form_urlencoded(serialize_form_urlencoded(pairs))
        != std::vector<QueryPair> {
            { to_valid_utf8(std::string(input)), to_valid_utf8(std::string(input)) } })
        fail("form-urlencoded round trip", input, serialize_form_urlencoded(pairs));
    return 0;
}
