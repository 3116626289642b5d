#!/usr/bin/env bash
# Measures korvo-headless --verify: files a second for many recordings of five minutes of play, on all
# cores and on two; how the cost of one check grows with the recording's length; and what a check's
# process costs next to the replay itself.
#   bench/verify/bench.sh KORVO_HEADLESS [FILES] [SCRATCH]
# FILES (default 10000) copies of a five-minute recording are written to SCRATCH (default a new
# folder under $TMPDIR, removed afterwards). The figures go to standard output.
set -euo pipefail
headless=${1:?usage: bench.sh KORVO_HEADLESS [FILES] [SCRATCH]}
count=${2:-10000}
work=${3:-$(mktemp -d "${TMPDIR:-/tmp}/korvo-verify-bench.XXXXXX")}
[ -n "${3:-}" ] || trap 'rm -rf "$work"' EXIT
mkdir -p "$work"
cores=$(nproc)

# A game of MINUTES minutes at level 9 (54 ms a step): the snake goes round a square of 20 cells a
# side, then Esc ends the game, Enter leaves Game Over and two Esc shut down. korvo-headless --record
# turns the script into a recording with its file results and ending.
make_recording() {  # make_recording MINUTES FILE
  awk -v minutes="$1" 'BEGIN {
    split("up left down right", keys, " ")
    print "500 enter press"
    start = 560; side = 20 * 54; end = start + minutes * 60000
    for (t = start + 19 * 54; t < end; t += side) print t, keys[(i++ % 4) + 1], "press"
    print end, "esc press 200"; print end + 3000, "enter press"
    print end + 4000, "esc press 200"; print end + 5000, "esc press 200"
  }' >"$work/game.script"
  (cd "$work" && "$headless" --script game.script --record "$2" >/dev/null)
  "$headless" --verify "$2" | head -n 1 | grep -q ': verified$' || { echo "bench.sh: $2 does not verify" >&2; exit 1; }
}

seconds() {  # seconds COMMAND...: wall time of the command, in seconds
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null || true
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }'
}

echo "korvo-headless --verify, $(date -u +%Y-%m-%d), $cores cores: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//')"

make_recording 5 "$work/five.replay"
mkdir -p "$work/many"
for i in $(seq 1 "$count"); do cp "$work/five.replay" "$work/many/$i.replay"; done
files=("$work"/many/*.replay)
for jobs in "$cores" 2; do
  s=$(seconds "$headless" --verify "${files[@]}" --jobs "$jobs")
  echo "$count five-minute recordings, --jobs $jobs: $s s, $(awk -v n="$count" -v s="$s" 'BEGIN { printf "%.0f", n / s }') files a second"
done

# One check at a time, so that each figure is one process and one replay.
echo "cost of one check by the recording's length (--jobs 1, the mean of $((count / 100 > 10 ? count / 100 : 10)) files):"
n=$((count / 100 > 10 ? count / 100 : 10))
for minutes in none 0 1 5 20 60; do
  if [ "$minutes" = none ]; then
    # A file refused at its first line: the process alone, no program run.
    printf 'x\n' >"$work/len.replay"
  elif [ "$minutes" = 0 ]; then
    # The shortest run there is: the program starts and the session ends at once. What it costs is the
    # process and the start of the program, with next to no replay.
    printf '# korvo recording 2, korvo 1.0.0\n# time 12:00:00.00\n10 exit 124\n' >"$work/len.replay"
  else
    make_recording "$minutes" "$work/len.replay"
  fi
  rm -rf "$work/len" && mkdir -p "$work/len"
  for i in $(seq 1 "$n"); do cp "$work/len.replay" "$work/len/$i.replay"; done
  s=$(seconds "$headless" --verify "$work"/len/*.replay --jobs 1)
  what="$minutes min of play"
  [ "$minutes" = none ] && what="a file refused at once"
  echo "  $what ($(wc -c <"$work/len.replay") bytes): $(awk -v n="$n" -v s="$s" 'BEGIN { printf "%.2f", 1000 * s / n }') ms a file"
done
