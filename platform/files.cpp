// DOS files on POSIX: untyped files with 1-byte records, host errors as DOS codes, the pending I/O error.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <map>
#include <string>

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
    case ENOENT:
      return kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return kPathNotFound;
    case EMFILE:
    case ENFILE:
      return kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
      return kAccessDenied;
    case EBADF:
      return kInvalidHandle;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return kDiskWriteError;
    default:
      return writing ? kWriteFault : kReadFault;
  }
}

// DOS keeps a read-only attribute that binds every user; here a file without any write permission bit
// plays that part, even for root, who could otherwise write it.
bool ReadOnly(const char* path) {
  struct stat info;
  return stat(path, &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & 0222) == 0;
}

// A created file is written beside its final name and renamed over it when closed, so the file
// under that name is always either the old one or the whole new one, even if the program is killed
// or the disk fills in the middle.
struct Replacement {
  std::string temporary, final;
};
std::map<int, Replacement> replacements;  // by descriptor

// DOS tells a missing file (2) from a missing directory on the way to it (3).
uint16_t MissingCode(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos || slash == 0) return kFileNotFound;
  struct stat info;
  const std::string directory = path.substr(0, slash);
  return stat(directory.c_str(), &info) == 0 && S_ISDIR(info.st_mode) ? kFileNotFound : kPathNotFound;
}

void Adopt(DosFile& file, int fd) {
  file.open = true;
  file.descriptor = fd;
}

// Renames the written file over the old one; the new bytes reach the disk first.
uint16_t Commit(int fd, const Replacement& r) {
  uint16_t error = 0;
  if (fsync(fd) != 0) error = DosCode(errno, true);
  if (close(fd) != 0 && errno != EINTR && error == 0) error = DosCode(errno, true);
  if (error == 0 && std::rename(r.temporary.c_str(), r.final.c_str()) != 0) error = DosCode(errno, true);
  if (error != 0) unlink(r.temporary.c_str());
  return error;
}

}  // namespace

void FileOpenExisting(DosFile& file, const char* path) {
  if (file.open) FileClose(file);
  if (ReadOnly(path)) return Fail(kAccessDenied);
  int fd;
  do fd = open(path, O_RDWR | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return Fail(errno == ENOENT ? MissingCode(path) : DosCode(errno, false));
  Adopt(file, fd);
}

void FileCreate(DosFile& file, const char* path) {
  if (file.open) FileClose(file);
  struct stat info;
  if (ReadOnly(path) || (stat(path, &info) == 0 && S_ISDIR(info.st_mode))) return Fail(kAccessDenied);
  const std::string final = path;
  const size_t slash = final.find_last_of('/');
  const std::string directory = slash == std::string::npos ? "." : final.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? final : final.substr(slash + 1);
  std::string temporary = directory + (slash == std::string::npos ? "/." : ".") + name + ".XXXXXX";
  const int fd = mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return Fail(errno == ENOENT ? MissingCode(path) : DosCode(errno, true));
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);  // as an ordinary new file would be
  replacements[fd] = {temporary, final};
  Adopt(file, fd);
}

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
  if (auto r = replacements.find(file.descriptor); r != replacements.end()) {
    const Replacement replacement = r->second;
    replacements.erase(r);
    if (uint16_t error = Commit(file.descriptor, replacement)) Fail(error);
    return;
  }
  if (close(file.descriptor) != 0 && errno != EINTR) Fail(DosCode(errno, true));
}

namespace pc {

// At the end of the program a file still being created is dropped: its old version stays.
void AbandonOpenFiles() {
  for (const auto& [fd, r] : replacements) {
    close(fd);
    unlink(r.temporary.c_str());
  }
  replacements.clear();
}

}  // namespace pc

uint16_t TakeIoError() {
  uint16_t code = machine.ioError;
  machine.ioError = 0;
  return code;
}
