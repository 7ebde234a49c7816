/*
 * Encodes and decodes the records of the MCAP format. Each write() opens a RecordWriter, which
 * puts down the opcode and a zero length, lets the caller append fields through its ByteWriter,
 * and fills in the length when it goes out of scope. writeChunkPrefix computes its length up front
 * instead, because the compressed records are appended after it. Each parse function wraps the
 * content in a ByteReader and reads the fields in file order with short-circuiting checks. The
 * first failed read becomes one error text from cut().
 */
#include "recording/mcap_records.h"

#include <cstdio>

#include "recording/byte_io.h"

namespace brimlet::recording {
namespace {

// Starts a record: opcode and a length patched by end().
class RecordWriter {
 public:
  // The opcode goes first and a placeholder u64 length after it; lengthAt_ marks where that
  // placeholder sits so the destructor can overwrite it once the content size is known.
  RecordWriter(std::vector<uint8_t>& out, Opcode opcode) : w(out) {
    w.u8(static_cast<uint8_t>(opcode));
    lengthAt_ = w.size();
    w.u64(0);
  }
  // The length counts only the bytes after the length field. For example, appended to an empty
  // vector the opcode is at 0 and lengthAt_ is 1; with 20 content bytes the size is 29, giving 29
  // - 1 - 8 = 20. The record is whole only after this runs, so nothing inside a write() may read
  // out while rec is alive.
  ~RecordWriter() { w.patchU64(lengthAt_, w.size() - lengthAt_ - 8); }
  ByteWriter w;

 private:
  size_t lengthAt_;
};

// The map's u32 byte length must come before its entries, so the size is summed first: 8 per entry
// for the two string length fields, plus the bytes of key and value. For {"a","bc"} that is 8 + 1
// + 2 = 11.
void writeStringMap(ByteWriter& w, const StringMap& map) {
  size_t bytes = 0;
  for (const auto& [key, value] : map) bytes += 8 + key.size() + value.size();
  w.u32(static_cast<uint32_t>(bytes));
  for (const auto& [key, value] : map) {
    w.string(key);
    w.string(value);
  }
}

// A Map or Array: u32 byte length, then entries read by `entry` until it is used up.
template <class Entry>
bool readGroup(ByteReader& r, Entry entry) {
  uint32_t bytes;
  if (!r.u32(bytes)) return false;
  const uint8_t* at;
  if (!r.view(bytes, at)) return false;
  // The inner reader is bounded to the group's bytes, so an entry can never read into the fields
  // after it. A group whose size is not a whole number of entries fails on its last, partial
  // entry. For example, a 40-byte message index group yields two 16-byte entries, then the third
  // entry's second u64 finds nothing and the whole parse fails. A zero-byte group yields no
  // entries and succeeds.
  ByteReader inner(at, bytes);
  while (inner.remaining() > 0) {
    if (!entry(inner)) return false;
  }
  return true;
}

// Keys are held to kMaxNameBytes and values to kMaxTextBytes. Entries keep file order, and a
// repeated key becomes another entry rather than being merged.
bool readStringMap(ByteReader& r, StringMap& map) {
  return readGroup(r, [&map](ByteReader& in) {
    std::string key, value;
    if (!in.string(key, kMaxNameBytes) || !in.string(value, kMaxTextBytes)) return false;
    map.emplace_back(std::move(key), std::move(value));
    return true;
  });
}

// One message covers every failed read of a record kind, so callers see the kind but not which
// field fell short.
Error cut(const char* record) { return Error{std::string(record) + " record: cut short or a field too long"}; }

}  // namespace

// The table is indexed by opcode, so its order must follow the Opcode values, with index 0 for the
// unused opcode 0. For example, 3 gives "schema (0x03)", while 0x42 is past the 16 names and gives
// "opcode 0x42".
std::string opcodeName(uint8_t opcode) {
  static const char* const names[] = {"invalid",          "header",     "footer",   "schema",
                                      "channel",          "message",    "chunk",    "message index",
                                      "chunk index",      "attachment", "attachment index",
                                      "statistics",       "metadata",   "metadata index",
                                      "summary offset",   "data end"};
  // Eight bytes hold "0x", the two hex digits of a u8 and the terminator.
  char hex[8];
  std::snprintf(hex, sizeof hex, "0x%02X", opcode);
  if (opcode < sizeof names / sizeof names[0]) return std::string(names[opcode]) + " (" + hex + ")";
  return std::string("opcode ") + hex;
}

void write(std::vector<uint8_t>& out, const HeaderRecord& r) {
  RecordWriter rec(out, Opcode::Header);
  rec.w.string(r.profile);
  rec.w.string(r.library);
}

void write(std::vector<uint8_t>& out, const FooterRecord& r) {
  RecordWriter rec(out, Opcode::Footer);
  rec.w.u64(r.summaryStart);
  rec.w.u64(r.summaryOffsetStart);
  rec.w.u32(r.summaryCrc);
}

void write(std::vector<uint8_t>& out, const SchemaRecord& r) {
  RecordWriter rec(out, Opcode::Schema);
  rec.w.u16(r.id);
  rec.w.string(r.name);
  rec.w.string(r.encoding);
  rec.w.string(r.data);
}

void write(std::vector<uint8_t>& out, const ChannelRecord& r) {
  RecordWriter rec(out, Opcode::Channel);
  rec.w.u16(r.id);
  rec.w.u16(r.schemaId);
  rec.w.string(r.topic);
  rec.w.string(r.messageEncoding);
  writeStringMap(rec.w, r.metadata);
}

void write(std::vector<uint8_t>& out, const MessageRecord& r) {
  RecordWriter rec(out, Opcode::Message);
  rec.w.u16(r.channelId);
  rec.w.u32(r.sequence);
  rec.w.u64(r.logTime);
  rec.w.u64(r.publishTime);
  rec.w.bytes(r.data, r.dataSize);
}

void write(std::vector<uint8_t>& out, const MessageIndexRecord& r) {
  RecordWriter rec(out, Opcode::MessageIndex);
  rec.w.u16(r.channelId);
  // This is the entry group's byte length: each entry is a u64 time and a u64 offset, 16 bytes, so
  // three entries give 48.
  rec.w.u32(static_cast<uint32_t>(r.entries.size() * 16));
  for (const auto& [time, offset] : r.entries) {
    rec.w.u64(time);
    rec.w.u64(offset);
  }
}

void write(std::vector<uint8_t>& out, const ChunkIndexRecord& r) {
  RecordWriter rec(out, Opcode::ChunkIndex);
  rec.w.u64(r.messageStartTime);
  rec.w.u64(r.messageEndTime);
  rec.w.u64(r.chunkStartOffset);
  rec.w.u64(r.chunkLength);
  // Each entry is a u16 channel and a u64 offset, 10 bytes, so two channels give 20; the
  // statistics group below uses the same layout.
  rec.w.u32(static_cast<uint32_t>(r.messageIndexOffsets.size() * 10));
  for (const auto& [channel, offset] : r.messageIndexOffsets) {
    rec.w.u16(channel);
    rec.w.u64(offset);
  }
  rec.w.u64(r.messageIndexLength);
  rec.w.string(r.compression);
  rec.w.u64(r.compressedSize);
  rec.w.u64(r.uncompressedSize);
}

void write(std::vector<uint8_t>& out, const StatisticsRecord& r) {
  RecordWriter rec(out, Opcode::Statistics);
  rec.w.u64(r.messageCount);
  rec.w.u16(r.schemaCount);
  rec.w.u32(r.channelCount);
  rec.w.u32(r.attachmentCount);
  rec.w.u32(r.metadataCount);
  rec.w.u32(r.chunkCount);
  rec.w.u64(r.messageStartTime);
  rec.w.u64(r.messageEndTime);
  rec.w.u32(static_cast<uint32_t>(r.channelMessageCounts.size() * 10));
  for (const auto& [channel, count] : r.channelMessageCounts) {
    rec.w.u16(channel);
    rec.w.u64(count);
  }
}

void write(std::vector<uint8_t>& out, const MetadataRecord& r) {
  RecordWriter rec(out, Opcode::Metadata);
  rec.w.string(r.name);
  writeStringMap(rec.w, r.metadata);
}

void write(std::vector<uint8_t>& out, const MetadataIndexRecord& r) {
  RecordWriter rec(out, Opcode::MetadataIndex);
  rec.w.u64(r.offset);
  rec.w.u64(r.length);
  rec.w.string(r.name);
}

void write(std::vector<uint8_t>& out, const SummaryOffsetRecord& r) {
  RecordWriter rec(out, Opcode::SummaryOffset);
  rec.w.u8(r.groupOpcode);
  rec.w.u64(r.groupStart);
  rec.w.u64(r.groupLength);
}

void write(std::vector<uint8_t>& out, const DataEndRecord& r) {
  RecordWriter rec(out, Opcode::DataEnd);
  rec.w.u32(r.dataSectionCrc);
}

// This is not a RecordWriter, whose destructor would size the record from what this function
// appends. The compressed records come after it, so the length is computed from recordsSize up
// front.
void writeChunkPrefix(std::vector<uint8_t>& out, const ChunkRecord& r) {
  ByteWriter w(out);
  w.u8(static_cast<uint8_t>(Opcode::Chunk));
  // This is the content after the length field: three u64 fields, the u32 CRC, the compression
  // string's 4-byte length and its bytes, the u64 records size, then the records. With "zstd" and
  // 1000 compressed bytes: 8+8+8+4+4+4+8+1000 = 1044.
  const uint64_t content = 8 + 8 + 8 + 4 + 4 + r.compression.size() + 8 + r.recordsSize;
  w.u64(content);
  w.u64(r.messageStartTime);
  w.u64(r.messageEndTime);
  w.u64(r.uncompressedSize);
  w.u32(r.uncompressedCrc);
  w.string(r.compression);
  w.u64(r.recordsSize);
}

Result<HeaderRecord> parseHeader(const uint8_t* content, size_t size) {
  ByteReader r(content, size);
  HeaderRecord h;
  if (!r.string(h.profile, kMaxNameBytes) || !r.string(h.library, kMaxNameBytes)) return cut("header");
  return h;
}

Result<FooterRecord> parseFooter(const uint8_t* content, size_t size) {
  ByteReader r(content, size);
  FooterRecord f;
  if (!r.u64(f.summaryStart) || !r.u64(f.summaryOffsetStart) || !r.u32(f.summaryCrc)) return cut("footer");
  return f;
}

Result<SchemaRecord> parseSchema(const uint8_t* content, size_t size) {
  ByteReader r(content, size);
  SchemaRecord s;
  if (!r.u16(s.id) || !r.string(s.name, kMaxNameBytes) || !r.string(s.encoding, kMaxNameBytes) ||
      !r.string(s.data, kMaxTextBytes)) {
    return cut("schema");
  }
  // Id 0 marks a channel with no schema, so a schema may not take it.
  if (s.id == 0) return Error{"schema record: id 0"};
  return s;
}

Result<ChannelRecord> parseChannel(const uint8_t* content, size_t size) {
  ByteReader r(content, size);
  ChannelRecord c;
  // Unlike a schema, a channel may name schema 0.
  if (!r.u16(c.id) || !r.u16(c.schemaId) || !r.string(c.topic, kMaxNameBytes) ||
      !r.string(c.messageEncoding, kMaxNameBytes) || !readStringMap(r, c.metadata)) {
    return cut("channel");
  }
  return c;
}

Result<MessageRecord> parseMessage(const uint8_t* content, size_t size) {
  ByteReader r(content, size);
  MessageRecord m;
  if (!r.u16(m.channelId) || !r.u32(m.sequence) || !r.u64(m.logTime) || !r.u64(m.publishTime)) return cut("message");
  // The payload is everything after the fixed fields and has no length of its own. data points
  // into content, so the content buffer must outlive the record. The view asks for exactly what
  // remains.
  m.dataSize = r.remaining();
  r.view(m.dataSize, m.data);
  return m;
}

Result<ChunkRecord> parseChunk(const uint8_t* content, size_t size) {
  ByteReader r(content, size);
  ChunkRecord c;
  if (!r.u64(c.messageStartTime) || !r.u64(c.messageEndTime) || !r.u64(c.uncompressedSize) ||
      !r.u32(c.uncompressedCrc) || !r.string(c.compression, kMaxNameBytes) || !r.u64(c.recordsSize)) {
    return cut("chunk");
  }
  // This check comes before the view so the cast to size_t below cannot shorten a claimed size.
  // The records point into content, which must stay alive while they are used.
  if (c.recordsSize > r.remaining()) {
    return Error{"chunk record: claims " + std::to_string(c.recordsSize) + " bytes of records, holds " +
                 std::to_string(r.remaining())};
  }
  r.view(static_cast<size_t>(c.recordsSize), c.records);
  return c;
}

Result<MessageIndexRecord> parseMessageIndex(const uint8_t* content, size_t size) {
  ByteReader r(content, size);
  MessageIndexRecord m;
  // The && chain stops at the first failed read, so later fields keep their defaults and one error
  // reports the whole record.
  const bool ok = r.u16(m.channelId) && readGroup(r, [&m](ByteReader& in) {
    uint64_t time, offset;
    if (!in.u64(time) || !in.u64(offset)) return false;
    m.entries.emplace_back(time, offset);
    return true;
  });
  if (!ok) return cut("message index");
  return m;
}

Result<ChunkIndexRecord> parseChunkIndex(const uint8_t* content, size_t size) {
  ByteReader r(content, size);
  ChunkIndexRecord c;
  const bool ok = r.u64(c.messageStartTime) && r.u64(c.messageEndTime) && r.u64(c.chunkStartOffset) &&
                  r.u64(c.chunkLength) && readGroup(r, [&c](ByteReader& in) {
                    uint16_t channel;
                    uint64_t offset;
                    if (!in.u16(channel) || !in.u64(offset)) return false;
                    c.messageIndexOffsets.emplace_back(channel, offset);
                    return true;
                  }) &&
                  r.u64(c.messageIndexLength) && r.string(c.compression, kMaxNameBytes) &&
                  r.u64(c.compressedSize) && r.u64(c.uncompressedSize);
  if (!ok) return cut("chunk index");
  return c;
}

Result<StatisticsRecord> parseStatistics(const uint8_t* content, size_t size) {
  ByteReader r(content, size);
  StatisticsRecord s;
  const bool ok = r.u64(s.messageCount) && r.u16(s.schemaCount) && r.u32(s.channelCount) &&
                  r.u32(s.attachmentCount) && r.u32(s.metadataCount) && r.u32(s.chunkCount) &&
                  r.u64(s.messageStartTime) && r.u64(s.messageEndTime) && readGroup(r, [&s](ByteReader& in) {
                    uint16_t channel;
                    uint64_t count;
                    if (!in.u16(channel) || !in.u64(count)) return false;
                    s.channelMessageCounts.emplace_back(channel, count);
                    return true;
                  });
  if (!ok) return cut("statistics");
  return s;
}

Result<MetadataRecord> parseMetadata(const uint8_t* content, size_t size) {
  ByteReader r(content, size);
  MetadataRecord m;
  if (!r.string(m.name, kMaxNameBytes) || !readStringMap(r, m.metadata)) return cut("metadata");
  return m;
}

Result<MetadataIndexRecord> parseMetadataIndex(const uint8_t* content, size_t size) {
  ByteReader r(content, size);
  MetadataIndexRecord m;
  if (!r.u64(m.offset) || !r.u64(m.length) || !r.string(m.name, kMaxNameBytes)) return cut("metadata index");
  return m;
}

Result<SummaryOffsetRecord> parseSummaryOffset(const uint8_t* content, size_t size) {
  ByteReader r(content, size);
  SummaryOffsetRecord s;
  if (!r.u8(s.groupOpcode) || !r.u64(s.groupStart) || !r.u64(s.groupLength)) return cut("summary offset");
  return s;
}

Result<DataEndRecord> parseDataEnd(const uint8_t* content, size_t size) {
  ByteReader r(content, size);
  DataEndRecord d;
  if (!r.u32(d.dataSectionCrc)) return cut("data end");
  return d;
}

}  // namespace brimlet::recording
