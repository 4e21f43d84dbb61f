/*
 * Moves the window between a page and the interface, and follows the child's place in the visit by
 * comparing each finished address with its neighbours in the list.
 */
#include "browser/browsing.hpp"

#include "common/config.hpp"

namespace nestlane {

void VisitList::record(const std::string& address)
{
    if (position < entries.size() && entries[position] == address)
        return;
    // The earlier neighbour is asked first: with A, B, A and position 1, a finished A moves to 0.
    if (position >= 1 && entries[position - 1] == address) {
        position -= 1;
        return;
    }
    if (position + 1 < entries.size() && entries[position + 1] == address) {
        position += 1;
        return;
    }
    if (entries.empty()) {
        entries.push_back(address);
        position = 0;
        return;
    }
    // With A, B, C and position 0, a finished D leaves A, D and position 1.
    entries.resize(position + 1);
    entries.push_back(address);
    position = entries.size() - 1;
}

void VisitList::clear()
{
    entries.clear();
    position = 0;
}

Platform::Failure show_page(Platform& platform, BrowsingState& state, std::string_view address)
{
    if (auto failure = platform.load(address))
        return failure;
    state.interface_full.store(false);
    return platform.apply_layout(false);
}

Platform::Failure go_home(Platform& platform, BrowsingState& state)
{
    // Cleared before the load, so the visit is forgotten even if that fails.
    state.visits.lock()->clear();
    *state.last_allowed_page.lock() = std::nullopt;
    *state.current_site.lock() = std::nullopt;
    if (auto failure = platform.load("about:blank"))
        return failure;
    platform.set_title(config::product_name);
    state.interface_full.store(true);
    return platform.apply_layout(true);
}

} // namespace nestlane
