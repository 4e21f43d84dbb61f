#pragma once

// Access to the public URL conformance data (web-platform-tests url/resources), read at test time
// from the folder named by the environment variable NESTLANE_WPT_URL_DIR.

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace nestlane::url::test {

// The test objects of one data file, without its comment strings.
struct WptFile {
    bool configured = false; // NESTLANE_WPT_URL_DIR is set and not empty
    std::string error; // set when configured but the file could not be read
    std::vector<nlohmann::json> cases;
};

// Loads (once per process) the named file of the data folder.
const WptFile& wpt_file(std::string_view name);

// Points `out` at case `index` of `file`. When the data folder is not configured the calling test
// is skipped, and when it cannot be read or lacks the case the test fails; `out` is then null
// and the caller returns.
void load_wpt_case(std::string_view file, std::size_t index, const nlohmann::json*& out);

// "0042": the zero-padded index that names a parameterised case.
std::string index_name(std::size_t index);

// The text of a JSON value for failure messages, with non-ASCII escaped so that invisible
// characters show.
std::string quoted(const std::string& text);

} // namespace nestlane::url::test
