#ifndef BRIMLET_JNI_PLAYBACK_CALLS_H
#define BRIMLET_JNI_PLAYBACK_CALLS_H

#include <jni.h>

namespace brimlet {

// The native side of a stereo.StereoCamera that plays a recording.  A
// handle is the address of a session that owns the open file, its stereo
// stream, the frame buffers and, once depth is first asked for, the
// disparity matcher, the same the live camera uses.  Playback opens no
// camera.  The Java class serialises the calls on one handle.  Each function
// leaves a Java exception pending when it fails; none throws a C++
// exception except std::system_error and std::bad_alloc, which the entry
// points turn into Java exceptions.

// What grabPlaybackInto returns instead of a time stamp past the last frame.
inline constexpr jlong endOfRecording = -3;

// Doubles openPlayback writes: focal length in pixels, baseline in metres,
// disparity range, principal point row and column, rows, cols, frames.
inline constexpr jint playbackDescriptionLength = 8;

// Opens the MCAP file `path` and finds its stereo pair: the topics given,
// or (both null) the pair the ROS naming shows.  The geometry is the
// recorded one (exact, from the stereo_brimlet metadata, when the file was
// made here; else from the two camera infos).  StereoCameraException naming
// the file and what is wrong for a file that cannot be played,
// java.io.UncheckedIOException when there is no such file.
jlong openPlayback(JNIEnv* env, jstring path, jstring leftTopic, jstring rightTopic, jdoubleArray description);

// The time stamp of frame `index` in microseconds, -1 past the last.
jlong playbackStampMicros(jlong handle, jlong index) noexcept;

// Reads frame `index`, fills planes (3 x rows x cols ints) as a live grab
// would from the two recorded views and, when disparity is not null, the
// disparity (and the confidence, when not null too) the live camera's
// matcher finds on them.  Returns the frame's stamp in microseconds, or
// endOfRecording past the last frame.  StereoCameraException naming the
// file for a frame that is damaged; IllegalArgumentException for a wrong
// array before anything is read.
jlong grabPlaybackInto(JNIEnv* env, jlong handle, jlong index, jintArray planes, jint mode, jfloatArray disparity,
                       jbyteArray confidence);

// The right view of the frame the last grab returned, as grabPlaybackInto
// fills the left's.  IllegalStateException before a grab succeeded.
void rightViewPlaybackInto(JNIEnv* env, jlong handle, jintArray planes, jint mode);

// The file's channels, one line each: topic, schema name, message encoding
// and the message count the summary gives ("-" without one), separated by
// tabs.  Null with OutOfMemoryError pending when the string cannot be made.
jstring playbackChannels(JNIEnv* env, jlong handle);

void closePlayback(jlong handle) noexcept;

}  // namespace brimlet

#endif
