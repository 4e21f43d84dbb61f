#pragma once

namespace nestlane::shell {

// Whether this machine has a graphics processor this user may draw with: a DRM render node
// (/dev/dri/renderD*) that opens for reading and writing, and no request for software GL
// (LIBGL_ALWAYS_SOFTWARE). Without one, OpenGL runs on the processor (Mesa's llvmpipe).
bool has_graphics_processor();

// Chooses how the window draws; called once, before GTK starts. With a graphics processor nothing
// changes. Without one, GTK's OpenGL renderer would run on Mesa's software rasteriser, which
// costs about a second and a hundred megabytes at every start and draws two webviews no better
// than cairo does: GTK then draws with cairo, unless GSK_RENDERER names a renderer. GDK then
// also leaves OpenGL unopened (it would load the software rasteriser, LLVM and all, before the
// first window, only to find it unused), unless GDK_DEBUG or GDK_DISABLE say otherwise.
void choose_window_renderer();

} // namespace nestlane::shell
