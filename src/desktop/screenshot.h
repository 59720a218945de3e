// F12: the canvas as shown, saved as a PNG of its own 640x350 pixels.
#pragma once

#include <filesystem>
#include <string>

#include "pc/machine.h"

namespace zorbik {

// The file name F12 writes in dir: zorbik-NNNN.png, one past the highest number already there.
std::string NextScreenshotName(const std::filesystem::path& dir);

// The frame in the given blink and cursor phases, as the next zorbik-NNNN.png in dir (the
// current directory when empty). False, and the reason on stderr, when the file could not be
// written.
bool SaveScreenshot(const std::filesystem::path& dir, const Frame& frame, bool blink, bool cursor);

}  // namespace zorbik
