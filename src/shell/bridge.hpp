#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <webkit/webkit.h>

#include <nlohmann/json.hpp>

namespace nestlane::shell {

class MainWindow;

// The system's preferred languages as language tags, most preferred first ("pt-BR", "de"),
// without "C" and "POSIX".
std::vector<std::string> system_languages();

// Installs the command bridge on the interface webview's content manager: the injected script
// and the one message handler "invoke".
void install_bridge(WebKitUserContentManager* manager, MainWindow& window);

// Takes the bridge off again, before the window it serves is destroyed.
void remove_bridge(WebKitUserContentManager* manager);

// Delivers an event to the interface page's listeners.
void send_event_to(WebKitWebView* interface_view, std::string_view name, const nlohmann::ordered_json& payload);

} // namespace nestlane::shell
