// Reading a 1920×1080 window's area off the screen, with MIT-SHM and through the connection,
// beside the X server's own copy of the same area: a bare XShmGetImage into a segment kept from
// one call to the next, with nothing done to its pixels, the floor no capture goes below. A
// capture adds one pass over the pixels to it, which runs band by band beside the server's copy
// of the bands after it. The whole monitor capture adds what every call pays on top (the RandR
// query). Times are wall times: the X server's share of the work is part of a capture.
//
// The game window's capture is measured with a window of this process over all of it, as the
// overlay is when it is shown: the capture then reads the game's own pixels apart from it.
//
// With DISPLAY set it measures that display. Without, it starts an Xvfb of its own with a
// 1920×1080 screen. Either way, when the tests are built, their stand-in of the game's window is
// shown on it.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/prctl.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_table.h"
#include "own_window.h"
#include "platform/linux/x11_grab.h"
#include "platform/screen_capture.h"

namespace {

namespace x11 = varnek::platform::x11;

constexpr x11::Area kWindowArea{0, 0, 1920, 1080};
constexpr std::int64_t kBytes = 1920 * 1080 * 4;
constexpr const char* kNoServer = "no X server: DISPLAY is not usable and Xvfb did not start";

// A child process that ends with this one; its first line of output is read.
struct Child {
  pid_t pid = -1;
  std::string first_line;

  static Child start(std::vector<std::string> argv, bool output_on_fd_3 = false) {
    int fds[2];
    if (::pipe(fds) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      ::dup2(fds[1], output_on_fd_3 ? 3 : STDOUT_FILENO);
      std::vector<char*> args;
      for (auto& a : argv) args.push_back(a.data());
      args.push_back(nullptr);
      ::execvp(args[0], args.data());
      ::_exit(127);
    }
    ::close(fds[1]);
    Child child{pid, {}};
    char c = 0;
    while (::read(fds[0], &c, 1) == 1 && c != '\n') child.first_line += c;
    ::close(fds[0]);
    return child;
  }
  void stop() {
    if (pid <= 0) return;
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
};

// The stand-in game window, once shown: 0 when there is none.
Window game_window = 0;

class OwnDisplay {
 public:
  OwnDisplay() {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') {
      server_ = Child::start(
          {"Xvfb", "-displayfd", "3", "-screen", "0", "1920x1080x24", "-nolisten", "tcp"}, true);
      if (server_.first_line.empty()) return;
      ::setenv("DISPLAY", (":" + server_.first_line).c_str(), 1);
    }
#ifdef VARNEK_SCUM_WINDOW
    window_ = Child::start({VARNEK_SCUM_WINDOW, "--title", "SCUM", "--geometry", "1920x1080+0+0"});
    if (window_.first_line.rfind("ready ", 0) == 0) {
      game_window = std::stoul(window_.first_line.substr(6), nullptr, 16);
    }
#endif
  }
  ~OwnDisplay() {
    window_.stop();
    server_.stop();
  }

 private:
  Child server_;
  Child window_;
};

// Each capture is made in the memory of the image before it, as the death detector's are, or
// in new memory, as a one-off capture's is.
void grab(benchmark::State& state, x11::GrabMethod method, bool reuse_memory) {
  auto connection = x11::Connection::open();
  if (!connection) {
    state.SkipWithError(kNoServer);
    return;
  }
  // One capture first, untimed: the first pays for the segment and for new memory's pages, and
  // a first iteration that long would leave the run at that one iteration.
  auto first = x11::grab_area(*connection, kWindowArea, method);
  if (!first) {
    state.SkipWithError(first.error().c_str());
    return;
  }
  std::vector<std::uint8_t> memory;
  if (reuse_memory) memory = std::move(first->rgba);
  for (auto _ : state) {
    auto image = x11::grab_area(*connection, kWindowArea, method, std::move(memory));
    if (!image) {
      state.SkipWithError(image.error().c_str());
      return;
    }
    benchmark::DoNotOptimize(image->rgba.data());
    if (reuse_memory) memory = std::move(image->rgba);
  }
  state.SetBytesProcessed(state.iterations() * kBytes);
}

void BM_CaptureSharedMemory(benchmark::State& state) {
  grab(state, x11::GrabMethod::SharedMemory, true);
}
BENCHMARK(BM_CaptureSharedMemory)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CaptureSharedMemoryNewMemory(benchmark::State& state) {
  grab(state, x11::GrabMethod::SharedMemory, false);
}
BENCHMARK(BM_CaptureSharedMemoryNewMemory)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CaptureThroughConnection(benchmark::State& state) {
  grab(state, x11::GrabMethod::Connection, true);
}
BENCHMARK(BM_CaptureThroughConnection)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CaptureMonitor(benchmark::State& state) {
  auto monitors = varnek::platform::list_monitors();
  if (!monitors || monitors->empty()) {
    state.SkipWithError(kNoServer);
    return;
  }
  for (auto _ : state) {
    auto image = varnek::platform::capture_monitor(monitors->front().handle);
    if (!image) {
      state.SkipWithError(image.error().c_str());
      return;
    }
    benchmark::DoNotOptimize(image->rgba.data());
  }
  state.SetBytesProcessed(state.iterations() * kBytes);
}
BENCHMARK(BM_CaptureMonitor)->Unit(benchmark::kMillisecond)->UseRealTime();

// A window of this process over the whole game window, as the overlay's "main" is, shown only
// while the capture with the overlay shown is measured. Its own connection ends with the process.
varnek::testing_support::OwnWindow& overlay() {
  static auto& stand_in =
      *new varnek::testing_support::OwnWindow(0, 0, kWindowArea.width, kWindowArea.height, false);
  return stand_in;
}

// The game window's capture, each in the memory of the one before, as the death detector's.
void capture_game(benchmark::State& state, bool overlay_shown) {
  if (game_window == 0) {
    state.SkipWithError("no game window: the tests' stand-in is not built");
    return;
  }
  overlay().show(overlay_shown);
  // The first capture, untimed: it pays for the segment and, with the overlay shown, for the
  // game's redirection and its drawing again.
  auto first = varnek::platform::capture_window(game_window);
  if (!first) {
    state.SkipWithError(first.error().c_str());
    return;
  }
  std::vector<std::uint8_t> memory = std::move(first->rgba);
  for (auto _ : state) {
    auto image = varnek::platform::capture_window(game_window, std::move(memory));
    if (!image) {
      state.SkipWithError(image.error().c_str());
      return;
    }
    benchmark::DoNotOptimize(image->rgba.data());
    memory = std::move(image->rgba);
  }
  state.SetBytesProcessed(state.iterations() * kBytes);
  overlay().show(false);
}

void BM_CaptureGameOverlayShown(benchmark::State& state) {
  capture_game(state, true);
}
BENCHMARK(BM_CaptureGameOverlayShown)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CaptureGameOverlayHidden(benchmark::State& state) {
  capture_game(state, false);
}
BENCHMARK(BM_CaptureGameOverlayHidden)->Unit(benchmark::kMillisecond)->UseRealTime();

// An image record of the area's size over a segment attached on both sides, made once for the
// process as the captures' segment is (a new segment's first grab pays a page fault per page on
// both sides, which no capture after the first pays). It is marked for removal at once, so it goes
// when the process ends; none when the server cannot attach it.
XImage* kept_segment_image(Display* display) {
  static XImage* const image = [display]() -> XImage* {
    const int screen = DefaultScreen(display);
    static XShmSegmentInfo info{};
    XImage* made =
        XShmCreateImage(display, DefaultVisual(display, screen), DefaultDepth(display, screen),
                        ZPixmap, nullptr, &info, kWindowArea.width, kWindowArea.height);
    if (made == nullptr) return nullptr;
    info.shmid =
        shmget(IPC_PRIVATE, static_cast<std::size_t>(made->bytes_per_line) * kWindowArea.height,
               IPC_CREAT | 0600);
    void* address = info.shmid < 0 ? reinterpret_cast<void*>(-1) : shmat(info.shmid, nullptr, 0);
    if (address == reinterpret_cast<void*>(-1)) return nullptr;
    info.shmaddr = made->data = static_cast<char*>(address);
    const bool attached = XShmAttach(display, &info) != 0;
    XSync(display, False);
    shmctl(info.shmid, IPC_RMID, nullptr);
    return attached ? made : nullptr;
  }();
  return image;
}

void BM_XShmGetImageFloor(benchmark::State& state) {
  auto connection = x11::Connection::open();
  if (!connection) {
    state.SkipWithError(kNoServer);
    return;
  }
  XImage* image = kept_segment_image(connection->display());
  if (image == nullptr) {
    state.SkipWithError("the X server could not attach the shared memory");
    return;
  }
  // The first grab, untimed, as the captures' is.
  XShmGetImage(connection->display(), connection->root(), image, kWindowArea.x, kWindowArea.y,
               AllPlanes);
  for (auto _ : state) {
    if (!XShmGetImage(connection->display(), connection->root(), image, kWindowArea.x,
                      kWindowArea.y, AllPlanes)) {
      state.SkipWithError("XShmGetImage failed");
      return;
    }
    benchmark::DoNotOptimize(image->data);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kBytes);
}
BENCHMARK(BM_XShmGetImageFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  OwnDisplay display;
  using varnek::bench::Clock;
  return varnek::bench::run_with_table(
      argc, argv,
      {{"1920×1080 capture, MIT-SHM", "BM_CaptureSharedMemory", "BM_XShmGetImageFloor", "≤ 2×",
        Clock::Real},
       {"1920×1080 capture, MIT-SHM, into new memory (one-off captures)",
        "BM_CaptureSharedMemoryNewMemory", "BM_XShmGetImageFloor", "≤ 2×", Clock::Real},
       {"1920×1080 game window capture, overlay shown over it", "BM_CaptureGameOverlayShown",
        "BM_XShmGetImageFloor", "≤ 3×", Clock::Real}});
}
