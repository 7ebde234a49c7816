#ifndef BRIMLET_RECORDING_MCAP_RECORDS_H
#define BRIMLET_RECORDING_MCAP_RECORDS_H

// The records of an MCAP file: opcode u8, content length u64, content.
// Each record kind has its fields as a struct, a write() that appends the
// whole record, and a parse() of its content that checks every length
// against the content and the caps below, and ignores bytes past the fields
// it knows (records may grow at their end).

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "recording/error.h"

namespace brimlet::recording {

constexpr uint8_t kMagic[8] = {0x89, 'M', 'C', 'A', 'P', '0', '\r', '\n'};
constexpr size_t kMagicSize = sizeof kMagic;
constexpr size_t kRecordPrefixSize = 9;  // opcode and length
constexpr size_t kFooterContentSize = 20;
constexpr size_t kFooterRecordSize = kRecordPrefixSize + kFooterContentSize;

// Caps on what a record may claim.
constexpr size_t kMaxNameBytes = 4096;           // topics, names, encodings, map keys
constexpr size_t kMaxTextBytes = size_t{1} << 20;  // schema texts, map values

enum class Opcode : uint8_t {
  Header = 0x01,
  Footer = 0x02,
  Schema = 0x03,
  Channel = 0x04,
  Message = 0x05,
  Chunk = 0x06,
  MessageIndex = 0x07,
  ChunkIndex = 0x08,
  Attachment = 0x09,
  AttachmentIndex = 0x0A,
  Statistics = 0x0B,
  Metadata = 0x0C,
  MetadataIndex = 0x0D,
  SummaryOffset = 0x0E,
  DataEnd = 0x0F,
};

using StringMap = std::vector<std::pair<std::string, std::string>>;

struct HeaderRecord {
  std::string profile;
  std::string library;
};

struct FooterRecord {
  uint64_t summaryStart = 0;
  uint64_t summaryOffsetStart = 0;
  uint32_t summaryCrc = 0;
};

struct SchemaRecord {
  uint16_t id = 0;
  std::string name;
  std::string encoding;
  std::string data;
};

struct ChannelRecord {
  uint16_t id = 0;
  uint16_t schemaId = 0;
  std::string topic;
  std::string messageEncoding;
  StringMap metadata;
};

// A message's fields; its data stays where it was read (or is appended
// by the caller after writeMessagePrefix).
struct MessageRecord {
  uint16_t channelId = 0;
  uint32_t sequence = 0;
  uint64_t logTime = 0;
  uint64_t publishTime = 0;
  const uint8_t* data = nullptr;
  size_t dataSize = 0;
};

struct ChunkRecord {
  uint64_t messageStartTime = 0;
  uint64_t messageEndTime = 0;
  uint64_t uncompressedSize = 0;
  uint32_t uncompressedCrc = 0;
  std::string compression;
  const uint8_t* records = nullptr;  // the compressed records, in the read content
  uint64_t recordsSize = 0;
};

struct MessageIndexRecord {
  uint16_t channelId = 0;
  std::vector<std::pair<uint64_t, uint64_t>> entries;  // log time, offset in the chunk's records
};

struct ChunkIndexRecord {
  uint64_t messageStartTime = 0;
  uint64_t messageEndTime = 0;
  uint64_t chunkStartOffset = 0;
  uint64_t chunkLength = 0;
  std::vector<std::pair<uint16_t, uint64_t>> messageIndexOffsets;
  uint64_t messageIndexLength = 0;
  std::string compression;
  uint64_t compressedSize = 0;
  uint64_t uncompressedSize = 0;
};

struct StatisticsRecord {
  uint64_t messageCount = 0;
  uint16_t schemaCount = 0;
  uint32_t channelCount = 0;
  uint32_t attachmentCount = 0;
  uint32_t metadataCount = 0;
  uint32_t chunkCount = 0;
  uint64_t messageStartTime = 0;
  uint64_t messageEndTime = 0;
  std::vector<std::pair<uint16_t, uint64_t>> channelMessageCounts;
};

struct MetadataRecord {
  std::string name;
  StringMap metadata;
};

struct MetadataIndexRecord {
  uint64_t offset = 0;
  uint64_t length = 0;
  std::string name;
};

struct SummaryOffsetRecord {
  uint8_t groupOpcode = 0;
  uint64_t groupStart = 0;
  uint64_t groupLength = 0;
};

struct DataEndRecord {
  uint32_t dataSectionCrc = 0;
};

// Appends the whole record (opcode, length, content) to out.
void write(std::vector<uint8_t>& out, const HeaderRecord& r);
void write(std::vector<uint8_t>& out, const FooterRecord& r);
void write(std::vector<uint8_t>& out, const SchemaRecord& r);
void write(std::vector<uint8_t>& out, const ChannelRecord& r);
void write(std::vector<uint8_t>& out, const MessageRecord& r);
void write(std::vector<uint8_t>& out, const MessageIndexRecord& r);
void write(std::vector<uint8_t>& out, const ChunkIndexRecord& r);
void write(std::vector<uint8_t>& out, const StatisticsRecord& r);
void write(std::vector<uint8_t>& out, const MetadataRecord& r);
void write(std::vector<uint8_t>& out, const MetadataIndexRecord& r);
void write(std::vector<uint8_t>& out, const SummaryOffsetRecord& r);
void write(std::vector<uint8_t>& out, const DataEndRecord& r);
// A chunk's fields and its record prefix, up to and including the records'
// u64 length; the compressed records (recordsSize bytes) follow.
void writeChunkPrefix(std::vector<uint8_t>& out, const ChunkRecord& r);

// Parses a record's content.
Result<HeaderRecord> parseHeader(const uint8_t* content, size_t size);
Result<FooterRecord> parseFooter(const uint8_t* content, size_t size);
Result<SchemaRecord> parseSchema(const uint8_t* content, size_t size);
Result<ChannelRecord> parseChannel(const uint8_t* content, size_t size);
Result<MessageRecord> parseMessage(const uint8_t* content, size_t size);
Result<ChunkRecord> parseChunk(const uint8_t* content, size_t size);
Result<MessageIndexRecord> parseMessageIndex(const uint8_t* content, size_t size);
Result<ChunkIndexRecord> parseChunkIndex(const uint8_t* content, size_t size);
Result<StatisticsRecord> parseStatistics(const uint8_t* content, size_t size);
Result<MetadataRecord> parseMetadata(const uint8_t* content, size_t size);
Result<MetadataIndexRecord> parseMetadataIndex(const uint8_t* content, size_t size);
Result<SummaryOffsetRecord> parseSummaryOffset(const uint8_t* content, size_t size);
Result<DataEndRecord> parseDataEnd(const uint8_t* content, size_t size);

// "schema (0x03)" and the like, for errors; "opcode 0x42" for one not known.
std::string opcodeName(uint8_t opcode);

}  // namespace brimlet::recording

#endif
