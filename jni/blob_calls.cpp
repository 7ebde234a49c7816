#include "jni/blob_calls.h"

#include <cstdint>

#include "blobs/blob_finder.h"
#include "blobs/threshold_kernels.h"
#include "jni/java_exceptions.h"
#include "jni/jni_refs.h"

namespace brimlet {

namespace {

BlobFinder* finderOf(jlong handle) noexcept { return reinterpret_cast<BlobFinder*>(static_cast<intptr_t>(handle)); }

void throwNoElements(JNIEnv* env) noexcept {
  if (!env->ExceptionCheck()) {
    throwOutOfMemoryError(env, "BlobFinder: the JVM could not provide the arrays' elements");
  }
}

// The medians with the disparities (and confidences, unless null) pinned
// for the one pass that reads them.  False when the JVM could not provide
// the elements; the caller raises the exception once both are released.
bool pinnedMedians(JNIEnv* env, BlobFinder& finder, jfloatArray disparity, jbyteArray confidence) noexcept {
  CriticalFloatArray disparities(env, disparity, JNI_ABORT);
  if (disparities.elements() == nullptr) {
    return false;
  }
  if (confidence == nullptr) {
    finder.medians(disparities.elements(), nullptr);
    return true;
  }
  CriticalArray<jbyte, jbyteArray> confidences(env, confidence, JNI_ABORT);
  if (confidences.elements() == nullptr) {
    return false;
  }
  finder.medians(disparities.elements(), reinterpret_cast<const int8_t*>(confidences.elements()));
  return true;
}

}  // namespace

jlong openBlobFinder(jint rows, jint cols) {
  return static_cast<jlong>(reinterpret_cast<intptr_t>(new BlobFinder(rows, cols)));
}

jint findBlobs(JNIEnv* env, jlong handle, jintArray hsvPlanes, jint hueFrom, jint hueTo, jint saturation,
               jint valueFrom, jint valueTo, jint minimumArea, jint capacity, jfloatArray disparity,
               jbyteArray confidence, jintArray ints, jdoubleArray doubles) {
  BlobFinder& finder = *finderOf(handle);
  {
    // No JNI call until it is released; the threshold reads each element once.
    CriticalIntArray planes(env, hsvPlanes, JNI_ABORT);
    if (planes.elements() == nullptr) {
      throwNoElements(env);
      return 0;
    }
    finder.threshold(reinterpret_cast<const int32_t*>(planes.elements()),
                     hsvBounds(hueFrom, hueTo, saturation, valueFrom, valueTo));
  }
  const int kept = finder.label(minimumArea, capacity);
  if (kept > 0 && disparity != nullptr && !pinnedMedians(env, finder, disparity, confidence)) {
    throwNoElements(env);
    return 0;
  }
  // Only now is anything written: a failure above leaves the blobs as they were.
  env->SetIntArrayRegion(ints, 0, BlobFinder::intsPerBlob * kept, finder.ints());
  env->SetDoubleArrayRegion(doubles, 0, BlobFinder::doublesPerBlob * kept, finder.doubles());
  return kept;
}

jlong blobFinderBytes(jlong handle) noexcept { return static_cast<jlong>(finderOf(handle)->bytes()); }

void closeBlobFinder(jlong handle) noexcept { delete finderOf(handle); }

}  // namespace brimlet
