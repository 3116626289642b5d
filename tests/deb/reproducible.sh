#!/usr/bin/env bash
# Two builds of the package that differ in build path, time of day, time zone, locale, umask, HOME
# and the number of parallel jobs must give byte-identical packages. The second build runs 37 hours
# ahead (faketime), and without a network where it may; SOURCE_DATE_EPOCH is left to dpkg, which
# takes it from debian/changelog.
# On a difference, diffoscope's report explains it.
#   tests/deb/reproducible.sh OUT_DIR          builds in OUT_DIR (emptied first), and keeps it
#   tests/deb/reproducible.sh --private DIR    builds in a new folder in DIR, removed when all is well
# Status 77 (skipped): the packaging tools are not installed.
set -uo pipefail
private=0
[ "${1:-}" = --private ] && { private=1; shift; }
out=${1:?usage: tests/deb/reproducible.sh [--private] OUT_DIR}
src=$(cd "$(dirname "$0")/../.." && pwd)
fail() { echo "FAIL: $*" >&2; exit 1; }
for tool in dpkg-buildpackage dh faketime; do
  command -v "$tool" >/dev/null || { echo "SKIPPED: $tool is missing (scripts/deps deb installs it)"; exit 77; }
done

if [ "$private" = 1 ]; then
  mkdir -p "$out" && out=$(mktemp -d "$(cd "$out" && pwd)/deb-reproducible.XXXXXX") || fail "cannot make a folder in $out"
else
  # Emptied first: only a folder this script made (marked so) or an empty one is taken.
  [ -z "$(ls -A "$out" 2>/dev/null)" ] || [ -e "$out/.made-by-reproducible" ] ||
    fail "$out holds files this script did not make: not emptying it; name a new folder"
  rm -rf "$out" && mkdir -p "$out" && touch "$out/.made-by-reproducible" || fail "cannot make $out"
  out=$(cd "$out" && pwd)
fi
first=$out/first
second=$out/second/in/a/deeper/folder
mkdir -p "$out/home-first" "$out/home-second"
(umask 022 && env TZ=UTC LC_ALL=C.UTF-8 LANG=C.UTF-8 HOME="$out/home-first" DEB_BUILD_OPTIONS=parallel=8 \
   "$src/scripts/build-deb" "$first" >/dev/null) || fail "the first build failed"
# Where this user may, without a network too: the build must need none.
offline=()
unshare --net true 2>/dev/null && offline=(unshare --net)
(umask 002 && env TZ=Etc/GMT-14 LC_ALL=C LANG=C HOME="$out/home-second" DEB_BUILD_OPTIONS=parallel=3 \
   "${offline[@]}" faketime -f +37h "$src/scripts/build-deb" "$second" >/dev/null) || fail "the second build failed"

compared=0 differ=()
for f in "$first"/*.deb "$first"/*.orig.tar.gz "$first"/*.debian.tar.xz "$first"/*.dsc; do
  name=$(basename "$f")
  [ -e "$second/$name" ] || fail "the second build made no $name"
  compared=$((compared + 1))
  if cmp -s "$f" "$second/$name"; then
    echo "same: $name $(sha256sum <"$f" | cut -c1-16)"
  else
    differ+=("$name")
  fi
done
[ "$compared" -gt 0 ] || fail "the first build made no package"
if [ ${#differ[@]} -gt 0 ]; then
  for name in "${differ[@]}"; do
    echo "differ: $name" >&2
    if command -v diffoscope >/dev/null; then
      diffoscope --text "$out/$name.diffoscope.txt" "$first/$name" "$second/$name" >/dev/null 2>&1
      head -n 60 "$out/$name.diffoscope.txt" | sed 's/^/  /' >&2
      echo "  (all of it: $out/$name.diffoscope.txt)" >&2
    fi
  done
  fail "not reproducible: ${differ[*]}"
fi
echo "reproducible: the two builds' packages are byte for byte the same"
[ "$private" = 1 ] && rm -rf "$out"
exit 0
