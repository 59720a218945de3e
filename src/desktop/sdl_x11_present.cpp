#include "desktop/sdl_x11_present.h"

#include <SDL.h>
#include <SDL_syswm.h>

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#endif

#include <algorithm>
#include <bit>
#include <cstdlib>

#include "pc/palette.h"

namespace zorbik {

#if defined(SDL_VIDEO_DRIVER_X11)

namespace {

// The band: room for a present of play many times over, a whole window in a few goes. Each
// area lies in it row after row at its own width, so none of it goes to the window's pitch.
constexpr int kBandColumns = 1024, kBandRows = 128;
constexpr std::size_t kBandPixels = std::size_t{kBandColumns} * kBandRows;

bool gShmFailed = false;
int OnShmError(Display*, XErrorEvent*) {
  gShmFailed = true;
  return 0;
}

bool ByteMask(unsigned long mask) {
  return mask == 0xFFul || mask == 0xFF00ul || mask == 0xFF0000ul || mask == 0xFF000000ul;
}

}  // namespace

struct X11Presenter::X {
  Display* display = nullptr;
  Window window = 0;
  Visual* visual = nullptr;
  int depth = 0;
  GC gc = nullptr;
  bool shm = false;
  XShmSegmentInfo segment{};
  XImage* image = nullptr;
  uint32_t* band = nullptr;
  unsigned long red = 0, green = 0, blue = 0;

  void FreeBand() {
    if (image == nullptr) return;
    if (shm) {
      XShmDetach(display, &segment);
      XSync(display, False);
      shmdt(segment.shmaddr);
    } else {
      std::free(band);
    }
    image->data = nullptr;  // ours, not Xlib's
    XDestroyImage(image);
    image = nullptr;
    band = nullptr;
  }
};

std::unique_ptr<X11Presenter> X11Presenter::Create(SDL_Window* window, bool sharedMemory) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) {
    return nullptr;
  }
  auto x = std::make_unique<X>();
  x->display = info.info.x11.display;
  x->window = info.info.x11.window;
  XWindowAttributes attributes;
  if (XGetWindowAttributes(x->display, x->window, &attributes) == 0) return nullptr;
  Visual* visual = attributes.visual;
  // SDL takes a DirectColor visual where there is one, with a linear colour map of its own:
  // pixels then mean what they mean on TrueColor, as they do in SDL's window surface.
  if (visual == nullptr || (visual->c_class != TrueColor && visual->c_class != DirectColor) ||
      (attributes.depth != 24 && attributes.depth != 32) || !ByteMask(visual->red_mask) ||
      !ByteMask(visual->green_mask) || !ByteMask(visual->blue_mask)) {
    return nullptr;
  }
  x->visual = visual;
  x->depth = attributes.depth;
  x->red = visual->red_mask;
  x->green = visual->green_mask;
  x->blue = visual->blue_mask;
  x->gc = XCreateGC(x->display, x->window, 0, nullptr);
  if (x->gc == nullptr) return nullptr;
  XSetGraphicsExposures(x->display, x->gc, False);
  x->shm = sharedMemory && XShmQueryExtension(x->display) == True;

  std::unique_ptr<X11Presenter> presenter(new X11Presenter(std::move(x)));
  // The band shows whether the server takes 32-bit pixels in this machine's byte order.
  if (!presenter->MakeBand()) return nullptr;
  const X& made = *presenter->x_;
  constexpr int kHostOrder = std::endian::native == std::endian::little ? LSBFirst : MSBFirst;
  if (made.image->bits_per_pixel != 32 || made.image->byte_order != kHostOrder) return nullptr;

  // A 32-bit visual's other byte is alpha: opaque, for a compositor.
  const uint32_t colour = static_cast<uint32_t>(made.red | made.green | made.blue);
  const uint32_t rest = made.depth == 32 ? ~colour : 0;
  const auto channel = [](unsigned long mask, uint8_t value) {
    return static_cast<uint32_t>(value) << std::countr_zero(mask);
  };
  for (std::size_t i = 0; i < presenter->palette_.size(); ++i) {
    const Rgb& c = kPalette[i];
    presenter->palette_[i] =
        rest | channel(made.red, c.r) | channel(made.green, c.g) | channel(made.blue, c.b);
  }
  presenter->overlay_ = OverlayFormat{colour, rest | colour, rest};
  XSetForeground(made.display, made.gc, presenter->palette_[0]);
  return presenter;
}

X11Presenter::X11Presenter(std::unique_ptr<X> x) : x_(std::move(x)) {}

X11Presenter::~X11Presenter() {
  x_->FreeBand();
  XFreeGC(x_->display, x_->gc);
  XFlush(x_->display);
}

bool X11Presenter::SharedMemory() const {
  return x_->shm;
}

bool X11Presenter::MakeBand() {
  const std::size_t bytes = kBandPixels * 4;
  constexpr auto width = static_cast<unsigned>(kBandColumns);
  constexpr auto rows = static_cast<unsigned>(kBandRows);
  X& x = *x_;
  if (x.shm) {
    x.image = XShmCreateImage(x.display, x.visual, static_cast<unsigned>(x.depth), ZPixmap, nullptr,
                              &x.segment, width, rows);
    bool attached = false;
    if (x.image != nullptr) {
      x.segment.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
      if (x.segment.shmid >= 0) {
        x.segment.shmaddr = static_cast<char*>(shmat(x.segment.shmid, nullptr, 0));
        x.segment.readOnly = False;
        if (x.segment.shmaddr != reinterpret_cast<char*>(-1)) {
          // A server on another machine refuses the segment: told only by an error event.
          gShmFailed = false;
          auto* previous = XSetErrorHandler(OnShmError);
          XShmAttach(x.display, &x.segment);
          XSync(x.display, False);
          XSetErrorHandler(previous);
          attached = !gShmFailed;
          if (!attached) shmdt(x.segment.shmaddr);
        }
        // Gone once both sides let go of it, whatever happens to the process.
        shmctl(x.segment.shmid, IPC_RMID, nullptr);
      }
    }
    if (attached) {
      x.image->data = x.segment.shmaddr;
      x.band = reinterpret_cast<uint32_t*>(x.segment.shmaddr);
    } else {
      if (x.image != nullptr) {
        x.image->data = nullptr;
        XDestroyImage(x.image);
        x.image = nullptr;
      }
      x.shm = false;
    }
  }
  if (!x.shm) {
    x.band = static_cast<uint32_t*>(std::malloc(bytes));
    if (x.band == nullptr) return false;
    x.image = XCreateImage(x.display, x.visual, static_cast<unsigned>(x.depth), ZPixmap, 0,
                           reinterpret_cast<char*>(x.band), width, rows, 32, kBandColumns * 4);
    if (x.image == nullptr) {
      std::free(x.band);
      x.band = nullptr;
      return false;
    }
  }
  used_ = 0;
  return true;
}

void X11Presenter::Reuse() {
  // Shared rows are read by the server when it gets to the request, so the band is written
  // again only once it has caught up: a present of play fills a few kilobytes of it, and one
  // wait for the server in a dozen presents takes the place of one in each. Rows put over the
  // connection were copied as they went.
  if (used_ > 0) {
    if (x_->shm) {
      XSync(x_->display, False);
    } else {
      XFlush(x_->display);
    }
  }
  used_ = 0;
}

void X11Presenter::Put(const Scaler& scaler, const uint8_t* canvas, PixelRect area) {
  const PixelRect& picture = scaler.Picture();
  const int x0 = std::max(area.x, picture.x), x1 = std::min(area.x + area.w, picture.x + picture.w);
  const int y0 = std::max(area.y, picture.y), y1 = std::min(area.y + area.h, picture.y + picture.h);
  if (x0 >= x1 || y0 >= y1) return;
  X& x = *x_;
  const auto width = static_cast<std::size_t>(x1 - x0);
  for (int y = y0; y < y1;) {
    std::size_t fit = (kBandPixels - used_) / width;
    if (fit == 0) {
      Reuse();
      fit = kBandPixels / width;
    }
    const int rows = static_cast<int>(std::min(static_cast<std::size_t>(y1 - y), fit));
    const PixelRect part{x0, y, x1 - x0, rows};
    uint32_t* at = x.band + used_;
    scaler.ScaleBand(canvas, part, at, static_cast<std::ptrdiff_t>(width), y, x0);
    // The band's image, as wide as this area and starting where it was written.
    XImage piece = *x.image;
    piece.width = part.w;
    piece.height = part.h;
    piece.bytes_per_line = part.w * 4;
    piece.data = reinterpret_cast<char*>(at);
    if (x.shm) {
      XShmPutImage(x.display, x.window, x.gc, &piece, 0, 0, part.x, part.y,
                   static_cast<unsigned>(part.w), static_cast<unsigned>(part.h), False);
    } else {
      XPutImage(x.display, x.window, x.gc, &piece, 0, 0, part.x, part.y,
                static_cast<unsigned>(part.w), static_cast<unsigned>(part.h));
    }
    used_ += width * static_cast<std::size_t>(rows);
    y += rows;
  }
}

void X11Presenter::PutWhole(const Scaler& scaler, const uint8_t* canvas) {
  if (x_->band == nullptr) return;
  X& x = *x_;
  const PixelRect& p = scaler.Picture();
  const int w = scaler.Width(), h = scaler.Height();
  const auto bar = [&](int left, int top, int width, int height) {
    if (width > 0 && height > 0) {
      XFillRectangle(x.display, x.window, x.gc, left, top, static_cast<unsigned>(width),
                     static_cast<unsigned>(height));
    }
  };
  bar(0, 0, w, p.y);
  bar(0, p.y + p.h, w, h - p.y - p.h);
  bar(0, p.y, p.x, p.h);
  bar(p.x + p.w, p.y, w - p.x - p.w, p.h);
  Put(scaler, canvas, p);
  XFlush(x.display);
}

void X11Presenter::PutAreas(const Scaler& scaler, const uint8_t* canvas,
                            std::span<const PixelRect> canvasAreas) {
  if (x_->band == nullptr) return;
  for (const PixelRect& area : canvasAreas) Put(scaler, canvas, scaler.WindowArea(area));
  XFlush(x_->display);
}

void X11Presenter::PutPixels(const uint32_t* pixels, int width, int height) {
  X& x = *x_;
  XImage* image =
      XCreateImage(x.display, x.visual, static_cast<unsigned>(x.depth), ZPixmap, 0,
                   reinterpret_cast<char*>(const_cast<uint32_t*>(pixels)),
                   static_cast<unsigned>(width), static_cast<unsigned>(height), 32, width * 4);
  if (image == nullptr) return;
  XPutImage(x.display, x.window, x.gc, image, 0, 0, 0, 0, static_cast<unsigned>(width),
            static_cast<unsigned>(height));
  image->data = nullptr;  // the caller's
  XDestroyImage(image);
  XFlush(x.display);
}

bool X11Presenter::ReadPixels(std::vector<uint32_t>& pixels, int width, int height) {
  X& x = *x_;
  XImage* image = XGetImage(x.display, x.window, 0, 0, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), AllPlanes, ZPixmap);
  if (image == nullptr) return false;
  const auto channel = [](unsigned long pixel, unsigned long mask) {
    return static_cast<uint32_t>((pixel & mask) >> std::countr_zero(mask));
  };
  pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
  for (int y = 0; y < height; ++y) {
    for (int col = 0; col < width; ++col) {
      const unsigned long p = XGetPixel(image, col, y);
      pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
             static_cast<std::size_t>(col)] =
          channel(p, x.red) << 16 | channel(p, x.green) << 8 | channel(p, x.blue);
    }
  }
  XDestroyImage(image);
  return true;
}

#else  // SDL without X11: the window surface serves every window.

struct X11Presenter::X {};
std::unique_ptr<X11Presenter> X11Presenter::Create(SDL_Window*, bool) {
  return nullptr;
}
X11Presenter::X11Presenter(std::unique_ptr<X> x) : x_(std::move(x)) {}
X11Presenter::~X11Presenter() = default;
bool X11Presenter::SharedMemory() const {
  return false;
}
void X11Presenter::PutWhole(const Scaler&, const uint8_t*) {}
void X11Presenter::PutAreas(const Scaler&, const uint8_t*, std::span<const PixelRect>) {}
void X11Presenter::PutPixels(const uint32_t*, int, int) {}
bool X11Presenter::ReadPixels(std::vector<uint32_t>&, int, int) {
  return false;
}
bool X11Presenter::MakeBand() {
  return false;
}
void X11Presenter::Put(const Scaler&, const uint8_t*, PixelRect) {}
void X11Presenter::Reuse() {}

#endif

}  // namespace zorbik
