// Shared test fixtures: a fresh machine on the headless host, a private working directory, and
// small helpers for scripted keys and screen pixels.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/host.h"
#include "platform/host_headless.h"
#include "platform/machine.h"
#include "platform/machine_state.h"

namespace test {

namespace key = pc::key;

inline uint8_t Pixel(int x, int y) { return FrameBuffer[320 * y + x]; }

// Every test gets a machine just switched on, with the program's globals zeroed, inside a fresh
// directory of its own (so "Top.dat" starts missing).
class MachineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/korvo-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    directory_ = pattern;
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(directory_);
    headless::Start();
    StartPlatform();
  }
  void TearDown() override {
    std::filesystem::current_path(previous_);
    std::error_code ignored;
    std::filesystem::permissions(directory_ / "Top.dat", std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(directory_, ignored);
  }

  // Runs part of the program until it returns, ends (exit code) or waits in vain (124).
  headless::Outcome Run(const std::function<void()>& part) { return headless::Run(part); }

  std::filesystem::path directory_, previous_;
};

inline uint64_t NowMs() { return HostNowUs() / 1000; }

// The text that DrawText left at (column, row): each 8x8 cell read back as the printable character
// whose glyph it shows in ink (0) on LCD (187); '?' for a cell that shows none.
inline std::string ReadText(int column, int row, int maxLength) {
  std::string text;
  for (int i = 1; i <= maxLength; i++) {
    const int left = 8 * (column + i + 1), top = 8 * row + 7;
    char found = '?';
    for (int code = 32; code < 127 && found == '?'; code++) {
      bool same = true;
      for (int k = 0; k < 8 && same; k++)
        for (int j = 0; j < 8 && same; j++) {
          const bool set = RomGlyphRow(static_cast<uint8_t>(code), static_cast<uint8_t>(k)) & (0x80 >> j);
          same = Pixel(left + j, top + k) == (set ? 0 : 187);
        }
      if (same) found = static_cast<char>(code);
    }
    if (found == '?' || found == ' ') break;
    text += found;
  }
  return text;
}

}  // namespace test
