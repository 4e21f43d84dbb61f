#pragma once

// An administrator's policy on an installed copy, for the engine tests: a policy folder as
// /etc/nestlane is, and the records service on a bus of the test's own reading it.

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "records_bus.hpp"
#include "temp_dir.hpp"

namespace nestlane::testing {

// A policy folder as /etc/nestlane is: root's, written by root alone.
class PolicyFolder {
public:
    const std::filesystem::path& path() const { return m_dir.path(); }
    // Replaces policy.json by renaming a new file over it, as an editor or a deployment does.
    void write(const std::string& text) const
    {
        const auto temporary = m_dir.path() / "policy.json.new";
        std::ofstream(temporary) << text;
        ::chmod(temporary.c_str(), 0644);
        std::filesystem::rename(temporary, m_dir.path() / "policy.json");
    }

private:
    TempDir m_dir;
};

// The policy folder and the bus come first, so that the window's records are the service's.
struct ServiceWithPolicy {
    PolicyFolder m_policy;
    RecordsBus m_bus { m_policy.path() };
};

} // namespace nestlane::testing
