// Stand-ins for the other programs on a desktop in the stacking tests, and a watcher of the
// root window's stacking: plain Xlib, so that nothing of the overlay's toolkit is involved.
//
//   desktop_peer locker
//     a screen locker: an override-redirect window the size of the screen, mapped on top; it
//     never raises itself again
//   desktop_peer raiser
//     an ordinary window the size of the screen that raises itself whenever it is covered
//   desktop_peer window [--below ID]
//     an ordinary window of 400x300, stacked under the window ID before it is mapped (which
//     holds without a window manager; a window manager stacks it as it likes)
//   desktop_peer watch
//     prints "top 0x<id>" at the start and whenever another window becomes the topmost shown
//     child of the root, and "configure 0x<id>" for every ConfigureNotify of a child of the
//     root; the stacking is read anew after every event
//   desktop_peer stack
//     prints the shown children of the root from the bottom to the top, one a line: the child's
//     id, then the ids of the windows inside it
// The stand-ins print "ready 0x<id>" once their window is mapped and run until they are killed.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

namespace {

[[noreturn]] void fail(const std::string& why) {
  std::cerr << "desktop_peer: " << why << "\n";
  std::exit(2);
}

std::vector<Window> children_of(Display* d, Window window) {
  Window root = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  if (XQueryTree(d, window, &root, &parent, &children, &count) == 0) return {};
  std::vector<Window> all(children, children + count);
  if (children != nullptr) XFree(children);
  return all;
}

bool shown(Display* d, Window window) {
  XWindowAttributes attributes;
  return XGetWindowAttributes(d, window, &attributes) != 0 && attributes.map_state == IsViewable;
}

Window topmost(Display* d) {
  const std::vector<Window> stacked = children_of(d, DefaultRootWindow(d));
  for (auto it = stacked.rbegin(); it != stacked.rend(); ++it) {
    if (shown(d, *it)) return *it;
  }
  return None;
}

void print_id(const char* what, Window window) {
  std::cout << what << " 0x" << std::hex << window << std::dec << std::endl;
}

void print_inside(Display* d, Window window) {
  for (Window child : children_of(d, window)) {
    std::cout << " 0x" << std::hex << child << std::dec;
    print_inside(d, child);
  }
}

int stack(Display* d) {
  for (Window child : children_of(d, DefaultRootWindow(d))) {
    if (!shown(d, child)) continue;
    std::cout << "0x" << std::hex << child << std::dec;
    print_inside(d, child);
    std::cout << "\n";
  }
  std::cout.flush();
  XCloseDisplay(d);
  return 0;
}

[[noreturn]] void watch(Display* d) {
  // Windows come and go while the stacking is read.
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  XSelectInput(d, DefaultRootWindow(d), SubstructureNotifyMask);
  Window top = topmost(d);
  print_id("top", top);
  for (;;) {
    XEvent e;
    XNextEvent(d, &e);
    if (e.type == ConfigureNotify) print_id("configure", e.xconfigure.window);
    const Window now = topmost(d);
    if (now != top) print_id("top", now);
    top = now;
  }
}

Window make_window(Display* d, int x, int y, unsigned width, unsigned height, unsigned long colour,
                   bool override_redirect) {
  XSetWindowAttributes attributes{};
  attributes.background_pixel = colour;
  attributes.override_redirect = override_redirect ? True : False;
  attributes.event_mask = StructureNotifyMask | VisibilityChangeMask;
  return XCreateWindow(d, DefaultRootWindow(d), x, y, width, height, 0, CopyFromParent, InputOutput,
                       CopyFromParent, CWBackPixel | CWOverrideRedirect | CWEventMask, &attributes);
}

[[noreturn]] void run(Display* d, Window w, bool raise_when_covered) {
  XMapWindow(d, w);
  bool announced = false;
  for (;;) {
    XEvent e;
    XNextEvent(d, &e);
    if (e.type == MapNotify && !announced) {
      announced = true;
      print_id("ready", w);
    } else if (e.type == VisibilityNotify && raise_when_covered &&
               e.xvisibility.state != VisibilityUnobscured) {
      XRaiseWindow(d, w);
      XFlush(d);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) fail("usage: desktop_peer locker|raiser|window [--below ID]|watch|stack");
  Display* d = XOpenDisplay(nullptr);
  if (d == nullptr) fail("cannot open the display");
  const std::string mode = argv[1];
  const int screen = DefaultScreen(d);
  const unsigned width = static_cast<unsigned>(DisplayWidth(d, screen));
  const unsigned height = static_cast<unsigned>(DisplayHeight(d, screen));
  if (mode == "stack") return stack(d);
  if (mode == "watch") watch(d);
  if (mode == "locker") run(d, make_window(d, 0, 0, width, height, 0x102030, true), false);
  if (mode == "raiser") run(d, make_window(d, 0, 0, width, height, 0x306030, false), true);
  if (mode == "window") {
    const Window w = make_window(d, 100, 100, 400, 300, 0x604020, false);
    if (argc == 4 && std::strcmp(argv[2], "--below") == 0) {
      XWindowChanges changes{};
      changes.sibling = std::strtoul(argv[3], nullptr, 0);
      changes.stack_mode = Below;
      XConfigureWindow(d, w, CWSibling | CWStackMode, &changes);
    } else if (argc != 2) {
      fail("usage: desktop_peer window [--below ID]");
    }
    run(d, w, false);
  }
  fail("unknown mode " + mode);
}
