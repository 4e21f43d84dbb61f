/*
 * Connects the window's update requests to the updater and restarts the program after a successful
 * install. for_this_program fills the settings from the running binary's folder, the built-in
 * origin and the system release, or gives null. The object holds these settings as the shared
 * input of check and install, which turn the updater's results into JSON replies or errors. What
 * check finds is not handed on to install here.
 */
#include "shell/updates.hpp"


#include "common/config.hpp"
#include "common/durable_file.hpp"
#include "updates/package.hpp"

namespace nestlane::shell {

namespace fs = std::filesystem;

ShellUpdates::ShellUpdates(updates::UpdaterSettings settings, std::function<void()> restart)
    : m_settings(std::move(settings))
    , m_restart(std::move(restart))
{
}

std::shared_ptr<ShellUpdates> ShellUpdates::for_this_program(std::function<void()> restart)
{
#if !NESTLANE_SELF_UPDATE
    (void)restart;
    return nullptr;
#else
    std::error_code error;
    // The link names the binary itself even when the program was started through a symlink, so its
    // parent is the folder that holds it.
    const fs::path program = fs::read_symlink("/proc/self/exe", error);
    if (error)
        return nullptr;
    const fs::path folder = program.parent_path();
    if (!fs::is_regular_file(folder / config::self_contained_marker, error))
        return nullptr;
    updates::tidy_install(folder);
    updates::UpdaterSettings settings;
    const UpdateOrigin origin = built_in_update_origin();
    settings.endpoint = origin.endpoint;
    settings.public_key = origin.public_key;
    if (!origin.ca_file.empty())
        settings.connection.ca_file = origin.ca_file;
    settings.running_version = std::string(config::version);
    // The processor this program was built for (not the kernel's, which may differ), and the
    // release it runs on: the tarball of another Debian release would not find its libraries.
    std::string os_release;
    if (!read_whole_file("/etc/os-release", os_release))
        read_whole_file("/usr/lib/os-release", os_release);
    settings.target_keys = updates::target_keys(NESTLANE_ARCHITECTURE, updates::system_release(os_release));
    settings.install_dir = folder;
    settings.program_name = program.filename().string();
    settings.marker_name = std::string(config::self_contained_marker);
    return std::make_shared<ShellUpdates>(std::move(settings), std::move(restart));
#endif
}

Reply ShellUpdates::check()
{
    auto offer = updates::check(m_settings);
    if (!offer)
        return tl::unexpected(offer.error());
    // Two levels: the outer result carries an error, while an empty inner one means no offer and
    // answers JSON null.
    if (!*offer)
        return nlohmann::ordered_json(nullptr);
    return nlohmann::ordered_json { { "version", (*offer)->version } };
}

Reply ShellUpdates::install()
{
    auto installed = updates::install(m_settings);
    if (!installed)
        return tl::unexpected(installed.error());
    if (!*installed)
        return nlohmann::ordered_json(nullptr);
    // Runs before the reply is returned; a false inner value above skips it and answers null as
    // well.
    if (m_restart)
        m_restart();
    return nlohmann::ordered_json(nullptr);
}

} // namespace nestlane::shell
