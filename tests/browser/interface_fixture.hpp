#pragma once

// The interface in the real engine with the core and fixture sites behind it, and the helpers the
// interface tests drive it with: pressing buttons and tiles by their visible text or label, typing
// into fields found by their label, answering the engine's dialogs.

#include <deque>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixture_server.hpp"
#include "harness.hpp"
#include "shell/bridge.hpp"

namespace nestlane::testing {

using nlohmann::ordered_json;
using namespace std::chrono_literals;

inline constexpr const char* pin = "2468";

inline std::string axe_source()
{
    std::ifstream in(std::string(NESTLANE_SOURCE_DIR) + "/tests/ui/node_modules/axe-core/axe.min.js");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class InterfaceScreens : public ::testing::Test {
protected:
    // With `with_pin` a parent PIN is set and the welcome screen hidden; without, the program is
    // as on its first start.
    explicit InterfaceScreens(bool with_pin = true, shell::RecordsPlace records = shell::RecordsPlace::DataDirectory)
        : m_harness(records)
    {
        // The engine's preferred languages belong to the whole test program, and the window sets
        // them only when the system names some: a window an earlier test started under another
        // system language would pass that language on. Without system languages the engine's own
        // is American English, as in a program of its own; the pages read it when restart() loads
        // them again.
        if (shell::system_languages().empty()) {
            const char* engine_own[] = { "en-US", nullptr };
            webkit_web_context_set_preferred_languages(webkit_web_context_get_default(), engine_own);
        }
        for (WebKitWebView* view : { m_harness.window().content_view(), m_harness.window().interface_view() }) {
            // Every request either webview sends over the network lands here; the interface's own
            // must never send any.
            WebKitNetworkProxySettings* proxy = webkit_network_proxy_settings_new(m_server.proxy_address().c_str(), nullptr);
            webkit_network_session_set_proxy_settings(webkit_web_view_get_network_session(view), WEBKIT_NETWORK_PROXY_MODE_CUSTOM, proxy);
            webkit_network_proxy_settings_free(proxy);
        }
        m_server.add_html("http://kids.example/", "<!doctype html><title>kids</title><p>Saved start page</p>");
        m_server.add_html("http://pages.example/story", "<!doctype html><title>story</title><p>Saved story</p>");
        if (with_pin) {
            app().dispatch("set_first_pin", { { "pin", pin } }, "ui");
            m_harness.in_interface("localStorage.setItem('nestlane-intro', 'hidden'); return null;");
        }
        // The file chooser is answered from the queue below.
        g_signal_connect(m_harness.window().interface_view(), "run-file-chooser", G_CALLBACK(on_file_chooser), this);
    }
    static gboolean on_file_chooser(WebKitWebView*, WebKitFileChooserRequest* request, gpointer self)
    {
        auto* fixture = static_cast<InterfaceScreens*>(self);
        if (fixture->m_files.empty()) {
            webkit_file_chooser_request_cancel(request);
            return TRUE;
        }
        const std::string file = fixture->m_files.front();
        fixture->m_files.pop_front();
        const char* files[] = { file.c_str(), nullptr };
        webkit_file_chooser_request_select_files(request, files);
        return TRUE;
    }
    ~InterfaceScreens() override
    {
        g_signal_handlers_disconnect_by_data(m_harness.window().interface_view(), this);
    }

    App& app() { return m_harness.app(); }
    void save(const std::string& name, const std::string& address, bool exact = false)
    {
        auto reply = app().dispatch("add_site", { { "pin", pin }, { "name", name }, { "address", address }, { "exact", exact } }, "ui");
        EXPECT_TRUE(reply.has_value()) << address;
    }
    // Starts the interface again, as a new start of the program would.
    void restart()
    {
        m_harness.in_interface("document.body.dataset.ready = ''; location.reload(); return null;");
        ASSERT_TRUE(run_until([&] { return ui("return document.body.dataset.ready ?? null;") == "true"; }, 10s));
    }
    ordered_json ui(const std::string& body) { return m_harness.in_interface(body); }
    std::string screen() { return ui("return document.body.dataset.screen;").get<std::string>(); }
    bool wait_for_screen(const std::string& name) { return run_until([&] { return screen() == name; }, 10s); }
    // Presses the button whose visible text (or accessible label) is `text`; while a confirmation
    // is open, only its own buttons can be reached.
    void press(const std::string& text)
    {
        auto found = ui("const want = " + ordered_json(text).dump() + ";"
                        " const scope = document.querySelector('dialog[open]') ?? document;"
                        " const b = [...scope.querySelectorAll('button')].find((b) => b.textContent.trim() === want"
                        " || b.getAttribute('aria-label') === want);"
                        " if (!b) return false; b.click(); return true;");
        ASSERT_EQ(found, true) << "no button " << text << " on " << screen();
    }
    // Types into the field labelled `label` as a person would: the field takes the focus, and the
    // page hears each character arrive.
    void type(const std::string& label, const std::string& text)
    {
        auto found = ui("const want = " + ordered_json(label).dump() + ";"
                        " const l = [...document.querySelectorAll('label')].find((l) => l.textContent.trim() === want);"
                        " const f = l && (l.control ?? l.querySelector('input'));"
                        " if (!f) return false; f.focus(); f.value = '';"
                        " for (const c of " + ordered_json(text).dump() + ") {"
                        "   f.value += c; f.dispatchEvent(new InputEvent('input', { bubbles: true, data: c })); }"
                        " return true;");
        ASSERT_EQ(found, true) << "no field " << label << " on " << screen();
    }
    // Presses Enter in the focused field: the form it belongs to is submitted.
    void enter()
    {
        ASSERT_EQ(ui("const f = document.activeElement?.form; if (!f) return false; f.requestSubmit(); return true;"), true);
    }
    // Ticks or unticks the checkbox labelled `label`, as a click would.
    void tick_box(const std::string& label)
    {
        auto found = ui("const want = " + ordered_json(label).dump() + ";"
                        " const l = [...document.querySelectorAll('label')].find((l) => l.textContent.trim() === want);"
                        " const box = l && (l.control ?? l.querySelector('input'));"
                        " if (!box) return false; box.click(); return true;");
        ASSERT_EQ(found, true) << "no checkbox " << label << " on " << screen();
    }
    // Chooses the entry with the visible text `entry` in the menu labelled by the heading `label`.
    void choose(const std::string& label, const std::string& entry)
    {
        auto found = ui("const want = " + ordered_json(label).dump() + ";"
                        " const s = [...document.querySelectorAll('select')].find((s) => [...(s.labels ?? [])].concat("
                        " (s.getAttribute('aria-labelledby') ?? '').split(' ').map((id) => document.getElementById(id)))"
                        " .some((l) => l && l.textContent.trim() === want));"
                        " if (!s) return false; s.focus();"
                        " const o = [...s.options].find((o) => o.textContent === " + ordered_json(entry).dump() + ");"
                        " if (!o) return 'no entry'; s.value = o.value; s.dispatchEvent(new Event('change', { bubbles: true })); return true;");
        ASSERT_EQ(found, true) << "no menu " << label << " with " << entry << " on " << screen();
    }
    // The text of the first element that `selector` matches, or empty.
    std::string text_of(const std::string& selector)
    {
        auto value = ui("return document.querySelector(" + ordered_json(selector).dump() + ")?.textContent ?? null;");
        return value.is_string() ? value.get<std::string>() : std::string();
    }
    // Whether `text` is shown anywhere on the screen.
    bool shows(const std::string& text)
    {
        return ui("return document.body.innerText.includes(" + ordered_json(text).dump() + ");") == true;
    }
    // Marks the screen on show, so that wait_for_redraw() can tell when it has been drawn anew.
    void mark_screen() { ui("document.querySelector('#app > main').dataset.drawnBefore = 'yes'; return null;"); }
    bool wait_for_redraw()
    {
        return run_until([&] { return ui("return document.querySelector('#app > main')?.dataset.drawnBefore !== 'yes';") == true; }, 5s);
    }
    std::string focused() { return ui("return document.activeElement?.id ?? '';").get<std::string>(); }
    // The question of the confirmation on show, and its buttons; empty when none is open.
    std::string question() { return text_of("dialog[open] #choice-question"); }
    ordered_json choice_buttons() { return ui("return [...document.querySelectorAll('dialog[open] button')].map((b) => b.textContent);"); }
    // Every site key the core has saved, in order.
    std::vector<std::string> saved_keys()
    {
        std::vector<std::string> keys;
        for (const Site& site : app().store().lock()->data().sites)
            keys.push_back(site.key());
        return keys;
    }

    // Presses the tile whose site name is `name`.
    void press_tile(const std::string& name)
    {
        auto found = ui("const t = [...document.querySelectorAll('.tile')].find((t) => t.querySelector('.tile-name').textContent === "
            + ordered_json(name).dump() + "); if (!t) return false; t.click(); return true;");
        ASSERT_EQ(found, true) << "no tile " << name;
    }
    // Whether the content webview has committed to the address and finished loading it (the view's
    // own address already names a load that has only been asked for).
    bool content_shows(const std::string& address)
    {
        WebKitWebView* view = m_harness.window().content_view();
        WebKitBackForwardListItem* item = webkit_back_forward_list_get_current_item(webkit_web_view_get_back_forward_list(view));
        const char* uri = item ? webkit_back_forward_list_item_get_uri(item) : nullptr;
        const char* asked = webkit_web_view_get_uri(view);
        return uri && asked && uri == address && asked == address && !webkit_web_view_is_loading(view);
    }
    // axe-core's violations on the screen as it stands.
    ordered_json violations()
    {
        static const std::string axe = axe_source();
        if (axe.empty())
            return "axe-core is not installed (scripts/install-deps installs it)";
        if (ui("return typeof window.axe;") != "object")
            webkit_web_view_evaluate_javascript(m_harness.window().interface_view(), axe.c_str(), static_cast<gssize>(axe.size()),
                nullptr, nullptr, nullptr, nullptr, nullptr);
        run_until([&] { return ui("return typeof window.axe;") == "object"; }, 5s);
        return ui("const r = await axe.run(document, { resultTypes: ['violations'] });"
                  " return r.violations.map((v) => [v.id, v.nodes.map((n) => n.target.join(' ')).slice(0, 3)]);");
    }

    FixtureServer m_server;
    BrowserHarness m_harness;
    // The files the next file choosers pick.
    std::deque<std::string> m_files;
};

} // namespace nestlane::testing
