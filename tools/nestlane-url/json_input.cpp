#include "json_input.hpp"

#include "url/percent_encoding.hpp"

namespace nestlane::tools {

namespace {

    // The value of the "\uXXXX" escape starting at text[i] (the backslash), or -1 if there is none.
    int unicode_escape_at(std::string_view text, std::size_t i)
    {
        if (i + 6 > text.size() || text[i] != '\\' || text[i + 1] != 'u')
            return -1;
        int value = 0;
        for (std::size_t k = i + 2; k < i + 6; ++k) {
            const char c = text[k];
            int digit = 0;
            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (c >= 'a' && c <= 'f')
                digit = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                digit = c - 'A' + 10;
            else
                return -1;
            value = value * 16 + digit;
        }
        return value;
    }

    bool is_high_surrogate(int v) { return v >= 0xD800 && v <= 0xDBFF; }
    bool is_low_surrogate(int v) { return v >= 0xDC00 && v <= 0xDFFF; }

} // namespace

std::string sanitize_json_text(std::string_view raw)
{
    const std::string valid = nestlane::url::to_valid_utf8(std::string(raw));
    const std::string_view text = valid;
    std::string output;
    output.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] != '\\') {
            output += text[i++];
            continue;
        }
        const int value = unicode_escape_at(text, i);
        if (value < 0) {
            // Any other escape: copy the backslash and the escaped character together, so that
            // "\\u..." (an escaped backslash followed by text) is never read as an escape.
            output.append(text.substr(i, 2));
            i += 2;
            continue;
        }
        if (is_high_surrogate(value) && is_low_surrogate(unicode_escape_at(text, i + 6))) {
            output.append(text.substr(i, 12));
            i += 12;
        } else if (is_high_surrogate(value) || is_low_surrogate(value)) {
            output += "\\ufffd";
            i += 6;
        } else {
            output.append(text.substr(i, 6));
            i += 6;
        }
    }
    return output;
}

} // namespace nestlane::tools
