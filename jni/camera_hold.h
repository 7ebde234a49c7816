#ifndef BRIMLET_JNI_CAMERA_HOLD_H
#define BRIMLET_JNI_CAMERA_HOLD_H

#include <mutex>

namespace brimlet {

// The process's one camera (bus 0), shared by cppGrabImage and StereoCamera.
// A turn is the right to touch it: one-shot grabs take turns with each other
// and with opening a stream.  While a stream holds the camera, every other
// user is refused at once instead of waiting, since a stream may stay open
// for the whole life of the program.
class CameraTurn {
 public:
  // Waits for the turn; throws std::system_error if the lock cannot be taken.
  CameraTurn();
  CameraTurn(const CameraTurn&) = delete;
  CameraTurn& operator=(const CameraTurn&) = delete;

  // True while a StereoCamera is open.
  bool heldByStream() const noexcept;
  // Marks the camera held by the stream just opened in this turn.
  void holdForStream() noexcept;

 private:
  std::lock_guard<std::mutex> lock_;
};

// Gives the camera back once a stream has released it.  Needs no turn, so
// that nothing on the way out of a stream (not even a lock that cannot be
// taken) can leave the camera held for the rest of the process.
void releaseStreamHold() noexcept;

}  // namespace brimlet

#endif
