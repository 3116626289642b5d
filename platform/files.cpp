// DOS files on POSIX: untyped files with 1-byte records, host errors as DOS codes, the pending I/O error.
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/machine.h"
#include "platform/machine_state.h"

namespace {

using pc::machine;

enum DosError : uint16_t {
  kFileNotFound = 2,
  kPathNotFound = 3,
  kTooManyOpenFiles = 4,
  kAccessDenied = 5,
  kInvalidHandle = 6,
  kWriteFault = 29,
  kReadFault = 30,
  kDiskReadError = 100,
  kDiskWriteError = 101,
  kFileNotOpen = 103,
};

// A failure replaces whatever error was pending; a success leaves it standing.
void Fail(uint16_t code) { machine.ioError = code; }

uint16_t DosCode(int error, bool writing) {
  switch (error) {
    case ENOENT: return kFileNotFound;
    case ENOTDIR: case ENAMETOOLONG: case ELOOP: return kPathNotFound;
    case EMFILE: case ENFILE: return kTooManyOpenFiles;
    case EACCES: case EPERM: case EROFS: case EISDIR: case ETXTBSY: return kAccessDenied;
    case EBADF: return kInvalidHandle;
    case ENOSPC: case EDQUOT: case EFBIG: return kDiskWriteError;
    default: return writing ? kWriteFault : kReadFault;
  }
}

// DOS keeps a read-only attribute that binds every user; here a file without any write permission bit
// plays that part, even for root, who could otherwise write it.
bool ReadOnly(const char* path) {
  struct stat info;
  return stat(path, &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & 0222) == 0;
}

void Open(DosFile& file, const char* path, int flags) {
  if (file.open) FileClose(file);
  if (ReadOnly(path)) return Fail(kAccessDenied);
  int fd;
  do fd = open(path, flags | O_CLOEXEC, 0666);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return Fail(DosCode(errno, false));
  file.open = true;
  file.descriptor = fd;
}

}  // namespace

void FileOpenExisting(DosFile& file, const char* path) { Open(file, path, O_RDWR); }

void FileCreate(DosFile& file, const char* path) { Open(file, path, O_RDWR | O_CREAT | O_TRUNC); }

void FileRead(DosFile& file, void* buffer, uint16_t count) {
  if (!file.open) return Fail(kFileNotOpen);
  auto* at = static_cast<uint8_t*>(buffer);
  size_t done = 0;
  while (done < count) {
    ssize_t n = read(file.descriptor, at + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Fail(DosCode(errno, false));
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  if (done < count) Fail(kDiskReadError);  // what came stays in the buffer
}

void FileWrite(DosFile& file, const void* buffer, uint16_t count) {
  if (!file.open) return Fail(kFileNotOpen);
  auto* at = static_cast<const uint8_t*>(buffer);
  size_t done = 0;
  while (done < count) {
    ssize_t n = write(file.descriptor, at + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == ENOSPC || errno == EDQUOT)) break;
    if (n < 0) return Fail(DosCode(errno, true));
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  if (done < count) Fail(kDiskWriteError);
}

void FileClose(DosFile& file) {
  if (!file.open) return Fail(kFileNotOpen);
  file.open = false;
  if (close(file.descriptor) != 0 && errno != EINTR) Fail(DosCode(errno, true));
}

uint16_t TakeIoError() {
  uint16_t code = machine.ioError;
  machine.ioError = 0;
  return code;
}
