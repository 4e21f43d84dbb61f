#pragma once

#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>

#include "app/app.hpp"
#include "browser/recording_platform.hpp"
#include "common/clock.hpp"

namespace nestlane::tools {

// The core as nestlane-cmd runs it: an App over the recording platform and a clock that moves
// only when an input says so. No background thread runs; the time keeper's ticks and the address
// watcher's polls happen exactly when an input line asks for them, so a run is reproducible.
class Driver {
public:
    Driver(const std::filesystem::path& data_directory, Clock::WallTime start);

    // Handles one input line and writes its output: the side-effect lines in the order they
    // happened, then those of the deferred tasks (which run before the reply), then exactly one
    // reply line. Every line is compact JSON, ends in "\n" and is flushed at once, so a caller
    // that waits for the reply never waits for buffered output.
    void handle(std::string_view line, std::ostream& out);

private:
    nlohmann::ordered_json run(std::string_view line);
    void write_recorded(std::ostream& out);

    ManualClock m_clock;
    RecordingPlatform m_platform;
    App m_app;
};

} // namespace nestlane::tools
