// The real program's main, built into the pad driver under a name of its own: the driver's main
// plugs in its virtual pad and then runs exactly what the game runs.
#define main ZorbikMain
#include "main.cpp"  // NOLINT(bugprone-suspicious-include)
