// The seven pictures, each a whole PCX file held in the program's read-only data.
#pragma once
#include <cstdint>

struct EmbeddedImage {
  const uint8_t* bytes;  // the file's first byte
  uint32_t size;         // the stored size: the decoder never reads past it
};

extern const EmbeddedImage MenuImage;
extern const EmbeddedImage BlankIcon;
extern const EmbeddedImage SoundOffIcon;
extern const EmbeddedImage LevelImage;
extern const EmbeddedImage FieldImage;
extern const EmbeddedImage TopScoreImage;
extern const EmbeddedImage GameOverImage;
