// Shared test fixtures: a fresh machine on the headless host, a private working directory, and
// small helpers for scripted keys and screen pixels.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "hosts/headless/headless_host.h"
#include "platform/host.h"
#include "platform/machine.h"
#include "platform/machine_state.h"

namespace test {

namespace key = pc::key;

inline uint8_t Pixel(int x, int y) { return FrameBuffer[kScreenWidth * y + x]; }

// A fresh directory for one test, removed with everything in it afterwards (a read-only "Top.dat"
// included).
struct ScratchDirectory {
  std::filesystem::path path;
  ScratchDirectory() {
    char pattern[] = "/tmp/korvo-test-XXXXXX";
    if (mkdtemp(pattern) == nullptr) throw std::runtime_error("cannot make a scratch directory");
    path = pattern;
  }
  ~ScratchDirectory() {
    std::error_code ignored;
    std::filesystem::permissions(path / "Top.dat", std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path, ignored);
  }
};

// Every test gets a machine just switched on, with the program's globals zeroed, inside a fresh
// directory of its own (so "Top.dat" starts missing).
class MachineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(scratch_.path);
    headless::Start();
    headless::TakeCallsNotRun();
    StartPlatform();
  }
  // A check scheduled with CallAt that never ran would pass unseen: it fails the test instead.
  void TearDown() override {
    std::filesystem::current_path(previous_);
    for (uint64_t atMs : headless::TakeCallsNotRun())
      ADD_FAILURE() << "the call scheduled at " << atMs << " ms never ran (the run ended before it)";
  }

  // Runs part of the program until it returns, ends (exit code) or waits in vain (124).
  headless::Outcome Run(const std::function<void()>& part) { return headless::Run(part); }

  ScratchDirectory scratch_;
  std::filesystem::path previous_;
};

inline uint64_t NowMs() { return HostNowUs() / 1000; }

// A whole file's bytes ("" when it cannot be read), and a file made of the given bytes.
inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
inline void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// The first word the BIOS has after the keys go down in order on a fresh machine, the program looking
// after each one (so each transition goes in); kNoWord when it has none.
inline constexpr uint16_t kNoWord = 0xFFFF;
inline uint16_t WordAfter(std::initializer_list<pc::PcKey> keys) {
  headless::Start(0);
  for (pc::PcKey k : keys) {
    pc::KeyArrived(k, true);
    KeyAvailable();
    pc::machine.lastPollEmpty = false;  // the program does something else: no idle wait for a key
  }
  return KeyAvailable() ? ReadKeyScan() : kNoWord;
}

// A row of the text screen, without its trailing blanks.
inline std::string TextRow(int row) {
  std::string s;
  for (const pc::TextCell& c : pc::machine.text[row]) s += static_cast<char>(c.character);
  return s.substr(0, s.find_last_not_of(' ') + 1);
}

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
