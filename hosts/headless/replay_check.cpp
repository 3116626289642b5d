// The replay's file results and its notes of the games played (see replay_check.h).
#include "hosts/headless/replay_check.h"

#include <utility>

#include "game/game_state.h"
#include "hosts/headless/recording.h"
#include "platform/host.h"
#include "records/top_score.h"
#include "shell/settings.h"

namespace headless {
namespace {

using enum pc::DosError;

int32_t ScoreIn(const std::string& bytes) {
  uint32_t v = 0;
  for (size_t i = 0; i < 4; i++) v |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[i])) << (8 * i);
  return static_cast<int32_t>(v);
}

// The same operation as the program asks for it: the result is the recording's to give.
bool SameRequest(const pc::FileEvent& asked, const pc::FileEvent& recorded) {
  if (asked.op != recorded.op) return false;
  switch (asked.op) {
    case pc::FileOp::kOpen:
    case pc::FileOp::kCreate:
      return asked.name == recorded.name;
    case pc::FileOp::kRead:
      return asked.count == recorded.count;
    case pc::FileOp::kWrite:
      return asked.bytes == recorded.bytes;
    case pc::FileOp::kClose:
      return true;
  }
  return false;
}

}  // namespace

ReplayCheck::ReplayCheck(std::vector<TimedFileEvent> events, bool recordedFiles)
    : events_(std::move(events)), recordedFiles_(recordedFiles) {}

bool ReplayCheck::Answer(pc::FileEvent& event) {
  if (!answering_) return false;
  if (!recordedFiles_ || diverged()) return AnswerFromMemory(event);
  const uint64_t nowMs = HostNowUs() / 1000;
  const TimedFileEvent* recorded = nextUnused();
  if (recorded != nullptr && recorded->timeMs == nowMs && SameRequest(event, recorded->event)) {
    next_++;
    if (event.op == pc::FileOp::kRead) event.bytes = recorded->event.bytes;
    event.error = recorded->event.error;
    return true;
  }
  divergence_ = "at " + std::to_string(nowMs) + " ms the program " + DescribeFileEvent(event) +
                "; the recording " +
                (recorded == nullptr ? std::string("has no more file operations")
                                     : "says it " + DescribeFileEvent(recorded->event) + " at " +
                                           std::to_string(recorded->timeMs) + " ms");
  if (onDiverge) onDiverge(divergence_);
  return AnswerFromMemory(event);
}

bool ReplayCheck::AnswerFromMemory(pc::FileEvent& event) {
  switch (event.op) {
    case pc::FileOp::kOpen:
      if (files_.count(event.name) == 0) {
        event.error = kFileNotFound;
        break;
      }
      open_ = Open{true, false, event.name, {}, 0};
      break;
    case pc::FileOp::kCreate:
      open_ = Open{true, true, event.name, {}, 0};
      break;
    case pc::FileOp::kRead: {
      if (!open_.open) {
        event.error = kFileNotOpen;
        break;
      }
      const std::string& content = open_.creating ? open_.written : files_[open_.name];
      event.bytes = content.substr(std::min(open_.at, content.size()), event.count);
      open_.at += event.bytes.size();
      if (event.bytes.size() < event.count) event.error = kDiskReadError;
      break;
    }
    case pc::FileOp::kWrite: {
      if (!open_.open) {
        event.error = kFileNotOpen;
        break;
      }
      std::string& content = open_.creating ? open_.written : files_[open_.name];
      content.resize(std::max(content.size(), open_.at));
      content.replace(open_.at, event.bytes.size(), event.bytes);
      open_.at += event.bytes.size();
      break;
    }
    case pc::FileOp::kClose:
      if (!open_.open) {
        event.error = kFileNotOpen;
        break;
      }
      if (open_.creating) files_[open_.name] = open_.written;
      open_ = Open{};
      break;
  }
  return true;
}

void ReplayCheck::Took(const pc::FileEvent& event) {
  const bool ok = event.error == 0;
  switch (event.op) {
    case pc::FileOp::kOpen:
      // The game takes a file it cannot open for one without a score.
      if (!ok && awaitingTop_) {
        games_.back().newTopScore = games_.back().score > DefaultTopScore;
        awaitingTop_ = false;
      }
      break;
    case pc::FileOp::kRead: {
      const bool whole = ok && event.bytes.size() == 4;
      if (whole) {
        topKnown_ = true;
        top_ = ScoreIn(event.bytes);
      }
      if (awaitingTop_) {
        games_.back().newTopScore = games_.back().score > (whole ? ScoreIn(event.bytes) : DefaultTopScore);
        awaitingTop_ = false;
      }
      break;
    }
    case pc::FileOp::kCreate:
      writtenKnown_ = false;
      break;
    case pc::FileOp::kWrite:
      writtenKnown_ = ok && event.bytes.size() == 4;
      if (writtenKnown_) written_ = ScoreIn(event.bytes);
      break;
    case pc::FileOp::kClose:
      // A save counts once its file is closed, which puts it in place.
      if (ok && writtenKnown_) {
        topKnown_ = true;
        top_ = written_;
      }
      writtenKnown_ = false;
      break;
  }
}

void ReplayCheck::Observe(uint64_t nowUs) {
  const bool alive = SnakeState == "Alive";
  if (alive && !inGame_) {
    inGame_ = true;
    current_ = GameSummary{};
    current_.level = Level;
    current_.startMs = nowUs / 1000;
  }
  // The wait after the fatal move: the game is over, and what follows decides the best score.
  if (inGame_ && !alive) {
    EndGame(nowUs, true);
    awaitingTop_ = true;
  }
}

void ReplayCheck::Finish(uint64_t endUs) {
  if (inGame_) EndGame(endUs, false);
}

void ReplayCheck::EndGame(uint64_t nowUs, bool finished) {
  inGame_ = false;
  current_.score = Score;
  current_.food = (SnakeLength - StartSnakeLength) / 2;
  current_.finished = finished;
  current_.lengthMs = nowUs / 1000 - current_.startMs;
  games_.push_back(current_);
}

}  // namespace headless
