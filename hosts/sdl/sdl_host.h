// The SDL host as the window program starts and ends it.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

namespace sdlhost {

// Opens the window and the sound and starts the machine clock. False, with the reason, when no window
// can be opened; a missing sound device only makes the game silent (said once on standard error).
bool Start(std::string* error);
// When the display goes away under the window (its server ended), the program can go on neither there
// nor anywhere: endSession finishes the session and gives the exit status, and the process then ends
// at once, after one line on standard error. Called on the program's thread.
void WhenDisplayLost(std::function<int()> endSession);
// Ends the program as a window closed now would, without returning to it: the close is taken (and
// recorded) at the machine time at which the machine would take it.
void TakeCloseNow();
// After the program has ended: keeps its last screen in the window until a key is pressed, the window
// is closed or a signal comes.
void HoldLastScreen();
// True when the window was closed or a signal asked the program to end.
bool Interrupted();
// True when SIGINT, SIGTERM or SIGHUP came.
bool Signalled();
void Stop();

}  // namespace sdlhost
