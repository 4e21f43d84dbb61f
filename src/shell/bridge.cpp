// Commands reach the core only through here. Threat: any script that could post to the handler
// could change the settings a parent made (the PIN still guards parent commands, but the child's
// commands and the lock-out counter do not need one). So the handler exists only in the interface
// webview, only its top frame on the program's own origin receives the script that knows the
// token, and a message is refused as "not_allowed" unless it carries that token and the webview
// still shows a page of the own origin.

#include "shell/bridge.hpp"

#include <algorithm>

#include <array>
#include <cstdio>
#include <functional>
#include <memory>
#include <thread>
#include <variant>
#include <sys/random.h>

#include "app/app.hpp"
#include "common/config.hpp"
#include "shell/main_window.hpp"
#include "shell/picture_share.hpp"
#include "shell/scheme.hpp"

namespace nestlane::shell {

namespace {

// The longest notice the interface hands to the screen reader, in bytes: a sentence or two.
constexpr size_t max_announcement = 1000;

using nlohmann::json;
using nlohmann::ordered_json;

struct BridgeState {
    MainWindow* window;
    std::string token;
    PictureShare pictures;
};

std::string random_token()
{
    std::array<unsigned char, 16> bytes {};
    size_t filled = 0;
    while (filled < bytes.size()) {
        ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (got <= 0)
            g_error("no random bytes for the bridge token");
        filled += static_cast<size_t>(got);
    }
    std::string hex;
    for (unsigned char byte : bytes) {
        std::array<char, 3> digits {};
        std::snprintf(digits.data(), digits.size(), "%02x", byte);
        hex += digits.data();
    }
    return hex;
}

bool same_token(const std::string& given, const std::string& expected)
{
    if (given.size() != expected.size())
        return false;
    unsigned char difference = 0;
    for (size_t i = 0; i < given.size(); ++i)
        difference |= static_cast<unsigned char>(given[i] ^ expected[i]);
    return difference == 0;
}

// A command's answer as the page's side of the bridge reads it.
ordered_json as_message(Reply reply)
{
    if (reply)
        return { { "ok", std::move(*reply) } };
    return { { "err", reply.error() } };
}

// The answer to a message, or (for the update commands, which wait on the network) the work
// that will give it, left in `later`.
ordered_json answer(const BridgeState& state, WebKitWebView* view, const json& message, std::function<Reply()>& later)
{
    const std::string not_allowed(error_code(Error::NotAllowed));
    auto token = message.find("token");
    if (token == message.end() || !token->is_string() || !same_token(token->get<std::string>(), state.token)
        || !is_own_origin_address(webkit_web_view_get_uri(view)))
        return { { "err", not_allowed } };

    if (auto theme = message.find("theme"); theme != message.end()) {
        if (!theme->is_string())
            return { { "err", "the theme must be a text" } };
        auto failure = state.window->set_theme(theme->get<std::string>());
        if (failure)
            return { { "err", *failure } };
        return { { "ok", nullptr } };
    }

    // A notice of the interface read out by the screen reader: the window speaks it, since a
    // live region's change inside a webview is not read out by every screen reader. Only the own
    // pages get here (above), and only a short text of valid UTF-8 goes on.
    if (auto text = message.find("announce"); text != message.end()) {
        const std::string* words = text->is_string() ? &text->get_ref<const std::string&>() : nullptr;
        if (!words || words->empty() || words->size() > max_announcement || !g_utf8_validate(words->c_str(), -1, nullptr))
            return { { "err", "an announcement is a short text" } };
        return { { "ok", state.window->announce(*words) } };
    }

    auto name = message.find("name");
    if (name == message.end() || !name->is_string())
        return { { "err", "a command needs a name" } };
    static const json no_arguments = json::object();
    auto arguments = message.find("args");
    if (App::is_update_command(name->get<std::string>())) {
        auto work = state.window->app().update_command(name->get<std::string>(), config::interface_label);
        if (auto* job = std::get_if<std::function<Reply()>>(&work)) {
            later = std::move(*job);
            return nullptr;
        }
        return as_message(std::get<Reply>(std::move(work)));
    }
    return as_message(state.window->app().dispatch(
        name->get<std::string>(), arguments == message.end() ? no_arguments : *arguments, config::interface_label));
}

// Runs work that waits on the network or the disk on a thread of its own, and returns its answer
// to the page from the main thread when it is done; the window goes on meanwhile.
void answer_later(std::function<Reply()> work, WebKitScriptMessageReply* reply, JSCContext* context)
{
    struct Pending {
        std::function<Reply()> work;
        WebKitScriptMessageReply* reply;
        JSCContext* context;
        Reply result;
    };
    auto* pending = new Pending { std::move(work), webkit_script_message_reply_ref(reply), JSC_CONTEXT(g_object_ref(context)), Reply() };
    std::thread([pending] {
        try {
            pending->result = pending->work();
        } catch (const std::exception& error) {
            pending->result = tl::unexpected(std::string(error.what()));
        }
        g_idle_add_full(G_PRIORITY_DEFAULT, [](gpointer data) -> gboolean {
            std::unique_ptr<Pending> done(static_cast<Pending*>(data));
            const std::string encoded = as_message(std::move(done->result)).dump(-1, ' ', false, ordered_json::error_handler_t::replace);
            JSCValue* returned = jsc_value_new_string(done->context, encoded.c_str());
            webkit_script_message_reply_return_value(done->reply, returned);
            g_object_unref(returned);
            webkit_script_message_reply_unref(done->reply);
            g_object_unref(done->context);
            return G_SOURCE_REMOVE;
        }, pending, nullptr);
    }).detach();
}

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data)
{
    auto* state = static_cast<BridgeState*>(data);
    WebKitWebView* view = state->window->interface_view();
    char* text = jsc_value_to_json(value, 0);
    json message = text ? json::parse(text, nullptr, /*allow_exceptions=*/false) : json();
    g_free(text);

    std::function<Reply()> later;
    ordered_json result = message.is_object() ? answer(*state, view, message, later)
                                              : ordered_json { { "err", std::string(error_code(Error::NotAllowed)) } };
    if (later) {
        answer_later(std::move(later), reply, jsc_value_get_context(value));
        return TRUE;
    }
    if (auto ok = result.find("ok"); ok != result.end()) {
        auto held = message.find("held");
        auto name = message.find("name");
        const bool whole_state = name != message.end() && *name == "get_state";
        ordered_json places = state->pictures.take_out(*ok, held == message.end() ? json() : *held, whole_state);
        if (!places.empty())
            result["pictures"] = std::move(places);
    }
    std::string encoded = result.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
    // The reply travels as JSON text: the engine's own transfer of objects does not keep the
    // order of members, which the interface's records promise.
    JSCValue* returned = jsc_value_new_string(jsc_value_get_context(value), encoded.c_str());
    webkit_script_message_reply_return_value(reply, returned);
    g_object_unref(returned);
    return TRUE;
}

} // namespace

std::vector<std::string> system_languages()
{
    std::vector<std::string> tags;
    for (const char* const* name = g_get_language_names(); name && *name; ++name) {
        std::string tag(*name);
        // "pt_BR.UTF-8@euro" is the language tag "pt-BR".
        tag = tag.substr(0, tag.find_first_of(".@"));
        if (tag.empty() || tag == "C" || tag == "POSIX")
            continue;
        std::replace(tag.begin(), tag.end(), '_', '-');
        if (std::find(tags.begin(), tags.end(), tag) == tags.end())
            tags.push_back(tag);
    }
    return tags;
}

void install_bridge(WebKitUserContentManager* manager, MainWindow& window)
{
    auto* state = new BridgeState { &window, random_token() };

    std::string source = shell_script("bridge.js", "@TOKEN@", state->token);
    // The engine tells pages only the first of the system's languages; the interface chooses its
    // own from the whole list, which the bridge carries.
    const std::string languages = nlohmann::json(system_languages()).dump();
    source.replace(source.find("@LANGUAGES@"), std::string_view("@LANGUAGES@").size(), languages);

    const std::string allowed = std::string(config::own_origin) + "/*";
    const char* allow_list[] = { allowed.c_str(), nullptr };
    WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
    webkit_user_content_manager_add_script(manager, script);
    webkit_user_script_unref(script);

    webkit_user_content_manager_register_script_message_handler_with_reply(manager, "invoke", nullptr);
    g_signal_connect_data(manager, "script-message-with-reply-received::invoke", G_CALLBACK(on_message), state,
        [](gpointer data, GClosure*) { delete static_cast<BridgeState*>(data); }, G_CONNECT_DEFAULT);
}

void remove_bridge(WebKitUserContentManager* manager)
{
    // Messages the page sent before the window went away may still be on their way; once the
    // handler is gone they reach nothing (and its state is freed with it).
    g_signal_handlers_disconnect_matched(manager, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr, reinterpret_cast<gpointer>(on_message), nullptr);
    webkit_user_content_manager_unregister_script_message_handler(manager, "invoke", nullptr);
}

void send_event_to(WebKitWebView* interface_view, std::string_view name, const ordered_json& payload)
{
    std::string script = "window.__nestlaneEmit && window.__nestlaneEmit("
        + ordered_json(std::string(name)).dump(-1, ' ', false, ordered_json::error_handler_t::replace) + ", "
        + payload.dump(-1, ' ', false, ordered_json::error_handler_t::replace) + ");";
    webkit_web_view_evaluate_javascript(interface_view, script.c_str(), static_cast<gssize>(script.size()), nullptr,
        nullptr, nullptr, nullptr, nullptr);
}

} // namespace nestlane::shell
