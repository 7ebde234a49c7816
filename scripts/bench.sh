#!/usr/bin/env bash
# Runs every benchmark in Release builds of both variants (presets bench and
# bench-b) and prints their tables: the channel fills (with the memcpy floor,
# the plain loops and OpenCV), one capture's camera and stereo work next to a
# copy of the row buffer, whole calls from Java and the blob finder against
# OpenCV's Java bindings.  Run it on an otherwise
# idle machine.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/setup.sh
# OpenCV is the fills', the matcher's and (its Java bindings) the blob
# finder's reference only; nothing else needs it.
opencv=()
for package in libopencv-dev libopencv-java; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || opencv+=("$package")
done
if ((${#opencv[@]})); then
  sudo=""; [[ $(id -u) -eq 0 ]] || sudo="sudo"
  $sudo apt-get update -qq && DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${opencv[@]}" >/dev/null
fi

out="$root/build/bench-results"
mkdir -p "$out"
for preset in bench bench-b; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" >/dev/null
done

echo "== channel fills"
build/bench/bench/channel_fill_bench --benchmark_repetitions=9 --benchmark_report_aggregates_only=true \
  --benchmark_out="$out/fills.json" --benchmark_out_format=json >/dev/null
python3 bench/compare.py "$out/fills.json" || true

echo "== disparity matcher against OpenCV's StereoSGBM (accuracy, then speed)"
build/bench/bench/matcher_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true 2>/dev/null \
  | grep -E "^\||median|Benchmark" || true

echo "== camera and stereo work of one capture"
build/bench/bench/capture_call_bench --benchmark_repetitions=9 \
  --benchmark_report_aggregates_only=true 2>/dev/null | grep -E "median|Benchmark"

echo "== whole calls from Java"
for preset in bench bench-b; do
  cmake --build --preset "$preset" --target run_call_bench | grep "^|"
done

echo "== the blob finder against OpenCV's Java bindings"
cmake --build --preset bench --target run_blob_bench | grep -E "^\||ratio" || true

echo "== per call with a camera's timings"
build/bench/bench/camera_timing_bench 2>/dev/null | grep -E "^(Benchmark|BM_)" || true

echo "== streaming from an open camera"
cmake --build --preset bench --target run_stream_bench | grep -v "^\[" || true

echo "== depth streamed at 480 x 640, paced at 30 frames a second, then unpaced"
cmake --build --preset bench --target run_depth_stream_bench | grep -v "^\[" || true

echo "== process CPU per StereoMatcher.match against OpenCV's StereoSGBM"
cmake --build --preset bench --target run_matcher_cpu_bench | grep -E "^\||median" || true
