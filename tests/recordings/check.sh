#!/usr/bin/env bash
# Replays every recording here with korvo-headless --verify and compares its report with NAME.verify:
# each alone (status 0 exactly when it verified), then all at once (the reports in the same order).
#   check.sh KORVO_HEADLESS [FOLDER]
# With KORVO_UPDATE_GOLDEN=1 it writes the NAME.verify files instead of comparing (look at them before
# committing them).
set -uo pipefail
headless=${1:?usage: check.sh KORVO_HEADLESS [FOLDER]}
[[ $headless == /* ]] || headless=$PWD/$headless
folder=$(cd "${2:-$(dirname "$0")}" && pwd) || exit 1
shopt -s nullglob
cd "$folder" || exit 1
recordings=(*.replay)
[ ${#recordings[@]} -gt 0 ] || { echo "check.sh: no recordings in $folder" >&2; exit 1; }
# The checks run in a copy of the folder, which must hold nothing more afterwards: --verify writes
# nothing, a Top.dat least of all.
work=$(mktemp -d "${TMPDIR:-/tmp}/korvo-recordings.XXXXXX")
trap 'rm -rf "$work"' EXIT
cp "${recordings[@]}" "$work/"
cd "$work" || exit 1
failed=0
all=""
for r in "${recordings[@]}"; do
  expected=$folder/${r%.replay}.verify
  report=$("$headless" --verify "$r")
  status=$?
  if [ "${KORVO_UPDATE_GOLDEN:-}" = 1 ]; then
    printf '%s\n' "$report" >"$expected"
    echo "check.sh: wrote ${expected#"$folder"/}"
  elif [ ! -f "$expected" ]; then
    echo "check.sh: $r has no ${expected#"$folder"/}: KORVO_UPDATE_GOLDEN=1 $0 $headless makes it" >&2
    failed=1
  elif ! diff -u "$expected" <(printf '%s\n' "$report"); then
    echo "check.sh: the report of $r differs from $expected" >&2
    failed=1
  fi
  verified=1
  [[ $(head -n 1 <<<"$report") == "$r: verified" ]] || verified=0
  if { [ $verified = 1 ] && [ $status -ne 0 ]; } || { [ $verified = 0 ] && [ $status -ne 1 ]; }; then
    echo "check.sh: $r: status $status for: $(head -n 1 <<<"$report")" >&2
    failed=1
  fi
  all+=$report$'\n'
done
[ "${KORVO_UPDATE_GOLDEN:-}" = 1 ] && exit 0
together=$("$headless" --verify "${recordings[@]}" --jobs 4)
if ! diff -u <(printf '%s' "$all") <(printf '%s\n' "$together") >/dev/null; then
  echo "check.sh: the reports of all the recordings at once differ from theirs one by one" >&2
  diff -u <(printf '%s' "$all") <(printf '%s\n' "$together") | head -20 >&2
  failed=1
fi
extra=$(ls -A | grep -v '\.replay$')
[ -z "$extra" ] || { echo "check.sh: the checks wrote $extra" >&2; failed=1; }
[ $failed = 0 ] && echo "check.sh: ${#recordings[@]} recordings, every report as expected"
exit $failed
