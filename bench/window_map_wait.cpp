// Waits for a window of the given title to be mapped on the X display, without polling: prints "ready" once it
// listens, then the wall-clock time of the map in microseconds since the epoch (comparable with bash's
// EPOCHREALTIME), and exits. Exit status 1, printing "timeout", when nothing of that title shows within the
// given seconds (default 30).
#include <poll.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

long long NowMicroseconds() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::string WindowName(xcb_connection_t* x, xcb_window_t window) {
  const xcb_get_property_cookie_t cookie =
      xcb_get_property(x, 0, window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024);
  std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(xcb_get_property_reply(x, cookie, nullptr),
                                                                        &std::free);
  if (!reply) return {};
  return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())),
                     xcb_get_property_value_length(reply.get()));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s TITLE [SECONDS]\n", argv[0]);
    return 2;
  }
  const std::string title = argv[1];
  const long long deadline = NowMicroseconds() + (argc > 2 ? std::atoll(argv[2]) : 30) * 1000000LL;
  xcb_connection_t* x = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(x)) {
    std::fprintf(stderr, "cannot open the display\n");
    return 2;
  }
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x)).data->root;
  const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  xcb_request_check(x, xcb_change_window_attributes_checked(x, root, XCB_CW_EVENT_MASK, &mask));
  std::printf("ready\n");
  std::fflush(stdout);

  pollfd fd{xcb_get_file_descriptor(x), POLLIN, 0};
  for (;;) {
    while (xcb_generic_event_t* event = xcb_poll_for_event(x)) {
      const long long at = NowMicroseconds();
      const bool mapped = (event->response_type & 0x7f) == XCB_MAP_NOTIFY;
      const xcb_window_t window = reinterpret_cast<xcb_map_notify_event_t*>(event)->window;
      std::free(event);
      if (mapped && WindowName(x, window) == title) {
        std::printf("%lld.%06lld\n", at / 1000000, at % 1000000);
        return 0;
      }
    }
    if (xcb_connection_has_error(x)) return 2;
    const long long left = deadline - NowMicroseconds();
    if (left <= 0 || poll(&fd, 1, static_cast<int>(left / 1000) + 1) < 0) break;
  }
  std::printf("timeout\n");
  return 1;
}
