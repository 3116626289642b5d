// Keys the window keeps for itself (they never reach the machine), and the keyboard's keys as the
// settings bind them.
#pragma once
#include <SDL2/SDL.h>

#include <string>

#include "platform/machine_state.h"

namespace sdlhost {

enum class HostKey { kNone, kFullscreen, kScreenshot, kMute };

// What a key press means to the window; kNone for a key meant for the machine.
HostKey HostKeyFor(const SDL_Keysym& key);
// Carries it out; a screenshot says where it went on standard output (or why not, on standard error).
void DoHostKey(HostKey what);

// The PC key a physical key sends: the settings' binding, else the key at its place on a US keyboard.
pc::PcKey MachineKeyFor(SDL_Scancode scancode, bool ctrlDown);

// Where screenshots go: $XDG_PICTURES_DIR/korvo (the variable, or the user-dirs file), else the current
// directory.
std::string ScreenshotDirectory();
// Saves the machine's screen as a PNG in `directory` under a new name; its path, or "" with *error.
std::string SaveScreenshot(const std::string& directory, std::string* error);

}  // namespace sdlhost
