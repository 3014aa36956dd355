/*
 * Opens a libmpv file once per name and fills a table of function pointers from it. One lock spans
 * lookup, opening and insertion, so simultaneous callers share one table. A failed load adds no
 * entry.
 */
#include "player/mpv_library.h"

#include <dlfcn.h>

#include <map>
#include <memory>
#include <mutex>

const TMpvLibrary* LoadMpvLibrary(const std::string& file, std::string* error) {
  static std::mutex mutex;
  // Keyed by the name as given; entries are never erased, so returned pointers stay valid while
  // the program runs.
  static std::map<std::string, std::unique_ptr<const TMpvLibrary>> loaded;
  const std::lock_guard<std::mutex> lock(mutex);
  if (const auto it = loaded.find(file); it != loaded.end()) return it->second.get();

  void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = dlerror();
    if (error) *error = why ? why : "cannot open " + file;
    return nullptr;
  }
  auto library = std::make_unique<TMpvLibrary>();
  std::string missing;
// Only the first missing function is kept for the error message.
#define ZELVO_MPV_RESOLVE(name)                                                           \
  library->name = reinterpret_cast<decltype(library->name)>(dlsym(handle, "mpv_" #name)); \
  if (!library->name && missing.empty()) missing = "mpv_" #name;
  ZELVO_MPV_FUNCTIONS(ZELVO_MPV_RESOLVE)
#undef ZELVO_MPV_RESOLVE
  if (!missing.empty()) {
    dlclose(handle);
    if (error) *error = file + " has no function " + missing;
    return nullptr;
  }
  // The handle is never closed: mpv's threads and callbacks may outlive any one player.
  return loaded.emplace(file, std::move(library)).first->second.get();
}
