// The program's own pages come from the nestlane scheme. Threat: a page that could make this
// handler read the file system, or serve something that was not built into the program, could
// replace the interface a parent trusts with one a child wrote. So the handler serves only
// resources compiled into the program, looked up by literal path, only for the host "localhost",
// and every page carries a content security policy that keeps scripts and frames to our own and
// the film embed's origins.

#include "shell/scheme.hpp"

#include <array>
#include <string>
#include <string_view>
#include <utility>

#include "common/config.hpp"

extern "C" GResource* nestlane_resources_get_resource(void);

namespace nestlane::shell {

namespace {

constexpr std::string_view resource_prefix = "/app/nestlane/ui";

const char* content_type_for(std::string_view path)
{
    static constexpr std::array<std::pair<std::string_view, const char*>, 14> types { {
        { ".html", "text/html" },
        { ".css", "text/css" },
        { ".js", "text/javascript" },
        { ".mjs", "text/javascript" },
        { ".json", "application/json" },
        { ".svg", "image/svg+xml" },
        { ".png", "image/png" },
        { ".jpg", "image/jpeg" },
        { ".jpeg", "image/jpeg" },
        { ".webp", "image/webp" },
        { ".ico", "image/x-icon" },
        { ".woff2", "font/woff2" },
        { ".txt", "text/plain" },
        { ".md", "text/plain" },
    } };
    for (const auto& [suffix, type] : types) {
        if (path.ends_with(suffix))
            return type;
    }
    return "application/octet-stream";
}

// The header list replaces the response's own headers, so the content type goes into it as well;
// without it WebKit refuses our scripts and style sheets under "nosniff".
void finish(WebKitURISchemeRequest* request, GBytes* body, guint status, const char* reason, const char* type)
{
    GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
    WebKitURISchemeResponse* response
        = webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(body)));
    webkit_uri_scheme_response_set_status(response, status, reason);
    webkit_uri_scheme_response_set_content_type(response, type);
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Security-Policy", std::string(config::content_security_policy).c_str());
    soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
    soup_message_headers_set_content_type(headers, type, nullptr);
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
}

void handle_request(WebKitURISchemeRequest* request, gpointer)
{
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    std::string path = webkit_uri_scheme_request_get_path(request) ? webkit_uri_scheme_request_get_path(request) : "";
    GBytes* body = nullptr;
    if (is_own_origin_address(uri)) {
        if (path.empty() || path == "/")
            path = "/index.html";
        std::string resource = std::string(resource_prefix) + path;
        body = g_resource_lookup_data(nestlane_resources_get_resource(), resource.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
    }
    if (!body) {
        GBytes* empty = g_bytes_new_static("", 0);
        finish(request, empty, 404, "Not Found", "text/plain");
        g_bytes_unref(empty);
        return;
    }
    finish(request, body, 200, "OK", content_type_for(path));
    g_bytes_unref(body);
}

} // namespace

bool is_own_origin_address(const char* uri)
{
    if (!uri)
        return false;
    GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr);
    if (!parsed)
        return false;
    const char* host = g_uri_get_host(parsed);
    bool own = g_strcmp0(g_uri_get_scheme(parsed), std::string(config::asset_scheme).c_str()) == 0 && host
        && g_ascii_strcasecmp(host, std::string(config::asset_host).c_str()) == 0 && g_uri_get_port(parsed) == -1
        && !g_uri_get_userinfo(parsed);
    g_uri_unref(parsed);
    return own;
}

void register_own_scheme(WebKitWebContext* context)
{
    // The default context outlives every window (tests build many); each context registers once.
    static constexpr const char* registered = "nestlane-own-scheme";
    if (g_object_get_data(G_OBJECT(context), registered))
        return;
    g_object_set_data(G_OBJECT(context), registered, GINT_TO_POINTER(1));
    const std::string scheme(config::asset_scheme);
    webkit_web_context_register_uri_scheme(context, scheme.c_str(), handle_request, nullptr, nullptr);
    // Secure, so the film player page may frame the HTTPS embed without mixed-content blocking.
    webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context), scheme.c_str());
}

std::string shell_script(std::string_view name, std::string_view placeholder, std::string_view value)
{
    const std::string path = "/app/nestlane/shell/" + std::string(name);
    GBytes* bytes = g_resources_lookup_data(path.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
    g_assert(bytes);
    gsize size = 0;
    const auto* start = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    std::string source(start, size);
    g_bytes_unref(bytes);
    auto at = source.find(placeholder);
    g_assert(at != std::string::npos);
    source.replace(at, placeholder.size(), value);
    return source;
}

} // namespace nestlane::shell
