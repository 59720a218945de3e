// How soon a press shows: a key pressed through XTest and a game-controller button pressed through
// the pad driver (SDL's virtual joystick in the game's process), interleaved, each timed from the
// press to the first change of the window's pixels on the bottom lane, where only the marker
// moves. The game must be in play with the marker on the bottom lane; bench/pad_latency.sh gets
// it there. Prints one line per press and a summary per kind.
//   zorbik_pad_probe WINDOW_ID DRIVER_FIFO PRESSES [GAP_MS]
// GAP_MS: the time between presses (about 200 ms unless given); a gap of seconds times the first
// press of a pad at rest.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

struct Probe {
  Display* display;
  Window window;
  FILE* pad;
  int width = 0, top = 0, rows = 0;
  int gapMs = 150;

  std::vector<char> Grab() const {
    XImage* image = XGetImage(display, window, 0, top, static_cast<unsigned>(width),
                              static_cast<unsigned>(rows), AllPlanes, ZPixmap);
    if (image == nullptr) return {};
    std::vector<char> bytes(image->data,
                            image->data + static_cast<std::size_t>(image->bytes_per_line) * rows);
    XDestroyImage(image);
    return bytes;
  }
  void Key(KeySym sym, bool down) const {
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, sym), down ? True : False, 0);
    XFlush(display);
  }
  void Pad(const char* command) const {
    std::fputs(command, pad);
    std::fflush(pad);
  }
  // One press of Right or Left; the milliseconds until the lane changed, or -1.
  double Press(bool key, bool right) const {
    const std::vector<char> before = Grab();
    const Clock::time_point start = Clock::now();
    if (key) {
      Key(right ? XK_Right : XK_Left, true);
    } else {
      Pad(right ? "down dpright\n" : "down dpleft\n");
    }
    double ms = -1;
    while (Clock::now() - start < std::chrono::milliseconds(500)) {
      if (Grab() != before) {
        ms = Ms(Clock::now() - start);
        break;
      }
    }
    if (key) {
      Key(right ? XK_Right : XK_Left, false);
    } else {
      Pad(right ? "up dpright\n" : "up dpleft\n");
    }
    // A few steps along the lane, then a key that is no direction stops the marker.
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    Key(XK_Return, true);
    Key(XK_Return, false);
    // Between presses, at a time that does not follow the game's step.
    std::this_thread::sleep_for(std::chrono::milliseconds(gapMs + std::rand() % 50));
    return ms;
  }
};

void Summary(const char* kind, std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  if (ms.empty()) return;
  auto at = [&](double q) {
    return ms[std::min(ms.size() - 1, static_cast<std::size_t>(q * ms.size()))];
  };
  std::printf("%s: n %zu  median %.1f ms  p95 %.1f ms  min %.1f  max %.1f\n", kind, ms.size(),
              at(0.5), at(0.95), ms.front(), ms.back());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 && argc != 5) {
    std::fprintf(stderr, "usage: %s WINDOW_ID DRIVER_FIFO PRESSES [GAP_MS]\n", argv[0]);
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return 1;
  Probe p{display, static_cast<Window>(std::strtoul(argv[1], nullptr, 0)),
          std::fopen(argv[2], "w")};
  if (p.pad == nullptr) return 1;
  XWindowAttributes attributes{};
  XGetWindowAttributes(display, p.window, &attributes);
  p.width = attributes.width;
  // Canvas rows 324 to 340 of 350: the bottom lane's blue, below the red the meanies fly in.
  p.top = attributes.height * 324 / 350;
  p.rows = attributes.height * 16 / 350;
  if (argc == 5) p.gapMs = std::atoi(argv[4]);
  std::srand(1);
  const int presses = std::atoi(argv[3]);
  std::vector<double> keys, pads;
  bool right = true;
  for (int i = 0; i < presses; ++i) {
    for (const bool key : {true, false}) {
      const double ms = p.Press(key, right);
      right = !right;
      std::printf("%s %.2f\n", key ? "key" : "pad", ms);
      if (ms >= 0) (key ? keys : pads).push_back(ms);
    }
  }
  Summary("key", keys);
  Summary("pad", pads);
  XCloseDisplay(display);
  return 0;
}
