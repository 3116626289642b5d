// The PCX decoder's rules and quirks on small made-up images, and the drawing primitives' exact
// pixels, on the real pictures where it matters.
#include <algorithm>
#include <numeric>

#include "assets/images.h"
#include "screen/draw.h"
#include "screen/image.h"
#include "support.h"

namespace {

using test::Pixel;

// A PCX file of the decoder's subset: header, the given tokens, 0Ch, a palette of (i, 2i, 3i).
struct Pcx {
  std::vector<uint8_t> bytes;
  // The returned image only points into bytes, so this Pcx must outlive its use, and image() has
  // to be called again after bytes changes size.
  EmbeddedImage image() const { return {bytes.data(), static_cast<uint32_t>(bytes.size())}; }
};

// Builds the file in decoding order: a zeroed 128-byte header, the tokens as given, the marker and
// the palette. Sizes are stored minus one, the width in two bytes and the height in one, so height
// may not exceed 256. Nothing checks that the tokens fill width x height; the tests below rely on
// this to build images that are too long or cut short.
Pcx MakePcx(int width, int height, std::vector<uint8_t> tokens, uint8_t version = 5) {
  Pcx p;
  p.bytes.assign(128, 0);
  p.bytes[0] = 0x0A;
  p.bytes[1] = version;
  p.bytes[2] = 1;
  p.bytes[3] = 8;
  p.bytes[8] = static_cast<uint8_t>(width - 1);
  p.bytes[9] = static_cast<uint8_t>((width - 1) >> 8);
  p.bytes[10] = static_cast<uint8_t>(height - 1);
  p.bytes.insert(p.bytes.end(), tokens.begin(), tokens.end());
  p.bytes.push_back(0x0C);
  // The casts keep the low eight bits, so the blue of entry 100 is 300 - 256 = 44.
  for (int i = 0; i < 256; i++) {
    p.bytes.push_back(static_cast<uint8_t>(i));
    p.bytes.push_back(static_cast<uint8_t>(2 * i));
    p.bytes.push_back(static_cast<uint8_t>(3 * i));
  }
  return p;
}

// Tokens for width x height pixels of one value, a run per row.
std::vector<uint8_t> Rows(int width, int height, uint8_t value) {
  std::vector<uint8_t> t;
  // A run token holds its length in the low six bits, hence at most 63 pixels per run. A row of
  // 320 becomes five runs of 63 and one of 5, and no run crosses a row end.
  for (int y = 0; y < height; y++)
    for (int left = width; left > 0; left -= 63) {
      t.push_back(static_cast<uint8_t>(0xC0 | std::min(left, 63)));
      t.push_back(value);
    }
  return t;
}

class Decoder : public test::MachineTest {
 protected:
  // Every pixel starts as 42, so that whatever a test draws stands out. The colour registers are
  // copied after the mode is set, which leaves only later changes to show up in a comparison.
  void SetUp() override {
    MachineTest::SetUp();
    SetVideoMode(0x13);
    std::fill(FrameBuffer, FrameBuffer + kFrameBufferSize, 42);
    std::memcpy(dacBefore_, pc::machine.dac, sizeof dacBefore_);
  }
  // Counts pixels that differ from the fill value. A pixel drawn with the value 42 is therefore
  // not counted.
  int Changed() const {
    return static_cast<int>(
        std::count_if(FrameBuffer, FrameBuffer + kFrameBufferSize, [](uint8_t p) { return p != 42; }));
  }
  uint8_t dacBefore_[256][3];
};

TEST_F(Decoder, OtherVersionDrawsNothingAndLoadsNoColours) {
  // Flag 1 asks for the palette, so unchanged registers show that the version check comes before
  // the palette as well as before the pixels.
  Pcx p = MakePcx(10, 12, Rows(10, 12, 7), 3);
  ShowImage(70, 30, p.image(), FrameBuffer, 1);
  EXPECT_EQ(Changed(), 0);
  EXPECT_EQ(std::memcmp(pc::machine.dac, dacBefore_, sizeof dacBefore_), 0);
}

TEST_F(Decoder, PaletteLoadsOnlyWithFlagOneAndNeverRegister255) {
  Pcx p = MakePcx(10, 12, Rows(10, 12, 7));
  for (uint8_t flag : {uint8_t{0}, uint8_t{2}}) {
    ShowImage(70, 30, p.image(), FrameBuffer, flag);
    EXPECT_EQ(std::memcmp(pc::machine.dac, dacBefore_, sizeof dacBefore_), 0) << int(flag);
  }
  ShowImage(70, 30, p.image(), FrameBuffer, 1);
  // Registers take six bits, so palette bytes are shifted right by two: entry 1 is (1, 2, 3) and
  // becomes all zeros, and the red 254 of entry 254 becomes 63.
  EXPECT_EQ(pc::machine.dac[1][0], 0);
  EXPECT_EQ(pc::machine.dac[1][2], 0) << "3 >> 2";
  EXPECT_EQ(pc::machine.dac[100][1], 50) << "200 >> 2";
  EXPECT_EQ(pc::machine.dac[254][0], 63);
  EXPECT_EQ(std::memcmp(pc::machine.dac[255], dacBefore_[255], 3), 0);
}

TEST_F(Decoder, AnIconCoversExactlyItsAreaRowAfterRow) {
  std::vector<uint8_t> tokens;
  for (int i = 0; i < 120; i++) tokens.push_back(static_cast<uint8_t>(i));  // plain bytes below C0h
  Pcx p = MakePcx(10, 12, tokens);
  ShowImage(70, 30, p.image(), FrameBuffer, 0);
  // Byte 42 is the pixel at column 2 of row 4, screen position (72, 34), where it equals the fill.
  EXPECT_EQ(Changed(), 120 - 1) << "pixel value 42 lands where it was";
  for (int y = 30; y <= 41; y++)
    for (int x = 70; x <= 79; x++) EXPECT_EQ(Pixel(x, y), 10 * (y - 30) + (x - 70));
}

TEST_F(Decoder, TransparentRunLeavesTheTargetAndMovesOn) {
  // C5h FFh is a run of five in the transparent value: columns 1 to 5 keep the fill, and the next
  // plain byte goes to column 6.
  Pcx p = MakePcx(10, 1, {1, 0xC5, 0xFF, 2, 3, 4, 5});
  ShowImage(0, 0, p.image(), FrameBuffer, 0);
  const uint8_t expected[10] = {1, 42, 42, 42, 42, 42, 2, 3, 4, 5};
  for (int x = 0; x < 10; x++) EXPECT_EQ(Pixel(x, 0), expected[x]) << x;
}

TEST_F(Decoder, ARunCrossingARowEndShiftsEveryLaterRow) {
  // Row 0: 4 pixels, then a run of 3 that ends 2 past the width 5; rows 1 and 2 start 2 further right.
  Pcx p = MakePcx(5, 3, {1, 1, 1, 1, 0xC3, 2, 0xC5, 3, 0xC5, 4});
  ShowImage(0, 0, p.image(), FrameBuffer, 0);
  // Row 0 ends at offset 7 instead of 5. The next row still starts 315 further on, at offset 322,
  // which is column 2 of row 1. The 17 changed pixels are 7 in row 0 and 5 in each later row.
  EXPECT_EQ(Pixel(6, 0), 2) << "the excess lands right of the image";
  EXPECT_EQ(Pixel(1, 1), 42);
  for (int x = 2; x <= 6; x++) EXPECT_EQ(Pixel(x, 1), 3);
  for (int x = 2; x <= 6; x++) EXPECT_EQ(Pixel(x, 2), 4);
  EXPECT_EQ(Changed(), 17);
}

TEST_F(Decoder, FullScreenFillsAll64000PixelsAndZeroRunsDrawNothing) {
  std::vector<uint8_t> tokens = {0xC0, 9};  // a run of 0 at the start: two bytes, nothing drawn
  std::vector<uint8_t> rows = Rows(320, 200, 7);
  tokens.insert(tokens.end(), rows.begin(), rows.end());
  Pcx p = MakePcx(320, 200, tokens);
  ShowImage(0, 0, p.image(), FrameBuffer, 1);
  // Both bytes of the zero run must be consumed. If the 9 were drawn as a plain pixel, the count
  // of sevens would fall short of the full buffer.
  EXPECT_EQ(std::count(FrameBuffer, FrameBuffer + kFrameBufferSize, 7), kFrameBufferSize);
  // Entry 7 is (7, 14, 21), and 14 >> 2 is 3.
  EXPECT_EQ(pc::machine.dac[7][1], 3) << "the palette after the last token";
}

TEST_F(Decoder, TheRealPicturesPaletteEntry187IsTheLcdGreen) {
  ShowImage(0, 0, FieldImage, FrameBuffer, 1);
  EXPECT_EQ(pc::machine.dac[187][0], 35);
  EXPECT_EQ(pc::machine.dac[187][1], 43);
  EXPECT_EQ(pc::machine.dac[187][2], 30);
}

TEST_F(Decoder, HostileImagesNeverWriteOutsideTheTarget) {
  // Rows running off the bottom and a width of 65536 (Xmax FFFFh) must stay inside the 64,000 bytes.
  Pcx tall = MakePcx(320, 256, Rows(320, 256, 5));
  ShowImage(0, 199, tall.image(), FrameBuffer, 1);
  // Only the first of the 256 rows fits, on screen row 199. These 320 pixels stay in the buffer,
  // so the same count in the checks below means that nothing was added.
  EXPECT_EQ(Changed(), 320);
  // Xmax FFFFh makes the width 0 in 16 bits: every token ends a row. Transparent runs write nothing.
  Pcx wide = MakePcx(65536, 3, std::vector<uint8_t>(600, 0xFF));
  // The 600 bytes pair up into 300 runs of 63 transparent pixels, and the start column puts the
  // first target offset below zero.
  ShowImage(-100, 0, wide.image(), FrameBuffer, 0);
  EXPECT_EQ(Changed(), 320);
  // Data cut off inside a run: the picture ends there, and no palette is loaded.
  std::memcpy(dacBefore_, pc::machine.dac, sizeof dacBefore_);
  Pcx cut = MakePcx(320, 200, {0xC5});
  // Keeps the 128 header bytes and the C5h, so the run has a length but no value, and marker and
  // palette are gone.
  cut.bytes.resize(129);
  ShowImage(0, 0, cut.image(), FrameBuffer, 1);
  EXPECT_EQ(Changed(), 320);
  EXPECT_EQ(std::memcmp(pc::machine.dac, dacBefore_, sizeof dacBefore_), 0);
}

class Primitives : public test::MachineTest {
 protected:
  // The fill value 5 is neither of the two colours the primitives draw with, so each pixel they
  // write shows up as changed.
  void SetUp() override {
    MachineTest::SetUp();
    SetVideoMode(0x13);
    std::fill(FrameBuffer, FrameBuffer + kFrameBufferSize, 5);
  }
  // Lists the changed pixels as (x, y) row by row, left to right. Expected lists must be in the
  // same order, since they are compared as vectors.
  std::vector<std::pair<int, int>> ChangedPixels() const {
    std::vector<std::pair<int, int>> changed;
    for (int i = 0; i < kFrameBufferSize; i++)
      if (FrameBuffer[i] != 5) changed.emplace_back(i % 320, i / 320);
    return changed;
  }
};

TEST_F(Primitives, BarSegmentBlockAndFoodMarkWriteExactlyTheirPixels) {
  using P = std::vector<std::pair<int, int>>;
  // The segment is two lines four pixels wide, at one and three rows below the given y; the rows
  // between them stay untouched.
  DrawBarSegment(108, 90, ColorInk);
  EXPECT_EQ(ChangedPixels(),
            (P{{108, 91}, {109, 91}, {110, 91}, {111, 91}, {108, 93}, {109, 93}, {110, 93}, {111, 93}}));
  std::fill(FrameBuffer, FrameBuffer + kFrameBufferSize, 5);
  // Four points around (158, 78), whose centre is left as it was.
  DrawFoodMark(157, 77, ColorInk);
  EXPECT_EQ(ChangedPixels(), (P{{158, 77}, {157, 78}, {159, 78}, {158, 79}}));
  std::fill(FrameBuffer, FrameBuffer + kFrameBufferSize, 5);
  DrawBlock(117, 125, ColorLcd);
  P block;
  for (int y = 125; y <= 128; y++)
    for (int x = 117; x <= 120; x++) block.emplace_back(x, y);
  EXPECT_EQ(ChangedPixels(), block);
  EXPECT_EQ(Pixel(117, 125), ColorLcd);
}

TEST_F(Primitives, ToggleRectInvertsLcdAndInkAndIgnoresEmptyRectangles) {
  FrameBuffer[kScreenWidth * 10 + 10] = ColorLcd;
  // Both corners are inclusive, so equal corners toggle exactly one pixel. A left edge past the
  // right one, or a top below the bottom, toggles none.
  ToggleRect(10, 10, 10, 10);
  EXPECT_EQ(Pixel(10, 10), ColorInk);
  ToggleRect(10, 10, 10, 10);
  EXPECT_EQ(Pixel(10, 10), ColorLcd);
  ToggleRect(11, 10, 10, 10);
  ToggleRect(10, 11, 10, 10);
  EXPECT_EQ(ChangedPixels().size(), 1u);
  ToggleRect(20, 20, 20, 20);
  EXPECT_EQ(Pixel(20, 20), ColorLcd) << "any other index becomes LCD";
}

TEST_F(Primitives, ToggleRectOnTheNewGameBar) {
  ShowImage(0, 0, MenuImage, FrameBuffer, 1);
  // Counts one value within the same inclusive rectangle that is toggled below: 112 x 21 = 2352
  // pixels, which is 1986 + 366, so the bar holds just two values.
  auto count = [](uint8_t v) {
    int n = 0;
    for (int y = 31; y <= 51; y++)
      for (int x = 110; x <= 221; x++) n += Pixel(x, y) == v;
    return n;
  };
  EXPECT_EQ(count(ColorLcd), 1986);
  EXPECT_EQ(count(6), 366);
  ToggleRect(110, 31, 221, 51);
  EXPECT_EQ(count(ColorInk), 1986);
  EXPECT_EQ(count(ColorLcd), 366);
  // Toggling twice does not restore the picture: index 6 turns into LCD the first time and into
  // ink the second, while LCD pixels do come back.
  ToggleRect(110, 31, 221, 51);
  EXPECT_EQ(count(ColorLcd), 1986);
  EXPECT_EQ(count(ColorInk), 366) << "the label comes back in index 0";
}

TEST_F(Primitives, DrawTextCellsAreOpaqueAndPlacedTwoCellsRight) {
  DrawText("", 7, 9, ColorInk);
  EXPECT_TRUE(ChangedPixels().empty());
  DrawText("0", 7, 9, ColorInk);
  const auto digit = ChangedPixels();
  ASSERT_EQ(digit.size(), 64u);
  // Column 7 starts at (7 + 2) * 8 = 72 and row 9 at 9 * 8 + 7 = 79. All 64 pixels of the cell
  // change because the background is written too.
  EXPECT_EQ(digit.front(), std::make_pair(72, 79));
  EXPECT_EQ(digit.back(), std::make_pair(79, 86));
  std::fill(FrameBuffer, FrameBuffer + kFrameBufferSize, 5);
  DrawText("Mamma Calling", 12, 8, ColorInk);
  int ink = 0;
  for (int y = 71; y <= 78; y++)
    for (int x = 112; x <= 215; x++) {
      EXPECT_TRUE(Pixel(x, y) == ColorInk || Pixel(x, y) == ColorLcd);
      ink += Pixel(x, y) == ColorInk;
    }
  EXPECT_GT(ink, 100);
  EXPECT_EQ(ChangedPixels().size(), 832u);
  EXPECT_EQ(test::ReadText(12, 8, 13), "Mamma");
  // With text in the background colour, all 13 cells of 64 pixels become LCD, which is how a text
  // is wiped.
  DrawText("Mamma Calling", 12, 8, ColorLcd);
  EXPECT_EQ(std::count(FrameBuffer, FrameBuffer + kFrameBufferSize, ColorLcd), 832);
}

TEST_F(Primitives, PixelsBeyondTheScreenAreDropped) {
  // Of the block at (318, 199) only offsets 63998 and 63999 lie in the 64,000 bytes.
  DrawBlock(318, 199, ColorInk);
  EXPECT_EQ(ChangedPixels(), (std::vector<std::pair<int, int>>{{318, 199}, {319, 199}}));
  std::fill(FrameBuffer, FrameBuffer + kFrameBufferSize, 5);
  DrawText("x", -3, -2, ColorInk);         // cells above the top edge
  // This cell starts at x = (40 + 2) * 8 = 336 and y = 24 * 8 + 7 = 199, so its first offset is
  // 64016, already past the buffer.
  DrawText("\x84\xFF", 40, 24, ColorInk);  // codes beyond the font, cells beyond the last row
  ToggleRect(-5, 205, 330, 260);
  EXPECT_TRUE(ChangedPixels().empty());
}

}  // namespace
