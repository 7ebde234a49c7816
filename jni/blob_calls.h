#ifndef BRIMLET_JNI_BLOB_CALLS_H
#define BRIMLET_JNI_BLOB_CALLS_H

#include <jni.h>

namespace brimlet {

// The native side of stereo.BlobFinder.  A handle is the address of a
// blobs/BlobFinder allocated in openBlobFinder.  The Java class checks every
// argument, serialises the calls on one handle and never passes a closed
// one.  findBlobs leaves a Java exception pending when it fails (and then
// returns 0, having written nothing); only openBlobFinder can throw a C++
// exception (std::bad_alloc), which the entry point turns into a Java one.

jlong openBlobFinder(jint rows, jint cols);

// Thresholds hsvPlanes (3 x rows x cols) to the range, labels the regions,
// keeps the largest `capacity` of at least minimumArea pixels and, unless
// disparity is null, takes the median disparity of each (confidence may be
// null).  Writes BlobFinder::intsPerBlob ints and doublesPerBlob doubles
// per kept blob to ints and doubles, at the end, and returns how many.
// Each input is pinned only while one step reads it.  Allocates nothing.
jint findBlobs(JNIEnv* env, jlong handle, jintArray hsvPlanes, jint hueFrom, jint hueTo, jint saturation,
               jint valueFrom, jint valueTo, jint minimumArea, jint capacity, jfloatArray disparity,
               jbyteArray confidence, jintArray ints, jdoubleArray doubles);

// Bytes the open finder holds, for the Java side's account of the native
// memory of unclosed handles.
jlong blobFinderBytes(jlong handle) noexcept;

void closeBlobFinder(jlong handle) noexcept;

}  // namespace brimlet

#endif
