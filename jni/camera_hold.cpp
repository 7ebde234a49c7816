#include "jni/camera_hold.h"

namespace brimlet {
namespace {

std::mutex& cameraMutex() noexcept {
  static std::mutex mutex;
  return mutex;
}

// Only read and written with the turn taken.
bool streamHoldsCamera = false;

}  // namespace

CameraTurn::CameraTurn() : lock_(cameraMutex()) {}

bool CameraTurn::heldByStream() const noexcept { return streamHoldsCamera; }

void CameraTurn::holdForStream(bool held) noexcept { streamHoldsCamera = held; }

}  // namespace brimlet
