# Project-wide warnings. System headers (GTK, WebKit, GLib) are included as SYSTEM so their
# warnings stay out of our build.
set(nestlane_cxx_warnings
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion -Wnon-virtual-dtor
  -Wno-missing-field-initializers -Wcast-align -Woverloaded-virtual -Wnull-dereference
  -Wimplicit-fallthrough)
if(NESTLANE_WERROR)
  list(APPEND nestlane_cxx_warnings -Werror)
endif()

add_library(nestlane_warnings INTERFACE)
target_compile_options(nestlane_warnings INTERFACE
  $<$<COMPILE_LANGUAGE:CXX>:${nestlane_cxx_warnings} -Wold-style-cast>)

# The GTK shell: GLib's type and signal macros expand to C casts, so that one rule is left out.
add_library(nestlane_warnings_glib INTERFACE)
target_compile_options(nestlane_warnings_glib INTERFACE $<$<COMPILE_LANGUAGE:CXX>:${nestlane_cxx_warnings}>)
