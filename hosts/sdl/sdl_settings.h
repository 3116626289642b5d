// The window's settings: how it shows and sounds, whether it pauses when away, and which keys and pad
// buttons stand for which PC keys. They belong to the host only; the game's own state (its level, sound
// switch, menu) is never read or written here.
#pragma once
#include <SDL2/SDL_gamecontroller.h>
#include <SDL2/SDL_scancode.h>

#include <string>
#include <vector>

#include "platform/machine_state.h"

namespace sdlhost {

enum class Scaling { kSharp, kInteger };

struct KeyBinding {
  SDL_Scancode physical;
  pc::PcKey key;
};

struct PadBinding {
  SDL_GameControllerButton button;
  pc::PcKey key;
};

struct Settings {
  Scaling scaling = Scaling::kSharp;
  bool squarePixels = false;  // with integer scaling: 320x200 pixels square instead of 4:3
  bool fullscreen = false;    // at the start
  int volume = 100;           // 0..100
  bool mute = false;
  bool pauseOnFocusLoss = false;  // minimised or hidden always pauses
  bool record = true;             // record every session (read by the recorder)
  // Extra keys: each physical key sends its PC key, besides the keyboard's own layout.
  std::vector<KeyBinding> keys;
  // Pad buttons and what they send; the default table unless the file gives its own.
  std::vector<PadBinding> pad = DefaultPadBindings();

  static std::vector<PadBinding> DefaultPadBindings();
};

// The settings in effect: the defaults until LoadSettings has read a file.
Settings& CurrentSettings();

// Where the settings file is: $XDG_CONFIG_HOME/korvo/korvo.toml, by default ~/.config/korvo/korvo.toml.
std::string SettingsPath();

// Reads TOML text; every wrong entry adds one message (naming `source`, the line and what is expected)
// and keeps the default for that entry. Unknown keys are reported too, so a misspelling is noticed.
Settings ParseSettings(const std::string& text, const std::string& source,
                       std::vector<std::string>* messages);

// Reads the settings file into CurrentSettings(); a missing file is the defaults, silently. Messages go to
// standard error.
void LoadSettings();

// The settings as a commented TOML file that reads back to the same settings.
std::string SettingsText(const Settings& settings);

}  // namespace sdlhost
