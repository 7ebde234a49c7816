// libFuzzer target: the recording reader (container, chunks, stereo frames) on arbitrary bytes.
#include <cstdio>
#include <cstdlib>

#include "reader_properties.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (const char* wrong = brimlet_fuzz::checkMcap(data, size)) {
    std::fprintf(stderr, "%s\n", wrong);
    std::abort();  // libFuzzer keeps the input as a crash artifact
  }
  return 0;
}
