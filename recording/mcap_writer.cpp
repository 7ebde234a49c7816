/*
 * Writes a stereo camera recording as an MCAP file, one zstd chunk per frame. start() checks the
 * camera model, sets up the compressor, and emits the magic, header, two schemas, four channels
 * and a metadata record. addFrame() lays four messages into records_, compresses them, and emits
 * the chunk plus one message index per channel, keeping a chunk index in memory. finish() emits
 * the data end record, the summary, the footer and the closing magic, then closes the sink. Every
 * byte passes through emit(), which keeps position_ and the data CRC in step, and failure_ holds
 * the error that later calls return.
 */
#include "recording/mcap_writer.h"

#include <zstd.h>

#include <algorithm>
#include <cmath>
#include <new>

#include "recording/byte_io.h"
#include "recording/crc32.h"
#include "recording/ros2_definitions.h"
#include "recording/ros_messages.h"

namespace brimlet::recording {
namespace {

// Schema ids start at 1 because parseSchema refuses id 0, which marks a channel with no schema.
constexpr uint16_t kImageSchema = 1;
constexpr uint16_t kCameraInfoSchema = 2;

}  // namespace

McapWriter::McapWriter(ByteSink& sink, const RecordingSetup& setup) : sink_(sink), setup_(setup) {}

// ZSTD_freeCCtx accepts a null context, so this also covers a writer whose context was never
// created.
McapWriter::~McapWriter() { ZSTD_freeCCtx(static_cast<ZSTD_CCtx*>(zstd_)); }

// This is a function-try-block, so a std::bad_alloc anywhere in start becomes an error result.
Result<std::unique_ptr<McapWriter>> McapWriter::start(ByteSink& sink, const RecordingSetup& setup) try {
  const StereoModel& m = setup.model;
  // An rgb8 frame is rows * cols * 3 bytes, computed in 64 bits; a 1080 x 1920 frame is 6,220,800
  // bytes.
  if (m.rows < 1 || m.cols < 1 || m.rows > kMaxImageSide || m.cols > kMaxImageSide ||
      uint64_t{m.rows} * m.cols * 3 > kMaxImageBytes) {
    return Error{"recording: a frame of " + std::to_string(m.rows) + " x " + std::to_string(m.cols) +
                 " pixels cannot be recorded"};
  }
  // These values go into every camera info message's K and P matrices.
  if (!std::isfinite(m.fx) || !std::isfinite(m.fy) || !std::isfinite(m.cx) || !std::isfinite(m.cy) ||
      !std::isfinite(m.baselineMetres)) {
    return Error{"recording: the camera model holds a value that is not finite"};
  }
  std::unique_ptr<McapWriter> w(new McapWriter(sink, setup));
  w->zstd_ = ZSTD_createCCtx();
  // zstd's own frame checksum is switched off; each chunk carries a CRC of its uncompressed
  // records instead.
  if (!w->zstd_ ||
      ZSTD_isError(ZSTD_CCtx_setParameter(static_cast<ZSTD_CCtx*>(w->zstd_), ZSTD_c_compressionLevel,
                                          setup.zstdLevel)) ||
      ZSTD_isError(ZSTD_CCtx_setParameter(static_cast<ZSTD_CCtx*>(w->zstd_), ZSTD_c_checksumFlag, 0))) {
    return Error{"recording: zstd could not be set up"};
  }
  // Every buffer a frame needs, made once: the frame's records have a fixed size.
  const size_t imageBytes = size_t{m.rows} * m.cols * 3;
  // This leaves room for two images plus their headers and the two camera infos. compressed_ is
  // sized to zstd's worst case for that capacity.
  w->records_.reserve(2 * imageBytes + 8192);
  w->compressed_.resize(ZSTD_compressBound(w->records_.capacity()));
  w->scratch_.reserve(1024);
  w->messageOffsets_.reserve(4);

  std::vector<uint8_t> out;
  out.insert(out.end(), kMagic, kMagic + kMagicSize);
  write(out, HeaderRecord{"ros2", setup.library});
  w->schemas_ = {{kImageSchema, std::string(kImageSchemaName), "ros2msg", std::string(kImageDefinition)},
                 {kCameraInfoSchema, std::string(kCameraInfoSchemaName), "ros2msg", std::string(kCameraInfoDefinition)}};
  const StringMap qos = {{"offered_qos_profiles", std::string(kOfferedQosProfiles)}};
  const std::string& ns = setup.topicNamespace;
  w->channels_ = {{kLeftImageChannel, kImageSchema, ns + "/left/image_rect_color", "cdr", qos},
                  {kRightImageChannel, kImageSchema, ns + "/right/image_rect_color", "cdr", qos},
                  {kLeftInfoChannel, kCameraInfoSchema, ns + "/left/camera_info", "cdr", qos},
                  {kRightInfoChannel, kCameraInfoSchema, ns + "/right/camera_info", "cdr", qos}};
  for (const SchemaRecord& s : w->schemas_) write(out, s);
  for (const ChannelRecord& c : w->channels_) write(out, c);
  // out begins at the magic and nothing was emitted before it, so this is the record's offset from
  // the first byte written, as the metadata index needs.
  const size_t metadataAt = out.size();
  write(out, MetadataRecord{"stereo_brimlet", setup.metadata});
  w->metadataIndex_ = {metadataAt, out.size() - metadataAt, "stereo_brimlet"};
  Status status = w->emit(out);
  if (!status) return status.error();
  return w;
} catch (const std::bad_alloc&) {
  return Error{"recording: out of memory"};
}

// Records an error so that later emit, addFrame and finish calls return it; a success passes
// through and leaves failure_ alone.
Status McapWriter::fail(Status status) {
  if (!status) failure_ = status;
  return status;
}

// position_ and dataCrc_ advance only after the sink accepted the bytes, so chunk offsets and the
// data section CRC describe what was written.
Status McapWriter::emit(const uint8_t* data, size_t size) {
  if (!failure_) return failure_;
  Status status = sink_.write(data, size);
  if (!status) return fail(status);
  dataCrc_ = crc32(data, size, dataCrc_);
  position_ += size;
  return {};
}

void McapWriter::appendMessage(uint16_t channel, const StereoFrameView& frame, bool image, bool left) {
  // The offset is taken before the opcode, so it is where the record starts in the chunk's
  // uncompressed records, as the message index entry needs.
  messageOffsets_.emplace_back(channel, records_.size());
  ByteWriter w(records_);
  w.u8(static_cast<uint8_t>(Opcode::Message));
  const size_t lengthAt = w.size();
  w.u64(0);
  w.u16(channel);
  w.u32(frame.sequence);
  w.u64(frame.stampNanoseconds);
  w.u64(frame.stampNanoseconds);
  RosHeader header;
  // The conversion result is not checked here because addFrame already refused stamps out of
  // range.
  rosTimeFromNanoseconds(frame.stampNanoseconds, header.stamp);
  header.frameId = left ? setup_.leftFrameId : setup_.rightFrameId;
  const StereoModel& m = setup_.model;
  if (image) {
    ImageView view;
    view.header = std::move(header);
    view.height = m.rows;
    view.width = m.cols;
    view.encoding = "rgb8";
    view.step = m.cols * 3;
    view.data = left ? frame.left : frame.right;
    view.dataSize = size_t{m.rows} * m.cols * 3;
    encodeImage(records_, view);
  } else {
    CameraInfo info;
    info.header = std::move(header);
    info.height = m.rows;
    info.width = m.cols;
    info.distortionModel = "plumb_bob";
    info.d.assign(5, 0.0);
    info.k = {m.fx, 0, m.cx, 0, m.fy, m.cy, 0, 0, 1};
    info.r = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    // The right camera's P carries Tx = -fx * baseline, and the left one's is 0. For example, fx
    // 700 and a 0.12 m baseline give Tx = -84.
    const double tx = left ? 0.0 : -m.fx * m.baselineMetres;
    info.p = {m.fx, 0, m.cx, tx, 0, m.fy, m.cy, 0, 0, 0, 1, 0};
    encodeCameraInfo(records_, info);
  }
  w.patchU64(lengthAt, records_.size() - lengthAt - 8);
}

Status McapWriter::addFrame(const StereoFrameView& frame) try {
  // A stored failure is returned first. A call after finish or with a missing view is refused
  // without being stored, while a stamp outside ROS 2's range is stored and stops the writer.
  if (!failure_) return failure_;
  if (finished_) return Error{"recording: a frame added after finish"};
  if (!frame.left || !frame.right) return Error{"recording: a frame without both views"};
  RosTime check;
  if (!rosTimeFromNanoseconds(frame.stampNanoseconds, check)) {
    return fail(Error{"recording: frame " + std::to_string(frame.sequence) + "'s stamp is past ROS 2's time range"});
  }
  // clear() keeps the capacity reserved in start(), so each frame reuses the same buffers.
  records_.clear();
  messageOffsets_.clear();
  appendMessage(kLeftImageChannel, frame, true, true);
  appendMessage(kRightImageChannel, frame, true, false);
  appendMessage(kLeftInfoChannel, frame, false, true);
  appendMessage(kRightInfoChannel, frame, false, false);

  auto* cctx = static_cast<ZSTD_CCtx*>(zstd_);
  const size_t compressedSize =
      ZSTD_compress2(cctx, compressed_.data(), compressed_.size(), records_.data(), records_.size());
  if (ZSTD_isError(compressedSize)) {
    return fail(Error{std::string("recording: zstd failed: ") + ZSTD_getErrorName(compressedSize)});
  }
  ChunkRecord chunk;
  chunk.messageStartTime = chunk.messageEndTime = frame.stampNanoseconds;
  chunk.uncompressedSize = records_.size();
  chunk.uncompressedCrc = crc32(records_.data(), records_.size());
  chunk.compression = "zstd";
  chunk.recordsSize = compressedSize;

  ChunkIndexRecord index;
  index.messageStartTime = index.messageEndTime = frame.stampNanoseconds;
  // position_ before the chunk is emitted is the file offset of its opcode.
  index.chunkStartOffset = position_;
  index.compression = "zstd";
  index.compressedSize = compressedSize;
  index.uncompressedSize = records_.size();

  scratch_.clear();
  writeChunkPrefix(scratch_, chunk);
  // The prefix includes the opcode and length fields, so this is the whole chunk record's length.
  index.chunkLength = scratch_.size() + compressedSize;
  Status status = emit(scratch_);
  if (status) status = emit(compressed_.data(), compressedSize);
  if (!status) return status;

  scratch_.clear();
  const uint64_t indexesAt = position_;
  for (const auto& [channel, offset] : messageOffsets_) {
    // Each message index's file offset is where the index records start plus the bytes already
    // laid out. Each record here is 1 + 8 + 2 + 4 + 16 = 31 bytes, so the four land at indexesAt,
    // +31, +62 and +93.
    index.messageIndexOffsets.emplace_back(channel, indexesAt + scratch_.size());
    MessageIndexRecord messageIndex;
    messageIndex.channelId = channel;
    messageIndex.entries.emplace_back(frame.stampNanoseconds, offset);
    write(scratch_, messageIndex);
  }
  index.messageIndexLength = scratch_.size();
  status = emit(scratch_);
  if (!status) return status;

  // The first frame seeds the start time; min and max keep the range right if stamps arrive out of
  // order.
  if (frames_ == 0) startTime_ = frame.stampNanoseconds;
  startTime_ = std::min(startTime_, frame.stampNanoseconds);
  endTime_ = std::max(endTime_, frame.stampNanoseconds);
  // The chunk index is kept only after all of the frame's writes succeeded, so the summary lists
  // only chunks that were fully written.
  chunkIndexes_.push_back(std::move(index));
  ++frames_;
  return {};
} catch (const std::bad_alloc&) {
  return fail(Error{"recording: out of memory"});
}

Status McapWriter::writeSummary() {
  std::vector<uint8_t> out;
  std::vector<SummaryOffsetRecord> offsets;
  const uint64_t summaryStart = position_;
  // Records one group's file offset and byte length for its summary offset record, measured from
  // where the group began in out.
  auto group = [&](Opcode opcode, size_t from) {
    offsets.push_back({static_cast<uint8_t>(opcode), summaryStart + from, out.size() - from});
  };
  size_t from = out.size();
  for (const SchemaRecord& s : schemas_) write(out, s);
  group(Opcode::Schema, from);
  from = out.size();
  for (const ChannelRecord& c : channels_) write(out, c);
  group(Opcode::Channel, from);
  // With no frames there are no chunk indexes, and no empty group is listed.
  if (!chunkIndexes_.empty()) {
    from = out.size();
    for (const ChunkIndexRecord& c : chunkIndexes_) write(out, c);
    group(Opcode::ChunkIndex, from);
  }
  from = out.size();
  write(out, metadataIndex_);
  group(Opcode::MetadataIndex, from);
  StatisticsRecord stats;
  // Every frame adds one chunk and four messages, one on each channel.
  stats.messageCount = frames_ * 4;
  stats.schemaCount = static_cast<uint16_t>(schemas_.size());
  stats.channelCount = static_cast<uint32_t>(channels_.size());
  stats.metadataCount = 1;
  stats.chunkCount = static_cast<uint32_t>(frames_);
  stats.messageStartTime = frames_ ? startTime_ : 0;
  stats.messageEndTime = frames_ ? endTime_ : 0;
  for (const ChannelRecord& c : channels_) stats.channelMessageCounts.emplace_back(c.id, frames_);
  from = out.size();
  write(out, stats);
  group(Opcode::Statistics, from);

  const uint64_t summaryOffsetStart = summaryStart + out.size();
  for (const SummaryOffsetRecord& s : offsets) write(out, s);
  FooterRecord footer{summaryStart, summaryOffsetStart, 0};
  write(out, footer);
  // The summary CRC covers the footer up to its summary_offset_start field.
  const uint32_t crc = crc32(out.data(), out.size() - 4);
  // out starts at summaryStart, so this CRC runs from the summary's first record through the
  // footer's two offsets and stops before the CRC field patched here.
  ByteWriter(out).patchU32(out.size() - 4, crc);
  out.insert(out.end(), kMagic, kMagic + kMagicSize);
  return emit(out);
}

Status McapWriter::finish() try {
  if (!failure_) return failure_;
  if (finished_) return Error{"recording: finished twice"};
  // This is set before anything is written, so a second finish is refused even when this one
  // fails.
  finished_ = true;
  std::vector<uint8_t> out;
  // dataCrc_ here covers every byte from the magic to the last message index.
  write(out, DataEndRecord{dataCrc_});
  Status status = emit(out);
  if (status) status = writeSummary();
  // The sink is closed only when every write succeeded; a close error is stored like any other.
  if (status) status = fail(sink_.close());
  return status;
} catch (const std::bad_alloc&) {
  return fail(Error{"recording: out of memory"});
}

}  // namespace brimlet::recording
