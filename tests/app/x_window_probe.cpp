// Looks at a window from outside, through the X server, for the end-to-end tests:
//   x-window-probe background WINDOW
//     prints "NON-WHITE TOTAL": the window's pixels after the server has cleared it to its
//     own background, which is what the window shows before its program first paints.
//     The window is then exposed, so its program paints it again.
//   x-window-probe first-map X Y WIDTH HEIGHT
//     prints "ready" once it watches the screen, waits for the next top-level window to
//     be mapped and at once prints "WINDOW BLACK TOTAL": the pure black pixels in that
//     rectangle of the window as it first shows.
// Both read the pixels with the server grabbed, so nothing draws between the steps.
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

struct FreeReply {
  void operator()(void* reply) const { std::free(reply); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeReply>;

[[noreturn]] void fail(const std::string& why) {
  std::fprintf(stderr, "x-window-probe: %s\n", why.c_str());
  std::exit(2);
}

// The bits of a pixel that carry colour, in the window's visual.
std::uint32_t colourMask(xcb_connection_t* c, xcb_window_t window) {
  Reply<xcb_get_window_attributes_reply_t> attributes(
      xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr));
  if (!attributes) fail("no such window");
  for (auto roots = xcb_setup_roots_iterator(xcb_get_setup(c)); roots.rem;
       xcb_screen_next(&roots)) {
    for (auto depths = xcb_screen_allowed_depths_iterator(roots.data); depths.rem;
         xcb_depth_next(&depths)) {
      for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem;
           xcb_visualtype_next(&visuals)) {
        const xcb_visualtype_t* v = visuals.data;
        if (v->visual_id != attributes->visual) continue;
        if (v->_class != XCB_VISUAL_CLASS_TRUE_COLOR) fail("not a true-colour visual");
        return v->red_mask | v->green_mask | v->blue_mask;
      }
    }
  }
  fail("visual not found");
}

struct Counts {
  long matching = 0;
  long total = 0;
};

// Counts the pixels of the rectangle whose colour bits are all set (white) or all clear
// (black). Call with the server grabbed.
Counts countPixels(xcb_connection_t* c, xcb_window_t window, int x, int y, int width,
                   int height, bool white) {
  const std::uint32_t mask = colourMask(c, window);
  Reply<xcb_get_image_reply_t> image(xcb_get_image_reply(
      c,
      xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, window, static_cast<std::int16_t>(x),
                    static_cast<std::int16_t>(y), static_cast<std::uint16_t>(width),
                    static_cast<std::uint16_t>(height), ~0u),
      nullptr));
  if (!image) fail("could not read the window's pixels");
  const int length = xcb_get_image_data_length(image.get());
  const auto total = static_cast<long>(width) * height;
  // The test servers keep 24-bit colour in 32-bit pixels of the machine's byte order.
  if (length != total * 4) fail("pixels are not 32 bits wide");
  const std::uint8_t* data = xcb_get_image_data(image.get());
  Counts counts;
  counts.total = total;
  for (long i = 0; i < total; ++i) {
    std::uint32_t pixel;
    std::memcpy(&pixel, data + i * 4, 4);
    const std::uint32_t colour = pixel & mask;
    if (white ? colour == mask : colour == 0) ++counts.matching;
  }
  return counts;
}

// Waits until the server has carried out every request sent so far: requests still
// unread when the connection closes may be dropped with it.
void sync(xcb_connection_t* c) {
  std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

xcb_get_geometry_reply_t* geometry(xcb_connection_t* c, xcb_window_t window) {
  auto* reply = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
  if (!reply) fail("no such window");
  return reply;
}

int background(xcb_connection_t* c, xcb_window_t window) {
  Reply<xcb_get_geometry_reply_t> size(geometry(c, window));
  xcb_grab_server(c);
  xcb_clear_area(c, 0, window, 0, 0, 0, 0);
  const Counts white = countPixels(c, window, 0, 0, size->width, size->height, true);
  // Exposed again, the program repaints what the clearing took away.
  xcb_clear_area(c, 1, window, 0, 0, 0, 0);
  xcb_ungrab_server(c);
  sync(c);
  std::printf("%ld %ld\n", white.total - white.matching, white.total);
  return 0;
}

int firstMap(xcb_connection_t* c, int x, int y, int width, int height) {
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  const std::uint32_t events = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  Reply<xcb_generic_error_t> error(xcb_request_check(
      c, xcb_change_window_attributes_checked(c, screen->root, XCB_CW_EVENT_MASK, &events)));
  if (error) fail("cannot watch the screen");
  std::printf("ready\n");
  std::fflush(stdout);
  while (Reply<xcb_generic_event_t> event{xcb_wait_for_event(c)}) {
    if ((event->response_type & 0x7f) != XCB_MAP_NOTIFY) continue;
    const auto* map = reinterpret_cast<const xcb_map_notify_event_t*>(event.get());
    if (map->override_redirect) continue;  // menus and tips, not a program's window
    xcb_grab_server(c);
    const Counts black = countPixels(c, map->window, x, y, width, height, false);
    xcb_ungrab_server(c);
    sync(c);
    std::printf("%u %ld %ld\n", map->window, black.matching, black.total);
    return 0;
  }
  fail("the connection to the X server broke");
}

int number(const char* text) { return static_cast<int>(std::strtol(text, nullptr, 0)); }

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (!((mode == "background" && argc == 3) || (mode == "first-map" && argc == 6))) {
    std::fprintf(stderr,
                 "usage: x-window-probe background WINDOW\n"
                 "       x-window-probe first-map X Y WIDTH HEIGHT\n");
    return 2;
  }
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(c)) fail("cannot reach the X server");
  const int status = mode == "background"
                         ? background(c, static_cast<xcb_window_t>(std::strtoul(argv[2], nullptr, 0)))
                         : firstMap(c, number(argv[2]), number(argv[3]), number(argv[4]),
                                    number(argv[5]));
  xcb_disconnect(c);
  return status;
}
