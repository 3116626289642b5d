/*
 * Checks the 8x8 font through FontGlyphRow, which yields one row of a glyph as a byte whose high
 * bit is the leftmost pixel. GlyphOf gathers the eight rows into one array, so that whole glyphs
 * can be compared, tested for blankness or used as map keys. The tests share no mutable state and
 * can run in any order.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>

#include "platform/font8x8.h"

namespace {

using Rows = std::array<uint8_t, 8>;

// Taking an int lets callers loop up to 0xFF and still stop; a uint8_t counter would wrap to 0
// first. The cast keeps only the low byte.
Rows GlyphOf(int code) {
  Rows rows{};
  for (int r = 0; r < 8; ++r) {
    rows[static_cast<std::size_t>(r)] = FontGlyphRow(static_cast<uint8_t>(code), static_cast<uint8_t>(r));
  }
  return rows;
}

bool IsBlank(const Rows& rows) {
  for (uint8_t row : rows) {
    if (row != 0) return false;
  }
  return true;
}

std::string Name(int code) {
  char buf[16];
  // Space and 127 fall outside these bounds and print as hex, as do high codes: 32 gives "20h" and
  // 0x84 gives "84h".
  if (code > 32 && code < 127) {
    std::snprintf(buf, sizeof buf, "'%c'", static_cast<char>(code));
  } else {
    std::snprintf(buf, sizeof buf, "%02Xh", code);
  }
  return buf;
}

constexpr uint8_t kAUmlaut = 0x84;

}  // namespace

TEST(Font, SpaceAndNulAreBlank) {
  EXPECT_TRUE(IsBlank(GlyphOf(' ')));
  EXPECT_TRUE(IsBlank(GlyphOf(0x00)));
}

TEST(Font, PrintableGlyphsAreDrawnAndAllDifferent) {
  std::map<Rows, int> seen;
  for (int code = 33; code <= 126; ++code) {
    const Rows rows = GlyphOf(code);
    EXPECT_FALSE(IsBlank(rows)) << Name(code) << " is blank";
    // When the rows are already a key, emplace inserts nothing and the iterator points at the
    // earlier code, which the message then names.
    const auto [it, inserted] = seen.emplace(rows, code);
    EXPECT_TRUE(inserted) << Name(code) << " looks the same as " << Name(it->second);
  }
  EXPECT_EQ(seen.count(GlyphOf(kAUmlaut)), 0u) << "84h looks the same as a printable glyph";
}

// The rightmost column is the gap between cells; a glyph using it would run
// into its neighbour, and a reversed bit order would show up here first.
TEST(Font, PrintableGlyphsLeaveRightmostColumnClear) {
  for (int code = 32; code <= 126; ++code) {
    for (int r = 0; r < 8; ++r) {
      EXPECT_EQ(FontGlyphRow(static_cast<uint8_t>(code), static_cast<uint8_t>(r)) & 0x01, 0)
          << Name(code) << " row " << r;
    }
  }
}

// Row 7 is the gap between text lines except under the descenders; capitals
// and digits fill rows 0-6 so that a line of them has an even height.
TEST(Font, BottomRowOnlyForDescendersAndCapitalsFillSevenRows) {
  const std::string descenders = "gjpqy";
  for (int code = 32; code <= 126; ++code) {
    const bool descends = descenders.find(static_cast<char>(code)) != std::string::npos;
    // Comparing the two booleans checks both directions: a descender must use row 7, and every
    // other code in the range must leave it empty.
    EXPECT_EQ(FontGlyphRow(static_cast<uint8_t>(code), 7) != 0, descends) << Name(code);
  }
  const std::string tall = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  for (char c : tall) {
    const auto code = static_cast<uint8_t>(c);
    EXPECT_NE(FontGlyphRow(code, 0), 0) << c << " does not reach row 0";
    EXPECT_NE(FontGlyphRow(code, 6), 0) << c << " does not reach row 6";
  }
}

// Left-to-right and top-to-bottom orientation, on glyphs whose shape fixes it.
TEST(Font, OrientationOfBitsAndRows) {
  for (int r = 0; r < 7; ++r) {
    EXPECT_NE(FontGlyphRow('L', static_cast<uint8_t>(r)) & 0x80, 0) << "'L' stem at row " << r;
  }
  // Rows compare as numbers because pixels further left weigh more and added pixels raise the
  // value: 0xF0 is greater than 0x80.
  EXPECT_GT(FontGlyphRow('L', 6), FontGlyphRow('L', 5)) << "'L' foot should be at the bottom";
  EXPECT_GT(FontGlyphRow('T', 0), FontGlyphRow('T', 1)) << "'T' bar should be at the top";
  EXPECT_EQ(FontGlyphRow('!', 5), 0) << "'!' gap should be just above its dot";
  EXPECT_NE(FontGlyphRow('!', 6), 0);
}

TEST(Font, AUmlautIsSmallAWithDotsAbove) {
  const Rows a = GlyphOf('a');
  const Rows umlaut = GlyphOf(kAUmlaut);
  int topOfA = 0;
  while (topOfA < 8 && a[static_cast<std::size_t>(topOfA)] == 0) ++topOfA;
  // With no free row above 'a', the loop below could never set added.
  ASSERT_GT(topOfA, 0) << "'a' leaves no room above it";
  bool added = false;
  for (int r = 0; r < 8; ++r) {
    const auto i = static_cast<std::size_t>(r);
    if (r < topOfA) {
      added = added || umlaut[i] != 0;
    } else {
      EXPECT_EQ(umlaut[i], a[i]) << "row " << r << " differs from 'a'";
    }
  }
  EXPECT_TRUE(added) << "84h has nothing above the 'a'";
}

TEST(Font, UndrawnHighCodesShareAVisibleStandIn) {
  // Code 80h serves as the reference that the other undrawn codes must match.
  const Rows standIn = GlyphOf(0x80);
  EXPECT_FALSE(IsBlank(standIn));
  EXPECT_NE(standIn, GlyphOf(kAUmlaut));
  for (int code = 0x80; code <= 0xFF; ++code) {
    if (code == kAUmlaut) continue;
    EXPECT_EQ(GlyphOf(code), standIn) << Name(code);
  }
  for (int code = 0; code < 0x80; ++code) {
    EXPECT_NE(GlyphOf(code), standIn) << Name(code) << " looks like the stand-in box";
  }
}

TEST(Font, RowsOutsideTheCellAreZero) {
  // 08h is solid in rows 0 and 7, so a clamp to the nearest row would show.
  for (int code : {0x08, int{'A'}, int{'g'}, 0xFF}) {
    // Wrapping modulo 8 would also show: 8 and 128 would read row 0, and 255 row 7.
    for (int row : {8, 9, 128, 255}) {
      EXPECT_EQ(FontGlyphRow(static_cast<uint8_t>(code), static_cast<uint8_t>(row)), 0)
          << Name(code) << " row " << row;
    }
  }
}
