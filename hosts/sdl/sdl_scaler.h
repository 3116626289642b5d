// Sharp scaling on the CPU: what a nearest-neighbour upscale by a whole factor followed by a linear
// scale gives, computed in one go, for windows drawn without a graphics card.
#pragma once
#include <cstdint>
#include <vector>

namespace sdlhost {

class SharpScaler {
 public:
  // Scales a sourceW x sourceH image of 32-bit pixels (any order of four 8-bit channels) into a
  // destW x destH rectangle whose rows lie destPitch pixels apart. The whole factor is the smallest that
  // covers the rectangle, so pixels keep their hard edges and only the seams between them blend.
  void Scale(const uint32_t* source, int sourceW, int sourceH, uint32_t* dest, int destW, int destH,
             int destPitch);
  // The same for source rows first..last only, which changed since the last call with these sizes: the
  // output rows that read them are written again, and *outFirst..*outLast says which (none when
  // *outFirst > *outLast). With other sizes than the last call's, every row is scaled.
  void ScaleRows(const uint32_t* source, int sourceW, int sourceH, uint32_t* dest, int destW, int destH,
                 int destPitch, int first, int last, int* outFirst, int* outLast);

 private:
  struct Tap {
    int a, b;    // the two source pixels (columns or rows) the output pixel lies between
    uint32_t w;  // weight of b, 0..256
  };
  static void BuildTaps(std::vector<Tap>* taps, int sourceSize, int destSize, int factor);
  std::vector<Tap> columns_, rows_;
  int key_[5] = {};              // the sizes the taps were built for
  std::vector<uint32_t> lines_;  // source rows, already scaled across
};

// The blend of two pixels, channel by channel: weight w (0..256) of q.
inline uint32_t Blend(uint32_t p, uint32_t q, uint32_t w) {
  const uint32_t v = 256 - w;
  const uint32_t lo = (((p & 0x00FF00FFu) * v + (q & 0x00FF00FFu) * w) >> 8) & 0x00FF00FFu;
  const uint32_t hi = ((((p >> 8) & 0x00FF00FFu) * v + ((q >> 8) & 0x00FF00FFu) * w) >> 8) & 0x00FF00FFu;
  return lo | hi << 8;
}

}  // namespace sdlhost
