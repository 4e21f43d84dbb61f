#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <webkit/webkit.h>

namespace nestlane::shell {

// Puts the content webview's document filter in force: the engine's compiled content-blocker
// rules that stop a top-level document load before any request leaves (the rules themselves are
// the core's). Compiling takes tens of milliseconds for a full list, so a compiled filter is kept
// in a store in the cache folder under a name made from its rules: a start with an unchanged list
// only loads it.
//
// Between a change of the rules and the moment the new filter is in force, a "lockdown" filter
// that lets only the program's own pages and the blank page through stands in, so a site the
// parent has just removed is stopped at once. Loads the program itself makes wait for the new
// filter (`when_in_force`), so a site just added opens at once.
class DocumentFilter {
public:
    DocumentFilter(WebKitUserContentManager* manager, const std::filesystem::path& store_folder, const std::string& lockdown_rules);
    ~DocumentFilter();
    DocumentFilter(const DocumentFilter&) = delete;
    DocumentFilter& operator=(const DocumentFilter&) = delete;

    // Asks for these rules to be in force; a repeat of the rules wanted already does nothing.
    void set(const std::string& rules);
    // Whether the rules last asked for are in force (or have failed to compile).
    bool in_force() const;
    // Whether no filter covering the current list is in force, so that the navigation policy must
    // judge every navigation strictly: at start before the first filter, while a narrower list
    // compiles without the lockdown filter, or when a list could not be compiled.
    bool strict() const;
    // Runs the task now when the rules last asked for are in force, otherwise once they are.
    void when_in_force(std::function<void()> task);

    struct State;

private:
    std::shared_ptr<State> m_state;
};

} // namespace nestlane::shell
