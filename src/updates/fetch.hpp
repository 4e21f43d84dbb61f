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
    long timeout_seconds = 300;
};

struct Response {
    long status = 0;
    std::string body;
};

// GET with the given Accept header; the body is kept when it is at most `limit` bytes.
tl::expected<Response, std::string> fetch(const std::string& url, const char* accept, const Connection& connection, size_t limit);

// GET into a file; returns the status (the file holds the body when it is 2xx).
tl::expected<long, std::string> download(const std::string& url, const char* accept, const Connection& connection,
    const std::filesystem::path& file);

} // namespace nestlane::updates
