#include "fixture_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

#include <gio/gio.h>

namespace nestlane::testing {

namespace {

const char* reason(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 404:
        return "Not Found";
    default:
        return "Status";
    }
}

void send_all(int connection, const std::string& data)
{
    size_t sent = 0;
    while (sent < data.size()) {
        ssize_t n = ::send(connection, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        sent += static_cast<size_t>(n);
    }
}

std::string lower(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

} // namespace

FixtureServer::FixtureServer()
{
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listener < 0)
        throw std::runtime_error("fixture server: no socket");
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(m_listener, 64) != 0
        || ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("fixture server: cannot listen on 127.0.0.1");
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { serve(); });
}

FixtureServer::~FixtureServer()
{
    m_stopping = true;
    m_thread.join();
    ::close(m_listener);
    if (m_certificate)
        g_object_unref(m_certificate);
}

void FixtureServer::terminate_tls(GTlsCertificate* certificate)
{
    std::lock_guard lock(m_mutex);
    if (m_certificate)
        g_object_unref(m_certificate);
    m_certificate = G_TLS_CERTIFICATE(g_object_ref(certificate));
}

void FixtureServer::serve_connection(int connection)
{
    const Channel plain {
        [&](char* buffer, size_t size) -> long {
            while (!m_stopping) {
                pollfd waiting { connection, POLLIN, 0 };
                int ready = ::poll(&waiting, 1, 50);
                if (ready < 0)
                    return -1;
                if (ready > 0)
                    return static_cast<long>(::recv(connection, buffer, size, 0));
            }
            return -1;
        },
        [&](const std::string& data) { send_all(connection, data); },
    };
    answer(plain, "http", connection);
    ::close(connection);
}

void FixtureServer::answer_tunnel(int connection, const std::string& authority)
{
    GTlsCertificate* certificate = nullptr;
    {
        std::lock_guard lock(m_mutex);
        if (m_certificate)
            certificate = G_TLS_CERTIFICATE(g_object_ref(m_certificate));
    }
    if (!certificate) {
        send_all(connection, "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        return;
    }
    send_all(connection, "HTTP/1.1 200 Connection established\r\n\r\n");
    GSocket* socket = g_socket_new_from_fd(::dup(connection), nullptr);
    GSocketConnection* base = socket ? g_socket_connection_factory_create_connection(socket) : nullptr;
    GIOStream* tls = base ? g_tls_server_connection_new(G_IO_STREAM(base), certificate, nullptr) : nullptr;
    if (tls && g_tls_connection_handshake(G_TLS_CONNECTION(tls), nullptr, nullptr)) {
        GInputStream* in = g_io_stream_get_input_stream(tls);
        GOutputStream* out = g_io_stream_get_output_stream(tls);
        const Channel secure {
            [&](char* buffer, size_t size) -> long { return static_cast<long>(g_input_stream_read(in, buffer, size, nullptr, nullptr)); },
            [&](const std::string& data) { g_output_stream_write_all(out, data.data(), data.size(), nullptr, nullptr, nullptr); },
        };
        // The host of the tunnel names the requests inside it, which come in origin form.
        answer(secure, "https://" + authority.substr(0, authority.rfind(':')), connection);
        g_io_stream_close(tls, nullptr, nullptr);
    }
    for (GObject* object : { G_OBJECT(tls), G_OBJECT(base), G_OBJECT(socket) }) {
        if (object)
            g_object_unref(object);
    }
    g_object_unref(certificate);
}

void FixtureServer::add(const std::string& address, FixturePage page)
{
    std::lock_guard lock(m_mutex);
    m_pages[address] = std::move(page);
}

std::string FixtureServer::proxy_address() const { return "http://127.0.0.1:" + std::to_string(m_port); }

std::vector<std::string> FixtureServer::requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

bool FixtureServer::was_requested(const std::string& address) const
{
    std::lock_guard lock(m_mutex);
    for (const auto& request : m_requests)
        if (request.substr(request.find(' ') + 1) == address)
            return true;
    return false;
}

std::vector<std::string> FixtureServer::requests_to(const std::string& host, size_t from) const
{
    std::lock_guard lock(m_mutex);
    std::vector<std::string> found;
    for (size_t i = from; i < m_requests.size(); ++i) {
        // "GET http://host[:port]/path" for plain requests, "CONNECT host:port" for a tunnel.
        std::string_view target(m_requests[i]);
        target.remove_prefix(target.find(' ') + 1);
        if (auto scheme_end = target.find("://"); scheme_end != std::string_view::npos)
            target.remove_prefix(scheme_end + 3);
        std::string_view authority = target.substr(0, target.find_first_of("/?#"));
        if (auto at = authority.rfind('@'); at != std::string_view::npos)
            authority.remove_prefix(at + 1);
        const std::string_view named = authority.substr(0, authority.find(':'));
        if (named == host)
            found.push_back(m_requests[i]);
    }
    return found;
}

namespace {

std::optional<std::string> header_value(const std::string& block, const std::string& name)
{
    const std::string wanted = lower(name) + ":";
    size_t at = block.find("\r\n");
    while (at != std::string::npos) {
        const size_t start = at + 2;
        const size_t end = block.find("\r\n", start);
        const std::string line = block.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (lower(line.substr(0, wanted.size())) == wanted) {
            std::string value = line.substr(wanted.size());
            while (!value.empty() && value.front() == ' ')
                value.erase(0, 1);
            return value;
        }
        at = end;
    }
    return std::nullopt;
}

} // namespace

FixtureServer::HeaderSeen FixtureServer::header_on(const std::string& method, const std::string& address, const std::string& name) const
{
    std::lock_guard lock(m_mutex);
    const std::string request = method + " " + address;
    for (size_t i = m_requests.size(); i-- > 0;) {
        if (m_requests[i] == request)
            return { request, header_value(m_request_headers[i], name) };
    }
    return {};
}

std::vector<std::pair<std::string, std::string>> FixtureServer::requests_with(const std::string& name) const
{
    std::lock_guard lock(m_mutex);
    std::vector<std::pair<std::string, std::string>> found;
    for (size_t i = 0; i < m_requests.size(); ++i) {
        if (auto value = header_value(m_request_headers[i], name))
            found.emplace_back(m_requests[i], *value);
    }
    return found;
}

void FixtureServer::serve()
{
    // Polls with a short timeout so the destructor can stop the loop without closing the socket
    // under a blocked accept(). Each connection gets a thread of its own: the engine opens
    // connections ahead of need, and one that sends nothing yet must not hold up the others.
    std::vector<std::thread> connections;
    while (!m_stopping) {
        pollfd waiting { m_listener, POLLIN, 0 };
        if (::poll(&waiting, 1, 50) <= 0)
            continue;
        int connection = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            continue;
        connections.emplace_back([this, connection] { serve_connection(connection); });
    }
    for (auto& thread : connections)
        thread.join();
}

void FixtureServer::answer(const Channel& channel, const std::string& scheme, int connection)
{
    std::string request;
    char buffer[4096];
    size_t header_end = std::string::npos;
    while (header_end == std::string::npos) {
        const long n = channel.receive(buffer, sizeof buffer);
        if (n <= 0)
            return;
        request.append(buffer, static_cast<size_t>(n));
        header_end = request.find("\r\n\r\n");
    }
    // Read a request body (a form post) to its end, so closing the socket does not reset it.
    const std::string headers = lower(request.substr(0, header_end));
    const auto length_at = headers.find("\r\ncontent-length:");
    if (length_at != std::string::npos) {
        size_t wanted = std::stoul(headers.substr(length_at + 17));
        while (request.size() < header_end + 4 + wanted) {
            const long n = channel.receive(buffer, sizeof buffer);
            if (n <= 0)
                break;
            request.append(buffer, static_cast<size_t>(n));
        }
    }

    const std::string line = request.substr(0, request.find("\r\n"));
    const auto first_space = line.find(' ');
    const auto second_space = line.find(' ', first_space + 1);
    if (first_space == std::string::npos || second_space == std::string::npos)
        return;
    const std::string method = line.substr(0, first_space);
    std::string target = line.substr(first_space + 1, second_space - first_space - 1);
    // Inside a tunnel the address comes as a path; the tunnel's host completes it.
    if (scheme != "http")
        target = scheme + target;

    FixturePage page { 404, "text/plain", "not found", {} };
    {
        std::lock_guard lock(m_mutex);
        m_requests.push_back(method + " " + target);
        m_request_headers.push_back(request.substr(0, header_end));
        auto found = m_pages.find(target);
        if (found != m_pages.end())
            page = found->second;
    }
    std::string response = "HTTP/1.1 " + std::to_string(page.status) + " " + reason(page.status) + "\r\n";
    response += "Content-Type: " + page.content_type + "\r\n";
    response += "Content-Length: " + std::to_string(page.body.size()) + "\r\n";
    response += "Cache-Control: no-store\r\nConnection: close\r\n";
    for (const auto& [name, value] : page.headers)
        response += name + ": " + value + "\r\n";
    response += "\r\n";
    if (method == "CONNECT" && scheme == "http") {
        answer_tunnel(connection, target);
        return;
    }
    if (method != "HEAD")
        response += page.body;
    channel.send(response);
}

} // namespace nestlane::testing
