// A stand-in for the game's window in the X11 tests: a plain Xlib window that shows a picture
// and writes every key and click it receives to a file.
//
//   scum_window [--title TEXT] [--legacy-title] [--class NAME] [--no-class] [--pid N]
//               [--geometry WxH+X+Y] [--image FILE.ppm] [--record FILE] [--unmapped] [--hidden]
//               [--fullscreen] [--undecorated]
//     prints "ready 0x<window id>" once the picture is on the screen (or, with --unmapped, once
//     the window exists; with --fullscreen, once it is mapped), then runs until it is killed.
//       --legacy-title  the title only as WM_NAME in Latin-1, no _NET_WM_NAME
//       --pid N         _NET_WM_PID is N (default: this process)
//       --hidden        mapped, but marked _NET_WM_STATE_HIDDEN as a minimised window is
//       --fullscreen    asks the window manager for full screen (_NET_WM_STATE_FULLSCREEN)
//       --undecorated   asks the window manager for no frame (_MOTIF_WM_HINTS), as a borderless
//                       game the size of the monitor does
//     record lines: "key <keysym> press|release sent|typed", "button <n> <x> <y>"
//   scum_window --client-list [ID,...]
//     sets the root window's _NET_CLIENT_LIST as a window manager would (empty: removes it)
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Options {
  std::string title = "SCUM";
  bool legacy_title = false;
  std::string wm_class = "SCUM";
  bool no_class = false;
  long pid = static_cast<long>(getpid());
  unsigned width = 1920, height = 1080;
  int x = 0, y = 0;
  std::string image;
  std::string record;
  bool unmapped = false;
  bool hidden = false;
  bool fullscreen = false;
  bool undecorated = false;
};

struct Picture {
  unsigned width = 0, height = 0;
  std::vector<unsigned char> rgb;
};

[[noreturn]] void fail(const std::string& why) {
  std::cerr << "scum_window: " << why << "\n";
  std::exit(2);
}

// Binary PPM (P6, maxval 255), the simplest format a test can write.
Picture read_ppm(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  unsigned maxval = 0;
  Picture p;
  in >> magic >> p.width >> p.height >> maxval;
  if (!in || magic != "P6" || maxval != 255) fail("not a P6 image: " + path);
  in.get();
  p.rgb.resize(std::size_t{p.width} * p.height * 3);
  if (!in.read(reinterpret_cast<char*>(p.rgb.data()), static_cast<std::streamsize>(p.rgb.size())))
    fail("short image: " + path);
  return p;
}

Picture grey(unsigned width, unsigned height) {
  Picture p{width, height, {}};
  p.rgb.assign(std::size_t{width} * height * 3, 0);
  for (std::size_t i = 0; i < p.rgb.size(); i += 3) {
    p.rgb[i] = 90;
    p.rgb[i + 1] = 100;
    p.rgb[i + 2] = 95;
  }
  return p;
}

Options parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) fail("missing value for " + a);
      return argv[++i];
    };
    if (a == "--title")
      o.title = value();
    else if (a == "--legacy-title")
      o.legacy_title = true;
    else if (a == "--class")
      o.wm_class = value();
    else if (a == "--no-class")
      o.no_class = true;
    else if (a == "--pid")
      o.pid = std::stol(value());
    else if (a == "--geometry") {
      if (std::sscanf(value().c_str(), "%ux%u%d%d", &o.width, &o.height, &o.x, &o.y) != 4)
        fail("geometry is WxH+X+Y");
    } else if (a == "--image")
      o.image = value();
    else if (a == "--record")
      o.record = value();
    else if (a == "--unmapped")
      o.unmapped = true;
    else if (a == "--hidden")
      o.hidden = true;
    else if (a == "--fullscreen")
      o.fullscreen = true;
    else if (a == "--undecorated")
      o.undecorated = true;
    else
      fail("unknown option " + a);
  }
  return o;
}

int set_client_list(Display* d, int argc, char** argv) {
  const Atom list = XInternAtom(d, "_NET_CLIENT_LIST", False);
  std::vector<unsigned long> ids;
  if (argc > 2) {
    std::stringstream in(argv[2]);
    for (std::string id; std::getline(in, id, ',');) ids.push_back(std::stoul(id, nullptr, 0));
  }
  if (ids.empty()) {
    XDeleteProperty(d, DefaultRootWindow(d), list);
  } else {
    XChangeProperty(d, DefaultRootWindow(d), list, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(ids.data()), static_cast<int>(ids.size()));
  }
  XSync(d, False);
  XCloseDisplay(d);
  return 0;
}

void name_window(Display* d, Window w, const Options& o) {
  if (o.legacy_title) {
    // The title as the test wrote it, bytes taken as Latin-1.
    XChangeProperty(d, w, XA_WM_NAME, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(o.title.data()),
                    static_cast<int>(o.title.size()));
  } else {
    XChangeProperty(d, w, XInternAtom(d, "_NET_WM_NAME", False),
                    XInternAtom(d, "UTF8_STRING", False), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(o.title.data()),
                    static_cast<int>(o.title.size()));
  }
  if (!o.no_class) {
    std::string hint = "scum_window";
    hint += '\0';
    hint += o.wm_class;
    hint += '\0';
    XChangeProperty(d, w, XA_WM_CLASS, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(hint.data()),
                    static_cast<int>(hint.size()));
  }
  XChangeProperty(d, w, XInternAtom(d, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&o.pid), 1);
  std::vector<Atom> states;
  if (o.hidden) states.push_back(XInternAtom(d, "_NET_WM_STATE_HIDDEN", False));
  if (o.fullscreen) states.push_back(XInternAtom(d, "_NET_WM_STATE_FULLSCREEN", False));
  if (!states.empty()) {
    XChangeProperty(d, w, XInternAtom(d, "_NET_WM_STATE", False), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(states.data()),
                    static_cast<int>(states.size()));
  }
  if (o.undecorated) {
    // flags: the decorations are given; decorations: none.
    const long motif[5] = {2, 0, 0, 0, 0};
    const Atom hints = XInternAtom(d, "_MOTIF_WM_HINTS", False);
    XChangeProperty(d, w, hints, hints, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(motif), 5);
  }
  // A game takes the keyboard focus the window manager gives it.
  XWMHints wm_hints{};
  wm_hints.flags = InputHint;
  wm_hints.input = True;
  XSetWMHints(d, w, &wm_hints);
}

// The picture in the server's 32-bit TrueColor layout, scaled to the window by repetition.
XImage* make_image(Display* d, const Picture& p, unsigned width, unsigned height) {
  auto* data = static_cast<char*>(std::malloc(std::size_t{width} * height * 4));
  for (unsigned row = 0; row < height; ++row) {
    for (unsigned column = 0; column < width; ++column) {
      const unsigned char* in =
          &p.rgb[(std::size_t{row % p.height} * p.width + column % p.width) * 3];
      char* out = data + (std::size_t{row} * width + column) * 4;
      out[0] = static_cast<char>(in[2]);
      out[1] = static_cast<char>(in[1]);
      out[2] = static_cast<char>(in[0]);
      out[3] = 0;
    }
  }
  const int screen = DefaultScreen(d);
  return XCreateImage(d, DefaultVisual(d, screen), DefaultDepth(d, screen), ZPixmap, 0, data, width,
                      height, 32, 0);
}

}  // namespace

int main(int argc, char** argv) {
  Display* d = XOpenDisplay(nullptr);
  if (d == nullptr) fail("cannot open the display");
  if (argc > 1 && std::strcmp(argv[1], "--client-list") == 0) return set_client_list(d, argc, argv);

  const Options o = parse(argc, argv);
  const Picture picture = o.image.empty() ? grey(o.width, o.height) : read_ppm(o.image);
  std::ofstream record;
  if (!o.record.empty()) record.open(o.record, std::ios::app);

  XSetWindowAttributes attributes{};
  attributes.background_pixel = BlackPixel(d, DefaultScreen(d));
  attributes.event_mask =
      ExposureMask | KeyPressMask | KeyReleaseMask | ButtonPressMask | StructureNotifyMask;
  const Window w =
      XCreateWindow(d, DefaultRootWindow(d), o.x, o.y, o.width, o.height, 0, CopyFromParent,
                    InputOutput, CopyFromParent, CWBackPixel | CWEventMask, &attributes);
  name_window(d, w, o);
  XImage* image = make_image(d, picture, o.width, o.height);
  GC gc = XCreateGC(d, w, 0, nullptr);

  if (o.unmapped) {
    XSync(d, False);
    std::cout << "ready 0x" << std::hex << w << std::endl;
  } else {
    XMapWindow(d, w);
  }
  bool announced = o.unmapped;
  for (;;) {
    XEvent e;
    XNextEvent(d, &e);
    // A full-screen window mapped under another window that covers the whole screen gets no
    // Expose: it is there once it is mapped.
    const bool covered_from_the_start = e.type == MapNotify && o.fullscreen;
    if ((e.type == Expose && e.xexpose.count == 0) || covered_from_the_start) {
      XPutImage(d, w, gc, image, 0, 0, 0, 0, o.width, o.height);
      XSync(d, False);
      if (!announced) {
        announced = true;
        std::cout << "ready 0x" << std::hex << w << std::endl;
      }
    } else if (e.type == KeyPress || e.type == KeyRelease) {
      const KeySym sym = XLookupKeysym(&e.xkey, 0);
      const char* name = XKeysymToString(sym);
      record << "key " << (name != nullptr ? name : "?") << " "
             << (e.type == KeyPress ? "press" : "release") << " "
             << (e.xkey.send_event ? "sent" : "typed") << std::endl;
    } else if (e.type == ButtonPress) {
      record << "button " << e.xbutton.button << " " << e.xbutton.x << " " << e.xbutton.y
             << std::endl;
    }
  }
}
