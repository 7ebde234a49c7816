#!/usr/bin/env bash
# Builds the libFuzzer targets (simulator/fuzz/, recording/fuzz/) with clang and runs them
# all at once, each for FUZZ_SECONDS (default 60), from the committed corpus in
# <folder>/fuzz/corpus (the recording reader's also from fresh recordings of its seed tool).
# Any crash, sanitizer report, hang or broken property fails the run and
# leaves its input in build/fuzz/run-<target>/artifacts: add it to
# <folder>/fuzz/corpus/<target>/ once fixed, so the C++ tests replay it for good.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

seconds=${FUZZ_SECONDS:-60}
build=${FUZZ_BUILD_DIR:-build/fuzz}
targets=(ppm calibration mcap)
# Each target's folder (its fuzz project and corpus), build tree and longest input: past the
# calibration reader's 4096-byte cap, and past the seed recordings for the recording reader.
declare -A folder=([ppm]=simulator [calibration]=simulator [mcap]=recording)
declare -A binaries=([ppm]=$build [calibration]=$build [mcap]=$build-recording)
declare -A maxLength=([ppm]=5000 [calibration]=5000 [mcap]=16384)

cmake -S simulator/fuzz -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++-14 >/dev/null
cmake --build "$build" --target ppm_fuzzer calibration_fuzzer
cmake -S recording/fuzz -B "$build-recording" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++-14 >/dev/null
cmake --build "$build-recording" --target mcap_fuzzer mcap_seeds

pids=()
for target in "${targets[@]}"; do
  run="$build/run-$target"
  rm -rf "$run"
  mkdir -p "$run/corpus" "$run/artifacts"
  # Recordings made by the writer as it is now, beside the committed ones.
  if [[ $target == mcap ]]; then
    "${binaries[$target]}/mcap_seeds" "$run/corpus"
  fi
  # New inputs go to the run's own folder; the committed corpus is only read.
  "${binaries[$target]}/${target}_fuzzer" -max_total_time="$seconds" -timeout=10 -max_len="${maxLength[$target]}" \
    -print_final_stats=1 -artifact_prefix="$run/artifacts/" "$run/corpus" "${folder[$target]}/fuzz/corpus/$target" \
    >"$run/log" 2>&1 &
  pids+=($!)
done

status=0
for i in "${!targets[@]}"; do
  target=${targets[$i]}
  run="$build/run-$target"
  if wait "${pids[$i]}"; then
    echo "fuzz $target: $(grep -E '^stat::number_of_executed_units' "$run/log" | awk '{print $2}') executions," \
      "$(ls "$run/corpus" | wc -l) new corpus inputs, no crash"
  else
    status=1
    echo "fuzz $target: FAILED; the log ends:"
    tail -n 40 "$run/log"
    ls -l "$run/artifacts"
  fi
done
exit $status
