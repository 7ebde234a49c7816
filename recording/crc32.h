#ifndef BRIMLET_RECORDING_CRC32_H
#define BRIMLET_RECORDING_CRC32_H

// CRC-32 as zlib computes it (reflected polynomial 0xEDB88320, initial and
// final xor 0xFFFFFFFF), which MCAP uses for chunks, the data section and
// the summary.  Incremental like zlib's crc32(): pass the previous result to
// go on over the next bytes (0 to start).

#include <cstddef>
#include <cstdint>

namespace brimlet::recording {

uint32_t crc32(const void* data, size_t size, uint32_t previous = 0) noexcept;

// The byte-at-a-time loop, kept as the reference the sliced one is tested against.
uint32_t crc32Bytewise(const void* data, size_t size, uint32_t previous = 0) noexcept;

}  // namespace brimlet::recording

#endif
