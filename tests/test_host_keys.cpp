// The key table every interactive host shares: the browser's KeyboardEvent.code names and the USB HID
// usages (SDL's scancodes) name the same keys, and each becomes the PC key a US keyboard has there.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "hosts/headless/headless_host.h"
#include "hosts/shared/key_table.h"
#include "platform/machine.h"
#include "platform/machine_state.h"
#include "support.h"

namespace {

using pc::kExtended;
using test::kNoWord;
using test::WordAfter;

TEST(HostKeys, BrowserCodesBecomeThePcKeysAndBiosWordsOfAUsKeyboard) {
  const struct {
    const char* code;
    pc::PcKey key;
    uint16_t word;
  } cases[] = {
      {"Escape", 0x01, 0x011B},
      {"Digit1", 0x02, 0x0231},
      {"Digit0", 0x0B, 0x0B30},
      {"KeyQ", 0x10, 0x1071},
      {"KeyA", 0x1E, 0x1E61},
      {"KeyZ", 0x2C, 0x2C7A},
      {"KeyC", 0x2E, 0x2E63},
      {"Enter", 0x1C, 0x1C0D},
      {"Space", 0x39, 0x3920},
      {"Backquote", 0x29, 0x2960},
      {"Backslash", 0x2B, 0x2B5C},
      {"IntlBackslash", 0x56, kNoWord},
      {"Slash", 0x35, 0x352F},
      {"F1", 0x3B, 0x3B00},
      {"F12", 0x58, kNoWord},
      {"Numpad8", 0x48, 0x4800},
      {"Numpad2", 0x50, 0x5000},
      {"Numpad4", 0x4B, 0x4B00},
      {"Numpad6", 0x4D, 0x4D00},
      {"NumpadEnter", kExtended | 0x1C, 0x1C0D},
      {"ArrowUp", kExtended | 0x48, 0x4800},
      {"ArrowDown", kExtended | 0x50, 0x5000},
      {"ArrowLeft", kExtended | 0x4B, 0x4B00},
      {"ArrowRight", kExtended | 0x4D, 0x4D00},
      {"ControlLeft", 0x1D, kNoWord},
      {"ControlRight", kExtended | 0x1D, kNoWord},
      {"MetaLeft", kExtended | 0x5B, kNoWord},
      {"OSLeft", kExtended | 0x5B, kNoWord},
      {"Pause", pc::key::kPause, kNoWord},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(hostkeys::PcKeyForCode(c.code, false), c.key);
    EXPECT_EQ(WordAfter({c.key}), c.word);
  }
}

TEST(HostKeys, CtrlWithPauseIsBreakOnEveryHostAndUnknownKeysAreLeftOut) {
  EXPECT_EQ(hostkeys::PcKeyForCode("Pause", true), pc::key::kBreak);
  EXPECT_EQ(hostkeys::PcKeyForUsage(hostkeys::kPauseUsage, true), pc::key::kBreak);
  EXPECT_EQ(hostkeys::PcKeyForUsage(hostkeys::kPauseUsage, false), pc::key::kPause);
  EXPECT_EQ(WordAfter({hostkeys::PcKeyForCode("ControlLeft", true), hostkeys::PcKeyForCode("Pause", true)}),
            0x0000);
  EXPECT_TRUE(pc::machine.breakSeen);
  for (const char* unknown : {"", "AudioVolumeUp", "MediaPlayPause", "Fn", "keya", "KeyA ", "Unidentified"})
    EXPECT_EQ(hostkeys::PcKeyForCode(unknown, false), 0) << unknown;
  EXPECT_EQ(hostkeys::PcKeyForUsage(-1, false), 0);
  EXPECT_EQ(hostkeys::PcKeyForUsage(0, false), 0);
  EXPECT_EQ(hostkeys::PcKeyForUsage(0x80, false), 0);  // volume up
  EXPECT_EQ(hostkeys::PcKeyForUsage(4096, false), 0);
}

// Each row is one key: its name and its usage lead to the same PC key, and no two keys collide.
TEST(HostKeys, NamesAndUsagesAgreeAndNoTwoKeysShareAPcKey) {
  std::set<std::string> codes;
  std::set<int> usages;
  std::map<pc::PcKey, int> keys;
  for (const hostkeys::PhysicalKey& k : hostkeys::AllKeys()) {
    SCOPED_TRACE(k.usage);
    if (k.usage == hostkeys::kNoUsage) {
      // Break has no place of its own: it is Pause with Ctrl down.
      EXPECT_EQ(k.key, hostkeys::PcKeyForUsage(hostkeys::kPauseUsage, true));
      keys[k.key]++;
      continue;
    }
    EXPECT_TRUE(usages.insert(k.usage).second) << "usage listed twice";
    EXPECT_EQ(hostkeys::PcKeyForUsage(k.usage, false), k.key);
    if (k.code) {
      EXPECT_TRUE(codes.insert(k.code).second) << k.code << " listed twice";
      EXPECT_EQ(hostkeys::PcKeyForCode(k.code, false), k.key) << k.code;
    }
    keys[k.key]++;
  }
  // The one alias: ISO boards' "non-US #" key sits where the US "\" does.
  EXPECT_EQ(keys[0x2B], 2);
  keys.erase(0x2B);
  for (const auto& [key, count] : keys) EXPECT_EQ(count, 1) << std::hex << key;
  EXPECT_EQ(hostkeys::AllKeys().size(),
            104u + 1 + 1 + 1 + 1);  // 104 keys, the 102nd, SysRq, the alias, Break
}

}  // namespace
