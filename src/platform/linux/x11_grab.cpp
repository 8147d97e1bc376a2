#include "platform/linux/x11_grab.h"

#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <memory>

#include "platform/net.h"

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

std::optional<Visible> visible_part(Display* display, Area area) {
  const long screen_width = DisplayWidth(display, DefaultScreen(display));
  const long screen_height = DisplayHeight(display, DefaultScreen(display));
  const long left = std::max<long>(area.x, 0);
  const long top = std::max<long>(area.y, 0);
  const long right = std::min<long>(long{area.x} + area.width, screen_width);
  const long bottom = std::min<long>(long{area.y} + area.height, screen_height);
  if (right <= left || bottom <= top) return std::nullopt;
  return Visible{{static_cast<int>(left), static_cast<int>(top),
                  static_cast<unsigned>(right - left), static_cast<unsigned>(bottom - top)},
                 static_cast<unsigned>(left - area.x),
                 static_cast<unsigned>(top - area.y)};
}

RgbaImage opaque_black(Area area) {
  RgbaImage image{area.width, area.height, {}};
  image.rgba.assign(std::size_t{area.width} * area.height * 4, 0);
  for (std::size_t i = 3; i < image.rgba.size(); i += 4) image.rgba[i] = 255;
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

void copy_pixels(XImage& source, RgbaImage& image, const Visible& where) {
  const bool bgrx = source.bits_per_pixel == 32 && source.byte_order == LSBFirst &&
                    source.red_mask == 0xFF0000 && source.green_mask == 0xFF00 &&
                    source.blue_mask == 0xFF;
  for (unsigned row = 0; row < where.source.height; ++row) {
    std::uint8_t* out =
        image.rgba.data() + ((std::size_t{where.at_y} + row) * image.width + where.at_x) * 4;
    if (bgrx) {
      // The depth-24 and depth-32 TrueColor layout of every common server.
      const auto* in = reinterpret_cast<const std::uint8_t*>(source.data) +
                       std::size_t{row} * static_cast<std::size_t>(source.bytes_per_line);
      for (unsigned column = 0; column < where.source.width; ++column, in += 4, out += 4) {
        out[0] = in[2];
        out[1] = in[1];
        out[2] = in[0];
      }
      continue;
    }
    for (unsigned column = 0; column < where.source.width; ++column, out += 4) {
      const unsigned long pixel =
          XGetPixel(&source, static_cast<int>(column), static_cast<int>(row));
      out[0] = channel(pixel, source.red_mask);
      out[1] = channel(pixel, source.green_mask);
      out[2] = channel(pixel, source.blue_mask);
    }
  }
}

std::string describe(const Area& area) {
  return std::to_string(area.width) + "x" + std::to_string(area.height) + "+" +
         std::to_string(area.x) + "+" + std::to_string(area.y);
}

Status grab_through_connection(Connection& c, const Visible& where, RgbaImage& image) {
  const Area& a = where.source;
  ImagePtr source(
      XGetImage(c.display(), c.root(), a.x, a.y, a.width, a.height, AllPlanes, ZPixmap));
  if (!source) return make_error("XGetImage failed for the screen area " + describe(a));
  copy_pixels(*source, image, where);
  return {};
}

// A segment the server writes the pixels into, so they do not travel through the socket.
class SharedSegment {
 public:
  ~SharedSegment() {
    if (attached_) {
      XShmDetach(display_, &info_);
      XSync(display_, False);
    }
    image_.reset();  // frees the image record only; the segment is ours to detach
    if (info_.shmaddr != nullptr) shmdt(info_.shmaddr);
  }

  Status create(Connection& c, unsigned width, unsigned height) {
    display_ = c.display();
    int major = 0;
    int minor = 0;
    Bool pixmaps = False;
    if (!XShmQueryVersion(display_, &major, &minor, &pixmaps)) {
      return make_error("the X server offers no MIT-SHM extension");
    }
    const int screen = DefaultScreen(display_);
    image_.reset(XShmCreateImage(display_, DefaultVisual(display_, screen),
                                 DefaultDepth(display_, screen), ZPixmap, nullptr, &info_, width,
                                 height));
    if (!image_) return make_error("XShmCreateImage failed");
    const std::size_t size =
        static_cast<std::size_t>(image_->bytes_per_line) * static_cast<std::size_t>(height);
    info_.shmid = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
    if (info_.shmid < 0) return make_error("shmget: " + os_error_text(errno));
    void* address = shmat(info_.shmid, nullptr, 0);
    const int attach_error = errno;
    if (address == reinterpret_cast<void*>(-1)) {
      shmctl(info_.shmid, IPC_RMID, nullptr);
      return make_error("shmat: " + os_error_text(attach_error));
    }
    info_.shmaddr = image_->data = static_cast<char*>(address);
    info_.readOnly = False;
    attached_ = XShmAttach(display_, &info_) != 0 && c.sync() == Success;
    // Marked for removal now, so that it goes once both sides detach, whatever happens.
    shmctl(info_.shmid, IPC_RMID, nullptr);
    // A server on another host, or in another IPC namespace, cannot reach the segment.
    if (!attached_) return make_error("the X server could not attach the shared memory");
    return {};
  }

  XImage& image() { return *image_; }

 private:
  Display* display_ = nullptr;
  XShmSegmentInfo info_{};
  ImagePtr image_;
  bool attached_ = false;
};

Status grab_shared(Connection& c, const Visible& where, RgbaImage& image) {
  const Area& a = where.source;
  SharedSegment segment;
  if (auto created = segment.create(c, a.width, a.height); !created) return created;
  if (!XShmGetImage(c.display(), c.root(), &segment.image(), a.x, a.y, AllPlanes)) {
    return make_error("XShmGetImage failed for the screen area " + describe(a));
  }
  copy_pixels(segment.image(), image, where);
  return {};
}

}  // namespace

Result<RgbaImage> grab_area(Connection& connection, Area area, GrabMethod method) {
  RgbaImage image = opaque_black(area);
  const auto visible = visible_part(connection.display(), area);
  if (!visible) return image;
  Status grabbed = method == GrabMethod::Connection
                       ? grab_through_connection(connection, *visible, image)
                       : grab_shared(connection, *visible, image);
  if (!grabbed && method == GrabMethod::Best) {
    grabbed = grab_through_connection(connection, *visible, image);
  }
  if (!grabbed) return std::move(grabbed).take_error();
  return image;
}

}  // namespace varnek::platform::x11
