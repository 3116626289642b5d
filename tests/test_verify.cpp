// Recordings as proofs: file results in the recording, replays that take them from there and write
// nothing, and korvo-headless --verify with its outcomes, limits and reports.
#include <filesystem>
#include <regex>

#include <gtest/gtest.h>

#include "headless_runs.h"
#include "hosts/headless/recording.h"
#include "hosts/headless/script.h"
#include "hosts/headless/sha256.h"
#include "support.h"

namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::WriteFile;

TEST(FileLines, EveryOperationReadsBackAsWritten) {
  struct Case {
    pc::FileOp op;
    std::string name, bytes;
    uint16_t count, error;
    const char* line;
  } cases[] = {
      {pc::FileOp::kOpen, "Top.dat", "", 0, 0, "5 file open Top.dat\n"},
      {pc::FileOp::kOpen, "Top.dat", "", 0, 2, "5 file open Top.dat error 2\n"},
      {pc::FileOp::kCreate, "Top.dat", "", 0, 5, "5 file create Top.dat error 5\n"},
      {pc::FileOp::kRead, "", std::string("\x10\x00\x00\xff", 4), 4, 0, "5 file read 4 100000FF\n"},
      {pc::FileOp::kRead, "", "\x01", 4, 100, "5 file read 4 01 error 100\n"},
      {pc::FileOp::kRead, "", "", 4, 100, "5 file read 4 error 100\n"},
      {pc::FileOp::kWrite, "", std::string("\x7e\0\0\0", 4), 4, 101, "5 file write 7E000000 error 101\n"},
      {pc::FileOp::kClose, "", "", 0, 150, "5 file close error 150\n"},
  };
  for (const Case& c : cases) {
    pc::FileEvent event;
    event.op = c.op;
    event.name = c.name;
    event.bytes = c.bytes;
    event.count = c.count;
    event.error = c.error;
    EXPECT_EQ(headless::FileLineText(5, event), c.line);
    std::vector<headless::ScriptLine> lines;
    std::string error;
    ASSERT_TRUE(headless::ParseScript(c.line, &lines, &error)) << c.line << error;
    ASSERT_EQ(lines.size(), 1u);
    const pc::FileEvent& back = lines[0].operation;
    EXPECT_EQ(lines[0].kind, headless::ScriptLine::kFile);
    EXPECT_TRUE(back.op == c.op && back.name == c.name && back.bytes == c.bytes && back.count == c.count &&
                back.error == c.error)
        << c.line;
  }
}

TEST(FileLines, BadOnesNameTheirLine) {
  for (const char* bad :
       {"file", "file open", "file open a b", "file read", "file read 4 123", "file read 2 AABBCC",
        "file read 70000", "file write", "file write XY", "file close now", "file close error 0",
        "file close error 70000", "file open Top.dat error", "file seek 4"}) {
    std::vector<headless::ScriptLine> lines;
    std::string error;
    EXPECT_FALSE(headless::ParseScript(std::string("# c\n10 ") + bad + "\n", &lines, &error)) << bad;
    EXPECT_EQ(error.rfind("line 2: ", 0), 0u) << bad << ": " << error;
  }
}

TEST(Sha256, KnownDigests) {
  EXPECT_EQ(headless::Sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(headless::Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // Two blocks, the padding in the second.
  EXPECT_EQ(headless::Sha256Hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
}

// A game that sets a record (the committed keys-only recording, played over a Top.dat of 9) made into
// a recording with its file results by korvo-headless --record.
class Proofs : public test::HeadlessRuns {
 protected:
  void SetUp() override {
    WriteFile(dir_ / "game.replay", ReadFile(fs::path(KORVO_SOURCE_DIR) / "docs/recordings/game.replay"));
    WriteFile(dir_ / "Top.dat", std::string("\x09\0\0\0", 4));
    const Result made =
        Shell("\"$KH\" --script game.replay --record proof.replay --screen made.png --speaker made.txt");
    ASSERT_EQ(made.status, 0) << made.err;
    ASSERT_EQ(ReadFile(dir_ / "Top.dat"), std::string("\x7e\0\0\0", 4)) << "the record of 126 was saved";
    fs::create_directory(dir_ / "empty");
  }
  std::string Proof() { return ReadFile(dir_ / "proof.replay"); }
  Result Verify(const std::string& text, const std::string& args = "") {
    WriteFile(dir_ / "check.replay", text);
    return Shell("\"$KH\" --verify check.replay " + args);
  }
};

TEST_F(Proofs, TheRecordingHoldsTheFileResultsAndReplaysAnywhereWithoutWriting) {
  const std::string proof = Proof();
  EXPECT_EQ(proof.rfind("# korvo recording 2, korvo ", 0), 0u) << proof;
  EXPECT_NE(proof.find(" file read 4 09000000\n"), std::string::npos) << proof;
  EXPECT_NE(proof.find(" file write 7E000000\n"), std::string::npos) << proof;
  // In an empty folder, and in one whose Top.dat holds a higher score: the same screen and sound as
  // the session over 9, and neither folder gets or loses a byte.
  fs::create_directory(dir_ / "player");
  WriteFile(dir_ / "player" / "Top.dat", std::string("\xf4\x01\0\0", 4));
  for (const char* folder : {"empty", "player"}) {
    const Result r = Shell(std::string("cd ") + folder +
                           " && \"$KH\" --script ../proof.replay --screen s.png --speaker s.txt");
    EXPECT_EQ(r.status, 0) << folder << ": " << r.err;
    EXPECT_EQ(ReadFile(dir_ / folder / "s.png"), ReadFile(dir_ / "made.png")) << folder;
    EXPECT_EQ(ReadFile(dir_ / folder / "s.txt"), ReadFile(dir_ / "made.txt")) << folder;
  }
  EXPECT_FALSE(fs::exists(dir_ / "empty" / "Top.dat"));
  EXPECT_EQ(ReadFile(dir_ / "player" / "Top.dat"), std::string("\xf4\x01\0\0", 4));
}

TEST_F(Proofs, AReplayThatLeavesItsFileResultsStopsThereAndSaysWhere) {
  // The first open failed: the program saves 99 at once where the recording reads.
  std::string tampered = std::regex_replace(Proof(), std::regex("20668 file open Top.dat\n"),
                                            "20668 file open Top.dat error 2\n");
  WriteFile(dir_ / "empty" / "t.replay", tampered);
  const Result r = Shell("cd empty && \"$KH\" --script t.replay");
  EXPECT_EQ(r.status, 124);
  EXPECT_NE(r.err.find("stopped: the replay left its recording: at "), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(dir_ / "empty" / "Top.dat"));
  // A recorded save the run never makes is said too.
  WriteFile(dir_ / "empty" / "t.replay",
            std::regex_replace(Proof(), std::regex("24914 exit 0\n"), "24914 file close\n24914 exit 0\n"));
  const Result unused = Shell("cd empty && \"$KH\" --script t.replay");
  EXPECT_EQ(unused.status, 0);
  EXPECT_NE(
      unused.err.find("the run ended without the recording's file operation at 24914 ms (closed the file)"),
      std::string::npos)
      << unused.err;
}

TEST_F(Proofs, VerifyGivesEachOutcome) {
  const std::string proof = Proof();
  const std::string cut = proof.substr(0, proof.rfind(" exit 0"));
  const std::string cutLine = cut.substr(0, cut.rfind('\n') + 1);
  struct Case {
    const char* what;
    std::string text;
    const char* says;
  } cases[] = {
      {"whole", proof, "check.replay: verified\n"},
      {"another top score read", std::regex_replace(proof, std::regex("read 4 09000000"), "read 4 7F000000"),
       "check.replay: differs: the replay ended without the recording's file operation at 21448 ms (opened "
       "Top.dat)\n"},
      {"another ending", std::regex_replace(proof, std::regex(" exit 0\n"), " exit 3\n"),
       "check.replay: differs: the recording ends with status 3 at 24914 ms; the replay ended with status 0 "
       "at 24914 ms\n"},
      {"a save that never came",
       std::regex_replace(proof, std::regex("24914 exit 0\n"), "24914 file close\n24914 exit 0\n"),
       "check.replay: differs: the replay ended without the recording's file operation at 24914 ms (closed "
       "the file)\n"},
      {"no ending line", cutLine,
       "check.replay: cut short: no ending line; the replay ended with status 0 at 24914 ms\n"},
      {"a bad line", proof + "99999 file seek\n", "check.replay: cannot be read: line "},
      {"another format", "# korvo recording 9, korvo 9.9\n",
       "check.replay: cannot be read: line 1: a recording of format 9"},
  };
  for (const Case& c : cases) {
    const Result r = Verify(c.text);
    EXPECT_EQ(r.out.rfind(c.says, 0), 0u) << c.what << ":\n" << r.out << r.err;
    EXPECT_EQ(r.status, std::string(c.what) == "whole" ? 0 : 1) << c.what;
  }
  EXPECT_FALSE(fs::exists(dir_ / "empty" / "Top.dat"));
}

TEST_F(Proofs, TheReportGivesTheGamesVersionsAndDigest) {
  const Result r = Verify(Proof());
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::string sha = Shell("sha256sum check.replay").out.substr(0, 64);
  EXPECT_EQ(r.out,
            "check.replay: verified\n"
            "  recorded by korvo 1.0.0 (format 2); checked by korvo-headless 1.0.0\n"
            "  sha256 " +
                sha +
                "\n"
                "  game 1: level 9, score 126, food 14, 19.914 s, new top score\n"
                "  top score at the end: 126\n"
                "  the replay ended with status 0 at 24914 ms\n");
  const Result json = Verify(Proof(), "--json");
  EXPECT_EQ(json.out,
            "{\"file\":\"check.replay\",\"outcome\":\"verified\",\"detail\":\"\",\"format\":2,"
            "\"recorded_by\":\"1.0.0\",\"checked_by\":\"1.0.0\",\"sha256\":\"" +
                sha +
                "\","
                "\"recorded_end\":{\"status\":0,\"at_ms\":24914},\"games\":[{\"level\":9,\"score\":126,"
                "\"food\":14,\"length_ms\":19914,\"new_top_score\":true,\"finished\":true}],"
                "\"top_score\":126,\"replay_end\":{\"status\":0,\"at_ms\":24914,\"stopped\":false}}\n");
}

TEST_F(Proofs, ManyFilesReportInTheirOrderAndTheStatusIsZeroOnlyWhenAllVerified) {
  WriteFile(dir_ / "bad.replay", "10 nokey down\n");
  fs::create_directory(dir_ / "folder.replay");
  Result r = Shell("\"$KH\" --verify proof.replay game.replay --jobs 2");
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  r = Shell(
      "\"$KH\" --verify proof.replay bad.replay missing.replay folder.replay game.replay --jobs 3 --json");
  EXPECT_EQ(r.status, 1);
  const std::regex outcome(R"re(\{"file":"([a-z.]+)","outcome":"([a-z ]+)","detail":"((?:[^"\\]|\\.)*)")re");
  std::vector<std::string> seen;
  for (std::sregex_iterator m(r.out.begin(), r.out.end(), outcome), end; m != end; ++m)
    seen.push_back((*m)[1].str() + ": " + (*m)[2].str() + ": " + (*m)[3].str());
  EXPECT_EQ(seen,
            (std::vector<std::string>{
                "proof.replay: verified: ", "bad.replay: cannot be read: line 1: unknown key \\\"nokey\\\"",
                "missing.replay: cannot be read: No such file or directory",
                "folder.replay: cannot be read: is a directory", "game.replay: verified: "}))
      << r.out;
  for (const char* bad : {"--verify", "--verify a --jobs 0", "--verify a --jobs", "--verify a --screen b.png",
                          "--json --script a", "--verify a --json --json"}) {
    r = Shell(std::string("\"$KH\" ") + bad);
    EXPECT_EQ(r.status, 2) << bad;
    EXPECT_NE(r.err.find("korvo-headless: "), std::string::npos) << bad;
  }
}

// A crafted recording that would run for hours ends as "exceeds a limit", and so does one that needs
// more memory than allowed; the other files of the run are checked as usual.
TEST_F(Proofs, ATimeLimitEndsACheckWithoutEndingTheRun) {
  // The program is kept busy for 24 hours of machine time: a key held down on the menu moves its bar
  // eleven times a second.
  WriteFile(dir_ / "long.replay", "100 down down\n86400000 down up\n86400000 exit 0\n");
  Result r = Shell("\"$KH\" --verify long.replay proof.replay --time-limit 1");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out.rfind("long.replay: exceeds a limit: the check took longer than 1 s\n", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("proof.replay: verified\n"), std::string::npos) << r.out;
}

TEST_F(Proofs, AMemoryLimitEndsACheckWithoutEndingTheRun) {
#if defined(__SANITIZE_ADDRESS__) || defined(KORVO_TEST_SANITIZED)
  GTEST_SKIP() << "the sanitizers' shadow memory leaves no room for an address-space limit";
#endif
  std::string many = "# korvo recording 2, korvo 1.0.0\n";
  for (int i = 0; i < 400000; i++) many += "10 file close\n";
  WriteFile(dir_ / "big.replay", many);
  const Result r = Shell("\"$KH\" --verify big.replay proof.replay --memory-limit 32");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out.rfind("big.replay: exceeds a limit: the check needed more than 32 MiB\n", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("\nproof.replay: "), std::string::npos) << "the next file is still checked: " << r.out;
}

}  // namespace
