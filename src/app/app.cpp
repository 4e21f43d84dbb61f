#include "app/app.hpp"

#include "common/config.hpp"
#include "store/pin.hpp"

namespace nestlane {

using nlohmann::json;
using nlohmann::ordered_json;

App::App(const std::filesystem::path& data_directory, Platform& platform, const Clock& clock)
    : m_platform(platform)
    , m_clock(clock)
    , m_store(Store::load(data_directory / settings_file_name))
{
}

Reply App::dispatch(std::string_view command, const json& arguments, std::string_view caller)
{
    if (!arguments.is_object())
        return tl::unexpected("command " + std::string(command) + ": the arguments must be an object");

    if (command == "get_state") {
        // The caller check: only the interface webview may call anything. It comes before any
        // record is touched, so a refused call changes nothing.
        if (caller != config::interface_label)
            return tl::unexpected(std::string(error_code(Error::NotAllowed)));
        return get_state();
    }
    return tl::unexpected("unknown command: " + std::string(command));
}

Reply App::get_state()
{
    ordered_json state = ordered_json::object();
    auto store = m_store.lock();
    const Data& data = store->data();
    ordered_json sites = ordered_json::array();
    for (const Site& site : data.sites)
        sites.push_back(site_to_json(site));
    state["sites"] = std::move(sites);
    state["hasPin"] = data.pin_hash.has_value();
    state["language"] = data.language ? ordered_json(*data.language) : ordered_json(nullptr);
    state["lockedSeconds"] = locked_seconds(store->lockout(), m_clock.monotonic_now());
    state["dailyLimit"] = data.daily_limit ? ordered_json(*data.daily_limit) : ordered_json(nullptr);
    state["searchEnabled"] = !data.search_off;
    state["mobile"] = false;
    return state;
}

void App::window_resized() { m_platform.apply_layout(m_interface_full.load()); }

void App::window_focus_changed(bool focused) { m_window_focused.store(focused); }

void App::window_closing()
{
    // The usage ledger is saved here once it exists; the settings need no save at exit because
    // every change was saved when it was made.
}

} // namespace nestlane
