#pragma once

#include <functional>
#include <memory>

#include "app/app.hpp"
#include "updates/updater.hpp"

namespace nestlane::shell {

// Self-update for the window: the updater with its settings, and what happens once a new
// version is in place (the program restarts).
class ShellUpdates final : public UpdateService {
public:
    ShellUpdates(updates::UpdaterSettings settings, std::function<void()> restart);

    // The built-in settings for the running program, or null where it cannot replace itself:
    // a build without self-update, or a program that is not a self-contained install (a
    // distribution's package, a build tree). Stale work folders of an interrupted update are
    // cleared here.
    static std::shared_ptr<ShellUpdates> for_this_program(std::function<void()> restart);

    Reply check() override;
    Reply install() override;

    // Where the program is started from: after an update, the new version.
    std::filesystem::path program_path() const { return m_settings.install_dir / m_settings.program_name; }

private:
    updates::UpdaterSettings m_settings;
    std::function<void()> m_restart;
};

} // namespace nestlane::shell
