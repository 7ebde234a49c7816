// The JNI implementations of stereo.BlobFinder's native methods.  No C++
// exception may unwind into the JVM: the one that can arise (no memory for
// the finder's buffers) becomes a Java exception here.
#include <jni.h>

#include <new>

#include "jni/blob_calls.h"
#include "jni/java_exceptions.h"

extern "C" JNIEXPORT jlong JNICALL Java_stereo_BlobFinder_nativeOpen(JNIEnv* env, jclass /*type*/, jint rows,
                                                                    jint cols) {
  try {
    return brimlet::openBlobFinder(rows, cols);
  } catch (const std::bad_alloc&) {
    brimlet::throwOutOfMemoryError(env, "BlobFinder: no memory for the finder's buffers");
  } catch (...) {
    brimlet::throwIllegalStateException(env, "BlobFinder: the finder could not be made inside the library");
  }
  return 0;
}

extern "C" JNIEXPORT jint JNICALL Java_stereo_BlobFinder_nativeFind(
    JNIEnv* env, jclass /*type*/, jlong handle, jintArray hsvPlanes, jint hueFrom, jint hueTo, jint saturation,
    jint valueFrom, jint valueTo, jint minimumArea, jint capacity, jfloatArray disparity, jbyteArray confidence,
    jintArray ints, jdoubleArray doubles) {
  try {
    return brimlet::findBlobs(env, handle, hsvPlanes, hueFrom, hueTo, saturation, valueFrom, valueTo, minimumArea,
                              capacity, disparity, confidence, ints, doubles);
  } catch (...) {
    brimlet::throwIllegalStateException(env, "BlobFinder: the search failed inside the library");
  }
  return 0;
}

extern "C" JNIEXPORT void JNICALL Java_stereo_BlobFinder_nativeClose(JNIEnv* /*env*/, jclass /*type*/,
                                                                    jlong handle) {
  brimlet::closeBlobFinder(handle);
}

extern "C" JNIEXPORT jlong JNICALL Java_stereo_BlobFinder_nativeBytes(JNIEnv* /*env*/, jclass /*type*/,
                                                                     jlong handle) {
  return brimlet::blobFinderBytes(handle);
}
