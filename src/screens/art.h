// The title and score screens as 80x25 text pictures. Drawn in art/*.txt and turned into these
// tables at build time by tools/artgen.
#pragma once

#include "screens/text_screens.h"

namespace zorbik {

extern const TextImage TitleImage;
extern const TextImage ScoreImage;

}  // namespace zorbik
