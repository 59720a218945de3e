// The window's icon: the same picture as the desktop's icon, generated at build time.
#pragma once

#include <cstdint>

namespace zorbik {

struct IconImage {
  int width, height;
  const uint32_t* argb;  // width x height, row by row, alpha in the top byte
};

IconImage WindowIcon();

}  // namespace zorbik
