// The SDL host's keyboard: physical keys (SDL scancodes) as PC keys (set-1 make codes).
#pragma once
#include <SDL2/SDL_scancode.h>

#include "platform/machine_state.h"

namespace sdlhost {

// The PC key at the same place on a US keyboard, or 0 for a key that a PC keyboard does not have.
// Pause is special: with Ctrl down it is the Break key (kBreak), otherwise kPause.
pc::PcKey PcKeyFor(SDL_Scancode scancode, bool ctrlDown);

}  // namespace sdlhost
