// The SDL host as the window program starts and ends it.
#pragma once
#include <cstdint>
#include <string>

namespace sdlhost {

// Opens the window and the sound and starts the machine clock. False, with the reason, when no window
// can be opened; a missing sound device only makes the game silent (said once on standard error).
bool Start(std::string* error);
// After the program has ended: keeps its last screen in the window until a key is pressed, the window
// is closed or a signal comes.
void HoldLastScreen();
// True when the window was closed or a signal asked the program to end.
bool Interrupted();
// True when SIGINT, SIGTERM or SIGHUP came.
bool Signalled();
void Stop();

}  // namespace sdlhost
