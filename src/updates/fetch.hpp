#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include <tl/expected.hpp>

namespace nestlane::updates {

// How the update service is reached: only HTTPS, with the certificates verified against the
// system's (or, in tests, a given CA file), redirects followed only to HTTPS.
struct Connection {
    std::optional<std::filesystem::path> ca_file;
    // A transfer that moves less than a kilobyte a second for this long is given up.
    long stall_seconds = 60;
};

struct Response {
    long status = 0;
    std::string body;
};

// GET with the given Accept header; the body is kept when it is at most `limit` bytes.
tl::expected<Response, std::string> fetch(const std::string& url, const char* accept, const Connection& connection, size_t limit);

// GET into a file of at most `limit` bytes; returns the status (the file holds the body when it
// is 2xx).
tl::expected<long, std::string> download(const std::string& url, const char* accept, const Connection& connection,
    const std::filesystem::path& file, size_t limit);

} // namespace nestlane::updates
