// What the recording reader must do with any bytes at all, checked by the
// fuzz target (mcap_fuzzer.cpp) and by the corpus replay in the C++ tests:
// never read or write out of bounds (the sanitizers see that), refuse with
// an error that names the file, and give only frames that hold together.
#ifndef BRIMLET_RECORDING_FUZZ_READER_PROPERTIES_H
#define BRIMLET_RECORDING_FUZZ_READER_PROPERTIES_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "recording/mcap_reader.h"
#include "recording/ros_messages.h"
#include "recording/stereo_stream.h"

namespace brimlet_fuzz {

// Null when the reader behaved on this input, else what it got wrong.
inline const char* checkMcap(const uint8_t* data, size_t size) {
  using namespace brimlet::recording;
  constexpr size_t kMostRead = 32;  // chunks and frames looked at, to keep each input quick
  Result<McapReader> reader =
      McapReader::open(std::make_unique<MemorySource>(std::vector<uint8_t>(data, data + size)), "input");
  if (!reader) return reader.error().message.rfind("input", 0) == 0 ? nullptr : "an error that does not name the file";
  ChunkBuffer buffer;
  for (size_t i = 0; i < reader.value().chunks().size() && i < kMostRead; ++i) {
    Result<std::vector<MessageView>> messages = reader.value().readChunk(i, buffer);
    if (!messages) continue;
    for (const MessageView& m : messages.value()) {
      if (m.data < buffer.records.data() || m.data + m.size > buffer.records.data() + buffer.records.size()) {
        return "a message outside its chunk's bytes";
      }
    }
  }
  Result<StereoStream> stream = StereoStream::open(std::move(reader.value()));
  if (!stream) return nullptr;
  const StereoStream& s = stream.value();
  if (s.frameCount() == 0 || s.rows() == 0 || s.cols() == 0 || bytesPerPixel(s.encoding()) == 0) {
    return "an opened stream without frames, size or a known encoding";
  }
  FrameBuffers buffers;
  for (size_t i = 0; i < s.frameCount() && i < kMostRead; ++i) {
    Result<StereoFrame> frame = s.readFrame(i, buffers);
    if (!frame) continue;
    const StereoFrame& f = frame.value();
    for (const ImageView* image : {&f.left, &f.right}) {
      if (image->height != s.rows() || image->width != s.cols() || image->encoding != s.encoding() ||
          image->dataSize != uint64_t{image->height} * image->step ||
          uint64_t{image->width} * bytesPerPixel(image->encoding) > image->step) {
        return "a frame whose image does not hold together";
      }
    }
    if (f.stampNanoseconds != s.stampNanoseconds(i)) return "a frame whose stamp is not the indexed one";
  }
  return nullptr;
}

}  // namespace brimlet_fuzz

#endif
