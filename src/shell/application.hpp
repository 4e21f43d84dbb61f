#pragma once

namespace nestlane::shell {

// Starts Nestlane: builds the window and runs the event loop until it closes. A start error is
// reported on the standard error stream and gives a failure status.
int run_application(int argc, char** argv);

} // namespace nestlane::shell
