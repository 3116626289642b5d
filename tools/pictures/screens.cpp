// What stands on the LCD of each picture, and the two 10x12 sound icons.
#include <stdexcept>

#include "pictures.hpp"

namespace pictures {

namespace {

struct Item {
  std::string_view label;
  Box labelBox;
  Box highlight;
};

// The menu labels sit where the game's highlight bars expect them.
constexpr Item kMenu[] = {
    {"New Game", {118, 34, 210, 46}, {110, 31, 221, 51}},
    {"Top Score", {116, 55, 203, 70}, {110, 52, 221, 72}},
    {"Level", {118, 75, 160, 88}, {110, 73, 221, 93}},
    {"Shut Down", {117, 96, 210, 109}, {110, 94, 221, 114}},
    {"Sound", {117, 117, 170, 130}, {110, 115, 221, 135}},
};

int CountColour(const Canvas& c, Box b, Rgb colour) {
  int n = 0;
  for (int y = b.y1; y <= b.y2; ++y)
    for (int x = b.x1; x <= b.x2; ++x) n += c.at(x, y) == colour;
  return n;
}

Canvas DrawMenu(const Canvas& phone) {
  Canvas c = phone;
  for (const Item& item : kMenu) DrawTextInBox(c, item.label, item.labelBox, kLabel);
  // The highlight bar of "New Game" must turn exactly this many label pixels light.
  if (CountColour(c, kMenu[0].highlight, kLabel) != 366)
    throw std::logic_error(std::string("\"New Game\" has ") +
                           std::to_string(CountColour(c, kMenu[0].highlight, kLabel)) +
                           " label pixels, the highlight expects 366");
  return c;
}

// Level bar L: fill lines on the odd rows, outline on its left and top.
void DrawLevelBar(Canvas& c, int level) {
  const int x = 12 * level + 96, top = 95 - 4 * level, capRow = 93 - 4 * level;
  for (int y = top, line = 0; y <= 109; y += 2, ++line) {
    const bool dark = y == top;                  // the top line is solid ink
    const bool tipped = !dark && line % 3 == 1;  // every third line ends in a dark tip
    for (int i = 0; i < 4; ++i) c.at(x + i, y) = dark || (tipped && i == 3) ? kInk : kBody;
  }
  for (int y = capRow; y <= 109; ++y) c.at(x - 1, y) = kInk;
  for (int i = -1; i < 4; ++i) c.at(x + i, capRow) = kInk;
  c.at(x + 3, capRow) = kBody;  // a softened corner
  c.at(x - 1, 109) = kBody;     // and a softened foot
}

Canvas DrawLevel(const Canvas& phone) {
  Canvas c = phone;
  DrawTextInBox(c, "Level:", {65, 29, 113, 42}, kLabel);
  for (int level = 1; level <= 9; ++level) DrawLevelBar(c, level);
  DrawTextInBox(c, "OK", {145, 127, 168, 139}, kLabel);
  return c;
}

Canvas DrawField(const Canvas& phone) {
  Canvas c = phone;
  c.fillRect(67, 31, 250, 31, kBorderTop);
  for (int y = 32; y <= 130; ++y) {
    const Rgb side = y <= 32 ? kBorderTop : kLabel;
    c.at(67, y) = side;
    c.at(250, y) = side;
  }
  c.fillRect(67, 130, 250, 130, kLabel);
  c.fillRect(69, 125, 121, 128, kBody);  // the snake's starting body
  return c;
}

Canvas DrawTopScore(const Canvas& phone) {
  Canvas c = phone;
  DrawTextInBox(c, "Top score:", {72, 33, 162, 48}, kLabel);
  return c;
}

Canvas DrawGameOver(const Canvas& phone) {
  Canvas c = phone;
  DrawTextInBox(c, "Game Over!", {72, 33, 174, 45}, kLabel);
  DrawTextInBox(c, "Your score:", {71, 54, 169, 66}, kLabel);
  return c;
}

Canvas DrawSoundOffIcon() {
  // A note struck through; '.' is LCD, '9' body shade, '0' ink, the rest their indices.
  // clang-format off
    static constexpr std::string_view kRows[12] = {
        "......9...",
        "......99..",
        "......999.",
        ".9....9999",
        "..99..9909",
        "....9.9.99",
        ".....99..9",
        "..999999..",
        ".99999B.9.",
        ".990AHD..9",
        ".999A99...",
        "..99A9....",
    };
  // clang-format on
  Canvas c(10, 12, kLcd);
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 10; ++x) {
      switch (kRows[y][static_cast<size_t>(x)]) {
        case '9':
          c.at(x, y) = kBody;
          break;
        case '0':
          c.at(x, y) = kInk;
          break;
        case 'H':
          c.at(x, y) = kIcon8;
          break;
        case 'A':
          c.at(x, y) = kIcon10;
          break;
        case 'B':
          c.at(x, y) = kIcon11;
          break;
        case 'D':
          c.at(x, y) = kIcon13;
          break;
        default:
          break;
      }
    }
  return c;
}

}  // namespace

std::vector<Picture> DrawAllPictures() {
  const Canvas phone = DrawPhone();
  std::vector<Picture> out;
  out.push_back({"menu", DrawMenu(phone), false});
  out.push_back({"blank-icon", Canvas(10, 12, kLcd), false});
  out.push_back({"sound-off-icon", DrawSoundOffIcon(), false});
  out.push_back({"level", DrawLevel(phone), false});
  out.push_back({"field", DrawField(phone), true});
  out.push_back({"top-score", DrawTopScore(phone), false});
  out.push_back({"game-over", DrawGameOver(phone), false});
  return out;
}

}  // namespace pictures
