// Writes what a run showed and played: PNG pictures, WAV sound and text, each whole or not at all.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/screen_image.h"

namespace pc {

// An 8-bit RGB (or any) PNG as RGB; false when it cannot be read.
bool ReadPng(const std::string& path, RgbImage* image);

// Whether a file could be written at path, found out before anything is written anywhere: false,
// with the reason in *error, for an empty name, a directory, or a directory that is missing or does
// not let us create a file in it.
bool CheckOutputPath(const std::string& path, std::string* error);

// A file written beside its final name and renamed into place only once it is whole, so an older
// file at that path stays until then, and a write that fails (a full disk) leaves no part of a file.
class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();  // drops a file not committed

  bool Open(const std::string& path, std::string* error);
  bool Write(const void* data, size_t size);
  bool WriteAt(uint64_t offset, const void* data, size_t size);
  bool Commit(std::string* error);  // flushed to disk, then renamed into place
  void Abandon();
  bool IsOpen() const { return fd_ >= 0; }

 private:
  std::string path_, temporary_;
  int fd_ = -1;
  int writeErrno_ = 0;
  int slot_ = -1;  // in the list RemovePartialOutputs works from
};

// Removes the temporary file of every OutputFile still open; safe in a signal handler, so a run
// ended by a signal leaves neither a part of an output nor a temporary file beside it.
void RemovePartialOutputs();

// Both return false, with the file and the reason in *error, when the file cannot be written.
bool WritePng(const std::string& path, const RgbImage& image, std::string* error);
bool WriteTextFile(const std::string& path, const std::string& text, std::string* error);

// 16-bit mono PCM, written as it comes in chunks; the sizes go into the header at the end. The format
// counts in 32 bits: it holds at most kMaxSamples.
class WavWriter {
 public:
  static constexpr uint64_t kMaxSamples = (0xFFFFFFFFull - 36) / 2;
  bool Open(const std::string& path, int sampleRateHz, std::string* error);
  bool Add(const float* samples, size_t count);
  bool Finish(std::string* error);

 private:
  OutputFile file_;
  uint64_t samples_ = 0;
  std::vector<uint8_t> buffer_;
};

}  // namespace pc
