#pragma once

#include <atomic>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "browser/platform.hpp"
#include "common/clock.hpp"
#include "common/guarded.hpp"
#include "url/url.hpp"

namespace nestlane {

// The pages of one visit, as the page-load handler saw them finish, and where the child is in it.
struct VisitList {
    std::vector<std::string> entries;
    size_t position = 0;

    // A finished page: a reload, a step back or forward, or a new page that drops the pages after
    // the current one.
    void record(const std::string& address);
    void clear();
};

// The address watcher's repeat filter: the last refused address and when it was reported.
struct LastBlock {
    std::string address;
    Clock::MonotonicTime when;
};

// The process-wide browsing state. Each item has its own lock and no code holds two of them.
struct BrowsingState {
    Guarded<std::optional<std::string>> current_site; // key of the page that last finished loading
    Guarded<VisitList> visits;
    Guarded<std::optional<url::Url>> last_allowed_page; // what the watcher last found permitted
    Guarded<std::optional<LastBlock>> last_block;
    std::atomic<bool> interface_full { true }; // the interface covers the window: no site on screen
};

// Loads an address for the child; once the shell has accepted it, the interface becomes the strip.
Platform::Failure show_page(Platform& platform, BrowsingState& state, std::string_view address);

// Ends the visit: the visit forgotten, the content webview blank, the title reset and the
// interface over the whole window. Stops at the first failing step.
Platform::Failure go_home(Platform& platform, BrowsingState& state);

} // namespace nestlane
