// DOS files on the host: error codes, the pending error and its rules, run-time error messages.
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <csignal>
#include <fstream>

#include "support.h"

namespace {

using Files = test::MachineTest;

void WriteBytes(const char* path, std::string bytes) { std::ofstream(path, std::ios::binary) << bytes; }

std::string ReadBytes(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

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
  WriteBytes("short.dat", "ab");
  FileOpenExisting(file, "short.dat");
  buffer[2] = 0x77;
  FileRead(file, buffer, 4);
  EXPECT_EQ(TakeIoError(), 100);
  EXPECT_EQ(buffer[0], 'a');
  EXPECT_EQ(buffer[2], 0x77) << "what came stays; the rest is untouched";
  FileClose(file);
  FileClose(file);
  EXPECT_EQ(TakeIoError(), 103);
  EXPECT_EQ(TakeIoError(), 0) << "taking the error clears it";
}

TEST_F(Files, ReadOnlyFileIsAccessDeniedEvenForRoot) {
  WriteBytes("Top.dat", "abcd");
  chmod("Top.dat", 0444);
  DosFile file{};
  FileOpenExisting(file, "Top.dat");
  EXPECT_EQ(TakeIoError(), 5);
  FileCreate(file, "Top.dat");
  EXPECT_EQ(TakeIoError(), 5);
  EXPECT_EQ(ReadBytes("Top.dat"), "abcd");
}

TEST_F(Files, PendingErrorSurvivesSuccessIsReplacedByFailureAndSilencesTheConsole) {
  DosFile file{};
  FileOpenExisting(file, "missing.dat");
  FileCreate(file, "new.dat");
  FileWrite(file, "xyz", 3);
  FileClose(file);
  EXPECT_EQ(ReadBytes("new.dat"), "xyz") << "operations still run while an error is pending";
  ConsoleWrite("hidden");
  ConsoleWriteLine();
  EXPECT_EQ(pc::machine.text[0][0].character, ' ');
  EXPECT_EQ(pc::machine.cursorRow, 0);
  FileClose(file);
  EXPECT_EQ(TakeIoError(), 103) << "the last failure replaced the first";
}

TEST_F(Files, CreateReplacesTheOldFileOnlyWhenClosed) {
  WriteBytes("Top.dat", "old!");
  DosFile file{};
  FileCreate(file, "Top.dat");
  FileWrite(file, "new!", 4);
  EXPECT_EQ(ReadBytes("Top.dat"), "old!") << "until the close, the old file stands whole";
  FileClose(file);
  EXPECT_EQ(TakeIoError(), 0);
  EXPECT_EQ(ReadBytes("Top.dat"), "new!");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."), {}), 1) << "no temporary file left";
}

TEST_F(Files, ProcessKilledBeforeTheCloseLeavesTheOldFile) {
  WriteBytes("Top.dat", "old!");
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    DosFile file{};
    FileCreate(file, "Top.dat");
    FileWrite(file, "ne", 2);
    raise(SIGKILL);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(ReadBytes("Top.dat"), "old!");
}

TEST_F(Files, WriteBeyondTheSpaceLeftIsError101) {
  // A file size limit plays the full disk: the write stores fewer bytes than asked.
  struct rlimit old;
  getrlimit(RLIMIT_FSIZE, &old);
  auto previous = signal(SIGXFSZ, SIG_IGN);
  struct rlimit tiny = {2, old.rlim_max};
  setrlimit(RLIMIT_FSIZE, &tiny);
  DosFile file{};
  FileCreate(file, "Top.dat");
  FileWrite(file, "abcd", 4);
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, previous);
  EXPECT_EQ(TakeIoError(), 101);
  FileClose(file);
}

using RuntimeError = test::MachineTest;

TEST_F(RuntimeError, CheckIoWritesTheMessageAndExitsWithTheCodesLowByte) {
  SetVideoMode(0x03);
  ConsoleGoto(35, 1);
  DosFile file{};
  FileOpenExisting(file, "missing.dat");
  headless::Outcome outcome = Run([] { CheckIo(); });
  EXPECT_EQ(outcome.exitCode, 2);
  const std::string& text = headless::ErrorText();
  ASSERT_EQ(text.size(), 33u) << text;
  EXPECT_EQ(text.substr(0, 21), "Runtime error 002 at ");
  EXPECT_EQ(text[25], ':');
  EXPECT_EQ(text.substr(30), ".\r\n");
  EXPECT_EQ(pc::machine.text[0][34].character, 'R') << "at the cursor";
}

TEST_F(RuntimeError, InGraphicsModeTheMessageIsDrawnInColourSevenAtTheTopLeft) {
  SetVideoMode(0x13);
  std::fill(FrameBuffer, FrameBuffer + kFrameBufferSize, 187);
  DosFile file{};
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
  EXPECT_EQ(test::Pixel(319, 0), 187) << "31 characters stay within the 40-cell row";
  EXPECT_NE(test::Pixel(8 * 30 + 1, 5), 187) << "the full stop's cell was written";
}

TEST_F(RuntimeError, CtrlCWaitingInTheBufferEndsTheMessageSilentlyWith255) {
  headless::Press(0, {pc::key::kLeftCtrl, pc::key::kC});
  WaitMs(10);
  DosFile file{};
  FileOpenExisting(file, "missing.dat");
  EXPECT_EQ(Run([] { CheckIo(); }).exitCode, 255);
  EXPECT_EQ(headless::ErrorText(), "");
}

}  // namespace
