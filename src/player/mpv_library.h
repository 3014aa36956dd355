#pragma once
// libmpv, opened at the first play instead of at program start: resolving it and its many dependencies
// costs the window a large part of its start-up. The table holds the functions the player uses; the
// types and constants still come from libmpv's headers.
#include <mpv/client.h>
#include <mpv/render.h>

#include <string>

// The runtime name of the library libmpv-dev builds against (Debian package "libmpv2").
inline constexpr char kMpvLibraryFile[] = "libmpv.so.2";

#define ZELVO_MPV_FUNCTIONS(X)          \
  X(create)                             \
  X(initialize)                         \
  X(terminate_destroy)                  \
  X(set_option_string)                  \
  X(observe_property)                   \
  X(set_wakeup_callback)                \
  X(command_async)                      \
  X(set_property_async)                 \
  X(wait_event)                         \
  X(render_context_create)              \
  X(render_context_set_update_callback) \
  X(render_context_free)                \
  X(render_context_render)              \
  X(render_context_update)

// Each member is the libmpv function of the same name without its "mpv_" prefix.
struct TMpvLibrary {
#define ZELVO_MPV_MEMBER(name) decltype(&::mpv_##name) name = nullptr;
  ZELVO_MPV_FUNCTIONS(ZELVO_MPV_MEMBER)
#undef ZELVO_MPV_MEMBER
};

// Opens the library file (a name the dynamic loader searches for, or a path) and resolves every function.
// A library once loaded stays loaded and the same table is returned on later calls, from any thread.
// On failure returns null and, if error is given, says what was missing; a failed load is tried again on
// the next call, so installing the package while the program runs is enough.
const TMpvLibrary* LoadMpvLibrary(const std::string& file = kMpvLibraryFile, std::string* error = nullptr);
