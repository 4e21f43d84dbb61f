/*
 * Converts between form-encoded text and name-value pairs. The parser splits the raw bytes first
 * and decodes each piece afterwards, so an encoded "%26" or "%3D" becomes part of a name or value
 * instead of separating them.
 */
#include "url/form_urlencoded.hpp"

#include "url/percent_encoding.hpp"

#include <algorithm>

namespace nestlane::url {

namespace {

    // Steps 3.4-3.5 of the parser for one name or value: "+" to space, percent-decode, UTF-8 decode.
    std::string decode_component(std::string_view bytes)
    {
        std::string text(bytes);
        // This must come before percent-decoding: "a+b%2Bc" becomes "a b+c", while the reverse
        // order would turn the encoded plus into a space too.
        std::replace(text.begin(), text.end(), '+', ' ');
        if (text.find('%') != std::string::npos)
            text = percent_decode(text);
        return to_valid_utf8(std::move(text));
    }

} // namespace

std::vector<QueryPair> parse_form_urlencoded(std::string_view input)
{
    std::vector<QueryPair> output;
    std::size_t start = 0;
    // After the last piece, start is size() + 1, which ends the loop.
    while (start <= input.size()) {
        // 1. Split on "&".
        std::size_t end = input.find('&', start);
        if (end == std::string_view::npos)
            end = input.size();
        const std::string_view bytes = input.substr(start, end - start);
        start = end + 1;
        // 3.1. Skip empty sequences.
        if (bytes.empty())
            continue;
        // 3.2-3.3. Name up to the first "=", value after it (or empty).
        const std::size_t equals = bytes.find('=');
        // Without "=" the position is npos, and substr takes the whole piece as the name.
        const std::string_view name = bytes.substr(0, equals);
        const std::string_view value
            = equals == std::string_view::npos ? std::string_view() : bytes.substr(equals + 1);
        output.push_back(QueryPair { decode_component(name), decode_component(value) });
    }
    return output;
}

void append_form_urlencoded(std::string& output, std::string_view text)
{
    append_percent_encoded(output, text, EncodeSet::form_urlencoded);
}

std::string serialize_form_urlencoded(const std::vector<QueryPair>& pairs)
{
    std::string output;
    for (const QueryPair& pair : pairs) {
        // Each pair writes at least "=", so output is empty only before the first pair.
        if (!output.empty())
            output += '&';
        append_form_urlencoded(output, pair.name);
        output += '=';
        append_form_urlencoded(output, pair.value);
    }
    return output;
}

} // namespace nestlane::url
