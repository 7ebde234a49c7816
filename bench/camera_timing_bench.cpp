// What a user with a camera attached would see per call: a whole capture
// (open, calibration download, streaming, one grab, rectification, close)
// over the simulated camera made as slow as a real one, through
// SIMCAM_OPEN_MS (camera bring-up and calibration download) and
// SIMCAM_FRAME_RATE (a grab waits for the next frame).  The assumed
// real-camera figures are in the README's "Simulated camera" section.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "jni/one_shot_capture.h"

namespace {

// The one call into the library.
void captureOnce(int rows, int cols) {
  brimlet::CaptureSession session;
  const brimlet::RectifiedView frame = brimlet::captureRectifiedFrame(session, rows, cols);
  benchmark::DoNotOptimize(frame.packedPixels);
  brimlet::releaseRectifier(session);
}

// Arguments: frames per second (0: no pacing), opening milliseconds.
void BM_CaptureCall(benchmark::State& state) {
  const std::string rate = std::to_string(state.range(0));
  const std::string open = std::to_string(state.range(1));
  ::setenv("SIMCAM_FRAME_RATE", rate.c_str(), 1);
  ::setenv("SIMCAM_OPEN_MS", open.c_str(), 1);
  for (auto _ : state) captureOnce(BRIMLET_RECT_ROWS, BRIMLET_RECT_COLS);
  ::unsetenv("SIMCAM_FRAME_RATE");
  ::unsetenv("SIMCAM_OPEN_MS");
  state.SetLabel(rate + " fps, " + open + " ms to open");
}

BENCHMARK(BM_CaptureCall)
    ->ArgNames({"fps", "open_ms"})
    ->Args({15, 800})
    ->Args({30, 800})
    ->Args({15, 0})
    ->Args({0, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(8);

}  // namespace

BENCHMARK_MAIN();
