// Canvas storage and the small integer helpers that keep every run bit-identical.
#include <stdexcept>

#include "pictures.hpp"

namespace pictures {

// Holds a canvas as one row-major vector whose at() throws outside the picture, and does roots and
// interpolation in integers alone.
Canvas::Canvas(int width, int height, Rgb fill)
    : width_(width), height_(height), pixels_(static_cast<std::size_t>(width * height), fill) {}

Rgb& Canvas::at(int x, int y) {
  if (!contains(x, y)) throw std::out_of_range("canvas pixel outside the picture");
  return pixels_[static_cast<std::size_t>(y * width_ + x)];
}

const Rgb& Canvas::at(int x, int y) const {
  if (!contains(x, y)) throw std::out_of_range("canvas pixel outside the picture");
  return pixels_[static_cast<std::size_t>(y * width_ + x)];
}

void Canvas::fillRect(int x1, int y1, int x2, int y2, Rgb c) {
  for (int y = y1; y <= y2; ++y)
    for (int x = x1; x <= x2; ++x) set(x, y, c);
}

// Finds the root's bits from the top down, giving the largest r with r * r <= v: 10 gives 3.
std::uint64_t Isqrt(std::uint64_t v) {
  std::uint64_t r = 0, bit = std::uint64_t{1} << 62;
  while (bit > v) bit >>= 2;
  while (bit != 0) {
    if (v >= r + bit) {
      v -= r + bit;
      r = (r >> 1) + bit;
    } else {
      r >>= 1;
    }
    bit >>= 2;
  }
  return r;
}

int RoundedRoot(std::uint64_t q, int n) {
  // Largest k with (2k - 1)^2 n^2 <= 4q, i.e. k - 1/2 <= sqrt(q) / n.
  const std::uint64_t nn = static_cast<std::uint64_t>(n) * static_cast<std::uint64_t>(n);
  // Starts at or above the answer, so the loop only steps down: q = 10, n = 1 goes from 4 to 3.
  std::uint64_t k = Isqrt(q) / static_cast<std::uint64_t>(n) + 1;
  while (k > 0 && (2 * k - 1) * (2 * k - 1) * nn > 4 * q) --k;
  return static_cast<int>(k);
}

// Division truncates towards zero, so a negative d is negated first and halves round away from a
// in both directions: Lerp(0, 5, 1, 2) is 3 and Lerp(0, -5, 1, 2) is -3. den must be positive.
int Lerp(int a, int b, int num, int den) {
  const int d = (b - a) * num;
  return a + (d >= 0 ? (d + den / 2) / den : -((-d + den / 2) / den));
}

int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

}  // namespace pictures
