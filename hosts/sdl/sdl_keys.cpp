// SDL scancodes to PC scan codes (set 1), through the table every host shares. SDL scancodes are the
// USB HID usages of the keyboard page, which is how that table names keys.
#include "hosts/sdl/sdl_keys.h"

#include "hosts/shared/key_table.h"

namespace sdlhost {

static_assert(SDL_SCANCODE_A == 0x04 && SDL_SCANCODE_ESCAPE == 0x29 &&
              SDL_SCANCODE_PAUSE == hostkeys::kPauseUsage && SDL_SCANCODE_SYSREQ == 0x9A &&
              SDL_SCANCODE_LCTRL == 0xE0 && SDL_SCANCODE_RGUI == 0xE7);

pc::PcKey PcKeyFor(SDL_Scancode scancode, bool ctrlDown) {
  return hostkeys::PcKeyForUsage(static_cast<int>(scancode), ctrlDown);
}

}  // namespace sdlhost
