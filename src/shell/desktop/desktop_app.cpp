#include "shell/desktop/desktop_app.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <filesystem>
#include <thread>

#include "platform/process.h"
#include "shell/bridge_script.h"
#include "shell/desktop/main_thread.h"
#include "shell/desktop/page_bridge.h"
#include "shell/desktop/web_context.h"
#include "shell/events.h"
#include "shell/local_pages.h"
#include "shell/updater/self_updater.h"

namespace varnek::shell::desktop {
namespace {

Monitor describe_monitor(GdkMonitor* monitor) {
  GdkRectangle area;
  gdk_monitor_get_geometry(monitor, &area);
  const int scale = gdk_monitor_get_scale_factor(monitor);
  Monitor m;
  const char* model = gdk_monitor_get_model(monitor);
  m.name = model ? model : "";
  m.position = {area.x * scale, area.y * scale};
  m.size = {static_cast<std::uint32_t>(area.width * scale),
            static_cast<std::uint32_t>(area.height * scale)};
  m.scale_factor = scale;
  return m;
}

std::filesystem::path own_executable() {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path("varnek-overlay") : path;
}

void set_default_icon(const Icon& icon) {
  if (icon.width == 0 || icon.rgba.size() != std::size_t{icon.width} * icon.height * 4) return;
  GBytes* bytes = g_bytes_new(icon.rgba.data(), icon.rgba.size());
  GdkPixbuf* pixbuf =
      gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
                                static_cast<int>(icon.height), static_cast<int>(icon.width * 4));
  gtk_window_set_default_icon(pixbuf);
  g_object_unref(pixbuf);
  g_bytes_unref(bytes);
}

struct PageOwner {
  std::weak_ptr<App> app;
  std::string label;
};

void new_document_on_commit(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  if (event != WEBKIT_LOAD_COMMITTED) return;
  const auto* owner = static_cast<const PageOwner*>(data);
  if (auto app = owner->app.lock()) app->new_document(owner->label);
}

std::string page_url_of(const WindowUrl& url) {
  return url.kind == WindowUrl::Kind::Embedded ? local_page_url(url.value) : url.value;
}

}  // namespace

DesktopApp::DesktopApp(AppConfig config, AppBuilder& builder)
    : config_(std::move(config)), on_shortcut_(std::move(builder.on_shortcut)) {
  install_call_path(std::move(builder.invoke_handler), std::move(builder.knows_command));
  const std::size_t workers = std::max(2u, std::thread::hardware_concurrency());
  runtime_ = std::make_unique<Runtime>(
      workers, [](std::function<void()> work) { post_to_main(std::move(work)); });
  web_context_ = create_web_context(config_);
  set_default_icon(config_.default_icon);

  shortcuts_ =
      std::make_unique<X11GlobalShortcut>([this](const Shortcut& shortcut, ShortcutState state) {
        if (on_shortcut_) on_shortcut_(handle(), shortcut, state);
      });
  autostart_ = std::make_unique<XdgAutostart>(config_.product_name, own_executable());
}

DesktopApp::~DesktopApp() = default;

void DesktopApp::start(const SetupHook& setup) {
  auto main = build_window(config_.main_window);
  if (!main) platform::fatal_exit("Failed to setup app: " + main.error());
  if (!setup) return;
  if (Status ok = setup(handle()); !ok) {
    platform::fatal_exit("Failed to setup app: error encountered during setup hook: " + ok.error());
  }
}

std::shared_ptr<Window> DesktopApp::get_window(std::string_view label) {
  std::lock_guard lock(windows_mutex_);
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second;
}

std::vector<std::shared_ptr<Window>> DesktopApp::windows() {
  std::lock_guard lock(windows_mutex_);
  std::vector<std::shared_ptr<Window>> all;
  for (const auto& [label, window] : windows_) all.push_back(window);
  return all;
}

Result<std::shared_ptr<Window>> DesktopApp::build_window(const WindowDefinition& definition) {
  return call_on_main([this, &definition] { return build_on_main(definition); });
}

Result<std::shared_ptr<Window>> DesktopApp::build_on_main(const WindowDefinition& definition) {
  if (get_window(definition.label)) {
    return make_error("a window with the label `" + definition.label + "` already exists");
  }
  const std::string label = definition.label;
  WebKitUserContentManager* content =
      create_page_bridge([this, label](const std::string& page_url, const std::string& message) {
        shell::handle_page_message(handle(), label, page_url, message);
      });
  auto window = DesktopWindow::create(definition, page_url_of(definition.url), web_context_,
                                      content, unmanaged_);
  g_object_unref(content);
  std::weak_ptr<App> weak = weak_from_this();
  // A page that navigates away takes its event handlers and its pending answers with it.
  g_signal_connect_data(
      window->web_view(), "load-changed", G_CALLBACK(new_document_on_commit),
      new PageOwner{weak, label},
      +[](gpointer data, GClosure*) { delete static_cast<PageOwner*>(data); }, G_CONNECT_DEFAULT);
  window->on_destroyed([weak, label] {
    auto app = weak.lock();
    if (!app) return;
    auto* self = static_cast<DesktopApp*>(app.get());
    app->new_document(label);
    std::lock_guard lock(self->windows_mutex_);
    self->windows_.erase(label);
  });
  std::lock_guard lock(windows_mutex_);
  windows_.emplace(label, window);
  return std::shared_ptr<Window>(window);
}

Result<std::optional<Monitor>> DesktopApp::primary_monitor() {
  return call_on_main([]() -> Result<std::optional<Monitor>> {
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return make_error("no display");
    GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
    if (!monitor) return std::optional<Monitor>();
    return std::optional<Monitor>(describe_monitor(monitor));
  });
}

Result<std::vector<Monitor>> DesktopApp::available_monitors() {
  return call_on_main([]() -> Result<std::vector<Monitor>> {
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return make_error("no display");
    std::vector<Monitor> all;
    const int count = gdk_display_get_n_monitors(display);
    for (int i = 0; i < count; ++i)
      all.push_back(describe_monitor(gdk_display_get_monitor(display, i)));
    return all;
  });
}

Result<PhysicalPosition> DesktopApp::cursor_position() {
  return call_on_main([]() -> Result<PhysicalPosition> {
    GdkDisplay* display = gdk_display_get_default();
    GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (!pointer) return make_error("no pointer device");
    int x = 0;
    int y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    GdkMonitor* monitor = gdk_display_get_monitor_at_point(display, x, y);
    const int scale = monitor ? gdk_monitor_get_scale_factor(monitor) : 1;
    return PhysicalPosition{x * scale, y * scale};
  });
}

void DesktopApp::run_on_main_thread(std::function<void()> work) {
  post_to_main(std::move(work));
}

void DesktopApp::exit(int code) {
  exit_code_ = code;
  post_to_main([] { gtk_main_quit(); });
}

void DesktopApp::restart() {
  restart_ = true;
  exit(0);
}

Result<std::unique_ptr<Updater>> DesktopApp::updater() {
  return shell::updater::make_self_updater(config_);
}

Result<MenuItem> DesktopApp::new_menu_item(std::string id, std::string text) {
  return MenuItem{std::move(id), std::move(text)};
}

Status DesktopApp::create_tray(TrayIcon tray) {
  return call_on_main([this, &tray]() -> Status {
    std::weak_ptr<App> weak = weak_from_this();
    auto handler = tray.on_menu_event;
    auto made =
        TrayIndicator::create(config_.package_name, tray, [weak, handler](const std::string& id) {
          if (auto app = weak.lock(); app && handler) handler(app, id);
        });
    if (!made) return std::move(made).take_error();
    tray_ = std::move(made.value());
    return {};
  });
}

}  // namespace varnek::shell::desktop
