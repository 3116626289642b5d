// Writes what a run showed and played: PNG pictures and WAV sound.
#pragma once
#include <string>
#include <vector>

#include "platform/screen_image.h"

namespace pc {

// Both return false, with the reason in *error, when the file cannot be written.
bool WritePng(const std::string& path, const RgbImage& image, std::string* error);
bool WriteWav(const std::string& path, const std::vector<float>& samples, int sampleRateHz,
              std::string* error);

}  // namespace pc
