/*
 * Test-only view into the simulated camera: what the most recent streaming
 * was started with, what the most recent stereo preparation wrote, and the
 * record of every camera and stereo call.  stereo_brimlet itself never calls
 * this; tests use it to check the capture sequence from outside.
 */
#ifndef SIMCAM_QUERY_H
#define SIMCAM_QUERY_H

#include <stddef.h>
#include <stdint.h>

#include "pgrflycapture.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct SimcamStreaming {
  int32_t started;  /* 0 until the first successful flycaptureStartCustomImage in this process */
  uint32_t mode;
  uint32_t left;
  uint32_t top;
  uint32_t width;
  uint32_t height;
  float bandwidth;
  int32_t pixelFormat;
} SimcamStreaming;

typedef struct SimcamPreparation {
  int32_t prepared;     /* 0 until the first successful flycapturePrepareStereoImage */
  int32_t numImages;
  size_t bytesWritten;  /* bytes written from pImageColor->pData on */
} SimcamPreparation;

FLYCAPTURE_API void simcamLastStreaming(SimcamStreaming* pStreaming);
FLYCAPTURE_API void simcamLastPreparation(SimcamPreparation* pPreparation);

/*
 * The call record: every operation of pgrflycapture.h and triclops.h called
 * in this process since the last simcamResetRecord (or since it started), in
 * the order they returned, with their arguments and result code.
 *
 * Arguments are written as text, separated by ", ", in the order of the
 * operation's parameters.  Handles and addresses are ordinals, the same one
 * for the same value since the reset: "camera#1" (camera context),
 * "stereo#1" (stereo context), "calibration#1" (a calibration path, by its
 * text), "frame#1" (grabbed pixels), "buffer#1" (a caller's pixel buffer),
 * and for records filled through their address "info#1", "image#1" (grab),
 * "prepared#1", "input#1", "output#1"; a null pointer is "null".  What an
 * operation hands back follows " -> ", e.g. the grab's
 * "camera#1, image#1 -> frame#1 1280x960 rowinc 2560 images 2 format 1024
 * stamp 1000.066667".  Numbers are decimal, the register in 0x hex, the
 * bandwidth as %g.
 *
 * The first 4096 calls since a reset are kept; later ones are only counted.
 */
typedef struct SimcamCall {
  char operation[48];
  char arguments[256];
  int32_t result;  /* the operation's result code; 0 for the error-to-string operations */
} SimcamCall;

/* Calls since the last reset, kept or not. */
FLYCAPTURE_API size_t simcamRecordedCallCount(void);
/* Copies call `index` (from 0); 0 on success, -1 past the calls kept. */
FLYCAPTURE_API int32_t simcamRecordedCallAt(size_t index, SimcamCall* pCall);
/* Forgets every call and ordinal. */
FLYCAPTURE_API void simcamResetRecord(void);
/* Writes the record to `fd`, one "operation(arguments) = result" line per
   call, for debugging and for tests that read it from a child process.
   0 on success, -1 if writing failed. */
FLYCAPTURE_API int32_t simcamStreamRecord(int fd);

#ifdef __cplusplus
}
#endif

#endif
