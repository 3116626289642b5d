// The window host's key table: each SDL scancode becomes the PC key at the same place, and the BIOS
// then gives the word a PC with a US keyboard gives for that key.
#include <SDL2/SDL_keyboard.h>
#include <gtest/gtest.h>

#include <map>

#include "hosts/headless/headless_host.h"
#include "hosts/headless/key_names.h"
#include "hosts/sdl/sdl_keys.h"
#include "platform/machine.h"
#include "platform/machine_state.h"
#include "tests/support.h"

namespace {

using pc::kExtended;

struct Case {
  SDL_Scancode scancode;
  pc::PcKey key;
  uint16_t word;  // what ReadKeyScan gives after the press (Num Lock off, no modifier)
};

using test::kNoWord;
using test::WordAfter;

TEST(SdlKeys, KeysBecomeThePcKeysAndBiosWordsOfAUsKeyboard) {
  const Case cases[] = {
      {SDL_SCANCODE_ESCAPE, 0x01, 0x011B},
      {SDL_SCANCODE_1, 0x02, 0x0231},
      {SDL_SCANCODE_0, 0x0B, 0x0B30},
      {SDL_SCANCODE_MINUS, 0x0C, 0x0C2D},
      {SDL_SCANCODE_EQUALS, 0x0D, 0x0D3D},
      {SDL_SCANCODE_BACKSPACE, 0x0E, 0x0E08},
      {SDL_SCANCODE_TAB, 0x0F, 0x0F09},
      {SDL_SCANCODE_Q, 0x10, 0x1071},
      {SDL_SCANCODE_P, 0x19, 0x1970},
      {SDL_SCANCODE_LEFTBRACKET, 0x1A, 0x1A5B},
      {SDL_SCANCODE_RIGHTBRACKET, 0x1B, 0x1B5D},
      {SDL_SCANCODE_RETURN, 0x1C, 0x1C0D},
      {SDL_SCANCODE_A, 0x1E, 0x1E61},
      {SDL_SCANCODE_L, 0x26, 0x266C},
      {SDL_SCANCODE_SEMICOLON, 0x27, 0x273B},
      {SDL_SCANCODE_APOSTROPHE, 0x28, 0x2827},
      {SDL_SCANCODE_GRAVE, 0x29, 0x2960},
      {SDL_SCANCODE_BACKSLASH, 0x2B, 0x2B5C},
      {SDL_SCANCODE_Z, 0x2C, 0x2C7A},
      {SDL_SCANCODE_M, 0x32, 0x326D},
      {SDL_SCANCODE_COMMA, 0x33, 0x332C},
      {SDL_SCANCODE_PERIOD, 0x34, 0x342E},
      {SDL_SCANCODE_SLASH, 0x35, 0x352F},
      {SDL_SCANCODE_SPACE, 0x39, 0x3920},
      {SDL_SCANCODE_KP_MULTIPLY, 0x37, 0x372A},
      {SDL_SCANCODE_KP_MINUS, 0x4A, 0x4A2D},
      {SDL_SCANCODE_KP_PLUS, 0x4E, 0x4E2B},
      {SDL_SCANCODE_F1, 0x3B, 0x3B00},
      {SDL_SCANCODE_F10, 0x44, 0x4400},
      {SDL_SCANCODE_F11, 0x57, kNoWord},
      {SDL_SCANCODE_F12, 0x58, kNoWord},
      // The keypad with Num Lock off moves, like the grey keys: 8/2/4/6 steer.
      {SDL_SCANCODE_KP_8, 0x48, 0x4800},
      {SDL_SCANCODE_KP_2, 0x50, 0x5000},
      {SDL_SCANCODE_KP_4, 0x4B, 0x4B00},
      {SDL_SCANCODE_KP_6, 0x4D, 0x4D00},
      {SDL_SCANCODE_KP_7, 0x47, 0x4700},
      {SDL_SCANCODE_KP_5, 0x4C, kNoWord},
      {SDL_SCANCODE_KP_0, 0x52, 0x5200},
      {SDL_SCANCODE_KP_PERIOD, 0x53, 0x5300},
      // The grey keys come behind E0h.
      {SDL_SCANCODE_UP, kExtended | 0x48, 0x4800},
      {SDL_SCANCODE_DOWN, kExtended | 0x50, 0x5000},
      {SDL_SCANCODE_LEFT, kExtended | 0x4B, 0x4B00},
      {SDL_SCANCODE_RIGHT, kExtended | 0x4D, 0x4D00},
      {SDL_SCANCODE_HOME, kExtended | 0x47, 0x4700},
      {SDL_SCANCODE_END, kExtended | 0x4F, 0x4F00},
      {SDL_SCANCODE_PAGEUP, kExtended | 0x49, 0x4900},
      {SDL_SCANCODE_PAGEDOWN, kExtended | 0x51, 0x5100},
      {SDL_SCANCODE_INSERT, kExtended | 0x52, 0x5200},
      {SDL_SCANCODE_DELETE, kExtended | 0x53, 0x5300},
      {SDL_SCANCODE_KP_ENTER, kExtended | 0x1C, 0x1C0D},
      {SDL_SCANCODE_KP_DIVIDE, kExtended | 0x35, 0x352F},
      // Modifiers and locks: make codes, no word.
      {SDL_SCANCODE_LCTRL, 0x1D, kNoWord},
      {SDL_SCANCODE_RCTRL, kExtended | 0x1D, kNoWord},
      {SDL_SCANCODE_LSHIFT, 0x2A, kNoWord},
      {SDL_SCANCODE_RSHIFT, 0x36, kNoWord},
      {SDL_SCANCODE_LALT, 0x38, kNoWord},
      {SDL_SCANCODE_RALT, kExtended | 0x38, kNoWord},
      {SDL_SCANCODE_CAPSLOCK, 0x3A, kNoWord},
      {SDL_SCANCODE_NUMLOCKCLEAR, 0x45, kNoWord},
      {SDL_SCANCODE_SCROLLLOCK, 0x46, kNoWord},
      {SDL_SCANCODE_LGUI, kExtended | 0x5B, kNoWord},
      {SDL_SCANCODE_RGUI, kExtended | 0x5C, kNoWord},
      {SDL_SCANCODE_APPLICATION, kExtended | 0x5D, kNoWord},
      {SDL_SCANCODE_PRINTSCREEN, kExtended | 0x37, kNoWord},
      {SDL_SCANCODE_PAUSE, pc::key::kPause, kNoWord},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(SDL_GetScancodeName(c.scancode));
    EXPECT_EQ(sdlhost::PcKeyFor(c.scancode, false), c.key);
    EXPECT_EQ(WordAfter({c.key}), c.word);
  }
}

TEST(SdlKeys, CtrlWithPauseIsBreakAndCtrlChordsReachTheBios) {
  const pc::PcKey ctrl = sdlhost::PcKeyFor(SDL_SCANCODE_LCTRL, false);
  EXPECT_EQ(sdlhost::PcKeyFor(SDL_SCANCODE_PAUSE, true), pc::key::kBreak);
  EXPECT_EQ(WordAfter({ctrl, sdlhost::PcKeyFor(SDL_SCANCODE_PAUSE, true)}), 0x0000);  // Ctrl-Break
  EXPECT_TRUE(pc::machine.breakSeen);
  EXPECT_EQ(WordAfter({ctrl, sdlhost::PcKeyFor(SDL_SCANCODE_SCROLLLOCK, true)}), 0x0000);
  EXPECT_TRUE(pc::machine.breakSeen);
  EXPECT_EQ(WordAfter({ctrl, sdlhost::PcKeyFor(SDL_SCANCODE_C, true)}), 0x2E03);  // Ctrl-C
  EXPECT_EQ(
      WordAfter({sdlhost::PcKeyFor(SDL_SCANCODE_RCTRL, false), sdlhost::PcKeyFor(SDL_SCANCODE_PAUSE, true)}),
      0x0000);
}

TEST(SdlKeys, NoTwoKeysShareAPcKeyAndKeysAPcLacksAreLeftOut) {
  std::map<pc::PcKey, SDL_Scancode> seen;
  for (int s = 0; s < SDL_NUM_SCANCODES; s++) {
    const pc::PcKey key = sdlhost::PcKeyFor(static_cast<SDL_Scancode>(s), false);
    if (key == 0) continue;
    auto [at, fresh] = seen.emplace(key, static_cast<SDL_Scancode>(s));
    // The one alias: ISO boards report the key left of Enter as "non-US #", where the US "\" is.
    if (!fresh) {
      EXPECT_EQ(at->second, SDL_SCANCODE_BACKSLASH) << SDL_GetScancodeName(static_cast<SDL_Scancode>(s));
    }
  }
  EXPECT_EQ(seen.size(), 104u + 1 + 1);  // the 104 keys, the 102-key board's extra key, and SysRq
  EXPECT_EQ(sdlhost::PcKeyFor(SDL_SCANCODE_UNKNOWN, false), 0);
  EXPECT_EQ(sdlhost::PcKeyFor(SDL_SCANCODE_AUDIONEXT, false), 0);
  EXPECT_EQ(sdlhost::PcKeyFor(SDL_SCANCODE_VOLUMEUP, false), 0);
  EXPECT_EQ(sdlhost::PcKeyFor(static_cast<SDL_Scancode>(SDL_NUM_SCANCODES + 5), false), 0);
}

}  // namespace

// A recording names every key the window can deliver, and the name reads back as that key.
TEST(SdlKeys, EveryKeyTheWindowDeliversHasAScriptName) {
  for (int s = 0; s < SDL_NUM_SCANCODES; s++)
    for (bool ctrl : {false, true}) {
      const pc::PcKey key = sdlhost::PcKeyFor(static_cast<SDL_Scancode>(s), ctrl);
      if (key == 0) continue;
      const std::string name = headless::KeyName(key);
      EXPECT_FALSE(name.empty()) << SDL_GetScancodeName(static_cast<SDL_Scancode>(s));
      EXPECT_EQ(headless::KeysNamed(name), std::vector<pc::PcKey>{key}) << name;
    }
}
