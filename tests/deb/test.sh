#!/usr/bin/env bash
# The Debian package on this machine, from build to purge: build it (scripts/build-deb, in a private
# folder under BUILD_DIR), lintian on the .deb and the .changes (no error, no warning), blhc on the
# build log, hardening-check on both programs; then, holding a machine-wide lock, dpkg -i, the
# autopkgtests against the installed package, the game started by the desktop entry's command under
# Xvfb, dpkg --purge, and checks that no file of the package is left, that the player's data is as it
# was and that the machine's packages are as they were. Whatever fails, the package is purged again.
#   tests/deb/test.sh BUILD_DIR
# Status 77 (skipped): the packaging tools are not installed, there is no root, or a korvo package is
# installed already (which this test would replace).
set -uo pipefail
work=
build=${1:?usage: tests/deb/test.sh BUILD_DIR}
src=$(cd "$(dirname "$0")/../.." && pwd)
# Whether dpkg has package $1 on the machine in any state but gone (config-files and half-installed too).
present() {
  local status
  status=$(dpkg-query -W -f='${db:Status-Status}' "$1" 2>/dev/null)
  [ -n "$status" ] && [ "$status" != not-installed ]
}
skip() { echo "SKIPPED: $*"; [ -n "${work:-}" ] && rm -rf "$work"; exit 77; }
for tool in dpkg-buildpackage dh lintian blhc hardening-check autopkgtest Xvfb xdotool flock; do
  command -v "$tool" >/dev/null || skip "$tool is missing (scripts/deps test installs it)"
done
if [ "$(id -u)" -eq 0 ]; then root=(); elif sudo -n true 2>/dev/null; then root=(sudo -n); else
  skip "installing the package needs root or sudo without a password"
fi

mkdir -p "$build" && work=$(mktemp -d "$(cd "$build" && pwd)/deb-test.XXXXXX") || exit 1
installed=0 satdep_before=
lock=/var/lock/korvo-deb-test.lock
cleanup() {
  if [ "$installed" = 1 ]; then
    if "${root[@]}" dpkg --purge korvo >>"$work/cleanup.log" 2>&1; then : >"$lock"; else
      echo "could not purge korvo: $work/cleanup.log" >&2
    fi
  fi
  # What autopkgtest installs for a test's dependencies, should it have left it behind.
  if [ -z "$satdep_before" ] && present autopkgtest-satdep; then
    "${root[@]}" dpkg --purge autopkgtest-satdep >>"$work/cleanup.log" 2>&1
  fi
}
fail() {
  echo "FAIL: $*" >&2
  cleanup
  installed=0
  echo "  its files: $work" >&2
  exit 1
}
trap 'cleanup' EXIT
trap 'fail "interrupted"' INT TERM HUP

# dpkg takes no lock timeout: wait (up to 15 minutes) while another dpkg or apt holds the lock.
dpkg_waiting() {
  for _ in $(seq 180); do
    "${root[@]}" dpkg "$@" >"$work/dpkg.log" 2>&1 && return 0
    grep -q 'locked by another process' "$work/dpkg.log" || { cat "$work/dpkg.log" >&2; return 1; }
    sleep 5
  done
  cat "$work/dpkg.log" >&2
  return 1
}
# Every file under the given folders, with its type, mode, size and checksum ("" when none exist).
snapshot() {
  local d
  for d in "$@"; do
    [ -e "$d" ] || continue
    (cd "$d" && find . -printf '%y %m %s %p\n' | LC_ALL=C sort && find . -type f -print0 | LC_ALL=C sort -z |
      xargs -0r sha256sum) | sed "s|^|$d: |"
  done
}

# ---- Build, lintian, blhc, hardening-check ---------------------------------------------------------
"$src/scripts/build-deb" "$work/pkg" >/dev/null || fail "the package did not build"
version=$(cd "$src" && dpkg-parsechangelog -S Version)
arch=$(dpkg --print-architecture)
deb=$work/pkg/korvo_${version}_$arch.deb
changes=$work/pkg/korvo_${version}_$arch.changes
[ -s "$deb" ] && [ -s "$changes" ] || fail "no $(basename "$deb") or $(basename "$changes")"

lintian --fail-on error,warning "$deb" "$changes" >"$work/lintian.txt" 2>&1
status=$?
grep -E '^[EW]: ' "$work/lintian.txt" >&2
[ "$status" -eq 0 ] && ! grep -qE '^[EW]: ' "$work/lintian.txt" || fail "lintian (status $status): $work/lintian.txt"

# Bind-now is asked for by hardening=+all; PIE is the compiler's default here, which blhc knows.
blhc --bindnow "$work/pkg/build.log" >"$work/blhc.txt" 2>&1 || { head -n 10 "$work/blhc.txt" | cut -c1-200 >&2; fail "blhc: $work/blhc.txt"; }

mkdir "$work/unpacked" && dpkg-deb -x "$deb" "$work/unpacked" || fail "dpkg-deb -x"
for program in korvo korvo-headless; do
  # Control-flow protection is no part of bookworm's hardening=+all (stack clash protection only shows
  # as unknown, which passes).
  hardening-check --nocfprotection "$work/unpacked/usr/games/$program" >"$work/hardening-$program.txt" 2>&1
  status=$?
  for feature in 'Position Independent Executable' 'Stack protected' 'Fortify Source functions' \
                 'Read-only relocations' 'Immediate binding'; do
    grep -q "^ $feature: yes" "$work/hardening-$program.txt" || { cat "$work/hardening-$program.txt" >&2; fail "$program: $feature"; }
  done
  [ "$status" -eq 0 ] || { cat "$work/hardening-$program.txt" >&2; fail "hardening-check $program: status $status"; }
done

if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$work/unpacked/usr/share/applications/net.korvosnake.korvo.desktop" >&2 ||
    fail "the package's desktop entry is not valid"
fi

# ---- Installed, played, purged: one test run at a time on this machine -------------------------------
# The lock file also says when a test run installed the package, so that a run killed before it could
# purge it (a timeout's SIGKILL) is cleaned up by the next, and a package installed by hand is not.
exec 9>>"$lock" || fail "cannot open the lock $lock"
flock -w 1200 9 || fail "another test run held $lock for 20 minutes"
if present korvo; then
  if grep -qx 'installed by tests/deb/test.sh' "$lock"; then
    echo "purging the korvo package that an ended test run left installed"
    installed=1
    cleanup
    installed=0
  else
    skip "a korvo package is installed on this machine ($(dpkg-query -W -f='${Version}' korvo)); this test would replace it"
  fi
fi
present autopkgtest-satdep && satdep_before=1
dpkg-query -W -f='${binary:Package} ${Version} ${Status}\n' >"$work/packages-before.txt"
player_dirs=("$HOME/.local/share/korvo" "$HOME/.local/state/korvo")
snapshot "${player_dirs[@]}" >"$work/player-before.txt"

installed=1
echo 'installed by tests/deb/test.sh' >"$lock"
dpkg_waiting -i "$deb" || fail "dpkg -i $(basename "$deb")"
for f in /usr/games/korvo /usr/games/korvo-headless /usr/games/korvo-launch /usr/share/man/man6/korvo.6.gz \
         /usr/share/applications/net.korvosnake.korvo.desktop /usr/share/doc/korvo/copyright; do
  [ -e "$f" ] || fail "installed, but no $f"
done

# The autopkgtests of the source package, against the installed binaries. autopkgtest installs its
# tests' dependencies with dpkg, which fails at once while another apt or dpkg on the machine holds
# its lock: then it is tried again, for up to 15 minutes.
for _ in $(seq 60); do
  rm -rf "$work/autopkgtest"
  autopkgtest --no-built-binaries --output-dir "$work/autopkgtest" "$work/pkg/korvo_$version.dsc" -- null \
    >"$work/autopkgtest.log" 2>&1
  status=$?
  [ "$status" -eq 20 ] && grep -qE 'lock was locked by another process|Could not get lock' "$work/autopkgtest.log" || break
  sleep 15
done
[ "$status" -eq 0 ] || { tail -n 30 "$work/autopkgtest.log" >&2; fail "autopkgtest: status $status"; }
for t in headless window; do
  grep -qE "^$t +PASS" "$work/autopkgtest/summary" || fail "autopkgtest $t did not pass: $(cat "$work/autopkgtest/summary")"
done

# The desktop entry's command, as a desktop would start it, in a player's home that holds a top score.
exec_line=$(sed -n 's/^Exec=//p' /usr/share/applications/net.korvosnake.korvo.desktop)
[ "$exec_line" = /usr/games/korvo-launch ] || fail "the desktop entry starts \"$exec_line\", not /usr/games/korvo-launch"
player=$work/player
mkdir -p "$player/.local/share/korvo" && printf '\x2a\x00' >"$player/.local/share/korvo/Top.dat"
KORVO_WINDOW_HOME=$player "$src/debian/tests/window" "$exec_line" >"$work/desktop.log" 2>&1 ||
  { cat "$work/desktop.log" >&2; fail "the desktop entry's command did not play"; }
[ "$(od -An -tx1 "$player/.local/share/korvo/Top.dat" | tr -d ' \n')" = 2a00 ] ||
  fail "the game started by the desktop entry changed Top.dat without a game"
snapshot "$player/.local/share/korvo" "$player/.local/state/korvo" >"$work/test-player-before.txt"

dpkg_waiting --purge korvo || fail "dpkg --purge korvo"
installed=0
: >"$lock"

# ---- Nothing left, nothing else changed ------------------------------------------------------------
left=()
while read -r path; do
  path=${path#.}
  [ -n "$path" ] && [ "$path" != / ] || continue
  if [ -d "$path" ] && [ ! -L "$path" ]; then
    # A folder may stay when another package has files in it.
    dpkg-query -S "$path" >/dev/null 2>&1 || left+=("$path/")
  elif [ -e "$path" ] || [ -L "$path" ]; then
    left+=("$path")
  fi
done < <(dpkg-deb --fsys-tarfile "$deb" | tar -t | sed 's|/$||')
[ ${#left[@]} -eq 0 ] || fail "left after the purge: ${left[*]}"
present korvo && fail "dpkg still has korvo: $(dpkg-query -W -f='${Status}' korvo)"

snapshot "$player/.local/share/korvo" "$player/.local/state/korvo" | diff "$work/test-player-before.txt" - >&2 ||
  fail "the purge changed the player's data"
# The real player's data: nothing there may be changed or removed. Files that appear meanwhile are
# another program's (a game played on this machine during the test), not the package's.
snapshot "${player_dirs[@]}" >"$work/player-after.txt"
changed=$(LC_ALL=C comm -23 <(LC_ALL=C sort "$work/player-before.txt") <(LC_ALL=C sort "$work/player-after.txt"))
[ -z "$changed" ] || fail "the test changed or removed $HOME's korvo data: $changed"
# Packages that another developer's apt installs meanwhile are only reported; a package removed or
# changed fails the test (for this test removes and changes nothing).
dpkg-query -W -f='${binary:Package} ${Version} ${Status}\n' >"$work/packages-after.txt"
changed=$(LC_ALL=C comm -23 <(LC_ALL=C sort "$work/packages-before.txt") <(LC_ALL=C sort "$work/packages-after.txt"))
added=$(LC_ALL=C comm -13 <(LC_ALL=C sort "$work/packages-before.txt") <(LC_ALL=C sort "$work/packages-after.txt"))
[ -z "$added" ] || echo "installed while the test ran (by another apt run?): $added"
[ -z "$changed" ] || fail "packages removed or changed while the test ran (by it, or by another apt run): $changed"

rm -rf "$work"
echo "deb package test: passed (korvo $version: built, lintian, blhc, hardening-check, installed, autopkgtest, played from the desktop entry, purged)"
