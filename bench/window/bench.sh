#!/usr/bin/env bash
# CPU use, wakeups, memory, start time and step timing of korvo, the real window program, under a
# private Xvfb display; several builds side by side in one run, one after the other on the same display.
#   bench/window/bench.sh [KORVO...]            (default: build/korvo)
#   MENU_S=20 GAME_S=30 WAIT_S=10 FIRST_PICTURE=build/bench/first_picture bench/window/bench.sh OLD/korvo build/korvo
# For each program: the time from its start to its first picture (first_picture), the process's CPU
# time (the run time of its threads, /proc/PID/task/*/schedstat) and the X server's while the menu
# waits, then while a game at level 9 runs with the snake steered in a square by xdotool, the peak
# resident memory (VmHWM) and the game's step periods from KORVO_TIMING_LOG; then the wakeups a second
# (voluntary context switches of every thread, /proc/PID/task/*/status) and the CPU on each screen that
# waits for a key: the menu, the window hidden just after a sound, Game Over, Top Score and the
# closing screen. Set SDL_RENDER_DRIVER to measure another renderer. Prints tables; nothing here passes
# or fails.
set -euo pipefail

menu_s=${MENU_S:-20}
game_s=${GAME_S:-30}
wait_s=${WAIT_S:-10}
first_picture=$(realpath "${FIRST_PICTURE:-build/bench/first_picture}")
[ $# -eq 0 ] && set -- build/korvo
programs=()
for p in "$@"; do programs+=("$(realpath "$p")"); done
work=$(mktemp -d /tmp/korvo-bench-XXXXXX)
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; wait 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
pids+=($xvfb)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n 1 "$work/display")"

# CPU time: "TID NANOSECONDS" for each thread of process $1 (the run time of /proc/PID/task/*/schedstat,
# finer than the 10 ms clock ticks of /proc/PID/stat), then the share of a core taken since such a list
# $2 was made, over $3 seconds (a thread started meanwhile counts from 0; one that ended is left out).
cpu_times() {
  local t
  for t in /proc/"$1"/task/*; do
    awk -v tid="${t##*/}" '{ print tid, $1 }' "$t/schedstat" 2>/dev/null || true
  done
}
cpu_since() {
  cpu_times "$1" | awk -v s="$3" 'NR == FNR { before[$1] = $2; next } { ns += $2 - before[$1] }
                                   END { printf "%.3f", 100 * ns / 1e9 / s }' "$2" -
}
# A step is a 54 ms wait; the log's machine times may put its length a microsecond either side.
is_step='function step(d) { return d >= 53990 && d <= 54010 }'
steps() { awk "$is_step"' step($2 - $1)' "$1" | wc -l; }
# "TID NAME SWITCHES" for each thread of process $1 (voluntary context switches: each is a sleep that
# ended in a wakeup).
switches() {
  local t name
  for t in /proc/"$1"/task/*; do
    name=$(tr -c 'A-Za-z0-9_.:\n-' _ <"$t/comm" 2>/dev/null) || continue
    [ "${t##*/}" = "$1" ] && name="main"
    awk -v tid="${t##*/}" -v name="$name" \
      '/^voluntary_ctxt_switches/ { print tid, name, $2 }' "$t/status" 2>/dev/null || true
  done
}
# Wakeups a second between two switches lists ($1 before, $2 after) over $3 seconds: the total, then
# each thread that woke (a thread started meanwhile counts from 0; one that ended meanwhile is lost).
rates() {
  awk -v s="$3" 'NR == FNR { before[$1] = $3; next }
                 { n = $3 - before[$1]; total += n; if (n > 0) by[$2] += n }
                 END { printf "%.1f", total / s; for (t in by) printf " %s:%.1f", t, by[t] / s; print "" }' "$1" "$2"
}
# Wakeups and CPU of process $1 over $2 seconds while it waits: "WAKEUPS/S CPU% (THREADS)".
idle() {
  local pid=$1 seconds=$2 cpu r
  switches "$pid" >"$run/sw-a"
  cpu_times "$pid" >"$run/cpu-a"
  sleep "$seconds"
  cpu=$(cpu_since "$pid" "$run/cpu-a" "$seconds")
  switches "$pid" >"$run/sw-b"
  r=$(rates "$run/sw-a" "$run/sw-b" "$seconds")
  echo "${r%% *} $cpu ${r#"${r%% *}"}"
}
stats() {  # median, 99th percentile, max of a column of numbers
  sort -n "$1" | awk '{ v[NR] = $1 } END { m = v[int((NR + 1) / 2)]; p = v[int(NR * 0.99 + 0.999)];
                       printf "%.3f / %.3f / %.3f", m, p, v[NR] }'
}

echo "renderer: ${SDL_RENDER_DRIVER:-default}; menu ${menu_s} s, game ${game_s} s, each waiting screen ${wait_s} s"
echo
table=$work/table
wakeups=$work/wakeups
{
  echo "| program | first picture | menu CPU | X server (menu) | game CPU | X server (game) | peak memory | steps | step period median / p99 / max | wait lateness median / p99 / max |"
  echo "|---|---|---|---|---|---|---|---|---|---|"
} >"$table"
{
  echo "| program | menu | game | hidden after a sound | Game Over | Top Score | closing screen |"
  echo "|---|---|---|---|---|---|---|"
} >"$wakeups"
threads=$work/threads
: >"$threads"
for korvo in "${programs[@]}"; do
  run=$work/run-${#pids[@]}
  mkdir -p "$run"
  log=$run/timing.log
  # The disk driver writing to /dev/null runs the audio callback and the synthesis at the real pace.
  # An empty settings folder: the defaults, whatever the machine's own settings say.
  # Recordings (where sessions are recorded) go to the scratch folder too.
  (cd "$run" && XDG_CONFIG_HOME="$run" XDG_STATE_HOME="$run/state" SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null KORVO_TIMING_LOG=$log \
     KORVO_SPEAKER_LOG="$run/speaker.log" \
     "$first_picture" 30 "$korvo" >"$run/first" 2>"$run/err" </dev/null)
  pid=$(sed -n 's/^pid: //p' "$run/first")
  pids+=($pid)
  first=$(sed -n 's/^first picture: //p' "$run/first")
  window=$(timeout 30 xdotool search --sync --name '^Korvo Snake$' | head -n 1)
  xdotool windowfocus --sync "$window"

  sleep 2  # start-up (renderer, audio) is not the menu's idle cost
  cpu_times "$xvfb" >"$run/x-a"
  read -r menu_wake menu_cpu menu_threads < <(idle "$pid" "$menu_s")
  menu_x=$(cpu_since "$xvfb" "$run/x-a" "$menu_s")

  # The game: right for 8 steps, up 16, then a square of 8-cell sides (left, down, right, up ...) clear
  # of the walls and of the first food, which is never eaten, so no sound or growth changes the steps.
  xdotool key Return
  start_ms=$(date +%s%3N)
  switches "$pid" >"$run/sw-a"
  cpu_times "$pid" >"$run/cpu-a"
  cpu_times "$xvfb" >"$run/x-a"
  turn_at=8
  turns=(Up Left Down Right)
  turn=0
  until [ $(($(date +%s%3N) - start_ms)) -ge $((game_s * 1000)) ]; do
    if [ "$(steps "$log")" -ge "$turn_at" ]; then
      xdotool key "${turns[turn % 4]}"
      [ "$turn" -eq 0 ] && turn_at=$((turn_at + 16)) || turn_at=$((turn_at + 8))
      turn=$((turn + 1))
    fi
    sleep 0.01
  done
  game_cpu=$(cpu_since "$pid" "$run/cpu-a" "$game_s") game_x=$(cpu_since "$xvfb" "$run/x-a" "$game_s")
  switches "$pid" >"$run/sw-b"
  game_threads=$(rates "$run/sw-a" "$run/sw-b" "$game_s")
  game_wake=${game_threads%% *} game_threads=${game_threads#* }
  kill -0 "$pid" 2>/dev/null || { echo "$korvo ended during the game" >&2; cat "$run/err" >&2; exit 1; }
  peak=$(awk '/^VmHWM/ { printf "%.1f MB", $2 / 1024 }' "/proc/$pid/status")
  alive=$(steps "$log")

  # The screens that wait for a key. Esc ends the game (no score, so no record): the buzz, then Game
  # Over, measured once the audio device has had its 3 s of silence and closed; Enter goes to the menu,
  # Down and Enter show the top score; Enter again, then Esc and Esc reach the closing screen.
  # Hidden (unmapped, as a minimised window is without a window manager) just after the buzz, while
  # the audio device is still open: the machine stands still; then back for Game Over.
  # The game takes Esc only while port 60h still shows it: one typed just after a turn key, taken from
  # the buffer a step later, goes unseen. The buzz (the game's first sound) tells it was taken.
  sleep 0.2
  for _ in 1 2 3; do
    xdotool key Escape
    sleep 0.5
    [ -s "$run/speaker.log" ] && break
  done
  [ -s "$run/speaker.log" ] || { echo "$korvo: the game did not end on Esc" >&2; exit 1; }
  sleep 0.5
  xdotool windowunmap "$window"
  sleep 1
  read -r away_wake away_cpu away_threads < <(idle "$pid" "$wait_s")
  xdotool windowmap --sync "$window"
  xdotool windowfocus --sync "$window"
  sleep 5
  read -r over_wake over_cpu over_threads < <(idle "$pid" "$wait_s")
  xdotool key Return
  sleep 1
  xdotool key Down
  sleep 0.3
  xdotool key Return
  sleep 2
  read -r top_wake top_cpu top_threads < <(idle "$pid" "$wait_s")
  xdotool key Return
  sleep 1
  xdotool key Escape
  sleep 0.3
  xdotool key Escape
  sleep 2
  read -r closing_wake closing_cpu closing_threads < <(idle "$pid" "$wait_s")
  kill -0 "$pid" 2>/dev/null || { echo "$korvo ended before its closing screen was measured" >&2; exit 1; }
  kill "$pid"
  for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done

  # Step period: from one step's return to the next, with no other wait between (a step is the wait
  # plus the step's work). Lateness: how long after its deadline a step's wait returned.
  awk "$is_step"' prev && step($2 - $1) && step(prevlen) { print ($3 - prev) / 1000 > "'"$run/period"'" }
       step($2 - $1) { print ($3 - $2) / 1000 > "'"$run/late"'" }
       { prev = $3; prevlen = $2 - $1 }' "$log"
  echo "| $korvo | $first | $menu_cpu % | $menu_x % | $game_cpu % | $game_x % | $peak | $alive ($turn turns) |" \
       "$(stats "$run/period") ms | $(stats "$run/late") ms |" >>"$table"
  echo "| $korvo | $menu_wake ($menu_cpu %) | $game_wake | $away_wake ($away_cpu %) | $over_wake ($over_cpu %) |" \
       "$top_wake ($top_cpu %) | $closing_wake ($closing_cpu %) |" >>"$wakeups"
  {
    echo "$korvo"
    echo "  menu: $menu_threads"
    echo "  game: $game_threads"
    echo "  hidden after a sound: $away_threads"
    echo "  Game Over: $over_threads"
    echo "  Top Score: $top_threads"
    echo "  closing screen: $closing_threads"
  } >>"$threads"
done
cat "$table"
echo
echo "Wakeups a second, all threads (and the CPU while the screen waits):"
echo
cat "$wakeups"
echo
echo "Wakeups a second by thread name:"
cat "$threads"
