#!/usr/bin/env bash
# CPU use and step timing of korvo, the real window program, under a private Xvfb display.
#   bench/window/bench.sh [KORVO] [MENU_SECONDS] [GAME_SECONDS]
# Measures the process's CPU time (utime + stime from /proc/PID/stat) while the menu waits, then while
# a game at level 9 runs with the snake steered in a square by xdotool, and the game's step periods
# from KORVO_TIMING_LOG. Set SDL_RENDER_DRIVER=software to measure the software renderer. Prints a
# summary; nothing here passes or fails.
set -euo pipefail

korvo=$(realpath "${1:-build/korvo}")
menu_s=${2:-20}
game_s=${3:-30}
work=$(mktemp -d /tmp/korvo-bench-XXXXXX)
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; wait 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n 1 "$work/display")"

log=$work/timing.log
cd "$work"
# The disk driver writing to /dev/null runs the audio callback and the synthesis at the real pace.
XDG_STATE_HOME="$work/state" SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null KORVO_TIMING_LOG=$log "$korvo" >/dev/null 2>"$work/err" &
pid=$!
pids+=($pid)
window=$(timeout 30 xdotool search --sync --name '^Korvo Snake$' | head -n 1)
xdotool windowfocus --sync "$window"
tick=$(getconf CLK_TCK)
cpu_ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
percent() { awk -v t="$1" -v s="$2" -v hz="$tick" 'BEGIN { printf "%.2f", 100 * t / hz / s }'; }

sleep 2  # start-up (renderer, audio) is not the menu's idle cost
a=$(cpu_ticks); sleep "$menu_s"; b=$(cpu_ticks)
menu_cpu=$(percent $((b - a)) "$menu_s")

# The game: the steps are the 54 ms waits in the log. Right for 8 steps, up 16, then a square of
# 8-cell sides (left, down, right, up ...) clear of the walls and of the first food, which is never
# eaten, so no sound or growth changes the steps.
steps() { awk '$2 - $1 == 54000' "$log" | wc -l; }
xdotool key Return
start_ms=$(date +%s%3N)
a=$(cpu_ticks)
turn_at=8
turns=(Up Left Down Right)
turn=0
until [ $(( $(date +%s%3N) - start_ms )) -ge $((game_s * 1000)) ]; do
  if [ "$(steps)" -ge "$turn_at" ]; then
    xdotool key "${turns[turn % 4]}"
    [ "$turn" -eq 0 ] && turn_at=$((turn_at + 16)) || turn_at=$((turn_at + 8))
    turn=$((turn + 1))
  fi
  sleep 0.01
done
b=$(cpu_ticks)
game_cpu=$(percent $((b - a)) "$game_s")
kill -0 "$pid" 2>/dev/null || { echo "korvo ended during the game" >&2; cat "$work/err" >&2; exit 1; }
alive=$(awk '$2 - $1 == 54000' "$log" | wc -l)

# Step period: from one 54 ms wait's return to the next, with no other wait between (a step is the
# wait plus the step's work). Lateness: how long after its deadline a wait returned.
awk 'prev && $2 - $1 == 54000 && prevlen == 54000 { print ($3 - prev) / 1000 > "'"$work/period"'" }
     $2 - $1 == 54000 { print ($3 - $2) / 1000 > "'"$work/late"'" }
     { prev = $3; prevlen = $2 - $1 }' "$log"
stats() {  # median, 99th percentile, max of a column of numbers
  sort -n "$1" | awk '{ v[NR] = $1 } END { m = v[int((NR + 1) / 2)]; p = v[int(NR * 0.99 + 0.999)];
                       printf "median %.3f ms, p99 %.3f ms, max %.3f ms (%d)", m, p, v[NR], NR }'
}
echo "renderer: ${SDL_RENDER_DRIVER:-default}"
echo "menu idle CPU:   ${menu_cpu}% of one core over ${menu_s} s"
echo "game CPU:        ${game_cpu}% of one core over ${game_s} s (${alive} steps, ${turn} turns)"
echo "step period:     $(stats "$work/period")"
echo "wait lateness:   $(stats "$work/late")"
