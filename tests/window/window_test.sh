#!/usr/bin/env bash
# End-to-end tests of korvo, the real binary, in a private Xvfb display with real key events.
#   window_test.sh CASE KORVO KORVO_HEADLESS WINDOW_MATCH FAREWELLS [BUILD_DIR]
# CASE: game-in-window, endings, lost-display, away, host-keys, mouse, pad, recordings, integer-scaling,
#       no-display, arguments, install; corpus DIR (not a test: it plays the sessions whose recordings
#       seed tests/recordings/ and writes them to DIR).
set -uo pipefail

name=$1 korvo=$2 headless=$3 match=$4 farewells=$5 build=${6:-}
work=$(mktemp -d /tmp/korvo-window-test-XXXXXX)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  for f in korvo.err xvfb.log; do [ -s "$work/$f" ] && sed "s/^/  $f: /" "$work/$f" >&2; done
  # What the failing case left, for a look afterwards.
  rm -rf "/tmp/korvo-window-test-$name-failed" && cp -r "$work" "/tmp/korvo-window-test-$name-failed" 2>/dev/null &&
    echo "  its files: /tmp/korvo-window-test-$name-failed" >&2
  exit 1
}

# A display number that is free right now, chosen by Xvfb itself.
# The file goes first: a display started again could otherwise be read from the last one's number
# before the new server's start empties the file.
start_display() {
  rm -f "$work/display"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do grep -qx '[0-9][0-9]*' "$work/display" 2>/dev/null && break; sleep 0.1; done
  grep -qx '[0-9][0-9]*' "$work/display" 2>/dev/null || fail "Xvfb did not start"
  xvfb_pid=${pids[-1]}
  export DISPLAY=":$(head -n 1 "$work/display")"
}

# Starts korvo in $work/window with the given arguments, waits for its window; sets korvo_pid and
# window. Its recordings go to $work/state/korvo/replays, its frame and speaker logs to $work.
start_korvo() {
  mkdir -p "$work/window"
  # The disk driver writes the sound as it is played: 32-bit floats, one channel, 48 kHz.
  (cd "$work/window" && XDG_STATE_HOME="$work/state" SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/audio.raw" \
     KORVO_FRAME_LOG="$work/frames.log" KORVO_SPEAKER_LOG="$work/speaker-window.txt" \
     exec "$korvo" "$@" >"${korvo_stdout:-$work/korvo.out}" 2>"$work/korvo.err" </dev/null 7>&-) &
  korvo_pid=$!
  pids+=($korvo_pid)
  window=$(timeout 30 xdotool search --sync --name "^Korvo Snake${title_suffix:-}\$" | head -n 1)
  [ -n "$window" ] || fail "no window appeared"
  timeout 10 xdotool windowfocus --sync "$window" || fail "could not focus the window"
}

# Waits up to $2 seconds for process $1 to end; sets status.
wait_exit() {
  for _ in $(seq $(($2 * 10))); do kill -0 "$1" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$1" 2>/dev/null && fail "korvo still running after $2 s"
  wait "$1"
  status=$?
}

# The headless host's screen after a script: $1 script text, $2 PNG; more options may follow.
headless_screen() {
  local script=$1 png=$2
  shift 2
  mkdir -p "$work/headless"
  (cd "$work/headless" && printf '%s\n' "$script" | "$headless" --script - --screen "$png" "$@" >/dev/null 2>&1)
  [ -s "$png" ] || fail "korvo-headless made no $png"
}

shows() {  # shows REFERENCE.png SECONDS [window_match options]
  local ref=$1 seconds=$2
  shift 2
  "$match" "$window" "$ref" "$seconds" --save "$work/last-shot.png" "$@" ||
    { cp "$work/last-shot.png" "/tmp/korvo-window-test-$name-last-shot.png" 2>/dev/null; \
      fail "the window did not show $(basename "$ref") (last shot: /tmp/korvo-window-test-$name-last-shot.png)"; }
}

case $name in
game-in-window)
  # The same moments on the headless host: the menu, the Game Over screen after a game that turns up
  # and left and runs into the wall without eating, and the closing screen after Esc, Esc.
  headless_screen "300 end" "$work/menu.png"
  headless_screen "500 enter press
600 up press
700 left press
6000 end" "$work/over.png"
  headless_screen "500 esc press
700 esc press
3000 end" "$work/closing.png" --text "$work/closing.txt"

  start_display
  start_korvo
  shows "$work/menu.png" 30
  # The window's class is the desktop id, and it carries the 64x64 icon.
  class=$(xprop -id "$window" WM_CLASS)
  [[ $class == *'"net.korvosnake.korvo"'* ]] || fail "class: $class"
  icon=$(xprop -id "$window" _NET_WM_ICON)
  [[ $icon == *'Icon (64 x 64)'* ]] || fail "no 64x64 window icon: ${icon:0:200}"
  if [ "${SDL_RENDER_DRIVER:-}" = opengl ]; then
    grep -q '_dri\.so' "/proc/$korvo_pid/maps" || fail "SDL_RENDER_DRIVER=opengl, but no OpenGL driver loaded"
  fi
  # A wider window: the picture is drawn again, centred between black bars, still 4:3.
  xdotool windowsize "$window" 1100 700
  shows "$work/menu.png" 15
  # Back to the start size, where the 640x400 text screen is also compared (below 2x, as 933x700
  # would make it, narrow text pixels may be all seam).
  xdotool windowsize "$window" 960 720
  shows "$work/menu.png" 15
  # Keys typed together wait in the BIOS buffer: Enter starts the game, whose first two steps take
  # Up and Left, so the snake never reaches the first food, whatever the timing.
  xdotool key --delay 40 Return Up Left
  shows "$work/over.png" 30
  xdotool key Escape
  shows "$work/menu.png" 15
  xdotool key --delay 40 Escape Escape
  # The red title row and the empty row below it; the farewell on row 3 depends on the time of day.
  shows "$work/closing.png" 15 --rows 0 31
  sleep 0.5
  kill -0 "$korvo_pid" 2>/dev/null || fail "the closing screen did not wait for a key"
  xdotool key space
  wait_exit "$korvo_pid" 15
  [ "$status" -eq 0 ] || fail "exit status $status after Shut Down, wanted 0"
  # The closing text on standard output: no colours (not a terminal), the title row as on the headless
  # host, and one of the farewells.
  [ "$(sed -n 1,2p "$work/korvo.out")" = "$(sed -n 1,2p "$work/closing.txt")" ] ||
    fail "closing text differs: $(head -c 300 "$work/korvo.out")"
  grep -q $'\x1b' "$work/korvo.out" && fail "colour escapes on a non-terminal"
  grep -qxF -- "$(sed -n 3p "$work/korvo.out")" "$farewells" || fail "row 3 is no farewell: $(sed -n 3p "$work/korvo.out")"
  [ -s "$work/window/Top.dat" ] || fail "no Top.dat in the working directory after a game"
  # The only sound of the run is the loss buzz (a fast run of 1 ms tones, about an eighth of a second on
  # the headless host): one stretch of sound of about that length, at a moderate level. (The device
  # sleeps after a few seconds of silence, and the disk driver starts its file anew when it wakes.)
  # On a loaded machine an audio callback that comes late finds the first tones already due and plays
  # them cut short, so the stretch may be shorter than the buzz, never much longer.
  sound=$(od -An -v -f "$work/audio.raw" | tr -s ' ' '\n' | awk -v rate=48000 '
    $1 != "" { n++; v = $1 < 0 ? -$1 : $1; if (v > peak) peak = v
               if (v > 0.01) { if (!first) first = n; last = n } }
    END { printf "%d %.3f %.3f %.3f", n, first / rate, (last - first) / rate, peak }')
  read -r samples start length peak <<<"$sound"
  buzz=$(cd "$work/headless" && printf '500 enter press\n600 up press\n700 left press\n6000 end\n' |
         "$headless" --script - --speaker "$work/speaker.txt" >/dev/null 2>&1
         awk 'NR == 1 { first = $1 } { last = $1 } END { printf "%.3f", (last - first) / 1000 }' "$work/speaker.txt")
  awk -v s="$start" -v l="$length" -v p="$peak" -v b="$buzz" \
    'BEGIN { exit !(s > 0 && l > b / 2 && l < b + 0.08 && p > 0.05 && p < 0.5) }' ||
    fail "sound: $samples samples, sound from $start s for $length s (the buzz lasts $buzz s), peak $peak"
  echo "sound from $start s for $length s (the buzz lasts $buzz s on the headless host), peak $peak"
  ;;

endings)
  # SIGTERM, SIGINT, SIGHUP and the window's close button end the program at once with 255, from the
  # menu's idle wait; closing the window on the closing screen is a normal end.
  start_display
  headless_screen "300 end" "$work/menu.png"
  for how in TERM INT HUP close; do
    start_korvo
    shows "$work/menu.png" 30
    if [ "$how" = close ]; then "$match" --close "$window" || fail "could not send the close message"
    else kill -s "$how" "$korvo_pid"; fi
    wait_exit "$korvo_pid" 3
    [ "$status" -eq 255 ] || fail "exit status $status after $how, wanted 255"
    [ -s "$work/korvo.out" ] && fail "text on standard output after $how in graphics mode"
    # The session's recording says how it ended, and its replay ends the same way.
    rm -rf "$work/state"
    start_korvo --record "$work/$how.replay"
    shows "$work/menu.png" 30
    xdotool key Down
    sleep 0.3
    if [ "$how" = close ]; then "$match" --close "$window" || fail "could not send the close message"
    else kill -s "$how" "$korvo_pid"; fi
    wait_exit "$korvo_pid" 3
    [ "$(tail -n 2 "$work/$how.replay" | cut -d' ' -f2-)" = "$(printf 'close\nexit 255')" ] ||
      fail "the recording after $how ends: $(tail -n 2 "$work/$how.replay")"
    (cd "$work" && "$headless" --script "$how.replay" >/dev/null 2>&1)
    status=$?
    [ "$status" -eq 255 ] || fail "the recording after $how replays to $status, wanted 255"
  done
  # A crash of the host (here SIGSEGV, and SIGKILL) leaves the recording whole up to its last key: it
  # replays up to there and stops as a script that ran out.
  for how in SEGV KILL; do
    start_korvo --record "$work/crash.replay"
    shows "$work/menu.png" 30
    xdotool key Return
    sleep 0.3
    xdotool key --delay 30 Up Left
    sleep 0.2
    kill -s "$how" "$korvo_pid"
    wait_exit "$korvo_pid" 3
    [ "$(grep -c ' down$' "$work/crash.replay")" -eq 3 ] && [ "$(grep -c ' up$' "$work/crash.replay")" -eq 3 ] ||
      fail "the recording after SIG$how lacks keys: $(cat "$work/crash.replay")"
    (cd "$work" && "$headless" --script crash.replay >/dev/null 2>"$work/crash.err")
    status=$?
    [ "$status" -eq 124 ] || fail "the recording after SIG$how replays to $status: $(cat "$work/crash.err")"
  done
  headless_screen "500 esc press
700 esc press
3000 end" "$work/closing.png"
  start_korvo
  xdotool key --delay 40 Escape Escape
  shows "$work/closing.png" 15 --rows 0 31
  "$match" --close "$window"
  wait_exit "$korvo_pid" 3
  [ "$status" -eq 0 ] || fail "exit status $status after closing the window on the closing screen"
  # Standard output whose reader is gone (korvo | head -c0): the closing text cannot be written, and
  # nothing else changes: the closing screen waits for a key, the status is the program's own.
  mkfifo "$work/stdout.pipe"
  exec 7<>"$work/stdout.pipe"
  korvo_stdout=$work/stdout.pipe start_korvo
  exec 7>&-
  xdotool key --delay 40 Escape Escape
  shows "$work/closing.png" 15 --rows 0 31
  sleep 0.5
  kill -0 "$korvo_pid" 2>/dev/null || fail "with standard output gone the closing screen did not wait"
  xdotool key space
  wait_exit "$korvo_pid" 15
  [ "$status" -eq 0 ] || fail "exit status $status with standard output gone, wanted 0"
  # Ctrl+Pause and Ctrl+Scroll Lock are the PC's Ctrl-Break: the menu takes no notice, and the closing
  # screen's first console write acts on it ("^C", 255), as DOS does.
  for chord in ctrl+Pause ctrl+Scroll_Lock; do
    start_korvo
    shows "$work/menu.png" 30
    xdotool key "$chord"
    sleep 0.3
    xdotool key --delay 40 Escape Escape
    wait_exit "$korvo_pid" 10
    [ "$status" -eq 255 ] || fail "exit status $status after $chord and Shut Down, wanted 255"
    grep -q '^^C$' "$work/korvo.err" || fail "no ^C on standard error after $chord"
  done
  ;;

away)
  # A game left in a window that is away stands still: Enter starts a game whose snake would run into
  # the wall within two seconds, the window goes away at once for six, and when it comes back the
  # game is still on (Enter pauses it, where on the Game Over screen it would go to the menu), then
  # goes on and ends. Without a window manager here, unmapping the window is what minimising does.
  headless_screen "300 end" "$work/menu.png"
  headless_screen "500 enter press
800 end" "$work/field.png"
  headless_screen "500 enter press
6000 end" "$work/over.png"
  start_display
  start_korvo
  shows "$work/menu.png" 30
  xdotool key Return windowunmap "$window"
  sleep 6
  kill -0 "$korvo_pid" 2>/dev/null || fail "korvo ended while away"
  xdotool windowmap --sync "$window"
  timeout 10 xdotool windowfocus --sync "$window" || fail "could not focus the window again"
  xdotool key Return
  # The field's top border row: a game (paused) is on the screen, not Game Over nor the menu.
  shows "$work/field.png" 10 --rows 29 32
  sleep 1
  shows "$work/field.png" 5 --rows 29 32
  xdotool key space
  shows "$work/over.png" 15
  # With pause_on_focus_loss, a window that only lost the focus stands still too.
  kill "$korvo_pid"
  wait_exit "$korvo_pid" 5
  mkdir -p "$work/config/korvo"
  printf '[away]\npause_on_focus_loss = true\n' >"$work/config/korvo/korvo.toml"
  export XDG_CONFIG_HOME="$work/config"
  root=$(xwininfo -root | sed -n 's/.*Window id: \(0x[0-9a-f]*\).*/\1/p')
  start_korvo
  shows "$work/menu.png" 30
  xdotool key Return windowfocus "$root"
  sleep 5
  timeout 10 xdotool windowfocus --sync "$window" || fail "could not focus the window again"
  xdotool key Return
  shows "$work/field.png" 10 --rows 29 32
  ;;

host-keys)
  # Settings bind S to Down and hold one wrong entry, which is reported while the game
  # starts; F12 saves the screen where the pictures go, F10 mutes: the game's buzz then writes only
  # silence. None of these keys reaches the game.
  headless_screen "300 end" "$work/menu.png"
  headless_screen "500 enter press
600 up press
700 left press
6000 end" "$work/over.png"
  mkdir -p "$work/config/korvo" "$work/pictures"
  headless_screen "300 down press
600 end" "$work/menu-top-score.png"
  printf '[window]\nscaling = "round"\n[keys]\nS = "Down"\n' >"$work/config/korvo/korvo.toml"
  export XDG_CONFIG_HOME="$work/config" XDG_PICTURES_DIR="$work/pictures"
  start_display
  start_korvo
  shows "$work/menu.png" 30
  grep -q "korvo.toml:2: window.scaling must be \"sharp\" or \"integer\"" "$work/korvo.err" ||
    fail "no message for the wrong setting: $(cat "$work/korvo.err")"
  xdotool key F12
  for _ in $(seq 50); do [ -s "$work/korvo.out" ] && break; sleep 0.1; done
  shot=$(sed -n 's/^korvo: screenshot saved as //p' "$work/korvo.out")
  [[ $shot == "$work/pictures/korvo/"*.png ]] || fail "screenshot message: $(cat "$work/korvo.out")"
  cmp -s "$shot" "$work/menu.png" || fail "the screenshot is not the menu's 320x200 screen"
  # The screenshot alone: no temporary file (they start with a dot) left beside it.
  [ "$(ls -A "$work/pictures/korvo" | wc -l)" -eq 1 ] || fail "a partial screenshot was left: $(ls -A "$work/pictures/korvo")"
  xdotool key s
  shows "$work/menu-top-score.png" 15
  xdotool key Up F10
  xdotool key --delay 40 Return Up Left
  shows "$work/over.png" 30
  read -r samples peak < <(od -An -v -f "$work/audio.raw" | tr -s ' ' '\n' |
         awk '$1 != "" { n++; v = $1 < 0 ? -$1 : $1; if (v > p) p = v } END { printf "%d %g", n, p }')
  # At least the buzz's eighth of a second was played, all of it silent.
  [ "$samples" -gt 4800 ] && [ "$peak" = 0 ] || fail "sound while muted: $samples samples, peak $peak"
  xdotool key Escape
  shows "$work/menu.png" 15
  ;;

mouse)
  # The picture's own keys under the mouse, as on the page: the centre key is Up, the left soft key
  # Enter (on Sound: the sound goes off), a held key looks pressed, the right soft key is Esc (Shut
  # Down, then the closing screen).
  # The window opens at 960x720: a picture pixel is 3 x 3.6 window pixels.
  headless_screen "300 end" "$work/menu.png"
  headless_screen "300 up press
600 end" "$work/menu-up.png"
  headless_screen "300 up press
600 enter press
900 end" "$work/sound-off.png"
  headless_screen "300 up press
600 enter press
900 esc press
1200 esc press
3000 end" "$work/closing.png"
  start_display
  start_korvo
  shows "$work/menu.png" 30
  xdotool mousemove --window "$window" 480 605 click 1   # the centre key at (160, 168)
  shows "$work/menu-up.png" 15
  xdotool mousemove --window "$window" 225 583 click 1   # the left soft key at (75, 162)
  shows "$work/sound-off.png" 15
  # Held down, a key looks pressed (drawn over the picture, so the keys' rows differ from every screen
  # of the machine) until it is let go; meanwhile Up repeats on the menu, which stays the menu.
  xdotool mousemove --window "$window" 480 605 mousedown 1
  sleep 0.3
  "$match" "$window" "$work/menu.png" 1 --rows 151 184 >/dev/null 2>&1 && fail "the held centre key does not look pressed"
  xdotool mouseup 1
  shows "$work/menu.png" 15 --rows 151 184
  xdotool mousemove --window "$window" 732 583 click 1   # the right soft key at (244, 162): Shut Down
  sleep 0.3
  xdotool mousemove --window "$window" 732 583 click 1
  shows "$work/closing.png" 15 --rows 0 31
  ;;

pad)
  # A virtual game controller, driven through the test hook: the d-pad and the left stick move the menu
  # bar, A starts a game, Start pauses it (the snake, which would run into the wall within two
  # seconds, is still there after three), B ends the pause and the game, B again leaves Game Over. The
  # pad then goes away and comes back, and still steers.
  headless_screen "300 end" "$work/menu.png"
  headless_screen "300 down press
600 end" "$work/menu-1.png"
  headless_screen "300 down press
600 down press
900 end" "$work/menu-2.png"
  headless_screen "500 enter press
800 end" "$work/field.png"
  headless_screen "500 enter press
6000 end" "$work/over.png"
  : >"$work/pad.txt"
  export KORVO_TEST_PAD="$work/pad.txt"
  # One line at a time: a press and its release read in the same pump would leave the pad unchanged.
  pad() { for line in "$@"; do printf '%s\n' "$line" >>"$work/pad.txt"; sleep 0.15; done; }
  start_display
  start_korvo
  shows "$work/menu.png" 30
  pad attach
  pad "button dpdown 1" "button dpdown 0"
  shows "$work/menu-1.png" 10
  pad "axis lefty 32767" "axis lefty 0"
  shows "$work/menu-2.png" 10
  pad "button dpup 1" "button dpup 0" "button dpup 1" "button dpup 0"
  shows "$work/menu.png" 10
  pad "button a 1" "button a 0" "button start 1" "button start 0"
  shows "$work/field.png" 10 --rows 29 32
  sleep 3
  shows "$work/field.png" 5 --rows 29 32
  pad "button b 1" "button b 0"
  shows "$work/over.png" 10
  pad "button b 1" "button b 0"
  shows "$work/menu.png" 10
  pad detach
  sleep 0.3
  pad attach
  pad "axis lefty 32767" "axis lefty 0"
  shows "$work/menu-1.png" 10
  grep -q 'test pad' "$work/korvo.err" && fail "test pad: $(cat "$work/korvo.err")"
  ;;

recordings)
  # Sessions played with real key events at random moments are recorded by the window and replayed by
  # korvo-headless: the same frames at the same machine times, the same speaker changes, Top.dat bytes,
  # exit status and closing screen. KORVO_TEST_SEED replays a failing run's timings.
  seed=${KORVO_TEST_SEED:-$((RANDOM * 32768 + RANDOM))}
  echo "seed $seed (KORVO_TEST_SEED=$seed repeats these timings)"
  RANDOM=$seed
  pause_ms() { sleep "$(awk -v ms=$(($1 + RANDOM % ($2 - $1 + 1))) 'BEGIN { printf "%.3f", ms / 1000 }')"; }
  start_display
  headless_screen "300 end" "$work/menu.png"
  headless_screen "500 esc press
700 esc press
3000 end" "$work/closing.png"

  # Compares the window's session in $work/window with its recording $1 replayed in $work/replayed, an
  # empty folder: the recording holds what the session's file operations gave, so the replay needs no
  # Top.dat and writes none. The last save it holds is what the window's Top.dat holds (when the
  # session saved).
  compare_replay() {
    local recording=$1 why=$2
    rm -rf "$work/replayed" && mkdir -p "$work/replayed"
    (cd "$work/replayed" && "$headless" --script "$recording" --speaker "$work/speaker-replayed.txt" \
       >"$work/replayed.out" 2>"$work/replayed.err")
    local replayed=$?
    [ "$replayed" -eq "$status" ] || fail "$why: the replay ended with $replayed, the window with $status ($(cat "$work/replayed.err"))"
    cmp -s "$work/korvo.out" "$work/replayed.out" || fail "$why: the closing screens differ"
    [ -e "$work/replayed/Top.dat" ] && fail "$why: the replay wrote a Top.dat"
    local saved
    saved=$(grep ' file write ' "$recording" | tail -n 1 | cut -d' ' -f4)
    if [ -n "$saved" ] && [ "${check_window_top:-1}" = 1 ]; then
      [ "$saved" = "$(od -An -tx1 "$work/window/Top.dat" | tr -d ' \n' | tr a-f A-F)" ] ||
        fail "$why: the recording's last save, $saved, is not the window's Top.dat"
    fi
    "$headless" --verify "$recording" >"$work/verify.out" || fail "$why: $(cat "$work/verify.out")"
    rm -rf "$work/framerun" && mkdir -p "$work/framerun"
    (cd "$work/framerun" && "$match" --frames "$recording" "$work/frames.log") || fail "$why: the frames differ"
    # Cut after each line, the recording replays up to that line: the same speaker changes until then
    # and the same screen at its time; then it ends as a script that ran out (124), or with the
    # program's own end.
    local body n cut t upto
    body=$(grep -vc '^#' "$recording")
    for n in $(seq 1 "$body"); do
      { grep '^#' "$recording"; grep -v '^#' "$recording" | head -n "$n"; } >"$work/cut.replay"
      t=$(tail -n 1 "$work/cut.replay" | cut -d' ' -f1)
      echo "$t shot $work/cut-shot.png" >>"$work/cut.replay"
      rm -rf "$work/cutrun" && mkdir -p "$work/cutrun"
      (cd "$work/cutrun" && timeout 20 "$headless" --script "$work/cut.replay" --speaker "$work/speaker-cut.txt" \
         >/dev/null 2>"$work/cut.err")
      cut=$?
      [ "$cut" -eq 124 ] || [ "$cut" -eq "$status" ] ||
        fail "$why: cut after line $n, the replay ended with $cut ($(cat "$work/cut.err"))"
      { grep '^#' "$recording"; grep -v '^#' "$recording" | awk -v t="$t" '$1 <= t'
        echo "$t shot $work/full-shot.png"; grep -v '^#' "$recording" | awk -v t="$t" '$1 > t'; } >"$work/full.replay"
      rm -rf "$work/fullrun" && mkdir -p "$work/fullrun"
      (cd "$work/fullrun" && "$headless" --script "$work/full.replay" >/dev/null 2>&1)
      if [ -f "$work/full-shot.png" ] || [ -f "$work/cut-shot.png" ]; then
        cmp -s "$work/full-shot.png" "$work/cut-shot.png" || fail "$why: cut after line $n, the screen at $t ms differs"
      fi
      rm -f "$work/full-shot.png" "$work/cut-shot.png"
      # Cut after a file line, the replay stops at the program's next file operation, which the cut took
      # away: what the program did after it in the same millisecond is not compared.
      upto='$1 + 0 <= t'
      [[ $(tail -n 2 "$work/cut.replay" | head -n 1) == *" file "* ]] && upto='$1 + 0 < t'
      diff <(awk -v t="$t" "$upto" "$work/speaker-cut.txt") \
           <(awk -v t="$t" "$upto" "$work/speaker-replayed.txt") >/dev/null ||
        fail "$why: cut after line $n, the speaker changes until $t ms differ"
    done
    echo "$why: $(grep -vc '^#' "$recording") lines, $(wc -l <"$work/frames.log") frames, $(wc -l <"$work/speaker-window.txt") speaker changes replayed exactly"
  }

  # Shut Down, after a game with a new record (Top.dat starts below any score): quick taps, a pause,
  # two keys within one step, a held key repeating, the death, the record screen.
  printf '\xff\xff\xff\xff' >"$work/Top.dat.seed"
  mkdir -p "$work/window" && cp "$work/Top.dat.seed" "$work/window/Top.dat"
  start_korvo
  shows "$work/menu.png" 30
  pause_ms 100 500
  xdotool key Return          # New Game
  pause_ms 150 350
  xdotool key Return          # pause
  pause_ms 300 900
  xdotool key space           # any key goes on
  pause_ms 50 200
  xdotool key --delay "$((5 + RANDOM % 20))" Up Left
  xdotool keydown Left
  pause_ms 600 900
  xdotool keyup Left
  sleep 5                     # the wall, the fanfare, the record screen
  xdotool key Return
  pause_ms 300 600
  xdotool key Escape          # the bar to Shut Down
  pause_ms 100 300
  xdotool key Escape          # leave
  shows "$work/closing.png" 15 --rows 0 31
  xdotool key space
  wait_exit "$korvo_pid" 15
  [ "$status" -eq 0 ] || fail "exit status $status after Shut Down, wanted 0"
  sessions=("$work"/state/korvo/replays/[0-9]*.replay)
  [ ${#sessions[@]} -eq 1 ] || fail "wanted one automatic recording, found ${#sessions[@]}"
  records=("$work"/state/korvo/replays/record-*.replay)
  [ -f "${records[0]}" ] || fail "no record-SCORE-DATE recording after a new top score"
  cmp -s "${sessions[0]}" "${records[0]}" || fail "the record's recording is not the session's"
  compare_replay "${sessions[0]}" "shut down"
  cp "${sessions[0]}" "$work/shutdown.replay"

  # The same recording played in the window, at four times the speed, with the player's keys kept
  # out: the same frames, and a recording of its own with the same lines.
  rm -rf "$work/state" "$work/window" && mkdir -p "$work/window" && cp "$work/Top.dat.seed" "$work/window/Top.dat"
  title_suffix=' \(replay at 4x\)' start_korvo --replay "$work/shutdown.replay" --speed 4
  xdotool key Escape Escape   # dropped: the recording drives the game
  shows "$work/closing.png" 15 --rows 0 31
  xdotool key space
  wait_exit "$korvo_pid" 15
  [ "$status" -eq 0 ] || fail "exit status $status after replaying Shut Down, wanted 0"
  # The player's own Top.dat is not the replayed session's: the replay leaves it as it was.
  cmp -s "$work/Top.dat.seed" "$work/window/Top.dat" || fail "the replay in the window changed the player's Top.dat"
  check_window_top=0 compare_replay "$work/shutdown.replay" "replayed in the window"
  sessions=("$work"/state/korvo/replays/[0-9]*.replay)
  diff <(grep -v '^#' "$work/shutdown.replay") <(grep -v '^#' "${sessions[0]}") >/dev/null ||
    fail "the replay's own recording differs: $(diff <(grep -v '^#' "$work/shutdown.replay") <(grep -v '^#' "${sessions[0]}") | head -5)"

  # Cut short (after the turns of the game), the recording plays at twice the speed and then the
  # player takes over: the session's recording starts with the replayed lines and replays exactly.
  awk '!/^#/ && / left up$/ { print; exit } { print }' "$work/shutdown.replay" >"$work/cut-short.replay"
  rm -rf "$work/state" "$work/window" && mkdir -p "$work/window" && cp "$work/Top.dat.seed" "$work/window/Top.dat"
  title_suffix=' \(replay at 2x\)' start_korvo --replay "$work/cut-short.replay" --speed 2 --record "$work/taken-over.replay"
  timeout 30 xdotool search --sync --name '^Korvo Snake$' >/dev/null || fail "the title did not change at the takeover"
  sleep 4                     # the wall, the fanfare, the record screen, now live
  xdotool key Return
  pause_ms 300 600
  xdotool key --delay 60 Escape Escape
  shows "$work/closing.png" 15 --rows 0 31
  xdotool key space
  wait_exit "$korvo_pid" 15
  [ "$status" -eq 0 ] || fail "exit status $status after taking over and Shut Down, wanted 0"
  n=$(grep -vc '^#' "$work/cut-short.replay")
  diff <(grep -v '^#' "$work/cut-short.replay") <(grep -v '^#' "$work/taken-over.replay" | head -n "$n") >/dev/null ||
    fail "the recording after a takeover does not start with the replayed lines"
  [ "$(grep -vc '^#' "$work/taken-over.replay")" -gt "$n" ] || fail "no live lines after the takeover"
  compare_replay "$work/taken-over.replay" "taken over"

  # A keys-only recording (the first format) plays in an empty folder kept in memory: the committed
  # game sets a record of 126 over no Top.dat, and the player's own Top.dat of 500 stays as it was.
  rm -rf "$work/state" "$work/window" && mkdir -p "$work/window"
  printf '\xf4\x01\0\0' >"$work/window/Top.dat"
  cp "$work/window/Top.dat" "$work/Top.dat.player"
  title_suffix=' \(replay at 16x\)' start_korvo --replay "$(dirname "$farewells")/../docs/recordings/game.replay" --speed 16
  shows "$work/closing.png" 15 --rows 0 31
  xdotool key space
  wait_exit "$korvo_pid" 15
  [ "$status" -eq 0 ] || fail "exit status $status after replaying the keys-only game, wanted 0"
  cmp -s "$work/Top.dat.player" "$work/window/Top.dat" || fail "the keys-only replay changed the player's Top.dat"
  sessions=("$work"/state/korvo/replays/[0-9]*.replay)
  grep -q ' file write 7E000000$' "${sessions[0]}" || fail "the replay's recording lacks the record's save of 126"

  # Ctrl-Break, from the menu after a held key moved its bar, recorded to a file of our choosing.
  rm -f "$work/Top.dat.seed" "$work/window/Top.dat"
  start_korvo --record "$work/break.replay"
  shows "$work/menu.png" 30
  pause_ms 100 400
  xdotool keydown Down
  pause_ms 700 1200
  xdotool keyup Down
  pause_ms 100 300
  xdotool key ctrl+Pause
  pause_ms 100 300
  xdotool key --delay 40 Escape Escape
  wait_exit "$korvo_pid" 10
  [ "$status" -eq 255 ] || fail "exit status $status after Ctrl-Break, wanted 255"
  compare_replay "$work/break.replay" "ctrl-break"

  # A closed window during a game: the recording says so, and the replay ends the same way.
  start_korvo --record "$work/close.replay"
  shows "$work/menu.png" 30
  xdotool key Return
  pause_ms 200 600
  xdotool key --delay "$((5 + RANDOM % 30))" Down Right
  pause_ms 100 400
  "$match" --close "$window" || fail "could not send the close message"
  wait_exit "$korvo_pid" 5
  [ "$status" -eq 255 ] || fail "exit status $status after closing the window, wanted 255"
  grep -q ' close$' "$work/close.replay" || fail "the recording does not say the window was closed"
  compare_replay "$work/close.replay" "closed window"
  ;;

corpus)
  # Real sessions for the corpus of recordings: a record, a pause, Ctrl-Break, a closed window, a
  # run-time error on a read-only Top.dat. Each is recorded by the window and written to DIR.
  out=${build:?corpus needs the folder to write the recordings to}
  mkdir -p "$out"
  start_display
  headless_screen "300 end" "$work/menu.png"
  session() {  # session NAME [Top.dat bytes, printf-style | readonly]
    rm -rf "$work/window" && mkdir -p "$work/window"
    case ${2:-} in
    '') ;;
    readonly) printf 'c\0\0\0' >"$work/window/Top.dat" && chmod 444 "$work/window/Top.dat" ;;
    *) printf "$2" >"$work/window/Top.dat" ;;
    esac
    start_korvo --record "$work/$1.replay"
    shows "$work/menu.png" 30
  }
  keep() {  # keep NAME: the recording, named for the corpus in its header
    sed "s|$work/$1.replay|$1.replay|g" "$work/$1.replay" >"$out/$1.replay"
    echo "$1: $(grep -vc '^#' "$out/$1.replay") lines, status $status"
  }
  # A record: Top.dat holds less than any score, so the game that ends sets one, with the fanfare and
  # the top score screen; then Shut Down.
  session window-record '\xff\xff\xff\xff'
  xdotool key Return
  sleep 0.4
  xdotool key Up
  sleep 4
  xdotool key Return
  sleep 0.5
  xdotool key --delay 80 Escape Escape
  sleep 1
  xdotool key space
  wait_exit "$korvo_pid" 15
  keep window-record
  # A pause in a game ("Mamma Calling"), a key to go on, Esc to end it, Game Over, Shut Down. The game
  # looks at the keyboard's last byte once a step, so Enter and Esc are held across a step.
  hold() { xdotool keydown "$1"; sleep 0.2; xdotool keyup "$1"; }
  session window-pause
  xdotool key Return
  sleep 0.4
  hold Return
  sleep 1.2
  xdotool key space
  sleep 0.2
  hold Escape
  sleep 1.5
  xdotool key Return
  # Esc until the program has left and its closing screen has taken a key.
  for _ in 1 2 3 4 5 6; do
    sleep 0.8
    kill -0 "$korvo_pid" 2>/dev/null || break
    xdotool key Escape
  done
  wait_exit "$korvo_pid" 15
  keep window-pause
  # Ctrl-Break on the menu, acted on at Shut Down.
  session window-ctrl-break '\x10\0\0\0'
  xdotool key ctrl+Pause
  sleep 0.3
  xdotool key --delay 80 Escape Escape
  wait_exit "$korvo_pid" 10
  keep window-ctrl-break
  # The window closed during a game.
  session window-closed '\x10\0\0\0'
  xdotool key Return
  sleep 0.5
  xdotool key Up
  sleep 0.3
  "$match" --close "$window" || fail "could not send the close message"
  wait_exit "$korvo_pid" 5
  keep window-closed
  # Top Score over a read-only Top.dat: the score cannot be read, the save of 99 is refused, and the
  # program ends with run-time error 005.
  session window-read-only readonly
  xdotool key Down
  sleep 0.2
  xdotool key Return
  sleep 1
  xdotool key space  # the message stays until a key
  wait_exit "$korvo_pid" 10
  [ "$status" -eq 5 ] || fail "exit status $status on a read-only Top.dat, wanted 5"
  keep window-read-only
  ;;

integer-scaling)
  # Whole multiples only: with 4:3 pixels a 1000x750 window shows 960x720 at (20, 15); with square
  # pixels a 1000x700 window shows 960x600 at (20, 50). --print-config shows what the file set.
  headless_screen "300 end" "$work/menu.png"
  mkdir -p "$work/config/korvo"
  export XDG_CONFIG_HOME="$work/config"
  start_display
  for pixels in 4:3 square; do
    printf '[window]\nscaling = "integer"\npixels = "%s"\n' "$pixels" >"$work/config/korvo/korvo.toml"
    out=$("$korvo" --print-config)
    [[ $out == *'scaling = "integer"'* && $out == *"pixels = \"$pixels\""* ]] || fail "--print-config: $out"
    start_korvo
    if [ "$pixels" = square ]; then
      xdotool windowsize "$window" 1000 700
      shows "$work/menu.png" 15 --place 20 50 960 600
    else
      xdotool windowsize "$window" 1000 750
      shows "$work/menu.png" 15 --place 20 15 960 720
    fi
    kill "$korvo_pid"
    wait_exit "$korvo_pid" 5
  done
  ;;

lost-display)
  # The X server ends under the window (as a crashed display server or a closed remote session would
  # end it): the program ends as a closed window does, with one line on standard error (besides SDL's
  # notice about its disk audio driver), status 255, the recording whole with its close and exit lines,
  # and a replay of it that gives the same frames, sound, status and Top.dat. On the closing screen the
  # program has already ended: its own status stays.
  seed=${KORVO_TEST_SEED:-$((RANDOM * 32768 + RANDOM))}
  echo "seed $seed (KORVO_TEST_SEED=$seed repeats these timings)"
  RANDOM=$seed
  headless_screen "300 end" "$work/menu.png"
  headless_screen "500 esc press
700 esc press
3000 end" "$work/closing.png"
  # Ends the X server and checks how korvo ended: $1 the status wanted, $2 the recording's last lines.
  lose_display() {
    local want=$1 last=$2 why=$3
    kill -s KILL "$xvfb_pid"
    wait "$xvfb_pid" 2>/dev/null
    wait_exit "$korvo_pid" 5
    [ "$status" -eq "$want" ] || fail "$why: exit status $status after the display went away, wanted $want"
    grep -v '^CRITICAL: ' "$work/korvo.err" >"$work/korvo.err.own"
    [ "$(wc -l <"$work/korvo.err.own")" -eq 1 ] && grep -q "^korvo: the display $DISPLAY went away" "$work/korvo.err.own" ||
      fail "$why: standard error: $(cat "$work/korvo.err")"
    [ "$(tail -n 2 "$work/lost.replay" | cut -d' ' -f2-)" = "$last" ] ||
      fail "$why: the recording ends: $(tail -n 2 "$work/lost.replay")"
    [ "$(ls -A "$work/window" | grep -v '^Top\.dat$')" = "" ] || fail "$why: left beside Top.dat: $(ls -A "$work/window")"
    # Top.dat is whole: the bytes of the last save that the recording says landed (a create, its
    # writes, a close, none with an error), or else the file as it was.
    local saved
    saved=$(awk '$2 != "file" { next }
      $3 == "create" { inside = ($5 != "error"); bytes = ""; next }
      $3 == "write" && inside { if ($5 == "error") inside = 0; else if ($4 != "-") bytes = bytes $4; next }
      $3 == "close" && inside { if ($4 != "error") { last = bytes; landed = 1 } inside = 0 }
      END { if (landed) print "saved " last }' "$work/lost.replay")
    if [ -n "$saved" ]; then
      printf "$(sed 's/../\\x&/g' <<<"${saved#saved }")" >"$work/Top.dat.recorded"
      cmp "$work/window/Top.dat" "$work/Top.dat.recorded" || fail "$why: Top.dat is not the save the recording holds"
    elif [ -f "$work/Top.dat.seed" ]; then
      cmp "$work/window/Top.dat" "$work/Top.dat.seed" || fail "$why: Top.dat changed with no save in the recording"
    else
      [ ! -e "$work/window/Top.dat" ] || fail "$why: a Top.dat with no save in the recording"
    fi
    # The replay: the same status, speaker changes and frames, and never a file of its own.
    rm -rf "$work/replayed" && mkdir -p "$work/replayed"
    [ -f "$work/Top.dat.seed" ] && cp "$work/Top.dat.seed" "$work/replayed/Top.dat"
    (cd "$work/replayed" && "$headless" --script "$work/lost.replay" --speaker "$work/speaker-replayed.txt" \
       >/dev/null 2>"$work/replayed.err")
    replayed=$?
    [ "$replayed" -eq "$want" ] || fail "$why: the replay ended with $replayed ($(cat "$work/replayed.err"))"
    if [ -f "$work/Top.dat.seed" ]; then
      cmp "$work/replayed/Top.dat" "$work/Top.dat.seed" || fail "$why: the replay wrote the player's Top.dat"
    else
      [ ! -e "$work/replayed/Top.dat" ] || fail "$why: the replay wrote a Top.dat"
    fi
    diff "$work/speaker-window.txt" "$work/speaker-replayed.txt" >/dev/null || fail "$why: the speaker changes differ"
    (cd "$work/replayed" && rm -f Top.dat && { [ ! -f "$work/Top.dat.seed" ] || cp "$work/Top.dat.seed" Top.dat; } &&
       "$match" --frames "$work/lost.replay" "$work/frames.log" >/dev/null) || fail "$why: the frames differ"
  }
  fresh_window() {
    rm -rf "$work/window" "$work/state" && mkdir -p "$work/window"
    [ -f "$work/Top.dat.seed" ] && cp "$work/Top.dat.seed" "$work/window/Top.dat"
    start_display
    start_korvo --record "$work/lost.replay"
    shows "$work/menu.png" 30
  }

  # On the menu, and during a game.
  fresh_window
  lose_display 255 "$(printf 'close\nexit 255')" "on the menu"
  fresh_window
  xdotool key Return
  sleep "0.$((RANDOM % 9 + 1))"
  xdotool key --delay 30 Down Right
  sleep "0.$((RANDOM % 9 + 1))"
  lose_display 255 "$(printf 'close\nexit 255')" "during a game"

  # Around the save of a new best score: Top.dat starts below any score, the snake runs into the wall,
  # the fanfare plays (its first tone is the first speaker change of the game) and the score is saved;
  # the server ends at a moment in the fanfare (0.78 s, then the save), close to the save, or on the top
  # score screen. Top.dat is then the old one or the new one, whole, as the replay has it, and no
  # temporary file is left.
  printf '\xff\xff\xff\xff' >"$work/Top.dat.seed"
  for range in 0:700 700:200 750:150 950:500; do
    fresh_window
    xdotool key --delay 40 Return Up Left
    for _ in $(seq 200); do [ -s "$work/speaker-window.txt" ] && break; sleep 0.02; done
    [ -s "$work/speaker-window.txt" ] || fail "no fanfare after the game"
    sleep "$(awk -v ms=$((${range%:*} + RANDOM % ${range#*:})) 'BEGIN { printf "%.3f", ms / 1000 }')"
    lose_display 255 "$(printf 'close\nexit 255')" "around the save"
    [ "$(od -An -tx1 "$work/window/Top.dat" | tr -d ' ')" = ffffffff ] ||
      [ "$(od -An -tx1 "$work/window/Top.dat" | tr -d ' ')" = 00000000 ] ||
      fail "around the save: Top.dat holds $(od -An -tx1 "$work/window/Top.dat")"
    echo "around the save: Top.dat $(od -An -tx1 "$work/window/Top.dat" | tr -d ' ')"
  done
  rm -f "$work/Top.dat.seed"

  # On the closing screen, after Shut Down: the program's own end (0), its closing text on standard output.
  fresh_window
  xdotool key --delay 40 Escape Escape
  shows "$work/closing.png" 15 --rows 0 31
  lose_display 0 "$(tail -n 2 "$work/lost.replay" | head -n 1 | cut -d' ' -f2-)
exit 0" "on the closing screen"
  [ "$(tail -n 2 "$work/lost.replay" | head -n 1 | cut -d' ' -f2)" != close ] || fail "a close recorded after Shut Down"
  [ -s "$work/korvo.out" ] || fail "no closing text on standard output"
  ;;

no-display)
  # No display named, a display named where no server answers, a Wayland display without its runtime
  # directory: one line each on standard error, status 1.
  for display in "" :99999 wayland; do
    if [ "$display" = wayland ]; then
      env -u DISPLAY -u XDG_RUNTIME_DIR WAYLAND_DISPLAY=wayland-0 SDL_VIDEODRIVER= "$korvo" >"$work/out" 2>"$work/err" </dev/null
    else
      env -u WAYLAND_DISPLAY DISPLAY="$display" SDL_VIDEODRIVER= "$korvo" >"$work/out" 2>"$work/err" </dev/null
    fi
    status=$?
    [ "$status" -eq 1 ] || fail "exit status $status with display \"$display\", wanted 1"
    [ "$(wc -l <"$work/err")" -eq 1 ] && grep -q korvo-headless "$work/err" ||
      fail "message with display \"$display\": $(cat "$work/err")"
    [ -s "$work/out" ] && fail "standard output: $(cat "$work/out")"
  done
  # With a display and whatever sound the machine has: at most the one line about the sound device.
  start_display
  mkdir -p "$work/window"
  (cd "$work/window" && env -u SDL_AUDIODRIVER timeout -s TERM 3 "$korvo" >"$work/out" 2>"$work/err" </dev/null)
  lines=$(wc -l <"$work/err")
  [ "$lines" -eq 0 ] || { [ "$lines" -eq 1 ] && grep -q '^korvo: no sound device' "$work/err"; } ||
    fail "standard error with a display: $(head -c 600 "$work/err")"
  ;;

arguments)
  for flag in --help -h; do
    out=$("$korvo" $flag) || fail "$flag failed"
    [[ $out == usage:\ korvo* ]] || fail "$flag printed no usage first: $out"
    for part in Options: --version Keys F11 Files: Top.dat "Exit status"; do
      [[ $out == *"$part"* ]] || fail "$flag does not mention $part"
    done
  done
  for flag in --version -V; do
    out=$("$korvo" $flag) || fail "$flag failed"
    [[ $out =~ ^korvo\ [0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "$flag printed: $out"
    out=$("$headless" $flag) || fail "korvo-headless $flag failed"
    [[ $out =~ ^korvo-headless\ [0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "korvo-headless $flag printed: $out"
  done
  out=$("$headless" --help) || fail "korvo-headless --help failed"
  [[ $out == usage:\ korvo-headless* && $out == *--script* && $out == *"Exit status"* ]] ||
    fail "korvo-headless --help printed: $out"
  for args in "--fullscreen" "-x" "--help extra" "play"; do
    # shellcheck disable=SC2086
    DISPLAY= "$korvo" $args >"$work/out" 2>"$work/err"
    status=$?
    [ "$status" -eq 2 ] || fail "exit status $status for \"$args\", wanted 2"
    grep -q '^usage: korvo' "$work/err" || fail "no usage line for \"$args\""
    [ -s "$work/out" ] && fail "standard output for \"$args\""
  done
  # A replay that cannot be played, or a speed out of range: one message naming the file and the line
  # (or the value), status 2, and nothing runs (no window is even tried, no recording is made).
  printf '# korvo recording 1, korvo 1.0.0\n100 enter down\n150 jump down\n' >"$work/unknown-key.replay"
  printf '# korvo recording 9, korvo 9.9.9\n100 enter down\n' >"$work/other-format.replay"
  printf '100 enter down\n50 enter up\n' >"$work/time-back.replay"
  printf '# korvo recording 1, korvo 1.0.0\n100 enter down\n150 enter\0 up\n' >"$work/nul.replay"
  for case in "unknown-key.replay:line 3: unknown key" "other-format.replay:line 1: a recording of format 9" \
              "time-back.replay:line 2:" "missing.replay:cannot be read" "nul.replay:line 3: a NUL byte at column 10"; do
    file=${case%%:*} want=${case#*:}
    (cd "$work" && env XDG_STATE_HOME="$work/state" DISPLAY= "$korvo" --replay "$file" >"$work/out" 2>"$work/err")
    status=$?
    [ "$status" -eq 2 ] || fail "exit status $status for --replay $file, wanted 2"
    grep -qF "korvo: $file: $want" "$work/err" || fail "--replay $file said: $(cat "$work/err")"
    [ "$(wc -l <"$work/err")" -eq 1 ] && [ ! -s "$work/out" ] || fail "--replay $file: more than one message"
  done
  for args in "--replay $work/time-back.replay --speed 0.2" "--replay $work/time-back.replay --speed 17" \
              "--replay $work/time-back.replay --speed fast" "--speed 2" "--record"; do
    # shellcheck disable=SC2086
    env XDG_STATE_HOME="$work/state" DISPLAY= "$korvo" $args >"$work/out" 2>"$work/err"
    status=$?
    [ "$status" -eq 2 ] || fail "exit status $status for \"$args\", wanted 2"
  done
  [ -e "$work/state" ] && fail "a recording was started by a run that did not run"
  ;;

install)
  # As `make install` does it: binaries stripped. Under umask 000, so that a mode left to the umask
  # would show (below).
  (umask 000 && DESTDIR="$work/stage" cmake --install "$build" --prefix /usr --strip >/dev/null) ||
    fail "cmake --install failed"
  s=$work/stage/usr
  for b in korvo korvo-headless; do
    readelf -S "$s/bin/$b" | grep -Eq '\.(symtab|debug_info)' && fail "bin/$b is not stripped"
  done
  [ -s "$s/share/doc/korvo/LICENSE" ] || fail "not installed: share/doc/korvo/LICENSE"
  # The licence the metainfo names is the one in LICENSE.
  grep -q '<project_license>MIT</project_license>' "$s/share/metainfo/net.korvosnake.korvo.metainfo.xml" &&
    head -n 1 "$s/share/doc/korvo/LICENSE" | grep -qx 'MIT License' || fail "metainfo and LICENSE disagree"
  grep -qx 'StartupWMClass=net.korvosnake.korvo' "$s/share/applications/net.korvosnake.korvo.desktop" ||
    fail "no StartupWMClass in the desktop entry"
  for f in bin/korvo bin/korvo-headless bin/korvo-launch share/applications/net.korvosnake.korvo.desktop \
           share/metainfo/net.korvosnake.korvo.metainfo.xml share/man/man6/korvo.6 \
           share/icons/hicolor/16x16/apps/net.korvosnake.korvo.png \
           share/icons/hicolor/48x48/apps/net.korvosnake.korvo.png \
           share/icons/hicolor/256x256/apps/net.korvosnake.korvo.png; do
    [ -s "$s/$f" ] || fail "not installed: $f"
  done
  # Installed under umask 000: still no directory or file that others may write.
  writable=$(find "$work/stage/usr" -perm -o+w -printf '%m %P\n' | head -n 5)
  [ -z "$writable" ] || fail "installed writable by others: $writable"
  file_size() { head -c 24 "$1" | tail -c 8 | od -An -tu1 |
                awk '{print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4 " " $5 * 16777216 + $6 * 65536 + $7 * 256 + $8}'; }
  for size in 16 32 48 64 128 256; do
    [ "$(file_size "$s/share/icons/hicolor/${size}x${size}/apps/net.korvosnake.korvo.png")" = "$size $size" ] ||
      fail "${size}x${size} icon size"
  done
  # The launcher runs the installed korvo inside the data directory, which it creates.
  out=$(env HOME="$work/home" XDG_DATA_HOME= "$s/bin/korvo-launch" --version) || fail "korvo-launch failed"
  [[ $out == korvo\ * ]] || fail "korvo-launch printed: $out"
  [ -d "$work/home/.local/share/korvo" ] || fail "korvo-launch made no ~/.local/share/korvo"
  env HOME="$work/home" XDG_DATA_HOME="$work/data" "$s/bin/korvo-launch" --version >/dev/null
  [ -d "$work/data/korvo" ] || fail "korvo-launch ignored XDG_DATA_HOME"
  ;;

*)
  fail "unknown case $name"
  ;;
esac
echo "window test $name: passed"
