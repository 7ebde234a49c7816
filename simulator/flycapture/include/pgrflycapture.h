/*
 * Stand-in for the FlyCapture camera library: the operations stereo_brimlet
 * uses, backed by a simulated stereo camera (see simcam_query.h and the
 * README for how the simulated camera is chosen through SIMCAM_* variables).
 *
 * A build against the vendor library uses the vendor's header instead; only
 * the names and the behaviour the library relies on are shared.
 */
#ifndef PGRFLYCAPTURE_H
#define PGRFLYCAPTURE_H

#include <stdint.h>

#if defined(__GNUC__)
#define FLYCAPTURE_API __attribute__((visibility("default")))
#else
#define FLYCAPTURE_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Result code of every operation; FLYCAPTURE_OK (0) is success. */
typedef int32_t FlyCaptureError;
#define FLYCAPTURE_OK 0
/* flycaptureGrabImage2 got no frame within the grab timeout. */
#define FLYCAPTURE_TIMEOUT 34
/* flycaptureGrabImage2 was ended by flycaptureCancelGrab (or by the
   context's destruction) before a frame came. */
#define FLYCAPTURE_GRAB_CANCELLED 35

/* flycaptureSetGrabTimeout: wait for a frame as long as it takes. */
#define FLYCAPTURE_INFINITE_TIMEOUT 0xFFFFFFFFu

/*
 * Opaque camera context.  A handle is only a name: every operation looks it
 * up among the live contexts first, so a destroyed, made-up or stereo handle
 * gets an error code (and a call-record entry), never a crash.
 *
 * One context is driven by one thread at a time, with one exception:
 * flycaptureCancelGrab may be called from any thread while another is
 * inside flycaptureGrabImage2 on the same context.
 */
typedef struct FlyCaptureCameraContext* FlyCaptureContext;

/* Camera types. */
#define FLYCAPTURE_CAMERA_TYPE_MONO 0
#define FLYCAPTURE_CAMERA_TYPE_COLOR 1

/* Pixel formats accepted by flycaptureStartCustomImage. */
#define FLYCAPTURE_PIXEL_FORMAT_MONO16 32   /* one grey byte per image per pixel */
#define FLYCAPTURE_PIXEL_FORMAT_RAW16 1024  /* one Bayer (RGGB) byte per image per pixel */

typedef struct FlyCaptureInfo {
  int32_t cameraType;   /* FLYCAPTURE_CAMERA_TYPE_* */
  int32_t cameraModel;  /* model number, e.g. 11 or 12 */
  uint32_t serialNumber;
  char modelName[32];
} FlyCaptureInfo;

typedef struct FlyCaptureTimestamp {
  uint32_t ulSeconds;
  uint32_t ulMicroSeconds;
} FlyCaptureTimestamp;

/*
 * A frame.  A grabbed frame holds iNumImages side-by-side images, one byte
 * per image per pixel, interleaved pixel by pixel: a row's pixels take
 * iCols x iNumImages bytes and rows start iRowInc bytes apart, which is
 * more when the camera pads its rows.  A prepared stereo image holds 4-byte colour pixels
 * (blue, green, red, unused) with each buffer row carrying the same row of
 * every image one after another, so one row spans iRowInc x 4 bytes.
 */
typedef struct FlyCaptureImage {
  int32_t iRows;
  int32_t iCols;
  int32_t iRowInc;
  int32_t iNumImages;
  int32_t pixelFormat;
  unsigned char* pData;
  FlyCaptureTimestamp timeStamp;
} FlyCaptureImage;

FLYCAPTURE_API FlyCaptureError flycaptureCreateContext(FlyCaptureContext* pContext);
FLYCAPTURE_API FlyCaptureError flycaptureInitialize(FlyCaptureContext context, uint32_t busIndex);
/* *pszCalFile stays owned by the context and valid until it is destroyed. */
FLYCAPTURE_API FlyCaptureError flycaptureGetCalibrationFileFromCamera(FlyCaptureContext context,
                                                                      char** pszCalFile);
FLYCAPTURE_API FlyCaptureError flycaptureGetCameraInfo(FlyCaptureContext context, FlyCaptureInfo* pInfo);
FLYCAPTURE_API FlyCaptureError flycaptureGetCameraRegister(FlyCaptureContext context, uint32_t ulRegister,
                                                           uint32_t* pulValue);
FLYCAPTURE_API FlyCaptureError flycaptureStartCustomImage(FlyCaptureContext context, uint32_t uiMode,
                                                          uint32_t uiImagePosLeft, uint32_t uiImagePosTop,
                                                          uint32_t uiWidth, uint32_t uiHeight,
                                                          float fBandwidth, int32_t pixelFormat);
/*
 * Waits for the next frame, at most the grab timeout (see
 * flycaptureSetGrabTimeout): FLYCAPTURE_TIMEOUT when none came in time,
 * FLYCAPTURE_GRAB_CANCELLED when flycaptureCancelGrab ended the wait.
 * pImage->pData stays owned by the context until the next grab, stop or
 * destroy.  It is read-only: the simulated camera shares one frame between
 * every context streaming the same, and writing into it faults.
 */
FLYCAPTURE_API FlyCaptureError flycaptureGrabImage2(FlyCaptureContext context, FlyCaptureImage* pImage);
/*
 * How long flycaptureGrabImage2 waits for a frame, in milliseconds, from
 * this call on (the context must be initialized).  FLYCAPTURE_INFINITE_TIMEOUT
 * waits for ever (until a frame or a cancel); 0 takes a frame only if one is
 * due.  The default is 5000 ms, or three frame periods when the frame rate
 * is below 0.6 frames per second.
 */
FLYCAPTURE_API FlyCaptureError flycaptureSetGrabTimeout(FlyCaptureContext context, uint32_t milliseconds);
/*
 * Ends the wait of a flycaptureGrabImage2 running on `context` in another
 * thread: that grab returns FLYCAPTURE_GRAB_CANCELLED at once.  The only
 * call that may run at the same time as another on the same context.  With
 * no grab running it cancels nothing and returns FLYCAPTURE_OK; the next
 * grab waits as usual.  A grab that has not yet entered
 * flycaptureGrabImage2 is not cancelled: a caller that stops a grabbing
 * thread sets its own flag first, then cancels.
 */
FLYCAPTURE_API FlyCaptureError flycaptureCancelGrab(FlyCaptureContext context);
/*
 * Converts a grabbed frame into the prepared 4-byte layout, reading its rows
 * iRowInc bytes apart.  The caller sets pImageColor->pData to a buffer of
 * iCols x iRows x iNumImages x 4 bytes; the rest of *pImageColor is filled
 * in, its iRowInc being iCols x iNumImages whatever the grabbed frame's
 * padding.  pImageMono may be null.
 */
FLYCAPTURE_API FlyCaptureError flycapturePrepareStereoImage(FlyCaptureContext context, FlyCaptureImage image,
                                                            FlyCaptureImage* pImageMono,
                                                            FlyCaptureImage* pImageColor);
FLYCAPTURE_API FlyCaptureError flycaptureStop(FlyCaptureContext context);
FLYCAPTURE_API FlyCaptureError flycaptureDestroyContext(FlyCaptureContext context);
/* A constant text for any code; never null. */
FLYCAPTURE_API const char* flycaptureErrorToString(FlyCaptureError error);

#ifdef __cplusplus
}
#endif

#endif
