// The desktop's top-level windows on X11: the window manager's client list (EWMH) with the
// windows withdrawn from it, or the root window's children when no window manager runs.
#include "platform/windows_list.h"

#include <X11/Xlib-xcb.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

#include "platform/linux/x11_connection.h"
#include "platform/read_file.h"

namespace varnek::platform {
namespace {

using x11::Connection;
using x11::owned;
using x11::XcbReply;

constexpr long kIconicState = 3;  // WM_STATE of a minimised window (ICCCM)

// Sends the requests asked so far and gives the server a moment to answer them all before the
// first answer is read. The server writes its answers in pieces, and a thread that waits on the
// socket right away is woken by each piece; after the pause they are mostly read in one go, and
// an answer still missing is waited for as before.
void await_answers(xcb_connection_t* xcb) {
  xcb_flush(xcb);
  std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// The windows the desktop lists (the window manager's client list where it keeps one, else the
// root window's children), asked in one round trip to the server, the client list and the root's
// children together: the death detector lists the windows every pass, and each wait for the
// server wakes its thread.
struct Listing {
  std::vector<Window> listed;
  // The root's children that the client list leaves out; empty without a client list.
  std::vector<Window> unlisted;
};

Listing list_windows(const Connection& c) {
  xcb_connection_t* xcb = XGetXCBConnection(c.display());
  const auto root = static_cast<xcb_window_t>(c.root());
  const auto clients_cookie =
      xcb_get_property(xcb, 0, root, static_cast<xcb_atom_t>(c.atom("_NET_CLIENT_LIST")),
                       XCB_ATOM_WINDOW, 0, UINT32_MAX / 4);
  const auto tree_cookie = xcb_query_tree(xcb, root);
  await_answers(xcb);
  auto clients = owned(xcb_get_property_reply(xcb, clients_cookie, nullptr));
  auto tree = owned(xcb_query_tree_reply(xcb, tree_cookie, nullptr));
  std::vector<Window> children;
  if (tree) {
    const xcb_window_t* ids = xcb_query_tree_children(tree.get());
    children.assign(ids, ids + xcb_query_tree_children_length(tree.get()));
  }
  if (!clients || clients->type != XCB_ATOM_WINDOW || clients->format != 32) {
    return {std::move(children), {}};
  }
  const auto* ids = static_cast<const xcb_window_t*>(xcb_get_property_value(clients.get()));
  Listing listing{{ids, ids + xcb_get_property_value_length(clients.get()) / 4}, {}};
  for (Window child : children) {
    if (std::find(listing.listed.begin(), listing.listed.end(), child) == listing.listed.end()) {
      listing.unlisted.push_back(child);
    }
  }
  return listing;
}

using WindowAttributes = XcbReply<xcb_get_window_attributes_reply_t>;

// The attributes of each window (null for one that is gone), all asked for before the first
// answer is waited for.
std::vector<WindowAttributes> attributes_of(const Connection& c,
                                            const std::vector<Window>& windows) {
  xcb_connection_t* xcb = XGetXCBConnection(c.display());
  std::vector<xcb_get_window_attributes_cookie_t> cookies;
  cookies.reserve(windows.size());
  for (Window window : windows) {
    cookies.push_back(xcb_get_window_attributes(xcb, static_cast<xcb_window_t>(window)));
  }
  await_answers(xcb);
  std::vector<WindowAttributes> attributes;
  attributes.reserve(windows.size());
  for (auto cookie : cookies) {
    attributes.push_back(owned(xcb_get_window_attributes_reply(xcb, cookie, nullptr)));
  }
  return attributes;
}

// A window manager lists only the windows it manages: one the game has withdrawn (unmapped,
// not minimised) is back among the root's children, off the list. Those are the unlisted
// children that are unmapped and that a window manager would manage once mapped (not
// override-redirect). A frame that its manager keeps unmapped comes along too: the searches go
// by title, and the listed windows come first.
std::vector<Window> withdrawn_windows(const Connection& c, const std::vector<Window>& unlisted) {
  const auto attributes = attributes_of(c, unlisted);
  std::vector<Window> withdrawn;
  for (std::size_t i = 0; i < unlisted.size(); ++i) {
    if (attributes[i] && !attributes[i]->override_redirect &&
        attributes[i]->map_state == XCB_MAP_STATE_UNMAPPED) {
      withdrawn.push_back(unlisted[i]);
    }
  }
  return withdrawn;
}

// Every top-level window, shown or not: the listed ones first, in their order.
std::vector<Window> top_level_windows(const Connection& c) {
  Listing listing = list_windows(c);
  for (Window window : withdrawn_windows(c, listing.unlisted)) listing.listed.push_back(window);
  return std::move(listing.listed);
}

// The windows that are on the screen and can show pixels.
std::vector<Window> viewable_windows(const Connection& c, const std::vector<Window>& windows) {
  const auto attributes = attributes_of(c, windows);
  std::vector<Window> viewable;
  for (std::size_t i = 0; i < windows.size(); ++i) {
    if (attributes[i] && attributes[i]->_class == XCB_WINDOW_CLASS_INPUT_OUTPUT &&
        attributes[i]->map_state == XCB_MAP_STATE_VIEWABLE) {
      viewable.push_back(windows[i]);
    }
  }
  return viewable;
}

std::optional<unsigned long> first_item(const Connection& c, Window window, const char* name) {
  auto property = x11::read_property(c, window, c.atom(name));
  if (!property || property->format != 32 || property->items.empty()) return std::nullopt;
  return property->items.front();
}

bool minimised(const Connection& c, Window window) {
  if (auto state = first_item(c, window, "WM_STATE"); state && *state == kIconicState) return true;
  auto states = x11::read_property(c, window, c.atom("_NET_WM_STATE"));
  if (!states || states->format != 32) return false;
  const Atom hidden = c.atom("_NET_WM_STATE_HIDDEN");
  return std::find(states->items.begin(), states->items.end(), hidden) != states->items.end();
}

bool ours(const Connection& c, Window window) {
  auto pid = first_item(c, window, "_NET_WM_PID");
  return pid && *pid == static_cast<unsigned long>(::getpid());
}

// An empty title is a title; a window that is gone has none.
Result<std::string> title_of(const Connection& c, Window window) {
  auto name = x11::read_property(c, window, c.atom("_NET_WM_NAME"));
  if (!name) return make_error("the window no longer exists");
  if (name->type != None && name->format == 8) return x11::text_of(c, *name);
  auto legacy = x11::read_property(c, window, XA_WM_NAME);
  if (!legacy) return make_error("the window no longer exists");
  if (legacy->type != None && legacy->format == 8) return x11::text_of(c, *legacy);
  return std::string();
}

// WM_CLASS holds the instance name and then the class name, each ended by a NUL.
std::optional<std::string> class_name(const Connection& c, const x11::Property& property) {
  if (property.type == None || property.format != 8) return std::nullopt;
  const auto& bytes = property.bytes;
  auto end_of_instance = std::find(bytes.begin(), bytes.end(), '\0');
  if (end_of_instance == bytes.end()) return std::nullopt;
  auto end_of_class = std::find(end_of_instance + 1, bytes.end(), '\0');
  if (end_of_class == end_of_instance + 1) return std::nullopt;
  x11::Property part = property;
  part.bytes.assign(end_of_instance + 1, end_of_class);
  return x11::text_of(c, part);
}

std::optional<std::string> process_name(unsigned long pid) {
  // The kernel keeps a command name to 16 bytes.
  Result<std::string> comm = read_file("/proc/" + std::to_string(pid) + "/comm", 256);
  if (!comm) return std::nullopt;
  std::string name = comm->substr(0, comm->find('\n'));
  if (name.empty()) return std::nullopt;
  return name;
}

}  // namespace

Result<std::vector<WindowHandle>> list_visible_windows() {
  auto connection = Connection::open();
  if (!connection) return std::move(connection).take_error();
  std::vector<WindowHandle> handles;
  for (Window window : viewable_windows(*connection, list_windows(*connection).listed)) {
    if (!minimised(*connection, window) && !ours(*connection, window)) handles.push_back(window);
  }
  return handles;
}

std::vector<WindowHandle> list_top_level_windows() {
  auto connection = Connection::open();
  if (!connection) return {};
  auto windows = top_level_windows(*connection);
  return {windows.begin(), windows.end()};
}

Result<std::string> window_title(WindowHandle window) {
  auto connection = Connection::open();
  if (!connection) return std::move(connection).take_error();
  return title_of(*connection, window);
}

Result<std::string> window_application_name(WindowHandle window) {
  auto connection = Connection::open();
  if (!connection) return std::move(connection).take_error();
  auto wm_class = x11::read_property(*connection, window, XA_WM_CLASS);
  if (!wm_class) return make_error("the window no longer exists");
  if (auto name = class_name(*connection, *wm_class)) return *name;
  if (auto pid = first_item(*connection, window, "_NET_WM_PID")) {
    if (auto name = process_name(*pid)) return *name;
  }
  return make_error("the window names no application (no WM_CLASS, no readable process)");
}

std::optional<WindowHandle> find_window_by_title(std::string_view title) {
  auto connection = Connection::open();
  if (!connection) return std::nullopt;
  for (Window window : top_level_windows(*connection)) {
    auto text = title_of(*connection, window);
    if (text && *text == title) return window;
  }
  return std::nullopt;
}

bool set_foreground_window(WindowHandle handle) {
  auto connection = Connection::open();
  if (!connection) return false;
  Display* display = connection->display();
  const Window window = handle;
  XWindowAttributes attributes;
  if (XGetWindowAttributes(display, window, &attributes) == 0) return false;

  // A window manager decides which window is active; it is asked as a pager would ask
  // (source indication 2), which window managers honour without focus-stealing checks.
  XEvent request{};
  request.xclient.type = ClientMessage;
  request.xclient.window = window;
  request.xclient.message_type = connection->atom("_NET_ACTIVE_WINDOW");
  request.xclient.format = 32;
  request.xclient.data.l[0] = 2;
  request.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, connection->root(), False, SubstructureRedirectMask | SubstructureNotifyMask,
             &request);
  // Without a window manager nobody answers that: raise and focus it ourselves.
  XRaiseWindow(display, window);
  if (attributes.map_state != IsViewable) {
    connection->sync();
    return false;  // the server refuses the focus to a window that is not on the screen
  }
  XSetInputFocus(display, window, RevertToParent, CurrentTime);
  return connection->sync() == Success;
}

}  // namespace varnek::platform
