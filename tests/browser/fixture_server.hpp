#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

typedef struct _GTlsCertificate GTlsCertificate;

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

    // Answers https addresses as well: a tunnel asked for (CONNECT host:443) is ended here with
    // this certificate, and the requests inside it are read and answered like the plain ones
    // (their addresses "https://host/path"). The engine must be told to trust the certificate for
    // the host. Without one, tunnels are refused.
    void terminate_tls(GTlsCertificate* certificate);

    // "http://127.0.0.1:PORT", for the proxy settings.
    std::string proxy_address() const;
    // Every address asked for so far, in order ("METHOD address").
    std::vector<std::string> requests() const;
    bool was_requested(const std::string& address) const;
    // The requests so far for one host (any port), in order ("METHOD address"), counting from
    // request number `from` on.
    std::vector<std::string> requests_to(const std::string& host, size_t from = 0) const;
    // The value of one request header (its name in any case) on the last request for an address
    // ("METHOD address"), nullopt when it came without one; no request for it at all is an empty
    // text in `request`.
    struct HeaderSeen {
        std::string request;
        std::optional<std::string> value;
    };
    HeaderSeen header_on(const std::string& method, const std::string& address, const std::string& name) const;
    // Every request so far that carried the header, ("METHOD address", value).
    std::vector<std::pair<std::string, std::string>> requests_with(const std::string& name) const;

private:
    void serve();
    void serve_connection(int connection);
    // Reads one request through `receive`, records it and sends the answer through `send`; a
    // tunnel's target is handed to `tunnel` instead (which answers it).
    struct Channel {
        std::function<long(char*, size_t)> receive;
        std::function<void(const std::string&)> send;
    };
    void answer(const Channel& channel, const std::string& scheme, int connection);
    void answer_tunnel(int connection, const std::string& authority);
    GTlsCertificate* m_certificate = nullptr;

    int m_listener = -1;
    uint16_t m_port = 0;
    std::atomic<bool> m_stopping { false };
    mutable std::mutex m_mutex;
    std::map<std::string, FixturePage> m_pages;
    std::vector<std::string> m_requests;
    std::vector<std::string> m_request_headers; // each request's header lines, as they came
    std::thread m_thread;
};

} // namespace nestlane::testing
