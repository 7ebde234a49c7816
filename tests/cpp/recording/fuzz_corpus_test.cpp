// Replays the recording reader's fuzzing corpus (recording/fuzz/corpus:
// seeds and every input that once broke the reader) in the normal build,
// with the properties the fuzz target checks, and checks that the seeds the
// fuzzer starts from are read as recordings.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "reader_properties.h"
#include "recording/mcap_reader.h"
#include "recording/stereo_stream.h"
#include "tests/cpp/recording/sample_recording.h"

namespace {

TEST(RecordingFuzzCorpus, EveryInputIsReadOrRefusedCleanly) {
  const std::filesystem::path folder = std::filesystem::path(BRIMLET_RECORDING_FUZZ_CORPUS_DIR) / "mcap";
  int inputs = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::ifstream file(entry.path(), std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    const char* wrong = brimlet_fuzz::checkMcap(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    EXPECT_EQ(wrong, nullptr) << entry.path() << ": " << wrong;
    ++inputs;
  }
  EXPECT_GT(inputs, 0) << "no corpus in " << folder;
}

TEST(RecordingFuzzCorpus, TheSeedRecordingsPlay) {
  namespace t = brimlet::recording::testing;
  const t::SampleFrames frames = t::makeSampleFrames(3, 4, 2);
  for (bool finished : {true, false}) {
    auto reader = brimlet::recording::McapReader::open(
        std::make_unique<brimlet::recording::MemorySource>(t::recordSample(frames, finished)), "seed");
    ASSERT_TRUE(reader) << reader.error().message;
    auto stream = brimlet::recording::StereoStream::open(std::move(reader.value()));
    ASSERT_TRUE(stream) << stream.error().message;
    EXPECT_EQ(stream.value().frameCount(), 2u);
  }
}

}  // namespace
