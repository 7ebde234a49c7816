/*
 * Makes the test recordings: deterministic stereo frames, those frames recorded into memory
 * through McapWriter, and McapBuilder, which assembles MCAP bytes record by record. McapBuilder
 * writes the magic and header on construction; schema() and channel() write their records at once
 * and keep copies for the summary; message() only buffers, and chunk() emits the buffered messages
 * as one uncompressed chunk with per-channel message indexes and remembers its chunk index.
 * finish() closes the data section and appends the optional summary, the footer and the magic, so
 * messages given after the last chunk() are never written. imageMessage() and cameraInfoMessage()
 * make CDR payloads for message().
 */
#include "tests/cpp/recording/sample_recording.h"

#include <algorithm>

#include "recording/byte_io.h"
#include "recording/crc32.h"
#include "recording/ros2_definitions.h"

namespace brimlet::recording::testing {

SampleFrames makeSampleFrames(uint32_t rows, uint32_t cols, size_t count) {
  SampleFrames frames;
  frames.model = {rows, cols, 400.0, 401.5, cols / 2.0 - 0.5, rows / 2.0 + 0.25, 0.12};
  uint32_t noise = 12345;
  for (size_t k = 0; k < count; ++k) {
    std::vector<uint8_t> left(size_t{rows} * cols * 3), right(left.size());
    for (size_t i = 0; i < left.size(); ++i) {
      // Pseudo-random noise from a fixed seed, so every call gives the same pixels; its top three
      // bits, 0..7, are added below.
      noise = noise * 1103515245u + 12345u;
      const size_t pixel = i / 3;
      // Column x 5 + row x 3 + frame x 17 + channel x 60 + noise, wrapped to a byte; the right
      // view is the left XORed with 0x5A + k, so views and frames all differ.
      left[i] = static_cast<uint8_t>(pixel % cols * 5 + pixel / cols * 3 + k * 17 + i % 3 * 60 + (noise >> 29));
      right[i] = static_cast<uint8_t>(left[i] ^ (0x5A + k));
    }
    frames.left.push_back(std::move(left));
    frames.right.push_back(std::move(right));
    // Stamps start at 1700000000.123456789 s and advance 33333333 ns per frame, e.g. frame 2 at
    // +66666666 ns.
    frames.stamps.push_back(1700000000ull * 1000000000ull + 123456789ull + k * 33333333ull);
  }
  return frames;
}

RecordingSetup sampleSetup(const StereoModel& model) {
  RecordingSetup setup;
  setup.library = "stereo_brimlet test";
  setup.model = model;
  setup.metadata = {{"variant", "A"}, {"disparities", "48"}, {"baseline_metres", "0.12"}};
  return setup;
}

std::vector<uint8_t> recordSample(const SampleFrames& frames, bool finish) {
  MemorySink sink;
  auto writer = McapWriter::start(sink, sampleSetup(frames.model));
  // Any failure yields an empty vector, which callers can test for.
  if (!writer) return {};
  for (size_t k = 0; k < frames.stamps.size(); ++k) {
    // The frame's sequence number is its index.
    StereoFrameView frame{frames.stamps[k], static_cast<uint32_t>(k), frames.left[k].data(), frames.right[k].data()};
    if (!writer.value()->addFrame(frame)) return {};
  }
  // Without finish the bytes end wherever the writer left them after the last addFrame.
  if (finish && !writer.value()->finish()) return {};
  return sink.bytes;
}

McapBuilder::McapBuilder(const std::string& profile) {
  // Magic, then a header naming the profile and this builder as the library.
  out_.assign(kMagic, kMagic + kMagicSize);
  write(out_, HeaderRecord{profile, "test builder"});
}

void McapBuilder::schema(uint16_t id, const std::string& name, const std::string& data) {
  // Schema encoding ros2msg; the record goes into the data section now and into the summary at
  // finish.
  schemas_.push_back({id, name, "ros2msg", data});
  write(out_, schemas_.back());
}

void McapBuilder::channel(uint16_t id, uint16_t schemaId, const std::string& topic) {
  // Message encoding cdr and no metadata.
  channels_.push_back({id, schemaId, topic, "cdr", {}});
  write(out_, channels_.back());
}

void McapBuilder::message(uint16_t channel, uint64_t logTime, const std::vector<uint8_t>& data) {
  // The payload is copied; the record's data pointer stays null until chunk() points it at the
  // copy. The sequence is the message's place within its chunk and the publish time equals the log
  // time.
  pendingData_.push_back(data);
  pending_.push_back({channel, static_cast<uint32_t>(pending_.size()), logTime, logTime, nullptr, 0});
}

void McapBuilder::chunk() {
  std::vector<uint8_t> records;
  std::vector<MessageIndexRecord> indexes;
  uint64_t start = UINT64_MAX, end = 0;
  for (size_t i = 0; i < pending_.size(); ++i) {
    MessageRecord m = pending_[i];
    m.data = pendingData_[i].data();
    m.dataSize = pendingData_[i].size();
    MessageIndexRecord* index = nullptr;
    for (auto& x : indexes) {
      if (x.channelId == m.channelId) index = &x;
    }
    if (!index) {
      indexes.push_back({m.channelId, {}});
      index = &indexes.back();
    }
    // Each entry holds the log time and the message's offset within the uncompressed records,
    // taken before the record is appended.
    index->entries.emplace_back(m.logTime, records.size());
    write(records, m);
    // With nothing pending, start stays UINT64_MAX and end 0.
    start = std::min(start, m.logTime);
    end = std::max(end, m.logTime);
  }
  // An empty compression name: the records are stored as they are, with a CRC over them.
  ChunkRecord c{start, end, records.size(), crc32(records.data(), records.size()), "", records.data(), records.size()};
  ChunkIndexRecord ci;
  ci.messageStartTime = start;
  ci.messageEndTime = end;
  // Offsets are absolute in out_: the chunk length covers its prefix and records, and each message
  // index is located where it is written.
  ci.chunkStartOffset = out_.size();
  writeChunkPrefix(out_, c);
  out_.insert(out_.end(), records.begin(), records.end());
  ci.chunkLength = out_.size() - ci.chunkStartOffset;
  const size_t indexesAt = out_.size();
  for (const auto& x : indexes) {
    ci.messageIndexOffsets.emplace_back(x.channelId, out_.size());
    write(out_, x);
  }
  ci.messageIndexLength = out_.size() - indexesAt;
  ci.compressedSize = ci.uncompressedSize = records.size();
  chunkIndexes_.push_back(ci);
  // Clearing lets the next chunk start fresh, its sequences again from 0.
  pending_.clear();
  pendingData_.clear();
}

std::vector<uint8_t> McapBuilder::finish(bool summary) {
  // The data end's CRC covers every byte written so far, from the opening magic on.
  write(out_, DataEndRecord{crc32(out_.data(), out_.size())});
  FooterRecord footer;
  if (summary) {
    // Without a summary the footer's summary start keeps its default.
    footer.summaryStart = out_.size();
    for (const auto& s : schemas_) write(out_, s);
    for (const auto& c : channels_) write(out_, c);
    for (const auto& c : chunkIndexes_) write(out_, c);
  }
  write(out_, footer);
  out_.insert(out_.end(), kMagic, kMagic + kMagicSize);
  return out_;
}

std::vector<uint8_t> imageMessage(uint64_t stampNanoseconds, uint32_t rows, uint32_t cols, const std::string& encoding,
                                  const std::vector<uint8_t>& pixels, uint32_t step) {
  ImageView image;
  rosTimeFromNanoseconds(stampNanoseconds, image.header.stamp);
  image.header.frameId = "camera";
  image.height = rows;
  image.width = cols;
  image.encoding = encoding;
  // A step of 0 means packed rows, cols times the encoding's bytes per pixel; pixels are encoded
  // as given, so a size that disagrees with rows x step can be produced.
  image.step = step ? step : cols * bytesPerPixel(encoding);
  image.data = pixels.data();
  image.dataSize = pixels.size();
  std::vector<uint8_t> out;
  encodeImage(out, image);
  return out;
}

std::vector<uint8_t> cameraInfoMessage(uint64_t stampNanoseconds, const StereoModel& m, bool right) {
  CameraInfo info;
  rosTimeFromNanoseconds(stampNanoseconds, info.header.stamp);
  info.height = m.rows;
  info.width = m.cols;
  info.distortionModel = "plumb_bob";
  info.d.assign(5, 0.0);
  info.k = {m.fx, 0, m.cx, 0, m.fy, m.cy, 0, 0, 1};
  info.r = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  // Only the right view gets a translation, Tx = -fx x baseline, e.g. fx 400 and 0.12 m give -48;
  // the left keeps 0.
  info.p = {m.fx, 0, m.cx, right ? -m.fx * m.baselineMetres : 0.0, 0, m.fy, m.cy, 0, 0, 0, 1, 0};
  std::vector<uint8_t> out;
  encodeCameraInfo(out, info);
  return out;
}

}  // namespace brimlet::recording::testing
