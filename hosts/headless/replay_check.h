// A replay's file layer and its witness: gives the program the file results a recording holds (or,
// for a recording without them, those of an empty folder kept in memory), so a replay never touches
// the disk; notices where the program leaves the recording; and notes each game it plays.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/file_host.h"

namespace headless {

struct TimedFileEvent {
  uint64_t timeMs;
  pc::FileEvent event;
};

struct GameSummary {
  int level = 0;
  int score = 0;
  int food = 0;
  uint64_t startMs = 0;
  uint64_t lengthMs = 0;
  bool newTopScore = false;
  bool finished = false;  // the snake died; false when the program ended during the game
};

class ReplayCheck : public pc::FileHost {
 public:
  // With recordedFiles the results are the recording's (events, in order); without, the folder is
  // empty and in memory.
  ReplayCheck(std::vector<TimedFileEvent> events, bool recordedFiles);

  bool Answer(pc::FileEvent& event) override;
  void Took(const pc::FileEvent& event) override;

  // Called once, at the first operation that is not the recording's next one, with where and how;
  // it may throw to end the run. Afterwards an empty folder in memory answers: never the disk.
  std::function<void(const std::string& why)> onDiverge;
  // No more answers from now on: the player has taken over and the files are real.
  void StopAnswering() { answering_ = false; }

  // The game's state as the machine clock is about to move (the headless host's clock watcher).
  void Observe(uint64_t nowUs);
  // The run ended at endUs: a game still going is noted as unfinished.
  void Finish(uint64_t endUs);

  bool diverged() const { return !divergence_.empty(); }
  const std::string& divergence() const { return divergence_; }
  // The recorded results the replay never asked for.
  size_t unused() const { return events_.size() - next_; }
  const TimedFileEvent* nextUnused() const { return next_ < events_.size() ? &events_[next_] : nullptr; }
  const std::vector<GameSummary>& games() const { return games_; }
  // The best score in Top.dat as the program last read or wrote it; false when it never did.
  bool topScoreKnown() const { return topKnown_; }
  int32_t topScore() const { return top_; }

 private:
  bool AnswerFromMemory(pc::FileEvent& event);
  void EndGame(uint64_t nowUs, bool finished);

  std::vector<TimedFileEvent> events_;
  size_t next_ = 0;
  bool recordedFiles_;
  bool answering_ = true;
  std::string divergence_;

  // The empty folder, in memory: its files, and the one file open.
  std::map<std::string, std::string> files_;
  struct Open {
    bool open = false;
    bool creating = false;
    std::string name;
    std::string written;
    size_t at = 0;
  } open_;

  std::vector<GameSummary> games_;
  bool inGame_ = false;
  GameSummary current_;
  bool awaitingTop_ = false;  // a game has ended and the program has yet to read the best score
  bool topKnown_ = false;
  int32_t top_ = 0;
  bool writtenKnown_ = false;  // a best score written, in place once its file is closed
  int32_t written_ = 0;
};

}  // namespace headless
