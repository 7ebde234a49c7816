// A recording made by the writer, walked record by record: the order of the
// opcodes, every CRC, the summary offsets and the indexes pointing where
// they should, the ROS 2 profile's schemas, channels and metadata.
#include <gtest/gtest.h>

#include <zstd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "recording/byte_io.h"
#include "recording/crc32.h"
#include "recording/mcap_records.h"
#include "recording/ros2_definitions.h"
#include "tests/cpp/recording/sample_recording.h"

namespace brimlet::recording {
namespace {

// One record found by walk: offset is where its opcode byte sits in the buffer, content points
// past the 9-byte prefix (1 opcode byte, 8 length bytes), and size is that length field.
struct Walked {
  uint8_t opcode;
  uint64_t offset;
  const uint8_t* content;
  size_t size;
};

// Every record between the two magics, in order.
std::vector<Walked> walk(const std::vector<uint8_t>& file, size_t from, size_t to) {
  std::vector<Walked> records;
  size_t at = from;
  while (at < to) {
    // The reader sees only bytes up to `to`, so a length field is never read from beyond the
    // walked range.
    ByteReader r(file.data() + at, to - at);
    uint8_t op;
    uint64_t length;
    // After the 9 prefix bytes the content must still fit before `to`; otherwise the failure names
    // the record's offset.
    EXPECT_TRUE(r.u8(op) && r.u64(length) && length <= r.remaining()) << "record at " << at;
    // A bad prefix ends the walk instead of jumping by a garbage length; the check below then
    // fails as well.
    if (r.failed() || length > r.remaining()) break;
    records.push_back({op, at, file.data() + at + 9, static_cast<size_t>(length)});
    // The next record starts right after this one's prefix and content.
    at += 9 + length;
  }
  // The records must tile from..to exactly, with no bytes left over.
  EXPECT_EQ(at, to);
  return records;
}

// Each test gets a fresh 3-frame recording of 4 by 6 pixels, already split into the records
// between its leading and trailing magic.
class RecordingFile : public ::testing::Test {
 protected:
  static constexpr size_t kFrames = 3;
  void SetUp() override {
    frames = testing::makeSampleFrames(4, 6, kFrames);
    file = testing::recordSample(frames);
    // A file no longer than the two magics would leave no range to walk, and file.size() -
    // kMagicSize would fall below the start.
    ASSERT_GT(file.size(), 2 * kMagicSize);
    records = walk(file, kMagicSize, file.size() - kMagicSize);
  }
  std::vector<uint8_t> opcodes() const {
    std::vector<uint8_t> ops;
    for (const auto& r : records) ops.push_back(r.opcode);
    return ops;
  }
  testing::SampleFrames frames;
  std::vector<uint8_t> file;
  std::vector<Walked> records;
};

TEST_F(RecordingFile, HasTheRecordsOfAnIndexedRos2FileInOrder) {
  ASSERT_EQ(std::memcmp(file.data(), kMagic, kMagicSize), 0);
  ASSERT_EQ(std::memcmp(file.data() + file.size() - kMagicSize, kMagic, kMagicSize), 0);
  // The data section starts with the header 0x01, two schemas 0x03, four channels 0x04 and one
  // metadata 0x0C.
  std::vector<uint8_t> expected = {0x01, 0x03, 0x03, 0x04, 0x04, 0x04, 0x04, 0x0C};
  // Each frame is one chunk 0x06 followed by four message indexes 0x07, one for each channel.
  for (size_t k = 0; k < kFrames; ++k) expected.insert(expected.end(), {0x06, 0x07, 0x07, 0x07, 0x07});
  expected.push_back(0x0F);                                  // data end
  expected.insert(expected.end(), {0x03, 0x03});             // summary: schemas
  expected.insert(expected.end(), {0x04, 0x04, 0x04, 0x04});  // channels
  for (size_t k = 0; k < kFrames; ++k) expected.push_back(0x08);
  expected.insert(expected.end(), {0x0D, 0x0B});              // metadata index, statistics
  // Five summary offsets 0x0E, one for each summary group, then the footer 0x02 last; for 3 frames
  // that makes 41 records.
  expected.insert(expected.end(), {0x0E, 0x0E, 0x0E, 0x0E, 0x0E, 0x02});
  EXPECT_EQ(opcodes(), expected);

  // Positions follow the expected order above: 0 is the header, 1 and 2 the schemas, 3 to 6 the
  // channels, 7 the metadata.
  const HeaderRecord header = parseHeader(records[0].content, records[0].size).value();
  EXPECT_EQ(header.profile, "ros2");
  const SchemaRecord image = parseSchema(records[1].content, records[1].size).value();
  EXPECT_EQ(image.name, "sensor_msgs/msg/Image");
  EXPECT_EQ(image.encoding, "ros2msg");
  EXPECT_EQ(image.data, kImageDefinition);
  const SchemaRecord info = parseSchema(records[2].content, records[2].size).value();
  EXPECT_EQ(info.name, "sensor_msgs/msg/CameraInfo");
  const char* topics[] = {"/stereo/left/image_rect_color", "/stereo/right/image_rect_color",
                          "/stereo/left/camera_info", "/stereo/right/camera_info"};
  for (int i = 0; i < 4; ++i) {
    const ChannelRecord c = parseChannel(records[3 + i].content, records[3 + i].size).value();
    EXPECT_EQ(c.topic, topics[i]);
    EXPECT_EQ(c.messageEncoding, "cdr");
    // The two image channels refer to the Image schema by id, and the two camera info channels to
    // the CameraInfo schema.
    EXPECT_EQ(c.schemaId, i < 2 ? image.id : info.id);
    ASSERT_EQ(c.metadata.size(), 1u);
    EXPECT_EQ(c.metadata[0].first, "offered_qos_profiles");
  }
  const MetadataRecord metadata = parseMetadata(records[7].content, records[7].size).value();
  EXPECT_EQ(metadata.name, "stereo_brimlet");
  EXPECT_EQ(metadata.metadata, testing::sampleSetup(frames.model).metadata);
}

TEST_F(RecordingFile, EachChunkHoldsItsFramesFourMessagesWithTheirCrcAndIndexes) {
  size_t frame = 0;
  for (size_t i = 0; i < records.size(); ++i) {
    if (records[i].opcode != 0x06) continue;
    const ChunkRecord chunk = parseChunk(records[i].content, records[i].size).value();
    EXPECT_EQ(chunk.compression, "zstd");
    // Each chunk holds one frame, so its earliest and latest message times are both that frame's
    // stamp.
    EXPECT_EQ(chunk.messageStartTime, frames.stamps[frame]);
    EXPECT_EQ(chunk.messageEndTime, frames.stamps[frame]);
    std::vector<uint8_t> plain(chunk.uncompressedSize);
    // Decompression must yield exactly uncompressedSize bytes; the uncompressed CRC is then
    // checked over those bytes.
    ASSERT_EQ(ZSTD_decompress(plain.data(), plain.size(), chunk.records, chunk.recordsSize), plain.size());
    EXPECT_EQ(crc32(plain.data(), plain.size()), chunk.uncompressedCrc);
    // The chunk's records are walked like the file, so each offset is relative to the start of the
    // uncompressed records.
    const std::vector<Walked> inside = walk(plain, 0, plain.size());
    ASSERT_EQ(inside.size(), 4u);
    // Channel ids run 1 to 4 in the order of the topics, and the messages sit in that same order
    // inside the chunk.
    for (uint16_t channel = 1; channel <= 4; ++channel) {
      const MessageRecord m = parseMessage(inside[channel - 1].content, inside[channel - 1].size).value();
      EXPECT_EQ(m.channelId, channel);
      // The sequence is the frame's index in the recording, counting from 0.
      EXPECT_EQ(m.sequence, frame);
      EXPECT_EQ(m.logTime, frames.stamps[frame]);
      EXPECT_EQ(m.publishTime, frames.stamps[frame]);
      // The message index that follows the chunk points at this record.
      const MessageIndexRecord index = parseMessageIndex(records[i + channel].content, records[i + channel].size).value();
      EXPECT_EQ(index.channelId, channel);
      // Each message index holds one entry: a pair of the log time and the message's offset within
      // the uncompressed records.
      ASSERT_EQ(index.entries.size(), 1u);
      EXPECT_EQ(index.entries[0].first, frames.stamps[frame]);
      EXPECT_EQ(index.entries[0].second, inside[channel - 1].offset);
    }
    // Only chunk records advance the frame count; records with other opcodes are skipped above.
    ++frame;
  }
  EXPECT_EQ(frame, kFrames);
}

TEST_F(RecordingFile, DataEndCrcSummaryOffsetsAndFooterPointWhereTheyShould) {
  // The records of each opcode keep their file order, so byOpcode[0x06][k] is the k-th chunk.
  std::map<uint8_t, std::vector<const Walked*>> byOpcode;
  for (const auto& r : records) byOpcode[r.opcode].push_back(&r);
  const Walked& dataEnd = *byOpcode[0x0F].at(0);
  // The data section CRC covers every byte from the start of the file, the leading magic included,
  // up to the first byte of the Data End record.
  EXPECT_EQ(parseDataEnd(dataEnd.content, dataEnd.size).value().dataSectionCrc, crc32(file.data(), dataEnd.offset));

  const Walked& footerRecord = *byOpcode[0x02].at(0);
  const FooterRecord footer = parseFooter(footerRecord.content, footerRecord.size).value();
  // The summary starts right after the Data End record: its offset, plus its 9 prefix bytes, plus
  // its content.
  EXPECT_EQ(footer.summaryStart, dataEnd.offset + dataEnd.size + 9);
  EXPECT_EQ(footer.summaryOffsetStart, byOpcode[0x0E].at(0)->offset);
  // The summary CRC runs from summaryStart to 25 bytes into the footer, covering the footer's
  // 9-byte prefix and its two u64 offsets but not the CRC field itself.
  EXPECT_EQ(footer.summaryCrc, crc32(file.data() + footer.summaryStart, footerRecord.offset + 9 + 16 - footer.summaryStart));

  // Each summary offset spans exactly the records of its opcode in the summary.
  std::vector<uint8_t> groups;
  for (const Walked* s : byOpcode[0x0E]) {
    const SummaryOffsetRecord o = parseSummaryOffset(s->content, s->size).value();
    groups.push_back(o.groupOpcode);
    // first starts at the largest value so that any record lowers it; only records at or after
    // summaryStart count, which leaves out the data section's schemas and channels.
    uint64_t first = UINT64_MAX, end = 0;
    for (const auto& r : records) {
      if (r.opcode == o.groupOpcode && r.offset >= footer.summaryStart) {
        first = std::min<uint64_t>(first, r.offset);
        end = std::max<uint64_t>(end, r.offset + 9 + r.size);
      }
    }
    EXPECT_EQ(o.groupStart, first) << int(o.groupOpcode);
    EXPECT_EQ(o.groupLength, end - first) << int(o.groupOpcode);
  }
  // The groups appear in this order: schemas, channels, chunk indexes, metadata index, statistics.
  EXPECT_EQ(groups, (std::vector<uint8_t>{0x03, 0x04, 0x08, 0x0D, 0x0B}));

  // Chunk indexes point at their chunks and message indexes.
  ASSERT_EQ(byOpcode[0x08].size(), kFrames);
  for (size_t k = 0; k < kFrames; ++k) {
    const ChunkIndexRecord ci = parseChunkIndex(byOpcode[0x08][k]->content, byOpcode[0x08][k]->size).value();
    const Walked& chunk = *byOpcode[0x06][k];
    EXPECT_EQ(ci.chunkStartOffset, chunk.offset);
    // chunkLength counts the whole record, prefix included, while compressedSize counts only the
    // compressed records.
    EXPECT_EQ(ci.chunkLength, chunk.size + 9);
    const ChunkRecord c = parseChunk(chunk.content, chunk.size).value();
    EXPECT_EQ(ci.compressedSize, c.recordsSize);
    EXPECT_EQ(ci.uncompressedSize, c.uncompressedSize);
    EXPECT_EQ(ci.compression, "zstd");
    ASSERT_EQ(ci.messageIndexOffsets.size(), 4u);
    uint64_t indexBytes = 0;
    for (size_t j = 0; j < 4; ++j) {
      // Message indexes come four per chunk in file order, so chunk k's indexes are entries 4k to
      // 4k+3.
      EXPECT_EQ(ci.messageIndexOffsets[j].second, byOpcode[0x07][4 * k + j]->offset);
      indexBytes += byOpcode[0x07][4 * k + j]->size + 9;
    }
    // messageIndexLength spans the four records back to back, each with its 9-byte prefix.
    EXPECT_EQ(ci.messageIndexLength, indexBytes);
  }
  const MetadataIndexRecord mi = parseMetadataIndex(byOpcode[0x0D][0]->content, byOpcode[0x0D][0]->size).value();
  EXPECT_EQ(mi.offset, byOpcode[0x0C][0]->offset);
  // Like chunkLength, this length includes the record's 9-byte prefix.
  EXPECT_EQ(mi.length, byOpcode[0x0C][0]->size + 9);
  EXPECT_EQ(mi.name, "stereo_brimlet");

  const StatisticsRecord stats = parseStatistics(byOpcode[0x0B][0]->content, byOpcode[0x0B][0]->size).value();
  // There are four messages a frame: two images and two camera infos, one on each channel.
  EXPECT_EQ(stats.messageCount, 4 * kFrames);
  EXPECT_EQ(stats.schemaCount, 2);
  EXPECT_EQ(stats.channelCount, 4u);
  EXPECT_EQ(stats.metadataCount, 1u);
  EXPECT_EQ(stats.chunkCount, kFrames);
  EXPECT_EQ(stats.messageStartTime, frames.stamps.front());
  EXPECT_EQ(stats.messageEndTime, frames.stamps.back());
  ASSERT_EQ(stats.channelMessageCounts.size(), 4u);
  // Each of the four channels carries one message a frame.
  for (const auto& [channel, count] : stats.channelMessageCounts) EXPECT_EQ(count, kFrames) << channel;
}

TEST(RecordingWriter, AfterAFailedWriteEveryCallGivesTheError) {
  // A sink that lets exactly one write through and fails every later one with "disk full".
  struct FullDisk final : ByteSink {
    int writesLeft = 1;  // the start's
    Status write(const uint8_t*, size_t) override {
      if (writesLeft == 0) return Error{"disk full"};
      --writesLeft;
      return {};
    }
    Status close() override { return {}; }
  } sink;
  const testing::SampleFrames frames = testing::makeSampleFrames(16, 16, 2);
  auto writer = McapWriter::start(sink, testing::sampleSetup(frames.model));
  ASSERT_TRUE(writer) << writer.error().message;
  const StereoFrameView frame{frames.stamps[0], 0, frames.left[0].data(), frames.right[0].data()};
  // Adding a frame needs a further write, so it fails with the sink's message.
  Status first = writer.value()->addFrame(frame);
  ASSERT_FALSE(first);
  EXPECT_EQ(first.error().message, "disk full");
  // Later calls keep failing, and finish reports the same first error.
  EXPECT_FALSE(writer.value()->addFrame(frame));
  Status finish = writer.value()->finish();
  ASSERT_FALSE(finish);
  EXPECT_EQ(finish.error().message, "disk full");
  // The frame whose write failed is not counted.
  EXPECT_EQ(writer.value()->frames(), 0u);
}

TEST(RecordingWriter, RefusesSizesAndStampsItCannotWrite) {
  MemorySink sink;
  StereoModel model = testing::makeSampleFrames(2, 2, 1).model;
  // Each bad model is refused by start; rows is set back before the next case, so only one field
  // is wrong at a time.
  model.rows = 1000000;
  EXPECT_FALSE(McapWriter::start(sink, testing::sampleSetup(model)));
  model.rows = 2;
  model.fx = std::nan("");
  EXPECT_FALSE(McapWriter::start(sink, testing::sampleSetup(model)));
  model.fx = 100;
  auto writer = McapWriter::start(sink, testing::sampleSetup(model));
  ASSERT_TRUE(writer);
  // Twelve bytes hold a 2 by 2 view at three bytes a pixel, the sample's rgb8 layout, so only the
  // stamp of 2^62 nanoseconds is out of range.
  const std::vector<uint8_t> view(12);
  EXPECT_FALSE(writer.value()->addFrame({uint64_t{1} << 62, 0, view.data(), view.data()}));
}

}  // namespace
}  // namespace brimlet::recording
