// The phone picture shared by the five full screens: body, rails, LCD window, brand and keys.
#include <algorithm>

#include "pictures.hpp"

namespace pictures {

namespace {

constexpr int kCornerR = 30;  // outline corner radius
constexpr int kRailW = 14;    // width of the side rails at mid height
constexpr int kRimW = 2;      // the rails thin to this rim along the top and bottom

// ---------------------------------------------------------------- LCD window shape

// Half a rounded corner: how far the edge of row t (0 = flat part) has moved in.
int CornerInset(int radiusX, int t, int radiusY) {
  const std::uint64_t q = static_cast<std::uint64_t>(radiusX) * static_cast<std::uint64_t>(radiusX) *
                          static_cast<std::uint64_t>(radiusY * radiusY - t * t);
  return radiusX - RoundedRoot(q, radiusY);
}

// ------------------------------------------------------------------- shapes

// Depth of (x, y) inside a rounded rectangle in 16ths of a pixel, negative outside. The
// corners on the left and on the right may have different radii.
int RoundRectDepth(int x, int y, Box b, int leftR, int rightR) {
  const int px = 32 * x + 16, py = 32 * y + 16;  // 32nds, centre of the pixel
  const int x1 = 32 * b.x1, y1 = 32 * b.y1, x2 = 32 * (b.x2 + 1), y2 = 32 * (b.y2 + 1);
  const int rr = 32 * (2 * px < x1 + x2 ? leftR : rightR);
  const int cx = Clamp(px, x1 + rr, x2 - rr), cy = Clamp(py, y1 + rr, y2 - rr);
  if (cx == px || cy == py) {
    const int d = std::min({px - x1, x2 - px, py - y1, y2 - py});
    return d / 2;
  }
  const long dx = px - cx, dy = py - cy;
  return (rr - static_cast<int>(Isqrt(static_cast<std::uint64_t>(dx * dx + dy * dy)))) / 2;
}

// Depth inside an ellipse in 16ths of a pixel (approximate away from the rim).
int EllipseDepth(int x, int y, int cx2, int cy2, int rx, int ry) {
  const long dx = 2L * x + 1 - cx2, dy = 2L * y + 1 - cy2;  // half pixels
  // Normalised radius in 1024ths.
  const long q = (dx * dx * ry * ry + dy * dy * rx * rx) * 1024 * 1024 / (4L * rx * rx * ry * ry);
  const long n = static_cast<long>(Isqrt(static_cast<std::uint64_t>(q)));
  return static_cast<int>((1024 - n) * std::min(rx, ry) * 16 / 1024);
}

// --------------------------------------------------------------- outline and rails

// Inside test in eighths of a pixel for the rounded outline of the whole screen.
bool InsideOutline8(int sx, int sy) {
  const int w = kScreenW * 8, h = kScreenH * 8, r = kCornerR * 8;
  const int cx = sx < r ? r : (sx > w - r ? w - r : sx);
  const int cy = sy < r ? r : (sy > h - r ? h - r : sy);
  const long dx = sx - cx, dy = sy - cy;
  return sx >= 0 && sy >= 0 && sx < w && sy < h && dx * dx + dy * dy <= long{r} * r;
}

// Coverage of pixel (x, y) by the outline, 0..16, from a 4x4 grid of samples.
int OutlineCoverage(int x, int y) {
  int n = 0;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) n += InsideOutline8(8 * x + 2 * i + 1, 8 * y + 2 * j + 1);
  return n;
}

// Where pixel (x, y) lies across the metal band that runs round the phone: 0 at the
// outer edge, 1024 at the inner edge, -1 on the face. The band is kRailW wide at the
// sides and kRimW at top and bottom; in the corners its inner edge is a quarter ellipse.
int BandPosition(int x, int y) {
  const int px2 = 2 * x + 1, py2 = 2 * y + 1;  // pixel centre in half pixels
  const int w2 = 2 * kScreenW, h2 = 2 * kScreenH, r2 = 2 * kCornerR;
  const bool left = px2<r2, right = px2> w2 - r2, top = py2<r2, bottom = py2> h2 - r2;
  if ((left || right) && (top || bottom)) {
    const long dx = left ? r2 - px2 : px2 - (w2 - r2);
    const long dy = top ? r2 - py2 : py2 - (h2 - r2);
    const long a = 2 * (kCornerR - kRailW), b = 2 * (kCornerR - kRimW);
    const long d2 = dx * dx + dy * dy;
    // Squared radius of the inner ellipse along this direction.
    const long rho2 = d2 == 0 ? a * a : d2 * a * a * b * b / (dx * dx * b * b + dy * dy * a * a);
    if (d2 <= rho2) return -1;
    const long d = static_cast<long>(Isqrt(static_cast<std::uint64_t>(d2 * 256)));
    const long rho = static_cast<long>(Isqrt(static_cast<std::uint64_t>(rho2 * 256)));
    const long outer = 16L * r2;
    return static_cast<int>(Clamp(static_cast<int>((outer - d) * 1024 / (outer - rho)), 0, 1023));
  }
  if (left && px2 < 2 * kRailW) return px2 * 1024 / (2 * kRailW);
  if (right && px2 > w2 - 2 * kRailW) return (w2 - px2) * 1024 / (2 * kRailW);
  if (!left && !right && py2 < 2 * kRimW) return py2 * 1024 / (2 * kRimW);
  if (!left && !right && py2 > h2 - 2 * kRimW) return (h2 - py2) * 1024 / (2 * kRimW);
  return -1;
}

// Brightness across a polished rail: dark lip, bright highlight, soft falloff, inner shadow.
int RailProfile(int u) {
  static constexpr int kU[] = {0, 110, 290, 420, 650, 870, 1024};
  static constexpr int kV[] = {92, 150, 240, 214, 148, 100, 58};
  for (int i = 1; i < 7; ++i)
    if (u <= kU[i]) return Lerp(kV[i - 1], kV[i], u - kU[i - 1], kU[i] - kU[i - 1]);
  return kV[6];
}

int MetalBrightness(int x, int y, int u) {
  int v = RailProfile(u);
  v += (100 - y) * 14 / 100;     // light falls from above
  if (x > kScreenW / 2) v -= 8;  // and a little from the left
  return v;
}

// ------------------------------------------------------------------------ the face

// Glossy black plastic: a faint top-to-bottom fall-off and a soft diagonal reflection.
// How much of a diagonal reflection band of the given centre and half width falls on (x, y).
int Streak(int x, int y, int centre, int halfWidth, int strength) {
  const int s = 2 * x + 5 * y;
  const int off = s > centre ? s - centre : centre - s;
  return off < halfWidth ? (halfWidth - off) * strength / halfWidth : 0;
}

int FaceBrightness(int x, int y) {
  return 3 + (200 - y) / 50 + Streak(x, y, 430, 170, 18) + Streak(x, y, 1330, 120, 9);
}

void PaintBody(Canvas& c) {
  for (int y = 0; y < kScreenH; ++y)
    for (int x = 0; x < kScreenW; ++x) {
      const int cover = OutlineCoverage(x, y);
      if (cover == 0) continue;  // the white surround stays
      const int u = BandPosition(x, y);
      int v;
      Rgb colour;
      if (u >= 0) {
        v = MetalBrightness(x, y, u);
        colour = Grey(v);
      } else {
        v = FaceBrightness(x, y);
        // The face's edge against the rail catches a thin line of light.
        if (BandPosition(x - 1, y) >= 0 || BandPosition(x + 1, y) >= 0) v += 16;
        colour = FrameTone(v);
      }
      if (cover < 16) colour = Grey(Lerp(255, v, cover, 16));
      c.at(x, y) = colour;
    }
}

// ------------------------------------------------------------------ LCD and bezel

// The smoked lens that carries the LCD: a rounded plate a few pixels larger than the glass.
constexpr Box kLens{50, 17, 266, 147};
constexpr int kLensR = 14;

void PaintLens(Canvas& c) {
  for (int y = kLens.y1; y <= kLens.y2; ++y)
    for (int x = kLens.x1; x <= kLens.x2; ++x) {
      const int d = RoundRectDepth(x, y, kLens, kLensR, kLensR);
      if (d < 0) continue;
      const int gy =
          RoundRectDepth(x, y + 1, kLens, kLensR, kLensR) - RoundRectDepth(x, y - 1, kLens, kLensR, kLensR);
      const int gx =
          RoundRectDepth(x + 1, y, kLens, kLensR, kLensR) - RoundRectDepth(x - 1, y, kLens, kLensR, kLensR);
      if (d < 16)  // the rim catches the light from above
        c.at(x, y) = Grey(62 + gy * 3 / 4 + gx / 4);
      else if (d < 32)
        c.at(x, y) = Grey(30 + gy / 3);
      else  // smoked glass, a little lighter towards the bottom
        c.at(x, y) = FrameTone(17 + (y - kLens.y1) / 8);
    }
}

// The LCD green, and round it the glass's edge: lighter below, in shadow under the top.
void PaintWindowAndBezel(Canvas& c) {
  constexpr int kReach = 4;
  for (int y = 22 - kReach; y <= 142 + kReach; ++y)
    for (int x = 58 - kReach; x <= 258 + kReach; ++x) {
      if (InWindow(x, y)) {
        c.at(x, y) = kLcd;
        continue;
      }
      int best = 1 << 20, oy = 0, ox = 0;
      for (int dy = -kReach; dy <= kReach; ++dy)
        for (int dx = -kReach; dx <= kReach; ++dx) {
          const int d2 = dx * dx + dy * dy;
          if (d2 < best && InWindow(x + dx, y + dy)) {
            best = d2;
            ox = -dx;
            oy = -dy;
          }
        }
      if (best > 10) continue;
      const int d = static_cast<int>(Isqrt(static_cast<std::uint64_t>(best) * 64));  // 8ths
      const int facing = oy * 8 * 3 / std::max(d, 1) - ox * 8 / std::max(d, 1);      // -3..3ish
      if (best <= 2)  // the glass's own edge, a shade off the LCD green
        c.at(x, y) = LcdEdge(12 + facing);
      else if (best <= 5)
        c.at(x, y) = LcdEdge(7 + facing);
      else  // the gap where glass meets lens
        c.at(x, y) = LcdEdge(2 + facing / 2);
    }
}

// ----------------------------------------------------------------------- brand

void PaintBrand(Canvas& c) {
  // clang-format off
    // The letters of the brand; the word uses O twice.
    static const std::vector<std::string_view> kK = {
        "###........###",
        "###.......###.",
        "###......###..",
        "###.....###...",
        "###....###....",
        "###...###.....",
        "###..###......",
        "#######.......",
        "###.####......",
        "###..####.....",
        "###...####....",
        "###....####...",
        "###.....####..",
        "###......####.",
    };
    static const std::vector<std::string_view> kO = {
        ".....######.....",
        "...##########...",
        "..####....####..",
        ".###........###.",
        "###..........###",
        "###..........###",
        "###..........###",
        "###..........###",
        "###..........###",
        "###..........###",
        ".###........###.",
        "..####....####..",
        "...##########...",
        ".....######.....",
    };
    static const std::vector<std::string_view> kR = {
        "###########...",
        "############..",
        "###......####.",
        "###.......###.",
        "###.......###.",
        "###......####.",
        "############..",
        "###########...",
        "###.....###...",
        "###......###..",
        "###.......###.",
        "###.......###.",
        "###........###",
        "###........###",
    };
    static const std::vector<std::string_view> kV = {
        "###.........###",
        "###.........###",
        ".###.......###.",
        ".###.......###.",
        "..###.....###..",
        "..###.....###..",
        "...###...###...",
        "...###...###...",
        "....###.###....",
        "....###.###....",
        ".....#####.....",
        ".....#####.....",
        "......###......",
        "......###......",
    };
    static const std::vector<std::string_view>* const kLetters[5] = {&kK, &kO, &kR, &kV, &kO};
  // clang-format on
  int x = 117;
  for (const auto* glyph : kLetters) {
    const auto& letter = *glyph;
    for (int r = 0; r < 14; ++r) {
      const std::string_view row = letter[static_cast<size_t>(r)];
      for (int col = 0; col < static_cast<int>(row.size()); ++col)
        if (row[static_cast<size_t>(col)] == '#') c.at(x + col, 2 + r) = Grey(248 - r * 4);
    }
    x += static_cast<int>(letter[0].size()) + 3;
  }
}

// A small green charge lamp to the left of the brand.
void PaintLamp(Canvas& c, int x, int y) {
  static constexpr std::string_view kLamp[5] = {".rrr.", "rsbbr", "rbcbr", "rbbbr", ".rrr."};
  static constexpr Rgb kRing{20, 70, 40}, kBulb{40, 160, 80}, kCore{90, 220, 120}, kGlint{200, 255, 210};
  for (int r = 0; r < 5; ++r)
    for (int col = 0; col < 5; ++col) {
      const char k = kLamp[r][static_cast<size_t>(col)];
      if (k != '.') c.at(x + col, y + r) = k == 'r' ? kRing : k == 'b' ? kBulb : k == 'c' ? kCore : kGlint;
    }
}

// ------------------------------------------------------------------------ keys

// A key is a rounded rectangle, or with `round` set the ellipse that fills its box.
struct Key {
  Box box;
  bool round;
  int leftR, rightR;  // corner radii of a rounded rectangle
};

int KeyDepth(const Key& k, int x, int y) {
  const Box& b = k.box;
  return k.round ? EllipseDepth(x, y, b.x1 + b.x2 + 1, b.y1 + b.y2 + 1, (b.x2 - b.x1 + 1) / 2,
                                (b.y2 - b.y1 + 1) / 2)
                 : RoundRectDepth(x, y, b, k.leftR, k.rightR);
}

// Lit from above: a light top bevel, a body that darkens downwards, a dark seam round it.
void PaintKey(Canvas& c, const Key& k) {
  const int top = k.box.y1, bottom = k.box.y2;
  for (int y = top - 3; y <= bottom + 4; ++y)
    for (int x = 0; x < kScreenW; ++x) {
      const int d = KeyDepth(k, x, y);
      if (d < -24) continue;
      const int gy = KeyDepth(k, x, y + 1) - KeyDepth(k, x, y - 1);
      const int gx = KeyDepth(k, x + 1, y) - KeyDepth(k, x - 1, y);
      if (d < 0) {
        // The key sits in a shallow well whose lower lip catches the light.
        c.at(x, y) = FrameTone(12 - gy / 2 - gx / 4);
        continue;
      }
      int v = Lerp(212, 112, y - top, std::max(bottom - top, 1));
      if (d < 56) v += (gy * 3 + gx) * (56 - d) / 56 / 2;
      if (d < 14) v = v * 2 / 5;  // the dark seam round the key
      c.at(x, y) = Grey(v);
    }
}

// The microphone: a short slot at the bottom, its lower edge lit.
void PaintMicrophone(Canvas& c) {
  for (int x = 152; x <= 167; ++x) {
    const bool end = x == 152 || x == 167;
    c.at(x, 191) = FrameTone(end ? 4 : 0);
    c.at(x, 192) = FrameTone(end ? 10 : 0);
    c.at(x, 193) = Grey(end ? 40 : 49);
  }
}

// A short rounded bar of light blue, lit along its top edge.
void PaintStroke(Canvas& c, int cx, int y) {
  for (int dx = -8; dx <= 8; ++dx) {
    const int edge = dx < 0 ? -dx : dx;
    const int fade = edge >= 7 ? edge - 6 : 0;  // the rounded ends sit a little darker
    if (edge < 8) c.at(cx + dx, y) = SoftBlue(5 - fade);
    c.at(cx + dx, y + 1) = SoftBlue(edge == 8 ? 2 : 3 - fade);
    c.at(cx + dx, y + 2) = SoftBlue(edge == 8 ? 1 : 2 - fade);
    if (edge < 8) c.at(cx + dx, y + 3) = SoftBlue(0);
  }
}

// An upward chevron pressed into the key, its lower edge catching the light.
void PaintChevron(Canvas& c, int cx, int tipY) {
  for (int i = 0; i <= 8; ++i)
    for (int t = 0; t < 3; ++t) {
      c.at(cx - i, tipY + i + t) = Grey(44);
      c.at(cx + 1 + i, tipY + i + t) = Grey(44);
    }
  for (int i = 0; i <= 8; ++i) {
    c.at(cx - i, tipY + i + 3) = Grey(236);
    c.at(cx + 1 + i, tipY + i + 3) = Grey(236);
  }
}

void PaintKeys(Canvas& c) {
  // The soft keys round off fully towards the centre key, like a pair of wings.
  PaintKey(c, {{38, 151, 112, 174}, false, 7, 12});
  PaintKey(c, {{207, 151, 281, 174}, false, 12, 7});
  PaintKey(c, {{134, 151, 185, 184}, true, 0, 0});
  PaintStroke(c, 75, 161);
  PaintStroke(c, 244, 161);
  PaintChevron(c, 159, 162);
  PaintMicrophone(c);
}

}  // namespace

bool WindowSpan(int y, int& left, int& right) {
  if (y < 22 || y > 142) return false;
  left = 59;
  right = 257;
  if (y <= 30) {  // a wide, shallow top curve
    left += CornerInset(59, 30 - y, 8);
    right -= CornerInset(55, 30 - y, 8);
  } else if (y >= 128) {  // the chin curve
    left += CornerInset(74, y - 127, 15);
    right -= CornerInset(75, y - 127, 15);
  } else if (y >= 52 && y <= 112) {  // the glass bulges by a pixel at mid height
    left = 58;
    right = 258;
  }
  return true;
}

bool InWindow(int x, int y) {
  int l, r;
  return WindowSpan(y, l, r) && x >= l && x <= r;
}

Canvas DrawPhone() {
  Canvas c(kScreenW, kScreenH, kWhite);
  PaintBody(c);
  PaintLens(c);
  PaintWindowAndBezel(c);
  PaintBrand(c);
  PaintLamp(c, 96, 7);
  PaintKeys(c);
  return c;
}

}  // namespace pictures
