#!/usr/bin/env bash
# usage: demo_script.sh WORK_DIR
# Runs scripts/demo.sh itself, copied beside stand-ins for what it calls
# (setup.sh, cmake, the JDK's java), so that no real build is made: it must
# say what it does phase by phase, the build's progress condensed to about a
# line for every tenth of its steps, and on a failing build what failed.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$1
rm -rf "$work"
mkdir -p "$work/root/scripts" "$work/bin" "$work/jdk/bin"
cp "$here/../../scripts/demo.sh" "$work/root/scripts/demo.sh"
printf '#!/bin/sh\nexit 0\n' >"$work/root/scripts/setup.sh"
printf 'JAVA_VERSION="17.0.99"\n' >"$work/jdk/release"
printf '#!/bin/sh\necho "java ran: $*"\n' >"$work/jdk/bin/java"
# cmake: configuring writes a cache naming the JDK; building prints what
# STUB_BUILD asks for, as Ninja does when its output is no terminal.
cat >"$work/bin/cmake" <<'STUB'
#!/usr/bin/env bash
if [[ $1 == --build ]]; then
  case $STUB_BUILD in
    steps) for ((i = 1; i <= 200; i++)); do echo "[$i/200] Building CXX object part$i.cpp.o"; done ;;
    none) echo "ninja: no work to do." ;;
    fail) echo "[1/3] Building CXX object a.cpp.o"; echo "FAILED: b.cpp.o"; echo "b.cpp:1: error: planted"; exit 1 ;;
  esac
  exit 0
fi
while (($#)); do [[ $1 == -B ]] && build=$2; shift; done
mkdir -p "$build"
echo "JAVA_HOME:PATH=$STUB_JDK" >"$build/CMakeCache.txt"
STUB
chmod +x "$work/root/scripts/"*.sh "$work/jdk/bin/java" "$work/bin/cmake"

failures=0 checks=0
check() {  # check WHAT CONDITION...
  local what=$1
  shift
  checks=$((checks + 1))
  if "$@"; then echo "ok: $what"; else echo "FAIL: $what"; failures=$((failures + 1)); fi
}
# demo CASE BUILD: runs the copied demo.sh with the stand-in build BUILD; its output in $out, $err.
demo() {
  local case=$1 status=0
  (cd "$work" && PATH="$work/bin:$PATH" STUB_BUILD=$2 STUB_JDK="$work/jdk" \
    bash "$work/root/scripts/demo.sh" --frames 2) >"$work/$case.out" 2>"$work/$case.err" || status=$?
  out=$(<"$work/$case.out") err=$(<"$work/$case.err")
  echo "== $case (exit status $status)"
  cat "$work/$case.out" "$work/$case.err"
  code=$status
}
count() { grep -cE "$1" <<<"$2" || true; }

demo first steps
check "first: exit status 0" test "$code" -eq 0
check "first: says it configures for the first time" grep -q "^demo.sh: configuring .* for the first time" <<<"$out"
check "first: names the JDK" grep -qx "demo.sh: JDK 17.0.99 in $work/jdk" <<<"$out"
progress=$(count '^demo\.sh: building: [0-9]+ of 200 steps, [0-9]+ s$' "$out")
check "first: the build's progress in 10 to 12 lines, not 0 nor 200 ($progress)" test "$progress" -ge 10 -a "$progress" -le 12
check "first: the progress reaches the last step" grep -q "^demo.sh: building: 200 of 200 steps" <<<"$out"
check "first: says when the build is done" grep -qE "^demo.sh: built in [0-9]+ s$" <<<"$out"
check "first: then runs the demo with its arguments" grep -qx "java ran: .* --frames 2" <<<"$out"
check "first: no build output shown" test "$(count 'Building CXX' "$out$err")" -eq 0

demo again none
check "again: configures without the first-time note" grep -qx "demo.sh: configuring $work/root/build/demo-A" <<<"$out"
check "again: says there is nothing to rebuild" grep -qx "demo.sh: nothing to rebuild" <<<"$out"
check "again: runs the demo" grep -q "^java ran: " <<<"$out"

demo failing fail
check "failing: exit status 1" test "$code" -eq 1
check "failing: says the build failed" grep -q "^demo.sh: building failed (exit status 1)" <<<"$err"
check "failing: shows what the build printed" grep -qx "b.cpp:1: error: planted" <<<"$err"
check "failing: does not run the demo" test "$(count '^java ran' "$out")" -eq 0

echo "$((checks - failures)) passed, $failures failed"
((failures == 0))
