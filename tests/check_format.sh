#!/usr/bin/env bash
# Fails when a C++ file of the project differs from what clang-format makes of it (.clang-format at
# the root); clang-format's messages name the file and line. `clang-format -i FILE` fixes it.
#   tests/check_format.sh SOURCE_DIR
set -euo pipefail
cd "${1:?usage: check_format.sh SOURCE_DIR}"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files -- '*.cpp' '*.h' '*.hpp')
else  # an unpacked copy without git: every C++ file outside the build directories
  mapfile -t files < <(find . -path './build*' -prune -o -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.hpp' \) -print)
fi
if [ ${#files[@]} -eq 0 ]; then
  echo "check_format.sh: no C++ files found in $PWD" >&2
  exit 1
fi
clang-format --dry-run --Werror "${files[@]}"
echo "check_format.sh: ${#files[@]} files formatted as .clang-format says"
