// The signals that stop the game (SIGINT, SIGTERM, SIGHUP): they end it through its blocking calls,
// the score saved, never through SDL's event queue. A handler notes the signal and writes the
// display thread's wake, so a waiting display thread sees it at once.
#pragma once

#include <functional>

namespace zorbik {

// Installs the handlers (again is harmless); a signal that comes before anyone looks is kept.
void InstallStopSignals();
bool StopSignalled();
// The file the handler writes to wake the display thread; -1 for none.
void SetSignalWake(int fd);
// Runs f with the stop signals blocked on this thread: a thread started in f leaves them to
// the others, and no handler here runs in the middle of f (closing the wake, say).
void WithStopSignalsBlocked(const std::function<void()>& f);

}  // namespace zorbik
