#!/usr/bin/env bash
# Runs the library on older and newer x86-64 processors, emulated with
# qemu-x86_64: qemu64 (the plain x86-64 baseline: no SSE4.1), Nehalem
# (SSE4.2, no AVX) and Haswell (AVX2).  On each, the fill, threshold and matcher kernel
# tests (every kernel set the model runs against the plain loops), then a
# JVM that loads the library, grabs one-shot frames in both modes, a
# streamed frame with its disparity, a StereoMatcher result and a BlobFinder result
# (tests/java/stereo/ChildKernels.java); its digests must equal, bit for bit,
# those of the same program run natively.  Prints the kernels each model
# chose.  Fails when a model did not run.  Uses the dev build (preset dev),
# building it when needed; installs qemu-user when missing.
set -euo pipefail
cd "$(dirname "$0")/.."

if [[ $(uname -m) != x86_64 ]]; then
  echo "test-x86-models.sh: runs on x86-64 machines only" >&2
  exit 1
fi
if ! command -v qemu-x86_64 >/dev/null; then
  sudo=""
  [[ $(id -u) -eq 0 ]] || sudo="sudo"
  echo "installing: qemu-user"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq qemu-user >/dev/null
fi

build=build/dev
[[ -f $build/CMakeCache.txt ]] || cmake --preset dev >/dev/null
cmake --build --preset dev --target stereo_brimlet stereo_brimlet_jar brimlet_java_tests brimlet_tests \
  brimlet_matcher_tests >/dev/null

java=$(sed -n 's/^Java_JAVA_EXECUTABLE:FILEPATH=//p' "$build/CMakeCache.txt")
[[ -x $java ]] || java=$(command -v java)
classpath="$build/java/stereo-brimlet.jar:$build/tests/java/brimlet-tests.jar"
probe=(-Djava.library.path="$build/jni" -cp "$classpath" stereo.ChildKernels)
# With no limit of the user's: the models' own kernels are under test.
unset BRIMLET_KERNELS

native=$("$java" "${probe[@]}")
digests() { grep -E '^(grab|depth|match) ' <<<"$1"; }
expected=$(digests "$native")
[[ $(wc -l <<<"$expected") -eq 3 ]] || { echo "the native run gave no digests:"; echo "$native"; exit 1; }
echo "native: $(grep -E '^(fill|matcher) ' <<<"$native" | tr '\n' ' ')"

# qemu warns once per CPUID read about flags of the model it cannot emulate
# (and does not need here); the rest of its output is kept.
quiet() { grep -v "TCG doesn't support requested feature" || true; }

failed=()
for model in qemu64 Nehalem Haswell; do
  begin=$SECONDS
  log=$build/x86-model-$model.log
  if ! { qemu-x86_64 -cpu "$model" "$build/tests/brimlet_tests" \
           --gtest_filter='FillKernelsTest.*:ThresholdKernelsTest.*:KernelLimitTest.*' &&
         qemu-x86_64 -cpu "$model" "$build/tests/brimlet_matcher_tests" --gtest_filter='MatcherKernelsTest.*'
       } >"$log" 2>&1; then
    quiet <"$log" | tail -40
    echo "$model: the kernel tests failed (all of it in $log)"
    failed+=("$model")
    continue
  fi
  if ! out=$(qemu-x86_64 -cpu "$model" "$java" "${probe[@]}" 2> >(quiet >&2)); then
    echo "$out"
    echo "$model: the JVM run failed"
    failed+=("$model")
    continue
  fi
  if [[ $(digests "$out") != "$expected" ]]; then
    echo "$model: results differ from the native run"
    diff <(echo "$expected") <(digests "$out") || true
    failed+=("$model")
    continue
  fi
  echo "$model: $(grep -E '^(fill|matcher) ' <<<"$out" | tr '\n' ' ')kernel tests passed, results equal ($((SECONDS - begin)) s)"
done
if ((${#failed[@]})); then
  echo "failed on: ${failed[*]}"
  exit 1
fi
