// The content webview's web process extension: it asks YouTube for its Restricted Mode on every
// request the content webview's pages make to YouTube's hosts, by setting the request header
// YouTube documents for it. It runs in each of the content webview's web processes and in no
// other (the interface webview has a web context of its own without it).
//
// Threat: a page that could drop or change the header (its own fetch headers, a redirect, a
// worker) would turn the filter off. So the header is set here, after the page has had its say,
// on every request including each hop of a redirect, and replaces any value the page gave. The
// page cannot reach this code: it reads nothing of the page and takes its setting only from the
// program, at the process's start and on each change. Workers that run without a page (service
// and shared workers) have no request hook here; the shell turns both off in the content webview.

#include <atomic>
#include <string>
#include <string_view>

#include <webkit/webkit-web-process-extension.h>

#include "common/config.hpp"

namespace {

enum class Mode : int {
    Strict,
    Moderate,
    Off,
};

// Until the program says otherwise, strict: a process whose setting did not arrive keeps the
// filter on.
std::atomic<Mode> mode { Mode::Strict };

constexpr const char* header_name = "YouTube-Restrict";

Mode mode_from(GVariant* value)
{
    if (!value || !g_variant_is_of_type(value, G_VARIANT_TYPE_STRING))
        return Mode::Strict;
    const std::string_view name = g_variant_get_string(value, nullptr);
    if (name == "moderate")
        return Mode::Moderate;
    if (name == "off")
        return Mode::Off;
    return Mode::Strict;
}

bool is_youtube_host(const char* address)
{
    if (!address)
        return false;
    GUri* uri = g_uri_parse(address, G_URI_FLAGS_NONE, nullptr);
    if (!uri)
        return false;
    const char* scheme = g_uri_get_scheme(uri);
    const char* raw_host = g_uri_get_host(uri);
    bool found = false;
    if (scheme && raw_host && (g_ascii_strcasecmp(scheme, "http") == 0 || g_ascii_strcasecmp(scheme, "https") == 0)) {
        std::string host = raw_host;
        for (char& c : host)
            c = g_ascii_tolower(c);
        // A fully qualified spelling ("www.youtube.com.") is the same host.
        if (host.size() > 1 && host.back() == '.')
            host.pop_back();
        for (std::string_view known : nestlane::config::youtube_restrict_hosts)
            found = found || host == known;
    }
    g_uri_unref(uri);
    return found;
}

gboolean on_send_request(WebKitWebPage*, WebKitURIRequest* request, WebKitURIResponse*, gpointer)
{
    const Mode now = mode.load();
    if (now == Mode::Off || !is_youtube_host(webkit_uri_request_get_uri(request)))
        return FALSE;
    SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request);
    if (headers)
        soup_message_headers_replace(headers, header_name, now == Mode::Moderate ? "Moderate" : "Strict");
    return FALSE;
}

void on_page_created(WebKitWebProcessExtension*, WebKitWebPage* page, gpointer)
{
    g_signal_connect(page, "send-request", G_CALLBACK(on_send_request), nullptr);
}

void on_message(WebKitWebProcessExtension*, WebKitUserMessage* message, gpointer)
{
    if (g_strcmp0(webkit_user_message_get_name(message), nestlane::config::youtube_restrict_message) == 0)
        mode.store(mode_from(webkit_user_message_get_parameters(message)));
}

} // namespace

extern "C" G_MODULE_EXPORT void webkit_web_process_extension_initialize_with_user_data(
    WebKitWebProcessExtension* extension, GVariant* user_data)
{
    mode.store(mode_from(user_data));
    g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
    g_signal_connect(extension, "user-message-received", G_CALLBACK(on_message), nullptr);
}
