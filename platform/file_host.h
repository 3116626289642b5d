// What a host may do with the program's file operations: see each one with the result the program
// got (a recorder), or give that result itself instead of the disk (a replay).
#pragma once
#include <cstdint>
#include <string>

namespace pc {

enum class FileOp : uint8_t { kOpen, kCreate, kRead, kWrite, kClose };

// The DOS codes the file operations give; a host that answers them gives these too.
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
  kWriteProtected = 150,  // 150 + critical error 0: the disk is write-protected
};

struct FileEvent {
  FileOp op = FileOp::kOpen;
  std::string name;    // open, create: the path the program gave
  uint16_t count = 0;  // read: the bytes asked for
  std::string bytes;   // read: the bytes that came; write: the bytes the program wrote
  uint16_t error = 0;  // the DOS code the operation gave, 0 for none
};

class FileHost {
 public:
  virtual ~FileHost() = default;
  // Asked before each operation with what the program asks (op, name, count, a write's bytes). True
  // when the host has set the result (a read's bytes, the error) and the disk is not touched.
  virtual bool Answer(FileEvent& event) = 0;
  // After each operation, answered or not: what the program got.
  virtual void Took(const FileEvent& event) = 0;
};

// The host that sees and may answer the file operations from now on; nullptr: the disk alone.
void SetFileHost(FileHost* host);

}  // namespace pc
