// Start-up to the window "main": from starting the overlay until its window exists on the X
// server with its title, beside the same for the minimal GTK + WebKitGTK program built next to
// it. And the show: from Ctrl+M, once the overlay is up with its placeholder sent on to a web
// service that never answers (as a player finds it whose service is slow), until the first frame
// with the placeholder is on the screen, beside the minimal program showing the same page from
// its file when it is told to (SIGUSR1) after the page has loaded.
//
// Needs an X server with no compositor and a session bus (run under xvfb-run and
// dbus-run-session), and the programs:
//   startup_bench --overlay=PATH --minimal=PATH
//                 [--loopback-overlay=PATH --page=PATH] [benchmark options]
// where the loopback overlay is a build whose web service is on 127.0.0.1 (the end-to-end build,
// VARNEK_SERVICE_PORT its port) and the page is the built placeholder page "index.html".
// Each start gets a fresh home, so the overlay starts as on a first run.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bench_table.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string overlay_program;
std::string minimal_program;
std::string loopback_overlay_program;
std::string placeholder_page;

// The placeholder's tint, rgba(26, 20, 48, 0.85), as an X server without a compositor shows a
// window's premultiplied pixels.
constexpr std::array<int, 3> kPlaceholderTint = {22, 17, 41};
// Start-up work that goes on after a program is up is left to settle before the show.
constexpr auto kSettle = std::chrono::seconds(1);
constexpr auto kPatience = std::chrono::seconds(30);

std::optional<std::string> title_of(Display* display, Window window) {
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  const Atom net_name = XInternAtom(display, "_NET_WM_NAME", False);
  for (Atom property : {net_name, static_cast<Atom>(XA_WM_NAME)}) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, property, 0, 1024, False,
                           property == net_name ? utf8 : AnyPropertyType, &type, &format, &count,
                           &after, &data) == Success &&
        data != nullptr) {
      std::string title(reinterpret_cast<char*>(data), count);
      XFree(data);
      if (!title.empty()) return title;
    }
  }
  return std::nullopt;
}

int ignore_x_errors(Display*, XErrorEvent*) {
  return 0;  // a window may be gone before its title is read
}

// A program started in a home of its own, ended (and its home removed) when the value goes.
// Its output is read through output when it is kept, else thrown away.
class Started {
 public:
  Started(const std::string& program, std::vector<std::string> args, bool keep_output) {
    home_ = fs::temp_directory_path() / ("startup-bench-" + std::to_string(getpid()));
    fs::remove_all(home_);
    fs::create_directories(home_);
    std::vector<std::string> env_text;
    for (char** e = environ; *e; ++e) {
      std::string_view entry(*e);
      if (entry.starts_with("HOME=") || entry.starts_with("XDG_")) continue;
      env_text.emplace_back(entry);
    }
    env_text.push_back("HOME=" + home_.string());
    std::vector<char*> env;
    for (std::string& entry : env_text) env.push_back(entry.data());
    env.push_back(nullptr);
    args.insert(args.begin(), program);
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);

    int pipe_fds[2] = {-1, -1};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (keep_output && ::pipe2(pipe_fds, O_CLOEXEC) == 0) {
      posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
      output_ = pipe_fds[0];
    } else {
      posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    }
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), env.data()) != 0) {
      pid_ = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    if (pipe_fds[1] >= 0) ::close(pipe_fds[1]);
  }
  ~Started() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
    if (output_ >= 0) ::close(output_);
    fs::remove_all(home_);
  }
  Started(const Started&) = delete;
  Started& operator=(const Started&) = delete;

  bool running() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  const fs::path& home() const { return home_; }

  // Whether the program writes the line before the deadline.
  bool says(std::string_view line, Clock::time_point deadline) {
    std::string text;
    while (output_ >= 0 && Clock::now() < deadline) {
      pollfd p{output_, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      char c = 0;
      if (::read(output_, &c, 1) != 1) return false;
      if (c != '\n') {
        text += c;
      } else if (text == line) {
        return true;
      } else {
        text.clear();
      }
    }
    return false;
  }

 private:
  pid_t pid_ = -1;
  fs::path home_;
  int output_ = -1;
};

// Starts program and answers the seconds until a top-level window titled title exists; ends
// the program afterwards. Nothing when it does not come in time.
std::optional<double> time_to_window(const std::string& program, const std::string& title) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return std::nullopt;
  XSetErrorHandler(ignore_x_errors);
  const Window root = DefaultRootWindow(display);
  XSelectInput(display, root, SubstructureNotifyMask);
  XSync(display, False);

  const Clock::time_point started = Clock::now();
  std::optional<double> seconds;
  {
    Started run(program, {}, false);
    const Clock::time_point deadline = started + kPatience;
    while (run.running() && !seconds && Clock::now() < deadline) {
      if (XPending(display) == 0) {
        pollfd p{ConnectionNumber(display), POLLIN, 0};
        ::poll(&p, 1, 100);
        continue;
      }
      XEvent event;
      XNextEvent(display, &event);
      Window window = None;
      if (event.type == CreateNotify && event.xcreatewindow.parent == root) {
        window = event.xcreatewindow.window;
        XSelectInput(display, window, PropertyChangeMask);  // the title may come later
      } else if (event.type == PropertyNotify) {
        window = event.xproperty.window;
      }
      if (window != None && title_of(display, window) == title) {
        seconds = std::chrono::duration<double>(Clock::now() - started).count();
      }
    }
  }
  XCloseDisplay(display);
  return seconds;
}

void start_up(benchmark::State& state, const std::string& program, const std::string& title) {
  if (program.empty()) {
    state.SkipWithError("program not given");
    return;
  }
  for (auto _ : state) {
    const std::optional<double> seconds = time_to_window(program, title);
    if (!seconds) {
      state.SkipWithError("the window did not appear");
      return;
    }
    state.SetIterationTime(*seconds);
  }
}

void BM_StartOverlay(benchmark::State& state) {
  start_up(state, overlay_program, "varnek_map");
}
void BM_StartMinimalWebView(benchmark::State& state) {
  start_up(state, minimal_program, "minimal webview");
}
BENCHMARK(BM_StartOverlay)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_StartMinimalWebView)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// The web service that takes every connection and never answers: the placeholder's navigation
// waits on it for as long as the program runs.
class SilentService {
 public:
  SilentService() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    const int yes = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(VARNEK_SERVICE_PORT);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 64) != 0) {
      ::close(listener_);
      listener_ = -1;
    }
  }
  ~SilentService() {
    for (int connection : connections_) ::close(connection);
    if (listener_ >= 0) ::close(listener_);
  }
  SilentService(const SilentService&) = delete;
  SilentService& operator=(const SilentService&) = delete;

  bool listening() const { return listener_ >= 0; }

  // Whether a connection comes before the deadline; it is held open, unanswered.
  bool connected(Clock::time_point deadline) {
    while (Clock::now() < deadline) {
      pollfd p{listener_, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (connection < 0) continue;
      connections_.push_back(connection);
      return true;
    }
    return false;
  }

 private:
  int listener_ = -1;
  std::vector<int> connections_;
};

bool file_has_lines(const fs::path& path, std::size_t count) {
  std::ifstream in(path);
  std::string line;
  std::size_t lines = 0;
  while (lines < count && std::getline(in, line)) ++lines;
  return lines >= count;
}

bool placeholder_shown(Display* display, int x, int y) {
  XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, 1, 1, AllPlanes, ZPixmap);
  if (image == nullptr) return false;
  const unsigned long pixel = XGetPixel(image, 0, 0);
  XDestroyImage(image);
  const std::array<int, 3> colour = {static_cast<int>(pixel >> 16 & 0xFF),
                                     static_cast<int>(pixel >> 8 & 0xFF),
                                     static_cast<int>(pixel & 0xFF)};
  return colour == kPlaceholderTint;
}

// Seconds from show() until the placeholder's tint is on the screen below its two lines of
// text; nothing when it does not come in time.
template <class Show>
std::optional<double> time_to_placeholder(Display* display, Show show) {
  const int x = DisplayWidth(display, DefaultScreen(display)) / 2;
  const int y = DisplayHeight(display, DefaultScreen(display)) / 2 + 60;
  if (placeholder_shown(display, x, y)) return std::nullopt;  // a window left over
  const Clock::time_point started = Clock::now();
  show();
  while (Clock::now() < started + kPatience) {
    if (placeholder_shown(display, x, y)) {
      return std::chrono::duration<double>(Clock::now() - started).count();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return std::nullopt;
}

void press_ctrl_m(Display* display) {
  const KeyCode control = XKeysymToKeycode(display, XK_Control_L);
  const KeyCode m = XKeysymToKeycode(display, XK_m);
  XTestFakeKeyEvent(display, control, True, CurrentTime);
  XTestFakeKeyEvent(display, m, True, CurrentTime);
  XTestFakeKeyEvent(display, m, False, CurrentTime);
  XTestFakeKeyEvent(display, control, False, CurrentTime);
  XFlush(display);
}

// One program per repetition: started, up, left to settle, shown.
template <class Up, class Show>
void show_placeholder(benchmark::State& state, const std::string& program,
                      std::vector<std::string> args, bool keep_output, Up up, Show show) {
  if (program.empty() || placeholder_page.empty()) {
    state.SkipWithError("program or page not given");
    return;
  }
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    state.SkipWithError("no X server");
    return;
  }
  for (auto _ : state) {
    std::optional<double> seconds;
    const char* failure = "the program did not come up";
    {
      SilentService service;
      if (!service.listening()) {
        failure = "the web service's port is taken";
      } else {
        Started run(program, args, keep_output);
        if (run.running() && up(run, service, Clock::now() + kPatience)) {
          std::this_thread::sleep_for(kSettle);
          seconds = time_to_placeholder(display, [&] { show(display, run); });
          failure = "the placeholder did not come on the screen";
        }
      }
    }
    if (!seconds) {
      state.SkipWithError(failure);
      break;
    }
    state.SetIterationTime(*seconds);
  }
  XCloseDisplay(display);
}

void BM_ShowOverlay(benchmark::State& state) {
  // Up once its four start-up hotkeys are registered and its placeholder has sent the window on.
  auto up = [](Started& run, SilentService& service, Clock::time_point deadline) {
    const fs::path log = run.home() / ".local/share/com.varnek.overlay/hotkeys.log";
    if (!service.connected(deadline)) return false;
    while (!file_has_lines(log, 4)) {
      if (Clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  };
  show_placeholder(state, loopback_overlay_program, {}, false, up,
                   [](Display* display, Started&) { press_ctrl_m(display); });
}
void BM_ShowMinimalWebView(benchmark::State& state) {
  auto up = [](Started& run, SilentService&, Clock::time_point deadline) {
    return run.says("loaded", deadline);
  };
  show_placeholder(state, minimal_program, {placeholder_page}, true, up,
                   [](Display*, Started& run) { ::kill(run.pid(), SIGUSR1); });
}
BENCHMARK(BM_ShowOverlay)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_ShowMinimalWebView)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> rest;
  for (int i = 0; i < argc; ++i) {
    std::string_view arg(argv[i]);
    if (arg.starts_with("--overlay=")) {
      overlay_program = std::string(arg.substr(10));
    } else if (arg.starts_with("--minimal=")) {
      minimal_program = std::string(arg.substr(10));
    } else if (arg.starts_with("--loopback-overlay=")) {
      loopback_overlay_program = std::string(arg.substr(19));
    } else if (arg.starts_with("--page=")) {
      placeholder_page = std::string(arg.substr(7));
    } else {
      rest.push_back(argv[i]);
    }
  }
  using varnek::bench::Clock;
  return varnek::bench::run_with_table(
      static_cast<int>(rest.size()), rest.data(),
      {{"start-up to the \"main\" window", "BM_StartOverlay", "BM_StartMinimalWebView", "≤ 1.15×",
        Clock::Real},
       {"show (Ctrl+M) to the first frame of the placeholder", "BM_ShowOverlay",
        "BM_ShowMinimalWebView", "≤ 1.25×", Clock::Real}});
}
