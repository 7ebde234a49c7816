#include "jni/stream_calls.h"

#include <cstdint>
#include <cstdio>
#include <memory>

#include "capture/capture_session.h"
#include "channels/channel_fills.h"
#include "channels/planar_channels.h"
#include "jni/camera_hold.h"
#include "jni/java_exceptions.h"
#include "jni/jni_refs.h"

namespace brimlet {
namespace {

constexpr jint rgbMode = 1;

// The largest streaming geometry of any camera model the capture accepts;
// anything beyond is refused before the camera is touched.  The exact limit
// of the camera at hand is checked once it is known.
constexpr jint largestStreamingRows = 960;
constexpr jint largestStreamingCols = 1280;

struct StreamSession {
  StreamSession(jint rows, jint cols) noexcept : rows(rows), cols(cols) {}

  CaptureSession capture{FailurePolicy::returnFailure};
  const jint rows;
  const jint cols;
  // The label of the step that failed a grab; the session is then only to be
  // closed.
  const char* failedStep = nullptr;
};

StreamSession* sessionOf(jlong handle) noexcept {
  return reinterpret_cast<StreamSession*>(static_cast<intptr_t>(handle));
}

void throwSizeOutOfRange(JNIEnv* env, jint rows, jint cols, jint maxRows, jint maxCols) noexcept {
  char message[160];
  std::snprintf(message, sizeof message,
                "StereoCamera: a size of %d x %d (rows x cols) is out of range; it must be from 1 x 1 up to the "
                "camera's streaming size %d x %d",
                static_cast<int>(rows), static_cast<int>(cols), static_cast<int>(maxRows), static_cast<int>(maxCols));
  throwIllegalArgumentException(env, message);
}

}  // namespace

jlong openStream(JNIEnv* env, jint rows, jint cols) {
  if (rows < 1 || cols < 1 || rows > largestStreamingRows || cols > largestStreamingCols) {
    throwSizeOutOfRange(env, rows, cols, largestStreamingRows, largestStreamingCols);
    return 0;
  }
  CameraTurn turn;
  if (turn.heldByStream()) {
    throwIllegalStateException(env,
                               "StereoCamera: the camera is held by another open StereoCamera; close that one first");
    return 0;
  }
  // Whatever bringUp acquired before a failure is released with the session.
  auto session = std::make_unique<StreamSession>(rows, cols);
  if (const StepResult failure = session->capture.bringUp(rows, cols)) {
    throwStereoCameraException(env, *failure);
    return 0;
  }
  const int streamingRows = session->capture.streamingRows();
  const int streamingCols = session->capture.streamingCols();
  if (rows > streamingRows || cols > streamingCols) {
    session.reset();
    throwSizeOutOfRange(env, rows, cols, streamingRows, streamingCols);
    return 0;
  }
  turn.holdForStream(true);
  return static_cast<jlong>(reinterpret_cast<intptr_t>(session.release()));
}

jlong grabStreamInto(JNIEnv* env, jlong handle, jintArray planes, jint mode) {
  StreamSession* session = sessionOf(handle);
  const int64_t count = planarElementCount(session->rows, session->cols);
  if (planes == nullptr || env->GetArrayLength(planes) != count) {
    throwIllegalArgumentException(env, "StereoCamera.grabInto: the array must hold 3 x rows x cols ints");
    return 0;
  }
  if (session->failedStep != nullptr) {
    char message[160];
    std::snprintf(message, sizeof message,
                  "StereoCamera: the camera failed at %s; close it and open it again", session->failedStep);
    throwIllegalStateException(env, message);
    return 0;
  }
  if (const StepResult failure = session->capture.grab()) {
    session->failedStep = failure->label;
    throwStereoCameraException(env, *failure);
    return 0;
  }
  const TriclopsPackedColorImage& colorImage = session->capture.colorImage();
  if (colorImage.nrows != session->rows || colorImage.ncols != session->cols || colorImage.data == nullptr) {
    session->failedStep = "triclopsRectifyPackedColorImage()";
    throwIllegalStateException(env, "StereoCamera: the rectified frame does not have the size the camera was opened with");
    return 0;
  }
  const auto pixelCount = static_cast<std::size_t>(count / planeCount);
  const auto* packedPixels = reinterpret_cast<const unsigned char*>(colorImage.data);
  bool filled = false;
  {
    // Only the fill runs while the array is pinned.
    const CriticalIntArray pinned(env, planes);
    if (pinned.elements() != nullptr) {
      const ChannelPlanes channelPlanes = planesOf(reinterpret_cast<int32_t*>(pinned.elements()), pixelCount);
      if (mode == rgbMode) {
        fillRgbPlanes(packedPixels, pixelCount, channelPlanes);
      } else {
        fillHsvPlanes(packedPixels, pixelCount, channelPlanes);
      }
      filled = true;
    }
  }
  if (!filled) {
    throwOutOfMemoryError(env, "StereoCamera.grabInto: the array could not be accessed");
    return 0;
  }
  return static_cast<jlong>(session->capture.lastTimestampMicros());
}

void closeStream(JNIEnv* env, jlong handle) {
  std::unique_ptr<StreamSession> session(sessionOf(handle));
  CameraTurn turn;
  // After a failed grab the steps are not run again: the session's end
  // releases everything unchecked.
  StepResult failure;
  if (session->failedStep == nullptr) {
    failure = session->capture.closeCamera();
    if (!failure) {
      failure = session->capture.takeFrame().release();
    }
  }
  session.reset();
  turn.holdForStream(false);
  if (failure) {
    throwStereoCameraException(env, *failure);
  }
}

}  // namespace brimlet
