// PNG through libpng, WAV as 16-bit mono PCM, every output through a temporary file and a rename.
#include "hosts/headless/media_files.h"

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>

namespace pc {
namespace {

// Appends the low bytes of value, least significant first, as WAV stores its numbers: 0x1234 with
// bytes = 2 adds 0x34, then 0x12. At most 4 bytes may be asked for, since a 32-bit value cannot be
// shifted by 32.
void PutLe(std::vector<uint8_t>& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; i++) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// A name beside path that no other file has: created here, with 0666 for the umask to apply.
int CreateBeside(const std::string& path, std::string* temporary) {
  // Runs on across calls, so files open at the same time in this process get different names; the
  // process id keeps other processes apart.
  static unsigned counter = 0;
  const size_t slash = path.find_last_of('/');
  // Keeps its trailing slash. The temporary must be in the target's own directory because rename
  // cannot cross file systems.
  const std::string directory = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  for (int attempt = 0; attempt < 1000; attempt++) {
    *temporary =
        directory + "." + name + ".part-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
    int fd;
    // O_EXCL makes open fail on a name already taken, even by a symbolic link, so no existing file
    // is opened or emptied.
    do fd = open(temporary->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    while (fd < 0 && errno == EINTR);
    // Only a taken name is worth another try; after another failure the caller reads the reason
    // from errno.
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// The temporary files being written, for RemovePartialOutputs to find from a signal handler: a slot
// is filled before it is marked used, and marked free before its file is renamed or removed.
struct PartialSlot {
  // The type that a signal handler may read while the interrupted code is changing it.
  volatile std::sig_atomic_t used;
  char path[4096];
};
PartialSlot partials[16];

// Returns the slot, or -1 when the path is too long or all slots are used. The file is still
// written then, and Unregister ignores the -1.
int Register(const std::string& temporary) {
  // The >= leaves room for the closing null: 4095 characters fit, 4096 do not.
  if (temporary.size() >= sizeof partials[0].path) return -1;
  for (int i = 0; i < 16; i++)
    if (!partials[i].used) {
      std::memcpy(partials[i].path, temporary.c_str(), temporary.size() + 1);
      partials[i].used = 1;
      return i;
    }
  return -1;  // more at once than slots: that one is not removed on a signal
}

void Unregister(int slot) {
  if (slot >= 0) partials[slot].used = 0;
}

}  // namespace

// Only reads the static slots and calls unlink, which POSIX allows in a signal handler. Slots stay
// marked and descriptors stay open, as the process is about to end.
void RemovePartialOutputs() {
  for (PartialSlot& slot : partials)
    if (slot.used) unlink(slot.path);
}

// On a failure in the first step *image is untouched; if the decoding fails later, its size and
// pixels have already changed.
bool ReadPng(const std::string& path, RgbImage* image) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) return false;
  // Must be set before PNG_IMAGE_SIZE, which depends on it: 320x200 in RGB needs 192000 bytes.
  png.format = PNG_FORMAT_RGB;
  image->width = static_cast<int>(png.width);
  image->height = static_cast<int>(png.height);
  image->rgb.resize(PNG_IMAGE_SIZE(png));
  return png_image_finish_read(&png, nullptr, image->rgb.data(), 0, nullptr) != 0;
}

bool CheckOutputPath(const std::string& path, std::string* error) {
  if (path.empty()) {
    *error = "an empty file name";
    return false;
  }
  struct stat info;
  // A failing stat is no error here, as the file usually does not exist yet. A directory is
  // refused now because the rename would fail on it only after all the work.
  if (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
    *error = path + ": is a directory";
    return false;
  }
  // Trying is the one sure test: permissions, a read-only or full file system, a missing directory.
  std::string temporary;
  // The same call that OutputFile::Open makes, so it meets the same obstacles, and a file already
  // at path is not touched.
  const int fd = CreateBeside(path, &temporary);
  if (fd < 0) {
    *error = path + ": " + std::strerror(errno) + " (in " + DirectoryOf(path) + ")";
    return false;
  }
  close(fd);
  unlink(temporary.c_str());
  return true;
}

OutputFile::~OutputFile() { Abandon(); }

bool OutputFile::Open(const std::string& path, std::string* error) {
  Abandon();
  path_ = path;
  // An error left from an earlier file would make every Write to this one fail.
  writeErrno_ = 0;
  fd_ = CreateBeside(path, &temporary_);
  if (fd_ < 0) {
    *error = path + ": " + std::strerror(errno);
    return false;
  }
  slot_ = Register(temporary_);
  return true;
}

// The first error is kept in writeErrno_: later writes then do nothing and Commit reports it, so
// callers may ignore this result.
bool OutputFile::Write(const void* data, size_t size) {
  const auto* at = static_cast<const uint8_t*>(data);
  while (size > 0 && writeErrno_ == 0) {
    const ssize_t n = write(fd_, at, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write of 0 bytes sets no errno, so it is reported as a full disk.
      writeErrno_ = n < 0 ? errno : ENOSPC;
      break;
    }
    // A write may take only part: of 10000 bytes with 4096 taken, the next turn offers the
    // remaining 5904.
    at += n;
    size -= static_cast<size_t>(n);
  }
  return writeErrno_ == 0;
}

// pwrite leaves the file position alone, so a following Write still appends. Unlike Write it does
// not go on after a short count but records it as an error.
bool OutputFile::WriteAt(uint64_t offset, const void* data, size_t size) {
  if (writeErrno_ != 0) return false;
  const ssize_t n = pwrite(fd_, data, size, static_cast<off_t>(offset));
  if (n != static_cast<ssize_t>(size)) writeErrno_ = n < 0 ? errno : ENOSPC;
  return writeErrno_ == 0;
}

bool OutputFile::Commit(std::string* error) {
  if (fd_ < 0) {
    *error = path_ + ": not open";
    return false;
  }
  // Before the rename, so that the final name does not come to stand for data that has not reached
  // the disk.
  if (writeErrno_ == 0 && fsync(fd_) != 0) writeErrno_ = errno;
  if (close(fd_) != 0 && writeErrno_ == 0 && errno != EINTR) writeErrno_ = errno;
  fd_ = -1;
  Unregister(slot_);
  slot_ = -1;
  // A failed rename joins the earlier errors below, where the temporary file is removed.
  if (writeErrno_ == 0 && std::rename(temporary_.c_str(), path_.c_str()) != 0) writeErrno_ = errno;
  if (writeErrno_ != 0) {
    unlink(temporary_.c_str());
    *error = path_ + ": " + std::strerror(writeErrno_) + " (an older file there is kept)";
    return false;
  }
  return true;
}

// Does nothing without an open file, so the destructor can call it after a Commit, which has set
// fd_ to -1.
void OutputFile::Abandon() {
  if (fd_ < 0) return;
  Unregister(slot_);
  slot_ = -1;
  close(fd_);
  unlink(temporary_.c_str());
  fd_ = -1;
}

// The picture is encoded in memory first, so a failure in libpng happens before any file is
// created.
bool WritePng(const std::string& path, const RgbImage& image, std::string* error) {
  std::vector<uint8_t> bytes;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    *error = path + ": out of memory";
    return false;
  }
  // libpng reports an error by jumping back here, with a nonzero result. bytes is declared above
  // this point, so the return still destroys it.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    *error = path + ": cannot make the PNG";
    return false;
  }
  png_set_write_fn(
      png, &bytes,
      [](png_structp p, png_bytep data, size_t size) {
        auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
        out->insert(out->end(), data, data + size);
      },
      nullptr);
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < image.height; y++)
    png_write_row(png, image.rgb.data() + static_cast<size_t>(y) * static_cast<size_t>(image.width) * 3);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  OutputFile file;
  // Write's result is dropped on purpose: Commit fails with the same error.
  return file.Open(path, error) && (file.Write(bytes.data(), bytes.size()), file.Commit(error));
}

bool WriteTextFile(const std::string& path, const std::string& text, std::string* error) {
  OutputFile file;
  return file.Open(path, error) && (file.Write(text.data(), text.size()), file.Commit(error));
}

bool WavWriter::Open(const std::string& path, int sampleRateHz, std::string* error) {
  samples_ = 0;
  if (!file_.Open(path, error)) return false;
  std::vector<uint8_t> header;
  header.insert(header.end(), {'R', 'I', 'F', 'F'});
  // 36 is the size of the 44-byte header after this field, thus the right value for no samples.
  PutLe(header, 36, 4);  // sizes filled in by Finish
  header.insert(header.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  PutLe(header, 16, 4);
  PutLe(header, 1, 2);  // PCM
  PutLe(header, 1, 2);  // mono
  PutLe(header, static_cast<uint32_t>(sampleRateHz), 4);
  // Bytes per second: 48000 samples of 2 bytes make 96000.
  PutLe(header, static_cast<uint32_t>(sampleRateHz) * 2, 4);
  PutLe(header, 2, 2);
  PutLe(header, 16, 2);
  header.insert(header.end(), {'d', 'a', 't', 'a'});
  PutLe(header, 0, 4);
  file_.Write(header.data(), header.size());
  return true;
}

bool WavWriter::Add(const float* samples, size_t count) {
  // A chunk that would pass the limit is refused whole, before anything of it is written.
  if (samples_ + count > kMaxSamples) return false;
  buffer_.clear();
  for (size_t i = 0; i < count; i++) {
    // Clamping first keeps the result within -32767 to 32767: 0.5 gives 16383.5, rounded to 16384,
    // and 1.7 gives 32767.
    const long v = std::lround(std::fmax(-1.0f, std::fmin(1.0f, samples[i])) * 32767.0f);
    PutLe(buffer_, static_cast<uint32_t>(static_cast<int16_t>(v)) & 0xFFFF, 2);
  }
  samples_ += count;
  return file_.Write(buffer_.data(), buffer_.size());
}

// Fills in the two sizes, at offsets 4 and 40: 100 samples give 236 and 200. The limit in Add
// keeps both within 32 bits. After a failed write WriteAt does nothing, and Commit returns the
// error.
bool WavWriter::Finish(std::string* error) {
  const uint32_t dataBytes = static_cast<uint32_t>(samples_ * 2);
  std::vector<uint8_t> size;
  PutLe(size, 36 + dataBytes, 4);
  file_.WriteAt(4, size.data(), 4);
  size.clear();
  PutLe(size, dataBytes, 4);
  file_.WriteAt(40, size.data(), 4);
  return file_.Commit(error);
}

}  // namespace pc
