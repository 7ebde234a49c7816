#ifndef BRIMLET_JNI_STREAM_CALLS_H
#define BRIMLET_JNI_STREAM_CALLS_H

#include <jni.h>

namespace brimlet {

// The native side of stereo.StereoCamera.  A handle is the address of a
// session that owns an open camera, its stereo context and the row buffer,
// all acquired once in openStream and released in closeStream.  The Java
// class serialises the calls on one handle and never passes a closed one.
// Each function leaves a Java exception pending when it fails and then
// returns 0; none throws a C++ exception except std::system_error and
// std::bad_alloc, which the entry points turn into Java exceptions.

// Brings the camera up with a rectified size of rows x cols and holds it for
// the stream.  IllegalArgumentException for a size out of 1 x 1 up to the
// streaming size, IllegalStateException while another stream holds the
// camera, StereoCameraException for a failing step (with everything already
// acquired released again).
jlong openStream(JNIEnv* env, jint rows, jint cols);

// Grabs and rectifies one frame and fills planes (3 x rows x cols ints) in
// place; returns the frame's time stamp in microseconds.
// StereoCameraException for a failing step, after which only closeStream is
// of use (IllegalStateException until then); IllegalArgumentException for a
// wrong array.
jlong grabStreamInto(JNIEnv* env, jlong handle, jintArray planes, jint mode);

// Stops streaming, destroys both contexts and releases the camera for other
// users.  Everything is released even when a step fails, which is then
// reported as StereoCameraException.
void closeStream(JNIEnv* env, jlong handle);

}  // namespace brimlet

#endif
