#include "url/host.hpp"

#include "url/detail/char_tables.hpp"
#include "url/detail/host_internal.hpp"
#include "url/percent_encoding.hpp"

#include <unicode/uidna.h>

#include <algorithm>
#include <charconv>
#include <utility>
#include <vector>

namespace nestlane::url {

using namespace detail;

namespace {

    // ---------------------------------------------------------------------------------------------
    // IDNA through ICU.
    //
    // The Standard's "domain parser ToASCII" runs UTS #46 ToASCII with CheckBidi and CheckJoiners on,
    // Transitional_Processing off and IgnoreInvalidPunycode off; CheckHyphens, UseSTD3ASCIIRules and
    // VerifyDnsLength follow beStrict. ICU always checks hyphens and lengths and reports them as
    // separate error bits, so the lenient mode masks those bits out afterwards.

    constexpr std::uint32_t kLenientIgnoredErrors = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG
        | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN
        | UIDNA_ERROR_HYPHEN_3_4;

    const UIDNA* uts46(DomainStrictness strictness)
    {
        // UTS #46 objects are immutable once opened and ICU documents them as safe to share between
        // threads, so each variant is opened once and kept for the life of the process.
        static const UIDNA* const lenient = [] {
            UErrorCode status = U_ZERO_ERROR;
            UIDNA* idna = uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ
                    | UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_NONTRANSITIONAL_TO_UNICODE,
                &status);
            return U_SUCCESS(status) ? idna : nullptr;
        }();
        static const UIDNA* const strict = [] {
            UErrorCode status = U_ZERO_ERROR;
            UIDNA* idna
                = uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII
                        | UIDNA_NONTRANSITIONAL_TO_UNICODE | UIDNA_USE_STD3_RULES,
                    &status);
            return U_SUCCESS(status) ? idna : nullptr;
        }();
        return strictness == DomainStrictness::strict ? strict : lenient;
    }

    enum class IdnaDirection : std::uint8_t { to_ascii, to_unicode };

    struct Uts46Result {
        UErrorCode status = U_ZERO_ERROR; // ICU's own failure, e.g. U_INPUT_TOO_LONG_ERROR
        std::uint32_t errors = 0; // the UTS #46 error bits when status is a success
    };

    // Runs ICU's UTF-8 UTS #46 conversion, storing the converted name in `output`.
    Uts46Result run_uts46(
        const UIDNA* idna, IdnaDirection direction, std::string_view input, std::string& output)
    {
        Uts46Result result;
        if (idna == nullptr || input.size() > static_cast<std::size_t>(INT32_MAX / 4)) {
            result.status = U_ILLEGAL_ARGUMENT_ERROR;
            return result;
        }
        output.resize(std::max<std::size_t>(input.size() * 2 + 16, 64));
        for (int attempt = 0; attempt < 2; ++attempt) {
            UIDNAInfo info = UIDNA_INFO_INITIALIZER;
            result.status = U_ZERO_ERROR;
            const auto convert
                = direction == IdnaDirection::to_ascii ? uidna_nameToASCII_UTF8 : uidna_nameToUnicodeUTF8;
            const int32_t length = convert(idna, input.data(), static_cast<int32_t>(input.size()),
                output.data(), static_cast<int32_t>(output.size()), &info, &result.status);
            if (result.status == U_BUFFER_OVERFLOW_ERROR && attempt == 0 && length > 0) {
                output.resize(static_cast<std::size_t>(length));
                continue;
            }
            if (U_SUCCESS(result.status) && length < 0)
                result.status = U_INTERNAL_PROGRAM_ERROR;
            if (U_FAILURE(result.status))
                return result;
            output.resize(static_cast<std::size_t>(length));
            result.errors = info.errors;
            return result;
        }
        return result;
    }

    // ---------------------------------------------------------------------------------------------
    // Punycode (RFC 3492), for labels too long for ICU.
    //
    // ICU's Punycode encoder refuses labels of more than 1000 code points and fails the whole ToASCII
    // conversion, although the URL Standard turns all DNS length limits off. For such names the
    // domain parser runs ICU's ToUnicode (the same mapping and validation, without the encoding) and
    // encodes the non-ASCII labels here.
    //
    // The textbook encoder rescans the label once per distinct code point, which a long hostile label
    // turns into quadratic time. This one visits the code points in increasing order and counts the
    // smaller ones between two positions with a Fenwick tree, so it runs in O(n log n).

    class PositionCounter {
    public:
        explicit PositionCounter(std::size_t size)
            : m_tree(size + 1, 0)
        {
        }

        void mark(std::size_t position)
        {
            for (std::size_t i = position + 1; i < m_tree.size(); i += i & (~i + 1))
                ++m_tree[i];
        }

        // The number of marked positions below `end`.
        std::uint64_t count_below(std::size_t end) const
        {
            std::uint64_t total = 0;
            for (std::size_t i = end; i > 0; i -= i & (~i + 1))
                total += m_tree[i];
            return total;
        }

    private:
        std::vector<std::uint32_t> m_tree;
    };

    // Decodes well-formed UTF-8 into code points.
    std::vector<char32_t> code_points_of(std::string_view utf8)
    {
        std::vector<char32_t> result;
        result.reserve(utf8.size());
        std::size_t i = 0;
        while (i < utf8.size()) {
            std::size_t bad = 0;
            const std::size_t length = utf8_sequence_length(utf8.substr(i), &bad);
            const auto byte = [&](std::size_t k) {
                return static_cast<char32_t>(static_cast<unsigned char>(utf8[i + k]));
            };
            switch (length) {
            case 1:
                result.push_back(byte(0));
                break;
            case 2:
                result.push_back(((byte(0) & 0x1F) << 6) | (byte(1) & 0x3F));
                break;
            case 3:
                result.push_back(((byte(0) & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F));
                break;
            case 4:
                result.push_back(((byte(0) & 0x07) << 18) | ((byte(1) & 0x3F) << 12) | ((byte(2) & 0x3F) << 6)
                    | (byte(3) & 0x3F));
                break;
            default:
                result.push_back(0xFFFD);
                i += bad;
                continue;
            }
            i += length;
        }
        return result;
    }

    // Appends the Punycode encoding of `label` (without the "xn--" prefix). Returns false on
    // overflow, which the reference implementation also treats as failure (at 2^31 - 1).
    bool append_punycode(std::string& output, const std::vector<char32_t>& label)
    {
        constexpr std::uint64_t kBase = 36;
        constexpr std::uint64_t kTMin = 1;
        constexpr std::uint64_t kTMax = 26;
        constexpr std::uint64_t kSkew = 38;
        constexpr std::uint64_t kDamp = 700;
        constexpr std::uint64_t kMaxInt = 0x7FFFFFFF;
        const auto digit
            = [](std::uint64_t d) { return static_cast<char>(d < 26 ? 'a' + d : '0' + (d - 26)); };
        const auto adapt = [&](std::uint64_t delta, std::uint64_t points, bool first) {
            delta = first ? delta / kDamp : delta / 2;
            delta += delta / points;
            std::uint64_t k = 0;
            while (delta > ((kBase - kTMin) * kTMax) / 2) {
                delta /= kBase - kTMin;
                k += kBase;
            }
            return k + (kBase - kTMin + 1) * delta / (delta + kSkew);
        };

        // The basic code points first, then a delimiter if there were any.
        PositionCounter smaller(label.size());
        std::vector<std::pair<char32_t, std::size_t>> extended;
        std::uint64_t basic = 0;
        for (std::size_t i = 0; i < label.size(); ++i) {
            if (label[i] < 0x80) {
                output += static_cast<char>(label[i]);
                smaller.mark(i);
                ++basic;
            } else {
                extended.emplace_back(label[i], i);
            }
        }
        if (basic > 0)
            output += '-';
        std::sort(extended.begin(), extended.end());

        std::uint64_t n = 0x80;
        std::uint64_t delta = 0;
        std::uint64_t bias = 72;
        std::uint64_t handled = basic;
        std::size_t next = 0;
        while (next < extended.size()) {
            const std::uint64_t m = extended[next].first;
            delta += (m - n) * (handled + 1);
            if (delta > kMaxInt)
                return false;
            n = m;
            std::size_t end = next;
            std::size_t after_previous = 0;
            for (; end < extended.size() && extended[end].first == m; ++end) {
                const std::size_t position = extended[end].second;
                // Every code point below n between the previous occurrence of n and this one.
                delta += smaller.count_below(position) - smaller.count_below(after_previous);
                if (delta > kMaxInt)
                    return false;
                std::uint64_t q = delta;
                for (std::uint64_t k = kBase;; k += kBase) {
                    const std::uint64_t t = k <= bias ? kTMin : (k >= bias + kTMax ? kTMax : k - bias);
                    if (q < t)
                        break;
                    output += digit(t + (q - t) % (kBase - t));
                    q = (q - t) / (kBase - t);
                }
                output += digit(q);
                bias = adapt(delta, handled + 1, handled == basic);
                delta = 0;
                ++handled;
                after_previous = position + 1;
            }
            delta += smaller.count_below(label.size()) - smaller.count_below(after_previous);
            for (std::size_t i = next; i < end; ++i)
                smaller.mark(extended[i].second);
            next = end;
            ++delta;
            ++n;
        }
        return delta <= kMaxInt + 1;
    }

    // UTS #46 (from revision 31, Unicode 15.1) forbids, when CheckHyphens is false, a label whose
    // Unicode form begins with "xn--". ICU 72 predates that rule and reports such labels only through
    // its hyphen bit, which lenient mode otherwise ignores, so they are looked for here.
    bool has_label_starting_with_ace_prefix(const UIDNA* idna, std::string_view input)
    {
        std::string unicode;
        if (U_FAILURE(run_uts46(idna, IdnaDirection::to_unicode, input, unicode).status))
            return true;
        std::size_t start = 0;
        while (start <= unicode.size()) {
            std::size_t end = unicode.find('.', start);
            if (end == std::string::npos)
                end = unicode.size();
            const std::string_view label = std::string_view(unicode).substr(start, end - start);
            if (label.size() >= 4 && label.substr(0, 4) == "xn--")
                return true;
            start = end + 1;
        }
        return false;
    }

    bool contains_forbidden_domain_code_point(std::string_view s) noexcept
    {
        return std::any_of(s.begin(), s.end(), [](char c) { return has_class(c, kForbiddenDomain); });
    }

    bool is_ascii(std::string_view s) noexcept
    {
        return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    }

    // ToASCII for names with a label too long for ICU's Punycode encoder: ToUnicode (the same
    // processing and validation), then each non-ASCII label encoded as "xn--" and its Punycode.
    Uts46Result to_ascii_via_unicode(const UIDNA* idna, std::string_view domain, std::string& ascii)
    {
        std::string unicode;
        Uts46Result result = run_uts46(idna, IdnaDirection::to_unicode, domain, unicode);
        if (U_FAILURE(result.status))
            return result;
        ascii.clear();
        std::size_t start = 0;
        while (true) {
            std::size_t end = unicode.find('.', start);
            if (end == std::string::npos)
                end = unicode.size();
            const std::string_view label = std::string_view(unicode).substr(start, end - start);
            if (is_ascii(label)) {
                ascii += label;
            } else {
                ascii += "xn--";
                if (!append_punycode(ascii, code_points_of(label))) {
                    result.status = U_INPUT_TOO_LONG_ERROR;
                    return result;
                }
            }
            if (end == unicode.size())
                break;
            ascii += '.';
            start = end + 1;
        }
        return result;
    }

    // The domain parser for non-ASCII input (or any input when strict), appending to `output`.
    bool append_domain_via_idna(std::string& output, std::string_view domain, DomainStrictness strictness)
    {
        // Ill-formed UTF-8 stands for U+FFFD, which UTS #46 disallows: fail without asking ICU.
        if (!is_valid_utf8(domain))
            return false;
        const UIDNA* idna = uts46(strictness);
        std::string ascii;
        Uts46Result result = run_uts46(idna, IdnaDirection::to_ascii, domain, ascii);
        if (result.status == U_INPUT_TOO_LONG_ERROR && strictness == DomainStrictness::lenient)
            result = to_ascii_via_unicode(idna, domain, ascii);
        if (U_FAILURE(result.status))
            return false;
        std::uint32_t errors = result.errors;
        if (strictness == DomainStrictness::lenient) {
            if ((errors & UIDNA_ERROR_HYPHEN_3_4) != 0 && has_label_starting_with_ace_prefix(idna, domain))
                return false;
            errors &= ~kLenientIgnoredErrors;
        }
        if (errors != 0)
            return false;
        // Steps 6 and 7 of the domain parser: the empty result and forbidden domain code points fail.
        if (ascii.empty() || contains_forbidden_domain_code_point(ascii))
            return false;
        output += ascii;
        return true;
    }

    // ---------------------------------------------------------------------------------------------
    // IPv4.

    // The IPv4 number parser. Returns false on failure. Values that do not fit in 32 bits saturate at
    // 2^32, which every caller rejects just as it would the exact (larger) value.
    bool parse_ipv4_number(std::string_view input, std::uint64_t& output)
    {
        // 1. If input is the empty string, then return failure.
        if (input.empty())
            return false;
        // 3. Let R be 10.
        unsigned radix = 10;
        // 4. If input starts with "0x" or "0X", remove it and set R to 16.
        if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
            input.remove_prefix(2);
            radix = 16;
        } else if (input.size() >= 2 && input[0] == '0') {
            // 5. Otherwise, if input has at least two code points and starts with "0", R is 8.
            input.remove_prefix(1);
            radix = 8;
        }
        // 6. If input is the empty string, then return (0, true).
        if (input.empty()) {
            output = 0;
            return true;
        }
        // 7. A code point that is not a radix-R digit is failure; 8. otherwise the value in radix R.
        std::uint64_t value = 0;
        for (const char c : input) {
            const int digit = hex_value(c);
            if (digit < 0 || static_cast<unsigned>(digit) >= radix)
                return false;
            value = value * radix + static_cast<unsigned>(digit);
            if (value > 0xFFFFFFFFULL)
                value = 0x100000000ULL;
        }
        output = value;
        return true;
    }

    // The ends in a number checker.
    bool ends_in_a_number(std::string_view input)
    {
        // 2-3. Strictly split on ".", dropping one trailing empty part.
        if (!input.empty() && input.back() == '.')
            input.remove_suffix(1);
        // 4. Let last be the last part.
        const std::size_t dot = input.rfind('.');
        const std::string_view last = dot == std::string_view::npos ? input : input.substr(dot + 1);
        // 5. A non-empty last part of only ASCII digits is a number.
        if (!last.empty() && std::all_of(last.begin(), last.end(), is_ascii_digit))
            return true;
        // 6. So is a last part the IPv4 number parser accepts ("0x" followed by hex digits).
        std::uint64_t ignored = 0;
        return parse_ipv4_number(last, ignored);
    }

    // The IPv4 parser.
    std::optional<std::uint32_t> parse_ipv4(std::string_view input)
    {
        // 1. Let parts be the result of strictly splitting input on ".".
        std::array<std::string_view, 5> parts;
        std::size_t count = 0;
        std::size_t start = 0;
        while (true) {
            const std::size_t dot = input.find('.', start);
            const std::string_view part
                = input.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
            if (count == parts.size())
                return std::nullopt; // more than 5 parts can never become 4 or fewer
            parts[count++] = part;
            if (dot == std::string_view::npos)
                break;
            start = dot + 1;
        }
        // 2. If the last part is empty (a trailing dot), remove it when there is more than one part.
        if (parts[count - 1].empty() && count > 1)
            --count;
        // 4. More than four parts is failure.
        if (count > 4)
            return std::nullopt;
        // 5-6. Parse each part as an IPv4 number; a part that is not one is failure.
        std::array<std::uint64_t, 4> numbers {};
        for (std::size_t i = 0; i < count; ++i) {
            if (!parse_ipv4_number(parts[i], numbers[i]))
                return std::nullopt;
        }
        // 8. Any but the last number above 255 is failure.
        for (std::size_t i = 0; i + 1 < count; ++i) {
            if (numbers[i] > 255)
                return std::nullopt;
        }
        // 9. The last number must be below 256^(5 - count).
        const std::uint64_t limit = 1ULL << (8 * (5 - count));
        if (numbers[count - 1] >= limit)
            return std::nullopt;
        // 10-14. Combine: the last number fills the remaining low bytes.
        std::uint64_t ipv4 = numbers[count - 1];
        for (std::size_t i = 0; i + 1 < count; ++i)
            ipv4 += numbers[i] << (8 * (3 - i));
        return static_cast<std::uint32_t>(ipv4);
    }

    void append_ipv4(std::string& output, std::uint32_t address)
    {
        for (int shift = 24; shift >= 0; shift -= 8) {
            output += std::to_string((address >> shift) & 0xFFU);
            if (shift != 0)
                output += '.';
        }
    }

    // ---------------------------------------------------------------------------------------------
    // IPv6.

    // To find the IPv6 address compressed piece index: the first longest run of at least two zero
    // pieces, or -1.
    int compressed_piece_index(const Ipv6Address& address)
    {
        int longest_index = -1;
        int longest_size = 1;
        int found_index = -1;
        int found_size = 0;
        for (int i = 0; i < 8; ++i) {
            if (address[static_cast<std::size_t>(i)] != 0) {
                if (found_size > longest_size) {
                    longest_index = found_index;
                    longest_size = found_size;
                }
                found_index = -1;
                found_size = 0;
            } else {
                if (found_index == -1)
                    found_index = i;
                ++found_size;
            }
        }
        if (found_size > longest_size)
            return found_index;
        return longest_index;
    }

    void append_ipv6(std::string& output, const Ipv6Address& address)
    {
        const int compress = compressed_piece_index(address);
        bool ignore0 = false;
        for (int i = 0; i < 8; ++i) {
            const std::uint16_t piece = address[static_cast<std::size_t>(i)];
            if (ignore0 && piece == 0)
                continue;
            ignore0 = false;
            if (compress == i) {
                output += i == 0 ? "::" : ":";
                ignore0 = true;
                continue;
            }
            char buffer[4];
            const auto end = std::to_chars(buffer, buffer + sizeof buffer, piece, 16).ptr;
            output.append(buffer, static_cast<std::size_t>(end - buffer));
            if (i != 7)
                output += ':';
        }
    }

    // The opaque-host parser, appending to `output`.
    bool append_opaque_host(std::string& output, std::string_view input)
    {
        // 1. A forbidden host code point is failure. (Steps 2-3 only record validation errors.)
        if (std::any_of(input.begin(), input.end(), [](char c) { return has_class(c, kForbiddenHost); }))
            return false;
        // 4. UTF-8 percent-encode using the C0 control percent-encode set.
        append_percent_encoded(output, input, EncodeSet::c0_control);
        return true;
    }

} // namespace

// ---------------------------------------------------------------------------------------------
// Public and module-internal entry points.

std::optional<ParsedHost> detail::append_host(std::string& output, std::string_view input, HostParseMode mode)
{
    ParsedHost result;
    // 1. Input in brackets is an IPv6 address, in special and non-special URLs alike.
    if (!input.empty() && input.front() == '[') {
        if (input.size() < 2 || input.back() != ']')
            return std::nullopt;
        const auto address = parse_ipv6(input.substr(1, input.size() - 2));
        if (!address)
            return std::nullopt;
        result.type = HostType::ipv6;
        result.ipv6 = *address;
        output += '[';
        append_ipv6(output, *address);
        output += ']';
        return result;
    }
    // 2. Non-special URLs have opaque hosts.
    if (mode == HostParseMode::opaque) {
        if (!append_opaque_host(output, input))
            return std::nullopt;
        result.type = input.empty() ? HostType::empty : HostType::opaque;
        return result;
    }
    // 3. The URL parser never gets here with empty input; failing is the safe answer.
    if (input.empty())
        return std::nullopt;
    // 5. Let domain be the UTF-8 decoding of the percent-decoding of input.
    std::string decoded;
    std::string_view domain = input;
    if (input.find('%') != std::string_view::npos) {
        decoded = percent_decode(input);
        domain = decoded;
    }
    // 6-7. The domain parser, with beStrict false. Its ASCII path is inlined here: pure ASCII input
    // is lower-cased and checked for forbidden domain code points, without IDNA.
    const std::size_t start = output.size();
    if (is_ascii(domain)) {
        output.resize(start + domain.size());
        char* out = output.data() + start;
        for (const char c : domain) {
            if (has_class(c, kForbiddenDomain))
                return std::nullopt;
            *out++ = to_ascii_lower(c);
        }
    } else if (!append_domain_via_idna(output, domain, DomainStrictness::lenient)) {
        return std::nullopt;
    }
    // 8. A domain that ends in a number is an IPv4 address or failure.
    const std::string_view ascii_domain = std::string_view(output).substr(start);
    if (!ascii_domain.empty() && ends_in_a_number(ascii_domain)) {
        const auto address = parse_ipv4(ascii_domain);
        if (!address)
            return std::nullopt;
        output.resize(start);
        append_ipv4(output, *address);
        result.type = HostType::ipv4;
        result.ipv4 = *address;
        return result;
    }
    // 9. Return asciiDomain.
    result.type = HostType::domain;
    return result;
}

std::optional<Host> parse_host(std::string_view input, HostParseMode mode)
{
    Host host;
    const auto parsed = append_host(host.serialized, input, mode);
    if (!parsed)
        return std::nullopt;
    host.type = parsed->type;
    host.ipv4 = parsed->ipv4;
    host.ipv6 = parsed->ipv6;
    return host;
}

std::optional<std::string> domain_to_ascii(std::string_view domain, DomainStrictness strictness)
{
    std::string output;
    if (strictness == DomainStrictness::lenient && is_ascii(domain)) {
        // Step 5 of the domain parser: ASCII input is only lower-cased.
        output.reserve(domain.size());
        for (const char c : domain)
            output += to_ascii_lower(c);
        if (output.empty() || contains_forbidden_domain_code_point(output))
            return std::nullopt;
        return output;
    }
    if (!append_domain_via_idna(output, domain, strictness))
        return std::nullopt;
    return output;
}

std::string domain_to_unicode(std::string_view domain)
{
    std::string unicode;
    const Uts46Result result
        = run_uts46(uts46(DomainStrictness::lenient), IdnaDirection::to_unicode, domain, unicode);
    // ToUnicode runs with CheckHyphens false and without length checks.
    if (U_FAILURE(result.status) || (result.errors & ~kLenientIgnoredErrors) != 0)
        return std::string(domain);
    return unicode;
}

std::optional<Ipv6Address> parse_ipv6(std::string_view input)
{
    constexpr int kEof = -1;
    // 1-4. address all zero, pieceIndex 0, compress null, pointer at the start.
    Ipv6Address address {};
    int piece_index = 0;
    int compress = -1;
    std::size_t pointer = 0;
    const auto c
        = [&]() -> int { return pointer < input.size() ? static_cast<unsigned char>(input[pointer]) : kEof; };
    const auto piece = [&](int index) -> std::uint16_t& { return address[static_cast<std::size_t>(index)]; };

    // 5. A leading ":" must be "::".
    if (c() == ':') {
        if (pointer + 1 >= input.size() || input[pointer + 1] != ':')
            return std::nullopt;
        pointer += 2;
        ++piece_index;
        compress = piece_index;
    }
    // 6. While c is not the EOF code point:
    while (c() != kEof) {
        // 6.1. A ninth piece is failure.
        if (piece_index == 8)
            return std::nullopt;
        // 6.2. "::" sets compress, once.
        if (c() == ':') {
            if (compress != -1)
                return std::nullopt;
            ++pointer;
            ++piece_index;
            compress = piece_index;
            continue;
        }
        // 6.3-6.4. Up to four hex digits.
        unsigned value = 0;
        std::size_t length = 0;
        while (length < 4 && c() != kEof && is_ascii_hex_digit(static_cast<char>(c()))) {
            value = value * 0x10 + static_cast<unsigned>(hex_value(static_cast<char>(c())));
            ++pointer;
            ++length;
        }
        // 6.5. A "." means the digits just read start an embedded IPv4 address.
        if (c() == '.') {
            if (length == 0)
                return std::nullopt;
            pointer -= length;
            if (piece_index > 6)
                return std::nullopt;
            int numbers_seen = 0;
            while (c() != kEof) {
                int ipv4_piece = -1;
                if (numbers_seen > 0) {
                    if (c() == '.' && numbers_seen < 4)
                        ++pointer;
                    else
                        return std::nullopt;
                }
                if (c() == kEof || !is_ascii_digit(static_cast<char>(c())))
                    return std::nullopt;
                while (c() != kEof && is_ascii_digit(static_cast<char>(c()))) {
                    const int number = c() - '0';
                    if (ipv4_piece == -1)
                        ipv4_piece = number;
                    else if (ipv4_piece == 0)
                        return std::nullopt; // no leading zeros
                    else
                        ipv4_piece = ipv4_piece * 10 + number;
                    if (ipv4_piece > 255)
                        return std::nullopt;
                    ++pointer;
                }
                piece(piece_index) = static_cast<std::uint16_t>(piece(piece_index) * 0x100 + ipv4_piece);
                ++numbers_seen;
                if (numbers_seen == 2 || numbers_seen == 4)
                    ++piece_index;
            }
            if (numbers_seen != 4)
                return std::nullopt;
            break;
        }
        // 6.6. A ":" must be followed by more.
        if (c() == ':') {
            ++pointer;
            if (c() == kEof)
                return std::nullopt;
        } else if (c() != kEof) {
            // 6.7. Anything else is failure.
            return std::nullopt;
        }
        // 6.9-6.10.
        piece(piece_index) = static_cast<std::uint16_t>(value);
        ++piece_index;
    }
    // 7. Move the pieces after the compression point to the end.
    if (compress != -1) {
        int swaps = piece_index - compress;
        piece_index = 7;
        while (piece_index != 0 && swaps > 0) {
            std::swap(piece(piece_index), piece(compress + swaps - 1));
            --piece_index;
            --swaps;
        }
    } else if (piece_index != 8) {
        // 8. Without compression all eight pieces must be present.
        return std::nullopt;
    }
    return address;
}

std::string serialize_ipv4(std::uint32_t address)
{
    std::string output;
    append_ipv4(output, address);
    return output;
}

std::string serialize_ipv6(const Ipv6Address& address)
{
    std::string output;
    append_ipv6(output, address);
    return output;
}

bool is_forbidden_host_code_point(char32_t c) noexcept
{
    return c < 0x80 && has_class(static_cast<char>(c), kForbiddenHost);
}

bool is_forbidden_domain_code_point(char32_t c) noexcept
{
    return c < 0x80 && has_class(static_cast<char>(c), kForbiddenDomain);
}

} // namespace nestlane::url
