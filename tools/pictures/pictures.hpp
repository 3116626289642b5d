// Shared declarations of the picture generator: colours, canvases and the drawing stages.
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pictures {

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  auto operator<=>(const Rgb&) const = default;
};

// The colours the game logic relies on; each must land on its own palette index.
inline constexpr Rgb kInk{0, 11, 11};         // index 0
inline constexpr Rgb kLabel{11, 0, 0};        // index 6
inline constexpr Rgb kIcon8{11, 11, 11};      // index 8
inline constexpr Rgb kBody{11, 11, 19};       // index 9
inline constexpr Rgb kIcon10{11, 19, 19};     // index 10
inline constexpr Rgb kIcon11{11, 27, 0};      // index 11
inline constexpr Rgb kIcon13{11, 27, 27};     // index 13
inline constexpr Rgb kBorderTop{59, 59, 59};  // index 77
inline constexpr Rgb kLcd{143, 175, 123};     // index 187
inline constexpr Rgb kWhite{255, 255, 255};   // index 229 and the unused tail 230-255

inline constexpr int kScreenW = 320;
inline constexpr int kScreenH = 200;

class Canvas {
 public:
  Canvas(int width, int height, Rgb fill);
  int width() const { return width_; }
  int height() const { return height_; }
  Rgb& at(int x, int y);
  const Rgb& at(int x, int y) const;
  bool contains(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }
  void set(int x, int y, Rgb c) {
    if (contains(x, y)) at(x, y) = c;
  }
  void fillRect(int x1, int y1, int x2, int y2, Rgb c);  // inclusive bounds

 private:
  int width_, height_;
  std::vector<Rgb> pixels_;
};

// Inclusive pixel box.
struct Box {
  int x1, y1, x2, y2;
  bool operator==(const Box&) const = default;
};

// ---- integer helpers (math.cpp) ----
std::uint64_t Isqrt(std::uint64_t v);      // floor of the square root
int RoundedRoot(std::uint64_t q, int n);   // round(sqrt(q) / n), halves up
int Lerp(int a, int b, int num, int den);  // a + (b - a) * num / den, rounded
int Clamp(int v, int lo, int hi);

// ---- tones (tones.cpp) ----
Rgb Grey(int v);       // the one cool grey ramp shared by metal, plastic and edges
Rgb FrameTone(int v);  // the near-black plastic of the frame, 0 (deepest) .. 40
inline constexpr int kLcdEdgeLevels = 16;
Rgb LcdEdge(int v);   // shaded LCD glass edge greens, 0 (shadow) .. kLcdEdgeLevels-1 (lit)
Rgb SoftBlue(int v);  // the light-blue soft key stroke, 0 (shadow) .. 5 (highlight)

// ---- LCD window (phone.cpp) ----
// Leftmost and rightmost LCD column of row y; false outside rows 22..142.
bool WindowSpan(int y, int& left, int& right);
bool InWindow(int x, int y);

// The phone picture shared by the five full screens, LCD window filled with kLcd.
Canvas DrawPhone();

// ---- typeface (font.cpp) ----
// Ink bounding box of text whose pen starts at (x, top); top is the ascender row.
Box TextInk(std::string_view text, int x, int top);
void DrawText(Canvas& c, std::string_view text, int x, int top, Rgb colour);
// Draws text so that its ink bounding box is exactly `box`; throws if it cannot.
void DrawTextInBox(Canvas& c, std::string_view text, Box box, Rgb colour);

// ---- the seven pictures (screens.cpp) ----
struct Picture {
  std::string name;  // file stem, e.g. "menu"
  Canvas canvas;
  bool fieldStyleHeader;  // the field picture's header carries leftover bytes
};
std::vector<Picture> DrawAllPictures();

// ---- palette (palette.cpp) ----
using Palette = std::array<Rgb, 256>;
// Builds the shared palette from the pictures' colours; throws if a fixed entry drifts.
Palette BuildPalette(const std::vector<Picture>& pictures);
// How the drawn colours fall between the fixed entries, for whoever retunes the art.
std::string ColourPlan(const std::vector<Picture>& pictures, bool listColours);
std::vector<std::uint8_t> ToIndices(const Canvas& c, const Palette& palette);

// ---- the application icon (icon.cpp) ----
struct Rgba {
  Rgb rgb;
  std::uint8_t alpha = 0;
};
inline constexpr int kIconGrid = 16;  // the icon's own pixels; every size is a whole multiple
std::vector<Rgba> DrawIcon(int size);
// The icon for masks of any shape (a web app's "maskable" one): the drawing smaller, on the frame's
// colour to the edges.
std::vector<Rgba> DrawMaskableIcon(int size);
// The web page's icons, as its manifest names them: icon-192.png, icon-512.png, icon-maskable-512.png.
void WriteWebIcons(const std::string& dir);
void WriteRgbaPng(const std::string& path, const std::vector<Rgba>& pixels, int size);
// The 16x16 icon as C++ source defining `unsigned char name[1024]`, RGBA, for the window.
std::string IconSource(const std::string& name);

// ---- output (pcx.cpp, png.cpp; WriteRgbaPng above is in png.cpp too) ----
std::vector<std::uint8_t> EncodePcx(const std::vector<std::uint8_t>& indices, int width, int height,
                                    const Palette& palette, bool fieldStyleHeader);
void WritePng(const std::string& path, const std::vector<std::uint8_t>& indices, int width, int height,
              const Palette& palette, int scale);

}  // namespace pictures
