#include "driver.hpp"

#include <chrono>
#include <cmath>
#include <initializer_list>
#include <optional>

#include "store/strict_json.hpp"

namespace nestlane::tools {

using nlohmann::json;
using nlohmann::ordered_json;

namespace {

ordered_json ok(ordered_json value) { return ordered_json { { "ok", std::move(value) } }; }
ordered_json err(std::string_view text) { return ordered_json { { "err", text } }; }
ordered_json bad_input() { return err("bad_input"); }

// The clock may not be moved past this moment, so repeated large advances can never carry it
// beyond what its nanosecond count holds (the year 2262).
constexpr std::chrono::sys_days latest_wall_time = std::chrono::year { 2200 } / 1 / 1;

// True when the object has no members besides the listed ones.
bool only_members(const json& object, std::initializer_list<std::string_view> allowed)
{
    for (const auto& [name, value] : object.items()) {
        bool known = false;
        for (std::string_view member : allowed)
            known = known || name == member;
        if (!known)
            return false;
    }
    return true;
}

// An advance in nanoseconds: a number of seconds, not negative, fractions allowed (rounded to
// the nearest nanosecond). Anything else, or a step that would carry the clock past the latest
// allowed moment, is nullopt.
std::optional<std::chrono::nanoseconds> advance_step(const json& seconds, Clock::WallTime now)
{
    // Checked as a floating-point number first, so a huge integer cannot overflow the multiplication.
    if (!seconds.is_number())
        return std::nullopt;
    const double value = seconds.get<double>();
    const auto room = std::chrono::duration_cast<std::chrono::nanoseconds>(latest_wall_time - now);
    if (!std::isfinite(value) || value < 0 || value * 1e9 > static_cast<double>(room.count()))
        return std::nullopt;
    if (seconds.is_number_integer())
        return std::chrono::seconds(seconds.get<int64_t>());
    return std::chrono::nanoseconds(std::llround(value * 1e9));
}

} // namespace

Driver::Driver(const std::filesystem::path& data_directory, Clock::WallTime start)
    : m_clock(start)
    , m_app(data_directory, m_platform, m_clock)
{
}

void Driver::write_recorded(std::ostream& out)
{
    // Texts the core handles came through a JSON reader and are valid UTF-8; replacing is only a
    // guard so that writing a line can never throw.
    for (const ordered_json& line : m_platform.take())
        out << line.dump(-1, ' ', false, ordered_json::error_handler_t::replace) << '\n' << std::flush;
}

void Driver::handle(std::string_view line, std::ostream& out)
{
    ordered_json reply = run(line);
    write_recorded(out);
    // Work the real program hands to an asynchronous task (the load that replaces a refused
    // navigation, a permitted pop-up) runs before the reply, its effects after the handler's.
    m_platform.run_deferred();
    write_recorded(out);
    out << reply.dump(-1, ' ', false, ordered_json::error_handler_t::replace) << '\n' << std::flush;
}

ordered_json Driver::run(std::string_view line)
{
    // Strict reading: a repeated member or text after the object is as bad as a syntax error. An
    // empty line is no JSON object either and gets "bad_input" like any other.
    const std::optional<json> parsed = parse_json_strictly(line);
    if (!parsed || !parsed->is_object())
        return bad_input();
    const json& input = *parsed;

    if (auto command = input.find("cmd"); command != input.end()) {
        if (!command->is_string() || !only_members(input, { "cmd", "args", "caller" }))
            return bad_input();
        // "args" goes to the core as it is (left out, it is an empty object): the core decodes
        // the arguments itself, and its answer to a list or a number is part of what the driver
        // shows.
        auto args = input.find("args");
        auto caller = input.find("caller");
        if (caller != input.end() && !caller->is_string())
            return bad_input();
        const std::string name = command->get<std::string>();
        const std::string from = caller != input.end() ? caller->get<std::string>() : std::string("ui");
        Reply reply = m_app.dispatch(name, args != input.end() ? *args : json::object(), from);
        return reply ? ok(std::move(*reply)) : err(reply.error());
    }

    // Every other form has exactly one member, except "load", which also has "finished".
    if (auto load = input.find("load"); load != input.end()) {
        auto finished = input.find("finished");
        if (input.size() != 2 || !load->is_string() || finished == input.end() || !finished->is_boolean())
            return bad_input();
        m_app.on_page_load(load->get<std::string>(), finished->get<bool>() ? LoadPhase::Finished : LoadPhase::Started);
        return ok(nullptr);
    }
    if (input.size() != 1)
        return bad_input();
    const std::string& name = input.begin().key();
    const json& value = input.begin().value();

    if (name == "advance") {
        auto step = advance_step(value, m_clock.wall_now());
        if (!step)
            return bad_input();
        m_clock.advance(*step);
        return ok(nullptr);
    }
    if (name == "nav" && value.is_string())
        return ok(m_app.on_navigation(value.get<std::string>()));
    if (name == "newwin" && value.is_string()) {
        m_app.on_new_window(value.get<std::string>());
        return ok(false);
    }
    if (name == "tick" && value == true) {
        m_app.tick();
        return ok(nullptr);
    }
    if (name == "poll" && (value.is_string() || value.is_null())) {
        m_app.watch(value.is_string() ? std::optional<std::string>(value.get<std::string>()) : std::nullopt);
        return ok(nullptr);
    }
    if (name == "focus" && value.is_boolean()) {
        m_app.window_focus_changed(value.get<bool>());
        return ok(nullptr);
    }
    if (name == "close" && value == true) {
        // The shell calls the close handler twice: when closing is requested and when the window
        // is destroyed. The driver itself goes on reading.
        m_app.window_closing();
        m_app.window_closing();
        return ok(nullptr);
    }
    return bad_input();
}

} // namespace nestlane::tools
