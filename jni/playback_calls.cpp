/*
 * Plays an MCAP stereo recording through the same calls a live camera serves: openPlayback opens
 * the file, settles its image pair and geometry and hands Java the address of a heap
 * PlaybackSession as the handle. grabPlaybackInto reads one frame by index into the session's
 * packed left and right buffers, runs the matcher on them when depth is asked for and fills the
 * Java planes from the left. rightViewPlaybackInto later fills from the right buffer of that same
 * frame, and closePlayback deletes the session.
 */
#include "jni/playback_calls.h"

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "channels/planar_channels.h"
#include "jni/java_exceptions.h"
#include "jni/planes_fill.h"
#include "jni/recording_setup.h"
#include "jni/stream_calls.h"
#include "matcher/disparity_matcher.h"
#include "recording/mcap_reader.h"
#include "recording/stereo_stream.h"

namespace brimlet {
namespace {

// The labels of a playback's StereoCameraException, as a failing step's.
constexpr const char* openLabel = "openRecording()";
constexpr const char* readLabel = "readRecordedFrame()";

// Everything one playback handle owns: rows, cols and disparities come from the geometry chosen in
// openPlayback, which also sizes left and right to four bytes per pixel; the matcher and its
// output vectors stay empty until depth is first asked for.
struct PlaybackSession {
  explicit PlaybackSession(recording::StereoStream opened) : stream(std::move(opened)) {}

  recording::StereoStream stream;
  jint rows = 0;
  jint cols = 0;
  jint disparities = 0;
  recording::FrameBuffers buffers;
  // The two views of the last frame read, packed as the capture packs them.
  std::vector<unsigned char> left;
  std::vector<unsigned char> right;
  uint64_t stampMicros = 0;
  // Set only after a read succeeds and both views are packed; rightViewPlaybackInto refuses to run
  // while it is false.
  bool frameValid = false;
  std::unique_ptr<DisparityMatcher> matcher;
  std::vector<float> disparity;
  std::vector<uint8_t> confidence;
};

PlaybackSession* sessionOf(jlong handle) noexcept {
  return reinterpret_cast<PlaybackSession*>(static_cast<intptr_t>(handle));
}

void throwPlaybackFailure(JNIEnv* env, const char* label, const std::string& text) noexcept {
  throwStereoCameraException(env, StepFailure{label, text.c_str()});
}

// Empty when GetStringUTFChars fails, which leaves OutOfMemoryError pending; openPlayback checks
// for that once after all its conversions.
std::string javaText(JNIEnv* env, jstring text) {
  std::string copy;
  const char* chars = env->GetStringUTFChars(text, nullptr);
  if (chars != nullptr) {
    copy = chars;
    env->ReleaseStringUTFChars(text, chars);
  }
  return copy;
}

// An image of the stream's encoding as the capture's packed pixels (blue,
// green, red, 0).
void packImage(const recording::ImageView& image, std::vector<unsigned char>& packed) noexcept {
  // With one byte per pixel the grey value is repeated into blue, green and red; otherwise bgr8
  // keeps its order and any other encoding has its first and third bytes swapped, so an rgb8 pixel
  // 10, 20, 30 becomes 30, 20, 10, 0. packed must already hold four bytes per pixel.
  const uint32_t bytes = recording::bytesPerPixel(image.encoding);
  const bool bgr = image.encoding == "bgr8";
  unsigned char* out = packed.data();
  for (uint32_t y = 0; y < image.height; ++y) {
    // Rows advance by step, not width times bytes, so row padding is skipped; the size_t cast
    // keeps the product from overflowing 32 bits.
    const uint8_t* row = image.data + static_cast<std::size_t>(y) * image.step;
    for (uint32_t x = 0; x < image.width; ++x, out += 4) {
      const uint8_t* pixel = row + static_cast<std::size_t>(x) * bytes;
      if (bytes == 1) {
        out[0] = out[1] = out[2] = pixel[0];
      } else {
        out[0] = bgr ? pixel[0] : pixel[2];
        out[1] = pixel[1];
        out[2] = bgr ? pixel[2] : pixel[0];
      }
      out[3] = 0;
    }
  }
}

// The geometry a recording made here keeps exactly, in its stereo_brimlet
// metadata: nullopt when the file has none (another recorder's).  The
// metadata lies outside the chunks, whose CRCs are checked, so it must
// agree with the camera infos recorded in them; `problem` says so when not.
std::optional<RecordedCamera> exactGeometry(const recording::StereoStream& stream, std::string& problem) {
  // No metadata record, or a missing or unparsable key, gives nullopt with problem left empty, so
  // the caller falls back on the camera infos; only metadata that parses but disagrees sets
  // problem.
  auto found = stream.reader().metadata("stereo_brimlet");
  if (!found || !found.value()) {
    return std::nullopt;
  }
  auto value = [&](const char* key) -> const std::string* {
    for (const auto& entry : found.value()->metadata) {
      if (entry.first == key) return &entry.second;
    }
    return nullptr;
  };
  RecordedCamera camera;
  double rows = 0;
  double cols = 0;
  double disparities = 0;
  const char* keys[] = {recordedKey::rows,         recordedKey::cols,           recordedKey::disparities,
                        recordedKey::focalLengthPixels, recordedKey::baselineMetres, recordedKey::principalRow,
                        recordedKey::principalCol};
  double* targets[] = {&rows, &cols, &disparities, &camera.focalLengthPixels, &camera.baselineMetres,
                       &camera.principalRow, &camera.principalCol};
  for (std::size_t i = 0; i < sizeof keys / sizeof keys[0]; ++i) {
    const std::string* text = value(keys[i]);
    if (text == nullptr || !parseExactDouble(*text, *targets[i])) {
      return std::nullopt;
    }
  }
  // For a model baseline of 0.12 m the recorded one may differ by up to 1.2e-13 m; every other
  // field must match exactly.
  const auto& model = stream.model();
  // The writer's right P holds -fx x baseline, whose quotient by fx may
  // differ from the baseline in its last bits.
  const bool agrees = model && rows == stream.rows() && cols == stream.cols() &&
                      disparities == streamDisparities(static_cast<jint>(stream.cols())) &&
                      camera.focalLengthPixels == model->fx && camera.principalCol == model->cx &&
                      camera.principalRow == model->cy &&
                      std::fabs(camera.baselineMetres - model->baselineMetres) <= 1e-12 * std::fabs(model->baselineMetres);
  if (!agrees) {
    problem = stream.reader().name() + ": its stereo_brimlet metadata disagrees with its images and camera infos";
    return std::nullopt;
  }
  camera.rows = static_cast<int>(rows);
  camera.cols = static_cast<int>(cols);
  camera.disparities = static_cast<int>(disparities);
  return camera;
}

bool prepareDepth(JNIEnv* env, PlaybackSession& session) {
  // The matcher is made once, on the first grab that asks for depth, and kept for the session's
  // life.
  if (session.matcher != nullptr) {
    return true;
  }
  // An unsupported size leaves matcher null, so each later grab with depth throws the same
  // IllegalStateException.
  if (const char* reason = unsupportedMatcherSize(session.rows, session.cols, session.disparities)) {
    char message[256];
    std::snprintf(message, sizeof message, "StereoCamera.grabInto: no disparity at %d x %d: %s",
                  static_cast<int>(session.rows), static_cast<int>(session.cols), reason);
    throwIllegalStateException(env, message);
    return false;
  }
  // left holds four bytes per pixel, so this is rows x cols: 480 x 640 gives 1,228,800 bytes and
  // 307,200 disparities.
  session.disparity.resize(session.left.size() / 4);
  session.confidence.resize(session.disparity.size());
  session.matcher = std::make_unique<DisparityMatcher>(session.rows, session.cols, session.disparities);
  return true;
}

}  // namespace

jlong openPlayback(JNIEnv* env, jstring path, jstring leftTopic, jstring rightTopic, jdoubleArray description) {
  if (path == nullptr || description == nullptr || env->GetArrayLength(description) != playbackDescriptionLength ||
      (leftTopic == nullptr) != (rightTopic == nullptr)) {
    throwIllegalArgumentException(env, "StereoCamera.openRecording: a path, both topics or neither, and the "
                                       "description are needed");
    return 0;
  }
  const std::string file = javaText(env, path);
  std::optional<recording::StereoTopics> topics;
  if (leftTopic != nullptr) {
    topics = recording::StereoTopics{javaText(env, leftTopic), javaText(env, rightTopic)};
  }
  // One check covers all three javaText calls, any of which may have left OutOfMemoryError
  // pending.
  if (env->ExceptionCheck()) {
    return 0;
  }
  struct stat status;
  // Only a missing file or path component becomes UncheckedIOException; any other stat failure,
  // such as a denied permission, falls through to McapReader::open, whose error becomes a
  // StereoCameraException.
  if (::stat(file.c_str(), &status) != 0 && (errno == ENOENT || errno == ENOTDIR)) {
    throwUncheckedIOException(env, (file + ": no such file").c_str());
    return 0;
  }
  auto reader = recording::McapReader::open(file);
  if (!reader) {
    throwPlaybackFailure(env, openLabel, reader.error().message);
    return 0;
  }
  auto stream = recording::StereoStream::open(std::move(reader.value()), topics);
  if (!stream) {
    throwPlaybackFailure(env, openLabel, stream.error().message);
    return 0;
  }
  // Held in a unique_ptr so each early return below frees the session and its open stream; release
  // at the end passes ownership to the Java handle.
  auto session = std::make_unique<PlaybackSession>(std::move(stream.value()));
  const recording::StereoStream& opened = session->stream;
  if (opened.rows() > static_cast<uint32_t>(recording::kMaxImageSide) ||
      opened.cols() > static_cast<uint32_t>(recording::kMaxImageSide)) {
    throwPlaybackFailure(env, openLabel, file + ": its images are too large to play");
    return 0;
  }
  RecordedCamera camera;
  std::string problem;
  // A set problem means the metadata contradicts the file and opening fails; an exact geometry is
  // used as it stands; otherwise the camera model's fx, cx, cy and baseline are taken, with the
  // disparity range derived from the width.
  const std::optional<RecordedCamera> exact = exactGeometry(opened, problem);
  if (!problem.empty()) {
    throwPlaybackFailure(env, openLabel, problem);
    return 0;
  }
  if (exact) {
    camera = *exact;
  } else if (const auto& model = opened.model()) {
    camera.rows = static_cast<int>(opened.rows());
    camera.cols = static_cast<int>(opened.cols());
    camera.disparities = streamDisparities(camera.cols);
    camera.focalLengthPixels = model->fx;
    camera.baselineMetres = model->baselineMetres;
    camera.principalRow = model->cy;
    camera.principalCol = model->cx;
  } else {
    throwPlaybackFailure(env, openLabel,
                         file + ": its images have no camera_info beside them, so the pair's geometry is unknown");
    return 0;
  }
  session->rows = camera.rows;
  session->cols = camera.cols;
  session->disparities = camera.disparities;
  // With exact metadata these rows and cols were checked equal to the stream's.
  const std::size_t pixels = static_cast<std::size_t>(camera.rows) * static_cast<std::size_t>(camera.cols);
  session->left.resize(4 * pixels);
  session->right.resize(4 * pixels);
  const jdouble values[playbackDescriptionLength] = {camera.focalLengthPixels,
                                                     camera.baselineMetres,
                                                     static_cast<jdouble>(camera.disparities),
                                                     camera.principalRow,
                                                     camera.principalCol,
                                                     static_cast<jdouble>(camera.rows),
                                                     static_cast<jdouble>(camera.cols),
                                                     static_cast<jdouble>(opened.frameCount())};
  env->SetDoubleArrayRegion(description, 0, playbackDescriptionLength, values);
  return static_cast<jlong>(reinterpret_cast<intptr_t>(session.release()));
}

jlong playbackStampMicros(jlong handle, jlong index) noexcept {
  const PlaybackSession* session = sessionOf(handle);
  // A negative index is caught before the unsigned comparison; the division truncates, so
  // 1,500,999 ns gives 1500 µs.
  if (index < 0 || static_cast<uint64_t>(index) >= session->stream.frameCount()) {
    return -1;
  }
  return static_cast<jlong>(session->stream.stampNanoseconds(static_cast<std::size_t>(index)) / 1000);
}

jlong grabPlaybackInto(JNIEnv* env, jlong handle, jlong index, jintArray planes, jint mode, jfloatArray disparity,
                       jbyteArray confidence) {
  PlaybackSession* session = sessionOf(handle);
  // Arrays are checked before the index, so a wrong array is reported even past the last frame.
  if (!grabArraysFit(env, session->rows, session->cols, planes, disparity, confidence)) {
    return 0;
  }
  if (index < 0 || static_cast<uint64_t>(index) >= session->stream.frameCount()) {
    return endOfRecording;
  }
  // Depth is prepared before the read, so an unsupported size fails with the last frame still
  // valid.
  if (disparity != nullptr && !prepareDepth(env, *session)) {
    return 0;
  }
  // Cleared before reading so that, if the read fails, rightViewPlaybackInto refuses rather than
  // serve the right view of an earlier frame.
  session->frameValid = false;
  auto frame = session->stream.readFrame(static_cast<std::size_t>(index), session->buffers);
  if (!frame) {
    throwPlaybackFailure(env, readLabel, frame.error().message);
    return 0;
  }
  packImage(frame.value().left, session->left);
  packImage(frame.value().right, session->right);
  session->stampMicros = frame.value().stampNanoseconds / 1000;
  session->frameValid = true;
  // The match runs on the session's own buffers with no Java array pinned; confidence is computed
  // only when the caller gave an array for it.
  if (disparity != nullptr) {
    session->matcher->matchPacked(session->left.data(), session->right.data(), session->disparity.data(),
                                  confidence != nullptr ? session->confidence.data() : nullptr);
  }
  RectifiedView view;
  view.packedPixels = session->left.data();
  view.rows = session->rows;
  view.cols = session->cols;
  view.timestampMicros = session->stampMicros;
  // planes is pinned only for the fill; the disparity and confidence copies below make JNI calls,
  // so they must wait until it is released, and are skipped if the fill fails.
  if (!fillPlanesInPlace(env, planes, view, mode)) {
    throwOutOfMemoryError(env, "StereoCamera.grabInto: the array could not be accessed");
    return 0;
  }
  if (disparity != nullptr) {
    env->SetFloatArrayRegion(disparity, 0, static_cast<jsize>(session->disparity.size()), session->disparity.data());
  }
  if (confidence != nullptr) {
    env->SetByteArrayRegion(confidence, 0, static_cast<jsize>(session->confidence.size()),
                            reinterpret_cast<const jbyte*>(session->confidence.data()));
  }
  return static_cast<jlong>(session->stampMicros);
}

void rightViewPlaybackInto(JNIEnv* env, jlong handle, jintArray planes, jint mode) {
  PlaybackSession* session = sessionOf(handle);
  if (planes == nullptr || env->GetArrayLength(planes) != planarElementCount(session->rows, session->cols)) {
    throwIllegalArgumentException(env, "StereoCamera.rightViewInto: the array must hold 3 x rows x cols ints");
    return;
  }
  // Buffers and stamp belong to the last successful grab; playbackStampMicros does not change
  // them.
  if (!session->frameValid) {
    throwIllegalStateException(env, "StereoCamera.rightViewInto: no frame has been played yet");
    return;
  }
  RectifiedView view;
  view.packedPixels = session->right.data();
  view.rows = session->rows;
  view.cols = session->cols;
  view.timestampMicros = session->stampMicros;
  if (!fillPlanesInPlace(env, planes, view, mode)) {
    throwOutOfMemoryError(env, "StereoCamera.rightViewInto: the array could not be accessed");
  }
}

jstring playbackChannels(JNIEnv* env, jlong handle) {
  const recording::McapReader& reader = sessionOf(handle)->stream.reader();
  std::string lines;
  for (const recording::ChannelInfo& channel : reader.channels()) {
    std::string count = "-";
    // Without a statistics summary each count is "-"; with one, the last entry for the channel's
    // id wins.
    if (const auto& statistics = reader.statistics()) {
      for (const auto& entry : statistics->channelMessageCounts) {
        if (entry.first == channel.id) count = std::to_string(entry.second);
      }
    }
    lines += channel.topic + "\t" + (channel.schemaName.empty() ? "-" : channel.schemaName) + "\t" +
             channel.messageEncoding + "\t" + count + "\n";
  }
  // Topics are the file's bytes: what is not modified UTF-8 must not reach NewStringUTF.
  for (char& c : lines) {
    // Replaced byte by byte, so a two-byte character in a topic shows as two question marks;
    // replacing a NUL also keeps c_str from cutting the text short.
    if (static_cast<unsigned char>(c) >= 0x80 || c == '\0') c = '?';
  }
  return env->NewStringUTF(lines.c_str());
}

// Deletes the session, and with it the stream, its reader, the buffers and any matcher; the handle
// must not be used again.
void closePlayback(jlong handle) noexcept { delete sessionOf(handle); }

}  // namespace brimlet
