// Writes the fuzzer's seeds into a folder: small recordings made by the
// tests' own helper (indexed, and as a killed writer leaves them).
#include <cstdio>
#include <string>
#include <vector>

#include "tests/cpp/recording/sample_recording.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  namespace t = brimlet::recording::testing;
  const t::SampleFrames frames = t::makeSampleFrames(3, 4, 2);
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
  } seeds[] = {{"seed-indexed", t::recordSample(frames)}, {"seed-killed-writer", t::recordSample(frames, false)}};
  for (const auto& seed : seeds) {
    const std::string path = std::string(argv[1]) + "/" + seed.name;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(seed.bytes.data(), 1, seed.bytes.size(), f) != seed.bytes.size() || std::fclose(f) != 0) {
      std::fprintf(stderr, "%s: cannot write\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
