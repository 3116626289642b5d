// Recordings are input from strangers: each is read and replayed in a child process (a fork, so no
// new program is loaded) with limits on its processor time and address space, and a wall-clock
// deadline kept by the parent, so a crafted file costs one report, never a hang or a crash of the run.
#include "hosts/headless/verify_jobs.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

#include "hosts/headless/headless_replay.h"
#include "hosts/headless/read_bounded.h"
#include "hosts/headless/sha256.h"
#include "hosts/headless/verify.h"

namespace headless {
namespace {

// The longest recording read, as for --script.
constexpr size_t kMaxRecordingBytes = 64u << 20;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

uint64_t MonotonicMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000 + static_cast<uint64_t>(now.tv_nsec) / 1'000'000;
}

// The file's bytes, or false with why. Only a plain file is opened, and without blocking, so a FIFO
// or a device named as a recording cannot hang the check.
bool ReadRecordingFile(const std::string& path, std::string* text, std::string* why) {
  int fd;
  do fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    *why = std::strerror(errno);
    return false;
  }
  struct stat info;
  bool ok = fstat(fd, &info) == 0;
  if (!ok) *why = std::strerror(errno);
  if (ok && !S_ISREG(info.st_mode)) {
    *why = S_ISDIR(info.st_mode) ? "is a directory" : "is not a plain file";
    ok = false;
  }
  if (ok && static_cast<uint64_t>(info.st_size) > kMaxRecordingBytes) {
    *why = "longer than " + std::to_string(kMaxRecordingBytes >> 20) + " MiB";
    ok = false;
  }
  ok = ok && ReadBounded(fd, kMaxRecordingBytes, text, why);
  close(fd);
  return ok;
}

std::string Render(const VerifyReport& report, bool json) {
  return json ? ReportJson(report) : ReportText(report);
}

// A report made by the parent for a check that gave none of its own.
std::string ParentReport(const std::string& file, VerifyReport::Outcome outcome, const std::string& detail,
                         const std::string& version, bool json) {
  VerifyReport report;
  report.file = file;
  report.outcome = outcome;
  report.detail = detail;
  report.checkedBy = version;
  std::string text, why;
  if (ReadRecordingFile(file, &text, &why)) report.sha256 = Sha256Hex(text);
  return Render(report, json);
}

void WriteAll(int fd, const std::string& text) {
  for (size_t done = 0; done < text.size();) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

// The child: limits first, then the one check; its report goes to fd. The status says what it was.
enum ChildStatus { kChildVerified = 0, kChildOther = 1, kChildMemory = 3 };

[[noreturn]] void Child(const std::string& file, const VerifyOptions& options, const std::string& version,
                        int fd) {
  const rlimit cpu{options.timeLimitS, options.timeLimitS + 1};
  setrlimit(RLIMIT_CPU, &cpu);
  // The sanitizers' shadow memory is address space: under them only the time limit holds.
  if (!kSanitized) {
    const rlim_t bytes = static_cast<rlim_t>(options.memoryLimitMiB) << 20;
    const rlimit memory{bytes, bytes};
    setrlimit(RLIMIT_AS, &memory);
  }
  int status = kChildOther;
  try {
    VerifyReport report;
    std::string text, why;
    if (!ReadRecordingFile(file, &text, &why)) {
      report.outcome = VerifyReport::Outcome::kUnreadable;
      report.detail = why;
      report.checkedBy = version;
    } else {
      report = VerifyRecording(text, version, RunRecording);
    }
    report.file = file;
    WriteAll(fd, Render(report, options.json));
    if (report.outcome == VerifyReport::Outcome::kVerified) status = kChildVerified;
  } catch (const std::bad_alloc&) {
    status = kChildMemory;
  }
  _exit(status);
}

struct Job {
  size_t index;
  pid_t pid;
  int fd;
  std::string output;
  uint64_t deadlineMs;
  bool killed = false;
};

}  // namespace

int VerifyFiles(const VerifyOptions& options, const std::string& version) {
  long cores = sysconf(_SC_NPROCESSORS_ONLN);
  const size_t jobs = static_cast<size_t>(options.jobs > 0 ? options.jobs : cores > 0 ? cores : 1);
  const size_t count = options.files.size();
  std::vector<std::string> reports(count);
  std::vector<bool> done(count, false);
  bool allVerified = true;
  size_t next = 0, printed = 0;
  std::vector<Job> running;
  // Processor time is the child's own limit; the wall clock also counts a child that waits.
  const uint64_t wallLimitMs = 2000ull * options.timeLimitS + 1000;
  // One short check here first: what the libraries bind on first use (and the pages that brings in)
  // is then bound in every child from the start, instead of again in each.
  {
    const VerifyReport warm =
        VerifyRecording("# korvo recording 2, korvo 0\n10 exit 124\n", version, RunRecording);
    Render(warm, options.json);
  }
  std::fflush(stdout);

  // Reports are printed in the order of the files, each as soon as those before it are.
  auto settle = [&](size_t index, std::string report, bool verified) {
    allVerified = allVerified && verified;
    reports[index] = std::move(report);
    done[index] = true;
    for (; printed < count && done[printed]; printed++) {
      std::fputs(reports[printed].c_str(), stdout);
      std::string().swap(reports[printed]);
    }
    std::fflush(stdout);
  };
  auto finish = [&](const Job& job, int status) {
    const std::string& file = options.files[job.index];
    const bool exited = WIFEXITED(status);
    const int code = exited ? WEXITSTATUS(status) : -1;
    const int signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    if (exited && (code == kChildVerified || code == kChildOther) && !job.output.empty())
      return settle(job.index, job.output, code == kChildVerified);
    VerifyReport::Outcome outcome = VerifyReport::Outcome::kLimit;
    std::string detail;
    if (job.killed || signal == SIGXCPU) {
      detail = "the check took longer than " + std::to_string(options.timeLimitS) + " s";
    } else if (exited && code == kChildMemory) {
      detail = "the check needed more than " + std::to_string(options.memoryLimitMiB) + " MiB";
    } else {
      outcome = VerifyReport::Outcome::kUnreadable;
      detail = signal != 0 ? std::string("the check ended by signal ") + strsignal(signal)
                           : "the check ended with status " + std::to_string(code) + " and no report";
    }
    settle(job.index, ParentReport(file, outcome, detail, version, options.json), false);
  };

  while (printed < count) {
    while (running.size() < jobs && next < count) {
      int pipeFds[2];
      const pid_t pid = pipe2(pipeFds, O_CLOEXEC) == 0 ? fork() : -2;
      if (pid < 0 && !running.empty()) {
        // Out of descriptors or processes: try again when a check has ended.
        if (pid == -1) {
          close(pipeFds[0]);
          close(pipeFds[1]);
        }
        break;
      }
      if (pid == 0) {
        close(pipeFds[0]);
        Child(options.files[next], options, version, pipeFds[1]);
      }
      if (pid != -2) close(pipeFds[1]);
      if (pid < 0) {
        if (pid != -2) close(pipeFds[0]);
        settle(next,
               ParentReport(options.files[next], VerifyReport::Outcome::kLimit,
                            std::string("no process for the check: ") + std::strerror(errno), version,
                            options.json),
               false);
        next++;
        continue;
      }
      running.push_back({next, pid, pipeFds[0], {}, MonotonicMs() + wallLimitMs});
      next++;
    }
    if (running.empty()) continue;
    std::vector<pollfd> polls;
    for (const Job& job : running) polls.push_back({job.fd, POLLIN, 0});
    uint64_t nearest = UINT64_MAX;
    for (const Job& job : running) nearest = std::min(nearest, job.deadlineMs);
    const uint64_t now = MonotonicMs();
    const int timeout = nearest <= now ? 0 : static_cast<int>(std::min<uint64_t>(nearest - now, 1000));
    poll(polls.data(), polls.size(), timeout);
    for (size_t i = running.size(); i-- > 0;) {
      Job& job = running[i];
      bool ended = false;
      if (polls[i].revents != 0) {
        char chunk[65536];
        const ssize_t n = read(job.fd, chunk, sizeof chunk);
        if (n > 0)
          job.output.append(chunk, static_cast<size_t>(n));
        else if (n == 0 || errno != EINTR)
          ended = true;
      }
      if (!ended && !job.killed && MonotonicMs() >= job.deadlineMs) {
        kill(job.pid, SIGKILL);
        job.killed = true;
      }
      if (!ended) continue;
      int status = 0;
      while (waitpid(job.pid, &status, 0) < 0 && errno == EINTR) {
      }
      close(job.fd);
      finish(job, status);
      running.erase(running.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
  std::fflush(stdout);
  return allVerified ? 0 : 1;
}

}  // namespace headless
