#include "url/url.hpp"

#include "url/detail/char_tables.hpp"
#include "url/detail/host_internal.hpp"
#include "url/percent_encoding.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace nestlane::url {

using namespace detail;

namespace {

    // Offsets into the href are 32-bit. Percent-encoding can turn one input byte into nine output
    // bytes ("%EF%BF%BD"), so inputs up to 256 MiB always fit; longer ones are refused.
    constexpr std::size_t kMaxInputLength = std::size_t { 1 } << 28;

    constexpr int kEof = -1;

    constexpr bool is_windows_drive_letter(std::string_view s) noexcept
    {
        return s.size() == 2 && is_ascii_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
    }

    // "Starts with a Windows drive letter": a drive letter followed by the end or by / \ ? #.
    constexpr bool starts_with_windows_drive_letter(std::string_view s) noexcept
    {
        if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2)))
            return false;
        return s.size() == 2 || s[2] == '/' || s[2] == '\\' || s[2] == '?' || s[2] == '#';
    }

    constexpr bool equals_ignoring_ascii_case(std::string_view a, std::string_view lower) noexcept
    {
        if (a.size() != lower.size())
            return false;
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (to_ascii_lower(a[i]) != lower[i])
                return false;
        }
        return true;
    }

    // A single-dot URL path segment: "." or "%2e", case-insensitively.
    constexpr bool is_single_dot_segment(std::string_view s) noexcept
    {
        return s == "." || equals_ignoring_ascii_case(s, "%2e");
    }

    // A double-dot URL path segment: "..", ".%2e", "%2e." or "%2e%2e", case-insensitively.
    constexpr bool is_double_dot_segment(std::string_view s) noexcept
    {
        switch (s.size()) {
        case 2:
            return s == "..";
        case 4:
            return equals_ignoring_ascii_case(s, ".%2e") || equals_ignoring_ascii_case(s, "%2e.");
        case 6:
            return equals_ignoring_ascii_case(s, "%2e%2e");
        default:
            return false;
        }
    }

} // namespace

SchemeType scheme_type_of(std::string_view scheme) noexcept
{
    switch (scheme.size()) {
    case 2:
        if (scheme == "ws")
            return SchemeType::ws;
        break;
    case 3:
        if (scheme == "wss")
            return SchemeType::wss;
        if (scheme == "ftp")
            return SchemeType::ftp;
        break;
    case 4:
        if (scheme == "http")
            return SchemeType::http;
        if (scheme == "file")
            return SchemeType::file;
        break;
    case 5:
        if (scheme == "https")
            return SchemeType::https;
        break;
    default:
        break;
    }
    return SchemeType::not_special;
}

std::optional<std::uint16_t> default_port(SchemeType scheme) noexcept
{
    switch (scheme) {
    case SchemeType::http:
    case SchemeType::ws:
        return 80;
    case SchemeType::https:
    case SchemeType::wss:
        return 443;
    case SchemeType::ftp:
        return 21;
    case SchemeType::file:
    case SchemeType::not_special:
        break;
    }
    return std::nullopt;
}

// The basic URL parser (no state override, UTF-8 only), writing the href as it goes.
//
// The Standard describes a state machine stepping one code point at a time with a buffer. This
// follows the same states in the same order, but most states consume a whole component at once:
// where the Standard appends code points to a buffer until a delimiter and then acts on the
// buffer, this finds the delimiter first and acts on the span before it. Each state's comment
// names the Standard's state; the positions `p` passed between states are the code point the
// Standard's pointer would be on when that state runs.
class Parser {
public:
    Parser(std::string_view input, const Url* base)
        : m_base(base)
    {
        // Most input holds no byte at or below U+0020, and then steps 1-3 have nothing to do: one
        // pass (which the compiler can vectorise) finds out.
        unsigned char low = 0;
        for (const char c : input)
            low |= static_cast<unsigned char>(static_cast<unsigned char>(c) <= 0x20);
        if (low != 0) {
            // Steps 1.2-1.3 of the basic URL parser: strip leading and trailing C0 control or space.
            std::size_t begin = 0;
            std::size_t end = input.size();
            while (begin < end && static_cast<unsigned char>(input[begin]) <= 0x20)
                ++begin;
            while (end > begin && static_cast<unsigned char>(input[end - 1]) <= 0x20)
                --end;
            input = input.substr(begin, end - begin);
            // Steps 2-3: remove all ASCII tab or newline. Only copy when there is one to remove.
            if (std::any_of(input.begin(), input.end(), [](char c) { return has_class(c, kTabOrNewline); })) {
                m_cleaned.reserve(input.size());
                for (const char c : input) {
                    if (!has_class(c, kTabOrNewline))
                        m_cleaned += c;
                }
                input = m_cleaned;
            }
        }
        m_input = input;
    }

    std::optional<Url> run();

private:
    enum class State : std::uint8_t {
        scheme_start,
        no_scheme,
        special_relative_or_authority,
        path_or_authority,
        relative,
        relative_slash,
        special_authority_slashes,
        special_authority_ignore_slashes,
        authority,
        file,
        file_slash,
        file_host,
        path_start,
        path,
        opaque_path,
        query,
        fragment,
        done,
        failure,
    };

    enum class BaseParts : std::uint8_t { through_authority, through_query };

    int at(std::size_t p) const noexcept
    {
        return p < m_input.size() ? static_cast<unsigned char>(m_input[p]) : kEof;
    }
    bool is_special() const noexcept { return m_url.m_scheme_type != SchemeType::not_special; }
    bool is_slash(int c) const noexcept { return c == '/' || (c == '\\' && is_special()); }
    std::uint32_t size() const noexcept { return static_cast<std::uint32_t>(m_out.size()); }

    State scheme_start(std::size_t& p);
    State no_scheme(std::size_t& p);
    State relative(std::size_t& p);
    State relative_slash(std::size_t& p);
    State authority(std::size_t& p);
    State file(std::size_t& p);
    State file_slash(std::size_t& p);
    State file_host(std::size_t& p);
    State path_start(std::size_t& p);
    State path(std::size_t& p);
    State opaque_path(std::size_t& p);
    State query(std::size_t& p);
    State fragment(std::size_t& p);

    void set_scheme(std::string_view lower_scheme_with_colon, SchemeType type);
    void set_scheme_offsets(SchemeType type);
    void write_empty_authority();
    void copy_from_base(BaseParts parts);
    void remove_query();
    void shorten_path();
    bool finish();

    std::string_view m_input;
    std::string m_cleaned;
    const Url* m_base;
    Url m_url;
    std::string& m_out = m_url.m_href;
};

std::optional<Url> Parser::run()
{
    if (m_input.size() > kMaxInputLength)
        return std::nullopt;
    m_out.reserve(m_input.size() + (m_base != nullptr ? m_base->m_href.size() : 0) + 8);

    std::size_t p = 0;
    State state = State::scheme_start;
    while (true) {
        switch (state) {
        case State::scheme_start:
            state = scheme_start(p);
            break;
        case State::no_scheme:
            state = no_scheme(p);
            break;
        case State::special_relative_or_authority:
            // Special relative or authority state: "//" starts an authority, anything else is
            // relative to the base.
            if (at(p) == '/' && at(p + 1) == '/') {
                p += 2;
                state = State::special_authority_ignore_slashes;
            } else {
                state = State::relative;
            }
            break;
        case State::path_or_authority:
            // Path or authority state (the first "/" after a non-special scheme is consumed).
            if (at(p) == '/') {
                ++p;
                state = State::authority;
            } else {
                m_url.m_pathname_start = size();
                state = State::path;
            }
            break;
        case State::relative:
            state = relative(p);
            break;
        case State::relative_slash:
            state = relative_slash(p);
            break;
        case State::special_authority_slashes:
            // Special authority slashes state: "//" expected; carry on without it anyway.
            if (at(p) == '/' && at(p + 1) == '/')
                p += 2;
            state = State::special_authority_ignore_slashes;
            break;
        case State::special_authority_ignore_slashes:
            // Special authority ignore slashes state: any number of / and \ are skipped.
            while (at(p) == '/' || at(p) == '\\')
                ++p;
            state = State::authority;
            break;
        case State::authority:
            state = authority(p);
            break;
        case State::file:
            state = file(p);
            break;
        case State::file_slash:
            state = file_slash(p);
            break;
        case State::file_host:
            state = file_host(p);
            break;
        case State::path_start:
            state = path_start(p);
            break;
        case State::path:
            state = path(p);
            break;
        case State::opaque_path:
            state = opaque_path(p);
            break;
        case State::query:
            state = query(p);
            break;
        case State::fragment:
            state = fragment(p);
            break;
        case State::done:
            if (!finish())
                return std::nullopt;
            return std::move(m_url);
        case State::failure:
            return std::nullopt;
        }
    }
}

void Parser::set_scheme(std::string_view lower_scheme_with_colon, SchemeType type)
{
    m_out.assign(lower_scheme_with_colon);
    set_scheme_offsets(type);
}

// Records that the href so far is exactly "scheme:".
void Parser::set_scheme_offsets(SchemeType type)
{
    m_url.m_protocol_end = size();
    m_url.m_username_end = m_url.m_host_start = m_url.m_host_end = m_url.m_pathname_start = size();
    m_url.m_scheme_type = type;
}

// Scheme start state and scheme state.
Parser::State Parser::scheme_start(std::size_t& p)
{
    // Scheme start state 1: an ASCII alpha starts a scheme; scheme state 1: ASCII alphanumerics,
    // +, - and . continue it; scheme state 2: a ":" ends it. Anything else, or the end of the
    // input, means there was no scheme: start over in the no scheme state.
    if (!is_ascii_alpha(m_input.empty() ? '\0' : m_input[0]))
        return State::no_scheme;
    std::size_t end = 1;
    std::uint8_t classes = kCharClass[static_cast<unsigned char>(m_input[0])];
    while (end < m_input.size() && has_class(m_input[end], kSchemeChar))
        classes |= kCharClass[static_cast<unsigned char>(m_input[end++])];
    if (end >= m_input.size() || m_input[end] != ':')
        return State::no_scheme;

    // Scheme state 2.2: set url's scheme to buffer (lower-cased).
    m_out.append(m_input.data(), end + 1);
    if ((classes & kUpperAlpha) != 0) {
        for (std::size_t i = 0; i < end; ++i)
            m_out[i] = to_ascii_lower(m_out[i]);
    }
    set_scheme_offsets(scheme_type_of(std::string_view(m_out).substr(0, end)));
    p = end + 1;

    // Scheme state 2.5: "file" goes to the file state.
    if (m_url.m_scheme_type == SchemeType::file)
        return State::file;
    // 2.6: a special URL with a base of the same scheme may be relative to it.
    if (is_special() && m_base != nullptr && m_base->m_scheme_type == m_url.m_scheme_type)
        return State::special_relative_or_authority;
    // 2.7: other special URLs need an authority.
    if (is_special())
        return State::special_authority_slashes;
    // 2.8: a non-special URL with "/" after the scheme has a path, maybe an authority.
    if (at(p) == '/') {
        ++p;
        return State::path_or_authority;
    }
    // 2.9: otherwise its path is opaque.
    return State::opaque_path;
}

// No scheme state.
Parser::State Parser::no_scheme(std::size_t& p)
{
    const int c = at(p);
    // 1. Without a base, or with a base that has an opaque path, only a fragment can be relative.
    if (m_base == nullptr || (m_base->m_has_opaque_path && c != '#'))
        return State::failure;
    // 2. A fragment on a base with an opaque path: the base with a new fragment.
    if (m_base->m_has_opaque_path) {
        copy_from_base(BaseParts::through_query);
        ++p;
        return State::fragment;
    }
    // 3-4. Relative to a non-file base, or to a file base.
    return m_base->m_scheme_type == SchemeType::file ? State::file : State::relative;
}

// Relative state.
Parser::State Parser::relative(std::size_t& p)
{
    // 2. Set url's scheme to base's scheme.
    set_scheme(std::string_view(m_base->m_href).substr(0, m_base->m_protocol_end), m_base->m_scheme_type);
    const int c = at(p);
    // 3-4. A slash (or for special URLs a backslash) goes to the relative slash state.
    if (is_slash(c)) {
        ++p;
        return State::relative_slash;
    }
    // 5.1. Otherwise take everything up to the query from the base.
    copy_from_base(BaseParts::through_query);
    if (c == '?') {
        // 5.2. A new query replaces the base's.
        remove_query();
        ++p;
        return State::query;
    }
    if (c == '#') {
        // 5.3. A fragment keeps the base's query.
        ++p;
        return State::fragment;
    }
    if (c != kEof) {
        // 5.4. A path: drop the query and the base's last path segment.
        remove_query();
        shorten_path();
        return State::path;
    }
    return State::done;
}

// Relative slash state.
Parser::State Parser::relative_slash(std::size_t& p)
{
    const int c = at(p);
    // 1. Special: "//" or "\\" (in any mix) starts an authority.
    if (is_special() && (c == '/' || c == '\\')) {
        ++p;
        return State::special_authority_ignore_slashes;
    }
    // 2. Non-special: "//" starts an authority.
    if (c == '/') {
        ++p;
        return State::authority;
    }
    // 3. Otherwise an absolute path on the base's authority.
    copy_from_base(BaseParts::through_authority);
    return State::path;
}

// Authority state, host state and port state.
Parser::State Parser::authority(std::size_t& p)
{
    // Authority state: the authority runs to the first "/", "?", "#" or end (and "\" when special).
    const bool special = is_special();
    std::size_t end = p;
    std::size_t at_sign = std::string_view::npos;
    while (end < m_input.size()) {
        const char c = m_input[end];
        if (c == '/' || c == '?' || c == '#' || (c == '\\' && special))
            break;
        if (c == '@')
            at_sign = end - p;
        ++end;
    }
    m_out += "//";
    // Authority state 1: everything before the last "@" is user info. The Standard prepends "%40"
    // for each earlier "@" and splits username from password at the first ":" of all of it, which
    // is the same as encoding the whole span with the userinfo percent-encode set (which holds
    // "@") after splitting it at its first ":".
    const std::string_view authority = m_input.substr(p, end - p);
    if (at_sign != std::string_view::npos) {
        // Authority state 2.1: user info without a host is failure.
        if (at_sign + 1 == authority.size())
            return State::failure;
        const std::string_view userinfo = authority.substr(0, at_sign);
        const std::size_t colon = userinfo.find(':');
        const std::string_view username = userinfo.substr(0, colon);
        const std::string_view password
            = colon == std::string_view::npos ? std::string_view() : userinfo.substr(colon + 1);
        append_percent_encoded(m_out, username, EncodeSet::userinfo);
        m_url.m_username_end = size();
        if (!password.empty()) {
            m_out += ':';
            append_percent_encoded(m_out, password, EncodeSet::userinfo);
        }
        if (!username.empty() || !password.empty())
            m_out += '@';
        p += at_sign + 1;
    } else {
        m_url.m_username_end = size();
    }

    // Host state: the host runs to the first ":" outside brackets, or to the end of the authority.
    std::size_t host_end = p;
    bool inside_brackets = false;
    while (host_end < end) {
        const char c = m_input[host_end];
        if (c == ':' && !inside_brackets)
            break;
        if (c == '[')
            inside_brackets = true;
        else if (c == ']')
            inside_brackets = false;
        ++host_end;
    }
    const std::string_view host_text = m_input.substr(p, host_end - p);
    // Host state 2.1 and 3.1: a missing host is failure, except an empty host (with no port) in a
    // non-special URL.
    if (host_text.empty() && (host_end < end || is_special()))
        return State::failure;
    // Host state 2.3-2.5 / 3.3-3.5: parse the host.
    m_url.m_host_start = size();
    const auto host
        = append_host(m_out, host_text, is_special() ? HostParseMode::special : HostParseMode::opaque);
    if (!host)
        return State::failure;
    m_url.m_host_end = size();
    m_url.m_host_type = static_cast<std::uint8_t>(host->type);

    if (host_end < end) {
        // Port state: only ASCII digits up to the end of the authority.
        const std::string_view digits = m_input.substr(host_end + 1, end - host_end - 1);
        if (!std::all_of(digits.begin(), digits.end(), is_ascii_digit))
            return State::failure;
        if (!digits.empty()) {
            // Port state 2.1.1-2.1.2: leading zeros are allowed; the value must fit in 16 bits.
            const std::size_t first = std::min(digits.find_first_not_of('0'), digits.size());
            const std::string_view significant = digits.substr(first);
            if (significant.size() > 5)
                return State::failure;
            std::uint32_t port = 0;
            for (const char c : significant)
                port = port * 10 + static_cast<std::uint32_t>(c - '0');
            if (port > 65535)
                return State::failure;
            // Port state 2.1.3: the scheme's default port is stored as null.
            if (default_port(m_url.m_scheme_type) != port) {
                m_url.m_port = static_cast<std::int32_t>(port);
                char buffer[8];
                buffer[0] = ':';
                const auto digits_end = std::to_chars(buffer + 1, buffer + sizeof buffer, port).ptr;
                m_out.append(buffer, static_cast<std::size_t>(digits_end - buffer));
            }
        }
    }
    p = end;
    return State::path_start;
}

// File state.
Parser::State Parser::file(std::size_t& p)
{
    // 1. Set url's scheme to "file". (2. Its host is the empty host, written below once known.)
    set_scheme("file:", SchemeType::file);
    const int c = at(p);
    // 3. A slash or backslash goes to the file slash state.
    if (c == '/' || c == '\\') {
        ++p;
        return State::file_slash;
    }
    // 4. Relative to a file base: take its host, path and query.
    if (m_base != nullptr && m_base->m_scheme_type == SchemeType::file) {
        copy_from_base(BaseParts::through_query);
        if (c == '?') {
            remove_query();
            ++p;
            return State::query;
        }
        if (c == '#') {
            ++p;
            return State::fragment;
        }
        if (c != kEof) {
            // 4.4. A path: drop the query, then the base's last segment, or the whole path when
            // the input starts with a drive letter (the Windows drive letter quirk).
            remove_query();
            if (!starts_with_windows_drive_letter(m_input.substr(p)))
                shorten_path();
            else
                m_out.resize(m_url.m_pathname_start);
            return State::path;
        }
        return State::done;
    }
    // 5. Otherwise a path with the empty host.
    write_empty_authority();
    return State::path;
}

// File slash state.
Parser::State Parser::file_slash(std::size_t& p)
{
    const int c = at(p);
    // 1. A second slash or backslash starts a host.
    if (c == '/' || c == '\\') {
        ++p;
        return State::file_host;
    }
    // 2. Otherwise an absolute path, on the base's host when the base is a file URL.
    if (m_base != nullptr && m_base->m_scheme_type == SchemeType::file) {
        copy_from_base(BaseParts::through_authority);
        // 2.1.2. The Windows drive letter quirk: keep the base's drive letter.
        const std::string_view base_path = m_base->pathname();
        const bool base_starts_with_drive = base_path.size() >= 3 && is_ascii_alpha(base_path[1])
            && base_path[2] == ':' && (base_path.size() == 3 || base_path[3] == '/');
        if (!starts_with_windows_drive_letter(m_input.substr(p)) && base_starts_with_drive)
            m_out.append(base_path.substr(0, 3));
    } else {
        write_empty_authority();
    }
    return State::path;
}

// File host state.
Parser::State Parser::file_host(std::size_t& p)
{
    std::size_t end = p;
    while (end < m_input.size()) {
        const char c = m_input[end];
        if (c == '/' || c == '\\' || c == '?' || c == '#')
            break;
        ++end;
    }
    const std::string_view buffer = m_input.substr(p, end - p);
    // 1.1. A drive letter is not a host: it starts the path (the Windows drive letter quirk).
    if (is_windows_drive_letter(buffer)) {
        write_empty_authority();
        return State::path;
    }
    // 1.2. Nothing: the empty host.
    if (buffer.empty()) {
        write_empty_authority();
        return State::path_start;
    }
    // 1.3. Parse the host; "localhost" becomes the empty host.
    m_out += "//";
    m_url.m_username_end = m_url.m_host_start = size();
    const auto host = append_host(m_out, buffer, HostParseMode::special);
    if (!host)
        return State::failure;
    HostType type = host->type;
    if (std::string_view(m_out).substr(m_url.m_host_start) == "localhost") {
        m_out.resize(m_url.m_host_start);
        type = HostType::empty;
    }
    m_url.m_host_end = m_url.m_pathname_start = size();
    m_url.m_host_type = static_cast<std::uint8_t>(type);
    p = end;
    return State::path_start;
}

void Parser::write_empty_authority()
{
    m_out += "//";
    m_url.m_username_end = m_url.m_host_start = m_url.m_host_end = m_url.m_pathname_start = size();
    m_url.m_host_type = static_cast<std::uint8_t>(HostType::empty);
}

// Path start state.
Parser::State Parser::path_start(std::size_t& p)
{
    m_url.m_pathname_start = size();
    const int c = at(p);
    // 1. Special URLs always have a path; a leading slash or backslash is its first separator.
    if (is_special()) {
        if (c == '/' || c == '\\')
            ++p;
        return State::path;
    }
    // 2-3. Non-special: a query or fragment may follow the host directly.
    if (c == '?') {
        ++p;
        return State::query;
    }
    if (c == '#') {
        ++p;
        return State::fragment;
    }
    // 4. Otherwise a path, if there is anything left.
    if (c != kEof) {
        if (c == '/')
            ++p;
        return State::path;
    }
    return State::done;
}

// Path state: one segment per iteration, written to the href as "/" and the encoded segment.
Parser::State Parser::path(std::size_t& p)
{
    const bool special = is_special();
    const bool file = m_url.m_scheme_type == SchemeType::file;
    const std::uint8_t path_bit = encode_bit(EncodeSet::path);
    while (true) {
        const std::size_t segment_start = m_out.size();
        m_out += '/';
        // 2. UTF-8 percent-encode each code point of the segment with the path percent-encode set.
        std::size_t end = p;
        while (true) {
            std::size_t run = end;
            while (run < m_input.size()) {
                const char c = m_input[run];
                if ((kEncodeTable[static_cast<unsigned char>(c)] & path_bit) != 0 || c == '/'
                    || (c == '\\' && special))
                    break;
                ++run;
            }
            m_out.append(m_input.data() + end, run - end);
            end = run;
            if (end >= m_input.size())
                break;
            const char c = m_input[end];
            if (c == '/' || c == '?' || c == '#' || (c == '\\' && special))
                break;
            // One code point that needs encoding (a whole UTF-8 sequence, or one ill-formed part).
            std::size_t length = 1;
            if (static_cast<unsigned char>(c) >= 0x80) {
                std::size_t bad = 0;
                length = utf8_sequence_length(m_input.substr(end), &bad);
                if (length == 0)
                    length = bad;
            }
            append_percent_encoded(m_out, m_input.substr(end, length), EncodeSet::path);
            end += length;
        }
        const int c = at(end);
        const bool slash = is_slash(c);
        const std::string_view segment = std::string_view(m_out).substr(segment_start + 1);
        // 1.2. A double-dot segment removes itself and the previous segment.
        if (is_double_dot_segment(segment)) {
            m_out.resize(segment_start);
            shorten_path();
            if (!slash)
                m_out += '/';
        } else if (is_single_dot_segment(segment)) {
            // 1.3. A single-dot segment removes itself; at the end it leaves an empty segment.
            m_out.resize(segment_start);
            if (!slash)
                m_out += '/';
        } else if (file && segment_start == m_url.m_pathname_start && is_windows_drive_letter(segment)) {
            // 1.4.1. The first segment of a file URL path normalises "C|" to "C:".
            m_out[segment_start + 2] = ':';
        }
        // 1.5-1.7.
        if (slash) {
            p = end + 1;
            continue;
        }
        p = end + 1;
        if (c == '?')
            return State::query;
        if (c == '#')
            return State::fragment;
        return State::done;
    }
}

// Opaque path state.
Parser::State Parser::opaque_path(std::size_t& p)
{
    m_url.m_has_opaque_path = true;
    m_url.m_pathname_start = size();
    std::size_t end = p;
    while (end < m_input.size() && m_input[end] != '?' && m_input[end] != '#')
        ++end;
    // 3. A space directly before "?" or "#" is encoded so that the serialisation keeps it (a
    // trailing space would be stripped when re-parsed); other spaces stay.
    // 4. Everything else is UTF-8 percent-encoded with the C0 control percent-encode set.
    if (end < m_input.size() && end > p && m_input[end - 1] == ' ') {
        append_percent_encoded(m_out, m_input.substr(p, end - 1 - p), EncodeSet::c0_control);
        m_out += "%20";
    } else {
        append_percent_encoded(m_out, m_input.substr(p, end - p), EncodeSet::c0_control);
    }
    const int c = at(end);
    p = end + 1;
    if (c == '?')
        return State::query;
    if (c == '#')
        return State::fragment;
    return State::done;
}

// Query state.
Parser::State Parser::query(std::size_t& p)
{
    m_url.m_search_start = size();
    m_out += '?';
    std::size_t end = m_input.find('#', p);
    if (end == std::string_view::npos)
        end = m_input.size();
    // 2.1-2.2. Percent-encode with the special-query set for special URLs, else the query set.
    append_percent_encoded(
        m_out, m_input.substr(p, end - p), is_special() ? EncodeSet::special_query : EncodeSet::query);
    if (end < m_input.size()) {
        p = end + 1;
        return State::fragment;
    }
    return State::done;
}

// Fragment state.
Parser::State Parser::fragment(std::size_t& p)
{
    m_url.m_hash_start = size();
    m_out += '#';
    if (p < m_input.size())
        append_percent_encoded(m_out, m_input.substr(p), EncodeSet::fragment);
    p = m_input.size();
    return State::done;
}

void Parser::copy_from_base(BaseParts parts)
{
    const Url& base = *m_base;
    // The authority ends where the path starts, except that a base without a host may carry the
    // serializer's "/." before its path, which is not part of the path and is not copied.
    const bool base_has_host = base.m_host_type != 0xFF;
    const std::uint32_t authority_end = base_has_host ? base.m_pathname_start : base.m_protocol_end;
    m_out.assign(base.m_href, 0, authority_end);
    m_url.m_protocol_end = base.m_protocol_end;
    m_url.m_username_end = base.m_username_end;
    m_url.m_host_start = base.m_host_start;
    m_url.m_host_end = base.m_host_end;
    m_url.m_port = base.m_port;
    m_url.m_scheme_type = base.m_scheme_type;
    m_url.m_host_type = base.m_host_type;
    m_url.m_pathname_start = authority_end;
    m_url.m_search_start = Url::npos;
    m_url.m_hash_start = Url::npos;
    if (parts == BaseParts::through_authority)
        return;
    const std::uint32_t href_size = static_cast<std::uint32_t>(base.m_href.size());
    const std::uint32_t path_end = base.m_search_start != Url::npos ? base.m_search_start
        : base.m_hash_start != Url::npos                            ? base.m_hash_start
                                                                    : href_size;
    m_out.append(base.m_href, base.m_pathname_start, path_end - base.m_pathname_start);
    m_url.m_has_opaque_path = base.m_has_opaque_path;
    if (base.m_search_start != Url::npos) {
        const std::uint32_t query_end = base.m_hash_start != Url::npos ? base.m_hash_start : href_size;
        m_url.m_search_start = size();
        m_out.append(base.m_href, base.m_search_start, query_end - base.m_search_start);
    }
}

void Parser::remove_query()
{
    if (m_url.m_search_start != Url::npos) {
        m_out.resize(m_url.m_search_start);
        m_url.m_search_start = Url::npos;
    }
}

// To shorten a URL's path. The path is the end of the href while it is being parsed.
void Parser::shorten_path()
{
    const std::size_t start = m_url.m_pathname_start;
    const std::string_view path = std::string_view(m_out).substr(start);
    // 3. A file URL's lone normalised drive letter stays.
    if (m_url.m_scheme_type == SchemeType::file && path.size() == 3 && is_ascii_alpha(path[1])
        && path[2] == ':')
        return;
    // 4. Remove the last segment, if any.
    if (path.empty())
        return;
    m_out.resize(start + path.rfind('/'));
}

// Checks the href fits the 32-bit offsets and applies URL serializer step 3: a URL without a host
// whose path starts with an empty segment gets "/." before the path, so that the serialisation
// does not read as an authority when parsed again.
bool Parser::finish()
{
    if (m_out.size() >= Url::npos)
        return false;
    if (m_url.m_host_type == 0xFF && !m_url.m_has_opaque_path
        && m_out.compare(m_url.m_pathname_start, 2, "//") == 0) {
        m_out.insert(m_url.m_pathname_start, "/.");
        m_url.m_pathname_start += 2;
        if (m_url.m_search_start != Url::npos)
            m_url.m_search_start += 2;
        if (m_url.m_hash_start != Url::npos)
            m_url.m_hash_start += 2;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Url getters.

std::string_view Url::username() const noexcept
{
    if (m_host_type == 0xFF)
        return {};
    return std::string_view(m_href).substr(m_protocol_end + 2, m_username_end - m_protocol_end - 2);
}

std::string_view Url::password() const noexcept
{
    if (m_host_type == 0xFF || m_host_start <= m_username_end + 1)
        return {};
    return std::string_view(m_href).substr(m_username_end + 1, m_host_start - m_username_end - 2);
}

std::string_view Url::host() const noexcept
{
    if (m_host_type == 0xFF)
        return {};
    const std::uint32_t end = m_port >= 0 ? m_pathname_start : m_host_end;
    return std::string_view(m_href).substr(m_host_start, end - m_host_start);
}

std::string_view Url::hostname() const noexcept
{
    if (m_host_type == 0xFF)
        return {};
    return std::string_view(m_href).substr(m_host_start, m_host_end - m_host_start);
}

std::string_view Url::port() const noexcept
{
    if (m_port < 0)
        return {};
    return std::string_view(m_href).substr(m_host_end + 1, m_pathname_start - m_host_end - 1);
}

std::string_view Url::pathname() const noexcept
{
    const std::uint32_t end = m_search_start != npos ? m_search_start
        : m_hash_start != npos                       ? m_hash_start
                                                     : static_cast<std::uint32_t>(m_href.size());
    return std::string_view(m_href).substr(m_pathname_start, end - m_pathname_start);
}

std::optional<std::string_view> Url::query() const noexcept
{
    if (m_search_start == npos)
        return std::nullopt;
    const std::uint32_t end = m_hash_start != npos ? m_hash_start : static_cast<std::uint32_t>(m_href.size());
    return std::string_view(m_href).substr(m_search_start + 1, end - m_search_start - 1);
}

std::optional<std::string_view> Url::fragment() const noexcept
{
    if (m_hash_start == npos)
        return std::nullopt;
    return std::string_view(m_href).substr(m_hash_start + 1);
}

std::string_view Url::search() const noexcept
{
    const auto q = query();
    if (!q || q->empty())
        return {};
    return std::string_view(q->data() - 1, q->size() + 1);
}

std::string_view Url::hash() const noexcept
{
    const auto f = fragment();
    if (!f || f->empty())
        return {};
    return std::string_view(f->data() - 1, f->size() + 1);
}

std::string_view Url::href_without_fragment() const noexcept
{
    return std::string_view(m_href).substr(0, m_hash_start != npos ? m_hash_start : m_href.size());
}

std::optional<HostType> Url::host_type() const noexcept
{
    if (m_host_type == 0xFF)
        return std::nullopt;
    return static_cast<HostType>(m_host_type);
}

std::optional<std::uint16_t> Url::port_number() const noexcept
{
    if (m_port < 0)
        return std::nullopt;
    return static_cast<std::uint16_t>(m_port);
}

std::optional<std::uint16_t> Url::port_or_default() const noexcept
{
    if (m_port >= 0)
        return static_cast<std::uint16_t>(m_port);
    return default_port(m_scheme_type);
}

std::vector<QueryPair> Url::query_pairs() const
{
    const auto q = query();
    if (!q)
        return {};
    return parse_form_urlencoded(*q);
}

Origin Url::origin_record() const
{
    Origin origin;
    switch (m_scheme_type) {
    case SchemeType::http:
    case SchemeType::https:
    case SchemeType::ws:
    case SchemeType::wss:
    case SchemeType::ftp:
        origin.opaque = false;
        origin.scheme = scheme();
        origin.host = hostname();
        origin.port = port_number();
        return origin;
    case SchemeType::file:
        // The Standard leaves file origins to the implementation and suggests an opaque origin
        // when in doubt; that is also what browsers' URL objects report.
        return origin;
    case SchemeType::not_special:
        break;
    }
    // "blob": the origin of the URL in its path, when that is an http(s) or file URL.
    if (scheme() == "blob") {
        const auto inner = parse(pathname());
        if (inner && (inner->m_scheme_type == SchemeType::http || inner->m_scheme_type == SchemeType::https))
            return inner->origin_record();
    }
    return origin;
}

std::string Url::origin() const { return origin_record().serialize(); }

std::string Origin::serialize() const
{
    if (opaque)
        return "null";
    std::string output = scheme;
    output += "://";
    output += host;
    if (port) {
        output += ':';
        output += std::to_string(*port);
    }
    return output;
}

bool Origin::same_origin(const Origin& other) const
{
    return !opaque && !other.opaque && scheme == other.scheme && host == other.host && port == other.port;
}

// ---------------------------------------------------------------------------------------------
// Entry points.

std::optional<Url> parse(std::string_view input, const Url* base) { return Parser(input, base).run(); }

std::optional<Url> parse(std::string_view input, const Url& base) { return Parser(input, &base).run(); }

std::optional<Url> parse_with_base(std::string_view input, std::string_view base)
{
    const auto parsed_base = parse(base);
    if (!parsed_base)
        return std::nullopt;
    return parse(input, &*parsed_base);
}

} // namespace nestlane::url
