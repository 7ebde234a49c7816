#ifndef BRIMLET_JNI_STREAM_CALLS_H
#define BRIMLET_JNI_STREAM_CALLS_H

#include <jni.h>

namespace brimlet {

// The native side of stereo.StereoCamera.  A handle is the address of a
// session that owns an open camera, its stereo context, the row buffer and,
// once depth is first asked for, the disparity matcher; all are acquired in
// openStream (the matcher at its first use) and released in closeStream.
// The Java class serialises the calls on one handle, except cancelStreamGrab,
// and never passes a closed one.  Each function leaves a Java exception
// pending when it fails and then returns 0; none throws a C++ exception
// except std::system_error and std::bad_alloc, which the entry points turn
// into Java exceptions.

// What grabStreamInto returns instead of a time stamp when no frame came.
inline constexpr jlong noFrameInSlice = -1;  // none within the slice's wait
inline constexpr jlong grabCancelled = -2;   // cancelStreamGrab ended it

// The disparity search range of grabs with depth at `cols` columns: a fifth
// of the width, rounded up to a multiple of 16 (with a focal length of half
// the width, subjects down to 2.5 baselines away: 30 cm at 12 cm).
jint streamDisparities(jint cols) noexcept;

// Doubles openStream writes to its description.
inline constexpr jint streamDescriptionLength = 5;

// Brings the camera up with a rectified size of rows x cols and holds it for
// the stream; writes {focal length in pixels, baseline in metres, disparity
// range, principal point row, principal point column (in pixels, 0 the
// centre of the first pixel)} to `description` (5 doubles).  IllegalArgumentException for a size
// out of 1 x 1 up to the streaming size, IllegalStateException while
// another stream holds the camera, StereoCameraException for a failing step
// (with everything already acquired released again).
jlong openStream(JNIEnv* env, jint rows, jint cols, jdoubleArray description);

// Whether a grab's arrays fit a frame of rows x cols: planes (3 x rows x
// cols ints), disparity (rows x cols floats or null), confidence (rows x
// cols bytes, or null; only beside a disparity).  When not, leaves an
// IllegalArgumentException pending.  Shared by the live and played grabs.
bool grabArraysFit(JNIEnv* env, int rows, int cols, jintArray planes, jfloatArray disparity,
                   jbyteArray confidence);

// Grabs and rectifies one frame, waiting at most sliceMillis for it, fills
// planes (3 x rows x cols ints) in place and, when disparity is not null,
// writes the frame's disparity (rows x cols floats) into it, and when
// confidence is not null too, the confidence of each disparity (rows x cols
// bytes: 0 where it was filled in or is NaN, 1..100 where it was measured).
// Returns the frame's time stamp in microseconds, noFrameInSlice or
// grabCancelled; the camera stays usable after those.
// StereoCameraException for a failing step, after which only closeStream is
// of use (IllegalStateException until then); IllegalArgumentException for a
// wrong array, or a confidence without a disparity, before anything is
// grabbed or written.  While a recording runs the frame is added to it; a
// failure of the recording is java.io.UncheckedIOException from the next
// grab, which then grabs nothing, and ends the recording.
jlong grabStreamInto(JNIEnv* env, jlong handle, jintArray planes, jint mode, jfloatArray disparity,
                     jbyteArray confidence, jint sliceMillis);

// Fills planes (3 x rows x cols ints) in place with the second (right)
// camera's rectified view of the frame the last grab returned, as
// grabStreamInto fills the first's, when that grab had a disparity.
// IllegalArgumentException for a wrong array, IllegalStateException when the
// last grab had no disparity (or none succeeded).
void rightViewStreamInto(JNIEnv* env, jlong handle, jintArray planes, jint mode);

// From any thread: ends a grab waiting on this handle at once, and every
// later grab returns grabCancelled without waiting.
void cancelStreamGrab(jlong handle) noexcept;

// What the Java side's StereoCameraException of a grab that got no frame
// is made of: the grab step's label, and the camera library's text for a
// timeout (or a cancelled wait).  Null with OutOfMemoryError pending when
// the string cannot be made.
jstring javaGrabStepLabel(JNIEnv* env) noexcept;
jstring javaNoFrameText(JNIEnv* env, jboolean cancelled) noexcept;

// Doubles startStreamRecording reads from its description: the camera's
// geometry as openStream gave it, in the same order.
// Longs streamRecordingCounts writes: frames, bytes, stalls, stall nanoseconds.
inline constexpr jint recordingCountsLength = 4;

// Records every frame grabbed from now on (both rectified views, stamp,
// number and the camera's geometry) to the MCAP file `path`, created anew
// (never through a symbolic link) or replacing an existing one only when
// `replace`.  IllegalStateException while a recording runs or after a
// failed grab, java.io.UncheckedIOException naming the file when it cannot
// be created or written.
void startStreamRecording(JNIEnv* env, jlong handle, jstring path, jboolean replace, jdoubleArray description,
                          jstring variant, jstring version);

// Writes the running recording's counts to `counts` (4 longs); zeros when
// there is none.
void streamRecordingCounts(JNIEnv* env, jlong handle, jlongArray counts);

// Finishes the running recording (what is queued is written first), writes
// its last counts to `counts` and ends it; then java.io.UncheckedIOException
// when it failed and no grab has said so yet.  Nothing when none runs.
void stopStreamRecording(JNIEnv* env, jlong handle, jlongArray counts);

// Stops streaming, destroys both contexts and releases the camera for other
// users; a recording still running is finished first, its failure unsaid.  Everything is released even when a step fails, which is then
// reported as StereoCameraException.
void closeStream(JNIEnv* env, jlong handle);

}  // namespace brimlet

#endif
