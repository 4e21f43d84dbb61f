/*
 * Reads JSON arrays of test cases from a folder named in the environment and hands single cases to
 * the tests. A file is read on first request and kept in a map under a mutex, failures included,
 * so later requests see the same result. Problems travel as fields of that result, which
 * load_wpt_case turns into a skip or a failure.
 */
#include "wpt_data.hpp"

#include "json_input.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

namespace nestlane::url::test {

namespace {

    WptFile read_wpt_file(std::string_view name)
    {
        WptFile file;
        const char* dir = std::getenv("NESTLANE_WPT_URL_DIR");
        if (dir == nullptr || *dir == '\0')
            return file;
        file.configured = true;
        const std::string path = std::string(dir) + "/" + std::string(name);
        std::ifstream stream(path, std::ios::binary);
        if (!stream) {
            file.error = "cannot open " + path;
            return file;
        }
        std::ostringstream text;
        text << stream.rdbuf();
        // The data holds lone surrogate escapes, which nlohmann json refuses; the URL API reads them
        // as U+FFFD, and so does the sanitiser shared with nestlane-url.
        const nlohmann::json data
            = nlohmann::json::parse(nestlane::tools::sanitize_json_text(text.str()), nullptr, false);
        // With exceptions turned off, a syntax error comes back as a discarded value.
        if (data.is_discarded() || !data.is_array()) {
            file.error = path + " is not a JSON array";
            return file;
        }
        for (const nlohmann::json& item : data) {
            // Indices count objects alone: in ["note", {}, {}] index 1 is the second object.
            if (item.is_object())
                file.cases.push_back(item);
        }
        return file;
    }

} // namespace

const WptFile& wpt_file(std::string_view name)
{
    static std::mutex mutex;
    static std::map<std::string, WptFile, std::less<>> files;
    const std::lock_guard lock(mutex);
    auto it = files.find(name);
    // References into a std::map survive later insertions, so callers may keep the result after
    // the lock is released.
    if (it == files.end())
        it = files.emplace(std::string(name), read_wpt_file(name)).first;
    return it->second;
}

void load_wpt_case(std::string_view name, std::size_t index, const nlohmann::json*& out)
{
    // Cleared first, because the macros below return from this function alone and the caller needs
    // null to know it must stop.
    out = nullptr;
    const WptFile& file = wpt_file(name);
    if (!file.configured)
        GTEST_SKIP() << "NESTLANE_WPT_URL_DIR is not set: the URL conformance data (" << name
                     << ") is skipped. Configure with -DNESTLANE_WPT_URL_DIR=<folder> to run it.";
    ASSERT_TRUE(file.error.empty()) << file.error;
    ASSERT_LT(index, file.cases.size()) << name << " has only " << file.cases.size() << " cases";
    out = &file.cases[index];
}

std::string index_name(std::size_t index)
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%04zu", index);
    return buffer;
}

std::string quoted(const std::string& text)
{
    // Re-encode as JSON with ensure_ascii so that NUL, tabs and invisible characters are visible.
    return nlohmann::json(text).dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
}

} // namespace nestlane::url::test
