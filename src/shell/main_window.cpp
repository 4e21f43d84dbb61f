#include "shell/main_window.hpp"

#include "shell/bus_records.hpp"
#include "shell/rendering.hpp"

#include "common/config.hpp"
#include "shell/background.hpp"
#include "shell/bridge.hpp"
#include "shell/child_guards.hpp"
#include "shell/document_filter.hpp"
#include "rules/document_filter.hpp"
#include "shell/layout_widget.hpp"
#include "shell/main_thread.hpp"
#include "shell/scheme.hpp"

namespace nestlane::shell {

namespace {

std::string text(std::string_view view) { return std::string(view); }

void refuse_download(WebKitNetworkSession*, WebKitDownload* download, gpointer)
{
    webkit_download_cancel(download);
}

gboolean deny_permission(WebKitWebView*, WebKitPermissionRequest* request, gpointer)
{
    webkit_permission_request_deny(request);
    return TRUE;
}

// No print dialog: handling the signal without doing anything keeps WebKit from showing one.
gboolean refuse_print(WebKitWebView*, WebKitPrintOperation*, gpointer) { return TRUE; }

// The interface asks its questions in its own dialog, in its own language; the engine's dialog,
// whose buttons follow the system's language, never shows over it. Handled without an answer, an
// alert shows nothing, a confirmation answers no and a prompt answers nothing.
gboolean refuse_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer)
{
    if (webkit_script_dialog_get_dialog_type(dialog) == WEBKIT_SCRIPT_DIALOG_CONFIRM)
        webkit_script_dialog_confirm_set_confirmed(dialog, FALSE);
    return TRUE;
}

// Marks the content webview's current main-frame load as refused at one of its redirects.
constexpr const char* refused_load_key = "nestlane-refused-load";

// The last redirect hop of the current load that the rules refuse. When the document filter
// stops a redirect, the engine names the address that redirected, not the hop it stopped.
constexpr const char* refused_hop_key = "nestlane-refused-hop";

// The address the core last asked the content webview to load, until a page commits.
constexpr const char* core_load_key = "nestlane-core-load";

// The last address asked for again after the document filter of an older list stopped it.
constexpr const char* retried_key = "nestlane-retried";

// The script world in which the program pauses and resumes a page's media.
constexpr const char* media_world = "nestlane-media";

// WebKit's "blocked by a content blocker" (WebKitPolicyError has no name for it in this version).
constexpr int content_blocker_error = 104;

// While a main-frame load is provisional, the address the page had when it started. The engine
// reports a redirect's new address as the view's address before anything of it is shown; the
// address watcher must look at the page on screen, or a redirect refused at its response would be
// reported a second time (and sent home) whenever a watcher round falls inside that window.
constexpr const char* shown_address_key = "nestlane-shown-address";

const char* request_uri(WebKitPolicyDecision* decision)
{
    auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
    return webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
}

// Lets the engine go ahead with what it asked about, or stops it.
void decide(WebKitPolicyDecision* decision, bool proceed)
{
    if (proceed)
        webkit_policy_decision_use(decision);
    else
        webkit_policy_decision_ignore(decision);
}

// A response the server marks as an attachment is a download even when the engine could show
// its type; once the policy is decided here, the engine no longer makes that distinction itself.
bool is_attachment(WebKitResponsePolicyDecision* decision)
{
    SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(webkit_response_policy_decision_get_response(decision));
    char* disposition = nullptr;
    if (!headers || !soup_message_headers_get_content_disposition(headers, &disposition, nullptr))
        return false;
    const bool attachment = g_ascii_strcasecmp(disposition, "attachment") == 0;
    g_free(disposition);
    return attachment;
}

// The interface webview shows the program's own pages and nothing else: no other origin, no new
// window, no download. Its pages hold the command bridge, so a foreign page there would be able
// to talk to the core.
gboolean decide_interface_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer)
{
    switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION:
        decide(decision, is_own_origin_address(request_uri(decision)));
        return TRUE;
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
        webkit_policy_decision_ignore(decision);
        return TRUE;
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE:
        decide(decision, webkit_response_policy_decision_is_mime_type_supported(WEBKIT_RESPONSE_POLICY_DECISION(decision)));
        return TRUE;
    }
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

// Every top-level navigation of the content webview is judged by the core. The engine asks about
// sub-frames as well without saying which frame a navigation is for, so a web address that would
// be blocked goes on to its response, where the engine does tell whether it is the main frame's
// document; there it is judged for good. New windows are never made, and anything the engine
// sends as a download is refused.
gboolean decide_content_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data)
{
    App& app = static_cast<MainWindow*>(data)->app();
    switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
        const char* uri = request_uri(decision);
        // Without a document filter in force, a refused web address may not go on to its response
        // in the hope that it is a sub-frame's: it would be requested before anything stopped it.
        const bool strict = static_cast<MainWindow*>(data)->document_filter_strict();
        bool proceed = app.on_navigation(uri, strict ? App::FrameKnown::Main : App::FrameKnown::No);
        // Judging may have put a new filter in force (a host an administrator has just closed),
        // and with no stand-in ready the engine has none for a moment: judged strictly, then.
        if (proceed && !strict && static_cast<MainWindow*>(data)->document_filter_strict())
            proceed = app.on_navigation(uri, App::FrameKnown::Main);
        WebKitNavigationAction* action
            = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        if (proceed && webkit_navigation_action_is_redirect(action) && !app.allows(uri))
            g_object_set_data_full(G_OBJECT(view), refused_hop_key, g_strdup(uri), g_free);
        decide(decision, proceed);
        return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
        webkit_policy_decision_ignore(decision);
        app.on_new_window(request_uri(decision));
        return TRUE;
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
        auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
        if (!webkit_response_policy_decision_is_mime_type_supported(response) || is_attachment(response)) {
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
        if (webkit_response_policy_decision_is_main_frame_main_resource(response)) {
            // A load refused at one of its redirects ends here, already reported.
            if (g_object_get_data(G_OBJECT(view), refused_load_key)) {
                webkit_policy_decision_ignore(decision);
                return TRUE;
            }
            const char* uri = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response));
            if (!app.on_navigation(uri ? uri : "", App::FrameKnown::Main)) {
                webkit_policy_decision_ignore(decision);
                return TRUE;
            }
        }
        webkit_policy_decision_use(decision);
        return TRUE;
    }
    }
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

// A scripted window (window.open) reaches the "create" signal without a new-window policy
// decision; it goes through the same new-window handler as a link with a target of its own, so
// a permitted one opens in place and a refused one is reported. No view is ever returned.
GtkWidget* create_content_window(WebKitWebView*, WebKitNavigationAction* action, gpointer data)
{
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    static_cast<MainWindow*>(data)->app().on_new_window(uri ? uri : "");
    return nullptr;
}

// The address of the page the view has committed to. The view's own address already names a load
// that has only been asked for, so a load that finishes just after the next one was requested
// would otherwise be reported as the next page having loaded.
const char* committed_address(WebKitWebView* view)
{
    WebKitBackForwardListItem* item = webkit_back_forward_list_get_current_item(webkit_web_view_get_back_forward_list(view));
    return item ? webkit_back_forward_list_item_get_uri(item) : webkit_web_view_get_uri(view);
}

// A top-level document the document filter stopped: no request has left for it. It is reported
// like a refusal of the policy, and the page on screen stays as it was (no engine error page).
gboolean content_load_failed(WebKitWebView* view, WebKitLoadEvent, const char* failing_uri, GError* error, gpointer data)
{
    if (!error || error->domain != WEBKIT_POLICY_ERROR || error->code != content_blocker_error)
        return FALSE;
    App& app = static_cast<MainWindow*>(data)->app();
    std::string target = failing_uri ? failing_uri : "";
    const auto* hop = static_cast<const char*>(g_object_get_data(G_OBJECT(view), refused_hop_key));
    const bool redirected = hop != nullptr;
    if (hop && app.allows(target))
        target = hop;
    const bool reported = g_object_get_data(G_OBJECT(view), refused_load_key) != nullptr;
    g_object_set_data(G_OBJECT(view), refused_hop_key, nullptr);
    g_object_set_data(G_OBJECT(view), refused_load_key, nullptr);
    if (reported)
        return TRUE;
    // A page the core loaded itself (the watcher's way back to a page whose site has just been
    // removed) is the core's own doing; it has reported what it found already.
    const auto* own = static_cast<const char*>(g_object_get_data(G_OBJECT(view), core_load_key));
    const bool own_load = own && target == own && !redirected;
    g_object_set_data(G_OBJECT(view), core_load_key, nullptr);
    if (own_load)
        return TRUE;
    if (app.allows(target)) {
        // Stopped by the filter of a list that has changed since (a site saved a moment ago):
        // nothing was sent, so the page is asked for again, once, under the new filter.
        const auto* retried = static_cast<const char*>(g_object_get_data(G_OBJECT(view), retried_key));
        if (!retried || target != retried) {
            g_object_set_data_full(G_OBJECT(view), retried_key, g_strdup(target.c_str()), g_free);
            static_cast<MainWindow*>(data)->load(target);
        }
        return TRUE;
    }
    app.on_navigation(target, App::FrameKnown::Main);
    return TRUE;
}

void content_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data)
{
    if (event == WEBKIT_LOAD_STARTED || event == WEBKIT_LOAD_COMMITTED)
        g_object_set_data(G_OBJECT(view), refused_hop_key, nullptr);
    if (event == WEBKIT_LOAD_COMMITTED || event == WEBKIT_LOAD_FINISHED) {
        g_object_set_data(G_OBJECT(view), retried_key, nullptr);
        g_object_set_data(G_OBJECT(view), core_load_key, nullptr);
    }
    if (event == WEBKIT_LOAD_STARTED) {
        // A load the core asked for is only its own while it is the one starting.
        const auto* own = static_cast<const char*>(g_object_get_data(G_OBJECT(view), core_load_key));
        const char* starting = webkit_web_view_get_uri(view);
        if (own && (!starting || std::string_view(own) != starting))
            g_object_set_data(G_OBJECT(view), core_load_key, nullptr);
        g_object_set_data(G_OBJECT(view), refused_load_key, nullptr);
        g_object_set_data_full(G_OBJECT(view), shown_address_key, g_strdup(committed_address(view)), g_free);
    } else if (event == WEBKIT_LOAD_COMMITTED || event == WEBKIT_LOAD_FINISHED) {
        g_object_set_data(G_OBJECT(view), shown_address_key, nullptr);
    }
    if (event == WEBKIT_LOAD_REDIRECTED) {
        // A server redirect of the main frame's document. The engine asked about the new address
        // without saying which frame it was for, so a blocked web address went on; this signal
        // only ever speaks of the main frame, so the address is judged here for good. Without
        // this a chain through an unsaved site that ends on a saved page would pass unreported.
        // Stopping the load here does not work once the engine has moved the load to a new web
        // process for the other site, so the refused load runs on to its response, which the
        // response stage then refuses without a second report.
        const char* uri = webkit_web_view_get_uri(view);
        if (!g_object_get_data(G_OBJECT(view), refused_load_key)
            && !static_cast<MainWindow*>(data)->app().on_navigation(uri ? uri : "", App::FrameKnown::Main))
            g_object_set_data(G_OBJECT(view), refused_load_key, GINT_TO_POINTER(1));
        return;
    }
    if (event != WEBKIT_LOAD_STARTED && event != WEBKIT_LOAD_FINISHED)
        return;
    const char* uri = event == WEBKIT_LOAD_STARTED ? webkit_web_view_get_uri(view) : committed_address(view);
    static_cast<MainWindow*>(data)->app().on_page_load(
        uri ? uri : "", event == WEBKIT_LOAD_STARTED ? LoadPhase::Started : LoadPhase::Finished);
}

// The content webview's one script: it tidies the search front end's result pages.
WebKitUserScript* search_page_script()
{
    const std::string source = shell_script("search_page.js", "@SEARCH_HTML_HOST@", config::search_html_host);
    return webkit_user_script_new(
        source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
}

// False when this engine has no such feature.
bool disable_feature(WebKitSettings* settings, const char* identifier)
{
    bool found = false;
    WebKitFeatureList* features = webkit_settings_get_all_features();
    for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
        WebKitFeature* feature = webkit_feature_list_get(features, i);
        if (g_str_equal(webkit_feature_get_identifier(feature), identifier)) {
            webkit_settings_set_feature_enabled(settings, feature, FALSE);
            found = true;
        }
    }
    webkit_feature_list_unref(features);
    return found;
}

// The content extension's module.
constexpr const char* content_extension_module = "nestlane-content.so";

// Where the content extension is: web-extensions/ beside the program (the release tarball, and
// the build tree), or the installed folder. A program of the build tree that lives elsewhere in
// it (a test) takes the one the build made. Nothing the account at the keyboard could write is
// looked at for an installed program.
std::string content_extension_folder()
{
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    std::vector<std::filesystem::path> candidates;
    if (!error)
        candidates.push_back(program.parent_path() / "web-extensions");
    candidates.emplace_back(NESTLANE_EXTENSIONS_INSTALLED);
    const std::string build_tree = std::string(NESTLANE_BUILD_TREE) + "/";
    if (!error && program.string().starts_with(build_tree))
        candidates.emplace_back(NESTLANE_EXTENSIONS_BUILT);
    for (const auto& folder : candidates) {
        if (std::filesystem::is_regular_file(folder / content_extension_module, error))
            return folder.string();
    }
    return {};
}

// Each new web process of the content webview starts with the Restricted Mode of the moment.
void initialize_content_extension(WebKitWebContext* context, gpointer data)
{
    const auto mode = static_cast<MainWindow*>(data)->youtube_restrict();
    webkit_web_context_set_web_process_extensions_initialization_user_data(
        context, g_variant_new_string(std::string(youtube_restrict_name(mode)).c_str()));
}

void follow_system_languages(WebKitWebContext* context)
{
    std::vector<std::string> languages = system_languages();
    std::vector<const char*> list;
    for (const auto& tag : languages)
        list.push_back(tag.c_str());
    list.push_back(nullptr);
    if (!languages.empty())
        webkit_web_context_set_preferred_languages(context, list.data());
}

// The engine keeps a text widget inside each webview only to read the toolkit's key bindings off
// the key events it forwards to it. GTK lets that widget take the keyboard focus (Tab from a
// page's last link lands there and stays) and shows it to screen readers as a nameless text
// field. It needs neither: forwarded events reach it without the focus.
void keep_key_binding_field_out(WebKitWebView* view)
{
    for (GtkWidget* child = gtk_widget_get_first_child(GTK_WIDGET(view)); child; child = gtk_widget_get_next_sibling(child)) {
        if (!GTK_IS_TEXT_VIEW(child) && !GTK_IS_TEXT(child))
            continue;
        // can-focus keeps the focus away; focusable is what the accessibility tree reports.
        gtk_widget_set_can_focus(child, FALSE);
        gtk_widget_set_focusable(child, FALSE);
        gtk_accessible_update_state(GTK_ACCESSIBLE(child), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
    }
}

WebKitWebView* new_web_view(WebKitWebContext* context, WebKitNetworkSession* session, WebKitUserContentManager* manager)
{
    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
        "network-session", session, "user-content-manager", manager, nullptr));
    WebKitSettings* settings = webkit_web_view_get_settings(view);
    keep_developer_extras_off(view);
    keep_key_binding_field_out(view);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    webkit_settings_set_enable_write_console_messages_to_stdout(settings, FALSE);
    g_signal_connect(view, "permission-request", G_CALLBACK(deny_permission), nullptr);
    g_signal_connect(view, "print", G_CALLBACK(refuse_print), nullptr);
    return view;
}

WebKitNetworkSession* new_session(const WindowPaths& paths, std::string_view folder)
{
    auto data = (paths.data_directory / folder).string();
    auto cache = (paths.cache_directory / folder).string();
    WebKitNetworkSession* session = webkit_network_session_new(data.c_str(), cache.c_str());
    g_signal_connect(session, "download-started", G_CALLBACK(refuse_download), nullptr);
    return session;
}

} // namespace

std::unique_ptr<MainWindow> MainWindow::create(const WindowPaths& paths, const Clock& clock)
{
    std::unique_ptr<MainWindow> window(new MainWindow());
    window->build(paths, clock);
    return window;
}

void MainWindow::build(const WindowPaths& paths, const Clock& clock)
{
    MainThread::remember_current();
    std::unique_ptr<BusRecords> service_records;
    if (paths.records == RecordsPlace::Service) {
        service_records = std::make_unique<BusRecords>(paths.data_directory);
        service_records->start_reading();
    }
    // The two webviews have web contexts of their own: the content webview's processes load the
    // content extension, the interface's never do. Both serve the program's own pages, and both
    // webviews' pages (navigator.language, Accept-Language) follow the system's languages.
    WebKitWebContext* interface_context = webkit_web_context_get_default();
    m_content_context = webkit_web_context_new();
    for (WebKitWebContext* context : { interface_context, m_content_context }) {
        register_own_scheme(context);
        follow_system_languages(context);
    }
    // The extension's folder must be known before the context starts its first web process.
    const std::string extensions = content_extension_folder();
    // Without it YouTube would open with no Restricted Mode at all: its hosts are shut instead
    // (see filter_rules), so a broken install shows as YouTube not loading.
    m_youtube_unguarded = extensions.empty();
    if (m_youtube_unguarded)
        g_critical("The content extension (%s) is missing: YouTube's Restricted Mode cannot be asked for, so YouTube stays shut",
            content_extension_module);
    else
        webkit_web_context_set_web_process_extensions_directory(m_content_context, extensions.c_str());
    g_signal_connect(m_content_context, "initialize-web-process-extensions", G_CALLBACK(initialize_content_extension), this);

    WebKitNetworkSession* interface_session = new_session(paths, config::interface_folder);
    WebKitUserContentManager* interface_manager = webkit_user_content_manager_new();
    install_bridge(interface_manager, *this);
    m_interface_view = new_web_view(interface_context, interface_session, interface_manager);
    g_signal_connect(m_interface_view, "decide-policy", G_CALLBACK(decide_interface_policy), nullptr);
    g_signal_connect(m_interface_view, "script-dialog", G_CALLBACK(refuse_script_dialog), nullptr);
    // The interface's own picture picker (behind the PIN) keeps the engine's file chooser.
    guard_context_menu(m_interface_view, MenuOwner::Interface);
    // The interface is a few flat screens: its web process paints them in software, which spares it
    // setting up a GL context (on a machine without a graphics processor, emulated OpenGL) and about
    // sixty megabytes. The content webview keeps accelerated compositing where there is a graphics
    // processor, for the sites' video, 3D and WebGL.
    webkit_settings_set_hardware_acceleration_policy(
        webkit_web_view_get_settings(m_interface_view), WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    // The interface's web process starts now, while the rest of the window is built; the content
    // webview's comes after it, so that the home screen does not wait behind a blank page.
    webkit_web_view_load_uri(m_interface_view, text(config::interface_page).c_str());
    // The core reads its records while that process starts (the page asks for them only once it
    // runs): an installed copy's first call may have to wait for the bus to start the records
    // service.
    if (service_records)
        m_app = std::make_unique<App>(std::move(service_records), *this, clock);
    else
        m_app = std::make_unique<App>(paths.data_directory, *this, clock);
    g_object_unref(interface_manager);
    g_object_unref(interface_session);

    WebKitNetworkSession* content_session = new_session(paths, config::websites_folder);
    webkit_cookie_manager_set_accept_policy(
        webkit_network_session_get_cookie_manager(content_session), WEBKIT_COOKIE_POLICY_ACCEPT_NO_THIRD_PARTY);
    WebKitUserContentManager* content_manager = webkit_user_content_manager_new();
    WebKitUserScript* script = search_page_script();
    webkit_user_content_manager_add_script(content_manager, script);
    webkit_user_script_unref(script);
    m_content_view = new_web_view(m_content_context, content_session, content_manager);
    // The handlers are in place before the first load.
    g_signal_connect(m_content_view, "decide-policy", G_CALLBACK(decide_content_policy), this);
    g_signal_connect(m_content_view, "load-changed", G_CALLBACK(content_load_changed), this);
    g_signal_connect(m_content_view, "load-failed", G_CALLBACK(content_load_failed), this);
    guard_context_menu(m_content_view, MenuOwner::Content);
    refuse_file_chooser(m_content_view);
    refuse_dropped_files(m_content_view);
    // No page comes back from the back/forward cache unjudged: a step through history loads its
    // page again, through the document filter and the policy, so a site removed meanwhile stays
    // out.
    webkit_settings_set_enable_page_cache(webkit_web_view_get_settings(m_content_view), FALSE);
    // Without a graphics processor, accelerated compositing would run on emulated OpenGL: the first
    // page then waits for a GL context and every frame costs more than painting in software. Sites
    // keep WebGL and video either way.
    if (!has_graphics_processor())
        webkit_settings_set_hardware_acceleration_policy(
            webkit_web_view_get_settings(m_content_view), WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    // A click on a link makes the engine open a connection to the link's host at once, before
    // anything is decided (over https with a TLS hello naming the host). The filter stops the
    // request, but that connection would still tell an unsaved site of the child; without the
    // link preconnect feature it is not opened.
    disable_feature(webkit_web_view_get_settings(m_content_view), "LinkPreconnect");
    // Service workers and shared workers fetch without a page, so the content extension cannot
    // set YouTube's header on their requests, and a service worker would answer the page's own
    // requests with them. Sites work without either (they are optional to a page).
    // An engine that cannot turn one of them off keeps YouTube shut, as a missing extension does.
    for (const char* feature : { "ServiceWorkers", "SharedWorker" }) {
        if (!disable_feature(webkit_web_view_get_settings(m_content_view), feature)) {
            g_critical("This WebKit has no feature %s to turn off, so YouTube stays shut", feature);
            m_youtube_unguarded = true;
        }
    }
    m_document_filter = std::make_unique<DocumentFilter>(
        content_manager, paths.cache_directory / "document-filters", filter_rules(document_filter_rules({}, SearchSwitch::Off)));
    m_document_filter->set(filter_rules(m_app->document_filter()));
    g_signal_connect(m_content_view, "create", G_CALLBACK(create_content_window), this);
    // A pop-up a script opens without a click must reach the new-window handler as well, to be
    // opened in place or reported; the engine would otherwise drop it without a word.
    webkit_settings_set_javascript_can_open_windows_automatically(webkit_web_view_get_settings(m_content_view), TRUE);
    g_object_unref(content_manager);
    g_object_unref(content_session);

    m_window = GTK_WINDOW(gtk_window_new());
    gtk_window_set_title(m_window, text(config::product_name).c_str());
    gtk_window_set_default_size(m_window, config::window_width, config::window_height);
    gtk_widget_set_size_request(GTK_WIDGET(m_window), config::window_min_width, config::window_min_height);
    m_layout = NESTLANE_LAYOUT(layout_new(GTK_WIDGET(m_interface_view), GTK_WIDGET(m_content_view)));
    gtk_window_set_child(m_window, GTK_WIDGET(m_layout));
    shut_gtk_inspector(m_window);

    g_object_add_weak_pointer(G_OBJECT(m_window), reinterpret_cast<gpointer*>(&m_window));
    g_object_add_weak_pointer(G_OBJECT(m_layout), reinterpret_cast<gpointer*>(&m_layout));
    g_object_add_weak_pointer(G_OBJECT(m_interface_view), reinterpret_cast<gpointer*>(&m_interface_view));
    g_object_add_weak_pointer(G_OBJECT(m_content_view), reinterpret_cast<gpointer*>(&m_content_view));

    // F6 moves the keyboard between the strip and the page below it, as in other browsers: the
    // strip's controls go round among themselves on Tab, and a child on the keyboard alone needs a
    // way into the page (to scroll it, follow its links) and back to Home.
    GtkEventController* keys = gtk_event_controller_key_new();
    gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
    g_signal_connect(keys, "key-pressed", G_CALLBACK(+[](GtkEventControllerKey*, guint key, guint, GdkModifierType, gpointer self) -> gboolean {
        auto* window = static_cast<MainWindow*>(self);
        if (key != GDK_KEY_F6 || window->m_app->interface_full() || !window->m_interface_view || !window->m_content_view)
            return FALSE;
        GtkWidget* content = GTK_WIDGET(window->m_content_view);
        GtkWidget* focus = gtk_window_get_focus(window->m_window);
        const bool in_page = focus && (focus == content || gtk_widget_is_ancestor(focus, content));
        gtk_widget_grab_focus(in_page ? GTK_WIDGET(window->m_interface_view) : content);
        return TRUE;
    }), this);
    gtk_widget_add_controller(GTK_WIDGET(m_window), keys);

    g_signal_connect(m_window, "close-request", G_CALLBACK(+[](GtkWindow*, gpointer self) -> gboolean {
        static_cast<MainWindow*>(self)->app().window_closing();
        return FALSE;
    }), this);
    g_signal_connect(m_window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
        static_cast<MainWindow*>(self)->app().window_closing();
    }), this);
    g_signal_connect(m_window, "notify::is-active", G_CALLBACK(+[](GObject* window, GParamSpec*, gpointer self) {
        static_cast<MainWindow*>(self)->app().window_focus_changed(gtk_window_is_active(GTK_WINDOW(window)));
    }), this);
    // Every allocation of the layout widget places both webviews for the window's current logical
    // size; a resize or a change of scale also re-applies the arrangement through the core.
    for (const char* property : { "notify::default-width", "notify::default-height", "notify::scale-factor" }) {
        g_signal_connect(m_window, property, G_CALLBACK(+[](GObject*, GParamSpec*, gpointer self) {
            static_cast<MainWindow*>(self)->app().window_resized();
        }), this);
    }

    webkit_web_view_load_uri(m_content_view, "about:blank");
    apply_layout(m_app->interface_full());
    m_background = std::make_unique<BackgroundThreads>(*m_app, *this);
}

MainWindow::~MainWindow()
{
    // The threads first: they use the core and the webviews.
    if (m_background)
        m_background->stop();
    // Tasks still queued for the main loop must not run once the core is gone.
    m_lifetime.reset();
    // A last tick may have counted time after the window closed; it is kept as well.
    if (m_app)
        m_app->window_closing();
    if (m_content_view)
        g_signal_handlers_disconnect_by_data(m_content_view, this);
    if (m_interface_view)
        remove_bridge(webkit_web_view_get_user_content_manager(m_interface_view));
    // The window normally is gone already (closed by the user); destroy it here otherwise.
    if (m_window) {
        g_signal_handlers_disconnect_by_data(m_window, this);
        g_object_remove_weak_pointer(G_OBJECT(m_window), reinterpret_cast<gpointer*>(&m_window));
        gtk_window_destroy(m_window);
    }
    for (auto** pointer : { reinterpret_cast<gpointer*>(&m_interface_view), reinterpret_cast<gpointer*>(&m_content_view),
             reinterpret_cast<gpointer*>(&m_layout) }) {
        if (*pointer)
            g_object_remove_weak_pointer(G_OBJECT(*pointer), pointer);
    }
    // The webview holds the context too, for as long as it lives.
    if (m_content_context) {
        g_signal_handlers_disconnect_by_data(m_content_context, this);
        g_object_unref(m_content_context);
    }
}

Platform::Failure MainWindow::set_theme(const std::string& theme)
{
    GtkSettings* settings = gtk_settings_get_default();
    if (theme == "dark" || theme == "light")
        g_object_set(settings, "gtk-application-prefer-dark-theme", theme == "dark", nullptr);
    else if (theme == "system")
        gtk_settings_reset_property(settings, "gtk-application-prefer-dark-theme");
    else
        return "unknown theme: " + theme;
    return std::nullopt;
}

bool MainWindow::announce(const std::string& text)
{
#if GTK_CHECK_VERSION(4, 14, 0)
    if (!m_window)
        return false;
    gtk_accessible_announce(GTK_ACCESSIBLE(m_window), text.c_str(), GTK_ACCESSIBLE_ANNOUNCEMENT_PRIORITY_MEDIUM);
    m_last_announcement = text;
    return true;
#else
    (void)text;
    return false;
#endif
}

// Loads and scripts of the content webview wait until the document filter for the current list
// is in force, so a page of a site just added is not stopped by the filter of the list before.
Platform::Failure MainWindow::load(std::string_view url)
{
    return MainThread::run([&]() -> Failure {
        if (!m_content_view)
            return "the content webview is gone";
        m_document_filter->when_in_force([this, alive = std::weak_ptr<int>(m_lifetime), address = text(url)] {
            if (alive.expired() || !m_content_view)
                return;
            g_object_set_data_full(G_OBJECT(m_content_view), core_load_key, g_strdup(address.c_str()), g_free);
            webkit_web_view_load_uri(m_content_view, address.c_str());
        });
        return std::nullopt;
    });
}

void MainWindow::set_youtube_restrict(YoutubeRestrict mode)
{
    MainThread::run([&] {
        m_youtube_restrict = mode;
        // Processes running now hear of it at once; the ones started later get it at their start.
        if (m_content_context)
            webkit_web_context_send_message_to_all_extensions(m_content_context,
                webkit_user_message_new(config::youtube_restrict_message, g_variant_new_string(std::string(youtube_restrict_name(mode)).c_str())));
    });
}

void MainWindow::set_document_filter(std::string rules)
{
    MainThread::run([&] {
        if (m_document_filter)
            m_document_filter->set(filter_rules(rules));
    });
}

std::string MainWindow::filter_rules(const std::string& rules) const
{
    if (!m_youtube_unguarded)
        return rules;
    return with_hosts_shut(rules, config::youtube_restrict_hosts);
}

bool MainWindow::document_filter_in_force() const { return m_document_filter && m_document_filter->in_force(); }

bool MainWindow::document_filter_strict() const { return !m_document_filter || m_document_filter->strict(); }

std::optional<std::string> MainWindow::current_url()
{
    return MainThread::run([&]() -> std::optional<std::string> {
        if (!m_content_view)
            return std::nullopt;
        const auto* shown = static_cast<const char*>(g_object_get_data(G_OBJECT(m_content_view), shown_address_key));
        const char* uri = shown ? shown : webkit_web_view_get_uri(m_content_view);
        if (!uri)
            return std::nullopt;
        return std::string(uri);
    });
}

Platform::Failure MainWindow::run_script(std::string_view code)
{
    return MainThread::run([&]() -> Failure {
        if (!m_content_view)
            return "the content webview is gone";
        m_document_filter->when_in_force([this, alive = std::weak_ptr<int>(m_lifetime), script = text(code)] {
            if (!alive.expired() && m_content_view)
                webkit_web_view_evaluate_javascript(m_content_view, script.data(), static_cast<gssize>(script.size()), nullptr,
                    nullptr, nullptr, nullptr, nullptr);
        });
        return std::nullopt;
    });
}

Platform::Failure MainWindow::step(HistoryStep step)
{
    return MainThread::run([&]() -> Failure {
        if (!m_content_view)
            return "the content webview is gone";
        m_document_filter->when_in_force([this, alive = std::weak_ptr<int>(m_lifetime), step] {
            if (alive.expired() || !m_content_view)
                return;
            switch (step) {
            case HistoryStep::Back:
                webkit_web_view_go_back(m_content_view);
                break;
            case HistoryStep::Forward:
                webkit_web_view_go_forward(m_content_view);
                break;
            case HistoryStep::Reload:
                webkit_web_view_reload(m_content_view);
                break;
            }
        });
        return std::nullopt;
    });
}

bool MainWindow::playing_audio()
{
    // The engine says a page plays audio even while the view is muted; muted, nobody hears it.
    return MainThread::run([&] {
        return m_content_view && webkit_web_view_is_playing_audio(m_content_view) && !webkit_web_view_get_is_muted(m_content_view);
    });
}

// While the interface covers the window, nothing of the page behind it is heard: the content
// webview is muted (every frame, films and generated sound alike), and the films and sounds of its
// page are paused, from a script world of the program's own that the page cannot reach or fool.
// When the strip shows again the sound comes back and what was paused here plays on.
void MainWindow::hush_content(bool hushed)
{
    if (!m_content_view || webkit_web_view_get_is_muted(m_content_view) == hushed)
        return;
    webkit_web_view_set_is_muted(m_content_view, hushed);
    static constexpr std::string_view pause = "globalThis.nestlanePaused = [...document.querySelectorAll('audio, video')]"
                                              ".filter((media) => !media.paused);"
                                              " for (const media of globalThis.nestlanePaused) media.pause();";
    static constexpr std::string_view resume = "for (const media of globalThis.nestlanePaused ?? []) media.play().catch(() => {});"
                                               " globalThis.nestlanePaused = [];";
    const std::string_view script = hushed ? pause : resume;
    webkit_web_view_evaluate_javascript(m_content_view, script.data(), static_cast<gssize>(script.size()), media_world, nullptr,
        nullptr, nullptr, nullptr);
}

Platform::Failure MainWindow::clear_site_data()
{
    return MainThread::run([&]() -> Failure {
        if (!m_content_view)
            return "the content webview is gone";
        WebKitWebsiteDataManager* manager
            = webkit_network_session_get_website_data_manager(webkit_web_view_get_network_session(m_content_view));
        webkit_website_data_manager_clear(manager, WEBKIT_WEBSITE_DATA_ALL, 0, nullptr, nullptr, nullptr);
        return std::nullopt;
    });
}

void MainWindow::set_title(std::string_view title)
{
    MainThread::run([&] {
        if (m_window)
            gtk_window_set_title(m_window, text(title).c_str());
    });
}

Platform::Failure MainWindow::apply_layout(bool)
{
    return MainThread::run([&]() -> Failure {
        if (!m_layout)
            return std::nullopt;
        // The arrangement is read here, on the main thread, not taken from the caller: a layout
        // asked for by a background thread may run after a command on the main thread has
        // switched the arrangement again, and then the latest value must win.
        const bool full = m_app->interface_full();
        layout_set_arrangement(m_layout, full ? Arrangement::Full : Arrangement::Strip);
        hush_content(full);
        return std::nullopt;
    });
}

void MainWindow::send_event(std::string_view name, const nlohmann::ordered_json& payload)
{
    MainThread::run([&] {
        if (m_interface_view)
            send_event_to(m_interface_view, name, payload);
    });
}

Platform::Failure MainWindow::open_outside(std::string_view url)
{
    return MainThread::run([&]() -> Failure {
        GError* error = nullptr;
        if (g_app_info_launch_default_for_uri(text(url).c_str(), nullptr, &error))
            return std::nullopt;
        std::string message = error ? error->message : "cannot open the address";
        g_clear_error(&error);
        return message;
    });
}

// Called on the main thread, by the engine's handlers.
void MainWindow::defer(std::function<void()> task)
{
    auto* work = new std::function<void()>([alive = std::weak_ptr<int>(m_lifetime), task = std::move(task)] {
        if (!alive.expired())
            task();
    });
    g_idle_add_full(G_PRIORITY_DEFAULT, [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
    }, work, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

} // namespace nestlane::shell
