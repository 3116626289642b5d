#!/usr/bin/env bash
# Builds a fuzz target with clang++ and runs it: every file in its corpus once, then a bounded fuzz
# run on a scratch copy of the corpus (plus its seeds from the tree).
#   [FUZZ_TARGET=show_image|headless_input|recording] tests/fuzz/run.sh BUILD_DIR SOURCE_DIR [SECONDS] [extra libFuzzer options...]
# show_image (the default): the picture decoder, corpus/, seeded with the current assets/*.pcx.
# headless_input: korvo-headless's script parser and arguments, corpus-headless/, seeded with the
# golden scripts.
# recording: --verify's reading of recordings and the replay's file layer, corpus-recording/, seeded
# with the recordings of tests/recordings and docs/recordings.
# Exits 77 (reported by CTest as skipped) when clang++ or its fuzzer runtime is missing.
set -euo pipefail

build_dir=${1:?usage: run.sh BUILD_DIR SOURCE_DIR [SECONDS] [libFuzzer options...]}
src=${2:?usage: run.sh BUILD_DIR SOURCE_DIR [SECONDS] [libFuzzer options...]}
seconds=${3:-60}
shift $(( $# < 3 ? $# : 3 ))

here=$src/tests/fuzz
cxx=${FUZZ_CXX:-clang++}
if ! command -v "$cxx" >/dev/null; then
  echo "run.sh: $cxx not found (scripts/deps test installs it); skipping" >&2
  exit 77
fi

target=${FUZZ_TARGET:-show_image}
case $target in
show_image)
  sources=("$here/fuzz_show_image.cpp" "$src/screen/image.cpp")
  headers=("$src/screen/image.h" "$src/assets/images.h" "$src/platform/machine.h" "$src/platform/short_string.h")
  corpus=$here/corpus
  seeds=("$src"/assets/*.pcx)
  max_len=32768
  ;;
headless_input)
  sources=("$here/fuzz_headless_input.cpp" "$src/hosts/headless/script.cpp" "$src/hosts/headless/key_names.cpp"
           "$src/hosts/shared/key_table.cpp" "$src/hosts/headless/recording.cpp"
           "$src/hosts/headless/headless_options.cpp")
  headers=("$src/hosts/headless/script.h" "$src/hosts/headless/key_names.h" "$src/hosts/headless/headless_options.h"
           "$src/hosts/headless/headless_host.h" "$src/hosts/shared/key_table.h" "$src/hosts/headless/recording.h"
           "$src/platform/machine_state.h" "$src/platform/scan_codes.h" "$src/platform/file_host.h")
  corpus=$here/corpus-headless
  seeds=("$src"/tests/golden/*.script)
  max_len=4096
  ;;
recording)
  sources=("$here/fuzz_recording.cpp" "$src/hosts/headless/script.cpp" "$src/hosts/headless/key_names.cpp"
           "$src/hosts/shared/key_table.cpp" "$src/hosts/headless/recording.cpp"
           "$src/hosts/headless/headless_options.cpp" "$src/hosts/headless/verify.cpp"
           "$src/hosts/headless/replay_check.cpp" "$src/hosts/headless/sha256.cpp")
  headers=("$src/hosts/headless/script.h" "$src/hosts/headless/key_names.h" "$src/hosts/headless/headless_options.h"
           "$src/hosts/headless/headless_host.h" "$src/hosts/shared/key_table.h" "$src/hosts/headless/recording.h"
           "$src/hosts/headless/verify.h" "$src/hosts/headless/replay_check.h" "$src/hosts/headless/sha256.h"
           "$src/platform/machine_state.h" "$src/platform/scan_codes.h" "$src/platform/file_host.h")
  corpus=$here/corpus-recording
  seeds=("$src"/tests/recordings/*.replay "$src"/docs/recordings/*.replay)
  max_len=8192
  ;;
*)
  echo "run.sh: unknown FUZZ_TARGET $target" >&2
  exit 1
  ;;
esac

mkdir -p "$build_dir"
bin=$build_dir/fuzz_$target
rebuild=0
[ -x "$bin" ] || rebuild=1
for f in "${sources[@]}" "${headers[@]}" "$0"; do
  [ "$f" -nt "$bin" ] && rebuild=1
done
if [ $rebuild -eq 1 ]; then
  # A missing fuzzer runtime shows as a link failure of a one-line program: skip rather than fail.
  probe=$build_dir/fuzz_probe
  if ! echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' |
      "$cxx" -x c++ - -fsanitize=fuzzer,address,undefined -o "$probe" 2>/dev/null; then
    echo "run.sh: $cxx cannot link -fsanitize=fuzzer (libclang-rt-dev missing?); skipping" >&2
    exit 77
  fi
  rm -f "$probe"
  echo "run.sh: building $bin"
  "$cxx" -std=c++20 -g -O1 -fno-omit-frame-pointer \
    -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all \
    -I"$src" "${sources[@]}" -o "$bin.tmp" || exit 1
  mv "$bin.tmp" "$bin"
fi

export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

# libFuzzer's own exit code for a fault is 77, the skip code here: every failure leaves as 1.
# Regression inputs and seeds, each once.
echo "run.sh: replaying $(ls "$corpus" | wc -l) corpus files"
if ! "$bin" "$corpus"/*; then
  echo "run.sh: a corpus file fails" >&2
  exit 1
fi

[ "$seconds" -gt 0 ] || exit 0
work=$(mktemp -d "${TMPDIR:-/tmp}/fuzz_$target.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/corpus" "$work/artifacts"
cp "$corpus"/* "$work/corpus/"
for f in "${seeds[@]}"; do
  [ -e "$f" ] && cp "$f" "$work/corpus/tree-$(basename "$f")"
done
echo "run.sh: fuzzing for ${seconds}s"
if ! "$bin" -max_total_time="$seconds" -max_len="$max_len" -print_final_stats=1 \
    -artifact_prefix="$work/artifacts/" "$@" "$work/corpus"; then
  mkdir -p "$build_dir/fuzz-artifacts"
  cp "$work"/artifacts/* "$build_dir/fuzz-artifacts/" 2>/dev/null || true
  echo "run.sh: fault found; the input is in $build_dir/fuzz-artifacts/" >&2
  exit 1
fi
