/*
 * Looks for a newer release and puts it in place of the installed program. install() starts with
 * check(), then goes through a chain of gates (package address, folder contents, lock, download,
 * signature, signed comment, unpacking) and returns at the first one that fails. The exchange by
 * swap_in() comes last, so a failure at an earlier gate returns before the install folder is
 * touched. Failures travel up as strings in tl::expected.
 */
#include "updates/updater.hpp"

#include "updates/minisign.hpp"
#include "updates/package.hpp"

namespace nestlane::updates {

namespace {

// A manifest is small; anything much larger is not one.
constexpr size_t manifest_limit = 1 << 20;
// A release package is a few tens of megabytes; a download far beyond that is not one.
constexpr size_t package_limit = size_t(1) << 30;

bool is_https(const std::string& address) { return address.starts_with("https://") && address.size() > 8; }

} // namespace

tl::expected<std::optional<Offer>, std::string> check(const UpdaterSettings& settings)
{
    if (!is_https(settings.endpoint))
        return tl::unexpected(std::string("update_failed"));
    auto response = fetch(settings.endpoint, "application/json", settings.connection, manifest_limit);
    if (!response)
        return tl::unexpected(response.error());
    // 204 must be handled before the range test below, which would accept it and pass a response
    // without content to read_manifest().
    if (response->status == 204)
        return std::optional<Offer>();
    if (response->status < 200 || response->status > 299)
        return tl::unexpected("the update service answered with status " + std::to_string(response->status));
    return read_manifest(response->body, settings.running_version, settings.target_keys);
}

tl::expected<bool, std::string> install(const UpdaterSettings& settings)
{
    auto offer = check(settings);
    if (!offer)
        return tl::unexpected(offer.error());
    // Here the outer expected holds a success, and the empty optional inside it means that nothing
    // newer is offered.
    if (!*offer)
        return false;
    auto key = parse_public_key(settings.public_key);
    if (!key)
        return tl::unexpected(key.error());
    if (!is_https((*offer)->url))
        return tl::unexpected("the package address is not an HTTPS address: " + (*offer)->url);

    if (!settings.marker_name.empty()) {
        if (auto checked = check_install_folder(settings.install_dir, settings.marker_name); !checked)
            return tl::unexpected(checked.error());
    }
    // One installation at a time, and no start of the program clears its work meanwhile.
    InstallLock lock(settings.install_dir, true);
    if (!lock.held())
        return tl::unexpected("the folder that holds " + settings.install_dir.string() + " cannot be written");
    auto work = make_work_folder(settings.install_dir);
    if (!work)
        return tl::unexpected(work.error());
    // The work folder goes whatever happens; after a swap it holds the old version.
    struct Cleanup {
        std::filesystem::path folder;
        // Locals are destroyed in reverse order, so this runs before ~InstallLock and the removal
        // still happens under the lock. The error_code overload reports a failed removal instead
        // of throwing filesystem_error, which would end the program if it left a destructor.
        ~Cleanup()
        {
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        }
    } cleanup { *work };

    const auto package = *work / "package.tar.gz";
    auto status = download((*offer)->url, "application/octet-stream", settings.connection, package, package_limit);
    if (!status)
        return tl::unexpected(status.error());
    if (*status < 200 || *status > 299)
        return tl::unexpected("Download request failed with status: " + std::to_string(*status));
    // Verification comes before unpack(), so nothing is extracted from an archive whose signature
    // does not match.
    auto comment = verify_file(*key, (*offer)->signature, package);
    if (!comment)
        return tl::unexpected(comment.error());
    if (*comment != "nestlane " + (*offer)->version)
        return tl::unexpected("the package is signed for another version (" + *comment + "), not " + (*offer)->version);
    auto fresh = unpack(package, *work, settings.program_name);
    if (!fresh)
        return tl::unexpected(fresh.error());
    if (auto swapped = swap_in(*fresh, settings.install_dir); !swapped)
        return tl::unexpected(swapped.error());
    return true;
}

} // namespace nestlane::updates
