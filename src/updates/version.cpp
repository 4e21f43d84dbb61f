/*
 * Parses semantic version strings and orders the results. parse_version() cuts off the build
 * metadata, then the pre-release, and demands exactly three numbers from what remains. Build
 * metadata is checked but not stored, so versions that differ only there compare as equal.
 * compare() relies on the parser having refused leading zeros in numeric identifiers.
 */
#include "updates/version.hpp"

#include <algorithm>
#include <charconv>

namespace nestlane::updates {

namespace {

bool is_digits(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A numeric part: digits without a leading zero (except "0" itself).
std::optional<std::uint64_t> number(std::string_view text)
{
    if (!is_digits(text) || (text.size() > 1 && text[0] == '0'))
        return std::nullopt;
    std::uint64_t value = 0;
    // A value above 2^64 - 1 makes from_chars report an error, so an oversized number is refused
    // rather than wrapped.
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// Keeps empty pieces, so that callers can refuse misplaced dots: "1..2" gives "1", "" and "2", and
// an empty text gives one empty piece. The views point into the caller's text and must not outlive
// it.
std::vector<std::string_view> split(std::string_view text, char separator)
{
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (true) {
        size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos)
            return parts;
        start = end + 1;
    }
}

bool valid_identifier(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
    });
}

} // namespace

std::optional<Version> parse_version(std::string_view text)
{
    // The '+' is looked for first because build metadata may contain hyphens: in "1.2.3+a-b" the
    // search for '-' would otherwise find a pre-release.
    if (auto plus = text.find('+'); plus != std::string_view::npos) {
        for (auto part : split(text.substr(plus + 1), '.'))
            if (!valid_identifier(part))
                return std::nullopt;
        text = text.substr(0, plus);
    }
    std::string_view pre;
    // Only the first hyphen separates; later ones belong to the identifiers, so "1.2.3-rc-1" has
    // the single identifier "rc-1".
    if (auto dash = text.find('-'); dash != std::string_view::npos) {
        pre = text.substr(dash + 1);
        text = text.substr(0, dash);
        if (pre.empty())
            return std::nullopt;
    }
    auto numbers = split(text, '.');
    if (numbers.size() != 3)
        return std::nullopt;
    Version version;
    auto major = number(numbers[0]);
    auto minor = number(numbers[1]);
    auto patch = number(numbers[2]);
    if (!major || !minor || !patch)
        return std::nullopt;
    version.major = *major;
    version.minor = *minor;
    version.patch = *patch;
    if (!pre.empty()) {
        for (auto part : split(pre, '.')) {
            // An all-digit identifier must also pass number(): "01" is refused, while "01a" counts
            // as a word and is kept.
            if (!valid_identifier(part) || (is_digits(part) && !number(part)))
                return std::nullopt;
            version.pre_release.emplace_back(part);
        }
    }
    return version;
}

int compare(const Version& a, const Version& b)
{
    for (auto [x, y] : { std::pair { a.major, b.major }, { a.minor, b.minor }, { a.patch, b.patch } }) {
        if (x != y)
            return x < y ? -1 : 1;
    }
    if (a.pre_release.empty() || b.pre_release.empty())
        return a.pre_release.empty() == b.pre_release.empty() ? 0 : (a.pre_release.empty() ? 1 : -1);
    for (size_t i = 0; i < std::min(a.pre_release.size(), b.pre_release.size()); ++i) {
        const std::string& x = a.pre_release[i];
        const std::string& y = b.pre_release[i];
        const bool x_number = is_digits(x);
        const bool y_number = is_digits(y);
        if (x_number && y_number) {
            // Without leading zeros the longer number is the larger, so "9" sorts before "10". At
            // equal length, text order is numeric order, and no conversion is needed.
            if (x.size() != y.size())
                return x.size() < y.size() ? -1 : 1;
            if (x != y)
                return x < y ? -1 : 1;
        } else if (x_number != y_number) {
            return x_number ? -1 : 1;
        } else if (x != y) {
            return x < y ? -1 : 1;
        }
    }
    // All shared identifiers are equal here, so the length decides: "beta" comes before "beta.2".
    if (a.pre_release.size() == b.pre_release.size())
        return 0;
    return a.pre_release.size() < b.pre_release.size() ? -1 : 1;
}

} // namespace nestlane::updates
