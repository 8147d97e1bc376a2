// Start-up to the window "main": from starting the overlay until its window exists on the X
// server with its title, beside the same for the minimal GTK + WebKitGTK program built next to
// it. Needs an X server and a session bus (run under xvfb-run and dbus-run-session) and the
// two programs: startup_bench --overlay=PATH --minimal=PATH [benchmark options].
// Each start gets a fresh home, so the overlay starts as on a first run.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bench_table.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string overlay_program;
std::string minimal_program;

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

// Starts program in a home of its own and answers the seconds until a top-level window
// titled title exists; ends the program afterwards. Nothing when it does not come in 30 s.
std::optional<double> time_to_window(const std::string& program, const std::string& title) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return std::nullopt;
  XSetErrorHandler(ignore_x_errors);
  const Window root = DefaultRootWindow(display);
  XSelectInput(display, root, SubstructureNotifyMask);
  XSync(display, False);

  const fs::path home = fs::temp_directory_path() / ("startup-bench-" + std::to_string(getpid()));
  fs::remove_all(home);
  fs::create_directories(home);
  std::vector<std::string> env_text;
  for (char** e = environ; *e; ++e) {
    std::string_view entry(*e);
    if (entry.starts_with("HOME=") || entry.starts_with("XDG_")) continue;
    env_text.emplace_back(entry);
  }
  env_text.push_back("HOME=" + home.string());
  std::vector<char*> env;
  for (std::string& entry : env_text) env.push_back(entry.data());
  env.push_back(nullptr);
  std::string program_copy = program;
  char* argv[] = {program_copy.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

  const Clock::time_point started = Clock::now();
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, env.data());
  posix_spawn_file_actions_destroy(&actions);
  std::optional<double> seconds;
  const Clock::time_point deadline = started + std::chrono::seconds(30);
  while (spawned == 0 && !seconds && Clock::now() < deadline) {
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
  if (spawned == 0) {
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
  }
  XCloseDisplay(display);
  fs::remove_all(home);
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

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> rest;
  for (int i = 0; i < argc; ++i) {
    std::string_view arg(argv[i]);
    if (arg.starts_with("--overlay=")) {
      overlay_program = std::string(arg.substr(10));
    } else if (arg.starts_with("--minimal=")) {
      minimal_program = std::string(arg.substr(10));
    } else {
      rest.push_back(argv[i]);
    }
  }
  return varnek::bench::run_with_table(
      static_cast<int>(rest.size()), rest.data(),
      {{"start-up to the \"main\" window", "BM_StartOverlay", "BM_StartMinimalWebView", "≤ 1.15×",
        varnek::bench::Clock::Real}});
}
