#!/usr/bin/env bash
# The game's build on a machine that has only what `scripts/deps build` installs: in a private mount
# namespace, every file of the test-only packages (`scripts/deps list test-only`, less those that the
# build packages depend on) is hidden, then CMake configures a fresh build of the tree, builds it and
# installs it, as `make play`, `make build` and `make install` do. Configuring must not fail and must say
# in one line which tests it left out.
#   tests/fresh_machine_test.sh SOURCE_DIR WORK_DIR
# Exits 77 (skipped) where it cannot make a mount namespace (not root, or no unshare).
set -euo pipefail
src=${1:?usage: fresh_machine_test.sh SOURCE_DIR WORK_DIR}
work=${2:?usage: fresh_machine_test.sh SOURCE_DIR WORK_DIR}
fail() { echo "fresh_machine_test: $*" >&2; exit 1; }

if [ "${KORVO_IN_NAMESPACE:-}" != 1 ]; then
  if [ "$(id -u)" -ne 0 ] || ! command -v unshare >/dev/null || ! unshare -m true 2>/dev/null; then
    echo "fresh_machine_test: needs root and unshare -m to hide packages; skipping" >&2
    exit 77
  fi
  rm -rf "$work"
  mkdir -p "$work"
  # The mounts live and die with the namespace: nothing outside it sees them, whatever happens inside.
  KORVO_IN_NAMESPACE=1 exec unshare -m --propagation private bash "$0" "$src" "$work"
fi

# ---- Which packages to hide ----------------------------------------------------------------------
# The test-only ones that no build package pulls in, and every installed package that cannot be there
# without one of them (GoogleMock without GoogleTest): a machine without the first has none of these.
mapfile -t test_only < <("$src/scripts/deps" list test-only)
mapfile -t build_pkgs < <(sed -n 's/^build_pkgs=(\(.*\))$/\1/p' "$src/scripts/deps" | tr ' ' '\n')
[ ${#build_pkgs[@]} -gt 0 ] || fail "could not read the build packages from scripts/deps"
# Each installed package's dependencies: Depends and Pre-Depends, every alternative, without versions
# or architectures.
mapfile -t hidden < <(dpkg-query -W -f='${db:Status-Abbrev} ${Package} ${Depends}, ${Pre-Depends}\n' |
  awk -v roots="${build_pkgs[*]}" -v tests="${test_only[*]}" '
    $1 == "ii" {
      pkg = $2; $1 = ""; $2 = ""
      line = $0; gsub(/\([^)]*\)/, "", line); gsub(/:[a-z0-9]+/, "", line); gsub(/[|,]/, " ", line)
      deps[pkg] = line
    }
    END {
      n = split(roots, queue, " ")
      for (i = 1; i <= n; i++) needed[queue[i]] = 1
      for (i = 1; i <= n; i++) {
        m = split(deps[queue[i]], d, " ")
        for (j = 1; j <= m; j++) if (!(d[j] in needed)) { needed[d[j]] = 1; queue[++n] = d[j] }
      }
      n = split(tests, t, " ")
      for (i = 1; i <= n; i++) if ((t[i] in deps) && !(t[i] in needed)) hidden[t[i]] = 1
      do {
        grew = 0
        for (p in deps) {
          if ((p in hidden) || (p in needed)) continue
          m = split(deps[p], d, " ")
          for (j = 1; j <= m; j++) if (d[j] in hidden) { hidden[p] = 1; grew = 1; break }
        }
      } while (grew)
      for (p in hidden) print p
    }' | sort)
[ ${#hidden[@]} -gt 0 ] || fail "none of the test-only packages is installed here, so nothing shows a machine without them"
echo "fresh_machine_test: hiding ${hidden[*]}"

# ---- Which paths to hide -----------------------------------------------------------------------------
# A folder is hidden whole when only hidden packages own it; a file of a hidden package when no hidden
# folder holds it already, by an empty file that cannot run mounted over it; a link by hiding its target
# (a mount over a link lands there anyway).
mapfile -t paths < <(
  awk -v hide="${hidden[*]}" '
    BEGIN { n = split(hide, h, " "); for (i = 1; i <= n; i++) hidden[h[i]] = 1 }
    FNR == 1 { pkg = FILENAME; sub(/.*\//, "", pkg); sub(/\.list$/, "", pkg); sub(/:.*/, "", pkg) }
    { if (!(pkg in hidden)) other[$0] = 1; else mine[$0] = 1 }
    END { for (p in mine) if (!(p in other)) print p }
  ' /var/lib/dpkg/info/*.list | sort)
mkdir -p "$work/empty-dir"
: >"$work/empty-file"
chmod 0644 "$work/empty-file"
declare -A done_paths
hide() {
  local target=$1
  [ -z "${done_paths[$target]:-}" ] || return 0
  done_paths[$target]=1
  if [ -d "$target" ]; then
    mount --bind "$work/empty-dir" "$target"
  else
    mount --bind "$work/empty-file" "$target"
  fi
}
last=
count=0
for p in "${paths[@]}"; do
  if [ -n "$last" ] && [[ $p == "$last"/* ]]; then continue; fi
  if [ -L "$p" ]; then
    target=$(readlink -f "$p") || continue
    [ -e "$target" ] || continue
    hide "$target"
  elif [ -d "$p" ]; then
    hide "$p"
    last=$p
  elif [ -e "$p" ]; then
    hide "$p"
  else
    continue
  fi
  count=$((count + 1))
done
[ "$count" -gt 0 ] || fail "the hidden packages have no files to hide"

# The tree's own copy of the browser tests' npm packages is the tests' too.
if [ -d "$src/tests/web/node_modules" ]; then
  mkdir -p "$work/empty"
  mount --bind "$work/empty" "$src/tests/web/node_modules"
fi

# ---- What the test packages would give is gone -------------------------------------------------
for pair in emcmake:emscripten clang-format:clang-format Xvfb:xvfb xdotool:xdotool chromium:chromium; do
  tool=${pair%%:*}
  pkg=${pair#*:}
  # bash names a file that cannot run when it finds nothing better, so the file is tried with -x.
  if [[ " ${hidden[*]} " == *" $pkg "* ]] && found=$(command -v "$tool") && [ -x "$found" ]; then
    fail "$tool is still found with $pkg hidden"
  fi
done
if [[ " ${hidden[*]} " == *" libgtest-dev "* ]] && [ -e /usr/include/gtest/gtest.h ]; then
  fail "GoogleTest's headers are still found with libgtest-dev hidden"
fi

# ---- The play build -------------------------------------------------------------------------------
build=$work/build
if ! cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$work/configure.log" 2>&1; then
  cat "$work/configure.log" >&2
  fail "configuring failed on a machine with only the build packages (log above)"
fi
left_out=$(grep -c '^Tests left out: .*`scripts/deps test` installs what they need\.$' "$work/configure.log" || true)
[ "$left_out" = 1 ] || { cat "$work/configure.log" >&2; fail "configuring did not say in one line which tests it left out"; }
grep '^Tests left out:' "$work/configure.log"
# Everything that `make build` and so `make install` build, then the install itself.
if ! cmake --build "$build" -j "$(nproc)" >"$work/build.log" 2>&1; then
  tail -n 40 "$work/build.log" >&2
  fail "building failed on a machine with only the build packages (log above)"
fi
[ -x "$build/korvo" ] && [ -x "$build/korvo-headless" ] || fail "the build made no korvo or korvo-headless"
"$build/korvo-headless" --version >/dev/null || fail "the korvo-headless it built does not run"
if ! DESTDIR=$work/root cmake --install "$build" --prefix /usr/local --strip >"$work/install.log" 2>&1; then
  cat "$work/install.log" >&2
  fail "installing failed on a machine with only the build packages (log above)"
fi
for f in bin/korvo bin/korvo-headless bin/korvo-launch share/applications/net.korvosnake.korvo.desktop; do
  [ -e "$work/root/usr/local/$f" ] || fail "the install holds no $f"
done
echo "fresh_machine_test: configured, built and installed the game with ${hidden[*]} hidden"
