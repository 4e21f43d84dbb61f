// Fuzz target for the settings file reader. The input is the content of a "nestlane.json".
// Whatever it holds, reading must end in a settings record or a refusal without a crash. A record
// that is read must survive its own file form: writing it and reading it back gives the same
// record, and writing that again gives the same bytes. Any broken promise aborts.

#include "store/settings.hpp"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

[[noreturn]] void fail(const char* what, std::string_view a, std::string_view b)
{
    std::fprintf(stderr, "settings fuzzer: %s\n  %.*s\n  %.*s\n", what, static_cast<int>(a.size()), a.data(),
        static_cast<int>(b.size()), b.data());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace nestlane;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto settings = parse_settings(text);
    if (!settings)
        return 0;

    const std::string written = serialize_settings(*settings);
    const auto again = parse_settings(written);
    if (!again)
        fail("the written form is not read back", text, written);
    if (*again != *settings)
        fail("the written form reads back as another record", text, written);
    if (serialize_settings(*again) != written)
        fail("writing is not stable", written, serialize_settings(*again));
    return 0;
}
