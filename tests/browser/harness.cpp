#include "harness.hpp"

#include <gtest/gtest.h>

namespace nestlane::testing {

bool run_until(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    bool expired = false;
    guint timer = g_timeout_add(static_cast<guint>(limit.count()), [](gpointer flag) -> gboolean {
        *static_cast<bool*>(flag) = true;
        return G_SOURCE_REMOVE;
    }, &expired);
    while (!done() && !expired)
        g_main_context_iteration(nullptr, TRUE);
    if (!expired)
        g_source_remove(timer);
    return done();
}

nlohmann::ordered_json evaluate(WebKitWebView* view, const std::string& body)
{
    struct Outcome {
        bool finished = false;
        nlohmann::ordered_json value;
    } outcome;
    // The page turns the result into JSON itself: the engine's transfer of objects would lose the
    // order of their members.
    const std::string wrapped = "const result = await (async () => {\n" + body
        + "\n})();\nreturn result === undefined ? 'null' : JSON.stringify(result);";
    webkit_web_view_call_async_javascript_function(view, wrapped.c_str(), static_cast<gssize>(wrapped.size()), nullptr,
        nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            auto* out = static_cast<Outcome*>(data);
            GError* error = nullptr;
            JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
            if (!value) {
                out->value = { { "exception", error ? error->message : "unknown" } };
                g_clear_error(&error);
            } else {
                char* text = jsc_value_is_string(value) ? jsc_value_to_string(value) : nullptr;
                out->value = text ? nlohmann::ordered_json::parse(text, nullptr, false) : nlohmann::ordered_json();
                g_free(text);
                g_object_unref(value);
            }
            out->finished = true;
        },
        &outcome);
    if (!run_until([&] { return outcome.finished; }))
        return { { "exception", "timed out" } };
    return outcome.value;
}

BrowserHarness::BrowserHarness(shell::RecordsPlace records)
    : BrowserHarness(records, [](const std::filesystem::path&) { })
{
}

BrowserHarness::BrowserHarness(shell::RecordsPlace records, const std::function<void(const std::filesystem::path& data)>& prepare)
    : m_data(m_home / "data")
{
    prepare(m_data);
    m_window = shell::MainWindow::create({ m_data, m_home / "cache", records }, m_clock);
    gtk_window_present(m_window->window());
    bool loaded = run_until([&] {
        WebKitWebView* view = m_window->interface_view();
        return !webkit_web_view_is_loading(view) && webkit_web_view_get_uri(view);
    });
    EXPECT_TRUE(loaded) << "the interface page did not load";
    // The interface starts once its page has loaded: it reads the state, draws its first screen
    // and marks the body. Tests begin after that, so its first render does not cross theirs.
    bool started = run_until([&] { return in_interface("return document.body.dataset.ready ?? null;").is_string(); });
    EXPECT_TRUE(started) << "the interface did not start";
}

BrowserHarness::~BrowserHarness()
{
    m_window.reset();
    // Let GTK and WebKit finish tearing the window down before the next test builds one.
    run_until([] { return false; }, std::chrono::milliseconds(50));
}

bool BrowserHarness::load_and_wait(WebKitWebView* view, const std::string& uri)
{
    bool finished = false;
    gulong handler = g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer flag) {
        if (event == WEBKIT_LOAD_FINISHED)
            *static_cast<bool*>(flag) = true;
    }), &finished);
    webkit_web_view_load_uri(view, uri.c_str());
    bool ok = run_until([&] { return finished; });
    g_signal_handler_disconnect(view, handler);
    return ok;
}

} // namespace nestlane::testing
