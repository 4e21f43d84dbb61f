#include "common/config.hpp"
#include "shell/updates.hpp"

// The update origin of this build. The program's is built in and cannot be changed at run time;
// the end-to-end update test builds this file again with its own server, key and authority.
namespace nestlane::shell {

UpdateOrigin built_in_update_origin()
{
#ifdef NESTLANE_TEST_UPDATE_ENDPOINT
    return { NESTLANE_TEST_UPDATE_ENDPOINT, NESTLANE_TEST_UPDATE_PUBLIC_KEY, NESTLANE_TEST_UPDATE_CA_FILE };
#else
    return { std::string(config::update_endpoint), std::string(config::update_public_key), std::string() };
#endif
}

} // namespace nestlane::shell
