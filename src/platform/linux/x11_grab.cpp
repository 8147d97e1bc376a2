#include "platform/linux/x11_grab.h"

#include <X11/Xlib-xcb.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/shm.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "common/pixel_loops.h"
#include "platform/os_error.h"

namespace varnek::platform::x11 {
namespace {

struct ImageDeleter {
  void operator()(XImage* image) const { XDestroyImage(image); }
};
using ImagePtr = std::unique_ptr<XImage, ImageDeleter>;

// The part of the area that lies on the screen, and where it goes in the area's image.
struct Visible {
  Area source;
  unsigned at_x = 0;
  unsigned at_y = 0;
};

// Source areas are in the source's own coordinates: the screen's for the root window, the
// pixmap's for a window's pixmap.
std::optional<Visible> visible_part(Display* display, Area area, const PixelSource& source) {
  const long left_edge = source.off_screen_too ? area.x : 0;
  const long top_edge = source.off_screen_too ? area.y : 0;
  const long right_edge = source.off_screen_too ? long{area.x} + area.width
                                                : DisplayWidth(display, DefaultScreen(display));
  const long bottom_edge = source.off_screen_too ? long{area.y} + area.height
                                                 : DisplayHeight(display, DefaultScreen(display));
  const long left = std::max<long>(area.x, left_edge);
  const long top = std::max<long>(area.y, top_edge);
  const long right = std::min<long>(long{area.x} + area.width, right_edge);
  const long bottom = std::min<long>(long{area.y} + area.height, bottom_edge);
  if (right <= left || bottom <= top) return std::nullopt;
  return Visible{{static_cast<int>(left - source.x), static_cast<int>(top - source.y),
                  static_cast<unsigned>(right - left), static_cast<unsigned>(bottom - top)},
                 static_cast<unsigned>(left - area.x),
                 static_cast<unsigned>(top - area.y)};
}

// Pixels are moved as 32-bit words; the bytes' places in a word depend on the processor.
constexpr bool kLittleEndian = std::endian::native == std::endian::little;
constexpr std::uint32_t kOpaqueBlack = kLittleEndian ? 0xFF000000u : 0x000000FFu;

VARNEK_PIXEL_LOOP void paint_opaque_black(std::uint8_t* out, std::size_t pixels) {
  for (std::size_t i = 0; i < pixels; ++i) std::memcpy(out + i * 4, &kOpaqueBlack, 4);
}

// Blue, green, red, unused in memory to red, green, blue, opaque alpha.
VARNEK_PIXEL_LOOP void bgrx_to_rgba(const std::uint8_t* in, std::uint8_t* out, std::size_t pixels) {
  for (std::size_t i = 0; i < pixels; ++i) {
    std::uint32_t word;
    std::memcpy(&word, in + i * 4, 4);
    if constexpr (kLittleEndian) {
      word = (word >> 16 & 0xFFu) | (word & 0xFF00u) | (word & 0xFFu) << 16 | kOpaqueBlack;
    } else {
      word = (word & 0xFF00u) << 16 | (word & 0xFF0000u) | (word >> 16 & 0xFF00u) | kOpaqueBlack;
    }
    std::memcpy(out + i * 4, &word, 4);
  }
}

// An image of the area's size, in the storage given when it is large enough (grown memory would
// copy the old bytes only to write over them). Only where part of the area lies off the screen
// is it painted opaque black first, and its read part set: a fully visible area is overwritten
// whole by the pixels read.
RgbaImage area_image(Area area, const Visible& where, std::vector<std::uint8_t> storage) {
  const std::size_t size = std::size_t{area.width} * area.height * 4;
  if (storage.capacity() < size) {
    storage = std::vector<std::uint8_t>(size);
  } else {
    storage.resize(size);
  }
  RgbaImage image{area.width, area.height, std::move(storage)};
  if (where.source.width != area.width || where.source.height != area.height) {
    paint_opaque_black(image.rgba.data(), std::size_t{area.width} * area.height);
    image.read_part = PixelRect{where.at_x, where.at_y, where.at_x + where.source.width,
                                where.at_y + where.source.height};
  }
  return image;
}

// One colour channel of a pixel, scaled to eight bits.
std::uint8_t channel(unsigned long pixel, unsigned long mask) {
  if (mask == 0) return 0;
  const int shift = std::countr_zero(mask);
  const unsigned long top = mask >> shift;
  const unsigned long value = (pixel & mask) >> shift;
  return static_cast<std::uint8_t>((value * 255 + top / 2) / top);
}

// The depth-24 and depth-32 TrueColor layout of every common server: blue, green, red and an
// unused byte, in memory order.
bool is_bgrx(const XImage& source) {
  return source.bits_per_pixel == 32 && source.byte_order == LSBFirst &&
         source.red_mask == 0xFF0000 && source.green_mask == 0xFF00 && source.blue_mask == 0xFF;
}

// The rows from first to end (exclusive) of the source, into their place in the image.
void copy_rows(XImage& source, RgbaImage& image, const Visible& where, unsigned first,
               unsigned end) {
  const bool bgrx = is_bgrx(source);
  for (unsigned row = first; row < end; ++row) {
    std::uint8_t* out =
        image.rgba.data() + ((std::size_t{where.at_y} + row) * image.width + where.at_x) * 4;
    if (bgrx) {
      const auto* in = reinterpret_cast<const std::uint8_t*>(source.data) +
                       std::size_t{row} * static_cast<std::size_t>(source.bytes_per_line);
      bgrx_to_rgba(in, out, where.source.width);
      continue;
    }
    for (unsigned column = 0; column < where.source.width; ++column, out += 4) {
      const unsigned long pixel =
          XGetPixel(&source, static_cast<int>(column), static_cast<int>(row));
      out[0] = channel(pixel, source.red_mask);
      out[1] = channel(pixel, source.green_mask);
      out[2] = channel(pixel, source.blue_mask);
      out[3] = 255;
    }
  }
}

std::string describe(const Area& area) {
  return std::to_string(area.width) + "x" + std::to_string(area.height) + "+" +
         std::to_string(area.x) + "+" + std::to_string(area.y);
}

// A pixmap has no visual: the server names none for its pixels, and Xlib leaves the colours'
// places of the image empty. They are the window's.
void take_colour_places(XImage& image, const PixelSource& source) {
  if (source.visual == nullptr) return;
  image.red_mask = source.visual->red_mask;
  image.green_mask = source.visual->green_mask;
  image.blue_mask = source.visual->blue_mask;
}

Drawable drawable_of(const Connection& c, const PixelSource& source) {
  return source.drawable != 0 ? source.drawable : c.root();
}

Status grab_through_connection(Connection& c, const PixelSource& from, const Visible& where,
                               RgbaImage& image) {
  const Area& a = where.source;
  ImagePtr source(XGetImage(c.display(), drawable_of(c, from), a.x, a.y, a.width, a.height,
                            AllPlanes, ZPixmap));
  if (!source) return make_error("XGetImage failed for the screen area " + describe(a));
  take_colour_places(*source, from);
  copy_rows(*source, image, where, 0, where.source.height);
  return {};
}

// A segment the server writes the pixels into, so they do not travel through the socket. Making
// and attaching one costs both sides a page fault per page, so one is kept for the shared
// connection and made again only when an area needs more room than it has. Every capture still
// has the server write the area's pixels into it afresh before they are read.
class SharedSegment {
 public:
  // An image record of the area's size over the segment, which is made or grown first, for a
  // source of the visual and depth given (none: the screen's).
  Result<ImagePtr> image_for(Connection& c, const PixelSource& from, unsigned width,
                             unsigned height) {
    Display* display = c.display();
    const int screen = DefaultScreen(display);
    Visual* visual = from.visual != nullptr ? from.visual : DefaultVisual(display, screen);
    const int depth = from.depth != 0 ? from.depth : DefaultDepth(display, screen);
    ImagePtr image(
        XShmCreateImage(display, visual, depth, ZPixmap, nullptr, &info_, width, height));
    if (!image) return make_error("XShmCreateImage failed");
    const std::size_t size =
        static_cast<std::size_t>(image->bytes_per_line) * static_cast<std::size_t>(height);
    if (size > size_) {
      release(display);
      if (auto made = create(c, size); !made) return std::move(made).take_error();
    }
    image->data = info_.shmaddr;
    return image;
  }

 private:
  Status create(Connection& c, std::size_t size) {
    Display* display = c.display();
    int major = 0;
    int minor = 0;
    Bool pixmaps = False;
    if (!XShmQueryVersion(display, &major, &minor, &pixmaps)) {
      return make_error("the X server offers no MIT-SHM extension");
    }
    info_.shmid = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
    if (info_.shmid < 0) return make_error("shmget: " + os_error_text(errno));
    void* address = shmat(info_.shmid, nullptr, 0);
    const int attach_error = errno;
    if (address == reinterpret_cast<void*>(-1)) {
      shmctl(info_.shmid, IPC_RMID, nullptr);
      return make_error("shmat: " + os_error_text(attach_error));
    }
    info_.shmaddr = static_cast<char*>(address);
    info_.readOnly = False;
    const bool attached = XShmAttach(display, &info_) != 0 && c.sync() == Success;
    // Marked for removal now, so that it goes once both sides detach, at the latest when the
    // process ends, whatever happens.
    shmctl(info_.shmid, IPC_RMID, nullptr);
    if (!attached) {
      // A server on another host, or in another IPC namespace, cannot reach the segment.
      shmdt(info_.shmaddr);
      info_ = {};
      return make_error("the X server could not attach the shared memory");
    }
    size_ = size;
    return {};
  }

  void release(Display* display) {
    if (size_ == 0) return;
    XShmDetach(display, &info_);
    XSync(display, False);
    shmdt(info_.shmaddr);
    info_ = {};
    size_ = 0;
  }

  XShmSegmentInfo info_{};
  std::size_t size_ = 0;  // 0: no segment attached

 public:
  // The server's name of the segment, once image_for has made it.
  ShmSeg id() const { return info_.shmseg; }
};

// The segment of the shared connection. It is reached only through a Connection, which holds the
// connection's lock: one thread at a time uses it, as one thread at a time uses the connection.
// It lives as long as the connection, for the life of the process.
SharedSegment& shared_segment(Connection&) {
  static SharedSegment& segment = *new SharedSegment;
  return segment;
}

// The area is asked for in bands, all at once: the server writes each band into the segment
// while the band before it is converted, so that the conversion and the server's copy overlap.
constexpr unsigned kBands = 8;

Status grab_shared(Connection& c, const PixelSource& from, const Visible& where, RgbaImage& image) {
  const Area& a = where.source;
  SharedSegment& segment = shared_segment(c);
  auto source = segment.image_for(c, from, a.width, a.height);
  if (!source) return std::move(source).take_error();
  take_colour_places(**source, from);
  xcb_connection_t* xcb = XGetXCBConnection(c.display());
  const auto line = static_cast<std::uint32_t>((*source)->bytes_per_line);
  const unsigned band = (a.height + kBands - 1) / kBands;
  std::vector<xcb_shm_get_image_cookie_t> asked;
  for (unsigned top = 0; top < a.height; top += band) {
    asked.push_back(xcb_shm_get_image(
        xcb, static_cast<xcb_drawable_t>(drawable_of(c, from)), static_cast<std::int16_t>(a.x),
        static_cast<std::int16_t>(a.y + static_cast<int>(top)), static_cast<std::uint16_t>(a.width),
        static_cast<std::uint16_t>(std::min(band, a.height - top)), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP,
        static_cast<xcb_shm_seg_t>(segment.id()), top * line));
  }
  xcb_flush(xcb);
  bool read = true;
  for (std::size_t i = 0; i < asked.size(); ++i) {
    // Every answer is taken, also after a failed one.
    auto answer = owned(xcb_shm_get_image_reply(xcb, asked[i], nullptr));
    read = read && answer != nullptr;
    const auto top = static_cast<unsigned>(i) * band;
    if (read) copy_rows(**source, image, where, top, std::min(top + band, a.height));
  }
  if (!read) return make_error("XShmGetImage failed for the screen area " + describe(a));
  return {};
}

}  // namespace

Result<RgbaImage> grab_area(Connection& connection, Area area, GrabMethod method,
                            std::vector<std::uint8_t> storage, const PixelSource& source) {
  const auto visible = visible_part(connection.display(), area, source);
  if (!visible) return area_image(area, {}, std::move(storage));
  RgbaImage image = area_image(area, *visible, std::move(storage));
  Status grabbed = method == GrabMethod::Connection
                       ? grab_through_connection(connection, source, *visible, image)
                       : grab_shared(connection, source, *visible, image);
  if (!grabbed && method == GrabMethod::Best) {
    grabbed = grab_through_connection(connection, source, *visible, image);
  }
  if (!grabbed) return std::move(grabbed).take_error();
  return image;
}

}  // namespace varnek::platform::x11
