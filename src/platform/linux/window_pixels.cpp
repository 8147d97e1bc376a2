#include "platform/linux/window_pixels.h"

#include <X11/Xlib-xcb.h>
#include <poll.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

namespace varnek::platform::x11 {
namespace {

// How long a window redirected for a capture may take to draw what was covered.
constexpr std::chrono::milliseconds kRedrawWait{1000};

// A window's attributes and geometry, asked for together.
struct Asked {
  xcb_get_window_attributes_cookie_t attributes;
  xcb_get_geometry_cookie_t geometry;
};

Asked ask(xcb_connection_t* xcb, Window window) {
  const auto id = static_cast<xcb_window_t>(window);
  return {xcb_get_window_attributes(xcb, id), xcb_get_geometry(xcb, id)};
}

Visual* visual_of(Display* display, xcb_visualid_t id) {
  XVisualInfo wanted{};
  wanted.visualid = id;
  int count = 0;
  XVisualInfo* found = XGetVisualInfo(display, VisualIDMask, &wanted, &count);
  Visual* visual = found != nullptr && count > 0 ? found->visual : nullptr;
  if (found != nullptr) XFree(found);
  return visual;
}

// What the capture reads of the answers, as Xlib's XWindowAttributes holds it: x, y, width,
// height, border_width, depth, visual, map_state and class. None when the window is gone.
std::optional<XWindowAttributes> answer(const Connection& c, const Asked& asked) {
  xcb_connection_t* xcb = XGetXCBConnection(c.display());
  auto attributes = owned(xcb_get_window_attributes_reply(xcb, asked.attributes, nullptr));
  auto geometry = owned(xcb_get_geometry_reply(xcb, asked.geometry, nullptr));
  if (!attributes || !geometry) return std::nullopt;
  XWindowAttributes a{};
  a.x = geometry->x;
  a.y = geometry->y;
  a.width = geometry->width;
  a.height = geometry->height;
  a.border_width = geometry->border_width;
  a.depth = geometry->depth;
  a.visual = visual_of(c.display(), attributes->visual);
  a.map_state = attributes->map_state;
  a.c_class = attributes->_class;
  return a;
}

// The window to capture: its attributes, where its inside lies on the screen and the root
// window's children from the bottom of the stack up, all asked in one round trip.
struct Placed {
  XWindowAttributes attributes;
  Area area;
  std::vector<Window> stacked;
};

Result<Placed> place(const Connection& c, Window window) {
  xcb_connection_t* xcb = XGetXCBConnection(c.display());
  const auto root = static_cast<xcb_window_t>(c.root());
  const Asked asked = ask(xcb, window);
  const auto translate_cookie =
      xcb_translate_coordinates(xcb, static_cast<xcb_window_t>(window), root, 0, 0);
  const auto tree_cookie = xcb_query_tree(xcb, root);
  auto attributes = answer(c, asked);
  auto translated = owned(xcb_translate_coordinates_reply(xcb, translate_cookie, nullptr));
  auto tree = owned(xcb_query_tree_reply(xcb, tree_cookie, nullptr));
  if (!attributes) return make_error("the window no longer exists");
  if (attributes->map_state != IsViewable) {
    return make_error("the window is not shown on the screen");
  }
  if (!translated || !translated->same_screen || !tree) {
    return make_error("the window is on another screen");
  }
  const xcb_window_t* ids = xcb_query_tree_children(tree.get());
  return Placed{*attributes,
                {translated->dst_x, translated->dst_y, static_cast<unsigned>(attributes->width),
                 static_cast<unsigned>(attributes->height)},
                {ids, ids + xcb_query_tree_children_length(tree.get())}};
}

// The window's ancestor that is a child of the root window: the one a compositing manager
// redirects, a window manager's frame where there is one.
std::optional<Window> top_level_of(const Connection& c, Window window,
                                   const std::vector<Window>& stacked) {
  while (std::find(stacked.begin(), stacked.end(), window) == stacked.end()) {
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(c.display(), window, &root, &parent, &children, &count) == 0) {
      return std::nullopt;
    }
    if (children != nullptr) XFree(children);
    if (parent == root) return std::nullopt;  // came after the list was read
    window = parent;
  }
  return window;
}

struct Rect {
  long left = 0;
  long top = 0;
  long right = 0;
  long bottom = 0;
  bool empty() const { return right <= left || bottom <= top; }
};

// A window's outer rectangle, border included, in its parent's coordinates.
Rect outer_rect(long x, long y, long width, long height, long border) {
  return {x, y, x + width + 2 * border, y + height + 2 * border};
}

// What covers the top-level window: the parts that shown windows of this program stacked above
// it cover, in the window's own coordinates; and whether a compositing manager runs. All asked
// in one round trip to the server: a capture with nothing of this program shown pays only that.
struct Cover {
  std::vector<XRectangle> ours;
  bool compositing_manager = false;
};

Cover cover_of(const Connection& c, Window top, const XWindowAttributes& top_attributes,
               const std::vector<Window>& stacked) {
  xcb_connection_t* xcb = XGetXCBConnection(c.display());
  const std::string selection = "_NET_WM_CM_S" + std::to_string(DefaultScreen(c.display()));
  const auto owner_cookie =
      xcb_get_selection_owner(xcb, static_cast<xcb_atom_t>(c.atom(selection.c_str())));
  const auto pid_atom = static_cast<xcb_atom_t>(c.atom("_NET_WM_PID"));
  struct AskedAbove {
    Asked window;
    xcb_get_property_cookie_t pid;
  };
  std::vector<AskedAbove> asked;
  const auto at = std::find(stacked.begin(), stacked.end(), top);
  for (auto above = at == stacked.end() ? at : at + 1; above != stacked.end(); ++above) {
    asked.push_back({ask(xcb, *above), xcb_get_property(xcb, 0, static_cast<xcb_window_t>(*above),
                                                        pid_atom, XCB_ATOM_CARDINAL, 0, 1)});
  }

  Cover cover;
  auto owner = owned(xcb_get_selection_owner_reply(xcb, owner_cookie, nullptr));
  cover.compositing_manager = owner && owner->owner != XCB_NONE;
  const Rect game = outer_rect(top_attributes.x, top_attributes.y, top_attributes.width,
                               top_attributes.height, top_attributes.border_width);
  const long inside_x = game.left + top_attributes.border_width;
  const long inside_y = game.top + top_attributes.border_width;
  const auto this_process = static_cast<std::uint32_t>(::getpid());
  for (const AskedAbove& a : asked) {
    const auto attributes = answer(c, a.window);
    auto pid = owned(xcb_get_property_reply(xcb, a.pid, nullptr));
    if (!attributes || !pid) continue;  // gone meanwhile
    if (attributes->map_state != IsViewable || attributes->c_class != InputOutput) continue;
    if (pid->format != 32 || xcb_get_property_value_length(pid.get()) < 4 ||
        *static_cast<const std::uint32_t*>(xcb_get_property_value(pid.get())) != this_process) {
      continue;
    }
    const Rect r = outer_rect(attributes->x, attributes->y, attributes->width, attributes->height,
                              attributes->border_width);
    const Rect part{std::max(r.left, game.left), std::max(r.top, game.top),
                    std::min(r.right, game.right), std::min(r.bottom, game.bottom)};
    if (part.empty()) continue;
    cover.ours.push_back({static_cast<short>(part.left - inside_x),
                          static_cast<short>(part.top - inside_y),
                          static_cast<unsigned short>(part.right - part.left),
                          static_cast<unsigned short>(part.bottom - part.top)});
  }
  return cover;
}

// Asked once: the process keeps one connection to one server.
bool composite_offered(const Connection& c) {
  static const bool offered = [&c] {
    int event_base = 0;
    int error_base = 0;
    int major = 0;
    int minor = 4;
    if (!XCompositeQueryExtension(c.display(), &event_base, &error_base)) return false;
    // Naming a window's pixmap came with version 0.2.
    return XCompositeQueryVersion(c.display(), &major, &minor) != 0 && (major > 0 || minor >= 2);
  }();
  return offered;
}

// The pixmap that holds the window's contents while it is redirected; none when it is not. That
// is told by the answer to a request on the pixmap, not by an error: an error on this connection
// goes to GDK's handler, and is lost, while the main thread has GDK trap its own.
std::optional<Pixmap> window_pixmap(Connection& c, Window top) {
  if (!composite_offered(c)) return std::nullopt;
  const Pixmap pixmap = XCompositeNameWindowPixmap(c.display(), top);
  Window root = 0;
  int x = 0;
  int y = 0;
  unsigned width = 0;
  unsigned height = 0;
  unsigned border = 0;
  unsigned depth = 0;
  if (XGetGeometry(c.display(), pixmap, &root, &x, &y, &width, &height, &border, &depth) == 0) {
    (void)c.sync();  // where the error was recorded, it is no failure of what follows
    return std::nullopt;
  }
  return pixmap;
}

// The top-level window this program redirected, while its windows cover it; 0: none. Reached
// only through a Connection, so by one thread at a time; the redirection ends with the
// connection at the latest, when the process ends.
Window redirected_by_us = 0;

void let_go(Connection& c) {
  if (redirected_by_us == 0) return;
  XCompositeUnredirectWindow(c.display(), redirected_by_us, CompositeRedirectAutomatic);
  (void)c.sync();  // a window that is gone is let go already
  redirected_by_us = 0;
}

Region region_of(const std::vector<XRectangle>& rects) {
  Region region = XCreateRegion();
  for (XRectangle rect : rects) XUnionRectWithRegion(&rect, region, region);
  return region;
}

struct RegionDeleter {
  void operator()(Region region) const { XDestroyRegion(region); }
};
using RegionPtr = std::unique_ptr<std::remove_pointer_t<Region>, RegionDeleter>;

// Takes the damage reports of the damage object that have arrived; each reported rectangle is
// taken out of pending, when one is given.
void take_damage(Display* display, int event_base, Damage damage, Region pending) {
  XEvent event;
  while (XCheckTypedEvent(display, event_base + XDamageNotify, &event)) {
    const auto& notice = reinterpret_cast<const XDamageNotifyEvent&>(event);
    if (notice.damage != damage || pending == nullptr) continue;
    XRectangle rect = notice.area;
    RegionPtr drawn(XCreateRegion());
    XUnionRectWithRegion(&rect, drawn.get(), drawn.get());
    XSubtractRegion(pending, drawn.get(), pending);
  }
}

// Redirects the top-level window and waits until it has drawn the covered parts into its
// pixmap. The server is held for the redirection alone, so that what it draws into the pixmap
// itself then (the copy of what was shown, the window's background over what was not) is all
// reported before it serves the window's program again; what is reported after that is the
// window's own drawing, which the exposure asks of it.
Status redirect_and_wait(Connection& c, Window top, const std::vector<XRectangle>& covered) {
  Display* display = c.display();
  int event_base = 0;
  int error_base = 0;
  if (!composite_offered(c) || !XDamageQueryExtension(display, &event_base, &error_base)) {
    return make_error(
        "windows of this program cover the window, and the X server offers no Composite and "
        "Damage extensions to read it apart from them");
  }
  XGrabServer(display);
  const Damage damage = XDamageCreate(display, top, XDamageReportRawRectangles);
  XCompositeRedirectWindow(display, top, CompositeRedirectAutomatic);
  std::optional<Pixmap> pixmap = window_pixmap(c, top);
  const bool redirected = pixmap.has_value();
  if (redirected) {
    XFreePixmap(display, *pixmap);
    redirected_by_us = top;
  }
  XSync(display, False);
  take_damage(display, event_base, damage, nullptr);
  XUngrabServer(display);
  XFlush(display);

  RegionPtr pending(region_of(covered));
  const auto deadline = std::chrono::steady_clock::now() + kRedrawWait;
  while (redirected && !XEmptyRegion(pending.get())) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd wait{ConnectionNumber(display), POLLIN, 0};
    if (XEventsQueued(display, QueuedAlready) == 0) {
      ::poll(&wait, 1, static_cast<int>(left.count()));
    }
    (void)XEventsQueued(display, QueuedAfterReading);
    take_damage(display, event_base, damage, pending.get());
  }
  XDamageDestroy(display, damage);
  (void)c.sync();
  take_damage(display, event_base, damage, nullptr);
  if (!redirected) return make_error("the window could not be redirected to be read");
  if (!XEmptyRegion(pending.get())) {
    let_go(c);
    return make_error("the window did not draw what the program's windows cover within 1 s");
  }
  return {};
}

Result<RgbaImage> grab_pixmap(Connection& c, Pixmap pixmap, const XWindowAttributes& top, Area area,
                              bool off_screen_too, std::vector<std::uint8_t> storage) {
  auto image = grab_area(c, area, GrabMethod::Best, std::move(storage),
                         {pixmap, top.x, top.y, top.visual, top.depth, off_screen_too});
  XFreePixmap(c.display(), pixmap);
  return image;
}

}  // namespace

Result<RgbaImage> grab_window(Connection& c, Window window, std::vector<std::uint8_t> storage) {
  auto placed = place(c, window);
  if (!placed) return std::move(placed).take_error();
  const std::vector<Window>& stacked = placed->stacked;
  const Area area = placed->area;
  const auto top = top_level_of(c, window, stacked);
  std::optional<XWindowAttributes> top_attributes = placed->attributes;
  if (top && *top != window) {
    top_attributes = answer(c, ask(XGetXCBConnection(c.display()), *top));
  }
  if (!top || !top_attributes) return make_error("the window no longer exists");
  if (redirected_by_us != 0 && redirected_by_us != *top) let_go(c);
  const Cover cover = cover_of(c, *top, *top_attributes, stacked);
  // Redirected by a compositing manager: the pixmap holds all of the window, off the screen too.
  if (redirected_by_us == 0 && cover.compositing_manager) {
    if (auto pixmap = window_pixmap(c, *top)) {
      return grab_pixmap(c, *pixmap, *top_attributes, area, true, std::move(storage));
    }
  }
  const std::vector<XRectangle>& covered = cover.ours;
  if (covered.empty()) {
    let_go(c);
    return grab_area(c, area, GrabMethod::Best, std::move(storage));
  }
  std::optional<Pixmap> pixmap;
  if (redirected_by_us == *top) pixmap = window_pixmap(c, *top);
  if (!pixmap) {
    // Not redirected yet, or the window redirected is gone and a new one has its id.
    redirected_by_us = 0;
    if (auto waited = redirect_and_wait(c, *top, covered); !waited) {
      return std::move(waited).take_error();
    }
    pixmap = window_pixmap(c, *top);
    if (!pixmap) return make_error("the window's pixmap could not be had");
  }
  // Only what was shown, or drawn since, is read: the part off the screen was never asked for.
  return grab_pixmap(c, *pixmap, *top_attributes, area, false, std::move(storage));
}

}  // namespace varnek::platform::x11
