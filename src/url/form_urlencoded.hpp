#pragma once

// application/x-www-form-urlencoded, as the WHATWG URL Standard defines it: the format of a URL's
// query when it carries name-value pairs (URLSearchParams), and of HTML form submissions.

#include <string>
#include <string_view>
#include <vector>

namespace nestlane::url {

// One name-value pair, both UTF-8 (well-formed: decoding replaces ill-formed bytes with U+FFFD).
struct QueryPair {
    std::string name;
    std::string value;

    friend bool operator==(const QueryPair&, const QueryPair&) = default;
};

// The application/x-www-form-urlencoded parser: splits on "&", skips empty pieces, splits each on
// its first "=", turns "+" into a space, percent-decodes, and decodes UTF-8 (without BOM handling,
// ill-formed bytes becoming U+FFFD). A leading "?" is NOT removed: pass url.query(), not search().
std::vector<QueryPair> parse_form_urlencoded(std::string_view input);

// The application/x-www-form-urlencoded serializer (UTF-8): "name=value" pairs joined by "&", each
// percent-encoded with the application/x-www-form-urlencoded percent-encode set, spaces as "+".
std::string serialize_form_urlencoded(const std::vector<QueryPair>& pairs);

// Appends one encoded name or value (the same encoding the serializer uses) to `output`.
void append_form_urlencoded(std::string& output, std::string_view text);

} // namespace nestlane::url
