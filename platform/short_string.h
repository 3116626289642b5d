// A text of at most 255 single-byte characters held by value, as the program's state words and texts are.
#pragma once
#include <cstdint>
#include <cstring>

struct ShortString {
  uint8_t length = 0;
  char chars[255] = {};

  ShortString() = default;
  ShortString(const char* text) { Assign(text, std::strlen(text)); }
  ShortString(const char* text, size_t count) { Assign(text, count); }

  // Longer texts are cut at 255 characters, as a short string would keep them.
  void Assign(const char* text, size_t count) {
    length = static_cast<uint8_t>(count > 255 ? 255 : count);
    std::memcpy(chars, text, length);
  }

  bool operator==(const ShortString& other) const {
    return length == other.length && std::memcmp(chars, other.chars, length) == 0;
  }
  bool operator==(const char* text) const {
    size_t count = std::strlen(text);
    return count == length && std::memcmp(chars, text, count) == 0;
  }
};
