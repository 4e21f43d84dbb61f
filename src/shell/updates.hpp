#pragma once

#include <functional>
#include <memory>

#include "app/app.hpp"
#include "updates/updater.hpp"

namespace nestlane::shell {

// Where updates come from: the manifest's address, the key that must have signed a package, and
// the certificate authority to trust (empty: the system's). The program's own values are built
// in; a test build of the program links other ones.
struct UpdateOrigin {
    std::string endpoint;
    std::string public_key;
    std::string ca_file;
};
UpdateOrigin built_in_update_origin();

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
