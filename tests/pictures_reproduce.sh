#!/usr/bin/env bash
# The committed pictures are exactly what the generator draws: run it and compare byte for byte.
set -euo pipefail
generator=$1 assets=$2
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
"$generator" "$out"
status=0
for f in "$assets"/*.pcx; do
  if ! cmp -s "$f" "$out/$(basename "$f")"; then
    echo "$(basename "$f") differs from what draw-pictures writes" >&2
    status=1
  fi
done
[ "$(ls "$out"/*.pcx | wc -l)" -eq "$(ls "$assets"/*.pcx | wc -l)" ] || { echo "a different set of files" >&2; status=1; }
exit $status
