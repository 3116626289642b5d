// The file layer's door for hosts: a file host sees what each operation gave the program, the disk's
// results included, and may answer instead of the disk; the game's own load and save then run on
// what it answers.
#include <gtest/gtest.h>

#include "platform/file_host.h"
#include "records/records_state.h"
#include "records/top_score.h"
#include "support.h"

namespace {

using test::ReadFile;
using test::WriteFile;

// Notes every operation; answers none, or all from a list.
struct Notes : pc::FileHost {
  std::vector<pc::FileEvent> seen;
  std::vector<pc::FileEvent> answers;  // used in order when not empty
  size_t next = 0;
  bool Answer(pc::FileEvent& event) override {
    if (next >= answers.size()) return false;
    event.bytes = event.op == pc::FileOp::kRead ? answers[next].bytes : event.bytes;
    event.error = answers[next++].error;
    return true;
  }
  void Took(const pc::FileEvent& event) override { seen.push_back(event); }
};

pc::FileEvent Result(pc::FileOp op, std::string bytes = {}, uint16_t error = 0) {
  pc::FileEvent e;
  e.op = op;
  e.bytes = std::move(bytes);
  e.error = error;
  return e;
}

class FileHost : public test::MachineTest {
 protected:
  void TearDown() override {
    pc::SetFileHost(nullptr);
    MachineTest::TearDown();
  }
  Notes notes_;
};

TEST_F(FileHost, SeesWhatTheDiskGaveTheProgram) {
  pc::SetFileHost(&notes_);
  WriteFile("Top.dat", std::string("\x2a\0", 2));  // two bytes: a short read
  LoadTopScore();
  EXPECT_EQ(TopScore, 99);
  ASSERT_GE(notes_.seen.size(), 6u);
  const auto& s = notes_.seen;
  EXPECT_TRUE(s[0].op == pc::FileOp::kOpen && s[0].name == "Top.dat" && s[0].error == 0);
  EXPECT_TRUE(s[1].op == pc::FileOp::kRead && s[1].count == 4 && s[1].bytes == std::string("\x2a\0", 2) &&
              s[1].error == 100);
  EXPECT_TRUE(s[2].op == pc::FileOp::kClose && s[2].error == 0);
  // The unreadable file is saved again with 99 at once.
  EXPECT_TRUE(s[3].op == pc::FileOp::kCreate && s[3].error == 0);
  EXPECT_TRUE(s[4].op == pc::FileOp::kWrite && s[4].bytes == std::string("\x63\0\0\0", 4));
  EXPECT_EQ(ReadFile("Top.dat"), std::string("\x63\0\0\0", 4));
}

TEST_F(FileHost, AnswersInsteadOfTheDisk) {
  struct Case {
    const char* what;
    std::vector<pc::FileEvent> answers;
    int32_t top;
    int exitCode;  // -1: the load returns
  } cases[] = {
      {"a score read",
       {Result(pc::FileOp::kOpen), Result(pc::FileOp::kRead, "\x10\0\0\0"), Result(pc::FileOp::kClose)},
       16,
       -1},
      // More bytes than asked for are cut to the count.
      {"too many bytes",
       {Result(pc::FileOp::kOpen), Result(pc::FileOp::kRead, "\x11\0\0\0\x7f\x7f"),
        Result(pc::FileOp::kClose)},
       17,
       -1},
      // No file, and its save refused: run-time error 5.
      {"a refused save", {Result(pc::FileOp::kOpen, {}, 2), Result(pc::FileOp::kCreate, {}, 5)}, 99, 5},
      // A save whose close fails on a write-protected disk.
      {"a failed close",
       {Result(pc::FileOp::kOpen, {}, 2), Result(pc::FileOp::kCreate), Result(pc::FileOp::kWrite),
        Result(pc::FileOp::kClose, {}, 150)},
       99,
       150},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    headless::Start();
    StartPlatform();
    notes_ = Notes{};
    notes_.answers = c.answers;
    pc::SetFileHost(&notes_);
    WriteFile("Top.dat", std::string("\x05\0\0\0", 4));  // the disk's, never read
    const headless::Outcome outcome = Run([] { LoadTopScore(); });
    EXPECT_EQ(outcome.exitCode, c.exitCode < 0 ? 0 : c.exitCode);
    EXPECT_EQ(TopScore, c.top);
    EXPECT_EQ(notes_.next, c.answers.size()) << "every answer asked for";
    EXPECT_EQ(notes_.seen.size(), c.answers.size());
    EXPECT_EQ(ReadFile("Top.dat"), std::string("\x05\0\0\0", 4)) << "the disk is untouched";
  }
}

}  // namespace
