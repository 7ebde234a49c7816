#ifndef BRIMLET_RECORDING_MCAP_READER_H
#define BRIMLET_RECORDING_MCAP_READER_H

// Reads an MCAP file: checks the magic and version, takes the chunks from
// the summary's chunk indexes when the footer and summary are whole (their
// CRC right, every offset inside the file), else scans the data section from
// the start and keeps every chunk up to the first one cut short or failing
// its CRC (a recording whose writer was killed).  A chunk is read, checked
// against its index, decompressed into a caller's buffer and its CRC checked
// before any message of it is given out.  Every length and count is checked
// against the file's size and the caps below before anything is allocated.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "recording/byte_source.h"
#include "recording/error.h"
#include "recording/mcap_records.h"

namespace brimlet::recording {

constexpr uint64_t kMaxChunkUncompressedBytes = uint64_t{768} << 20;
constexpr uint64_t kMaxSummaryBytes = uint64_t{256} << 20;
constexpr uint64_t kMaxChunks = uint64_t{1} << 24;

struct ChannelInfo {
  uint16_t id = 0;
  std::string topic;
  std::string messageEncoding;
  StringMap metadata;
  uint16_t schemaId = 0;
  std::string schemaName;  // empty when the channel has no schema (id 0) or it is unknown
  std::string schemaEncoding;
  std::string schemaData;
};

struct ChunkInfo {
  uint64_t offset = 0;  // of the chunk record's opcode
  uint64_t length = 0;  // of the whole record
  uint64_t messageStartTime = 0;
  uint64_t messageEndTime = 0;
  std::string compression;
  uint64_t compressedSize = 0;
  uint64_t uncompressedSize = 0;
  std::vector<std::pair<uint16_t, uint64_t>> messageIndexOffsets;
};

struct MessageView {
  uint16_t channelId = 0;
  uint32_t sequence = 0;
  uint64_t logTime = 0;
  uint64_t publishTime = 0;
  const uint8_t* data = nullptr;  // in the chunk buffer the message was read into
  size_t size = 0;
  uint64_t offsetInChunk = 0;     // of its record in the chunk's uncompressed records
};

// The bytes of one chunk as read and decompressed; reused from chunk to chunk.
struct ChunkBuffer {
  std::vector<uint8_t> record;
  std::vector<uint8_t> records;
};

// One thread at a time: reading a chunk uses the reader's zstd context.
class McapReader {
 public:
  static Result<McapReader> open(const std::string& path);
  // `name` begins every error text (a path, or what the bytes are).
  static Result<McapReader> open(std::unique_ptr<ByteSource> source, const std::string& name);

  McapReader(McapReader&&) noexcept;
  McapReader& operator=(McapReader&&) noexcept;
  ~McapReader();

  const std::string& name() const noexcept { return name_; }
  const HeaderRecord& header() const noexcept { return header_; }
  // True when the chunks come from a whole summary, false when found by scanning.
  bool indexed() const noexcept { return indexed_; }
  // Why the summary was not used and where a scan stopped (empty when the summary was used).
  const std::string& summaryProblem() const noexcept { return summaryProblem_; }
  const std::vector<ChannelInfo>& channels() const noexcept { return channels_; }
  const ChannelInfo* channel(uint16_t id) const noexcept;
  const std::vector<ChunkInfo>& chunks() const noexcept { return chunks_; }
  const std::optional<StatisticsRecord>& statistics() const noexcept { return statistics_; }

  // The first Metadata record named `name`, or nullopt when there is none.
  Result<std::optional<MetadataRecord>> metadata(const std::string& name) const;

  // Reads chunk `index` into `buffer` and lists its messages in file order.
  Result<std::vector<MessageView>> readChunk(size_t index, ChunkBuffer& buffer) const;

  // How many messages the chunk's message index gives channel `channel`
  // (nullopt when the chunk lists no index for it).
  Result<std::optional<uint64_t>> indexedMessageCount(size_t chunk, uint16_t channel) const;

 private:
  McapReader() = default;
  Status load();
  Status loadSummary(uint64_t headerEnd);
  Status scan(uint64_t from);
  // A record's opcode and length, the length checked against `limit`.
  Status readRecordPrefix(uint64_t offset, uint64_t limit, uint8_t& opcode, uint64_t& length) const;
  // Its content, refused past the caps of its kind.
  Status readRecordContent(uint64_t offset, uint8_t opcode, uint64_t length, std::vector<uint8_t>& content) const;
  Status readRecordAt(uint64_t offset, uint64_t limit, uint8_t& opcode, std::vector<uint8_t>& content) const;
  Status decompress(const ChunkRecord& chunk, const std::string& where, std::vector<uint8_t>& out) const;
  Status addSchema(const SchemaRecord& schema);
  Status addChannel(const ChannelRecord& channel);
  Status absorbChunkRecords(const std::vector<uint8_t>& records, const std::string& where);
  void resolveSchemas();
  std::string at(uint64_t offset) const;

  std::string name_;
  std::unique_ptr<ByteSource> source_;
  HeaderRecord header_;
  bool indexed_ = false;
  std::string summaryProblem_;
  std::vector<SchemaRecord> schemas_;
  std::vector<ChannelInfo> channels_;
  std::vector<ChunkInfo> chunks_;
  std::vector<MetadataIndexRecord> metadataIndexes_;
  std::optional<StatisticsRecord> statistics_;
  uint64_t dataEnd_ = 0;  // where the data section ends (the summary, the footer or the scan's end)
  void* zstd_ = nullptr;  // ZSTD_DCtx
};

}  // namespace brimlet::recording

#endif
