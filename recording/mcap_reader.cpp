/*
 * Opens an MCAP recording from a ByteSource and indexes it. load checks the magic bytes and the
 * header, then tries the summary the footer points to; when that fails or lists no chunks, scan
 * walks the data section record by record to rebuild schemas, channels, metadata indexes and chunk
 * positions. After open, readChunk, indexedMessageCount and metadata read single records on demand
 * at the stored offsets and check them against what the index claimed. The reader owns one zstd
 * decompression context, freed in the destructor and on move assignment, and a move leaves the
 * source reader without it.
 */
#include "recording/mcap_reader.h"

#include <zstd.h>

#include <cstdio>
#include <cstring>
#include <new>

#include "recording/byte_io.h"
#include "recording/crc32.h"

namespace brimlet::recording {
namespace {

// Records outside chunks that the reader reads whole: schemas, channels,
// metadata, indexes.  Anything longer is skipped or refused.
constexpr uint64_t kMaxSmallRecordBytes = uint64_t{16} << 20;
// The cap readRecordContent puts on Chunk records: the largest uncompressed size plus one megabyte
// of room for the chunk's own fields.
constexpr uint64_t kMaxChunkRecordBytes = kMaxChunkUncompressedBytes + (uint64_t{1} << 20);

// Formats a CRC for messages as 0x and eight upper-case hex digits, e.g. 0x0000ABCD; sixteen chars
// hold those ten and the terminator.
std::string hex32(uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", v);
  return text;
}

bool sameMap(const StringMap& a, const StringMap& b) { return a == b; }

}  // namespace

// Moves through operator=, so the list of transferred fields is kept in one place.
McapReader::McapReader(McapReader&& other) noexcept { *this = std::move(other); }

McapReader& McapReader::operator=(McapReader&& other) noexcept {
  if (this != &other) {
    // This reader's own context is freed before it takes the other's; the other's pointer is then
    // nulled so its destructor does not free the same context again.
    ZSTD_freeDCtx(static_cast<ZSTD_DCtx*>(zstd_));
    name_ = std::move(other.name_);
    source_ = std::move(other.source_);
    header_ = std::move(other.header_);
    indexed_ = other.indexed_;
    summaryProblem_ = std::move(other.summaryProblem_);
    schemas_ = std::move(other.schemas_);
    channels_ = std::move(other.channels_);
    chunks_ = std::move(other.chunks_);
    metadataIndexes_ = std::move(other.metadataIndexes_);
    statistics_ = std::move(other.statistics_);
    dataEnd_ = other.dataEnd_;
    zstd_ = other.zstd_;
    other.zstd_ = nullptr;
  }
  return *this;
}

McapReader::~McapReader() { ZSTD_freeDCtx(static_cast<ZSTD_DCtx*>(zstd_)); }

// Prefix of most error messages, e.g. "input: at byte 8", so errors begin with the reader's name
// as the fuzz properties require.
std::string McapReader::at(uint64_t offset) const { return name_ + ": at byte " + std::to_string(offset); }

// FileSource errors already begin with the path, so they are passed on unchanged.
Result<McapReader> McapReader::open(const std::string& path) {
  Result<std::unique_ptr<FileSource>> file = FileSource::open(path);
  if (!file) return file.error();
  return open(std::move(file.value()), path);
}

// A function try block: a std::bad_alloc from load, such as a large resize for a summary or chunk,
// becomes an error value instead of leaving the layer.
Result<McapReader> McapReader::open(std::unique_ptr<ByteSource> source, const std::string& name) try {
  McapReader reader;
  reader.name_ = name;
  reader.source_ = std::move(source);
  // Created once and reused by every decompress call for this reader.
  reader.zstd_ = ZSTD_createDCtx();
  if (!reader.zstd_) return Error{name + ": zstd could not be set up"};
  Status status = reader.load();
  if (!status) return status.error();
  return reader;
} catch (const std::bad_alloc&) {
  return Error{name + ": out of memory while reading the recording's index"};
}

Status McapReader::readRecordPrefix(uint64_t offset, uint64_t limit, uint8_t& opcode, uint64_t& length) const {
  // limit - offset is only computed once offset <= limit is known, so it cannot wrap.
  if (offset > limit || limit - offset < kRecordPrefixSize) return Error{at(offset) + ": a record cut short"};
  uint8_t prefix[kRecordPrefixSize];
  Status status = source_->read(offset, sizeof prefix, prefix);
  // The source's message carries no file name, so it is prefixed here.
  if (!status) return Error{name_ + ": " + status.error().message};
  ByteReader r(prefix + 1, 8);
  r.u64(length);
  opcode = prefix[0];
  // What can follow the prefix before limit; a longer claimed length is refused here, before
  // readRecordContent allocates anything for it.
  const uint64_t room = limit - offset - kRecordPrefixSize;
  if (length > room) {
    return Error{at(offset) + ": " + opcodeName(opcode) + " record claims " + std::to_string(length) +
                 " bytes, only " + std::to_string(room) + " follow"};
  }
  return {};
}

Status McapReader::readRecordContent(uint64_t offset, uint8_t opcode, uint64_t length,
                                     std::vector<uint8_t>& content) const {
  // A bound independent of the file's size: a chunk may be up to kMaxChunkRecordBytes, any other
  // record up to 16 MiB, so one huge length in a large file cannot force an allocation of that
  // size.
  const uint64_t cap = opcode == static_cast<uint8_t>(Opcode::Chunk) ? kMaxChunkRecordBytes : kMaxSmallRecordBytes;
  if (length > cap) {
    return Error{at(offset) + ": " + opcodeName(opcode) + " record of " + std::to_string(length) +
                 " bytes is past the largest read, " + std::to_string(cap)};
  }
  // The content vector is resized, not reallocated each time, so a caller reusing it across
  // records keeps its capacity.
  content.resize(static_cast<size_t>(length));
  Status status = source_->read(offset + kRecordPrefixSize, content.size(), content.data());
  if (!status) return Error{name_ + ": " + status.error().message};
  return {};
}

// Prefix and content together; scan calls the two halves separately so it can step over records
// whose content it does not need.
Status McapReader::readRecordAt(uint64_t offset, uint64_t limit, uint8_t& opcode,
                                std::vector<uint8_t>& content) const {
  uint64_t length;
  Status status = readRecordPrefix(offset, limit, opcode, length);
  if (!status) return status;
  return readRecordContent(offset, opcode, length, content);
}

Status McapReader::load() {
  const uint64_t size = source_->size();
  // An empty file is told apart from one with the wrong magic for a clearer message.
  if (size == 0) return Error{name_ + ": the file is empty"};
  uint8_t magic[kMagicSize];
  // Five bytes are compared with kMagic, byte 5 is the major version checked below, and bytes 6
  // and 7 must be CR LF; a failed read also counts as no magic.
  if (size < kMagicSize || !source_->read(0, kMagicSize, magic) || std::memcmp(magic, kMagic, 5) != 0 ||
      magic[6] != '\r' || magic[7] != '\n') {
    return Error{name_ + ": not an MCAP file (it does not start with MCAP's magic bytes)"};
  }
  if (magic[5] != '0') {
    return Error{name_ + ": MCAP major version '" + std::string(1, static_cast<char>(magic[5])) +
                 "' is not supported (only version 0)"};
  }
  uint8_t opcode;
  std::vector<uint8_t> content;
  // The header must be the first record after the magic, bounded only by the file's end.
  Status status = readRecordAt(kMagicSize, size, opcode, content);
  if (!status) return Error{status.error().message + " (the header)"};
  if (opcode != static_cast<uint8_t>(Opcode::Header)) {
    return Error{at(kMagicSize) + ": the first record is " + opcodeName(opcode) + ", not the header"};
  }
  Result<HeaderRecord> header = parseHeader(content.data(), content.size());
  if (!header) return Error{at(kMagicSize) + ": " + header.error().message};
  header_ = std::move(header.value());
  // First byte after the header; every offset the summary gives must lie at or after it.
  const uint64_t headerEnd = kMagicSize + kRecordPrefixSize + content.size();

  status = loadSummary(headerEnd);
  // The reader counts as indexed only when the summary parsed and listed at least one chunk.
  if (status && !chunks_.empty()) {
    indexed_ = true;
  } else {
    // No usable summary, or one without chunk indexes: find the chunks by
    // reading the data section from its start.  What the summary gave is
    // dropped: it may be what is damaged.
    if (!status) summaryProblem_ = status.error().message;
    // A summary that parsed but listed no chunks keeps its schemas, channels, metadata indexes and
    // statistics; only the chunk list is rebuilt by the scan.
    const bool keepSummary = status.ok();
    if (!keepSummary) {
      schemas_.clear();
      channels_.clear();
      metadataIndexes_.clear();
      statistics_.reset();
    }
    chunks_.clear();
    // If the scan stops on a damaged record, dataEnd_ stays the file size; scan overwrites it when
    // it reaches the end or a DataEnd or Footer record.
    dataEnd_ = size;
    status = scan(headerEnd);
    if (!status) return status;
  }
  // Done after both paths, since a channel may be read before the schema it names.
  resolveSchemas();
  return {};
}

// Reads the footer and closing magic from the file's end, checks the summary's offsets and CRC,
// then parses its records; any error makes load drop what was read and fall back to the scan.
Status McapReader::loadSummary(uint64_t headerEnd) {
  const uint64_t size = source_->size();
  if (size < headerEnd + kFooterRecordSize + kMagicSize) return Error{name_ + ": no footer (the file ends too soon)"};
  const uint64_t footerAt = size - kMagicSize - kFooterRecordSize;
  uint8_t tail[kFooterRecordSize + kMagicSize];
  Status status = source_->read(footerAt, sizeof tail, tail);
  if (!status) return Error{name_ + ": " + status.error().message};
  if (std::memcmp(tail + kFooterRecordSize, kMagic, kMagicSize) != 0) {
    return Error{name_ + ": no magic bytes at the end (a recording not finished)"};
  }
  ByteReader prefix(tail + 1, 8);
  uint64_t footerLength;
  prefix.u64(footerLength);
  // The footer's length must equal the fixed footer size, so parseFooter cannot fail below and its
  // value is taken without a check.
  if (tail[0] != static_cast<uint8_t>(Opcode::Footer) || footerLength != kFooterContentSize) {
    return Error{at(footerAt) + ": no footer record before the closing magic bytes"};
  }
  const FooterRecord footer = parseFooter(tail + kRecordPrefixSize, kFooterContentSize).value();
  if (footer.summaryStart == 0) return Error{name_ + ": the footer names no summary"};
  // summaryStart must lie between the header's end and the footer, and summaryOffsetStart, when
  // set, between summaryStart and the footer, so the subtractions below cannot wrap.
  if (footer.summaryStart < headerEnd || footer.summaryStart > footerAt ||
      (footer.summaryOffsetStart != 0 &&
       (footer.summaryOffsetStart < footer.summaryStart || footer.summaryOffsetStart > footerAt))) {
    return Error{at(footerAt) + ": the footer's summary offsets point outside the file"};
  }
  // Caps the allocation that follows at kMaxSummaryBytes, whatever the file's size.
  if (footerAt - footer.summaryStart > kMaxSummaryBytes) {
    return Error{name_ + ": a summary of " + std::to_string(footerAt - footer.summaryStart) +
                 " bytes is past the largest read"};
  }
  // The summary, its offsets and the footer up to its CRC, read at once.
  std::vector<uint8_t> summary(static_cast<size_t>(footerAt - footer.summaryStart + kFooterRecordSize));
  status = source_->read(footer.summaryStart, summary.size(), summary.data());
  if (!status) return Error{name_ + ": " + status.error().message};
  // A zero CRC means none was written. The CRC covers the summary, its offsets and the footer up
  // to its own last four bytes, which hold the CRC and are left out.
  if (footer.summaryCrc != 0) {
    const uint32_t crc = crc32(summary.data(), summary.size() - 4);
    if (crc != footer.summaryCrc) {
      return Error{at(footer.summaryStart) + ": the summary's CRC is " + hex32(crc) + ", the footer says " +
                   hex32(footer.summaryCrc)};
    }
  }
  // Records are parsed only up to the summary offset section when there is one.
  const uint64_t summaryEnd = footer.summaryOffsetStart ? footer.summaryOffsetStart : footerAt;
  const size_t end = static_cast<size_t>(summaryEnd - footer.summaryStart);
  size_t position = 0;
  while (position < end) {
    const uint64_t offset = footer.summaryStart + position;
    // Checked first so the unchecked u8 and u64 reads below always have a whole prefix.
    if (end - position < kRecordPrefixSize) return Error{at(offset) + ": a summary record cut short"};
    ByteReader r(summary.data() + position, end - position);
    uint8_t opcode;
    uint64_t length;
    r.u8(opcode);
    r.u64(length);
    // The reader was bounded by end, so a record cannot claim bytes of the summary offsets or the
    // footer.
    if (length > r.remaining()) return Error{at(offset) + ": a summary record claims more bytes than the summary has"};
    const uint8_t* content = summary.data() + position + kRecordPrefixSize;
    const size_t n = static_cast<size_t>(length);
    // Advanced before the switch so every case can simply break.
    position += kRecordPrefixSize + n;
    const std::string where = at(offset) + ": ";
    switch (static_cast<Opcode>(opcode)) {
      case Opcode::Schema: {
        Result<SchemaRecord> s = parseSchema(content, n);
        if (!s) return Error{where + s.error().message};
        if (Status added = addSchema(s.value()); !added) return Error{where + added.error().message};
        break;
      }
      case Opcode::Channel: {
        Result<ChannelRecord> c = parseChannel(content, n);
        if (!c) return Error{where + c.error().message};
        if (Status added = addChannel(c.value()); !added) return Error{where + added.error().message};
        break;
      }
      case Opcode::ChunkIndex: {
        Result<ChunkIndexRecord> parsed = parseChunkIndex(content, n);
        if (!parsed) return Error{where + parsed.error().message};
        const ChunkIndexRecord& c = parsed.value();
        // The chunk must start after the header, be at least a prefix long and end by
        // summaryStart; subtracting only after the start is checked keeps the difference from
        // wrapping.
        if (c.chunkStartOffset < headerEnd || c.chunkStartOffset > footer.summaryStart ||
            c.chunkLength < kRecordPrefixSize || c.chunkLength > footer.summaryStart - c.chunkStartOffset) {
          return Error{where + "a chunk index points outside the data section"};
        }
        // Absurd sizes are refused here, so readChunk later sees only sizes within the caps.
        if (c.uncompressedSize > kMaxChunkUncompressedBytes || c.compressedSize > c.chunkLength) {
          return Error{where + "a chunk index claims " + std::to_string(c.uncompressedSize) +
                       " bytes uncompressed and " + std::to_string(c.compressedSize) +
                       " compressed, past what can be read"};
        }
        // Only the position is checked here; the message index itself is read and checked in
        // indexedMessageCount.
        for (const auto& [channel, indexOffset] : c.messageIndexOffsets) {
          if (indexOffset < headerEnd || indexOffset >= footer.summaryStart) {
            return Error{where + "a chunk index's message index offset points outside the data section"};
          }
        }
        // Bounds the chunk list at kMaxChunks, however many chunk indexes the summary holds.
        if (chunks_.size() >= kMaxChunks) return Error{where + "more chunks than can be indexed"};
        chunks_.push_back({c.chunkStartOffset, c.chunkLength, c.messageStartTime, c.messageEndTime, c.compression,
                           c.compressedSize, c.uncompressedSize, c.messageIndexOffsets});
        break;
      }
      case Opcode::MetadataIndex: {
        Result<MetadataIndexRecord> m = parseMetadataIndex(content, n);
        if (!m) return Error{where + m.error().message};
        // Same ordering as for chunks: start within the data section, then length within what
        // remains before the summary.
        if (m.value().offset < headerEnd || m.value().offset > footer.summaryStart ||
            m.value().length > footer.summaryStart - m.value().offset) {
          return Error{where + "a metadata index points outside the data section"};
        }
        metadataIndexes_.push_back(std::move(m.value()));
        break;
      }
      case Opcode::Statistics: {
        Result<StatisticsRecord> s = parseStatistics(content, n);
        if (!s) return Error{where + s.error().message};
        // A later Statistics record replaces an earlier one.
        statistics_ = std::move(s.value());
        break;
      }
      default:
        break;  // attachment indexes, summary offsets, records of later versions
    }
  }
  // The data section ends where the summary starts.
  dataEnd_ = footer.summaryStart;
  return {};
}

// Walks records from `from` to the end of the file, reading only the contents it uses, and
// rebuilds schemas, channels, metadata indexes and chunk positions with the message index offsets
// that follow each chunk.
Status McapReader::scan(uint64_t from) {
  const uint64_t size = source_->size();
  std::vector<uint8_t> content;
  std::vector<uint8_t> records;
  uint64_t offset = from;
  // The scan keeps what it read up to the first record that is cut short or
  // bad: a writer killed part way leaves such a tail.
  auto stop = [this](const std::string& why) {
    if (!summaryProblem_.empty()) summaryProblem_ += "; ";
    summaryProblem_ += "scan stopped: " + why;
    return Status{};
  };
  while (offset < size) {
    uint8_t opcode;
    uint64_t length;
    // Bounded by the file's size, so a length running past the end stops the scan.
    Status status = readRecordPrefix(offset, size, opcode, length);
    if (!status) return stop(status.error().message);
    // Cannot wrap: readRecordPrefix has checked the length against what remains of the file.
    const uint64_t next = offset + kRecordPrefixSize + length;
    const std::string where = at(offset) + ": ";
    // Only what the reader uses is read; attachments and the like are stepped over.
    switch (static_cast<Opcode>(opcode)) {
      case Opcode::Schema:
      case Opcode::Channel:
      case Opcode::Metadata:
      case Opcode::Chunk:
      case Opcode::MessageIndex:
        // The content vector is shared by all records of the scan, and readRecordContent caps its
        // size.
        status = readRecordContent(offset, opcode, length, content);
        if (!status) return stop(status.error().message);
        break;
      default:
        break;
    }
    switch (static_cast<Opcode>(opcode)) {
      case Opcode::Schema: {
        Result<SchemaRecord> s = parseSchema(content.data(), content.size());
        if (!s) return stop(where + s.error().message);
        if (Status added = addSchema(s.value()); !added) return stop(where + added.error().message);
        break;
      }
      case Opcode::Channel: {
        Result<ChannelRecord> c = parseChannel(content.data(), content.size());
        if (!c) return stop(where + c.error().message);
        if (Status added = addChannel(c.value()); !added) return stop(where + added.error().message);
        break;
      }
      case Opcode::Metadata: {
        Result<MetadataRecord> m = parseMetadata(content.data(), content.size());
        if (!m) return stop(where + m.error().message);
        // Metadata found by the scan gets an index entry made here, with the whole record's length
        // including its prefix, so metadata() finds it the same way as a summary's.
        metadataIndexes_.push_back({offset, next - offset, m.value().name});
        break;
      }
      case Opcode::Chunk: {
        Result<ChunkRecord> c = parseChunk(content.data(), content.size());
        if (!c) return stop(where + c.error().message);
        // Each chunk is decompressed during the scan to pick up schemas and channels written
        // inside it; the records buffer is reused across chunks.
        status = decompress(c.value(), where, records);
        if (!status) return stop(status.error().message);
        status = absorbChunkRecords(records, where);
        if (!status) return stop(status.error().message);
        if (chunks_.size() >= kMaxChunks) return stop(where + "more chunks than can be indexed");
        // recordsSize is stored as the compressed size, the same field readChunk later compares it
        // with.
        chunks_.push_back({offset, next - offset, c.value().messageStartTime, c.value().messageEndTime,
                           c.value().compression, c.value().recordsSize, c.value().uncompressedSize, {}});
        break;
      }
      case Opcode::MessageIndex: {
        ByteReader r(content.data(), content.size());
        uint16_t channel;
        // A message index is attached to the latest chunk with only its channel id read; one
        // before any chunk, or too short for a channel id, is ignored.
        if (!chunks_.empty() && r.u16(channel)) chunks_.back().messageIndexOffsets.emplace_back(channel, offset);
        break;
      }
      case Opcode::DataEnd:
      case Opcode::Footer:
        // DataEnd or Footer ends the data section, and dataEnd_ points at that record.
        dataEnd_ = offset;
        return {};
      default:
        // Other unknown opcodes are stepped over by their length; opcode 0 stops the scan.
        if (opcode == 0) return stop(where + "a record with opcode 0");
        break;
    }
    offset = next;
  }
  // The end of the file was reached without DataEnd or Footer.
  dataEnd_ = offset;
  return {};
}

// Linear search by id: the same definition met again, e.g. in several chunks, is accepted once,
// while a different one under the same id is an error.
Status McapReader::addSchema(const SchemaRecord& schema) {
  for (const SchemaRecord& s : schemas_) {
    if (s.id == schema.id) {
      if (s.name != schema.name || s.encoding != schema.encoding || s.data != schema.data) {
        return Error{"schema " + std::to_string(schema.id) + " is defined twice, differently"};
      }
      return {};
    }
  }
  schemas_.push_back(schema);
  return {};
}

// As addSchema, by id; the schema's name, encoding and data are filled in later by resolveSchemas.
Status McapReader::addChannel(const ChannelRecord& channel) {
  for (const ChannelInfo& c : channels_) {
    if (c.id == channel.id) {
      if (c.topic != channel.topic || c.messageEncoding != channel.messageEncoding ||
          c.schemaId != channel.schemaId || !sameMap(c.metadata, channel.metadata)) {
        return Error{"channel " + std::to_string(channel.id) + " is defined twice, differently"};
      }
      return {};
    }
  }
  ChannelInfo info;
  info.id = channel.id;
  info.topic = channel.topic;
  info.messageEncoding = channel.messageEncoding;
  info.metadata = channel.metadata;
  info.schemaId = channel.schemaId;
  channels_.push_back(std::move(info));
  return {};
}

// For each channel, copies name, encoding and data of the schema with its schemaId; a channel
// whose schemaId matches no schema keeps those fields as they were.
void McapReader::resolveSchemas() {
  for (ChannelInfo& c : channels_) {
    for (const SchemaRecord& s : schemas_) {
      if (s.id == c.schemaId) {
        c.schemaName = s.name;
        c.schemaEncoding = s.encoding;
        c.schemaData = s.data;
      }
    }
  }
}

Status McapReader::absorbChunkRecords(const std::vector<uint8_t>& records, const std::string& where) {
  // Schemas and channels may be written inside chunks (as ROS 2's recorder does).
  size_t position = 0;
  while (position < records.size()) {
    ByteReader r(records.data() + position, records.size() - position);
    uint8_t opcode;
    uint64_t length;
    // The prefix must be whole and the length must fit in what is left of the records.
    if (!r.u8(opcode) || !r.u64(length) || length > r.remaining()) {
      return Error{where + "a record inside the chunk is cut short"};
    }
    const uint8_t* content = records.data() + position + kRecordPrefixSize;
    const size_t n = static_cast<size_t>(length);
    if (opcode == static_cast<uint8_t>(Opcode::Schema)) {
      Result<SchemaRecord> s = parseSchema(content, n);
      if (!s) return Error{where + s.error().message};
      if (Status added = addSchema(s.value()); !added) return Error{where + added.error().message};
    } else if (opcode == static_cast<uint8_t>(Opcode::Channel)) {
      Result<ChannelRecord> c = parseChannel(content, n);
      if (!c) return Error{where + c.error().message};
      if (Status added = addChannel(c.value()); !added) return Error{where + added.error().message};
    }
    position += kRecordPrefixSize + n;
  }
  return {};
}

// Decompresses a chunk's records into out, bounded by kMaxChunkUncompressedBytes, then checks the
// CRC of the result when the chunk gives one.
Status McapReader::decompress(const ChunkRecord& chunk, const std::string& where, std::vector<uint8_t>& out) const {
  // Checked before any allocation, since uncompressedSize comes straight from the file.
  if (chunk.uncompressedSize > kMaxChunkUncompressedBytes) {
    return Error{where + "a chunk claims " + std::to_string(chunk.uncompressedSize) +
                 " bytes uncompressed, past the largest, " + std::to_string(kMaxChunkUncompressedBytes)};
  }
  const size_t expected = static_cast<size_t>(chunk.uncompressedSize);
  if (chunk.compression.empty()) {
    // Equal sizes mean the copy of `expected` bytes stays inside the chunk's records.
    if (chunk.recordsSize != chunk.uncompressedSize) {
      return Error{where + "an uncompressed chunk's size differs from its records'"};
    }
    out.assign(chunk.records, chunk.records + expected);
  } else if (chunk.compression == "zstd") {
    // Reads only the frame header; an unknown content size is allowed, and the actual size is
    // checked after decompressing.
    const unsigned long long content = ZSTD_getFrameContentSize(chunk.records, chunk.recordsSize);
    if (content == ZSTD_CONTENTSIZE_ERROR) return Error{where + "a chunk's zstd data is not a zstd frame"};
    if (content != ZSTD_CONTENTSIZE_UNKNOWN && content != chunk.uncompressedSize) {
      return Error{where + "a chunk's zstd frame holds " + std::to_string(content) + " bytes, the chunk says " +
                   std::to_string(chunk.uncompressedSize)};
    }
    // The output is sized to the claimed size, so decompression cannot write past it; a larger
    // frame makes zstd return an error.
    out.resize(expected);
    const size_t n = ZSTD_decompressDCtx(static_cast<ZSTD_DCtx*>(zstd_), out.data(), out.size(), chunk.records,
                                         static_cast<size_t>(chunk.recordsSize));
    if (ZSTD_isError(n)) return Error{where + "a chunk does not decompress: " + ZSTD_getErrorName(n)};
    if (n != expected) {
      return Error{where + "a chunk decompresses to " + std::to_string(n) + " bytes, not " + std::to_string(expected)};
    }
  } else if (chunk.compression == "lz4") {
    return Error{where + "a chunk compressed with lz4, which this reader does not decompress"};
  } else {
    return Error{where + "a chunk compressed with '" + chunk.compression + "', which is unknown"};
  }
  // A zero CRC means none was written, so none is checked.
  if (chunk.uncompressedCrc != 0) {
    const uint32_t crc = crc32(out.data(), out.size());
    if (crc != chunk.uncompressedCrc) {
      return Error{where + "a chunk's CRC is " + hex32(crc) + ", it says " + hex32(chunk.uncompressedCrc)};
    }
  }
  return {};
}

// Linear lookup; the pointer stays valid only while channels_ is not changed.
const ChannelInfo* McapReader::channel(uint16_t id) const noexcept {
  for (const ChannelInfo& c : channels_) {
    if (c.id == id) return &c;
  }
  return nullptr;
}

// Reads the indexed chunk into buffer.record, decompresses it into buffer.records and lists its
// messages; the fuzz properties require each message's bytes to lie inside buffer.records, which
// ties the views to this buffer until it is reused.
Result<std::vector<MessageView>> McapReader::readChunk(size_t index, ChunkBuffer& buffer) const try {
  if (index >= chunks_.size()) return Error{name_ + ": no chunk " + std::to_string(index)};
  const ChunkInfo& info = chunks_[index];
  const std::string where = name_ + ": chunk " + std::to_string(index) + " at byte " + std::to_string(info.offset) + ": ";
  uint8_t opcode;
  // The limit is the indexed end, so the record cannot claim bytes past the length the index gave.
  Status status = readRecordAt(info.offset, info.offset + info.length, opcode, buffer.record);
  if (!status) return Error{where + status.error().message};
  // The record must fill exactly the length the index gave.
  if (opcode != static_cast<uint8_t>(Opcode::Chunk) || buffer.record.size() + kRecordPrefixSize != info.length) {
    return Error{where + "no chunk record where the index says"};
  }
  Result<ChunkRecord> chunk = parseChunk(buffer.record.data(), buffer.record.size());
  if (!chunk) return Error{where + chunk.error().message};
  const ChunkRecord& c = chunk.value();
  // The record must agree with its index on compression and both sizes, or the index points at the
  // wrong bytes.
  if (c.compression != info.compression || c.uncompressedSize != info.uncompressedSize ||
      c.recordsSize != info.compressedSize) {
    return Error{where + "the chunk record differs from its index"};
  }
  status = decompress(c, where, buffer.records);
  if (!status) return status.error();
  std::vector<MessageView> messages;
  size_t position = 0;
  const std::vector<uint8_t>& records = buffer.records;
  while (position < records.size()) {
    ByteReader r(records.data() + position, records.size() - position);
    uint8_t op;
    uint64_t length;
    if (!r.u8(op) || !r.u64(length) || length > r.remaining()) {
      return Error{where + "a record inside the chunk is cut short"};
    }
    const uint8_t* content = records.data() + position + kRecordPrefixSize;
    const size_t n = static_cast<size_t>(length);
    if (op == static_cast<uint8_t>(Opcode::Message)) {
      Result<MessageRecord> m = parseMessage(content, n);
      if (!m) return Error{where + m.error().message};
      // A message on a channel no record defines is refused, so callers can look up every returned
      // channel id.
      if (!channel(m.value().channelId)) {
        return Error{where + "a message on channel " + std::to_string(m.value().channelId) +
                     ", which no channel record defines"};
      }
      // position is the message's offset within the uncompressed records.
      messages.push_back({m.value().channelId, m.value().sequence, m.value().logTime, m.value().publishTime,
                          m.value().data, m.value().dataSize, position});
    }
    position += kRecordPrefixSize + n;
  }
  return messages;
} catch (const std::bad_alloc&) {
  return Error{name_ + ": out of memory reading chunk " + std::to_string(index)};
}

// Counts the entries of the chunk's message index for one channel, or gives an empty optional when
// the chunk lists none for it; the file's size is the limit because the index record's length is
// known only from its prefix.
Result<std::optional<uint64_t>> McapReader::indexedMessageCount(size_t chunk, uint16_t channel) const try {
  if (chunk >= chunks_.size()) return Error{name_ + ": no chunk " + std::to_string(chunk)};
  for (const auto& [id, offset] : chunks_[chunk].messageIndexOffsets) {
    if (id != channel) continue;
    uint8_t opcode;
    std::vector<uint8_t> content;
    Status status = readRecordAt(offset, source_->size(), opcode, content);
    if (!status) return status.error();
    if (opcode != static_cast<uint8_t>(Opcode::MessageIndex)) {
      return Error{at(offset) + ": no message index where the chunk index says"};
    }
    Result<MessageIndexRecord> index = parseMessageIndex(content.data(), content.size());
    if (!index) return Error{at(offset) + ": " + index.error().message};
    if (index.value().channelId != channel) {
      return Error{at(offset) + ": the message index is of another channel than the chunk index says"};
    }
    return std::optional<uint64_t>(index.value().entries.size());
  }
  return std::optional<uint64_t>();
} catch (const std::bad_alloc&) {
  return Error{name_ + ": out of memory reading a message index"};
}

// Finds the first metadata index entry with the name and reads that record; an empty optional
// means no entry has the name.
Result<std::optional<MetadataRecord>> McapReader::metadata(const std::string& name) const try {
  for (const MetadataIndexRecord& m : metadataIndexes_) {
    if (m.name != name) continue;
    uint8_t opcode;
    std::vector<uint8_t> content;
    Status status = readRecordAt(m.offset, m.offset + m.length, opcode, content);
    if (!status) return status.error();
    // The record must fill exactly the length the index gave.
    if (opcode != static_cast<uint8_t>(Opcode::Metadata) || content.size() + kRecordPrefixSize != m.length) {
      return Error{at(m.offset) + ": no metadata record where the metadata index says"};
    }
    Result<MetadataRecord> record = parseMetadata(content.data(), content.size());
    if (!record) return Error{at(m.offset) + ": " + record.error().message};
    if (record.value().name != name) return Error{at(m.offset) + ": the metadata record is not named " + name};
    return std::optional<MetadataRecord>(std::move(record.value()));
  }
  return std::optional<MetadataRecord>();
} catch (const std::bad_alloc&) {
  return Error{name_ + ": out of memory reading metadata"};
}

}  // namespace brimlet::recording
