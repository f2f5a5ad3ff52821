#!/usr/bin/env bash
# The run command builds with JOBS jobs when JOBS is set, and with one job a
# core when it is not, as the test command does; its optimised build treats
# warnings as errors.  The package manager and
# CMake are stand-ins here: nothing is installed or built, and the program
# folder is laid out in a temporary folder.
set -euo pipefail
cd "$(dirname "$0")/.."

work=$(mktemp -d "${TMPDIR:-/tmp}/run-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
cat >"$work/bin/dpkg-query" <<'STUB'
#!/bin/sh
echo "install ok installed"
STUB
cat >"$work/bin/locale" <<'STUB'
#!/bin/sh
echo bg_BG.utf8
STUB
cat >"$work/bin/cmake" <<STUB
#!/bin/sh
echo "\$*" >>"$work/cmake.log"
STUB
chmod +x "$work/bin/"*

build_jobs() {
  : >"$work/cmake.log"
  env "$@" PATH="$work/bin:$PATH" PROGRAM_DIR="$work/program" BUILD_DIR="$work/build" \
    bash scripts/run >"$work/out" 2>&1 || { cat "$work/out"; return 1; }
  sed -n 's/^--build .* --parallel \([0-9]*\)$/\1/p' "$work/cmake.log"
}

status=0
expect() {
  if [ "$2" != "$3" ]; then
    echo "FAIL: $1: the build ran with '$2' jobs, not '$3'"
    status=1
  fi
}
expect "JOBS=3" "$(build_jobs JOBS=3)" 3
expect "JOBS unset" "$(build_jobs -u JOBS)" "$(nproc)"
[ -d "$work/program/Blanks" ] || { echo "FAIL: the program folder was not laid out"; status=1; }
# The optimised build is warning-free: its warnings are errors.
grep -q -- "-DCMAKE_BUILD_TYPE=RelWithDebInfo .*-DPAYROLL_WERROR=ON" "$work/cmake.log" ||
  { echo "FAIL: the run build does not treat warnings as errors"; status=1; }
exit $status
