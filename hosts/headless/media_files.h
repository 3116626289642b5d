// Writes what a run showed and played: PNG pictures and WAV sound.
#pragma once
#include <string>
#include <vector>

#include "platform/screen_image.h"

namespace pc {

// An 8-bit RGB (or any) PNG as RGB; false when it cannot be read.
bool ReadPng(const std::string& path, RgbImage* image);
// Both return false, with the reason in *error, when the file cannot be written.
bool WritePng(const std::string& path, const RgbImage& image, std::string* error);
bool WriteWav(const std::string& path, const std::vector<float>& samples, int sampleRateHz,
              std::string* error);

}  // namespace pc
