// The sixteen colours of the display, as RGB.
#pragma once

#include <array>
#include <cstdint>

namespace zorbik {

struct Rgb {
  uint8_t r, g, b;
};

// The index bits build the shade: 1 adds 170 of blue, 2 of green, 4 of red, and 8 adds 85 to every
// channel, so 12 (8 + 4) is {255, 85, 85}. Entry 6 departs from this: its green is 85, not 170,
// giving brown instead of a dark yellow.
inline constexpr std::array<Rgb, 16> kPalette{{{0, 0, 0},
                                               {0, 0, 170},
                                               {0, 170, 0},
                                               {0, 170, 170},
                                               {170, 0, 0},
                                               {170, 0, 170},
                                               {170, 85, 0},
                                               {170, 170, 170},
                                               {85, 85, 85},
                                               {85, 85, 255},
                                               {85, 255, 85},
                                               {85, 255, 255},
                                               {255, 85, 85},
                                               {255, 85, 255},
                                               {255, 255, 85},
                                               {255, 255, 255}}};

// Each value is its shade's index in kPalette, so the two lists must keep the same order.
enum Colour : int {
  Black = 0,
  Blue = 1,
  Green = 2,
  Cyan = 3,
  Red = 4,
  Magenta = 5,
  Brown = 6,
  LightGray = 7,
  DarkGray = 8,
  LightBlue = 9,
  LightGreen = 10,
  LightCyan = 11,
  LightRed = 12,
  LightMagenta = 13,
  Yellow = 14,
  White = 15
};

}  // namespace zorbik
