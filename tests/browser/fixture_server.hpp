#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace nestlane::testing {

// One answer of the fixture server.
struct FixturePage {
    int status = 200;
    std::string content_type = "text/html; charset=utf-8";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers; // extra headers, e.g. Location
};

// A tiny plain HTTP proxy on 127.0.0.1 that answers from a table of pages instead of going out.
// Pointing the content webview's network session at it gives fixture sites real host names
// (http://kids.example/) while nothing leaves the machine. Requests arrive in absolute form
// ("GET http://kids.example/page HTTP/1.1"); every connection is answered once and closed.
class FixtureServer {
public:
    FixtureServer();
    ~FixtureServer();
    FixtureServer(const FixtureServer&) = delete;
    FixtureServer& operator=(const FixtureServer&) = delete;

    // `address` is "http://host/path?query" as the browser will ask for it.
    void add(const std::string& address, FixturePage page);
    void add_html(const std::string& address, std::string body) { add(address, FixturePage { 200, "text/html; charset=utf-8", std::move(body), {} }); }
    void add_redirect(const std::string& address, const std::string& target)
    {
        add(address, FixturePage { 302, "text/html", "", { { "Location", target } } });
    }

    // "http://127.0.0.1:PORT", for the proxy settings.
    std::string proxy_address() const;
    // Every address asked for so far, in order ("METHOD address").
    std::vector<std::string> requests() const;
    bool was_requested(const std::string& address) const;
    // The requests so far for one host (any port), in order ("METHOD address"), counting from
    // request number `from` on.
    std::vector<std::string> requests_to(const std::string& host, size_t from = 0) const;

private:
    void serve();
    void serve_connection(int connection);
    void answer(int connection);

    int m_listener = -1;
    uint16_t m_port = 0;
    std::atomic<bool> m_stopping { false };
    mutable std::mutex m_mutex;
    std::map<std::string, FixturePage> m_pages;
    std::vector<std::string> m_requests;
    std::thread m_thread;
};

} // namespace nestlane::testing
