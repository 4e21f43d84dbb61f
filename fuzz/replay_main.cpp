// Runs a libFuzzer target's LLVMFuzzerTestOneInput once on each file named on the command line, or
// on each regular file of each directory named there (in name order). It lets the seed corpus run
// as an ordinary test with any compiler; a crash, a sanitizer report or an abort in the target
// fails the test. An empty corpus fails too, since it would mean the test checked nothing.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

bool run_file(const std::filesystem::path& path)
{
    std::ifstream stream(path, std::ios::binary);
    if (!stream) {
        std::fprintf(stderr, "fuzz replay: cannot read %s\n", path.c_str());
        return false;
    }
    std::vector<char> bytes;
    char chunk[4096];
    while (stream.read(chunk, sizeof chunk) || stream.gcount() > 0)
        bytes.insert(bytes.end(), chunk, chunk + stream.gcount());
    // Copy into an exactly sized buffer so that AddressSanitizer sees a read past the end.
    std::vector<std::uint8_t> data(bytes.begin(), bytes.end());
    LLVMFuzzerTestOneInput(data.data(), data.size());
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::filesystem::path> files;
    for (int i = 1; i < argc; ++i) {
        const std::filesystem::path path(argv[i]);
        std::error_code error;
        if (std::filesystem::is_directory(path, error)) {
            for (const auto& entry : std::filesystem::directory_iterator(path, error)) {
                if (entry.is_regular_file(error))
                    files.push_back(entry.path());
            }
            if (error) {
                std::fprintf(
                    stderr, "fuzz replay: cannot list %s: %s\n", path.c_str(), error.message().c_str());
                return 1;
            }
        } else {
            files.push_back(path);
        }
    }
    std::sort(files.begin(), files.end());
    if (files.empty()) {
        std::fprintf(stderr, "fuzz replay: no inputs\n");
        return 1;
    }
    for (const auto& file : files) {
        if (!run_file(file))
            return 1;
    }
    std::printf("fuzz replay: %zu inputs\n", files.size());
    return 0;
}
