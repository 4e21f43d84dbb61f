#pragma once

namespace nestlane {

struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool operator==(const Rect&) const = default;
};

enum class Arrangement {
    Full, // the interface covers the window; the content webview is hidden
    Strip, // the interface is the toolbar strip; the content webview shows below it
};

struct Placement {
    Rect interface;
    Rect content;
    bool content_visible = false;

    bool operator==(const Placement&) const = default;
};

// Where the two webviews go in a window of the given logical size. The content webview keeps its
// place under the strip in both arrangements, so its page keeps its state while hidden.
Placement compute_layout(int width, int height, Arrangement arrangement);

} // namespace nestlane
