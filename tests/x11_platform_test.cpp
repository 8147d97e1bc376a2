// The X11 desktop services against a real X server: an Xvfb of the test's own, test windows
// from the scum_window program, xclip reading the clipboard.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "own_window.h"
#include "platform/clipboard.h"
#include "platform/keyboard.h"
#include "platform/linux/x11_grab.h"
#include "platform/screen_capture.h"
#include "platform/windows_list.h"
#include "test_support.h"

namespace fs = std::filesystem;
using namespace varnek;
using platform::KeyAction;
using platform::WindowHandle;

namespace {

constexpr unsigned kScreenWidth = 1920;
constexpr unsigned kScreenHeight = 1080;

using testing_support::eventually;
using testing_support::read_file;

// Reads one line from the descriptor; what came of it when the writer hangs or ends first.
std::string read_line(int fd) {
  std::string line;
  eventually([&] {
    pollfd p{fd, POLLIN, 0};
    while (::poll(&p, 1, 0) > 0) {
      char c = 0;
      if (::read(fd, &c, 1) != 1 || c == '\n') return true;
      line += c;
    }
    return false;
  });
  return line;
}

// A child process whose standard output the test reads.
struct Child {
  pid_t pid = -1;
  int out = -1;

  static Child start(const std::vector<std::string>& argv) {
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);  // a crashed test leaves nothing behind
      ::close(pipe_fds[0]);
      ::dup2(pipe_fds[1], STDOUT_FILENO);
      std::vector<char*> args;
      for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      ::execvp(args[0], args.data());
      ::_exit(127);
    }
    ::close(pipe_fds[1]);
    return {pid, pipe_fds[0]};
  }

  void stop() {
    if (pid > 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
      pid = -1;
    }
    if (out >= 0) ::close(out);
    out = -1;
  }
};

const fs::path& scratch_dir() {
  static const testing_support::ScratchDir dir("varnek-x11");
  return dir.path();
}

// One Xvfb for the whole program; it picks a free display number and tells it on a pipe. The
// program gets a home of its own there, where GTK and the services that it starts (a session
// bus, dconf, the accessibility bus) keep their files instead of the home of whoever runs the
// tests.
class XServer : public ::testing::Environment {
 public:
  void SetUp() override {
    const fs::path home = scratch_dir() / "home";
    fs::create_directories(home);
    ::setenv("HOME", home.c_str(), 1);
    for (const char* name :
         {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"})
      ::unsetenv(name);
    int pipe_fds[2];
    ASSERT_EQ(::pipe(pipe_fds), 0);
    server_.pid = ::fork();
    if (server_.pid == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      ::close(pipe_fds[0]);
      const std::string fd = std::to_string(pipe_fds[1]);
      ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1920x1080x24",
               "-nolisten", "tcp", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(pipe_fds[1]);
    server_.out = pipe_fds[0];
    const std::string display = read_line(server_.out);
    ASSERT_FALSE(display.empty()) << "Xvfb did not start";
    ::setenv("DISPLAY", (":" + display).c_str(), 1);
  }
  void TearDown() override { server_.stop(); }

 private:
  Child server_;
};

[[maybe_unused]] const auto* const x_server = ::testing::AddGlobalTestEnvironment(new XServer);

struct Colour {
  std::uint8_t r, g, b;
  bool operator==(const Colour&) const = default;
};

// A picture in four quadrants of distinct colours: a swapped channel, a flipped row order or a
// shifted origin each show as a wrong colour at a known place.
constexpr Colour kTopLeft{255, 0, 0}, kTopRight{0, 255, 0}, kBottomLeft{0, 0, 255},
    kBottomRight{10, 20, 30};

fs::path quadrant_picture(unsigned width, unsigned height) {
  const fs::path path = scratch_dir() / ("quadrants-" + std::to_string(width) + ".ppm");
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << width << " " << height << "\n255\n";
  for (unsigned row = 0; row < height; ++row) {
    for (unsigned column = 0; column < width; ++column) {
      const bool right = column >= width / 2;
      const Colour c =
          row < height / 2 ? (right ? kTopRight : kTopLeft) : (right ? kBottomRight : kBottomLeft);
      out.put(static_cast<char>(c.r)).put(static_cast<char>(c.g)).put(static_cast<char>(c.b));
    }
  }
  return path;
}

Colour pixel(const platform::RgbaImage& image, unsigned x, unsigned y) {
  const std::size_t at = (std::size_t{y} * image.width + x) * 4;
  return {image.rgba[at], image.rgba[at + 1], image.rgba[at + 2]};
}

// A scum_window process; the window is there (and painted, when mapped) once this returns.
class TestWindow {
 public:
  explicit TestWindow(std::vector<std::string> options) {
    static int counter = 0;
    record_ = scratch_dir() / ("record-" + std::to_string(++counter));
    std::vector<std::string> argv{VARNEK_SCUM_WINDOW, "--record", record_.string()};
    argv.insert(argv.end(), options.begin(), options.end());
    child_ = Child::start(argv);
    const std::string ready = read_line(child_.out);
    if (ready.rfind("ready ", 0) == 0) handle_ = std::stoul(ready.substr(6), nullptr, 16);
  }
  ~TestWindow() { child_.stop(); }
  TestWindow(const TestWindow&) = delete;

  WindowHandle handle() const { return handle_; }
  std::string record() const { return read_file(record_); }
  bool received(const std::string& line) const {
    return eventually([&] { return record().find(line + "\n") != std::string::npos; });
  }
  // Ends the program; the server destroys its window.
  void close() {
    child_.stop();
    ASSERT_TRUE(eventually([&] { return !platform::window_title(handle_); }));
  }

 private:
  Child child_;
  fs::path record_;
  WindowHandle handle_ = 0;
};

bool contains(const std::vector<WindowHandle>& list, WindowHandle w) {
  return std::find(list.begin(), list.end(), w) != list.end();
}

void set_client_list(const std::string& ids) {
  Child tool = Child::start({VARNEK_SCUM_WINDOW, "--client-list", ids});
  int status = 0;
  ::waitpid(tool.pid, &status, 0);
  tool.pid = -1;
  tool.stop();
  ASSERT_EQ(status, 0);
}

std::string hex(WindowHandle w) {
  std::ostringstream s;
  s << "0x" << std::hex << w;
  return s.str();
}

// --- windows -------------------------------------------------------------------------------

TEST(X11Windows, VisibleListHoldsMappedWindowsOfOtherProcessesOnly) {
  TestWindow shown({"--title", "SCUM", "--geometry", "100x100+0+0"});
  TestWindow unmapped({"--title", "unmapped", "--unmapped"});
  TestWindow minimised({"--title", "minimised", "--hidden", "--geometry", "50x50+200+0"});
  TestWindow ours(
      {"--title", "ours", "--pid", std::to_string(::getpid()), "--geometry", "50x50+300+0"});

  auto visible = platform::list_visible_windows();
  ASSERT_TRUE(visible) << visible.error();
  EXPECT_TRUE(contains(*visible, shown.handle()));
  EXPECT_FALSE(contains(*visible, unmapped.handle()));
  EXPECT_FALSE(contains(*visible, minimised.handle()));
  EXPECT_FALSE(contains(*visible, ours.handle()));

  const auto all = platform::list_top_level_windows();
  for (const TestWindow* w : {&shown, &unmapped, &minimised, &ours}) {
    EXPECT_TRUE(contains(all, w->handle()));
  }
}

TEST(X11Windows, WindowManagersClientListIsTheEnumerationWhenPresent) {
  TestWindow first({"--title", "first", "--geometry", "10x10+0+0"});
  TestWindow second({"--title", "second", "--geometry", "10x10+20+0"});
  TestWindow unlisted({"--title", "unlisted", "--geometry", "10x10+40+0"});

  set_client_list(hex(second.handle()) + "," + hex(first.handle()));
  const auto managed = platform::list_top_level_windows();
  auto managed_visible = platform::list_visible_windows();
  set_client_list("");

  EXPECT_EQ(managed, (std::vector<WindowHandle>{second.handle(), first.handle()}));
  ASSERT_TRUE(managed_visible);
  EXPECT_EQ(*managed_visible, managed);
  // Without a window manager, the root window's children.
  EXPECT_TRUE(contains(platform::list_top_level_windows(), unlisted.handle()));
}

// A window manager takes a withdrawn window (unmapped, not minimised) off its client list; it is
// still one of the desktop's top-level windows, which the window searches by title go through.
TEST(X11Windows, AWindowWithdrawnFromTheClientListIsStillATopLevelWindow) {
  TestWindow shown({"--title", "other", "--geometry", "10x10+0+0"});
  TestWindow withdrawn({"--title", "SCUM", "--unmapped"});

  set_client_list(hex(shown.handle()));
  const auto all = platform::list_top_level_windows();
  const auto by_title = platform::find_window_by_title("SCUM");
  auto visible = platform::list_visible_windows();
  set_client_list("");

  ASSERT_FALSE(all.empty());
  EXPECT_EQ(all.front(), shown.handle());
  EXPECT_TRUE(contains(all, withdrawn.handle()));
  EXPECT_EQ(by_title, withdrawn.handle());
  ASSERT_TRUE(visible);
  EXPECT_EQ(*visible, std::vector<WindowHandle>{shown.handle()});
}

TEST(X11Windows, TitlesAndApplicationNames) {
  struct Case {
    std::vector<std::string> options;
    std::string title;
    std::string application;
  };
  const std::vector<Case> cases = {
      {{"--title", "SCUM 1.0 \xE2\x80\x93 \xC3\x9C"}, "SCUM 1.0 \xE2\x80\x93 \xC3\x9C", "SCUM"},
      // Invalid UTF-8 in _NET_WM_NAME is replaced, not passed on.
      {{"--title", "bad \xFF end"}, "bad \xEF\xBF\xBD end", "SCUM"},
      // WM_NAME alone, in Latin-1: "Caf\xE9" is Café.
      {{"--title", "Caf\xE9", "--legacy-title", "--class", "Scum"}, "Caf\xC3\xA9", "Scum"},
      // No WM_CLASS: the owning process's name.
      {{"--title", "", "--no-class"}, "", "scum_window"},
  };
  for (const Case& c : cases) {
    TestWindow w(c.options);
    auto title = platform::window_title(w.handle());
    auto application = platform::window_application_name(w.handle());
    ASSERT_TRUE(title) << title.error();
    ASSERT_TRUE(application) << application.error();
    EXPECT_EQ(*title, c.title);
    EXPECT_EQ(*application, c.application);
  }
}

TEST(X11Windows, GoneWindowIsAnErrorOrRefusal) {
  TestWindow w({"--title", "SCUM", "--geometry", "10x10+0+0"});
  const WindowHandle handle = w.handle();
  w.close();
  EXPECT_FALSE(platform::window_title(handle));
  EXPECT_FALSE(platform::window_application_name(handle));
  EXPECT_FALSE(platform::capture_window(handle));
  EXPECT_FALSE(platform::set_foreground_window(handle));
  EXPECT_FALSE(platform::post_key_message(handle, KeyAction::Down, 'M', 0x00320001));
}

TEST(X11Windows, FindWindowByTitleIsExact) {
  TestWindow other({"--title", "SCUM ", "--geometry", "10x10+0+0"});
  TestWindow game({"--title", "SCUM", "--geometry", "10x10+20+0"});
  EXPECT_EQ(platform::find_window_by_title("SCUM"), game.handle());
  EXPECT_EQ(platform::find_window_by_title("SCUM "), other.handle());
  EXPECT_EQ(platform::find_window_by_title("scum"), std::nullopt);
}

// --- capture -------------------------------------------------------------------------------

TEST(X11Capture, WindowAsOnScreenWithAndWithoutSharedMemory) {
  const fs::path picture = quadrant_picture(200, 100);
  TestWindow w({"--geometry", "200x100+300+200", "--image", picture.string()});

  auto captured = platform::capture_window(w.handle());
  ASSERT_TRUE(captured) << captured.error();
  ASSERT_EQ(captured->width, 200u);
  ASSERT_EQ(captured->height, 100u);
  ASSERT_EQ(captured->rgba.size(), 200u * 100u * 4u);
  EXPECT_EQ(pixel(*captured, 0, 0), kTopLeft);
  EXPECT_EQ(pixel(*captured, 199, 0), kTopRight);
  EXPECT_EQ(pixel(*captured, 0, 99), kBottomLeft);
  EXPECT_EQ(pixel(*captured, 199, 99), kBottomRight);
  EXPECT_EQ(captured->rgba[3], 255);

  // Both ways of reading the screen give the same pixels.
  auto connection = platform::x11::Connection::open();
  ASSERT_TRUE(connection);
  const platform::x11::Area area{300, 200, 200, 100};
  auto shared =
      platform::x11::grab_area(*connection, area, platform::x11::GrabMethod::SharedMemory);
  auto plain = platform::x11::grab_area(*connection, area, platform::x11::GrabMethod::Connection);
  ASSERT_TRUE(shared) << shared.error();
  ASSERT_TRUE(plain) << plain.error();
  EXPECT_EQ(shared->rgba, captured->rgba);
  EXPECT_EQ(plain->rgba, captured->rgba);
}

TEST(X11Capture, OverlappingWindowShowsAndOffScreenPartIsBlack) {
  const fs::path picture = quadrant_picture(200, 100);
  // Starts 50 pixels left of the screen.
  TestWindow w({"--geometry", "200x100-50+0", "--image", picture.string()});
  TestWindow cover({"--geometry", "20x20+100+50"});  // grey, on top, over the bottom right

  auto captured = platform::capture_window(w.handle());
  ASSERT_TRUE(captured) << captured.error();
  ASSERT_EQ(captured->width, 200u);
  EXPECT_EQ(pixel(*captured, 0, 0), (Colour{0, 0, 0}));
  EXPECT_EQ(pixel(*captured, 49, 99), (Colour{0, 0, 0}));
  EXPECT_EQ(pixel(*captured, 50, 0), kTopLeft);
  EXPECT_EQ(pixel(*captured, 155, 55), (Colour{90, 100, 95}));  // the cover at screen (105, 55)
  EXPECT_EQ(pixel(*captured, 199, 99), kBottomRight);
}

// Captures share one shared-memory segment that is made again only when an area needs more room:
// smaller areas after larger ones, and areas read again, still show what the screen shows now.
TEST(X11Capture, KeptSegmentServesGrowingAndShrinkingAreasWithFreshPixels) {
  const fs::path picture = quadrant_picture(200, 100);
  TestWindow w({"--geometry", "200x100+300+200", "--image", picture.string()});
  const platform::x11::Area small{300, 200, 100, 50};  // the window's top-left quadrant
  const platform::x11::Area screen{0, 0, kScreenWidth, kScreenHeight};
  const auto grab = [](platform::x11::Area area, platform::x11::GrabMethod method) {
    auto connection = platform::x11::Connection::open();
    EXPECT_TRUE(connection);
    return platform::x11::grab_area(*connection, area, method);
  };
  const auto opaque = [](const platform::RgbaImage& image) {
    for (std::size_t i = 3; i < image.rgba.size(); i += 4) {
      if (image.rgba[i] != 255) return false;
    }
    return true;
  };

  for (const auto& area : {small, screen, small}) {
    auto shared = grab(area, platform::x11::GrabMethod::SharedMemory);
    auto plain = grab(area, platform::x11::GrabMethod::Connection);
    ASSERT_TRUE(shared) << shared.error();
    ASSERT_TRUE(plain) << plain.error();
    ASSERT_EQ(shared->width, area.width);
    ASSERT_EQ(shared->height, area.height);
    EXPECT_EQ(shared->rgba, plain->rgba);
    EXPECT_TRUE(opaque(*shared));
  }
  auto whole = grab(screen, platform::x11::GrabMethod::SharedMemory);
  ASSERT_TRUE(whole);
  EXPECT_EQ(pixel(*whole, 300, 200), kTopLeft);
  EXPECT_EQ(pixel(*whole, 499, 299), kBottomRight);

  TestWindow cover({"--geometry", "20x20+310+210"});  // grey, inside the small area
  auto again = grab(small, platform::x11::GrabMethod::SharedMemory);
  ASSERT_TRUE(again);
  EXPECT_EQ(pixel(*again, 0, 0), kTopLeft);
  EXPECT_EQ(pixel(*again, 15, 15), (Colour{90, 100, 95}));
}

// Whatever lies off the screen, on any side, is opaque black; the rest is read as it is shown.
TEST(X11Capture, AreasPartlyOrWhollyOffTheScreen) {
  const fs::path picture = quadrant_picture(200, 100);
  TestWindow w({"--geometry", "200x100+1720+980", "--image", picture.string()});  // bottom right
  auto connection = platform::x11::Connection::open();
  ASSERT_TRUE(connection);
  const platform::RgbaImage black{1, 1, {0, 0, 0, 255}};

  struct Case {
    platform::x11::Area area;
    unsigned off_x, off_y;  // a pixel of the area off the screen
    unsigned on_x, on_y;    // and one on it, in the window's bottom-right quadrant
  } cases[] = {
      {{1900, 1060, 40, 40}, 39, 39, 10, 10},  // past the right and bottom edges
      {{1900, 1000, 40, 40}, 30, 10, 10, 39},  // past the right edge only
      {{-10, -10, 40, 40}, 5, 5, 15, 15},      // past the left and top edges, at the root
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.area.x << "," << c.area.y);
    for (auto method :
         {platform::x11::GrabMethod::SharedMemory, platform::x11::GrabMethod::Connection}) {
      auto image = platform::x11::grab_area(*connection, c.area, method);
      ASSERT_TRUE(image) << image.error();
      ASSERT_EQ(image->rgba.size(), std::size_t{c.area.width} * c.area.height * 4);
      const std::size_t off = (std::size_t{c.off_y} * image->width + c.off_x) * 4;
      EXPECT_TRUE(std::equal(black.rgba.begin(), black.rgba.end(), image->rgba.begin() + off));
      EXPECT_EQ(image->rgba[(std::size_t{c.on_y} * image->width + c.on_x) * 4 + 3], 255);
      if (c.area.x > 0) {
        EXPECT_EQ(pixel(*image, c.on_x, c.on_y), kBottomRight);
      }
    }
  }

  auto outside = platform::x11::grab_area(*connection, {-100, -100, 50, 50});
  ASSERT_TRUE(outside);
  ASSERT_EQ(outside->rgba.size(), 50u * 50u * 4u);
  for (std::size_t i = 0; i < outside->rgba.size(); i += 4) {
    ASSERT_TRUE(std::equal(black.rgba.begin(), black.rgba.end(), outside->rgba.begin() + i));
  }
}

// Memory handed in from an earlier image, larger or smaller, keeps nothing of it.
TEST(X11Capture, StorageGivenIsWrittenOverWhole) {
  const fs::path picture = quadrant_picture(200, 100);
  TestWindow w({"--geometry", "200x100+1720+980", "--image", picture.string()});
  for (const platform::x11::Area area :
       {platform::x11::Area{1720, 980, 200, 100}, platform::x11::Area{1800, 1000, 200, 100}}) {
    auto connection = platform::x11::Connection::open();  // released before capture_window
    ASSERT_TRUE(connection);
    auto fresh = platform::x11::grab_area(*connection, area);
    ASSERT_TRUE(fresh) << fresh.error();
    for (std::size_t size :
         {std::size_t{300 * 300 * 4}, std::size_t{200 * 100 * 4}, std::size_t{10 * 10 * 4}}) {
      auto reused =
          platform::x11::grab_area(*connection, area, platform::x11::GrabMethod::SharedMemory,
                                   std::vector<std::uint8_t>(size, 0xAB));
      ASSERT_TRUE(reused) << reused.error();
      EXPECT_EQ(reused->rgba, fresh->rgba) << area.x << " " << size;
    }
  }
  auto window = platform::capture_window(w.handle(), std::vector<std::uint8_t>(77, 0xAB));
  ASSERT_TRUE(window) << window.error();
  EXPECT_EQ(window->rgba.size(), 200u * 100u * 4u);
  EXPECT_EQ(pixel(*window, 199, 99), kBottomRight);
}

using testing_support::OwnWindow;

bool redirected(WindowHandle window) {
  auto connection = platform::x11::Connection::open();
  if (!connection) return false;
  const Pixmap pixmap = XCompositeNameWindowPixmap(connection->display(), window);
  if (connection->sync() != Success) return false;
  XFreePixmap(connection->display(), pixmap);
  return true;
}

// The places of the four quadrants of a 200x100 picture under an own window that covers the
// middle of it, and its corners.
void expect_quadrants(const platform::RgbaImage& image, unsigned left) {
  for (unsigned x : {left, 60u, 199u}) {
    SCOPED_TRACE(x);
    EXPECT_EQ(pixel(image, x, 0), x < 100 ? kTopLeft : kTopRight);
    EXPECT_EQ(pixel(image, x, 30), x < 100 ? kTopLeft : kTopRight);
    EXPECT_EQ(pixel(image, x, 70), x < 100 ? kBottomLeft : kBottomRight);
  }
  EXPECT_EQ(pixel(image, 140, 30), kTopRight);
  EXPECT_EQ(pixel(image, 140, 70), kBottomRight);
}

// Without a compositing manager, a window this process shows over the game is not in the game's
// capture: the game is redirected while it is covered, and let go once it is not.
TEST(X11Capture, OwnWindowsAboveAreLeftOut) {
  const fs::path picture = quadrant_picture(200, 100);
  TestWindow game({"--geometry", "200x100+600+300", "--image", picture.string()});
  OwnWindow overlay(650, 320, 100, 60);  // the game's (50, 20) to (150, 80)
  for (int round = 0; round < 2; ++round) {
    auto captured = platform::capture_window(game.handle());
    ASSERT_TRUE(captured) << captured.error();
    EXPECT_FALSE(captured->read_part);
    expect_quadrants(*captured, 0);
    EXPECT_TRUE(redirected(game.handle()));
  }
  overlay.show(false);
  auto uncovered = platform::capture_window(game.handle());
  ASSERT_TRUE(uncovered) << uncovered.error();
  expect_quadrants(*uncovered, 0);
  EXPECT_FALSE(redirected(game.handle()));
}

// A game in a window manager's frame: the frame is the top-level window that is redirected, and
// the game's pixels are read at the game's place in it.
TEST(X11Capture, AFramedWindowIsReadAtItsPlaceInTheFrame) {
  const fs::path picture = quadrant_picture(200, 100);
  TestWindow game({"--geometry", "200x100+0+0", "--image", picture.string()});
  Display* display = XOpenDisplay(nullptr);
  XSetWindowAttributes attributes{};
  attributes.background_pixel = 0x00FF00;
  const Window frame =
      XCreateWindow(display, DefaultRootWindow(display), 600, 500, 220, 130, 0, CopyFromParent,
                    InputOutput, CopyFromParent, CWBackPixel, &attributes);
  XMapWindow(display, frame);
  XReparentWindow(display, game.handle(), frame, 10, 20);
  XSync(display, False);
  // Remapped in the frame, the game draws itself again.
  ASSERT_TRUE(eventually([] {
    auto connection = platform::x11::Connection::open();
    auto corner = platform::x11::grab_area(*connection, {809, 619, 1, 1});
    return corner && pixel(*corner, 0, 0) == kBottomRight;
  }));
  OwnWindow overlay(650, 540, 100, 60);  // the game's (40, 20) to (140, 80)
  for (int round = 0; round < 2; ++round) {
    auto captured = platform::capture_window(game.handle());
    ASSERT_TRUE(captured) << captured.error();
    ASSERT_EQ(captured->width, 200u);
    expect_quadrants(*captured, 0);
  }
  XCloseDisplay(display);
}

// A window partly off the screen: only the part on it is read, and the image says which part
// that is, whether the game is read off the screen or from its own pixmap.
TEST(X11Capture, PartOffTheScreenIsOutsideTheReadPart) {
  const fs::path picture = quadrant_picture(200, 100);
  TestWindow game({"--geometry", "200x100-50+500", "--image", picture.string()});
  auto alone = platform::capture_window(game.handle());
  ASSERT_TRUE(alone) << alone.error();
  EXPECT_EQ(alone->read_part, (platform::PixelRect{50, 0, 200, 100}));

  OwnWindow overlay(0, 520, 100, 60);  // the game's (50, 20) to (150, 80)
  auto covered = platform::capture_window(game.handle());
  ASSERT_TRUE(covered) << covered.error();
  EXPECT_EQ(covered->read_part, (platform::PixelRect{50, 0, 200, 100}));
  EXPECT_EQ(pixel(*covered, 10, 10), (Colour{0, 0, 0}));
  expect_quadrants(*covered, 50);

  auto whole = platform::capture_window(TestWindow({"--geometry", "20x20+0+0"}).handle());
  ASSERT_TRUE(whole) << whole.error();
  EXPECT_FALSE(whole->read_part);
}

bool compositing_manager_runs() {
  auto connection = platform::x11::Connection::open();
  return connection &&
         XGetSelectionOwner(connection->display(), connection->atom("_NET_WM_CM_S0")) != None;
}

// With a compositing manager (xcompmgr) the game's own pixmap is read: nothing above it shows,
// an own window or another program's, and the part off the screen is read too.
TEST(X11Capture, UnderACompositingManagerTheWindowsOwnPixelsAreRead) {
  const fs::path picture = quadrant_picture(200, 100);
  TestWindow game({"--geometry", "200x100-50+700", "--image", picture.string()});
  Child manager = Child::start({"xcompmgr"});
  ASSERT_TRUE(eventually(compositing_manager_runs));
  OwnWindow overlay(0, 720, 100, 60);
  TestWindow other({"--geometry", "20x20+110+750"});  // grey, over the game's (160, 50)
  for (int round = 0; round < 2; ++round) {
    auto captured = platform::capture_window(game.handle());
    ASSERT_TRUE(captured) << captured.error();
    EXPECT_FALSE(captured->read_part);
    expect_quadrants(*captured, 0);
    EXPECT_EQ(pixel(*captured, 165, 55), kBottomRight);
  }
  manager.stop();
  ASSERT_TRUE(eventually([] { return !compositing_manager_runs(); }));
}

TEST(X11Capture, UnmappedWindowIsNotCaptured) {
  TestWindow w({"--unmapped"});
  auto captured = platform::capture_window(w.handle());
  ASSERT_FALSE(captured);
  EXPECT_EQ(captured.error(), "the window is not shown on the screen");
}

TEST(X11Capture, MonitorsAreNamedAndCapturedWhole) {
  const fs::path picture = quadrant_picture(kScreenWidth, kScreenHeight);
  TestWindow w({"--image", picture.string()});

  auto monitors = platform::list_monitors();
  ASSERT_TRUE(monitors) << monitors.error();
  ASSERT_FALSE(monitors->empty());
  EXPECT_LE(std::count_if(monitors->begin(), monitors->end(), [](auto& m) { return m.primary; }),
            1);
  auto name = platform::monitor_name(monitors->front().handle);
  ASSERT_TRUE(name) << name.error();
  EXPECT_FALSE(name->empty());

  auto captured = platform::capture_monitor(monitors->front().handle);
  ASSERT_TRUE(captured) << captured.error();
  EXPECT_EQ(captured->width, kScreenWidth);
  EXPECT_EQ(captured->height, kScreenHeight);
  EXPECT_EQ(pixel(*captured, 0, 0), kTopLeft);
  EXPECT_EQ(pixel(*captured, kScreenWidth - 1, kScreenHeight - 1), kBottomRight);

  EXPECT_FALSE(platform::monitor_name(1));  // an atom that names no monitor
  EXPECT_FALSE(platform::capture_monitor(1));
}

// The threads' captures of different sizes share the connection's segment, which grows while
// the others use it.
TEST(X11Capture, CallsFromSeveralThreadsAtOnce) {
  TestWindow w({"--geometry", "640x360+0+0"});
  auto monitors = platform::list_monitors();
  ASSERT_TRUE(monitors && !monitors->empty());
  const platform::MonitorHandle monitor = monitors->front().handle;
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 10; ++i) {
        auto listed = platform::list_visible_windows();
        if (!listed || !contains(*listed, w.handle())) ++failures;
        if (!platform::window_title(w.handle())) ++failures;
        auto image = (t + i) % 3 == 0 ? platform::capture_monitor(monitor)
                                      : platform::capture_window(w.handle());
        if (!image || pixel(*image, 320, 180) != Colour{90, 100, 95}) ++failures;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);
}

// --- keys ----------------------------------------------------------------------------------

TEST(X11Keys, PostedKeysReachTheWindowWithoutFocus) {
  TestWindow w({"--geometry", "100x100+0+0"});
  EXPECT_TRUE(platform::post_key_message(w.handle(), KeyAction::Down, 'M', 0x00320001));
  EXPECT_TRUE(platform::post_key_message(w.handle(), KeyAction::Up, 'M', 0xC0320001));
  EXPECT_TRUE(w.received("key m press sent"));
  EXPECT_TRUE(w.received("key m release sent"));
  // Keys without an X key are refused, not sent as something else.
  EXPECT_FALSE(platform::post_key_message(w.handle(), KeyAction::Down, 0x20, 0));
}

TEST(X11Keys, TypedKeysGoToTheForegroundWindow) {
  // Both away from the pointer, which Xvfb starts at the screen's centre.
  TestWindow a({"--title", "a", "--geometry", "100x100+0+0"});
  TestWindow b({"--title", "b", "--geometry", "100x100+200+0"});
  const std::array<platform::KeyInput, 2> m{{{'M', KeyAction::Down}, {'M', KeyAction::Up}}};
  const std::array<platform::KeyInput, 2> f8{{{0x77, KeyAction::Down}, {0x77, KeyAction::Up}}};

  ASSERT_TRUE(platform::set_foreground_window(b.handle()));
  EXPECT_EQ(platform::send_input(m), 2u);
  EXPECT_TRUE(b.received("key m release typed"));
  ASSERT_TRUE(platform::set_foreground_window(a.handle()));
  EXPECT_EQ(platform::send_input(f8), 2u);
  EXPECT_TRUE(a.received("key F8 release typed"));
  EXPECT_EQ(a.record(), "key F8 press typed\nkey F8 release typed\n");
  EXPECT_EQ(b.record(), "key m press typed\nkey m release typed\n");
}

TEST(X11Keys, SendInputStopsAtTheFirstKeyTheKeyboardCannotType) {
  const std::array<platform::KeyInput, 3> events{
      {{'5', KeyAction::Down}, {'5', KeyAction::Up}, {0x20, KeyAction::Down}}};
  EXPECT_EQ(platform::send_input(events), 2u);
  const std::array<platform::KeyInput, 1> none{{{0x0D, KeyAction::Down}}};
  EXPECT_EQ(platform::send_input(none), 0u);
}

TEST(X11Keys, UnmappedWindowCannotBeForeground) {
  TestWindow w({"--unmapped"});
  EXPECT_FALSE(platform::set_foreground_window(w.handle()));
}

// --- clipboard (last: it brings up GTK in this process) --------------------------------------

std::string clipboard_via_xclip() {
  return testing_support::command_output("xclip -selection clipboard -o 2>/dev/null");
}

TEST(X11Clipboard, SetOnTheMainLoopAndRefusedWithoutOne) {
  std::mutex mutex;
  std::condition_variable changed;
  bool initialised = false;
  bool go = false;
  std::thread main_loop([&] {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    std::unique_lock lock(mutex);
    initialised = true;
    changed.notify_all();
    changed.wait(lock, [&] { return go; });
    lock.unlock();
    gtk_main();
  });
  {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return initialised; });
  }

  // GTK is up but nothing runs its loop yet: a clear error, at once.
  auto refused = platform::set_clipboard_text("early");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "the clipboard is not available: the main loop is not running");

  {
    std::lock_guard lock(mutex);
    go = true;
  }
  changed.notify_all();
  const std::string coords = "X=-1428.00 Y=6192.00 \xE2\x9C\x93";
  ASSERT_TRUE(eventually([&] { return platform::set_clipboard_text(coords).ok(); }));
  EXPECT_EQ(clipboard_via_xclip(), coords);

  // Called on the main loop's own thread, it sets the text there and then.
  struct Inside {
    std::atomic<bool> done{false};
    bool ok = false;
  } inside;
  g_idle_add(
      [](gpointer data) -> gboolean {
        auto* in = static_cast<Inside*>(data);
        in->ok = platform::set_clipboard_text("inside").ok();
        in->done = true;
        return G_SOURCE_REMOVE;
      },
      &inside);
  ASSERT_TRUE(eventually([&] { return inside.done.load(); }));
  EXPECT_TRUE(inside.ok);
  EXPECT_EQ(clipboard_via_xclip(), "inside");

  g_idle_add(
      [](gpointer) -> gboolean {
        gtk_main_quit();
        return G_SOURCE_REMOVE;
      },
      nullptr);
  main_loop.join();
}

}  // namespace
