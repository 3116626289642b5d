// The settings file, read with toml++. A wrong entry never stops the game: it is reported with its file
// and line and what would be right, and that one entry keeps its default.
#include "hosts/sdl/sdl_settings.h"

#include <SDL2/SDL.h>

#include <toml++/toml.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include "hosts/sdl/sdl_keys.h"

namespace sdlhost {
namespace {

// Turns TOML text into a Settings value and back, and keeps the one in effect in `current`, which
// holds the defaults until a file is loaded. LoadSettings finds the path, reads the file whole and
// hands it to ParseSettings, which starts from fresh defaults and overwrites them entry by entry
// with what passes its check. A Reader looks up the sections and gathers the complaints with their
// line numbers, so they can be sorted before they go out. SettingsText writes the same section and
// entry names that ParseSettings looks for, so the two have to change together.
Settings current;

std::string Line(const std::string& source, const toml::source_region& where) {
  return source + ":" + std::to_string(where.begin.line) + ": ";
}

// A named key: SDL's name for a physical key ("W", "Up", "Return", "Keypad 8", "Space").
SDL_Scancode ScancodeNamed(const std::string& name) { return SDL_GetScancodeFromName(name.c_str()); }

// The PC key a name stands for: the key at that place on a US keyboard, "" for none. False for a name
// that is no key or a key a PC keyboard lacks.
bool PcKeyNamed(const std::string& name, pc::PcKey* key) {
  // Key 0 is a valid result here, a binding that sends nothing; this must come before the lookup,
  // which would refuse an empty name.
  if (name.empty()) {
    *key = 0;
    return true;
  }
  const SDL_Scancode s = ScancodeNamed(name);
  if (s == SDL_SCANCODE_UNKNOWN) return false;
  *key = PcKeyFor(s, false);
  // PcKeyFor giving 0 counts as failure, so an unusable name is not mistaken for a deliberate "".
  return *key != 0;
}

// Searches PcKeyNamed's mapping backwards. Where several physical keys give the same PC key, the
// lowest scancode's name is returned, so the name may differ from the one in the file.
std::string PcKeyName(pc::PcKey key) {
  if (key == 0) return "";
  for (int s = 0; s < SDL_NUM_SCANCODES; s++)
    if (PcKeyFor(static_cast<SDL_Scancode>(s), false) == key)
      return SDL_GetScancodeName(static_cast<SDL_Scancode>(s));
  return "";
}

// Holds references and a pointer only, so the table, the source name and the message list must
// outlive it.
struct Reader {
  const toml::table& root;
  const std::string& source;
  std::vector<std::pair<uint32_t, std::string>>* messages;

  void Say(const toml::node& node, const std::string& what) {
    messages->emplace_back(node.source().begin.line, Line(source, node.source()) + what);
  }

  // Each known entry of a table once; what is left over is unknown.
  void Unknown(const toml::table& table, const std::string& prefix,
               std::initializer_list<const char*> known) {
    // Only reports; nothing is removed from the table. With prefix "window.", a misspelt
    // `scalling` is reported as "window.scalling". A newly added setting must join its caller's
    // list, or it is called ignored although it is read.
    for (const auto& [key, node] : table) {
      bool found = false;
      for (const char* k : known) found = found || key.str() == k;
      if (!found) Say(node, "unknown setting \"" + prefix + std::string(key.str()) + "\" (ignored)");
    }
  }

  // Null means that the caller skips the section and its defaults stand: silently when it is
  // absent, with a message when the name holds something else, as in `sound = 5`.
  const toml::table* Section(const char* name) {
    const toml::node* node = root.get(name);
    if (!node) return nullptr;
    if (!node->is_table()) {
      Say(*node, std::string("[") + name + "] must be a table of settings; using the defaults for it");
      return nullptr;
    }
    return node->as_table();
  }

  // *into must still hold the default when this is called, since the message quotes it as the
  // value in use.
  void Bool(const toml::table* table, const char* section, const char* name, bool* into) {
    const toml::node* node = table ? table->get(name) : nullptr;
    if (!node) return;
    // value<bool>() also converts integers, so is_boolean() is what refuses `mute = 1`.
    if (auto v = node->value<bool>(); v && node->is_boolean())
      *into = *v;
    else
      Say(*node,
          std::string(section) + "." + name + " must be true or false; using " + (*into ? "true" : "false"));
  }
};

}  // namespace

// Each button appears once, which ParseSettings relies on when it replaces an entry. Entries in
// the file change or extend this table one by one; the other defaults stay.
std::vector<PadBinding> Settings::DefaultPadBindings() {
  return {
      {SDL_CONTROLLER_BUTTON_DPAD_UP, pc::key::kUp},     {SDL_CONTROLLER_BUTTON_DPAD_DOWN, pc::key::kDown},
      {SDL_CONTROLLER_BUTTON_DPAD_LEFT, pc::key::kLeft}, {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, pc::key::kRight},
      {SDL_CONTROLLER_BUTTON_A, pc::key::kEnter},        {SDL_CONTROLLER_BUTTON_START, pc::key::kEnter},
      {SDL_CONTROLLER_BUTTON_B, pc::key::kEsc},          {SDL_CONTROLLER_BUTTON_BACK, pc::key::kEsc}};
}

Settings& CurrentSettings() { return current; }

std::string SettingsPath() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  // A relative or empty XDG_CONFIG_HOME is passed over in favour of HOME.
  if (config && *config == '/') return std::string(config) + "/korvo/korvo.toml";
  const char* home = std::getenv("HOME");
  // With no HOME either, the path is relative to the working directory.
  return std::string(home && *home ? home : ".") + "/.config/korvo/korvo.toml";
}

Settings ParseSettings(const std::string& text, const std::string& source,
                       std::vector<std::string>* messages) {
  Settings s;
  toml::table root;
  try {
    // A syntax error anywhere gives up the whole file, unlike a wrong value: no table exists to
    // read from, so `s` goes back untouched.
    root = toml::parse(text, source);
  } catch (const toml::parse_error& e) {
    messages->push_back(source + ":" + std::to_string(e.source().begin.line) + ": " +
                        std::string(e.description()) + "; using the default settings");
    return s;
  }
  // Tables iterate in key order; the messages go out in the file's order.
  std::vector<std::pair<uint32_t, std::string>> found;
  Reader r{root, source, &found};
  r.Unknown(root, "", {"window", "sound", "away", "recording", "keys", "pad"});

  if (const toml::table* w = r.Section("window")) {
    r.Unknown(*w, "window.", {"scaling", "pixels", "fullscreen"});
    if (const toml::node* n = w->get("scaling")) {
      const auto v = n->value<std::string>();
      // is_string() is tested first because `v` is empty for a node that cannot convert, such as a
      // table, and must not be dereferenced then. The fallback named in the message is just text
      // and has to match the default in Settings.
      if (n->is_string() && *v == "sharp")
        s.scaling = Scaling::kSharp;
      else if (n->is_string() && *v == "integer")
        s.scaling = Scaling::kInteger;
      else
        r.Say(*n, "window.scaling must be \"sharp\" or \"integer\"; using \"sharp\"");
    }
    if (const toml::node* n = w->get("pixels")) {
      const auto v = n->value<std::string>();
      if (n->is_string() && *v == "4:3")
        s.squarePixels = false;
      else if (n->is_string() && *v == "square")
        s.squarePixels = true;
      else
        r.Say(*n, "window.pixels must be \"4:3\" or \"square\"; using \"4:3\"");
    }
    r.Bool(w, "window", "fullscreen", &s.fullscreen);
  }
  if (const toml::table* t = r.Section("sound")) {
    r.Unknown(*t, "sound.", {"volume", "mute"});
    if (const toml::node* n = t->get("volume")) {
      const auto v = n->value<int64_t>();
      // The range is checked on the 64-bit value before the cast: 4294967396 narrowed first would
      // come out as 100 and pass. is_integer() refuses 50.0, which value<int64_t>() would convert.
      if (n->is_integer() && *v >= 0 && *v <= 100)
        s.volume = static_cast<int>(*v);
      else
        r.Say(*n, "sound.volume must be a whole number from 0 to 100; using 100");
    }
    r.Bool(t, "sound", "mute", &s.mute);
  }
  if (const toml::table* t = r.Section("away")) {
    r.Unknown(*t, "away.", {"pause_on_focus_loss"});
    r.Bool(t, "away", "pause_on_focus_loss", &s.pauseOnFocusLoss);
  }
  if (const toml::table* t = r.Section("recording")) {
    r.Unknown(*t, "recording.", {"automatic"});
    r.Bool(t, "recording", "automatic", &s.record);
  }
  if (const toml::table* t = r.Section("keys")) {
    // There is no Unknown call for this table, as its entry names are themselves the data. The
    // list starts empty, so accepted entries are simply appended, in the table's key order.
    for (const auto& [key, node] : *t) {
      const std::string physical(key.str());
      const SDL_Scancode from = ScancodeNamed(physical);
      const auto to = node.value<std::string>();
      pc::PcKey pcKey = 0;
      // The physical name is judged first, so an entry wrong on both sides gets one message.
      if (from == SDL_SCANCODE_UNKNOWN)
        r.Say(node,
              "keys: \"" + physical + "\" is no key name (names as \"W\", \"Up\", \"Keypad 8\"); ignored");
      else if (!node.is_string() || !PcKeyNamed(*to, &pcKey))
        r.Say(
            node,
            "keys." + physical +
                " must name a PC key as a string (\"Up\", \"Return\", \"Escape\", \"A\"), or \"\" for none; "
                "ignored");
      else
        s.keys.push_back({from, pcKey});
    }
  }
  if (const toml::table* t = r.Section("pad")) {
    for (const auto& [key, node] : *t) {
      const std::string name(key.str());
      const SDL_GameControllerButton button = SDL_GameControllerGetButtonFromString(name.c_str());
      const auto to = node.value<std::string>();
      pc::PcKey pcKey = 0;
      if (button == SDL_CONTROLLER_BUTTON_INVALID) {
        r.Say(node, "pad: \"" + name +
                        "\" is no button (a, b, x, y, back, guide, start, leftstick, rightstick, "
                        "leftshoulder, rightshoulder, dpup, dpdown, dpleft, dpright); ignored");
        continue;
      }
      if (!node.is_string() || !PcKeyNamed(*to, &pcKey)) {
        r.Say(node, "pad." + name +
                        " must name a PC key as a string (\"Up\", \"Return\", \"Escape\"), or \"\" for none; "
                        "ignored");
        continue;
      }
      // Overlays the defaults: `a = "Space"` changes A's entry in place, while `x = "P"` finds
      // none and is appended. `a = ""` keeps the entry with key 0 rather than removing it, so
      // SettingsText still writes it and the default does not return on the next read.
      bool replaced = false;
      for (PadBinding& b : s.pad)
        if (b.button == button) b.key = pcKey, replaced = true;
      if (!replaced) s.pad.push_back({button, pcKey});
    }
  }
  // Stable, so complaints about the same line, as within an inline table, keep the order in which
  // they were found.
  std::stable_sort(found.begin(), found.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto& f : found) messages->push_back(std::move(f.second));
  return s;
}

void LoadSettings() {
  const std::string path = SettingsPath();
  std::ifstream in(path, std::ios::binary);
  // A file that exists but cannot be opened ends here too, without a message, and `current` stays
  // as it was.
  if (!in) return;  // no file: the defaults
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> messages;
  // Replaces everything at once; nothing set earlier in `current` survives into entries the file
  // leaves out.
  current = ParseSettings(text, path, &messages);
  for (const std::string& m : messages) std::fprintf(stderr, "korvo: %s\n", m.c_str());
}

std::string SettingsText(const Settings& s) {
  std::ostringstream out;
  // A stream prints a bool as 1 or 0 by default, which Reader::Bool would refuse.
  auto flag = [](bool b) { return b ? "true" : "false"; };
  out << "# Korvo Snake's window settings: $XDG_CONFIG_HOME/korvo/korvo.toml (by default\n"
         "# ~/.config/korvo/korvo.toml). `korvo --print-config` shows the settings in effect in this form.\n"
         "# They belong to the window only: the game's level, its sound switch and its menu are never\n"
         "# kept here. A wrong entry is reported (file, line, what is expected) and keeps its default.\n"
         "\n"
         "[window]\n"
         "# \"sharp\": the largest 4:3 picture that fits, pixels with sharp edges at any size;\n"
         "# \"integer\": whole multiples of the screen only, centred between black bars.\n"
      << "scaling = \"" << (s.scaling == Scaling::kInteger ? "integer" : "sharp") << "\"\n"
      << "# With \"integer\": \"4:3\" shows 320x200 as a VGA monitor did (pixels a little taller than\n"
         "# wide), \"square\" shows square pixels (a 16:10 picture).\n"
      << "pixels = \"" << (s.squarePixels ? "square" : "4:3") << "\"\n"
      << "# Start in full screen (Alt+Enter or F11 switch at any time).\n"
      << "fullscreen = " << flag(s.fullscreen) << "\n"
      << "\n[sound]\n"
      << "# 0 to 100; F10 mutes and unmutes while playing.\n"
      << "volume = " << s.volume << "\n"
      << "mute = " << flag(s.mute) << "\n"
      << "\n[away]\n"
      << "# A minimised window always freezes the game; this also freezes it while the window has no focus.\n"
      << "pause_on_focus_loss = " << flag(s.pauseOnFocusLoss) << "\n"
      << "\n[recording]\n"
      << "# Record every session.\n"
      << "automatic = " << flag(s.record) << "\n"
      << "\n[keys]\n"
      << "# Extra keys: a physical key (SDL's name, by its place on a US keyboard) = the PC key it sends\n"
         "# (by the same names), or \"\" for none. For example, WASD as the cursor keys:\n"
         "# W = \"Up\"\n# A = \"Left\"\n# S = \"Down\"\n# D = \"Right\"\n";
  // Quoted because names such as "Keypad 8" contain a space, which a bare TOML key cannot.
  for (const KeyBinding& k : s.keys)
    out << '"' << SDL_GetScancodeName(k.physical) << "\" = \"" << PcKeyName(k.key) << "\"\n";
  out << "\n[pad]\n"
      << "# A game controller's buttons (a, b, x, y, back, guide, start, leftstick, rightstick,\n"
         "# leftshoulder, rightshoulder, dpup, dpdown, dpleft, dpright) = the PC key each sends, or \"\".\n"
         "# The left stick acts as the d-pad.\n";
  // The whole table is written, defaults included, so reading it back replaces each default entry
  // with the value in effect.
  for (const PadBinding& b : s.pad)
    out << SDL_GameControllerGetStringForButton(b.button) << " = \"" << PcKeyName(b.key) << "\"\n";
  return out.str();
}

}  // namespace sdlhost
