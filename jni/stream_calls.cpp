/*
 * Keeps one live stereo camera behind a jlong handle for the Java StereoCamera. openStream checks
 * the size and description, brings the capture up, writes the geometry and hands out the session's
 * address. grabStreamInto grabs a frame, checks its size, can match disparity, and fills the Java
 * arrays. closeStream frees everything. A failed step is remembered in failedStep; after that,
 * grabs and new recordings are refused until close. A running recording gets every grabbed frame
 * with its second view, and its failure is thrown once, by the next grab or by
 * stopStreamRecording. cancelStreamGrab may run on another thread and touches only the atomic flag
 * and the capture's cancel.
 */
#include "jni/stream_calls.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "capture/capture_session.h"
#include "capture/rectified_geometry.h"
#include "capture/step_labels.h"
#include "capture/streaming_geometry.h"
#include "channels/planar_channels.h"
#include "jni/camera_hold.h"
#include "jni/java_exceptions.h"
#include "jni/jni_refs.h"
#include "jni/planes_fill.h"
#include "jni/recording_setup.h"
#include "jni/stream_recorder.h"
#include "matcher/disparity_matcher.h"

namespace brimlet {
namespace {

// Owned through the handle from openStream to closeStream. rows and cols are fixed at open, and
// every array check and frame check compares against them.
struct StreamSession {
  StreamSession(jint rows, jint cols) noexcept : rows(rows), cols(cols) {}

  CaptureSession capture;
  const jint rows;
  const jint cols;
  // The label of the step that failed a grab; the session is then only to be
  // closed.
  const char* failedStep = nullptr;
  // The camera library's grab timeout as last set; 0 until then.
  jint grabTimeoutMillis = 0;
  // Set by cancelStreamGrab from any thread.
  std::atomic<bool> cancelled{false};
  // Made at the first grab with disparity, kept to the end.
  std::unique_ptr<DisparityMatcher> matcher;
  // Matcher output, sized rows x cols by prepareDepth and reused by every grab with disparity; it
  // is copied into the Java arrays after the match.
  std::vector<float> disparity;
  std::vector<uint8_t> confidence;
  // The second camera's rectified view of the last grab, when it was one
  // with disparity: the capture keeps it until the next grab.
  RectifiedView rightView;
  // Cleared at the start of each grab and set only after a grab with disparity has filled all its
  // arrays, so a failed or plain grab leaves no stale right view.
  bool rightViewValid = false;
  // The running recording, if any; a failed one stays until stopped, for its
  // counts, once its failure has been thrown.
  std::unique_ptr<StreamRecorder> recorder;
  bool recordingFailureThrown = false;
};

// True while frames go to a recording.
bool recordingFrames(const StreamSession& session) {
  // A recorder whose failure was already thrown stays here until stopStreamRecording; the flag
  // keeps it from taking more frames.
  return session.recorder != nullptr && !session.recordingFailureThrown && !session.recorder->failed();
}

// A recording's failure not yet thrown: thrown now, and the recording ends.
bool throwRecordingFailure(JNIEnv* env, StreamSession& session) {
  if (session.recorder == nullptr || session.recordingFailureThrown || !session.recorder->failed()) {
    return false;
  }
  // Set before throwing so the failure is reported once: later grabs see recordingFrames as false,
  // and stopStreamRecording does not throw it again.
  session.recordingFailureThrown = true;
  throwUncheckedIOException(env, session.recorder->failure().c_str());
  return true;
}

std::string javaText(JNIEnv* env, jstring text) {
  std::string copy;
  const char* chars = env->GetStringUTFChars(text, nullptr);
  if (chars == nullptr) {
    // The empty result is never used: callers convert all their strings and then make a single
    // ExceptionCheck.
    return copy;  // OutOfMemoryError pending
  }
  copy = chars;
  env->ReleaseStringUTFChars(text, chars);
  return copy;
}

void writeCounts(JNIEnv* env, jlongArray counts, const RecordingCounts& recorded) {
  // A null or wrongly sized counts array is left untouched and raises nothing.
  if (counts == nullptr || env->GetArrayLength(counts) != recordingCountsLength) {
    return;
  }
  const jlong values[recordingCountsLength] = {
      static_cast<jlong>(recorded.frames), static_cast<jlong>(recorded.bytes), static_cast<jlong>(recorded.stalls),
      static_cast<jlong>(recorded.stallNanoseconds)};
  env->SetLongArrayRegion(counts, 0, recordingCountsLength, values);
}

StreamSession* sessionOf(jlong handle) noexcept {
  // The handle is the StreamSession pointer that openStream released. Nothing can be checked here,
  // so the handle must be one still open.
  return reinterpret_cast<StreamSession*>(static_cast<intptr_t>(handle));
}

void throwSizeOutOfRange(JNIEnv* env, jint rows, jint cols, int maxRows, int maxCols) noexcept {
  char message[160];
  // snprintf truncates to the 160 bytes rather than overrunning, so this stays noexcept.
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
  // Only the first failure is kept: if closing the camera fails, the checked destruction of the
  // stereo context is skipped.
  StepResult failure = session.capture.closeCamera();
  if (!failure) {
    failure = session.capture.destroyStereoContext();
  }
  return failure;
}

// The matcher and its output, made once; false with an exception pending
// when the size cannot be matched.  Throws std::bad_alloc.
bool prepareDepth(JNIEnv* env, StreamSession& session) {
  // Later grabs with disparity reuse the matcher and buffers made here.
  if (session.matcher != nullptr) {
    return true;
  }
  const jint disparities = streamDisparities(session.cols);
  if (const char* reason = unsupportedMatcherSize(session.rows, session.cols, disparities)) {
    char message[256];
    std::snprintf(message, sizeof message, "StereoCamera.grabInto: no disparity at %d x %d: %s",
                  static_cast<int>(session.rows), static_cast<int>(session.cols), reason);
    throwIllegalStateException(env, message);
    return false;
  }
  // The buffers are sized before the matcher is made. If bad_alloc is thrown here or by
  // make_unique, matcher stays null, so the next grab with disparity tries again.
  session.disparity.resize(static_cast<std::size_t>(session.rows) * static_cast<std::size_t>(session.cols));
  session.confidence.resize(session.disparity.size());
  session.matcher = std::make_unique<DisparityMatcher>(session.rows, session.cols, disparities);
  return true;
}

}  // namespace

jint streamDisparities(jint cols) noexcept {
  // Rounds a fifth of the width up. For example, cols 672 gives a fifth of (676)/5 = 135, which
  // rounds up to (150)/16*16 = 144; cols 1280 gives 256, already a multiple of 16.
  const jint fifth = (cols + 4) / 5;
  const jint rounded = (fifth + 15) / 16 * 16;
  return rounded < 16 ? 16 : rounded;
}

jlong openStream(JNIEnv* env, jint rows, jint cols, jdoubleArray description) {
  // Beyond every model's streaming size: refused before the camera is
  // touched.  The exact limit of the camera at hand is checked once it is
  // known.
  if (rows < 1 || cols < 1 || rows > largestStreamingHeight() || cols > largestStreamingWidth()) {
    throwSizeOutOfRange(env, rows, cols, largestStreamingHeight(), largestStreamingWidth());
    return 0;
  }
  // The description is checked before the camera is touched, so a wrong array costs no bring-up.
  if (description == nullptr || env->GetArrayLength(description) != streamDescriptionLength) {
    throwIllegalArgumentException(env, "StereoCamera: the description must hold 5 doubles");
    return 0;
  }
  // The camera is marked as the stream's only at the end, so every early return below leaves it
  // free for another open.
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
    // The camera's own streaming size can be smaller than the largest of any model; reset releases
    // what bringUp acquired before the exception is raised.
    session.reset();
    throwSizeOutOfRange(env, rows, cols, streamingRows, streamingCols);
    return 0;
  }
  RectifiedGeometry geometry;
  if (const StepResult failure = session->capture.readGeometry(rows, cols, geometry)) {
    throwStereoCameraException(env, *failure);
    return 0;
  }
  // Written in the order startStreamRecording reads back: focal length, baseline, disparity range
  // as a double, principal row, principal column.
  const jdouble values[streamDescriptionLength] = {geometry.focalLengthPixels, geometry.baselineMetres,
                                                   static_cast<jdouble>(streamDisparities(cols)),
                                                   geometry.principalRow, geometry.principalCol};
  env->SetDoubleArrayRegion(description, 0, streamDescriptionLength, values);
  // Only here is the camera held and ownership handed to Java; closeStream takes it back through
  // the same address.
  turn.holdForStream();
  return static_cast<jlong>(reinterpret_cast<intptr_t>(session.release()));
}

bool grabArraysFit(JNIEnv* env, int rows, int cols, jintArray planes, jfloatArray disparity,
                   jbyteArray confidence) {
  // count is 3 x rows x cols, so count / planeCount is one plane's rows x cols, the size required
  // of the disparity and confidence arrays.
  const int64_t count = planarElementCount(rows, cols);
  if (planes == nullptr || env->GetArrayLength(planes) != count) {
    throwIllegalArgumentException(env, "StereoCamera.grabInto: the array must hold 3 x rows x cols ints");
    return false;
  }
  if (disparity != nullptr && env->GetArrayLength(disparity) != count / planeCount) {
    throwIllegalArgumentException(env, "StereoCamera.grabInto: the disparity array must hold rows x cols floats");
    return false;
  }
  // A confidence array is refused without a disparity array, because confidence comes only from
  // the match.
  if (confidence != nullptr && (disparity == nullptr || env->GetArrayLength(confidence) != count / planeCount)) {
    throwIllegalArgumentException(
        env, "StereoCamera.grabInto: the confidence array must hold rows x cols bytes, beside a disparity array");
    return false;
  }
  return true;
}

jlong grabStreamInto(JNIEnv* env, jlong handle, jintArray planes, jint mode, jfloatArray disparity,
                     jbyteArray confidence, jint sliceMillis) {
  StreamSession* session = sessionOf(handle);
  // The arrays are checked first, so a wrong array is reported even on a failed or cancelled
  // session.
  if (!grabArraysFit(env, session->rows, session->cols, planes, disparity, confidence)) {
    return 0;
  }
  if (session->failedStep != nullptr) {
    char message[160];
    std::snprintf(message, sizeof message,
                  "StereoCamera: the camera failed at %s; close it and open it again", session->failedStep);
    throwIllegalStateException(env, message);
    return 0;
  }
  // The matcher is made before anything is grabbed, so a size it cannot match throws without using
  // up a frame.
  if (disparity != nullptr && !prepareDepth(env, *session)) {
    return 0;
  }
  // A pending recording failure is thrown in place of a grab; no frame is taken, and
  // recordingFrames is false from then on.
  if (throwRecordingFailure(env, *session)) {
    return 0;
  }
  const bool recording = recordingFrames(*session);
  // Checked after the error cases: a cancelled session still reports wrong arrays and failures,
  // but it no longer waits for frames.
  if (session->cancelled.load()) {
    return grabCancelled;
  }
  // A negative slice becomes 0. The timeout is set only when it changes: repeated grabs with a 100
  // ms slice call setGrabTimeout once.
  const jint slice = sliceMillis < 0 ? 0 : sliceMillis;
  if (slice != session->grabTimeoutMillis) {
    if (const StepResult failure = session->capture.setGrabTimeout(static_cast<uint32_t>(slice))) {
      // A timeout that cannot be set marks the session failed, just as a failing grab step does.
      session->failedStep = failure->label;
      throwStereoCameraException(env, *failure);
      return 0;
    }
    session->grabTimeoutMillis = slice;
  }

  session->rightViewValid = false;
  // A recording keeps the second view of every frame.
  const bool withSecond = disparity != nullptr || recording;
  const GrabResult grabbed = session->capture.grab(withSecond);
  // A timeout or a cancel returns its code without marking the session failed, so the camera stays
  // usable.
  if (grabbed.noFrame == NoFrame::timedOut) {
    return noFrameInSlice;
  }
  if (grabbed.noFrame == NoFrame::cancelled) {
    return grabCancelled;
  }
  if (grabbed.failure) {
    session->failedStep = grabbed.failure->label;
    throwStereoCameraException(env, *grabbed.failure);
    return 0;
  }
  const RectifiedView& frame = grabbed.frame;
  // A null pixel pointer counts as a wrong size. Either fault marks the session failed under the
  // rectify step's label.
  const bool sizeWrong = frame.rows != session->rows || frame.cols != session->cols || frame.packedPixels == nullptr;
  const RectifiedView& second = grabbed.secondFrame;
  const bool secondWrong = withSecond && (second.rows != session->rows || second.cols != session->cols ||
                                                    second.packedPixels == nullptr);
  if (sizeWrong || secondWrong) {
    session->failedStep = stepLabel::rectify;
    throwIllegalStateException(env, "StereoCamera: the rectified frame does not have the size the camera was opened with");
    return 0;
  }
  if (disparity != nullptr) {
    // Confidence is computed only when the caller asked for it; its buffer was sized either way in
    // prepareDepth.
    session->matcher->matchPacked(frame.packedPixels, second.packedPixels, session->disparity.data(),
                                  confidence != nullptr ? session->confidence.data() : nullptr);
  }
  // The planes are filled after the match, so the pinned array is held only for the fill.
  if (!fillPlanesInPlace(env, planes, frame, mode)) {
    throwOutOfMemoryError(env, "StereoCamera.grabInto: the array could not be accessed");
    return 0;
  }
  if (disparity != nullptr) {
    // Copied rather than matched into the pinned array: the match takes
    // milliseconds, far too long to hold the garbage collector off.
    env->SetFloatArrayRegion(disparity, 0, static_cast<jsize>(session->disparity.size()), session->disparity.data());
  }
  if (confidence != nullptr) {
    env->SetByteArrayRegion(confidence, 0, static_cast<jsize>(session->confidence.size()),
                            reinterpret_cast<const jbyte*>(session->confidence.data()));
  }
  if (disparity != nullptr) {
    // The second view is kept only once everything has succeeded. Its pixels stay valid until the
    // next grab, which clears rightViewValid first.
    session->rightView = second;
    session->rightViewValid = true;
  }
  if (recording) {
    // A recording that failed meanwhile takes no frame, and the next grab says why.
    (void)session->recorder->add(frame, second);
  }
  // A real stamp is returned here, and grabs that get no frame return the negative codes, so the
  // caller can tell the two apart.
  return static_cast<jlong>(frame.timestampMicros);
}

void rightViewStreamInto(JNIEnv* env, jlong handle, jintArray planes, jint mode) {
  StreamSession* session = sessionOf(handle);
  // The same planes size check as grabArraysFit, against the size the session was opened with.
  if (planes == nullptr || env->GetArrayLength(planes) != planarElementCount(session->rows, session->cols)) {
    throwIllegalArgumentException(env, "StereoCamera.rightViewInto: the array must hold 3 x rows x cols ints");
    return;
  }
  if (!session->rightViewValid) {
    throwIllegalStateException(env,
                               "StereoCamera.rightViewInto: the last grab was not one with disparity, so there is "
                               "no right view of its frame");
    return;
  }
  if (!fillPlanesInPlace(env, planes, session->rightView, mode)) {
    throwOutOfMemoryError(env, "StereoCamera.rightViewInto: the array could not be accessed");
  }
}

void cancelStreamGrab(jlong handle) noexcept {
  StreamSession* session = sessionOf(handle);
  // The flag first: a grab about to start sees it instead of waiting.
  session->cancelled.store(true);
  session->capture.cancelGrab();
}

jstring javaGrabStepLabel(JNIEnv* env) noexcept { return env->NewStringUTF(stepLabel::grabImage); }

jstring javaNoFrameText(JNIEnv* env, jboolean cancelled) noexcept {
  return env->NewStringUTF(noFrameText(cancelled != JNI_FALSE ? NoFrame::cancelled : NoFrame::timedOut));
}

void startStreamRecording(JNIEnv* env, jlong handle, jstring path, jboolean replace, jdoubleArray description,
                          jstring variant, jstring version) {
  StreamSession* session = sessionOf(handle);
  // All inputs are checked before any session state is read or changed.
  if (path == nullptr || variant == nullptr || version == nullptr || description == nullptr ||
      env->GetArrayLength(description) != streamDescriptionLength) {
    throwIllegalArgumentException(env, "StereoCamera.startRecording: a path, the camera's description and the "
                                       "library's variant and version are needed");
    return;
  }
  if (session->recorder != nullptr) {
    throwIllegalStateException(env, "StereoCamera.startRecording: the camera is already recording; close that "
                                    "StereoRecording first");
    return;
  }
  if (session->failedStep != nullptr) {
    throwIllegalStateException(env, "StereoCamera.startRecording: the camera failed; close it and open it again");
    return;
  }
  // All three strings are converted before one ExceptionCheck; a failed conversion yields an empty
  // string that is then dropped.
  const std::string file = javaText(env, path);
  const std::string variantText = javaText(env, variant);
  const std::string versionText = javaText(env, version);
  if (env->ExceptionCheck()) {
    return;
  }
  jdouble values[streamDescriptionLength];
  env->GetDoubleArrayRegion(description, 0, streamDescriptionLength, values);
  RecordedCamera camera;
  camera.rows = session->rows;
  camera.cols = session->cols;
  camera.focalLengthPixels = values[0];
  camera.baselineMetres = values[1];
  // The disparity range arrives as a double in the description and is truncated back to int here.
  camera.disparities = static_cast<int>(values[2]);
  camera.principalRow = values[3];
  camera.principalCol = values[4];
  // The sink's or recorder's error text goes straight into the UncheckedIOException, and nothing
  // is stored in the session on failure.
  auto sink = recording::FileSink::create(file, replace != JNI_FALSE);
  if (!sink) {
    throwUncheckedIOException(env, sink.error().message.c_str());
    return;
  }
  auto recorder = StreamRecorder::start(std::move(sink.value()), file,
                                        recordingSetupFor(camera, variantText, versionText));
  if (!recorder) {
    throwUncheckedIOException(env, recorder.error().message.c_str());
    return;
  }
  // Stored only once both the sink and the recorder exist; the flag is reset so that a failure of
  // this new recording will be thrown.
  session->recorder = std::move(recorder.value());
  session->recordingFailureThrown = false;
}

void streamRecordingCounts(JNIEnv* env, jlong handle, jlongArray counts) {
  const StreamSession* session = sessionOf(handle);
  // With no recorder, a value-initialised RecordingCounts gives all zeros.
  writeCounts(env, counts, session->recorder != nullptr ? session->recorder->counts() : RecordingCounts{});
}

void stopStreamRecording(JNIEnv* env, jlong handle, jlongArray counts) {
  StreamSession* session = sessionOf(handle);
  if (session->recorder == nullptr) {
    return;
  }
  // The recorder is moved out first, so the session holds none whatever follows, and a new
  // recording can be started afterwards.
  const std::unique_ptr<StreamRecorder> recorder = std::move(session->recorder);
  const bool finished = recorder->finish();
  writeCounts(env, counts, recorder->counts());
  // A failure already thrown by a grab is not thrown a second time.
  if (!finished && !session->recordingFailureThrown) {
    throwUncheckedIOException(env, recorder->failure().c_str());
  }
  session->recordingFailureThrown = false;
}

void closeStream(JNIEnv* env, jlong handle) {
  // Takes back ownership of the session the handle points to, so it is deleted at reset below even
  // if a step fails.
  std::unique_ptr<StreamSession> session(sessionOf(handle));
  // Whatever a recording still holds goes to its file before the camera goes.
  session->recorder.reset();
  const StepResult failure = closeSession(*session);
  // The session is destroyed before releaseStreamHold, so the camera is fully released before
  // another open can hold it.
  session.reset();
  releaseStreamHold();
  // The failure is thrown only after everything is released, so a failed close still frees the
  // camera.
  if (failure) {
    throwStereoCameraException(env, *failure);
  }
}

}  // namespace brimlet
