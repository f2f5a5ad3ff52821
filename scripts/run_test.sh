#!/usr/bin/env bash
# The run command builds with JOBS jobs when JOBS is set, and with one job a
# core when it is not, as the test command does; its optimised build treats
# warnings as errors.  The package manager and
# CMake are stand-ins here: nothing is installed or built, and the program
# folder is laid out in a temporary folder.
#
# On a machine as the setup leaves it (the headless word processor, no
# keyboard library headers) the run command says only what it does: the
# stand-ins say what the real tools say when the command gets it wrong (the
# word processor installed over the headless one, Qt looked for without the
# headers it wants).
set -euo pipefail
cd "$(dirname "$0")/.."

work=$(mktemp -d "${TMPDIR:-/tmp}/run-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin" "$work/missing" "$work/present"
# The packages: those named in missing/ are not installed, every other one
# is; present/ holds the installed ones a name pattern finds.
cat >"$work/bin/dpkg-query" <<STUB
#!/usr/bin/env bash
format= ; name=
for a in "\$@"; do
  case "\$a" in -W) ;; -f=*) format=\${a#-f=} ;; *) name=\$a ;; esac
done
if [ "\$format" = '\${Status}' ]; then
  if [ -e "$work/missing/\$name" ]; then echo "unknown ok not-installed"; else echo "install ok installed"; fi
  exit 0
fi
for f in "$work/present/"*; do
  [ -e "\$f" ] || continue
  p=\${f##*/}
  case "\$p" in \$name) echo "\$p installed" ;; esac
done
STUB
cat >"$work/bin/apt-get" <<STUB
#!/usr/bin/env bash
echo "\$*" >>"$work/apt.log"
action= ; names=()
for a in "\$@"; do
  case "\$a" in -*) ;; update | install | remove) action=\$a ;; *) names+=("\$a") ;; esac
done
for p in "\${names[@]}"; do
  case "\$action" in
    remove) touch "$work/missing/\$p"; rm -f "$work/present/\$p" ;;
    install)
      if [ "\$p" = libreoffice-writer ]; then
        # apt takes the headless packages out for it, each with what still
        # depends on it left in place.
        for f in "$work/present/"libreoffice*-nogui; do
          [ -e "\$f" ] || continue
          echo "dpkg: \${f##*/}: dependency problems, but removing anyway."
          rm -f "\$f"
        done
      fi
      rm -f "$work/missing/\$p" ;;
  esac
done
STUB
cat >"$work/bin/locale" <<'STUB'
#!/bin/sh
echo bg_BG.utf8
STUB
cat >"$work/bin/sudo" <<'STUB'
#!/bin/sh
exec "$@"
STUB
# Qt's package looks for the keyboard library once for every part of Qt the
# build finds.
cat >"$work/bin/cmake" <<STUB
#!/bin/sh
echo "\$*" >>"$work/cmake.log"
case "\$*" in
  -S*) if [ -e "$work/missing/libxkbcommon-dev" ]; then
         echo "-- Could NOT find XKB (missing: XKB_LIBRARY XKB_INCLUDE_DIR)"
       fi ;;
esac
STUB
chmod +x "$work/bin/"*

# A machine as the setup leaves it: the headless word processor, no keyboard
# library headers and no word processor with a window.
fresh_machine() {
  rm -f "$work/missing/"* "$work/present/"* "$work/apt.log"
  touch "$work/missing/libxkbcommon-dev" "$work/missing/libreoffice-writer"
  touch "$work/present/libreoffice-core-nogui" "$work/present/libreoffice-writer-nogui"
}

run_command() {
  : >"$work/cmake.log"
  env "$@" PATH="$work/bin:$PATH" PROGRAM_DIR="$work/program" BUILD_DIR="$work/build" \
    bash scripts/run >"$work/out" 2>&1 || { cat "$work/out"; return 1; }
}
build_jobs() {
  run_command "$@"
  sed -n 's/^--build .* --parallel \([0-9]*\)$/\1/p' "$work/cmake.log"
}

status=0
expect() {
  if [ "$2" != "$3" ]; then
    echo "FAIL: $1: the build ran with '$2' jobs, not '$3'"
    status=1
  fi
}
fresh_machine
expect "JOBS=3" "$(build_jobs JOBS=3)" 3
expect "JOBS unset" "$(build_jobs -u JOBS)" "$(nproc)"
[ -d "$work/program/Blanks" ] || { echo "FAIL: the program folder was not laid out"; status=1; }
# The optimised build is warning-free: its warnings are errors.
grep -q -- "-DCMAKE_BUILD_TYPE=RelWithDebInfo .*-DPAYROLL_WERROR=ON" "$work/cmake.log" ||
  { echo "FAIL: the run build does not treat warnings as errors"; status=1; }

# On a fresh machine the word processor comes in and the headless one goes
# without a word from the package manager, and Qt finds what it looks for.
fresh_machine
run_command -u JOBS || status=1
# (No program starts here: that a program's start says nothing of its
# runtime folder is a test of the programs, shared/ui/startup_checks_test.cpp.)
for line in "Could NOT find" "dependency problems"; do
  if grep -q "$line" "$work/out"; then
    echo "FAIL: the run command says \"$line\":"
    cat "$work/out"
    status=1
  fi
done
[ ! -e "$work/missing/libreoffice-writer" ] && [ ! -e "$work/missing/libxkbcommon-dev" ] ||
  { echo "FAIL: the word processor or the keyboard library headers were not installed"; status=1; }
exit $status
