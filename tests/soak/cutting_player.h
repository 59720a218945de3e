// The cutting player that the soak and the replay recorder share: at each look during play it
// names the key that steers the marker along a frame lane to the widest run of red columns, then
// across to the other lane, with a jog aside now and then.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <optional>

#include "game.h"

namespace zorbik::cutting {

constexpr int kAreaLeft = 40, kAreaTop = 30, kAreaRight = 600, kAreaBottom = 321;
constexpr int16_t kTopLane = 21, kBottomLane = 327;

// The middle of the widest run of columns that are still mostly red, on the marker's grid.
inline std::optional<int> WidestRedColumn(const Surface& s) {
  int bestStart = 0, bestEnd = 0, start = -1;
  for (int x = kAreaLeft + 4; x <= kAreaRight - 3 + 1; ++x) {
    bool red = false;
    if (x <= kAreaRight - 3) {
      int count = 0;
      for (int y = kAreaTop + 10; y < kAreaBottom - 10; y += 4) count += s.Pixel(x, y) == 4;
      red = count * 10 > 6 * ((kAreaBottom - kAreaTop - 20) / 4);
    }
    if (red && start < 0) start = x;
    if (!red && start >= 0) {
      if (x - start > bestEnd - bestStart) bestStart = start, bestEnd = x;
      start = -1;
    }
  }
  if (bestEnd - bestStart < 24) return std::nullopt;
  const int middle = (bestStart + bestEnd) / 2;
  return middle - middle % 4;
}

class CuttingPlayer {
 public:
  // What the driver leaves to chance: a column for a cut when only scraps of red are left
  // (0 to 129), and which way the first jog goes (0 or 1).
  struct Chances {
    std::function<int()> anyColumn, firstJog;
  };
  explicit CuttingPlayer(Chances chances) : chances_(std::move(chances)) {}

  // The key to type at this look, or 0 for none. lastTypedMs: when the driver last typed.
  int Next(const Game& g, int64_t nowMs, int64_t lastTypedMs) {
    const bool onTop = g.PlayerY == kTopLane, onBottom = g.PlayerY >= kBottomLane;
    if (cutting_) {
      if ((onTop && upward_ && g.TrailSteps == 0) || (onBottom && !upward_ && g.TrailSteps == 0)) {
        cutting_ = false;
      } else if (g.StepX == 0 && g.StepY == 0) {
        cutting_ = false;  // zapped and put back, or stopped
      } else if (g.StepX != 0) {
        return upward_ ? '8' : '2';
      } else if (g.TrailSteps >= 2 && ++onward_ >= 3) {
        onward_ = 0;
        return aside_++ % 2 == 0 ? 'M' : 'K';
      } else {
        return 0;
      }
    }
    if (!onTop && !onBottom) {
      // Standing on the red area (a key stopped the marker): on to the nearer frame.
      if (g.StepX == 0 && g.StepY == 0 && nowMs - lastTypedMs > 200) {
        return g.PlayerY < 175 ? '8' : '2';
      }
      return 0;
    }
    if (!target_ || nowMs - targetMs_ > 5000) {
      target_ = WidestRedColumn(g.surface);
      targetMs_ = nowMs;
      if (!target_) target_ = 60 + 4 * chances_.anyColumn();
    }
    if (std::abs(g.PlayerX - *target_) <= 2) {
      cutting_ = true;
      upward_ = onBottom;
      aside_ = chances_.firstJog();
      onward_ = 2;
      target_.reset();
      return upward_ ? '8' : '2';
    }
    const int stepX = *target_ > g.PlayerX ? 4 : -4;
    if (g.StepX != stepX) return stepX > 0 ? 'M' : 'K';
    return 0;
  }

 private:
  Chances chances_;
  bool cutting_ = false, upward_ = true;
  int aside_ = 0, onward_ = 0;
  std::optional<int> target_;
  int64_t targetMs_ = 0;
};

}  // namespace zorbik::cutting
