// The camera and stereo work of one call, through the library's own capture
// (jni/one_shot_capture.h), next to a memcpy of the prepared row buffer:
// the prepare step has to write that much into the library's buffer, so the
// memcpy is the floor a capture is measured by.
//
// Runs against whatever SIMCAM_* and TMPDIR say (by default the built-in
// scene on a model 12 colour camera streaming 1280 x 960 Bayer).
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "jni/one_shot_capture.h"

namespace {

constexpr std::size_t rowBufferBytes = std::size_t{1280} * 960 * 2 * 4;

void captureCall(benchmark::State& state) {
  const auto rows = static_cast<int>(state.range(0));
  const auto cols = static_cast<int>(state.range(1));
  for (auto _ : state) {
    // The one-shot sequence itself: a failing simulated camera prints its
    // line and ends the benchmark, as it would end a caller.
    brimlet::CaptureSession session;
    const brimlet::RectifiedView frame = brimlet::captureRectifiedFrame(session, rows, cols);
    benchmark::DoNotOptimize(frame.packedPixels);
    brimlet::releaseRectifier(session);
  }
}
BENCHMARK(captureCall)
    ->Name("capture")
    ->Args({240, 320})
    ->Args({120, 160})
    ->ArgNames({"rows", "cols"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void memcpyRowBuffer(benchmark::State& state) {
  // Both touched beforehand, so neither page faults nor zero pages flatter it.
  std::vector<unsigned char> from(rowBufferBytes, 1);
  std::vector<unsigned char> to(rowBufferBytes, 2);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), rowBufferBytes);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(rowBufferBytes));
}
BENCHMARK(memcpyRowBuffer)->Name("memcpy_row_buffer")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
