// DOS files on POSIX: untyped files with 1-byte records, host errors as DOS codes, the pending I/O error.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "platform/file_host.h"
#include "platform/machine.h"
#include "platform/machine_state.h"

namespace {

using pc::machine;

using enum pc::DosError;

// The error the operation under way gave, for a host that watches (see file_host.h).
uint16_t operationError = 0;
pc::FileHost* fileHost = nullptr;

// A file the host answers for: no descriptor of the disk's.
constexpr int kHostFile = -2;

// A failure replaces whatever error was pending; a success leaves it standing.
void Fail(uint16_t code) {
  machine.ioError = code;
  operationError = code;
}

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
    case EROFS:
      return kWriteProtected;
    case EACCES:
    case EPERM:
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
bool ReadOnly(const struct stat& info) { return S_ISREG(info.st_mode) && (info.st_mode & 0222) == 0; }

// What DOS would refuse before opening: a read-only file, and anything that is not a plain file (a
// directory, a FIFO or a device, which could also block the open or the read for good).
bool Refused(const char* path) {
  struct stat info;
  return stat(path, &info) == 0 && (!S_ISREG(info.st_mode) || ReadOnly(info));
}

// A file size limit (ulimit -f) would otherwise kill the program in the middle of a save; ignored, it
// makes the write come up short, which is reported as a full disk.
void IgnoreFileSizeSignal() { std::signal(SIGXFSZ, SIG_IGN); }

// A created file is written beside its final name and renamed over it when closed, so the file
// under that name is always either the old one or the whole new one, even if the program is killed
// or the disk fills in the middle. The save holds an advisory lock on it until then, which is how
// a later run tells a save still going from one that was killed. The machine keeps them in its
// table of files being created.
pc::CreatedFile* CreatedWith(int fd) {
  for (pc::CreatedFile& c : machine.created)
    if (c.used && c.descriptor == fd) return &c;
  return nullptr;
}

pc::CreatedFile* FreeCreatedSlot() {
  for (pc::CreatedFile& c : machine.created)
    if (!c.used) return &c;
  return nullptr;
}

struct PathParts {
  std::string directory;  // ends in '/'
  std::string name;
};
PathParts Split(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return {"./", path};
  return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

constexpr size_t kTemporarySuffix = 6;

std::string TemporaryName(const PathParts& parts) {
  static constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  static uint64_t counter = 0;
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  uint64_t mix = static_cast<uint64_t>(now.tv_nsec) ^ (static_cast<uint64_t>(now.tv_sec) << 30) ^
                 (static_cast<uint64_t>(getpid()) << 40) ^ (++counter * 0x9E3779B97F4A7C15ull);
  std::string name = parts.directory + "." + parts.name + ".";
  for (size_t i = 0; i < kTemporarySuffix; i++) {
    mix = mix * 6364136223846793005ull + 1442695040888963407ull;
    name += kChars[(mix >> 33) % (sizeof kChars - 1)];
  }
  return name;
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Removes the temporary files that killed saves of this path left behind; one that a save still
// holds locked (in this process or another) stays.
void RemoveAbandonedTemporaries(const std::string& path) {
  const PathParts parts = Split(path);
  const std::string prefix = "." + parts.name + ".";
  DIR* dir = opendir(parts.directory.c_str());
  if (dir == nullptr) return;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.size() != prefix.size() + kTemporarySuffix || name.compare(0, prefix.size(), prefix) != 0)
      continue;
    const std::string full = parts.directory + name;
    const int fd = open(full.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat opened, named;
    if (fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        lstat(full.c_str(), &named) == 0 && SameFile(opened, named))
      unlink(full.c_str());
    close(fd);
  }
  closedir(dir);
}

// DOS tells a missing file (2) from a missing directory on the way to it (3), which includes a
// current directory that has been removed. The file's own code is the one DosCode gives ENOENT.
uint16_t MissingCode(const std::string& path) {
  struct stat info;
  const std::string directory = Split(path).directory;
  return stat(directory.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_nlink > 0
             ? DosCode(ENOENT, false)
             : uint16_t{kPathNotFound};
}

void Adopt(DosFile& file, int fd) {
  file.open = true;
  file.descriptor = fd;
}

// Renames the written file over the old one; the new bytes reach the disk first. The lock goes with
// the close, after the rename, so no other run can take the file for abandoned before it is in place.
uint16_t Commit(int fd, const pc::CreatedFile& r) {
  uint16_t error = 0;
  if (fsync(fd) != 0) error = DosCode(errno, true);
  if (error == 0 && std::rename(r.temporary, r.final) != 0) error = DosCode(errno, true);
  if (error != 0) unlink(r.temporary);
  if (close(fd) != 0 && errno != EINTR && error == 0) error = DosCode(errno, true);
  if (error != 0) return error;
  // The rename itself lasts once the directory is synced too; in a browser this is what writes the
  // file through to its storage. The new file is in place either way, so a failure here is not the save's.
  if (int dir = open(Split(r.final).directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    fsync(dir);
    close(dir);
  }
  return 0;
}

// A new temporary file beside path, locked, created with 0666 for the kernel to apply the umask.
int CreateTemporary(const std::string& path, std::string* temporary) {
  const PathParts parts = Split(path);
  for (int attempt = 0; attempt < 100; attempt++) {
    *temporary = TemporaryName(parts);
    int fd;
    do fd = open(temporary->c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return -1;
    // Another run may have taken it for abandoned between the create and the lock: then start over.
    struct stat opened, named;
    if (flock(fd, LOCK_EX) == 0 && fstat(fd, &opened) == 0 && lstat(temporary->c_str(), &named) == 0 &&
        SameFile(opened, named))
      return fd;
    close(fd);
  }
  errno = EEXIST;
  return -1;
}

void DiskOpenExisting(DosFile& file, const char* path) {
  IgnoreFileSizeSignal();
  RemoveAbandonedTemporaries(path);
  if (Refused(path)) return Fail(kAccessDenied);
  // Without blocking: a FIFO put in the file's place between the check and the open must not hang it.
  int fd;
  do fd = open(path, O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return Fail(errno == ENOENT ? MissingCode(path) : DosCode(errno, false));
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    return Fail(kAccessDenied);
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  Adopt(file, fd);
}

void DiskCreate(DosFile& file, const char* path) {
  IgnoreFileSizeSignal();
  struct stat old;
  const bool replacing = stat(path, &old) == 0;
  if (replacing && (!S_ISREG(old.st_mode) || ReadOnly(old))) return Fail(kAccessDenied);
  RemoveAbandonedTemporaries(path);
  pc::CreatedFile* slot = FreeCreatedSlot();
  if (!slot) return Fail(kTooManyOpenFiles);
  std::string temporary;
  const int fd = CreateTemporary(path, &temporary);
  // The temporary file's name is new, so a missing entry on its way is a missing directory.
  if (fd < 0) return Fail(errno == ENOENT ? uint16_t{kPathNotFound} : DosCode(errno, true));
  // The host takes no longer path, so a name it made always fits; this only keeps the copy bounded.
  if (temporary.size() >= sizeof slot->temporary) {
    unlink(temporary.c_str());
    close(fd);
    return Fail(kPathNotFound);
  }
  if (replacing) {
    // The new file keeps the old one's owner where the system allows, and its permissions.
    if (fchown(fd, old.st_uid, old.st_gid) != 0 && fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0)
      errno = 0;  // not allowed: the file stays the saving user's
    fchmod(fd, old.st_mode & 0777);
  }
  slot->used = true;
  slot->descriptor = fd;
  std::memcpy(slot->temporary, temporary.c_str(), temporary.size() + 1);
  std::memcpy(slot->final, path, std::strlen(path) + 1);  // shorter than the temporary name
  Adopt(file, fd);
}

// Gives the number of bytes that came, which stay in the buffer even when the read falls short.
size_t DiskRead(DosFile& file, void* buffer, uint16_t count) {
  auto* at = static_cast<uint8_t*>(buffer);
  size_t done = 0;
  while (done < count) {
    ssize_t n = read(file.descriptor, at + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      Fail(DosCode(errno, false));
      return done;
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  if (done < count) Fail(kDiskReadError);  // what came stays in the buffer
  return done;
}

void DiskWrite(DosFile& file, const void* buffer, uint16_t count) {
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

void DiskClose(DosFile& file) {
  if (pc::CreatedFile* created = CreatedWith(file.descriptor)) {
    created->used = false;
    if (uint16_t error = Commit(file.descriptor, *created)) Fail(error);
    return;
  }
  if (close(file.descriptor) != 0 && errno != EINTR) Fail(DosCode(errno, true));
}

// Each operation is offered to the host first; what the program got is shown to it after.
bool Answered(pc::FileEvent& event) {
  operationError = 0;
  if (fileHost == nullptr || !fileHost->Answer(event)) return false;
  if (event.error != 0) Fail(event.error);
  return true;
}

pc::FileEvent Event(pc::FileOp op, std::string name = {}, uint16_t count = 0, std::string bytes = {}) {
  pc::FileEvent event;
  event.op = op;
  event.name = std::move(name);
  event.count = count;
  event.bytes = std::move(bytes);
  return event;
}

void Show(pc::FileEvent& event) {
  if (fileHost == nullptr) return;
  event.error = operationError;
  fileHost->Took(event);
}

}  // namespace

void FileOpenExisting(DosFile& file, const char* path) {
  if (file.open) FileClose(file);
  pc::FileEvent event = Event(pc::FileOp::kOpen, path);
  if (Answered(event)) {
    if (event.error == 0) Adopt(file, kHostFile);
  } else {
    DiskOpenExisting(file, path);
  }
  Show(event);
}

void FileCreate(DosFile& file, const char* path) {
  if (file.open) FileClose(file);
  pc::FileEvent event = Event(pc::FileOp::kCreate, path);
  if (Answered(event)) {
    if (event.error == 0) Adopt(file, kHostFile);
  } else {
    DiskCreate(file, path);
  }
  Show(event);
}

void FileRead(DosFile& file, void* buffer, uint16_t count) {
  pc::FileEvent event = Event(pc::FileOp::kRead, {}, count);
  if (Answered(event)) {
    // Never more than was asked for, whatever the host says.
    if (event.bytes.size() > count) event.bytes.resize(count);
    if (!event.bytes.empty()) std::memcpy(buffer, event.bytes.data(), event.bytes.size());
  } else if (!file.open) {
    Fail(kFileNotOpen);
  } else {
    event.bytes.assign(static_cast<const char*>(buffer), DiskRead(file, buffer, count));
  }
  Show(event);
}

void FileWrite(DosFile& file, const void* buffer, uint16_t count) {
  pc::FileEvent event =
      Event(pc::FileOp::kWrite, {}, count, std::string(static_cast<const char*>(buffer), count));
  if (!Answered(event)) {
    if (file.open)
      DiskWrite(file, buffer, count);
    else
      Fail(kFileNotOpen);
  }
  Show(event);
}

void FileClose(DosFile& file) {
  pc::FileEvent event = Event(pc::FileOp::kClose);
  if (Answered(event)) {
    file.open = false;
  } else if (!file.open) {
    Fail(kFileNotOpen);
  } else {
    file.open = false;
    DiskClose(file);
  }
  Show(event);
}

namespace pc {

void SetFileHost(FileHost* host) { fileHost = host; }

// At the end of the program a file still being created is dropped: its old version stays.
void AbandonOpenFiles() {
  for (CreatedFile& c : machine.created) {
    if (!c.used) continue;
    unlink(c.temporary);
    close(c.descriptor);
    c.used = false;
  }
}

}  // namespace pc

uint16_t TakeIoError() {
  uint16_t code = machine.ioError;
  machine.ioError = 0;
  return code;
}
