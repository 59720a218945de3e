// Xlib's error handling for the window's connection.
#pragma once

namespace zorbik {

// Before SDL opens the display: SDL keeps the handler it finds, calls it for errors it does not
// take itself, and puts it back when it closes the display. Once is enough.
void InstallXErrorHandler();

}  // namespace zorbik
