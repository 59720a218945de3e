// The two ways out that must not cost the run its score though the display is gone: a
// connection to the X server that breaks, and a server that no longer answers when the game is
// told to stop.
#pragma once

#include <functional>

namespace zorbik {

// Xlib's answer to a broken connection is to end the program at once, from inside whatever
// call met the break. The handler installed here instead runs onLost on that thread; onLost
// must not return: it lets the game save and then ends the process itself (EndProcess). Every
// Display of the process shares the one handler; an empty onLost leaves the break to Xlib again.
// Where the library has no display at all this does nothing.
void WatchForLostDisplay(std::function<void()> onLost);

// Flushes the standard streams and ends the process with `code` at once, with no further word
// to a display that may be gone.
[[noreturn]] void EndProcess(int code);

// Ends the process with `code` (EndProcess) once `ms` have passed, unless DisarmExitDeadline
// comes first: the game has saved and means to leave, but closing the window may wait on a
// server that no longer answers.
void ArmExitDeadline(int code, int ms);
void DisarmExitDeadline();

}  // namespace zorbik
