// DOS files on the host: error codes, the pending error and its rules, run-time error messages.
#include <fcntl.h>
#include <linux/fs.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <csignal>
#include <fstream>

#include "support.h"

namespace {

using Files = test::MachineTest;

using test::ReadFile;
using test::WriteFile;

// Counts files and directories alike, without "." and "..", so a leftover temporary file shows up
// as one entry too many.
long EntriesHere() { return std::distance(std::filesystem::directory_iterator("."), {}); }

// Runs body in a child process that the alarm ends after 10 s, so a file operation that blocks fails
// the test instead of hanging it. The child's exit status, or -signal when it was killed.
int InChild(const std::function<int()>& body) {
  // The child gets a copy of the machine and of the open descriptors; limits, user, mounts and
  // signal settings changed in body end with it.
  pid_t child = fork();
  if (child == 0) {
    // SIGALRM is signal 14 and kills by default, so a body that blocks comes back as -14.
    alarm(10);
    // _exit skips destructors and exit handlers, so the child neither removes the parent's scratch
    // directory nor flushes its buffered output twice. Only the low eight bits of the result reach
    // the parent, so body must return 0 to 255.
    _exit(body());
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

// A save as the program makes it: create, write, close; the first error, with the file dropped.
int Save(const char* path, const char* bytes) {
  // The error is taken after each step, so the result belongs to the step that failed. Exactly 4
  // bytes are written, so the caller must pass at least that many.
  DosFile file{};
  FileCreate(file, path);
  if (uint16_t e = TakeIoError()) return e;
  FileWrite(file, bytes, 4);
  if (uint16_t e = TakeIoError()) {
    pc::AbandonOpenFiles();
    return e;
  }
  FileClose(file);
  return TakeIoError();
}

// One handle goes through all the cases. Each expectation takes the error, which also clears it,
// so the next case starts with none pending.
TEST_F(Files, ErrorCodesOfFailedOperations) {
  DosFile file{};
  FileOpenExisting(file, "missing.dat");
  EXPECT_EQ(TakeIoError(), 2);
  FileOpenExisting(file, "no-such-dir/file.dat");
  EXPECT_EQ(TakeIoError(), 3);
  FileCreate(file, "no-such-dir/file.dat");
  EXPECT_EQ(TakeIoError(), 3);
  uint8_t buffer[4];
  FileRead(file, buffer, 4);
  EXPECT_EQ(TakeIoError(), 103) << "not open";
  WriteFile("short.dat", "ab");
  FileOpenExisting(file, "short.dat");
  // A marker beyond the file's two bytes: the read asks for four, gets "ab" and must leave this
  // byte alone.
  buffer[2] = 0x77;
  FileRead(file, buffer, 4);
  EXPECT_EQ(TakeIoError(), 100);
  EXPECT_EQ(buffer[0], 'a');
  EXPECT_EQ(buffer[2], 0x77) << "what came stays; the rest is untouched";
  FileClose(file);
  // The second close finds the handle already closed, and that is where the 103 comes from.
  FileClose(file);
  EXPECT_EQ(TakeIoError(), 103);
  EXPECT_EQ(TakeIoError(), 0) << "taking the error clears it";
}

TEST_F(Files, ReadOnlyFileIsAccessDeniedEvenForRoot) {
  WriteFile("Top.dat", "abcd");
  // Root passes the host's permission checks whatever the mode bits say, so under root the 5 has
  // to come from looking at the mode itself.
  chmod("Top.dat", 0444);
  DosFile file{};
  FileOpenExisting(file, "Top.dat");
  EXPECT_EQ(TakeIoError(), 5);
  FileCreate(file, "Top.dat");
  EXPECT_EQ(TakeIoError(), 5);
  EXPECT_EQ(ReadFile("Top.dat"), "abcd");
}

TEST_F(Files, PendingErrorSurvivesSuccessIsReplacedByFailureAndSilencesTheConsole) {
  DosFile file{};
  // Leaves error 2 pending on purpose. The create, write and close after it succeed and must not
  // clear it.
  FileOpenExisting(file, "missing.dat");
  FileCreate(file, "new.dat");
  FileWrite(file, "xyz", 3);
  FileClose(file);
  EXPECT_EQ(ReadFile("new.dat"), "xyz") << "operations still run while an error is pending";
  ConsoleWrite("hidden");
  ConsoleWriteLine();
  EXPECT_EQ(pc::machine.text[0][0].character, ' ');
  EXPECT_EQ(pc::machine.cursorRow, 0);
  // The handle was closed above, so this fails with 103 and takes the place of the pending 2.
  FileClose(file);
  EXPECT_EQ(TakeIoError(), 103) << "the last failure replaced the first";
}

TEST_F(Files, CreateReplacesTheOldFileOnlyWhenClosed) {
  WriteFile("Top.dat", "old!");
  DosFile file{};
  FileCreate(file, "Top.dat");
  FileWrite(file, "new!", 4);
  // The four new bytes are already written at this point, so they must be standing somewhere other
  // than under the final name.
  EXPECT_EQ(ReadFile("Top.dat"), "old!") << "until the close, the old file stands whole";
  FileClose(file);
  EXPECT_EQ(TakeIoError(), 0);
  EXPECT_EQ(ReadFile("Top.dat"), "new!");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."), {}), 1) << "no temporary file left";
}

TEST_F(Files, FifteenSavesAtOnceAndTheSixteenthIsTooManyFiles) {
  static_assert(pc::kMaxCreatedFiles == 15, "DOS's 20 handles less its own 5");
  DosFile files[pc::kMaxCreatedFiles + 1] = {};
  // No error is taken inside the loop: a failure in any of the 15 creates would stay pending until
  // the check below.
  for (int i = 0; i < pc::kMaxCreatedFiles; i++) FileCreate(files[i], ("f" + std::to_string(i)).c_str());
  ASSERT_EQ(TakeIoError(), 0);
  FileCreate(files[pc::kMaxCreatedFiles], "one-more");
  EXPECT_EQ(TakeIoError(), 4);
  EXPECT_FALSE(files[pc::kMaxCreatedFiles].open);
  EXPECT_EQ(EntriesHere(), pc::kMaxCreatedFiles) << "no temporary file for the refused one";
  // Gives back one of the 15 places, so the same handle that was refused can now create its file.
  FileClose(files[0]);
  FileCreate(files[pc::kMaxCreatedFiles], "one-more");
  EXPECT_EQ(TakeIoError(), 0) << "a closed save frees its place";
  // Starts at 1 because files[0] is closed already, and runs to the last index, 15, which holds
  // "one-more". That makes 16 files in the end, f0 to f14 and this one.
  for (int i = 1; i <= pc::kMaxCreatedFiles; i++) FileClose(files[i]);
  EXPECT_EQ(TakeIoError(), 0);
  EXPECT_TRUE(std::filesystem::exists("f14") && std::filesystem::exists("one-more"));
  EXPECT_EQ(EntriesHere(), pc::kMaxCreatedFiles + 1) << "every save in place, no temporary file left";
}

TEST_F(Files, ProcessKilledBeforeTheCloseLeavesTheOldFile) {
  WriteFile("Top.dat", "old!");
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    DosFile file{};
    FileCreate(file, "Top.dat");
    FileWrite(file, "ne", 2);
    // SIGKILL can't be caught, so no cleanup code runs in the child. Two of four bytes are written
    // by then, and none of them may show in "Top.dat".
    raise(SIGKILL);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(ReadFile("Top.dat"), "old!");
}

TEST_F(Files, FileSizeLimitIsAShortWrite101AndLeavesTheOldFile) {
  // A file size limit plays the full disk; its signal must not kill the save half way.
  WriteFile("Top.dat", "old!");
  const int status = InChild([] {
    // With the default action the signal would kill the child and the status would be -SIGXFSZ.
    // Getting 101 back therefore shows that the save itself copes with the signal.
    std::signal(SIGXFSZ, SIG_DFL);
    // Two bytes fit and the other two do not, so the write of four comes up short instead of
    // failing outright.
    struct rlimit tiny = {2, RLIM_INFINITY};
    setrlimit(RLIMIT_FSIZE, &tiny);
    return Save("Top.dat", "abcd");
  });
  EXPECT_EQ(status, 101);
  EXPECT_EQ(ReadFile("Top.dat"), "old!");
  EXPECT_EQ(EntriesHere(), 1) << "no temporary file left";
}

TEST_F(Files, NonRegularTopDatIsAccessDeniedAndNeverBlocks) {
  for (const char* kind : {"fifo", "directory"}) {
    SCOPED_TRACE(kind);
    // Clears what the previous round left, since neither mkfifo nor mkdir replaces an existing
    // entry.
    std::filesystem::remove_all("Top.dat");
    ASSERT_EQ(kind[0] == 'f' ? mkfifo("Top.dat", 0666) : mkdir("Top.dat", 0777), 0);
    const int status = InChild([] {
      DosFile file{};
      FileOpenExisting(file, "Top.dat");
      const int open = TakeIoError();
      uint8_t buffer[4];
      FileRead(file, buffer, 4);  // would wait for a writer that never comes
      FileClose(file);
      // Drops whatever the read and close reported, so that the code taken after the create is the
      // create's own.
      TakeIoError();
      FileCreate(file, "Top.dat");
      // Packs both codes into one exit status: 5 from the open and 5 from the create give 55,
      // while 2 and 5 would give 25.
      return open * 10 + TakeIoError();
    });
    EXPECT_EQ(status, 55) << "open and create both give 5 (-14: stuck until the alarm)";
  }
}

TEST_F(Files, SaveKeepsTheOldFilesModeAndOwner) {
  // 0200 lets the owner write but not read, so a save must work without reading the old file.
  for (mode_t mode : {0600u, 0640u, 0660u, 0604u, 0200u}) {
    SCOPED_TRACE(mode);
    WriteFile("Top.dat", "old!");
    chmod("Top.dat", mode);
    ASSERT_EQ(Save("Top.dat", "new!"), 0);
    struct stat info;
    ASSERT_EQ(stat("Top.dat", &info), 0);
    // The mask 07777 takes in the set-user, set-group and sticky bits as well, so a save may not
    // add those either.
    EXPECT_EQ(info.st_mode & 07777, mode);
    chmod("Top.dat", 0600);  // so that an owner other than root may read it back
    EXPECT_EQ(ReadFile("Top.dat"), "new!");
  }
  if (geteuid() == 0) {
    // Root saving in a user's directory leaves the file that user's.
    ASSERT_EQ(chown("Top.dat", 4321, 4322), 0);
    // The saving process is root, so a replacement file would belong to root unless the save hands
    // it to the old owner and group.
    ASSERT_EQ(Save("Top.dat", "abcd"), 0);
    struct stat info;
    ASSERT_EQ(stat("Top.dat", &info), 0);
    EXPECT_EQ(info.st_uid, 4321u);
    EXPECT_EQ(info.st_gid, 4322u);
  }
}

TEST_F(Files, NewFileTakesTheUmask) {
  for (mode_t mask : {022u, 027u, 077u, 0u}) {
    SCOPED_TRACE(mask);
    // Without an old file there is no mode to carry over, so the umask alone decides.
    unlink("Top.dat");
    const mode_t before = umask(mask);
    const int saved = Save("Top.dat", "abcd");
    // The umask belongs to the whole process. It is put back before the assertion, which would
    // leave the test at once on failure.
    umask(before);
    ASSERT_EQ(saved, 0);
    struct stat info;
    ASSERT_EQ(stat("Top.dat", &info), 0);
    // A mask of 027, for example, leaves 0666 & ~027 = 0640.
    EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);
  }
}

TEST_F(Files, AbandonedTemporaryIsRemovedAndARunningSavesIsKept) {
  WriteFile("Top.dat", "old!");
  // Two pipes keep the processes in step: ready tells the parent that the child's save is under
  // way, and resume tells the child to close it. Without them the parent could look before the
  // temporary file exists or after it is gone.
  int ready[2], resume[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(resume), 0);
  pid_t saver = fork();
  ASSERT_GE(saver, 0);
  if (saver == 0) {
    DosFile file{};
    FileCreate(file, "Top.dat");
    FileWrite(file, "new!", 4);
    char c = 1;
    if (write(ready[1], &c, 1) != 1 || read(resume[0], &c, 1) != 1) _exit(1);
    FileClose(file);
    _exit(TakeIoError());
  }
  char c;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  // The old "Top.dat" and the temporary file of the child's save.
  ASSERT_EQ(EntriesHere(), 2);
  DosFile file{};
  // Opening the file also clears up abandoned temporaries, so this is the moment when the running
  // save could lose its own.
  FileOpenExisting(file, "Top.dat");
  FileClose(file);
  EXPECT_EQ(EntriesHere(), 2) << "the running save's temporary file stays";
  // Lets the child go on to its close, which still needs the temporary file to put in place.
  ASSERT_EQ(write(resume[1], &c, 1), 1);
  int status = 0;
  waitpid(saver, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(ReadFile("Top.dat"), "new!");

  // A killed save leaves its own; the next run's create or open removes it.
  for (int i = 0; i < 3; i++)
    EXPECT_EQ(InChild([] {
                DosFile killed{};
                FileCreate(killed, "Top.dat");
                // Ends the child between create and close, so InChild reports -SIGKILL and the
                // return below is not reached.
                raise(SIGKILL);
                return 0;
              }),
              -SIGKILL);
  // "Top.dat" and one temporary file. Had the creates not cleared up, three killed saves would
  // have left four entries.
  EXPECT_EQ(EntriesHere(), 2) << "each create removed the one before";
  FileOpenExisting(file, "Top.dat");
  FileClose(file);
  EXPECT_EQ(EntriesHere(), 1);
  EXPECT_EQ(ReadFile("Top.dat"), "new!");
  EXPECT_EQ(TakeIoError(), 0);
}

TEST_F(Files, CreateInARemovedDirectoryIsPathNotFound) {
  const std::filesystem::path gone = std::filesystem::current_path() / "gone";
  std::filesystem::create_directory(gone);
  std::filesystem::current_path(gone);
  // The process still stands in the directory, but it no longer has a name and nothing can be
  // created in it. Opening a missing file usually gives 2; here even the open gives 3, because the
  // directory itself is gone. TearDown leaves by the absolute path saved in SetUp.
  std::filesystem::remove(gone);
  DosFile file{};
  FileCreate(file, "Top.dat");
  EXPECT_EQ(TakeIoError(), 3);
  FileOpenExisting(file, "Top.dat");
  EXPECT_EQ(TakeIoError(), 3);
}

TEST_F(Files, ReadOnlyFileSystemIsAWriteProtectedDisk150) {
  std::filesystem::create_directory("ro");
  const int status = InChild([] {
    // A private mount namespace, so the read-only mount is seen by nobody else.
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", "ro", "tmpfs", MS_RDONLY, nullptr) != 0)
      return 77;
    // Nothing can be created on the read-only mount, so the code comes from the create. A result
    // of 77 is kept for a mount that could not be set up.
    return Save("ro/Top.dat", "abcd");
  });
  if (status == 77) GTEST_SKIP() << "cannot mount a read-only file system here";
  EXPECT_EQ(status, 150);
}

// A save still open when the program ends, however it ends, is dropped: the old file stays whole, the
// temporary file goes and its descriptor is closed.
TEST_F(Files, ASaveOpenAtTheEndOfTheProgramIsDroppedAndClosed) {
  // Each case ends the program part in its own way, with the exit code expected. The part runs in
  // the test's own process, not a child: the kernel closes a dead child's descriptors anyway,
  // which would hide one left open.
  const struct {
    const char* end;
    void (*finish)();
    int exitCode;
  } ends[] = {
      {"Terminate", [] { Terminate(7); }, 7},
      {"a run-time error",
       [] {
         DosFile other{};
         // Leaves error 2 pending for CheckIo, which ends the program with that code.
         FileOpenExisting(other, "missing.dat");
         CheckIo();
       },
       2},
      {"Ctrl-Break",
       [] {
         // The keys are pressed at the machine's present time, so the wait for a key that follows
         // meets the break.
         headless::Press(test::NowMs(), {pc::key::kLeftCtrl, pc::key::kBreak});
         ReadKeyChar();
       },
       255},
      {"the machine switched off", [] { headless::Start(); }, 0},
  };
  for (const auto& end : ends) {
    SCOPED_TRACE(end.end);
    WriteFile("Top.dat", "old!");
    DosFile file{};
    FileCreate(file, "Top.dat");
    FileWrite(file, "new!", 4);
    // The save must have no error pending, or CheckIo and the other endings would be tested from
    // the wrong state.
    ASSERT_EQ(TakeIoError(), 0);
    ASSERT_EQ(EntriesHere(), 2);
    EXPECT_EQ(Run(end.finish).exitCode, end.exitCode);
    // The test's handle still holds the descriptor's number, and F_GETFD fails on a number that is
    // no longer open.
    EXPECT_EQ(fcntl(file.descriptor, F_GETFD), -1) << "the descriptor is closed";
    EXPECT_EQ(EntriesHere(), 1) << "no temporary file left";
    EXPECT_EQ(ReadFile("Top.dat"), "old!");
    // Gives the next ending a machine just switched on, since this one has been ended.
    headless::Start();
  }
}

// Each host error caused for real, in a child process of its own (limits, a lesser user or a mount
// stay there), and the DOS code it becomes. A row the machine cannot stage (no privilege to drop, a
// file system without the immutable flag) says so and is skipped; the others must all match.
constexpr int kCannotStage = 254;

// An open that succeeds against expectation returns 0 and closes its file, so the row fails on the
// code alone.
int OpenCode(const char* path) {
  DosFile file{};
  FileOpenExisting(file, path);
  const int code = TakeIoError();
  if (file.open) FileClose(file);
  return code;
}

int CreateCode(const char* path) {
  DosFile file{};
  FileCreate(file, path);
  const int code = TakeIoError();
  // Drops the unfinished save if the create succeeded. The code is taken first, so nothing that
  // happens here can change it.
  pc::AbandonOpenFiles();
  return code;
}

// The operation on a handle that holds the given descriptor, as if the file had been opened.
int ReadCode(int fd) {
  // Marked open by hand, so the read gets past the "not open" check (103) and reaches the host's
  // own error.
  DosFile file{true, fd};
  uint8_t buffer[4];
  FileRead(file, buffer, 4);
  return TakeIoError();
}
int WriteCode(int fd) {
  DosFile file{true, fd};
  FileWrite(file, "abcd", 4);
  return TakeIoError();
}

// Root ignores permission bits: the rows about them run as nobody.
bool WithoutPrivilege() {
  if (geteuid() != 0) return true;
  // The order counts: mkdtemp makes the directory for its owner only, so it is opened to others
  // while still root, and the group goes before the user because setgid needs the privilege that
  // setuid gives up. There is no way back, so call this only in a child.
  return chmod(".", 0755) == 0 && setgid(65534) == 0 && setuid(65534) == 0;
}

// A fresh file system at dir, seen only by this process.
bool PrivateMount(const char* dir, unsigned long flags, const char* options) {
  // Each step needs the one before it, and a refusal of any makes the row unstaged. Marking all
  // mounts private keeps the new one from spreading to the parent's namespace. With the option
  // nr_inodes=1, the mount's root directory takes the only inode.
  return mkdir(dir, 0777) == 0 && unshare(CLONE_NEWNS) == 0 &&
         mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
         mount("tmpfs", dir, "tmpfs", flags, options) == 0;
}

// Every further descriptor is over the limit.
void NoMoreDescriptors() {
  // open returns the lowest free number, so all numbers below it are in use. If that is 7, a limit
  // of 7 allows only 0 to 6 and the next open fails with EMFILE.
  const int next = open("/dev/null", O_RDONLY | O_CLOEXEC);
  close(next);
  const rlimit limit = {static_cast<rlim_t>(next), static_cast<rlim_t>(next)};
  setrlimit(RLIMIT_NOFILE, &limit);
}

// Runs body in a process without privilege while the system's table of open files counts as full:
// the kernel gives ENFILE to every unprivileged open then, and never to root, so the limit is lowered
// only for the moment of body's call, by this root process, and put back at once.
int WithTheSystemsFileTableFull(int (*body)()) {
  if (geteuid() != 0) return kCannotStage;
  const std::string limitFile = "/proc/sys/fs/file-max";
  const std::string saved = ReadFile(limitFile);
  const int limit = open(limitFile.c_str(), O_WRONLY | O_CLOEXEC);
  int ready[2], go[2], result[2];
  if (saved.empty() || limit < 0 || pipe(ready) != 0 || pipe(go) != 0 || pipe(result) != 0)
    return kCannotStage;
  const pid_t child = fork();
  if (child == 0) {
    alarm(10);
    char byte = WithoutPrivilege() ? 1 : 0;
    if (write(ready[1], &byte, 1) != 1 || byte == 0 || read(go[0], &byte, 1) != 1) _exit(1);
    byte = static_cast<char>(body());
    _exit(write(result[1], &byte, 1) == 1 ? 0 : 1);
  }
  close(result[1]);
  char byte = 0;
  int code = kCannotStage;
  if (read(ready[0], &byte, 1) == 1 && byte == 1 && write(limit, "1", 1) == 1) {
    if (write(go[1], &byte, 1) == 1 && read(result[0], &byte, 1) == 1)
      code = static_cast<unsigned char>(byte);
    if (pwrite(limit, saved.data(), saved.size(), 0) != static_cast<ssize_t>(saved.size())) code = -1;
  }
  close(go[1]);
  waitpid(child, nullptr, 0);
  close(limit);
  return code;
}

TEST_F(Files, HostErrorsBecomeDosCodes) {
  const struct {
    const char* cause;
    int (*run)();
    int code;
  } rows[] = {
      {"ENOENT: open a missing file", [] { return OpenCode("Top.dat"); }, 2},
      {"ENOENT: open in a missing directory", [] { return OpenCode("gone/Top.dat"); }, 3},
      {"ENOENT: create in a missing directory", [] { return CreateCode("gone/Top.dat"); }, 3},
      {"ENOTDIR: open below a plain file",
       [] {
         WriteFile("plain", "x");
         return OpenCode("plain/Top.dat");
       },
       3},
      {"ENOTDIR: create below a plain file",
       [] {
         WriteFile("plain", "x");
         return CreateCode("plain/Top.dat");
       },
       3},
      {"ENAMETOOLONG: open", [] { return OpenCode(std::string(300, 'n').c_str()); }, 3},
      {"ENAMETOOLONG: create", [] { return CreateCode(std::string(300, 'n').c_str()); }, 3},
      {"ELOOP: open a link to itself",
       [] {
         symlink("loop", "loop");
         return OpenCode("loop");
       },
       3},
      {"ELOOP: create through a link to itself",
       [] {
         symlink("loop", "loop");
         return CreateCode("loop/Top.dat");
       },
       3},
      {"EMFILE: open with every descriptor in use",
       [] {
         WriteFile("Top.dat", "abcd");
         NoMoreDescriptors();
         return OpenCode("Top.dat");
       },
       4},
      {"EMFILE: create with every descriptor in use",
       [] {
         NoMoreDescriptors();
         return CreateCode("Top.dat");
       },
       4},
      {"ENFILE: open with the system's table of open files full",
       [] {
         WriteFile("Top.dat", "abcd");
         return WithTheSystemsFileTableFull([] { return OpenCode("Top.dat"); });
       },
       4},
      {"EACCES: open a file the user may write but not read",
       [] {
         WriteFile("Top.dat", "abcd");
         chmod("Top.dat", 0200);
         return WithoutPrivilege() ? OpenCode("Top.dat") : kCannotStage;
       },
       5},
      {"EACCES: create in a directory the user may not write",
       [] {
         mkdir("locked", 0555);
         return WithoutPrivilege() ? CreateCode("locked/Top.dat") : kCannotStage;
       },
       5},
      {"EACCES: open through a directory the user may not search",
       [] {
         mkdir("closed", 0700);
         WriteFile("closed/Top.dat", "abcd");
         chmod("closed/Top.dat", 0666);
         chmod("closed", 0);
         const int code = WithoutPrivilege() ? OpenCode("closed/Top.dat") : kCannotStage;
         chmod("closed", 0700);  // for the owner to remove it
         return code;
       },
       5},
      {"EPERM: open an immutable file",
       [] {
         WriteFile("Top.dat", "abcd");
         const int fd = open("Top.dat", O_RDONLY);
         int flags = 0;
         if (ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) return kCannotStage;
         flags |= FS_IMMUTABLE_FL;
         if (ioctl(fd, FS_IOC_SETFLAGS, &flags) != 0) return kCannotStage;
         const int code = OpenCode("Top.dat");
         flags &= ~FS_IMMUTABLE_FL;
         ioctl(fd, FS_IOC_SETFLAGS, &flags);  // or the scratch directory could not be removed
         return code;
       },
       5},
      {"ETXTBSY: open the running program",
       [] {
         const int fd = open("/proc/self/exe", O_RDWR);
         if (fd >= 0 || errno != ETXTBSY) return kCannotStage;  // a kernel that allows it
         return OpenCode("/proc/self/exe");
       },
       5},
      {"EISDIR: read a handle on a directory", [] { return ReadCode(open(".", O_RDONLY | O_DIRECTORY)); }, 5},
      {"EBADF: read a closed descriptor",
       [] {
         const int fd = open("/dev/null", O_RDONLY);
         close(fd);
         return ReadCode(fd);
       },
       6},
      {"EBADF: write a descriptor open for reading only",
       [] { return WriteCode(open("/dev/null", O_RDONLY)); }, 6},
      {"EBADF: close a closed descriptor",
       [] {
         const int fd = open("/dev/null", O_RDONLY);
         close(fd);
         DosFile file{true, fd};
         FileClose(file);
         return static_cast<int>(TakeIoError());
       },
       6},
      {"EPIPE: write to a pipe nobody reads",
       [] {
         int ends[2];
         if (pipe(ends) != 0) return kCannotStage;
         close(ends[0]);
         std::signal(SIGPIPE, SIG_IGN);
         return WriteCode(ends[1]);
       },
       29},
      {"ENOTCONN: read a socket that is not connected",
       [] { return ReadCode(socket(AF_UNIX, SOCK_STREAM, 0)); }, 30},
      {"EFBIG: write at the file size limit",
       [] {
         std::signal(SIGXFSZ, SIG_IGN);
         const rlimit none = {0, RLIM_INFINITY};
         setrlimit(RLIMIT_FSIZE, &none);
         DosFile file{};
         FileCreate(file, "Top.dat");
         FileWrite(file, "abcd", 4);
         return static_cast<int>(TakeIoError());
       },
       101},
      {"ENOSPC: create on a file system without a free inode",
       [] { return PrivateMount("full", 0, "nr_inodes=1") ? CreateCode("full/Top.dat") : kCannotStage; },
       101},
      {"EROFS: create on a read-only file system",
       [] { return PrivateMount("ro", MS_RDONLY, nullptr) ? CreateCode("ro/Top.dat") : kCannotStage; }, 150},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.cause);
    for (const auto& entry : std::filesystem::directory_iterator(".")) std::filesystem::remove_all(entry);
    const int code = InChild(row.run);
    if (code == kCannotStage) {
      std::printf("not staged here: %s\n", row.cause);
      continue;
    }
    EXPECT_EQ(code, row.code);
  }
}

using RuntimeError = test::MachineTest;

TEST_F(RuntimeError, CheckIoWritesTheMessageAndExitsWithTheCodesLowByte) {
  SetVideoMode(0x03);
  // Column 35 and row 1 count from 1, so the message starts at text[0][34].
  ConsoleGoto(35, 1);
  DosFile file{};
  FileOpenExisting(file, "missing.dat");
  headless::Outcome outcome = Run([] { CheckIo(); });
  EXPECT_EQ(outcome.exitCode, 2);
  const std::string& text = headless::ErrorText();
  // 21 characters up to the address, four, a colon, four more, the full stop, then carriage return
  // and line feed: 21 + 4 + 1 + 4 + 1 + 2 = 33.
  ASSERT_EQ(text.size(), 33u) << text;
  EXPECT_EQ(text.substr(0, 21), "Runtime error 002 at ");
  EXPECT_EQ(text[25], ':');
  EXPECT_EQ(text.substr(30), ".\r\n");
  EXPECT_EQ(pc::machine.text[0][34].character, 'R') << "at the cursor";
}

TEST_F(RuntimeError, InGraphicsModeTheMessageIsDrawnInColourSevenAtTheTopLeft) {
  SetVideoMode(0x13);
  // Fills the screen with a colour the message doesn't use, so an untouched pixel can be told from
  // a drawn one.
  std::fill(FrameBuffer, FrameBuffer + kFrameBufferSize, 187);
  DosFile file{};
  // The handle is not open, so the read fails with 103 and the null buffer is not used.
  FileRead(file, nullptr, 1);
  EXPECT_EQ(Run([] { CheckIo(); }).exitCode, 103);
  // "R" in the first 8x8 cell, the rest of the row of cells beyond the message untouched.
  int ink = 0;
  for (int y = 0; y < 8; y++)
    for (int x = 0; x < 8; x++) {
      uint8_t p = test::Pixel(x, y);
      EXPECT_TRUE(p == 7 || p == 0);
      ink += p == 7;
    }
  EXPECT_GT(ink, 8);
  // 31 cells of 8 pixels cover x 0 to 247; pixel 319 lies in the last cell, 39.
  EXPECT_EQ(test::Pixel(319, 0), 187) << "31 characters stay within the 40-cell row";
  // The full stop is character 30 counting from 0, so its cell starts at x = 240. Ink or
  // background will do here, as long as the fill is gone.
  EXPECT_NE(test::Pixel(8 * 30 + 1, 5), 187) << "the full stop's cell was written";
}

TEST_F(RuntimeError, CtrlCWaitingInTheBufferEndsTheMessageSilentlyWith255) {
  headless::Press(0, {pc::key::kLeftCtrl, pc::key::kC});
  // Lets the key presses arrive before the error is raised, so Ctrl-C is already waiting when
  // CheckIo starts its message. The exit code is then 255 and not the file error's 2.
  WaitMs(10);
  DosFile file{};
  FileOpenExisting(file, "missing.dat");
  EXPECT_EQ(Run([] { CheckIo(); }).exitCode, 255);
  EXPECT_EQ(headless::ErrorText(), "");
}

}  // namespace
