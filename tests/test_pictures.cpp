// Checks the seven committed PCX pictures against the facts the game logic relies on.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#ifndef KORVO_ASSETS_DIR
#error "KORVO_ASSETS_DIR must name the folder that holds the .pcx files"
#endif

namespace {

// These are palette indices, not colours. The tests compare indices because entries from 229 up
// share one colour, so equal colours need not mean equal indices.
constexpr int kLcd = 187;
constexpr int kInk = 0;
constexpr int kLabel = 6;
constexpr int kBody = 9;

// The defaulted comparison goes by r, then g, then b, so {11, 11, 19} sorts before {11, 19, 19}.
// The palette order test depends on this member order.
struct Rgb {
  int r, g, b;
  auto operator<=>(const Rgb&) const = default;
};

// A deliberately independent reader: it decodes the subset the pictures use and notes
// every departure from the usual encoder practice instead of tolerating it.
struct Pcx {
  // The raw file is kept beside the decoded result, so the header tests can read fields that
  // Decode ignores.
  std::vector<std::uint8_t> bytes;
  // Both stay 0 when the file is too short to decode, which makes at() answer -1 for any position.
  int width = 0, height = 0;
  std::vector<std::uint8_t> pixels;
  std::array<Rgb, 256> palette{};
  // One message for each departure found. Decoding goes on after most of them, so a single file
  // can collect several.
  std::vector<std::string> faults;

  // -1 outside the decoded pixels, so a missing or short file fails tests instead of crashing.
  int at(int x, int y) const {
    // The x < width test matters even when the index is in range: without it, x = width would
    // silently read the first pixel of the next row. A negative position wraps to a huge index
    // here but is refused before the pixel is read.
    const std::size_t i = static_cast<std::size_t>(y * width + x);
    return x >= 0 && x < width && y >= 0 && i < pixels.size() ? pixels[i] : -1;
  }
  // Low byte first: 3Fh 01h gives 319. There is no bounds check, so the caller must know that both
  // bytes exist.
  int u16(std::size_t offset) const { return bytes[offset] | (bytes[offset + 1] << 8); }
};

Pcx Decode(std::vector<std::uint8_t> bytes) {
  Pcx p;
  p.bytes = std::move(bytes);
  const auto& b = p.bytes;
  // The smallest size is the 128-byte header, the marker byte and 768 palette bytes. Passing this
  // check makes the direct header reads below valid.
  if (b.size() < 128 + 769) {
    p.faults.push_back("file too short");
    return p;
  }
  // The header stores the last column and row, not the size, so 319 means a width of 320. The
  // height is taken from its low byte alone, which is enough for up to 256 rows.
  p.width = p.u16(8) + 1;
  p.height = b[10] + 1;
  std::size_t pos = 128;
  for (int y = 0; y < p.height; ++y) {
    // The last token is forgotten at each row start because runs do not cross rows: equal pixels
    // on either side of a row break are no fault.
    int x = 0, lastValue = -1, lastCount = 0;
    while (x < p.width) {
      // Asks for two bytes, since a run token needs both. A plain value in the very last byte is
      // refused too, but the marker and palette must still follow the pixels anyway.
      if (pos + 1 >= b.size()) {
        p.faults.push_back("pixel data runs off the end");
        return p;
      }
      int count = 1, value = b[pos++];
      // A byte from C0h up is a run: its low six bits are the count and the next byte is the
      // value, so C2h 05h is two pixels of 5. A pixel value of C0h or more therefore has to be
      // written as a run, even for one pixel, and that is why the run-of-one check spares such
      // values.
      if (value >= 0xC0) {
        count = value & 0x3F;
        value = b[pos++];
        const std::string where = std::string(" in row ") + std::to_string(y);
        if (count == 0) p.faults.push_back("zero-length run" + where);
        if (count == 1 && value < 0xC0) p.faults.push_back("run of one for a plain value" + where);
        if (x + count > p.width) p.faults.push_back("run past the row end" + where);
      }
      if (value == 255) p.faults.push_back(std::string("index 255 in row ") + std::to_string(y));
      // Six bits count to 63 at most, so a longer stretch has to be split: 100 equal pixels are a
      // run of 63 and one of 37. A repeat of the value after a full run is therefore accepted, and
      // after anything shorter it is reported.
      if (value == lastValue && lastCount != 63)
        p.faults.push_back(std::string("equal neighbours split over two tokens in row ") + std::to_string(y));
      lastValue = value;
      lastCount = count;
      // A run past the row end is stored in full, so pixels also grows beyond width * height. A
      // zero-length run stores nothing and leaves x alone, but it has used up two bytes, so the
      // loop still reaches the end of the data.
      for (int i = 0; i < count; ++i) p.pixels.push_back(static_cast<std::uint8_t>(value));
      x += count;
    }
  }
  // After the last row pos should stand on the marker. The size check then proves that exactly 768
  // bytes follow it, with nothing between or behind.
  if (pos >= b.size() || b[pos] != 0x0C) p.faults.push_back("no 0Ch marker right after the pixel data");
  if (b.size() != pos + 1 + 768) p.faults.push_back("palette is not the last 768 bytes");
  for (int i = 0; i < 256; ++i) {
    const std::size_t o = pos + 1 + 3 * static_cast<std::size_t>(i);
    // Entries that would lie beyond the end of the file keep their zeros instead of being read.
    if (o + 2 < b.size()) p.palette[static_cast<std::size_t>(i)] = {b[o], b[o + 1], b[o + 2]};
  }
  return p;
}

// Each file is read and decoded once for the whole test program. The returned reference stays
// valid when further files are loaded, because inserting into a std::map does not move its
// elements, so a test may hold several pictures at once. A file that cannot be opened gives no
// bytes and comes back as a picture with the "file too short" fault.
const Pcx& Load(const std::string& name) {
  static std::map<std::string, Pcx> cache;
  auto it = cache.find(name);
  if (it == cache.end()) {
    std::ifstream in(std::string(KORVO_ASSETS_DIR) + "/" + name + ".pcx", std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    it = cache.emplace(name, Decode(std::move(bytes))).first;
  }
  return it->second;
}

// Both corners are inclusive: {70, 30, 79, 41} is 10 columns by 12 rows. Width and height
// therefore need a + 1.
struct Box {
  int x1, y1, x2, y2;
  bool operator==(const Box&) const = default;
};

// GoogleTest prints a Box through this when a comparison fails.
std::ostream& operator<<(std::ostream& os, const Box& b) {
  return os << "x " << b.x1 << "-" << b.x2 << ", y " << b.y1 << "-" << b.y2;
}

// Bounding box of `index` within `area`.
Box BoundsOf(const Pcx& p, int index, Box area) {
  // Starts inside out, so the first match sets all four sides. If nothing matches, the box comes
  // back as it is here, and x2 == -1 tells a caller that the index does not occur.
  Box out{1000, 1000, -1, -1};
  for (int y = area.y1; y <= area.y2; ++y)
    for (int x = area.x1; x <= area.x2; ++x)
      if (p.at(x, y) == index) {
        out.x1 = std::min(out.x1, x);
        out.y1 = std::min(out.y1, y);
        out.x2 = std::max(out.x2, x);
        out.y2 = std::max(out.y2, y);
      }
  return out;
}

int CountOf(const Pcx& p, int index, Box area) {
  int n = 0;
  for (int y = area.y1; y <= area.y2; ++y)
    for (int x = area.x1; x <= area.x2; ++x) n += p.at(x, y) == index;
  return n;
}

// Where `area` holds something other than `index`, as text; empty when it is all `index`.
std::string NotAll(const Pcx& p, int index, Box area) {
  // Goes row by row and names the first mismatch only. Positions outside the picture read as -1,
  // so an area that sticks out is reported as well. An area whose first corner lies beyond its
  // second has no pixels and gives the empty string.
  for (int y = area.y1; y <= area.y2; ++y)
    for (int x = area.x1; x <= area.x2; ++x)
      if (p.at(x, y) != index)
        return std::string("(") + std::to_string(x) + "," + std::to_string(y) + ") is " +
               std::to_string(p.at(x, y));
  return "";
}

const std::vector<std::string> kAllFiles = {"menu",  "blank-icon", "sound-off-icon", "level",
                                            "field", "top-score",  "game-over"};
// The 320 by 200 pictures, without the two icons.
const std::vector<std::string> kScreens = {"menu", "level", "field", "top-score", "game-over"};

// The LCD window of a row, read from the top score screen, whose LCD holds only the
// caption and background: the first and last LCD-green pixel.
bool WindowOf(int y, int& left, int& right) {
  // Worked out on the first call and kept. A row without LCD pixels keeps {-1, -1}, which the
  // function later turns into false.
  static const std::vector<std::array<int, 2>> spans = [] {
    const Pcx& p = Load("top-score");
    std::vector<std::array<int, 2>> out(static_cast<std::size_t>(p.height), {-1, -1});
    for (int row = 0; row < p.height; ++row)
      for (int x = 0; x < p.width; ++x)
        if (p.at(x, row) == kLcd) {
          auto& s = out[static_cast<std::size_t>(row)];
          // The left side is fixed by the first green pixel while the right side moves with each
          // later one, so the gaps made by caption letters do not narrow the window.
          if (s[0] < 0) s[0] = x;
          s[1] = x;
        }
    return out;
  }();
  // For a row outside the picture left and right are not written, so callers may use them only
  // when the result is true.
  if (y < 0 || y >= static_cast<int>(spans.size())) return false;
  left = spans[static_cast<std::size_t>(y)][0];
  right = spans[static_cast<std::size_t>(y)][1];
  return left >= 0;
}

bool InWindow(int x, int y) {
  int l, r;
  // The order of the terms matters: l and r are uninitialised until WindowOf has returned true.
  return WindowOf(y, l, r) && x >= l && x <= r;
}

// ------------------------------------------------------------------ file format

struct HeaderCase {
  std::string file;
  int width, height;
  // Marks the picture whose header differs from the others in its resolution, screen size,
  // 16-colour map and filler.
  bool field;
};

const HeaderCase kHeaders[] = {
    {"menu", 320, 200, false},      {"blank-icon", 10, 12, false}, {"sound-off-icon", 10, 12, false},
    {"level", 320, 200, false},     {"field", 320, 200, true},     {"top-score", 320, 200, false},
    {"game-over", 320, 200, false},
};

TEST(PictureFormat, HeaderFieldsHoldTheStoredValues) {
  for (const HeaderCase& c : kHeaders) {
    SCOPED_TRACE(c.file);
    const Pcx& p = Load(c.file);
    // An assertion, not an expectation, because the lines below index the header without a bounds
    // check.
    ASSERT_GE(p.bytes.size(), 128u);
    const auto& b = p.bytes;
    EXPECT_EQ(b[0], 0x0A);
    EXPECT_EQ(b[1], 0x05);
    EXPECT_EQ(b[2], 1);
    EXPECT_EQ(b[3], 8);
    EXPECT_EQ(p.u16(4), 0);
    EXPECT_EQ(p.u16(6), 0);
    EXPECT_EQ(p.u16(8), c.width - 1);
    EXPECT_EQ(p.u16(10), c.height - 1);
    EXPECT_EQ(p.u16(12), c.field ? 320 : 150);
    EXPECT_EQ(p.u16(14), c.field ? 200 : 150);
    EXPECT_EQ(b[64], 0);
    EXPECT_EQ(b[65], 1);
    // One plane with exactly width bytes a row is what Decode takes for granted: it reads each row
    // as width pixels with no padding at the end.
    EXPECT_EQ(p.u16(66), c.width);
    EXPECT_EQ(p.u16(68), 1);
    EXPECT_EQ(p.u16(70), c.field ? 320 : 0);
    EXPECT_EQ(p.u16(72), c.field ? 200 : 0);
    // The 16-colour map and the filler: palette entries 0-15 and zeros, except that
    // the field picture carries leftover bytes there.
    bool mapIsPalette = true;
    // Three bytes for each of 16 entries: i = 7 is the green of entry 2. The first byte that
    // differs makes the flag false for good, and the field picture is expected to end that way.
    for (int i = 0; i < 48; ++i) {
      const Rgb& e = p.palette[static_cast<std::size_t>(i / 3)];
      const int want = i % 3 == 0 ? e.r : i % 3 == 1 ? e.g : e.b;
      mapIsPalette = mapIsPalette && b[16 + static_cast<std::size_t>(i)] == want;
      if (c.field) {
        EXPECT_NE(b[16 + static_cast<std::size_t>(i)], 0) << "map byte " << i;
      }
    }
    EXPECT_EQ(mapIsPalette, !c.field);
    for (std::size_t i = 74; i < 128; ++i) {
      if (c.field) {
        EXPECT_NE(b[i], 0) << "filler byte " << i;
      } else {
        EXPECT_EQ(b[i], 0) << "filler byte " << i;
      }
    }
  }
}

TEST(PictureFormat, PixelDataFollowsTheUsualEncoderPractice) {
  for (const std::string& file : kAllFiles) {
    SCOPED_TRACE(file);
    const Pcx& p = Load(file);
    // front() is safe from an empty list here, because GoogleTest evaluates the streamed message
    // only when the expectation fails.
    EXPECT_TRUE(p.faults.empty()) << p.faults.front();
    // Catches rows that came out too long or a decode that stopped early.
    EXPECT_EQ(p.pixels.size(), static_cast<std::size_t>(p.width * p.height));
  }
}

TEST(PictureFormat, DecoderNoticesBadEncodings) {
  // A 2x1 picture built by hand, to show that the reader above does catch each fault.
  auto make = [](std::vector<std::uint8_t> data) {
    // The zeros give a black palette and a height of one row. With the marker and 768 palette
    // bytes added below, the file passes the size checks, so a reported fault comes from the pixel
    // data.
    std::vector<std::uint8_t> b(128, 0);
    b[0] = 0x0A;
    b[1] = 0x05;
    b[8] = 1;   // width 2
    b[10] = 0;  // one row
    b.insert(b.end(), data.begin(), data.end());
    b.push_back(0x0C);
    b.resize(b.size() + 768, 0);
    return Decode(b);
  };
  EXPECT_TRUE(make({0xC2, 0x05}).faults.empty());
  // C7h needs its own run of one, since alone it would be taken for a run of seven.
  EXPECT_TRUE(make({0x05, 0xC1, 0xC7}).faults.empty());
  EXPECT_FALSE(make({0x05, 0x05}).faults.empty());        // a run written as singles
  EXPECT_FALSE(make({0xC1, 0x05, 0x06}).faults.empty());  // run of one below C0h
  EXPECT_FALSE(make({0xC3, 0x05}).faults.empty());        // run past the row end
  // A zero-length run adds no pixels, and the token after it still fills the row.
  EXPECT_FALSE(make({0xC0, 0x05, 0xC2, 0x05}).faults.empty());
  EXPECT_FALSE(make({0xC2, 0xFF}).faults.empty());  // transparent pixels
}

// ---------------------------------------------------------------------- palette

TEST(PicturePalette, AllSevenCarryTheSameOrderedPalette) {
  const Pcx& menu = Load("menu");
  for (const std::string& file : kAllFiles) EXPECT_EQ(Load(file).palette, menu.palette) << file;
  // Strictly rising order also proves that entries 0 to 229 are all different. Entry 229 is white
  // and the rest repeat it.
  for (int i = 1; i < 230; ++i)
    EXPECT_LT(menu.palette[static_cast<std::size_t>(i - 1)], menu.palette[static_cast<std::size_t>(i)])
        << "entries " << i - 1 << " and " << i;
  for (int i = 229; i < 256; ++i)
    EXPECT_EQ(menu.palette[static_cast<std::size_t>(i)], (Rgb{255, 255, 255})) << i;
}

TEST(PicturePalette, FixedEntriesSitAtTheirIndices) {
  const struct {
    int index;
    Rgb colour;
  } kFixed[] = {{0, {0, 11, 11}},       {6, {11, 0, 0}},       {8, {11, 11, 11}},  {9, {11, 11, 19}},
                {10, {11, 19, 19}},     {11, {11, 27, 0}},     {13, {11, 27, 27}}, {77, {59, 59, 59}},
                {187, {143, 175, 123}}, {229, {255, 255, 255}}};
  const Pcx& menu = Load("menu");
  for (const auto& f : kFixed)
    EXPECT_EQ(menu.palette[static_cast<std::size_t>(f.index)], f.colour) << f.index;
  // Register values as the display takes them.
  EXPECT_EQ(menu.palette[187].r >> 2, 35);
  // Two bits are dropped from each channel: 175 >> 2 is 43.
  EXPECT_EQ(menu.palette[187].g >> 2, 43);
  EXPECT_EQ(menu.palette[187].b >> 2, 30);
}

TEST(PicturePalette, ExactlyTwoHundredSevenColoursAreShown) {
  std::set<int> used;
  for (const std::string& file : kAllFiles)
    for (std::uint8_t v : Load(file).pixels) used.insert(v);
  // Asserted first so that rbegin() below never reads an empty set. It gives the highest index in
  // use, which must stay below the repeated whites.
  ASSERT_EQ(used.size(), 207u);
  EXPECT_LT(*used.rbegin(), 230);
}

// ------------------------------------------------------------------- phone picture

TEST(PicturePhone, LcdWindowHasTheStatedShape) {
  // Sample rows from the top to the bottom of the window, which is narrow at both ends and widest
  // in the middle.
  const struct {
    int y, left, right;
  } kRows[] = {{22, 118, 202}, {30, 59, 257}, {82, 58, 258}, {142, 133, 182}};
  for (const auto& row : kRows) {
    int l = 0, r = 0;
    ASSERT_TRUE(WindowOf(row.y, l, r)) << row.y;
    EXPECT_EQ(l, row.left) << "row " << row.y;
    EXPECT_EQ(r, row.right) << "row " << row.y;
  }
  // The window covers rows 22 to 142 without a gap, and never leaves columns 58 to 258.
  for (int y = 0; y < 200; ++y) {
    int l = 0, r = 0;
    EXPECT_EQ(WindowOf(y, l, r), y >= 22 && y <= 142) << "row " << y;
    if (y >= 22 && y <= 142) {
      EXPECT_GE(l, 58) << y;
      EXPECT_LE(r, 258) << y;
    }
  }
}

TEST(PicturePhone, FiveScreensAgreeOutsideTheWindow) {
  const Pcx& reference = Load("top-score");
  for (const std::string& file : kScreens) {
    SCOPED_TRACE(file);
    const Pcx& p = Load(file);
    ASSERT_EQ(p.width, 320);
    ASSERT_EQ(p.height, 200);
    // Wrong pixels are counted rather than reported singly, so a shifted picture gives one failure
    // for each count instead of thousands.
    int differing = 0, lcdOutside = 0;
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 320; ++x)
        if (!InWindow(x, y)) {
          differing += p.at(x, y) != reference.at(x, y);
          lcdOutside += p.at(x, y) == kLcd;
        }
    EXPECT_EQ(differing, 0);
    EXPECT_EQ(lcdOutside, 0);
  }
  // The corners show the white surround round the phone.
  EXPECT_EQ(reference.at(0, 0), 229);
  EXPECT_EQ(reference.at(319, 199), 229);
}

TEST(PicturePhone, InkOnlyOutsideTheWindowApartFromTheLevelBars) {
  for (const std::string& file : kScreens) {
    SCOPED_TRACE(file);
    const Pcx& p = Load(file);
    ASSERT_EQ(p.pixels.size(), 320u * 200u);
    int inkInBars = 0;
    for (int y = 22; y <= 142; ++y)
      for (int x = 0; x < 320; ++x) {
        if (!InWindow(x, y) || p.at(x, y) != kInk) continue;
        bool inBar = false;
        // A bar with its outline spans five columns and ends at row 109: bar 1 is x 107-111 from
        // row 89, bar 9 is x 203-207 from row 57.
        for (int bar = 1; bar <= 9; ++bar)
          inBar = inBar || (file == "level" && x >= 12 * bar + 95 && x <= 12 * bar + 99 &&
                            y >= 93 - 4 * bar && y <= 109);
        EXPECT_TRUE(inBar) << "ink at (" << x << "," << y << ")";
        inkInBars += inBar;
      }
    if (file == "level") {
      // Keeps the exception honest: if the bars held no ink, the loop above would pass without
      // having tested it.
      EXPECT_GT(inkInBars, 0) << "the bar outlines are ink";
    }
  }
}

// What each full screen may show on its LCD besides the background: labels and captions (their ink
// boxes), the level bars, the field's border and starting body. Anything else there is a stray drawing.
struct LcdContent {
  std::string file;
  std::vector<Box> allowed;
};

std::vector<LcdContent> LcdContents() {
  std::vector<Box> bars;
  // The same box as in the ink test above: the outline column, four fill columns, and the rows
  // from the cap down to 109.
  for (int bar = 1; bar <= 9; ++bar) bars.push_back({12 * bar + 95, 93 - 4 * bar, 12 * bar + 99, 109});
  bars.push_back({65, 29, 113, 42});
  bars.push_back({145, 127, 168, 139});
  return {
      {"menu",
       {{118, 34, 210, 46},
        {116, 55, 203, 70},
        {118, 75, 160, 88},
        {117, 96, 210, 109},
        {117, 117, 170, 130}}},
      {"level", bars},
      {"field",
       {{67, 31, 250, 31}, {67, 130, 250, 130}, {67, 31, 67, 130}, {250, 31, 250, 130}, {69, 125, 121, 128}}},
      {"top-score", {{72, 33, 162, 48}}},
      {"game-over", {{72, 33, 174, 45}, {71, 54, 169, 66}}},
  };
}

TEST(PicturePhone, LcdHoldsOnlyTheBackgroundBesideWhatEachScreenShows) {
  for (const LcdContent& screen : LcdContents()) {
    SCOPED_TRACE(screen.file);
    const Pcx& p = Load(screen.file);
    ASSERT_EQ(p.pixels.size(), 320u * 200u);
    int stray = 0;
    for (int y = 22; y <= 142; ++y)
      for (int x = 0; x < 320; ++x) {
        if (!InWindow(x, y) || p.at(x, y) == kLcd) continue;
        bool allowed = false;
        for (const Box& b : screen.allowed)
          allowed = allowed || (x >= b.x1 && x <= b.x2 && y >= b.y1 && y <= b.y2);
        // Reports the first five stray pixels in detail, while the counter goes on and gives the
        // total below. Allowed pixels never reach the increment.
        if (!allowed && stray++ < 5)
          ADD_FAILURE() << "index " << p.at(x, y) << " at (" << x << "," << y << ")";
      }
    EXPECT_EQ(stray, 0) << "pixels on the LCD that the screen does not show";
  }
}

TEST(PicturePhone, BrandStandsInLightCapitalsAboveTheLcd) {
  const Pcx& p = Load("menu");
  ASSERT_EQ(p.pixels.size(), 320u * 200u);
  Box box{1000, 1000, -1, -1};
  // Below the phone's top rim and above the LCD's bezel only the brand is light.
  for (int y = 2; y <= 21; ++y)
    for (int x = 100; x <= 220; ++x) {
      // at() can return -1, which would be a wild index here. The size assertion above rules that
      // out for these coordinates.
      const Rgb& c = p.palette[static_cast<std::size_t>(p.at(x, y))];
      // The limit lies just above the LCD green, whose channels add up to 441, so green does not
      // count as light while white, at 765, does.
      if (c.r + c.g + c.b > 450) {
        box.x1 = std::min(box.x1, x);
        box.y1 = std::min(box.y1, y);
        box.x2 = std::max(box.x2, x);
        box.y2 = std::max(box.y2, y);
      }
    }
  EXPECT_EQ(box, (Box{117, 2, 203, 15}));
}

// ------------------------------------------------------------------------ menu

struct MenuItem {
  const char* label;
  // labelBox is the exact extent of the label's pixels. highlight is the whole bar, 112 by 21,
  // which the menu inverts.
  Box labelBox, highlight;
};

const MenuItem kMenu[] = {
    {"New Game", {118, 34, 210, 46}, {110, 31, 221, 51}},
    {"Top Score", {116, 55, 203, 70}, {110, 52, 221, 72}},
    {"Level", {118, 75, 160, 88}, {110, 73, 221, 93}},
    {"Shut Down", {117, 96, 210, 109}, {110, 94, 221, 114}},
    {"Sound", {117, 117, 170, 130}, {110, 115, 221, 135}},
};

TEST(PictureMenu, EachLabelFillsItsBoxInsideAPlainBar) {
  const Pcx& p = Load("menu");
  for (const MenuItem& item : kMenu) {
    SCOPED_TRACE(item.label);
    // Searches the whole bar, so a label pixel outside its box widens the result and fails.
    EXPECT_EQ(BoundsOf(p, kLabel, item.highlight), item.labelBox);
    const Box& h = item.highlight;
    const int area = (h.x2 - h.x1 + 1) * (h.y2 - h.y1 + 1);
    // Nothing but label and background may occur in a bar, so inverting it has just two indices to
    // deal with.
    EXPECT_EQ(CountOf(p, kLabel, h) + CountOf(p, kLcd, h), area);
  }
}

TEST(PictureMenu, NewGameBarInvertsToTheStatedCounts) {
  const Pcx& p = Load("menu");
  // The two counts add up to 2352, the whole bar of 112 by 21 pixels.
  EXPECT_EQ(CountOf(p, kLabel, kMenu[0].highlight), 366);
  EXPECT_EQ(CountOf(p, kLcd, kMenu[0].highlight), 1986);
}

// This is exactly the 10 by 12 area of an icon, so the menu as drawn looks the same as with the
// blank icon on it.
TEST(PictureMenu, SoundIconAreaIsPlainLcd) { EXPECT_EQ(NotAll(Load("menu"), kLcd, {70, 30, 79, 41}), ""); }

// ----------------------------------------------------------------------- icons

TEST(PictureIcons, BlankIconIsAllLcd) {
  const Pcx& p = Load("blank-icon");
  ASSERT_EQ(p.width, 10);
  ASSERT_EQ(p.height, 12);
  EXPECT_EQ(NotAll(p, kLcd, {0, 0, 9, 11}), "");
}

// ----------------------------------------------------------------------- level

TEST(PictureLevel, BarsHaveFillsWhereTheSegmentsPaintAndOutlinesBeside) {
  const Pcx& p = Load("level");
  for (int bar = 1; bar <= 9; ++bar) {
    SCOPED_TRACE(std::string("bar ") + std::to_string(bar));
    // x is the first fill column, one to the right of the outline, and cap is the outline's top
    // row. For bar 1 they are 108 and 89.
    const int x = 12 * bar + 96, cap = 93 - 4 * bar;
    // Rows painted by the level screen's segments for this bar.
    std::set<int> painted;
    for (int s = 0; s <= bar + 3; ++s) {
      // Each segment paints two rows with a gap after each. For bar 1, segment 0 gives rows 91 and
      // 93 and segment 4 gives 107 and 109. The last segment of any bar ends at row 109.
      painted.insert(94 + 4 * s - 4 * bar + 1);
      painted.insert(94 + 4 * s - 4 * bar + 3);
    }
    // The set drops repeats, so this size also shows that no two segments share a row.
    EXPECT_EQ(painted.size(), static_cast<std::size_t>(2 * bar + 8));
    for (int y = cap + 1; y <= 109; ++y) {
      std::string line;
      // One character for each fill column: 9 for body, 0 for ink, a dot for anything else. A
      // painted row may be full body, body with an ink last column, or full ink; a mixed row such
      // as "9099" fails.
      for (int i = 0; i < 4; ++i) line += p.at(x + i, y) == kBody ? '9' : p.at(x + i, y) == kInk ? '0' : '.';
      if (painted.count(y)) {
        EXPECT_TRUE(line == "9999" || line == "9990" || line == "0000") << "row " << y << ": " << line;
      } else {
        EXPECT_EQ(line, "....") << "row " << y;
      }
    }
    int light = 0, length = 0;
    // The outline is the left column and the cap row. length counts both, which for bar 1 is 21
    // rows plus 4 columns.
    for (int y = cap; y <= 109; ++y, ++length) {
      const int v = p.at(x - 1, y);
      EXPECT_TRUE(v == kInk || v == kBody) << "outline row " << y;
      light += v == kBody;
    }
    for (int i = 0; i < 4; ++i, ++length) {
      const int v = p.at(x + i, cap);
      EXPECT_TRUE(v == kInk || v == kBody) << "cap column " << x + i;
      light += v == kBody;
    }
    // At most one fifth may be light: for bar 1 that is 5 of 25 pixels.
    EXPECT_LE(light * 5, length) << "the outline is mostly ink";
    // Nothing of the bar strays beyond its columns.
    EXPECT_EQ(p.at(x - 2, 100), kLcd);
    // Row 100 crosses every bar, since even the shortest reaches up to row 89.
    EXPECT_EQ(p.at(x + 4, 100), kLcd);
    EXPECT_EQ(p.at(x, cap - 1), kLcd);
    EXPECT_EQ(p.at(x, 110), kLcd);
  }
}

TEST(PictureLevel, CaptionsStandInTheirBoxesAndTheRestIsLcd) {
  const Pcx& p = Load("level");
  EXPECT_EQ(BoundsOf(p, kLabel, {0, 0, 319, 60}), (Box{65, 29, 113, 42}));
  EXPECT_EQ(BoundsOf(p, kLabel, {0, 115, 319, 199}), (Box{145, 127, 168, 139}));
  // The three searches together cover the whole picture, so label pixels occur in the two captions
  // and nowhere else. An x2 of -1 is BoundsOf's sign for nothing found.
  EXPECT_EQ(BoundsOf(p, kLabel, {0, 61, 319, 114}).x2, -1) << "no label pixels between";
  for (int y = 22; y <= 142; ++y)
    for (int x = 0; x < 320; ++x) {
      if (!InWindow(x, y)) continue;
      const bool caption =
          (x >= 65 && x <= 113 && y >= 29 && y <= 42) || (x >= 145 && x <= 168 && y >= 127 && y <= 139);
      // One rectangle round all the bars, from the left side of bar 1 to the right side of bar 9
      // and up to bar 9's cap.
      const bool bars = x >= 107 && x <= 207 && y >= 57 && y <= 109;
      if (!caption && !bars) {
        EXPECT_EQ(p.at(x, y), kLcd) << x << "," << y;
      }
    }
}

// ----------------------------------------------------------------------- field

TEST(PictureField, BorderAndStartingBody) {
  const Pcx& p = Load("field");
  // The border changes index on its way down: the top row and the first side pixel below it are
  // 77, and from row 33 on it is the label index.
  EXPECT_EQ(NotAll(p, 77, {67, 31, 250, 31}), "");
  EXPECT_EQ(NotAll(p, 77, {67, 32, 67, 32}), "");
  EXPECT_EQ(NotAll(p, 77, {250, 32, 250, 32}), "");
  EXPECT_EQ(NotAll(p, kLabel, {67, 33, 67, 130}), "");
  EXPECT_EQ(NotAll(p, kLabel, {250, 33, 250, 130}), "");
  EXPECT_EQ(NotAll(p, kLabel, {67, 130, 250, 130}), "");
  EXPECT_EQ(CountOf(p, kInk, {67, 31, 250, 130}), 0);
  EXPECT_EQ(NotAll(p, kBody, {69, 125, 121, 128}), "");
  // Inside the border: LCD everywhere but the body.
  for (int y = 32; y <= 129; ++y)
    for (int x = 68; x <= 249; ++x)
      if (!(x >= 69 && x <= 121 && y >= 125 && y <= 128)) {
        EXPECT_EQ(p.at(x, y), kLcd) << x << "," << y;
      }
  // The body is laid out in steps of four columns: k = 12 is column 117. One more step gives 121,
  // the body's last column, and the step after that, 125, must already be background.
  for (int k = 0; k <= 12; ++k) EXPECT_EQ(p.at(69 + 4 * k, 125), kBody) << k;
  EXPECT_EQ(p.at(121, 125), kBody);
  EXPECT_EQ(p.at(125, 125), kLcd);
}

TEST(PictureField, PixelsTheHeadTestReadsOutsideTheFieldAreLcd) {
  const Pcx& p = Load("field");
  // Column 65 is one four-pixel step left of 69, and row 29 below is one step above 33. The border
  // itself, at 67 and 31, lies between and is not read by these tests.
  EXPECT_EQ(NotAll(p, kLcd, {65, 33, 65, 128}), "");   // leaving to the left
  EXPECT_EQ(NotAll(p, kLcd, {69, 29, 248, 29}), "");   // leaving upward
  EXPECT_EQ(NotAll(p, kLcd, {59, 100, 66, 100}), "");  // the margin
  // The margin runs all round: LCD between the window's edge and the border on every row.
  for (int y = 31; y <= 130; ++y) {
    int left = 0, right = 0;
    ASSERT_TRUE(WindowOf(y, left, right)) << y;
    EXPECT_LT(left, 67) << "row " << y;
    // These two comparisons also keep the checks below from passing on an empty area, since each
    // margin then has at least one column.
    EXPECT_GT(right, 250) << "row " << y;
    EXPECT_EQ(NotAll(p, kLcd, {left, y, 66, y}), "");
    EXPECT_EQ(NotAll(p, kLcd, {251, y, right, y}), "");
  }
  EXPECT_EQ(NotAll(p, kLcd, {97, 71, 216, 78}), "");  // the pause strip
}

// ---------------------------------------------------------------- score screens

struct Caption {
  // search is the region to look in and ink the exact box expected there. Where a screen has two
  // captions their search regions must not overlap, or one caption would widen the other's result.
  Box search, ink;
};

struct ScoreScreen {
  std::string file;
  std::vector<Caption> captions;
  // Eight rows of plain background below the captions, kept clear for the scores.
  Box band;
};

TEST(PictureScores, CaptionsAndScoreBands) {
  const ScoreScreen kScreensWithScores[] = {
      {"top-score", {{{0, 22, 319, 52}, {72, 33, 162, 48}}}, {72, 55, 255, 62}},
      {"game-over",
       {{{0, 22, 319, 50}, {72, 33, 174, 45}}, {{0, 51, 319, 142}, {71, 54, 169, 66}}},
       {72, 79, 255, 86}},
  };
  for (const ScoreScreen& s : kScreensWithScores) {
    SCOPED_TRACE(s.file);
    const Pcx& p = Load(s.file);
    int labelPixels = 0;
    for (const Caption& c : s.captions) {
      EXPECT_EQ(BoundsOf(p, kLabel, c.search), c.ink);
      labelPixels += CountOf(p, kLabel, c.ink);
    }
    // The caption boxes do not overlap, so their counts can be added. If the sum equals the count
    // for the whole picture, no label pixel lies outside them.
    EXPECT_EQ(labelPixels, CountOf(p, kLabel, {0, 0, 319, 199})) << "label pixels elsewhere";
    EXPECT_EQ(NotAll(p, kLcd, s.band), "");
  }
}

}  // namespace
