#!/usr/bin/env bash
# dist/korvo-launch with a stand-in korvo beside it that prints where it was started and its
# arguments: the data directory by the XDG rules, options never taken from a path, a clear message
# when there is no data directory.
#   launch_test.sh SOURCE_DIR
set -uo pipefail
src=${1:?usage: launch_test.sh SOURCE_DIR}
work=$(mktemp -d /tmp/korvo-launch-test-XXXXXX)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir -p "$work/bin" "$work/home" "$work/cwd"
cp "$src/dist/korvo-launch" "$work/bin/"
printf '#!/bin/sh\npwd\nprintf "[%%s]" "$@"\necho\n' >"$work/bin/korvo"
chmod 755 "$work/bin/korvo" "$work/bin/korvo-launch"
launch() { (cd "$work/cwd" && env -i PATH="$PATH" "$@" "$work/bin/korvo-launch" --version -x 2>"$work/err"); }

out=$(launch HOME="$work/home") || fail "with HOME only: $(cat "$work/err")"
[ "$out" = "$work/home/.local/share/korvo
[--version][-x]" ] || fail "with HOME only: $out"
[ "$(stat -c %a "$work/home/.local/share/korvo")" = 700 ] || fail "the data directory is not the user's alone"

out=$(launch HOME="$work/home" XDG_DATA_HOME="$work/data/") || fail "XDG_DATA_HOME: $(cat "$work/err")"
[ "$(echo "$out" | head -n 1)" = "$work/data/korvo" ] || fail "XDG_DATA_HOME not used: $out"

# Relative values are ignored, whatever they look like (one starting with - is no option to mkdir).
for relative in data -p --help "" .; do
  out=$(launch HOME="$work/home" XDG_DATA_HOME="$relative") || fail "XDG_DATA_HOME=$relative: $(cat "$work/err")"
  [ "$(echo "$out" | head -n 1)" = "$work/home/.local/share/korvo" ] || fail "XDG_DATA_HOME=$relative used: $out"
done
[ -z "$(ls -A "$work/cwd")" ] || fail "something made in the current directory: $(ls -A "$work/cwd")"

# No data directory: HOME and XDG_DATA_HOME unset, or both relative.
for env in "" "HOME=home XDG_DATA_HOME=data"; do
  # shellcheck disable=SC2086
  launch $env >/dev/null
  status=$?
  [ "$status" -eq 1 ] || fail "status $status with \"$env\", wanted 1"
  grep -q '^korvo-launch: no data directory for Top.dat: neither XDG_DATA_HOME nor HOME is an absolute path' "$work/err" ||
    fail "message with \"$env\": $(cat "$work/err")"
done

# A data directory that cannot be made.
touch "$work/file"
launch HOME="$work/home" XDG_DATA_HOME="$work/file" >/dev/null && fail "a file as XDG_DATA_HOME was taken"
grep -q "^korvo-launch: cannot use the data directory $work/file/korvo" "$work/err" || fail "message: $(cat "$work/err")"
echo "launch test: passed"
