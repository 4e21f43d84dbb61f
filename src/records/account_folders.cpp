#include "records/account_folders.hpp"

#include <system_error>

namespace nestlane {

std::filesystem::path account_folder(const std::filesystem::path& root, uint32_t uid) { return root / std::to_string(uid); }

std::string reset_account(const std::filesystem::path& root, uint32_t uid)
{
    // The folder's name is a number this program made, never a text from outside, and
    // remove_all does not follow symbolic links inside it.
    std::error_code error;
    std::filesystem::remove_all(account_folder(root, uid), error);
    if (error)
        return error.message();
    return {};
}

} // namespace nestlane
