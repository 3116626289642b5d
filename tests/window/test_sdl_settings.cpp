// The window's settings file: good files give their settings, every wrong entry one message with its
// line and what is expected while everything else still applies, and the printed form reads back.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "hosts/sdl/sdl_settings.h"

namespace {

using sdlhost::ParseSettings;
using sdlhost::Scaling;
using sdlhost::Settings;
namespace key = pc::key;

// Takes the first row for the button. A button with no row gives 0xFFFF, which stays distinct from
// 0, the value of a button whose row is bound to nothing, as after start = "".
pc::PcKey PadKey(const Settings& s, SDL_GameControllerButton button) {
  for (const sdlhost::PadBinding& b : s.pad)
    if (b.button == button) return b.key;
  return 0xFFFF;
}

// Compares field by field, so a setting left out here could differ without the tests that rely on
// this noticing. Both binding tables are compared in order: the same rows in another order count
// as different, and a caller that doesn't care about order must sort first.
bool SameSettings(const Settings& a, const Settings& b) {
  // Each row becomes a pair of ints, so the vectors' own == can compare length, order and content
  // at once.
  auto keys = [](const Settings& s) {
    std::vector<std::pair<int, int>> out;
    for (const auto& k : s.keys) out.emplace_back(k.physical, k.key);
    return out;
  };
  auto pad = [](const Settings& s) {
    std::vector<std::pair<int, int>> out;
    for (const auto& p : s.pad) out.emplace_back(p.button, p.key);
    return out;
  };
  return a.scaling == b.scaling && a.squarePixels == b.squarePixels && a.fullscreen == b.fullscreen &&
         a.volume == b.volume && a.mute == b.mute && a.pauseOnFocusLoss == b.pauseOnFocusLoss &&
         a.record == b.record && keys(a) == keys(b) && pad(a) == pad(b);
}

// Comparing with Settings{} alone would still pass if a default were changed, so the values after
// it pin the defaults themselves.
TEST(SdlSettings, NoEntriesAreTheDefaults) {
  std::vector<std::string> messages;
  const Settings s = ParseSettings("# nothing set\n", "korvo.toml", &messages);
  EXPECT_TRUE(messages.empty());
  EXPECT_TRUE(SameSettings(s, Settings{}));
  EXPECT_EQ(s.scaling, Scaling::kSharp);
  EXPECT_EQ(s.volume, 100);
  EXPECT_FALSE(s.pauseOnFocusLoss);
  EXPECT_EQ(PadKey(s, SDL_CONTROLLER_BUTTON_A), key::kEnter);
  EXPECT_EQ(PadKey(s, SDL_CONTROLLER_BUTTON_START), key::kEnter);
  EXPECT_EQ(PadKey(s, SDL_CONTROLLER_BUTTON_B), key::kEsc);
  EXPECT_EQ(PadKey(s, SDL_CONTROLLER_BUTTON_BACK), key::kEsc);
  EXPECT_EQ(PadKey(s, SDL_CONTROLLER_BUTTON_DPAD_LEFT), key::kLeft);
}

TEST(SdlSettings, EveryEntryOfAGoodFileApplies) {
  const std::string text = R"(
[window]
scaling = "integer"
pixels = "square"
fullscreen = true
[sound]
volume = 35
mute = true
[away]
pause_on_focus_loss = true
[recording]
automatic = false
[keys]
W = "Up"
a = "Left"
"Keypad 5" = "Return"
Q = ""
[pad]
a = "Space"
x = "Escape"
start = ""
)";
  std::vector<std::string> messages;
  const Settings s = ParseSettings(text, "korvo.toml", &messages);
  // The text after << is evaluated only when the check fails, so front() is never called on an
  // empty list.
  EXPECT_TRUE(messages.empty()) << messages.front();
  EXPECT_EQ(s.scaling, Scaling::kInteger);
  EXPECT_TRUE(s.squarePixels);
  EXPECT_TRUE(s.fullscreen);
  EXPECT_EQ(s.volume, 35);
  EXPECT_TRUE(s.mute);
  EXPECT_TRUE(s.pauseOnFocusLoss);
  EXPECT_FALSE(s.record);
  // Four rows, because Q = "" counts too: an empty name makes a row with key 0 instead of dropping
  // the entry.
  ASSERT_EQ(s.keys.size(), 4u);
  // Key order in the table is the parser's; look each up.
  auto bound = [&](SDL_Scancode physical) {
    for (const auto& k : s.keys)
      if (k.physical == physical) return static_cast<int>(k.key);
    // -1 means no row at all, so the check on Q below can tell a key bound to nothing (0) from a
    // key the table doesn't mention.
    return -1;
  };
  EXPECT_EQ(bound(SDL_SCANCODE_W), key::kUp);
  EXPECT_EQ(bound(SDL_SCANCODE_A), key::kLeft);  // names are not case-sensitive
  EXPECT_EQ(bound(SDL_SCANCODE_KP_5), key::kEnter);
  EXPECT_EQ(bound(SDL_SCANCODE_Q), 0);
  EXPECT_EQ(PadKey(s, SDL_CONTROLLER_BUTTON_A), key::kSpace);
  EXPECT_EQ(PadKey(s, SDL_CONTROLLER_BUTTON_X), key::kEsc);
  EXPECT_EQ(PadKey(s, SDL_CONTROLLER_BUTTON_START), 0);
  EXPECT_EQ(PadKey(s, SDL_CONTROLLER_BUTTON_B), key::kEsc);  // the rest of the default table stays
}

struct BadCase {
  const char* text;
  int line;               // the line the message names
  const char* expecting;  // a piece of the message: what would be right
};

// Each bad file has one wrong entry among good ones: one message, the good ones apply, the wrong one
// keeps its default.
const BadCase kBad[] = {
    {"[window]\nfullscreen = true\nscaling = \"round\"\n", 3, "\"sharp\" or \"integer\""},
    {"[window]\nfullscreen = true\npixels = 4\n", 3, "\"4:3\" or \"square\""},
    {"[window]\nscaling = \"integer\"\nfullscreen = \"yes\"\n", 3, "true or false"},
    {"[window]\nfullscreen = true\n[sound]\nvolume = 101\n", 4, "from 0 to 100"},
    {"[window]\nfullscreen = true\n[sound]\nvolume = -1\n", 4, "from 0 to 100"},
    {"[window]\nfullscreen = true\n[sound]\nvolume = 50.5\n", 4, "whole number"},
    {"[window]\nfullscreen = true\n[sound]\nmute = 1\n", 4, "true or false"},
    {"[window]\nfullscreen = true\n[away]\npause_on_focus_loss = \"no\"\n", 4, "true or false"},
    {"[window]\nfullscreen = true\n[recording]\nautomatic = 0\n", 4, "true or false"},
    {"[window]\nfullscreen = true\nzoom = 2\n", 3, "unknown setting \"window.zoom\""},
    {"[window]\nfullscreen = true\n\n[colours]\nink = 1\n", 4, "unknown setting \"colours\""},
    {"sound = 3\n[window]\nfullscreen = true\n", 1, "[sound] must be a table"},
    {"[window]\nfullscreen = true\n[keys]\nBogus = \"Up\"\n", 4, "no key name"},
    {"[window]\nfullscreen = true\n[keys]\nW = \"Sideways\"\n", 4, "must name a PC key"},
    {"[window]\nfullscreen = true\n[keys]\nW = 3\n", 4, "must name a PC key"},
    {"[window]\nfullscreen = true\n[pad]\nz = \"Up\"\n", 4, "no button"},
    {"[window]\nfullscreen = true\n[pad]\na = \"F13\"\n", 4, "must name a PC key"},
};

TEST(SdlSettings, AWrongEntryIsNamedByLineAndKeepsItsDefault) {
  for (const BadCase& c : kBad) {
    SCOPED_TRACE(c.text);
    std::vector<std::string> messages;
    const Settings s = ParseSettings(c.text, "/home/x/.config/korvo/korvo.toml", &messages);
    // An ASSERT, since messages[0] is read next and must exist.
    ASSERT_EQ(messages.size(), 1u);
    const std::string& m = messages[0];
    EXPECT_EQ(m.rfind("/home/x/.config/korvo/korvo.toml:" + std::to_string(c.line) + ": ", 0), 0u) << m;
    EXPECT_NE(m.find(c.expecting), std::string::npos) << m;
    // The good entries still apply; the wrong one kept its default.
    EXPECT_TRUE(s.fullscreen || std::string(c.text).find("fullscreen = \"yes\"") != std::string::npos);
    // Only the case whose wrong entry is fullscreen sets scaling to "integer", as its good entry.
    // In the others scaling is either absent or the wrong entry ("round"), so it must be sharp.
    if (std::string(c.text).find("scaling = \"integer\"") != std::string::npos) {
      EXPECT_EQ(s.scaling, Scaling::kInteger);
    } else {
      EXPECT_EQ(s.scaling, Scaling::kSharp);
    }
    // Scaling and fullscreen were checked above, so they are copied from the result, and the rest
    // is set back to the defaults. The comparison then fails if a wrong entry got through: volume
    // = 101 must leave the default volume, not 101 or a clamped value.
    Settings expected = s;
    const Settings defaults;
    expected.volume = defaults.volume;
    expected.mute = defaults.mute;
    expected.squarePixels = defaults.squarePixels;
    expected.pauseOnFocusLoss = defaults.pauseOnFocusLoss;
    expected.record = defaults.record;
    expected.keys = defaults.keys;
    expected.pad = defaults.pad;
    EXPECT_TRUE(SameSettings(s, expected));
  }
}

TEST(SdlSettings, MessagesComeInTheFileOrder) {
  std::vector<std::string> messages;
  ParseSettings("[sound]\nvolume = 500\nmute = 2\n[away]\nzz = 1\n[window]\nscaling = 1\n", "f", &messages);
  ASSERT_EQ(messages.size(), 4u);
  EXPECT_EQ(messages[0].rfind("f:2: ", 0), 0u);
  EXPECT_EQ(messages[1].rfind("f:3: ", 0), 0u);
  EXPECT_EQ(messages[2].rfind("f:5: ", 0), 0u);
  EXPECT_EQ(messages[3].rfind("f:7: ", 0), 0u);
}

TEST(SdlSettings, AFileThatIsNoTomlGivesTheDefaultsAndItsLine) {
  const char* const kBroken[] = {"[window]\nfullscreen = true\nscaling = \n", "[window\nfullscreen = true\n",
                                 "[window]\nfullscreen = true\nfullscreen = false\n", "\xff\xfe\n"};
  // Paired by index with kBroken, whose size drives the loop, so a new text needs its line here.
  const int kLines[] = {3, 1, 3, 1};
  for (size_t i = 0; i < std::size(kBroken); i++) {
    SCOPED_TRACE(kBroken[i]);
    std::vector<std::string> messages;
    const Settings s = ParseSettings(kBroken[i], "k.toml", &messages);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].rfind("k.toml:" + std::to_string(kLines[i]) + ": ", 0), 0u) << messages[0];
    EXPECT_NE(messages[0].find("using the default settings"), std::string::npos);
    EXPECT_TRUE(SameSettings(s, Settings{}));
  }
}

TEST(SdlSettings, ThePrintedFormReadsBackToTheSameSettings) {
  std::vector<std::string> messages;
  const Settings defaults;
  // Settings printed from the defaults must read back as the defaults, with both binding tables in
  // the same order, since nothing is sorted here.
  EXPECT_TRUE(SameSettings(ParseSettings(sdlhost::SettingsText(defaults), "p", &messages), defaults));
  Settings changed;
  changed.scaling = Scaling::kInteger;
  changed.squarePixels = true;
  changed.volume = 7;
  changed.mute = true;
  changed.record = false;
  // Covers the awkward rows: "Keypad 5" has a space, so TOML needs the name quoted, and Q is bound
  // to 0, which must come back as a row and not vanish.
  changed.keys = {{SDL_SCANCODE_W, key::kUp}, {SDL_SCANCODE_KP_5, key::kEnter}, {SDL_SCANCODE_Q, 0}};
  // Changed in place, so the default pad table keeps its length and order. The pad rows are not
  // sorted below, so their order must survive printing and parsing.
  changed.pad[0].key = key::kSpace;
  const Settings back = ParseSettings(sdlhost::SettingsText(changed), "p", &messages);
  EXPECT_TRUE(messages.empty()) << messages.front();
  // Bindings read back in key order; compare them as sets.
  auto sorted = [](std::vector<sdlhost::KeyBinding> k) {
    // Sorting by physical key gives one definite order only while no key appears twice, which
    // holds for the three rows above.
    std::sort(k.begin(), k.end(), [](const auto& a, const auto& b) { return a.physical < b.physical; });
    return k;
  };
  Settings a = changed, b = back;
  a.keys = sorted(a.keys);
  b.keys = sorted(b.keys);
  EXPECT_TRUE(SameSettings(a, b));
}

// The match is exact, comments and spacing included, so a changed default or a reworded line in
// SettingsText needs the same change in docs/korvo.toml.
TEST(SdlSettings, TheCommentedFileInTheDocsIsTheDefaults) {
  std::ifstream in(std::string(KORVO_SOURCE_DIR) + "/docs/korvo.toml");
  // Stops here when the file can't be opened, so the failure names the file instead of showing a
  // comparison with empty text.
  ASSERT_TRUE(in) << "docs/korvo.toml is missing";
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), sdlhost::SettingsText(Settings{}));
}

}  // namespace
