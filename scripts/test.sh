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
#   scripts/fuzz.sh: both libFuzzer targets at once, alongside variant B's tests.
# Prints how long each stage took.  BRIMLET_LONG_TESTS=1 runs the long
# versions: 500 instead of 200 sanitized soak calls (LeakSanitizer, not the
# call count, is the leak check there) and 60 s instead of 20 s of fuzzing
# per target (FUZZ_SECONDS overrides both).
set -euo pipefail
cd "$(dirname "$0")/.."

started=$SECONDS
timings=()
stage() {  # stage NAME COMMAND...: runs a stage and notes its time
  local name=$1 begin=$SECONDS
  shift
  echo "== $name"
  "$@"
  timings+=("$(printf '%-28s %4d s' "$name" $((SECONDS - begin)))")
}
report() {
  for build in dev sanitize; do
    [[ -f build/$build/Testing/Temporary/LastTest.log ]] && slowestTests "$build"
  done
  echo "== stage times"
  printf '%s\n' "${timings[@]}"
  echo "total                        $((SECONDS - started)) s"
}
trap report EXIT

stage "setup" scripts/setup.sh test

# Both configured first, so that a broken configuration shows at once.
long=${BRIMLET_LONG_TESTS:-0}
sanitizedSoakCalls=$([[ $long == 1 ]] && echo 500 || echo 200)
stage "configure" bash -c "cmake --preset dev -DBRIMLET_REQUIRE_EVERY_TEST=ON >/dev/null &&
  cmake --preset sanitize -DBRIMLET_REQUIRE_EVERY_TEST=ON -DBRIMLET_SOAK_CALLS=$sanitizedSoakCalls >/dev/null"
stage "build A (dev)" cmake --build --preset dev
stage "build B (sanitize)" cmake --build --preset sanitize

# The soak's figures, which ctest shows only on failure.
soakFigures() { grep -h -A2 "soak: " "build/$1/Testing/Temporary/LastTest.log" || true; }
# The ten slowest tests of a build's last run, to keep an eye on each one's time.
slowestTests() {
  echo "== the slowest tests of $1"
  awk '/^[0-9]+\/[0-9]+ Test: /{name=$3} /^Test time = /{printf "%8.1f s  %s\n", $4, name}' \
    "build/$1/Testing/Temporary/LastTest.log" | sort -rn | sed -n '1,10p'
}

stage "tests A" ctest --preset dev
soakFigures dev
# Older and newer x86-64 processors, emulated: the library must load and
# give the same results on each.
stage "x86-64 processor models" scripts/test-x86-models.sh

# The fuzzers are built and run while variant B's tests go: the sanitized
# JVMs wait on each other often enough to leave room.
export FUZZ_SECONDS=${FUZZ_SECONDS:-$([[ $long == 1 ]] && echo 60 || echo 20)}
fuzzLog=build/fuzz-run.log
mkdir -p build
scripts/fuzz.sh >"$fuzzLog" 2>&1 &
fuzzPid=$!
fuzzBegin=$SECONDS
testsB=0
stage "tests B (sanitize)" ctest --preset sanitize || testsB=$?
soakFigures sanitize
fuzzStatus=0
wait "$fuzzPid" || fuzzStatus=$?
timings+=("$(printf '%-28s %4d s' "fuzzing (alongside B)" $((SECONDS - fuzzBegin)))")
echo "== fuzzing, ${FUZZ_SECONDS} s a target"
cat "$fuzzLog"
((testsB == 0 && fuzzStatus == 0))
