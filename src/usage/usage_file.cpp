#include "usage/usage.hpp"

#include <limits>
#include <set>

namespace nestlane {

using nlohmann::json;

namespace {

// Reads a ledger file as a stream of parse events, so the reading rules can be applied where the
// stock parser would decide on its own (it keeps the last of two equal members everywhere):
//
// - the text is one object, with white space around it and nothing else (no byte order mark);
// - each member of that object is a day: a date key and an object; a date key named twice keeps
//   the later day as a whole, because a day is one value of a map;
// - inside a day, "seconds" and "blocked" are objects of counts and may be missing (read as
//   empty); members with other names are ignored whatever they hold, and nothing inside them is
//   looked at; a member named twice inside one day, ignored ones included, makes the file
//   invalid, because a day is a record whose fields must be unambiguous;
// - inside a day, "wrong_pin_tries" is a count of 32 bits and may be missing (read as zero);
// - inside "seconds" or "blocked", a domain key named twice keeps the later count, the same rule
//   as for the date keys of the top-level map; both counts must still be valid;
// - a count is a JSON integer, not negative, that fits 64 bits (seconds) or 32 bits (refusals);
//   a fraction or exponent form ("1.0", "1e3") is not an integer, while "-0" is zero;
// - keys are kept as they are: a top-level key that is not a date is not refused, it simply
//   never falls in a report window.
//
// Anything else stops the parse, and the whole file counts as invalid.
class LedgerReader final : public nlohmann::json_sax<json> {
public:
    UsageDays take() { return std::move(m_days); }

    bool null() override { return scalar(); }
    bool boolean(bool) override { return scalar(); }
    bool number_float(number_float_t, const string_t&) override { return scalar(); }
    bool string(string_t&) override { return scalar(); }
    bool binary(binary_t&) override { return false; }

    // The parser calls this only for numbers written with a minus sign.
    bool number_integer(number_integer_t value) override
    {
        if (m_skip_depth > 0 || m_next == Next::Ignored)
            return scalar();
        if ((m_next != Next::Count && m_next != Next::WrongTries) || value != 0)
            return false;
        return store_count(0);
    }

    bool number_unsigned(number_unsigned_t value) override
    {
        if (m_skip_depth > 0 || m_next == Next::Ignored)
            return scalar();
        if (m_next != Next::Count && m_next != Next::WrongTries)
            return false;
        return store_count(value);
    }

    bool start_object(std::size_t) override
    {
        if (start_skipped_container())
            return true;
        switch (m_next) {
        case Next::Ledger:
            m_level = Level::Ledger;
            return true;
        case Next::Day:
            m_level = Level::Day;
            m_day = DayUsage {};
            m_day_members.clear();
            return true;
        case Next::Seconds:
        case Next::Blocked:
            m_level = Level::Counts;
            m_counting = m_next;
            return true;
        default:
            return false;
        }
    }

    bool end_object() override
    {
        if (m_skip_depth > 0) {
            --m_skip_depth;
            return true;
        }
        switch (m_level) {
        case Level::Counts:
            m_level = Level::Day;
            return true;
        case Level::Day:
            m_days.insert_or_assign(std::move(m_date), std::move(m_day));
            m_level = Level::Ledger;
            return true;
        case Level::Ledger:
            m_level = Level::Done;
            return true;
        default:
            return false;
        }
    }

    bool start_array(std::size_t) override { return start_skipped_container(); }

    bool end_array() override
    {
        // Arrays are only ever met inside an ignored member.
        if (m_skip_depth == 0)
            return false;
        --m_skip_depth;
        return true;
    }

    bool key(string_t& name) override
    {
        if (m_skip_depth > 0)
            return true;
        switch (m_level) {
        case Level::Ledger:
            m_date = std::move(name);
            m_next = Next::Day;
            return true;
        case Level::Day:
            if (!m_day_members.insert(name).second)
                return false;
            m_next = name == "seconds"   ? Next::Seconds
                : name == "blocked"      ? Next::Blocked
                : name == "wrong_pin_tries" ? Next::WrongTries
                                         : Next::Ignored;
            return true;
        case Level::Counts:
            m_domain = std::move(name);
            m_next = Next::Count;
            return true;
        default:
            return false;
        }
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override
    {
        return false;
    }

private:
    // Where the parser is: inside the top-level object, a day, or a map of counts.
    enum class Level { Start, Ledger, Day, Counts, Done };
    // What the next value must be.
    enum class Next { Ledger, Day, Seconds, Blocked, WrongTries, Ignored, Count, Nothing };

    // A scalar value: accepted only inside an ignored member, or as the ignored member itself.
    bool scalar()
    {
        if (m_skip_depth > 0)
            return true;
        if (m_next != Next::Ignored)
            return false;
        m_next = Next::Nothing;
        return true;
    }

    // An object or array that begins an ignored member, or sits inside one.
    bool start_skipped_container()
    {
        if (m_skip_depth > 0 || m_next == Next::Ignored) {
            ++m_skip_depth;
            m_next = Next::Nothing;
            return true;
        }
        return false;
    }

    bool store_count(uint64_t value)
    {
        if (m_next == Next::WrongTries) {
            m_next = Next::Nothing;
            if (value > std::numeric_limits<uint32_t>::max())
                return false;
            m_day.wrong_pin_tries = static_cast<uint32_t>(value);
            return true;
        }
        m_next = Next::Nothing;
        if (m_counting == Next::Seconds) {
            m_day.seconds.insert_or_assign(std::move(m_domain), value);
            return true;
        }
        if (value > std::numeric_limits<uint32_t>::max())
            return false;
        m_day.blocked.insert_or_assign(std::move(m_domain), static_cast<uint32_t>(value));
        return true;
    }

    UsageDays m_days;
    Level m_level = Level::Start;
    Next m_next = Next::Ledger;
    Next m_counting = Next::Nothing;
    size_t m_skip_depth = 0;
    std::string m_date;
    std::string m_domain;
    DayUsage m_day;
    std::set<std::string, std::less<>> m_day_members;
};

// A key as a JSON string with the standard escapes. Keys in memory are valid UTF-8 (they came
// from a JSON reader or from host names); replacing is only a guard so that a save never throws.
void append_key(std::string& out, const std::string& key)
{
    out += json(key).dump(-1, ' ', /*ensure_ascii=*/false, json::error_handler_t::replace);
    out += ':';
}

template <typename Counts>
void append_counts(std::string& out, const Counts& counts)
{
    out += '{';
    bool first = true;
    for (const auto& [key, count] : counts) {
        if (!first)
            out += ',';
        first = false;
        append_key(out, key);
        out += std::to_string(count);
    }
    out += '}';
}

} // namespace

// Written by hand rather than through an ordered_json tree, whose objects find each member by a
// linear search: a large file read back from disk would make every save quadratic.
std::string serialize_usage(const UsageDays& days)
{
    std::string out = "{";
    bool first = true;
    for (const auto& [date, day] : days) {
        if (!first)
            out += ',';
        first = false;
        append_key(out, date);
        out += "{\"seconds\":";
        append_counts(out, day.seconds);
        out += ",\"blocked\":";
        append_counts(out, day.blocked);
        if (day.wrong_pin_tries > 0)
            out += ",\"wrong_pin_tries\":" + std::to_string(day.wrong_pin_tries);
        out += '}';
    }
    out += '}';
    return out;
}

std::optional<UsageDays> parse_usage(std::string_view text)
{
    // The stock parser skips a byte order mark; the file allows white space before the value and
    // nothing else.
    if (text.starts_with("\xEF\xBB\xBF"))
        return std::nullopt;
    // The stock parser also takes a NUL byte for the end of the input, so "{}" followed by a NUL
    // and anything at all would pass. JSON has no place for a raw NUL (inside a string it must
    // be escaped), so any NUL byte makes the text invalid.
    if (text.find('\0') != std::string_view::npos)
        return std::nullopt;
    LedgerReader reader;
    if (!json::sax_parse(text.begin(), text.end(), &reader))
        return std::nullopt;
    return reader.take();
}

} // namespace nestlane
