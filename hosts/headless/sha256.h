// SHA-256 (FIPS 180-4), for naming exactly which recording a verdict is about.
#pragma once
#include <cstdint>
#include <string>

namespace headless {

class Sha256 {
 public:
  Sha256();
  void Add(const void* data, size_t size);
  // The digest as 64 lowercase hex digits; the object is spent afterwards.
  std::string HexDigest();

 private:
  void Block(const uint8_t* block);
  uint32_t state_[8];
  uint8_t pending_[64];
  size_t pendingSize_ = 0;
  uint64_t totalBytes_ = 0;
};

std::string Sha256Hex(const std::string& data);

}  // namespace headless
