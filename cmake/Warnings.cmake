# Project-wide warnings. System headers (GTK, WebKit, GLib) are included as SYSTEM so their
# warnings stay out of our build.
add_library(nestlane_warnings INTERFACE)
target_compile_options(nestlane_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion -Wnon-virtual-dtor
  -Wno-missing-field-initializers -Wold-style-cast -Wcast-align -Woverloaded-virtual -Wnull-dereference -Wimplicit-fallthrough)
if(NESTLANE_WERROR)
  target_compile_options(nestlane_warnings INTERFACE -Werror)
endif()
