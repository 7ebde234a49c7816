#include "jni/camera_hold.h"

#include <atomic>

namespace brimlet {
namespace {

std::mutex& cameraMutex() noexcept {
  static std::mutex mutex;
  return mutex;
}

// Set only with the turn taken; cleared by a stream's close without it.
std::atomic<bool> streamHoldsCamera{false};

}  // namespace

CameraTurn::CameraTurn() : lock_(cameraMutex()) {}

bool CameraTurn::heldByStream() const noexcept { return streamHoldsCamera.load(); }

void CameraTurn::holdForStream() noexcept { streamHoldsCamera.store(true); }

void releaseStreamHold() noexcept { streamHoldsCamera.store(false); }

}  // namespace brimlet
