// Shared by the level-end, life-loss and play-again tests: a game under way on the headless
// machine, and ways to look at what the surface shows.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "game_fixture.h"
#include "pc/palette.h"
#include "play/meanies.h"
#include "play/movement.h"
#include "play/playfield.h"
#include "screens/hud.h"

namespace zorbik {

struct Box {
  int x1, y1, x2, y2;
  bool Contains(int x, int y) const { return x >= x1 && x <= x2 && y >= y1 && y <= y2; }
};

// A game as the main loop sees it: meanies placed, playfield and HUD drawn, marker at the start.
// Runs in a scratch directory of its own, so that a score file written by the play-again menu
// lands nowhere else.
struct PlayingGame : GameFixture {
  std::filesystem::path previousDirectory = std::filesystem::current_path();
  std::filesystem::path directory;

  PlayingGame() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "zorbik-levels-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no scratch directory");
    directory = pattern;
    std::filesystem::current_path(directory);
    machine.SetTimeOfDay({10, 20, 30, 40});
    game.SoundOff = true;
    PlaceMeanies(game);
    DrawPlayfield(game);
    DrawHud(game);
    ResetPlayer(game);
    machine.ClearTones();
  }
  ~PlayingGame() {
    std::filesystem::current_path(previousDirectory);
    std::error_code ignored;
    std::filesystem::remove_all(directory, ignored);
  }

  // A fresh field and HUD, for a test that has changed what the HUD shows.
  void Redraw() {
    DrawPlayfield(game);
    DrawHud(game);
    ResetPlayer(game);
    machine.ClearTones();
  }

  // Runs fn until it returns (true) or the script ends (false).
  bool Run(const std::function<void()>& fn) {
    try {
      fn();
      return true;
    } catch (const ScriptEnd&) {
      return false;
    }
  }

  // Ends the run once this much more virtual time has passed.
  void StopAfter(int64_t ms) { machine.SetTimeBudget(machine.NowMs() + ms); }

  std::vector<int> ToneHz() const {
    std::vector<int> hz;
    for (const ToneRecord& t : machine.Tones()) hz.push_back(t.hz);
    return hz;
  }
  int CountTone(int hz) const {
    const std::vector<int> all = ToneHz();
    return static_cast<int>(std::count(all.begin(), all.end(), hz));
  }
  int HighestTone() const {
    const std::vector<int> all = ToneHz();
    return all.empty() ? 0 : *std::max_element(all.begin(), all.end());
  }

  int Pixel(int x, int y) const { return surface.Pixel(x, y); }
  int CountColour(const Box& box, int colour) const {
    int n = 0;
    for (int y = box.y1; y <= box.y2; ++y) {
      for (int x = box.x1; x <= box.x2; ++x) n += surface.Pixel(x, y) == colour ? 1 : 0;
    }
    return n;
  }
};

// The pixels a text covers when drawn in that font, direction and size with its corner at (x, y).
inline std::vector<std::pair<int, int>> TextPixels(int x, int y, Font font, TextDirection direction,
                                                   int size, std::string_view text) {
  Surface scratch;
  scratch.ResetState();
  scratch.SetFont(font, direction, size);
  scratch.SetColour(White);
  scratch.DrawText(x, y, text);
  std::vector<std::pair<int, int>> pixels;
  for (int py = 0; py < kSurfaceHeight; ++py) {
    for (int px = 0; px < kSurfaceWidth; ++px) {
      if (scratch.Pixel(px, py) != Black) pixels.emplace_back(px, py);
    }
  }
  return pixels;
}

// The share of a text's pixels that show the colour: 1 when the text stands there whole.
inline double TextShare(const Surface& surface, int x, int y, Font font, TextDirection direction,
                        int size, std::string_view text, int colour) {
  const auto pixels = TextPixels(x, y, font, direction, size, text);
  if (pixels.empty()) return 0;
  int shown = 0;
  for (const auto& [px, py] : pixels) shown += surface.Pixel(px, py) == colour ? 1 : 0;
  return static_cast<double>(shown) / static_cast<double>(pixels.size());
}

// Pixels that differ between two pictures outside the boxes given.
inline int DifferencesOutside(const std::array<uint8_t, kSurfaceWidth * kSurfaceHeight>& before,
                              const Surface& after, const std::vector<Box>& excluded) {
  int n = 0;
  for (int y = 0; y < kSurfaceHeight; ++y) {
    for (int x = 0; x < kSurfaceWidth; ++x) {
      const bool skip = std::any_of(excluded.begin(), excluded.end(),
                                    [&](const Box& b) { return b.Contains(x, y); });
      if (!skip && before[static_cast<std::size_t>(y) * kSurfaceWidth + x] != after.Pixel(x, y)) {
        ++n;
      }
    }
  }
  return n;
}

// Pixels of a HUD number's box that do not show exactly that number (White over its Black shadow,
// at (x + 2, y + 1), on the blue strip). Pixels of the labels given are not looked at.
inline int HudNumberMismatches(const Surface& surface, const Box& box, int x, int y, Font font,
                               int size, std::string_view text,
                               const std::vector<std::pair<int, int>>& labels = {}) {
  const auto white = TextPixels(x, y, font, Horizontal, size, text);
  const auto black = TextPixels(x + 2, y + 1, font, Horizontal, size, text);
  auto has = [](const std::vector<std::pair<int, int>>& v, int px, int py) {
    return std::find(v.begin(), v.end(), std::make_pair(px, py)) != v.end();
  };
  int n = 0;
  for (int py = box.y1; py <= box.y2; ++py) {
    for (int px = box.x1; px <= box.x2; ++px) {
      if (has(labels, px, py)) continue;
      const int expected = has(white, px, py) ? White : has(black, px, py) ? Black : Blue;
      n += surface.Pixel(px, py) == expected ? 0 : 1;
    }
  }
  return n;
}

// The HUD's "LIVES :" label with its shadow.
inline std::vector<std::pair<int, int>> LivesLabel() {
  auto pixels = TextPixels(40, 335, FontSmall, Horizontal, 5, "LIVES :");
  const auto shadow = TextPixels(42, 336, FontSmall, Horizontal, 5, "LIVES :");
  pixels.insert(pixels.end(), shadow.begin(), shadow.end());
  return pixels;
}

// Where the HUD shows the number of lives, shadow included.
inline constexpr Box kLivesNumber{93, 330, 135, 349};
// The marker at the start point.
inline constexpr Box kStartMarker{314, 324, 322, 330};

}  // namespace zorbik
