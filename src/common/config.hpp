#pragma once

#include <array>
#include <string_view>

// The program's fixed configuration: names, addresses and sizes that several layers share.
namespace nestlane::config {

inline constexpr std::string_view product_name = "Nestlane";
inline constexpr std::string_view version = "0.7.0";
inline constexpr std::string_view application_id = "app.nestlane.Nestlane";

inline constexpr std::string_view product_site = "https://nestlane.app/";
inline constexpr std::string_view maker_site = "https://tallowmere.app/";
inline constexpr std::string_view maker_youtube = "https://www.youtube.com/@tallowmere";
inline constexpr std::string_view maker_instagram = "https://www.instagram.com/tallowmere/";

// Services the child's browsing meets, named by role.
inline constexpr std::string_view video_domain = "youtube.com";
inline constexpr std::string_view video_short_host = "youtu.be";
inline constexpr std::string_view video_embed_domain = "youtube-nocookie.com";
// The hosts YouTube reads its Restricted Mode header on, as YouTube lists them for networks that
// set it.
inline constexpr std::array<std::string_view, 6> youtube_restrict_hosts { "youtube.com", "www.youtube.com", "m.youtube.com",
    "youtubei.googleapis.com", "youtube.googleapis.com", "www.youtube-nocookie.com" };
// The message with which the shell tells the content extension the mode ("strict", "moderate" or
// "off").
inline constexpr const char* youtube_restrict_message = "youtube-restrict";
inline constexpr std::string_view search_host = "duckduckgo.com";
inline constexpr std::string_view search_html_host = "html.duckduckgo.com";

// The program's own pages are served from asset_scheme://asset_host/.
inline constexpr std::string_view asset_scheme = "nestlane";
inline constexpr std::string_view asset_host = "localhost";
inline constexpr std::string_view own_origin = "nestlane://localhost";
inline constexpr std::string_view interface_page = "nestlane://localhost/index.html";

// Every page of the own origin carries this policy. Frames may only come from the video
// service's privacy-enhanced embed (for the film player); scripts fetch nothing but the own
// origin's compiled-in files: the language tables are JSON modules, which WebKitGTK 2.54 fetches
// under connect-src (2.50 did not), so connect-src names the own origin and nothing else.
inline constexpr std::string_view content_security_policy
    = "default-src 'self'; frame-src https://www.youtube-nocookie.com; style-src 'self' 'unsafe-inline'; "
      "img-src 'self' data:; connect-src 'self'";

// Labels of the window and the two webviews; the command caller check compares against "ui".
inline constexpr std::string_view window_label = "main";
inline constexpr std::string_view interface_label = "ui";
inline constexpr std::string_view content_label = "content";

// Window geometry in logical pixels.
inline constexpr int window_width = 1100;
inline constexpr int window_height = 760;
inline constexpr int window_min_width = 360;
inline constexpr int window_min_height = 520;
inline constexpr int strip_height = 56;

// Self-update: the release manifest, and the maker's minisign public key (one line of base64,
// which decodes to the public-key file). The release document says who holds the secret half.
inline constexpr std::string_view update_endpoint = "https://updates.nestlane.app/latest.json";
inline constexpr std::string_view update_public_key
    = "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgMzA1RjYwMzI2MjFFODNCRQpSV1MrZ3g1aU1tQmZNSVVtTUkrR3p2MUpFckFxKzMzNmwvT2UzZERma2tkeWhuRVRwbitHUGs3ZAo=";
// A self-contained install (the release tarball unpacked in a folder the user owns) carries this
// file beside the program; only there can the program replace itself.
inline constexpr std::string_view self_contained_marker = "nestlane-self-contained";

// Files in the data directory.
inline constexpr std::string_view websites_folder = "websites";
inline constexpr std::string_view interface_folder = "interface";

} // namespace nestlane::config
