#include "jni/stream_calls.h"

#include <cstdint>
#include <cstdio>
#include <memory>

#include "capture/capture_session.h"
#include "capture/step_labels.h"
#include "capture/streaming_geometry.h"
#include "channels/planar_channels.h"
#include "jni/camera_hold.h"
#include "jni/java_exceptions.h"
#include "jni/planes_fill.h"

namespace brimlet {
namespace {

struct StreamSession {
  StreamSession(jint rows, jint cols) noexcept : rows(rows), cols(cols) {}

  CaptureSession capture;
  const jint rows;
  const jint cols;
  // The label of the step that failed a grab; the session is then only to be
  // closed.
  const char* failedStep = nullptr;
};

StreamSession* sessionOf(jlong handle) noexcept {
  return reinterpret_cast<StreamSession*>(static_cast<intptr_t>(handle));
}

void throwSizeOutOfRange(JNIEnv* env, jint rows, jint cols, int maxRows, int maxCols) noexcept {
  char message[160];
  std::snprintf(message, sizeof message,
                "StereoCamera: a size of %d x %d (rows x cols) is out of range; it must be from 1 x 1 up to the "
                "camera's streaming size %d x %d",
                static_cast<int>(rows), static_cast<int>(cols), maxRows, maxCols);
  throwIllegalArgumentException(env, message);
}

// Releases a stream's camera and stereo context, checked while the session
// is sound; after a failed grab the steps are not run again and the
// session's end releases everything unchecked.
StepResult closeSession(StreamSession& session) noexcept {
  if (session.failedStep != nullptr) {
    return std::nullopt;
  }
  StepResult failure = session.capture.closeCamera();
  if (!failure) {
    failure = session.capture.destroyStereoContext();
  }
  return failure;
}

}  // namespace

jlong openStream(JNIEnv* env, jint rows, jint cols) {
  // Beyond every model's streaming size: refused before the camera is
  // touched.  The exact limit of the camera at hand is checked once it is
  // known.
  if (rows < 1 || cols < 1 || rows > largestStreamingHeight() || cols > largestStreamingWidth()) {
    throwSizeOutOfRange(env, rows, cols, largestStreamingHeight(), largestStreamingWidth());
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
  turn.holdForStream();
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
  const GrabResult grabbed = session->capture.grab();
  if (grabbed.failure) {
    session->failedStep = grabbed.failure->label;
    throwStereoCameraException(env, *grabbed.failure);
    return 0;
  }
  const RectifiedView& frame = grabbed.frame;
  if (frame.rows != session->rows || frame.cols != session->cols || frame.packedPixels == nullptr) {
    session->failedStep = stepLabel::rectify;
    throwIllegalStateException(env, "StereoCamera: the rectified frame does not have the size the camera was opened with");
    return 0;
  }
  if (!fillPlanesInPlace(env, planes, frame, mode)) {
    throwOutOfMemoryError(env, "StereoCamera.grabInto: the array could not be accessed");
    return 0;
  }
  return static_cast<jlong>(frame.timestampMicros);
}

void closeStream(JNIEnv* env, jlong handle) {
  std::unique_ptr<StreamSession> session(sessionOf(handle));
  const StepResult failure = closeSession(*session);
  session.reset();
  releaseStreamHold();
  if (failure) {
    throwStereoCameraException(env, *failure);
  }
}

}  // namespace brimlet
