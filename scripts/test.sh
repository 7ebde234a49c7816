#!/usr/bin/env bash
# Builds both variants with warnings as errors and runs every C++ and Java
# test of each, then fuzzes the simulated camera's file readers:
#   preset dev (variant A, 240 x 320, snapshots) as shipped, with the
#     10,000-call soak and a short soak under valgrind memcheck;
#   preset sanitize (variant B, 120 x 160, no snapshots) with AddressSanitizer,
#     LeakSanitizer and UndefinedBehaviorSanitizer, its JVMs preloading the
#     sanitizer runtime.  valgrind and the RSS check need the unsanitized
#     build, which is why the sanitizers go to B;
#   scripts/test-x86-models.sh: variant A's kernels and a JVM run on
#     emulated qemu64, Nehalem and Haswell processors, equal to the native run;
#   scripts/fuzz.sh: every libFuzzer target at once, alongside variant B's tests.
# Ends with every stage's outcome (passed, failed, did not end, or not run
# and why) and time, however the script ends.  A failed stage stops only
# the stages that need it (a failed build of A leaves B's tests to run);
# the script fails when any stage failed or did not run.
# BRIMLET_LONG_TESTS=1 runs the long versions: 500 instead of 200 sanitized
# soak calls (LeakSanitizer, not the call count, is the leak check there)
# and 60 s instead of 20 s of fuzzing per target (FUZZ_SECONDS overrides
# both).
set -euo pipefail
cd "$(dirname "$0")/.."

started=$SECONDS
stages=("setup" "configure" "build A (dev)" "build B (sanitize)" "tests A" "x86-64 processor models"
  "tests B (sanitize)" "fuzzing (alongside B)")
declare -A outcome=() took=()
for name in "${stages[@]}"; do
  outcome[$name]="not run"
done

# ended NAME STATUS BEGIN: notes how a stage ended.
ended() {
  took[$1]=$((SECONDS - $3))
  if (($2 == 0)); then outcome[$1]=passed; else outcome[$1]="failed ($2)"; fi
}
# ready NAME NEEDED...: whether every stage NAME needs passed; says why not.
ready() {
  local name=$1 need
  shift
  for need in "$@"; do
    if [[ ${outcome[$need]} != passed ]]; then
      outcome[$name]="not run ($need ${outcome[$need]%% (*})"
      echo "== $name: ${outcome[$name]}"
      return 1
    fi
  done
}
# stage NAME [NEEDED...] -- COMMAND...: runs a stage when what it needs passed.
stage() {
  local name=$1 needs=() begin=$SECONDS status=0
  shift
  while [[ $1 != -- ]]; do
    needs+=("$1")
    shift
  done
  shift
  ready "$name" ${needs[@]+"${needs[@]}"} || return 0
  echo "== $name"
  outcome[$name]="did not end"
  "$@" || status=$?
  ended "$name" "$status" "$begin"
}

fuzzPid=""
report() {
  local status=$? name failed=0
  if [[ -n $fuzzPid ]] && kill -0 "$fuzzPid" 2>/dev/null; then
    kill "$fuzzPid" 2>/dev/null || true
  fi
  for build in dev sanitize; do
    [[ -f build/$build/Testing/Temporary/LastTest.log ]] && slowestTests "$build"
  done
  echo "== stages"
  for name in "${stages[@]}"; do
    if [[ -n ${took[$name]+set} ]]; then
      printf '%-28s %-40s %4d s\n' "$name" "${outcome[$name]}" "${took[$name]}"
    else
      printf '%-28s %s\n' "$name" "${outcome[$name]}"
    fi
    [[ ${outcome[$name]} == passed ]] || failed=1
  done
  echo "total                        $((SECONDS - started)) s"
  if ((status == 0 && failed)); then
    status=1
  fi
  exit "$status"
}
trap report EXIT

# The soak's figures, which ctest shows only on failure.
soakFigures() { grep -h -A2 "soak: " "build/$1/Testing/Temporary/LastTest.log" 2>/dev/null || true; }
# The ten slowest tests of a build's last run, to keep an eye on each one's time.
slowestTests() {
  echo "== the slowest tests of $1"
  awk '/^[0-9]+\/[0-9]+ Test: /{name=$3} /^Test time = /{printf "%8.1f s  %s\n", $4, name}' \
    "build/$1/Testing/Temporary/LastTest.log" | sort -rn | sed -n '1,10p'
}

stage "setup" -- scripts/setup.sh test

# Both configured first, so that a broken configuration shows at once.
long=${BRIMLET_LONG_TESTS:-0}
sanitizedSoakCalls=$([[ $long == 1 ]] && echo 500 || echo 200)
stage "configure" "setup" -- bash -c "cmake --preset dev -DBRIMLET_REQUIRE_EVERY_TEST=ON >/dev/null &&
  cmake --preset sanitize -DBRIMLET_REQUIRE_EVERY_TEST=ON -DBRIMLET_SOAK_CALLS=$sanitizedSoakCalls >/dev/null"
stage "build A (dev)" "configure" -- cmake --build --preset dev
stage "build B (sanitize)" "configure" -- cmake --build --preset sanitize

stage "tests A" "build A (dev)" -- ctest --preset dev
soakFigures dev
# Older and newer x86-64 processors, emulated: the library must load and
# give the same results on each.
stage "x86-64 processor models" "build A (dev)" -- scripts/test-x86-models.sh

# The fuzzers are built and run while variant B's tests go: the sanitized
# JVMs wait on each other often enough to leave room.
export FUZZ_SECONDS=${FUZZ_SECONDS:-$([[ $long == 1 ]] && echo 60 || echo 20)}
fuzzLog=build/fuzz-run.log
fuzzBegin=$SECONDS
if ready "fuzzing (alongside B)" "setup"; then
  mkdir -p build
  outcome["fuzzing (alongside B)"]="did not end"
  scripts/fuzz.sh >"$fuzzLog" 2>&1 &
  fuzzPid=$!
fi
stage "tests B (sanitize)" "build B (sanitize)" -- ctest --preset sanitize
soakFigures sanitize
if [[ -n $fuzzPid ]]; then
  fuzzStatus=0
  wait "$fuzzPid" || fuzzStatus=$?
  fuzzPid=""
  ended "fuzzing (alongside B)" "$fuzzStatus" "$fuzzBegin"
  echo "== fuzzing, ${FUZZ_SECONDS} s a target"
  cat "$fuzzLog"
fi
