// The frames a fixed camera delivers: the same scene through the same lenses
// gives the same raw frame on every grab and the same prepared frame on
// every preparation, so each is made once per process and shared.  A moving
// scene gives one such frame per phase, made once each; a grab only picks
// one.
#ifndef SIMCAM_FRAME_CACHE_H
#define SIMCAM_FRAME_CACHE_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "frame.h"
#include "simcam/cache.h"
#include "simcam/config.h"
#include "simcam/ppm.h"

namespace simcam {

// Everything a frame depends on.  The camera type is not part of it: a mono
// camera and a colour camera streaming grey render the same luma frame.
struct FrameKey {
  std::shared_ptr<const RgbImage> scene;
  std::shared_ptr<const RgbImage> sceneRight;  // null: the flat scene
  int32_t model;  // gives the lenses
  FrameFormat format;
  // A moving scene's pairs (CameraConfig::phases), which then stand for
  // scene and sceneRight; null for a scene that stands still.
  std::shared_ptr<const std::vector<ScenePair>> phases;

  bool operator==(const FrameKey& other) const;
};

// Bytes mapped read-only once written, so a caller that writes into the
// grabbed frame (which other contexts share) faults instead of corrupting it.
class ReadOnlyBytes {
 public:
  explicit ReadOnlyBytes(size_t size);  // writable until seal()
  ~ReadOnlyBytes();
  ReadOnlyBytes(ReadOnlyBytes&& other) noexcept;
  ReadOnlyBytes(const ReadOnlyBytes&) = delete;
  ReadOnlyBytes& operator=(const ReadOnlyBytes&) = delete;
  ReadOnlyBytes& operator=(ReadOnlyBytes&&) = delete;

  uint8_t* data() const { return data_; }
  void seal();

 private:
  uint8_t* data_;
  size_t size_;
};

// One frame: a still scene's, or one phase of a moving one.
class CachedFrame {
 public:
  // `key` without phases.
  explicit CachedFrame(FrameKey key) : key_(std::move(key)) {}

  // The raw frame as grabbed, rendered on first use: height rows of
  // rawRowBytes(format) bytes, read-only.
  const uint8_t* raw();
  // The raw frame prepared into the 4-byte stereo layout, made on first use:
  // width x height x images x 4 bytes.
  const uint8_t* prepared();

 private:
  const FrameKey key_;
  Lazy<ReadOnlyBytes> raw_;
  Lazy<std::unique_ptr<uint8_t[]>> prepared_;
};

// The frames a stream delivers in turn: the one frame of a still scene, or
// one per phase of a moving scene, each made on first use.
class StreamFrames {
 public:
  explicit StreamFrames(const FrameKey& key);

  // The frame numbered `number` on the camera's clock: phase number % phases.
  CachedFrame& frame(uint64_t number) { return *frames_[number % frames_.size()]; }

 private:
  std::vector<std::unique_ptr<CachedFrame>> frames_;
};

// The shared frames for `key`, from a cache of kFrameCacheCapacity entries
// (a moving scene's phases are one entry).
std::shared_ptr<StreamFrames> cachedFrames(const FrameKey& key);

}  // namespace simcam

#endif
