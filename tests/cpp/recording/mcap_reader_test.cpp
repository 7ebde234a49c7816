// Recordings read back: frames as written, a killed writer's file, files of
// other recorders' layouts, and damaged files of every kind giving clean
// errors and never a frame with wrong pixels.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "recording/byte_io.h"
#include "recording/mcap_reader.h"
#include "recording/ros2_definitions.h"
#include "recording/stereo_stream.h"
#include "tests/cpp/recording/sample_recording.h"

namespace brimlet::recording {
namespace {

using testing::makeSampleFrames;
using testing::McapBuilder;
using testing::recordSample;
using testing::SampleFrames;

// Opens in-memory bytes under the name test.mcap, which several tests expect to find in error
// messages; a reader error is returned as it is, otherwise the stream opens with the given topics,
// or with none so that it must find them itself.
Result<StereoStream> openBytes(const std::vector<uint8_t>& bytes, const std::optional<StereoTopics>& topics = {}) {
  Result<McapReader> reader = McapReader::open(std::make_unique<MemorySource>(bytes), "test.mcap");
  if (!reader) return reader.error();
  return StereoStream::open(std::move(reader.value()), topics);
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Every frame the stream gives must be the recorded frame of its position,
// pixel for pixel; returns how many were read before the first error (and
// that error's text in `error`).
size_t readEveryFrame(const StereoStream& stream, const SampleFrames& frames, std::string& error) {
  // One FrameBuffers is reused for every read.
  FrameBuffers buffers;
  size_t read = 0;
  for (size_t i = 0; i < stream.frameCount(); ++i) {
    Result<StereoFrame> frame = stream.readFrame(i, buffers);
    if (!frame) {
      // Only the first error is kept; later frames are still read and checked.
      if (error.empty()) error = frame.error().message;
      continue;
    }
    const StereoFrame& f = frame.value();
    EXPECT_LT(i, frames.stamps.size());
    // A stream with more frames than were recorded stops here instead of indexing past the
    // recorded frames.
    if (i >= frames.stamps.size()) break;
    EXPECT_EQ(f.stampNanoseconds, frames.stamps[i]) << "frame " << i;
    // The sample frames are numbered from 0, so each sequence equals its position.
    EXPECT_EQ(f.sequence, i);
    EXPECT_EQ(f.left.dataSize, frames.left[i].size());
    EXPECT_EQ(f.right.dataSize, frames.right[i].size());
    // When the sizes differ the pixel compare is skipped, since it would read past the shorter
    // buffer.
    if (f.left.dataSize != frames.left[i].size() || f.right.dataSize != frames.right[i].size()) continue;
    EXPECT_EQ(std::memcmp(f.left.data, frames.left[i].data(), f.left.dataSize), 0) << "left pixels of frame " << i;
    EXPECT_EQ(std::memcmp(f.right.data, frames.right[i].data(), f.right.dataSize), 0) << "right pixels of frame " << i;
    // A frame counts once both sizes match; a wrong stamp or wrong pixels fail their EXPECT but
    // still count.
    ++read;
  }
  return read;
}

TEST(RecordingReader, GivesBackEveryFrameItsStampsAndTheGeometry) {
  // 24 rows, 32 columns, 5 frames.
  const SampleFrames frames = makeSampleFrames(24, 32, 5);
  Result<StereoStream> opened = openBytes(recordSample(frames));
  ASSERT_TRUE(opened) << opened.error().message;
  const StereoStream& stream = opened.value();
  // A finished recording has its summary, so the reader is indexed.
  EXPECT_TRUE(stream.reader().indexed());
  EXPECT_EQ(stream.reader().header().profile, "ros2");
  ASSERT_EQ(stream.frameCount(), 5u);
  EXPECT_EQ(stream.rows(), 24u);
  EXPECT_EQ(stream.cols(), 32u);
  EXPECT_EQ(stream.encoding(), "rgb8");
  std::string error;
  EXPECT_EQ(readEveryFrame(stream, frames, error), 5u);
  EXPECT_EQ(error, "");

  ASSERT_TRUE(stream.model());
  const StereoModel& m = *stream.model();
  EXPECT_EQ(m.rows, 24u);
  EXPECT_EQ(m.cols, 32u);
  EXPECT_EQ(m.fx, frames.model.fx);
  EXPECT_EQ(m.fy, frames.model.fy);
  EXPECT_EQ(m.cx, frames.model.cx);
  EXPECT_EQ(m.cy, frames.model.cy);
  EXPECT_DOUBLE_EQ(m.baselineMetres, frames.model.baselineMetres);

  FrameBuffers buffers;
  Result<StereoFrame> frame = stream.readFrame(2, buffers);
  ASSERT_TRUE(frame);
  ASSERT_TRUE(frame.value().leftInfo && frame.value().rightInfo);
  const CameraInfo& right = *frame.value().rightInfo;
  // The right camera's projection carries the baseline as -fx times baseline in P[3]; the left
  // camera's P[3] is 0.
  EXPECT_EQ(right.p[3], -frames.model.fx * frames.model.baselineMetres);
  EXPECT_EQ(frame.value().leftInfo->p[3], 0.0);
  // K is row-major (fx, 0, cx, then 0, fy, cy, then 0, 0, 1), and R is the identity for rectified
  // images.
  EXPECT_EQ(right.k, (std::array<double, 9>{m.fx, 0, m.cx, 0, m.fy, m.cy, 0, 0, 1}));
  EXPECT_EQ(right.r, (std::array<double, 9>{1, 0, 0, 0, 1, 0, 0, 0, 1}));
  EXPECT_EQ(right.distortionModel, "plumb_bob");
  // The camera info's header stamp converts back to the frame's nanoseconds.
  EXPECT_EQ(nanosecondsFromRosTime(right.header.stamp), static_cast<int64_t>(frames.stamps[2]));

  // The lookup gives an error, no record, or the record named stereo_brimlet; here it must be the
  // last.
  Result<std::optional<MetadataRecord>> metadata = stream.reader().metadata("stereo_brimlet");
  ASSERT_TRUE(metadata && metadata.value());
  EXPECT_EQ(metadata.value()->metadata, testing::sampleSetup(frames.model).metadata);
  ASSERT_TRUE(stream.reader().statistics());
  EXPECT_EQ(stream.reader().statistics()->chunkCount, 5u);
  // Index 5 is one past the last of the five frames.
  EXPECT_FALSE(stream.readFrame(5, buffers));
}

class RecordingFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // The directory name carries the process id and the test's name, so separate runs do not share
    // it; anything left from an earlier run is removed first.
    dir = std::filesystem::temp_directory_path() /
          ("brimlet-recording-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::filesystem::path dir;
};

TEST_F(RecordingFiles, WrittenToAFileAndOpenedByPath) {
  const SampleFrames frames = makeSampleFrames(8, 10, 3);
  const std::string path = (dir / "run.mcap").string();
  {
    // false refuses an existing file; the block ends the writer and sink before the file is opened
    // for reading.
    auto sink = FileSink::create(path, false);
    ASSERT_TRUE(sink) << sink.error().message;
    auto writer = McapWriter::start(*sink.value(), testing::sampleSetup(frames.model));
    ASSERT_TRUE(writer);
    for (size_t k = 0; k < 3; ++k) {
      ASSERT_TRUE(writer.value()->addFrame({frames.stamps[k], uint32_t(k), frames.left[k].data(), frames.right[k].data()}));
    }
    EXPECT_EQ(writer.value()->frames(), 3u);
    ASSERT_TRUE(writer.value()->finish());
    // After finish, the writer's byte count equals the file's size on disk.
    EXPECT_EQ(writer.value()->bytes(), std::filesystem::file_size(path));
  }
  Result<McapReader> reader = McapReader::open(path);
  ASSERT_TRUE(reader) << reader.error().message;
  Result<StereoStream> stream = StereoStream::open(std::move(reader.value()));
  ASSERT_TRUE(stream) << stream.error().message;
  std::string error;
  EXPECT_EQ(readEveryFrame(stream.value(), frames, error), 3u) << error;

  // An existing file is kept unless replacing is asked; a link is never written through.
  auto again = FileSink::create(path, false);
  // Without replacing, the existing path is refused, and the message names it.
  ASSERT_FALSE(again);
  EXPECT_TRUE(contains(again.error().message, path));
  EXPECT_TRUE(FileSink::create(path, true));
  const std::string link = (dir / "link.mcap").string();
  // The link points at a file that does not exist.
  ASSERT_EQ(::symlink((dir / "elsewhere.mcap").c_str(), link.c_str()), 0);
  // Even with replacing asked, the link is refused and nothing is created at its target.
  EXPECT_FALSE(FileSink::create(link, true));
  EXPECT_FALSE(std::filesystem::exists(dir / "elsewhere.mcap"));
}

TEST_F(RecordingFiles, WhatIsNoRegularFileIsRefusedWithoutWaiting) {
  // Opening a FIFO for reading blocks until a writer appears, so the reader has to refuse it by
  // its type.
  const std::string fifo = (dir / "fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string link = (dir / "link-to-fifo").string();
  ASSERT_EQ(::symlink(fifo.c_str(), link.c_str()), 0);
  struct Case {
    std::string path;
    const char* says;
  } cases[] = {{dir.string(), "a directory"}, {fifo, "a FIFO"}, {link, "a FIFO"}, {(dir / "missing").string(), "cannot open"}};
  for (const Case& c : cases) {
    Result<McapReader> reader = McapReader::open(c.path);
    ASSERT_FALSE(reader) << c.path;
    EXPECT_TRUE(contains(reader.error().message, c.path) && contains(reader.error().message, c.says))
        << reader.error().message;
  }
  if (::geteuid() != 0) {  // root reads whatever the mode says
    const std::string closed = (dir / "closed.mcap").string();
    std::vector<uint8_t> bytes = recordSample(makeSampleFrames(2, 2, 1));
    FILE* f = std::fopen(closed.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    ::chmod(closed.c_str(), 0);
    // With every permission bit cleared above, opening fails for anyone but root.
    EXPECT_FALSE(McapReader::open(closed));
  }
}

TEST(RecordingReader, AKilledWritersFileGivesEveryWholeFrame) {
  const SampleFrames frames = makeSampleFrames(12, 16, 6);
  // false records without finishing: no summary or footer, as a killed writer leaves it.
  const std::vector<uint8_t> whole = recordSample(frames, false);
  const std::vector<uint8_t> five = recordSample(makeSampleFrames(12, 16, 5), false);
  // The five-frame file is a prefix of the six-frame one, so any cut after it keeps five whole
  // frames.
  ASSERT_EQ(std::vector<uint8_t>(whole.begin(), whole.begin() + five.size()), five);
  // Killed while writing the sixth frame's chunk: half of it is there.
  const std::vector<uint8_t> killed(whole.begin(), whole.begin() + (five.size() + whole.size()) / 2);
  Result<StereoStream> stream = openBytes(killed);
  ASSERT_TRUE(stream) << stream.error().message;
  // With no summary the reader is not indexed and finds the frames by scanning.
  EXPECT_FALSE(stream.value().reader().indexed());
  EXPECT_EQ(stream.value().frameCount(), 5u);
  std::string error;
  EXPECT_EQ(readEveryFrame(stream.value(), frames, error), 5u) << error;
  EXPECT_TRUE(stream.value().model());
  Result<std::optional<MetadataRecord>> metadata = stream.value().reader().metadata("stereo_brimlet");
  // The metadata is still found, from the data section.
  EXPECT_TRUE(metadata && metadata.value());
}

TEST(RecordingReader, AScanStepsOverLargeRecordsItDoesNotUse) {
  const SampleFrames frames = makeSampleFrames(4, 6, 3);
  std::vector<uint8_t> file = recordSample(frames, false);
  // Steps record by record from the first record after the magic, reading each 8-byte length after
  // the opcode, until the first chunk.
  size_t at = kMagicSize;
  while (file[at] != 0x06) {
    ByteReader r(file.data() + at + 1, 8);
    uint64_t length = 0;
    r.u64(length);
    at += 9 + static_cast<size_t>(length);
  }
  // An attachment of 17 MiB before the first chunk: past what the reader
  // reads of a record, but never read.
  std::vector<uint8_t> attachment(9 + (size_t{17} << 20), 0);
  // Opcode 0x09 is an attachment; patchU64 writes its content length into bytes 1 to 8.
  attachment[0] = 0x09;
  ByteWriter(attachment).patchU64(1, attachment.size() - 9);
  // The attachment goes in before the first chunk; the file is unfinished, so there are no summary
  // offsets to move.
  file.insert(file.begin() + static_cast<std::ptrdiff_t>(at), attachment.begin(), attachment.end());
  Result<StereoStream> stream = openBytes(file);
  ASSERT_TRUE(stream) << stream.error().message;
  std::string error;
  // All three frames are still read, so the scan stepped over the attachment by its length.
  EXPECT_EQ(readEveryFrame(stream.value(), frames, error), 3u) << error;
}

TEST(RecordingReader, CutAnywhereGivesTheWholeFramesBeforeTheCutOrACleanError) {
  const SampleFrames frames = makeSampleFrames(4, 6, 4);
  const std::vector<uint8_t> file = recordSample(frames);
  // Where each chunk ends (its message indexes need not be there).
  std::vector<size_t> chunkEnds;
  for (size_t k = 1; k <= 4; ++k) {
    const std::vector<uint8_t> part = recordSample(makeSampleFrames(4, 6, k), false);
    // A k-frame unfinished file ends with the k-th chunk's four message indexes, each 31 bytes (9
    // prefix, 2 channel id, 4 array length, 16 for one time and offset entry); taking them off
    // leaves where that chunk ends.
    chunkEnds.push_back(part.size() - 4 * (9 + 2 + 4 + 16));
  }
  for (size_t cut = 0; cut < file.size(); ++cut) {
    const std::vector<uint8_t> bytes(file.begin(), file.begin() + cut);
    // Chunks that end at or before the cut are whole; a cut anywhere between the second and third
    // chunk ends gives 2.
    const size_t whole = std::count_if(chunkEnds.begin(), chunkEnds.end(), [cut](size_t end) { return end <= cut; });
    Result<StereoStream> stream = openBytes(bytes);
    if (!stream) {
      // Opening may fail only when the cut leaves no whole chunk, and the error must name the
      // file.
      EXPECT_EQ(whole, 0u) << "cut at " << cut << ": " << stream.error().message;
      EXPECT_TRUE(contains(stream.error().message, "test.mcap")) << stream.error().message;
      continue;
    }
    // frameCount must be exactly the number of whole chunks, so no partial chunk is counted.
    EXPECT_EQ(stream.value().frameCount(), whole) << "cut at " << cut;
    std::string error;
    EXPECT_EQ(readEveryFrame(stream.value(), frames, error), whole) << "cut at " << cut << ": " << error;
  }
}

TEST(RecordingReader, AFlippedByteAnywhereGivesRightFramesOrCleanErrors) {
  const SampleFrames frames = makeSampleFrames(4, 6, 3);
  const std::vector<uint8_t> file = recordSample(frames);
  size_t refusedFrames = 0;
  for (size_t at = 0; at < file.size(); ++at) {
    // The lowest bit or the highest, by turns: small and large changes of every field.
    for (uint8_t mask : {at % 2 ? uint8_t{0x80} : uint8_t{0x01}}) {
      // Each flip starts from the untouched file.
      std::vector<uint8_t> bytes = file;
      bytes[at] ^= mask;
      Result<StereoStream> stream = openBytes(bytes);
      // Any refusal must come with a message.
      if (!stream) {
        EXPECT_FALSE(stream.error().message.empty());
        continue;
      }
      std::string error;
      const size_t read = readEveryFrame(stream.value(), frames, error);
      // A file that opens but gives fewer than all its frames counts as a flip noticed while
      // reading.
      if (read < frames.stamps.size()) ++refusedFrames;
      if (!error.empty()) {
        // Errors from reading frames must name the file.
        EXPECT_TRUE(contains(error, "test.mcap")) << error;
      }
    }
  }
  // At least one flip that still opens must lose a frame.
  EXPECT_GT(refusedFrames, 0u) << "no flip was ever noticed";
}

// One damaged input: a label for failures, its bytes, and text its error must contain.
struct Damage {
  const char* name;
  std::vector<uint8_t> bytes;
  const char* says;
};

// Writes value into width bytes starting at at, low byte first, in a copy of bytes.
std::vector<uint8_t> patched(std::vector<uint8_t> bytes, size_t at, uint64_t value, int width) {
  for (int i = 0; i < width; ++i) bytes[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
  return bytes;
}

// The offset of the first record with `opcode` after the header.
size_t firstRecord(const std::vector<uint8_t>& file, uint8_t opcode) {
  size_t at = kMagicSize;
  // Stops at the first match or when fewer than 9 bytes remain, so an absent opcode gives an
  // offset near the end.
  while (at + 9 <= file.size() && file[at] != opcode) {
    ByteReader r(file.data() + at + 1, 8);
    uint64_t length = 0;
    r.u64(length);
    at += 9 + static_cast<size_t>(length);
  }
  return at;
}

TEST(RecordingReader, DamagedFilesGiveErrorsThatSayWhatIsWrong) {
  const SampleFrames frames = makeSampleFrames(4, 6, 2);
  const std::vector<uint8_t> good = recordSample(frames);
  const std::vector<uint8_t> unfinished = recordSample(frames, false);
  // The first chunk of the unfinished file, where the damaged chunk cases below are made.
  const size_t chunk = firstRecord(unfinished, 0x06);
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  std::vector<uint8_t> future = good;
  // Byte 5 follows 0x89 and "MCAP" in the magic and holds the major version.
  future[5] = '1';
  const std::vector<uint8_t> pixels(3, 7);
  // Images that claim 1,000,000 by 1,000,000 pixels while carrying only three bytes of them.
  McapBuilder huge;
  huge.schema(1, std::string(kImageSchemaName), std::string(kImageDefinition));
  huge.channel(1, 1, "/s/left/image_rect");
  huge.channel(2, 1, "/s/right/image_rect");
  huge.message(1, 5, testing::imageMessage(5, 1000000, 1000000, "rgb8", pixels, 3));
  huge.message(2, 5, testing::imageMessage(5, 1000000, 1000000, "rgb8", pixels, 3));
  huge.chunk();
  // Nothing is added to this builder, so its file has no channels.
  McapBuilder smallest;
  // kMagicSize + 1 is the header's length field; chunk + 9 + 16 skips the chunk's prefix and its
  // two u64 times to reach its uncompressed size; chunk + 1 is the chunk's length field.
  const Damage cases[] = {
      {"empty", {}, "empty"},
      {"a few bytes", {0x89, 'M', 'C'}, "not an MCAP file"},
      {"another format", png, "not an MCAP file"},
      {"text", std::vector<uint8_t>(200, 'x'), "not an MCAP file"},
      {"a future major version", future, "major version '1'"},
      {"a header claiming 2^63 bytes", patched(good, kMagicSize + 1, uint64_t{1} << 63, 8), "claims"},
      {"no header first", patched(good, kMagicSize, 0x03, 1), "not the header"},
      {"a chunk claiming 2^60 bytes uncompressed, no summary", patched(unfinished, chunk + 9 + 16, uint64_t{1} << 60, 8),
       "past the largest"},
      {"a chunk record claiming 2^62 bytes, no summary", patched(unfinished, chunk + 1, uint64_t{1} << 62, 8), "claims"},
      {"images claiming 1,000,000 x 1,000,000 pixels", huge.finish(), "past the largest side"},
      {"a valid file with no channels", smallest.finish(false), "no pair of rectified image channels"},
  };
  for (const Damage& d : cases) {
    Result<StereoStream> stream = openBytes(d.bytes);
    // The error is the open error, or else the first frame read that fails; every case must fail
    // one way or the other.
    std::string error = stream ? "" : stream.error().message;
    if (stream) {
      FrameBuffers buffers;
      for (size_t i = 0; i < stream.value().frameCount() && error.empty(); ++i) {
        Result<StereoFrame> frame = stream.value().readFrame(i, buffers);
        if (!frame) error = frame.error().message;
      }
    }
    ASSERT_FALSE(error.empty()) << d.name << ": read without an error";
    // The message must say what is wrong and name the file.
    EXPECT_TRUE(contains(error, d.says) && contains(error, "test.mcap")) << d.name << ": " << error;
  }
}

TEST(RecordingReader, ASummaryPointingOutsideTheFileIsDroppedForAScan) {
  const SampleFrames frames = makeSampleFrames(4, 6, 3);
  std::vector<uint8_t> file = recordSample(frames);
  // The second chunk index claims a chunk running past the summary; with the
  // footer's CRC set to "not given", only the checks of each offset see it.
  const size_t footer = file.size() - kMagicSize - kFooterRecordSize;
  // footer + 9 + 16 is the summary CRC, which follows the footer's two offsets; 0 is written into
  // its four bytes.
  file = patched(file, footer + 9 + 16, 0, 4);
  uint64_t summary = 0;
  // The footer's first field is where the summary starts.
  ByteReader(file.data() + footer + 9, 8).u64(summary);
  size_t at = static_cast<size_t>(summary);
  int seen = 0;
  // Stops at the second chunk index: the first 0x08 makes seen 1 and the walk goes on, the second
  // makes it 2.
  while (file[at] != 0x08 || ++seen < 2) {
    ByteReader r(file.data() + at + 1, 8);
    uint64_t length = 0;
    r.u64(length);
    at += 9 + static_cast<size_t>(length);
  }
  // at + 9 + 24 skips the prefix and three u64 fields of the chunk index; 2^60 runs far past the
  // file.
  file = patched(file, at + 9 + 24, uint64_t{1} << 60, 8);  // chunk_length
  Result<StereoStream> stream = openBytes(file);
  ASSERT_TRUE(stream) << stream.error().message;
  // The summary is dropped and the reader scans instead, still finding all three frames, with the
  // reason kept in summaryProblem.
  EXPECT_FALSE(stream.value().reader().indexed());
  EXPECT_TRUE(contains(stream.value().reader().summaryProblem(), "outside the data section"))
      << stream.value().reader().summaryProblem();
  std::string error;
  EXPECT_EQ(readEveryFrame(stream.value(), frames, error), 3u) << error;
}

// A stereo file as another recorder writes it: other topics, several frames
// a chunk, stamps that are not the log times, an unpaired image.
std::vector<uint8_t> foreignFile(const std::string& encoding, const std::string& left, const std::string& right,
                                 const StereoModel& model, std::vector<std::vector<uint8_t>>& views,
                                 std::vector<uint64_t>& stamps) {
  McapBuilder b;
  // The schema and channel ids differ from the ones the writer uses.
  b.schema(7, std::string(kImageSchemaName), std::string(kImageDefinition));
  b.schema(9, std::string(kCameraInfoSchemaName), std::string(kCameraInfoDefinition));
  b.channel(3, 7, left);
  b.channel(4, 7, right);
  // Each camera info topic replaces the image topic's last part, so /cam/left/image_rect gives
  // /cam/left/camera_info.
  const std::string leftInfo = left.substr(0, left.rfind('/')) + "/camera_info";
  const std::string rightInfo = right.substr(0, right.rfind('/')) + "/camera_info";
  b.channel(5, 9, leftInfo);
  b.channel(6, 9, rightInfo);
  const uint32_t bpp = bytesPerPixel(encoding);
  for (uint64_t k = 0; k < 4; ++k) {
    // Stamps are 5 s plus k times 50 ms.
    const uint64_t stamp = 5000000000ull + k * 50000000ull;
    std::vector<uint8_t> l(size_t{model.rows} * model.cols * bpp), r(l.size());
    // The pixel patterns differ by view and by frame, so a swapped or misplaced view is caught.
    for (size_t i = 0; i < l.size(); ++i) {
      l[i] = static_cast<uint8_t>(i * 7 + k);
      r[i] = static_cast<uint8_t>(i * 3 + k * 5);
    }
    // The right view arrives first, logged later than its stamp.
    b.message(4, stamp + 900, testing::imageMessage(stamp, model.rows, model.cols, encoding, r));
    b.message(3, stamp + 1000, testing::imageMessage(stamp, model.rows, model.cols, encoding, l));
    b.message(5, stamp + 1000, testing::cameraInfoMessage(stamp, model, false));
    b.message(6, stamp + 1000, testing::cameraInfoMessage(stamp, model, true));
    // A second left image at frame 1, stamped 1 ns later, has no right partner: it is the one
    // unpaired image.
    if (k == 1) b.message(3, stamp + 2000, testing::imageMessage(stamp + 1, model.rows, model.cols, encoding, l));
    views.push_back(l);
    views.push_back(r);
    stamps.push_back(stamp);
    // Chunks close after frames 1 and 3, two frames each.
    if (k % 2 == 1) b.chunk();  // two frames a chunk
  }
  return b.finish();
}

TEST(RecordingReader, PlaysOtherRecordersStereoFilesInBgr8AndMono8) {
  const StereoModel model{6, 5, 300, 300, 2.5, 3, 0.07};
  // rgb8 is played in this layout too.
  for (const char* encoding : {"bgr8", "mono8", "rgb8"}) {
    std::vector<std::vector<uint8_t>> views;
    std::vector<uint64_t> stamps;
    const std::vector<uint8_t> file =
        foreignFile(encoding, "/cam/left/image_rect", "/cam/right/image_rect", model, views, stamps);
    Result<StereoStream> stream = openBytes(file);
    ASSERT_TRUE(stream) << encoding << ": " << stream.error().message;
    const StereoStream& s = stream.value();
    EXPECT_EQ(s.encoding(), encoding);
    EXPECT_EQ(s.frameCount(), 4u);
    // The extra left image of frame 1 is left unpaired.
    EXPECT_EQ(s.unpairedImages(), 1u);
    ASSERT_TRUE(s.model());
    EXPECT_EQ(s.model()->fx, 300);
    EXPECT_DOUBLE_EQ(s.model()->baselineMetres, 0.07);
    FrameBuffers buffers;
    for (size_t k = 0; k < 4; ++k) {
      Result<StereoFrame> frame = s.readFrame(k, buffers);
      ASSERT_TRUE(frame) << frame.error().message;
      // The frame takes the image header's stamp, not the later log time.
      EXPECT_EQ(frame.value().stampNanoseconds, stamps[k]);
      ASSERT_EQ(frame.value().left.dataSize, views[2 * k].size());
      EXPECT_EQ(std::memcmp(frame.value().left.data, views[2 * k].data(), views[2 * k].size()), 0);
      EXPECT_EQ(std::memcmp(frame.value().right.data, views[2 * k + 1].data(), views[2 * k + 1].size()), 0);
    }
  }
}

TEST(RecordingReader, TopicsAreChosenByNameOrFoundByTheRosNamingOnlyWhenThereIsOnePair) {
  const StereoModel model{4, 4, 100, 100, 1.5, 1.5, 0.1};
  std::vector<std::vector<uint8_t>> views;
  std::vector<uint64_t> stamps;
  // Neither topic follows the left/right naming, so the pair cannot be found without names.
  const std::vector<uint8_t> file = foreignFile("mono8", "/a/first", "/b/second", model, views, stamps);
  Result<StereoStream> unnamed = openBytes(file);
  ASSERT_FALSE(unnamed);
  // The error lists the file's channels with their schema and encoding.
  EXPECT_TRUE(contains(unnamed.error().message, "its channels: /a/first (sensor_msgs/msg/Image, cdr)"))
      << unnamed.error().message;
  Result<StereoStream> named = openBytes(file, StereoTopics{"/a/first", "/b/second"});
  ASSERT_TRUE(named) << named.error().message;
  EXPECT_EQ(named.value().frameCount(), 4u);
  // The model is still found when the images are named.
  EXPECT_TRUE(named.value().model());
  // Naming a camera info channel as the right image is refused, and the error names that channel.
  Result<StereoStream> wrong = openBytes(file, StereoTopics{"/a/first", "/a/camera_info"});
  ASSERT_FALSE(wrong);
  EXPECT_TRUE(contains(wrong.error().message, "/a/camera_info"));

  // Two pairs that both follow the naming leave the choice ambiguous.
  McapBuilder two;
  two.schema(1, std::string(kImageSchemaName), std::string(kImageDefinition));
  two.channel(1, 1, "/x/left/image_rect");
  two.channel(2, 1, "/x/right/image_rect");
  two.channel(3, 1, "/y/left/image_rect_color");
  two.channel(4, 1, "/y/right/image_rect_color");
  Result<StereoStream> ambiguous = openBytes(two.finish());
  ASSERT_FALSE(ambiguous);
  EXPECT_TRUE(contains(ambiguous.error().message, "more than one pair")) << ambiguous.error().message;
}

}  // namespace
}  // namespace brimlet::recording
