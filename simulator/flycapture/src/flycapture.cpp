// The simulated stereo camera behind the FlyCapture operations.

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "flycapture_errors.h"
#include "frame.h"
#include "frame_cache.h"
#include "pgrflycapture.h"
#include "simcam/calibration.h"
#include "simcam/config.h"
#include "simcam/files.h"
#include "simcam/record.h"
#include "simcam/registry.h"
#include "simcam_query.h"

using namespace simcam::fc;

struct FlyCaptureCameraContext {
  simcam::CameraConfig config;
  bool initialized = false;
  bool streaming = false;
  simcam::FrameFormat format{};
  // What this stream delivers, shared with every context streaming the same;
  // held until stop or destroy, which keeps the grabbed frames valid.
  std::shared_ptr<simcam::StreamFrames> frames;
  simcam::CachedFrame* grabbedFrame = nullptr;  // of `frames`: the frame the last grab handed out
  const unsigned char* grabbed = nullptr;       // its raw bytes
  uint64_t framesThisStream = 0;            // frames grabbed since the stream started
  std::unique_ptr<simcam::PrivateFile> calibration;
  std::atomic<uint32_t> grabTimeoutMs{0};

  // The wait of a grab, which flycaptureCancelGrab (or the context's
  // destruction) may end from another thread: the only state another
  // thread touches while a grab runs, always under waitMutex.
  std::mutex waitMutex;
  std::condition_variable waitEnded;
  bool grabbing = false;   // a grab is inside flycaptureGrabImage2
  bool cancelled = false;  // and was asked to give up
};

namespace {

constexpr uint32_t kStereoRegister = 0x1F28;
constexpr uint32_t kCustomImageMode = 3;

// What tests may ask through simcam_query.h; calls can come from any thread.
std::mutex gQueryMutex;
SimcamStreaming gLastStreaming{};
SimcamPreparation gLastPreparation{};

using CameraPtr = std::shared_ptr<FlyCaptureCameraContext>;

// Every live camera context; handles are names looked up here.
simcam::HandleRegistry<FlyCaptureCameraContext>& cameras() {
  static auto* registry = new simcam::HandleRegistry<FlyCaptureCameraContext>(0xCA);  // never destroyed
  return *registry;
}

constexpr simcam::GuardCodes<FlyCaptureError> kGuardCodes{kOk, kNullContext, kUnknownContext, kOutOfMemory,
                                                           kInternal};

FlyCaptureError lookUp(FlyCaptureContext handle, CameraPtr& out) { return cameras().lookUp(handle, out, kGuardCodes); }

template <typename Operation>
FlyCaptureError guarded(Operation&& operation) noexcept {
  return simcam::guarded(kGuardCodes, std::forward<Operation>(operation));
}

FlyCaptureError configError(simcam::ConfigProblem problem) {
  using simcam::ConfigProblem;
  switch (problem) {
    case ConfigProblem::None:
      return kOk;
    case ConfigProblem::FailUnknown:
      return kFailUnknown;
    case ConfigProblem::FailCallInvalid:
      return kFailCallInvalid;
    case ConfigProblem::ModelInvalid:
      return kModelInvalid;
    case ConfigProblem::TypeInvalid:
      return kTypeInvalid;
    case ConfigProblem::RegisterInvalid:
      return kRegisterInvalid;
    case ConfigProblem::ImagesInvalid:
      return kImagesInvalid;
    case ConfigProblem::SceneUnreadable:
      return kSceneUnreadable;
    case ConfigProblem::SceneMalformed:
      return kSceneMalformed;
    case ConfigProblem::SceneTruncated:
      return kSceneTruncated;
    case ConfigProblem::SceneOversized:
      return kSceneOversized;
    case ConfigProblem::SceneNotRegular:
      return kSceneNotRegular;
    case ConfigProblem::FrameRateInvalid:
      return kFrameRateInvalid;
    case ConfigProblem::OpenTimeInvalid:
      return kOpenTimeInvalid;
    case ConfigProblem::StallInvalid:
      return kStallInvalid;
    case ConfigProblem::SceneRightUnreadable:
      return kSceneRightUnreadable;
    case ConfigProblem::SceneRightMalformed:
      return kSceneRightMalformed;
    case ConfigProblem::SceneRightTruncated:
      return kSceneRightTruncated;
    case ConfigProblem::SceneRightOversized:
      return kSceneRightOversized;
    case ConfigProblem::SceneRightNotRegular:
      return kSceneRightNotRegular;
    case ConfigProblem::SceneRightSizeMismatch:
      return kSceneRightSizeMismatch;
    case ConfigProblem::SceneRightWithoutScene:
      return kSceneRightWithoutScene;
    case ConfigProblem::RowPaddingInvalid:
      return kRowPaddingInvalid;
    case ConfigProblem::BuiltinSceneInvalid:
      return kBuiltinSceneInvalid;
    case ConfigProblem::BuiltinSceneWithScene:
      return kBuiltinSceneWithScene;
  }
  return kInternal;
}

// Texts that name a path and a reason ("SIMCAM_SCENE /x.ppm cannot be read:
// No such file or directory").  flycaptureErrorToString gets only a code, so
// the failing call leaves the text of its code for its own thread, as errno
// does; the text itself is kept for the life of the process, like the fixed
// texts, so no pointer handed out is ever rewritten by another thread.
// Bounded: past kMaxDetailTexts distinct texts the fixed text is used.
constexpr size_t kMaxDetailTexts = 256;

struct DetailTexts {
  std::mutex mutex;
  std::set<std::string> texts;
};

const char* keptText(const std::string& text) {
  static auto* kept = new DetailTexts();  // never destroyed: its texts are handed out for ever
  std::lock_guard<std::mutex> lock(kept->mutex);
  auto found = kept->texts.find(text);
  if (found == kept->texts.end()) {
    if (kept->texts.size() >= kMaxDetailTexts) return nullptr;
    found = kept->texts.insert(text).first;
  }
  return found->c_str();
}

struct Detail {
  FlyCaptureError code;
  const char* text;
};
thread_local Detail tLastDetail{kOk, nullptr};

void noteDetail(FlyCaptureError code, const std::string& text) noexcept {
  try {
    tLastDetail = Detail{code, text.empty() ? nullptr : keptText(text)};
  } catch (...) {
    tLastDetail = Detail{kOk, nullptr};
  }
}

// The checks every operation on an initialized camera starts with; `out`
// receives the live context.
FlyCaptureError checkReady(FlyCaptureContext handle, const char* operation, CameraPtr& out) {
  if (FlyCaptureError e = lookUp(handle, out)) return e;
  if (out->config.fail.fails(operation)) return kInjectedFailure;
  if (!out->initialized) return kNotInitialized;
  return kOk;
}

int64_t monotonicNs() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000000 + static_cast<int64_t>(now.tv_nsec);
}

void sleepUntil(int64_t monotonicDeadlineNs) {
  timespec deadline{};
  deadline.tv_sec = static_cast<time_t>(monotonicDeadlineNs / 1000000000);
  deadline.tv_nsec = static_cast<long>(monotonicDeadlineNs % 1000000000);
  while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
  }
}

void sleepFor(double milliseconds) {
  if (milliseconds > 0.0) sleepUntil(monotonicNs() + static_cast<int64_t>(milliseconds * 1e6));
}

// The camera's own clock, one per process as there is one camera: it reads
// 1283.417519 s when the first context is created (a camera up for some
// minutes: no round number, so that a stamp read with the wrong unit or
// a lost microseconds field shows) and the camera delivers a frame every
// frame period after that.  Without a frame rate nothing waits and every
// grab gets the next frame of a 15 fps camera.
constexpr uint64_t kClockStartMicros = 1283417519;
constexpr double kDefaultFrameRate = 15.0;

struct CameraClock {
  std::mutex mutex;
  bool started = false;
  int64_t epochNs = 0;
  double lastFrameMicros = 0.0;  // camera time of the last frame handed out, from the epoch
  // Grabs without a frame rate move the clock on without waiting, so it
  // may run ahead of real time; a paced grab then starts from there.
  bool aheadOfTime = false;
};

CameraClock& cameraClock() {
  static auto* clock = new CameraClock();  // never destroyed: contexts may outlive static destruction
  return *clock;
}

void startCameraClock() {
  CameraClock& clock = cameraClock();
  std::lock_guard<std::mutex> lock(clock.mutex);
  if (!clock.started) {
    clock.started = true;
    clock.epochNs = monotonicNs();
  }
}

// The next frame a grab gets: its time on the camera's clock and when it
// is due.  Frames come one period apart; a grab that comes late gets the
// first frame not yet begun, not an old one.  The frame is reserved at
// once, so two contexts grabbing together get two frames; a grab that gives
// up hands it back (release), so the next grab gets it, as a camera keeps
// the frame it is exposing for whoever grabs next.
struct FrameSlot {
  double frameMicros;     // camera time from the epoch
  double previousMicros;  // the clock's last frame before this one
  int64_t dueNs;          // monotonic time it is due; 0 when nothing waits
  uint64_t number;        // frameMicros in frame periods: which phase a moving scene shows
};

FrameSlot reserveFrame(double frameRate) {
  CameraClock& clock = cameraClock();
  const double period = 1e6 / (frameRate > 0.0 ? frameRate : kDefaultFrameRate);
  std::lock_guard<std::mutex> lock(clock.mutex);
  FrameSlot slot{clock.lastFrameMicros + period, clock.lastFrameMicros, 0, 0};
  if (frameRate <= 0.0) clock.aheadOfTime = true;
  if (frameRate > 0.0) {
    double elapsed = static_cast<double>(monotonicNs() - clock.epochNs) / 1000.0;
    if (clock.aheadOfTime && clock.lastFrameMicros > elapsed) {
      // The clock ran ahead through unpaced grabs: it goes on from its last
      // frame (stamps never go back) instead of waiting for real time to
      // catch up with it.
      clock.epochNs -= static_cast<int64_t>(std::llround((clock.lastFrameMicros - elapsed) * 1000.0));
      elapsed = clock.lastFrameMicros;
    }
    clock.aheadOfTime = false;
    if (slot.frameMicros < elapsed) slot.frameMicros += std::ceil((elapsed - slot.frameMicros) / period) * period;
    slot.dueNs = clock.epochNs + static_cast<int64_t>(std::llround(slot.frameMicros * 1000.0));
  }
  clock.lastFrameMicros = slot.frameMicros;
  slot.number = static_cast<uint64_t>(std::llround(slot.frameMicros / period));
  return slot;
}

void releaseFrame(const FrameSlot& slot) {
  CameraClock& clock = cameraClock();
  std::lock_guard<std::mutex> lock(clock.mutex);
  // Only the latest reservation can be handed back; a later one keeps its place.
  if (clock.lastFrameMicros == slot.frameMicros) clock.lastFrameMicros = slot.previousMicros;
}

FlyCaptureTimestamp stampOf(const FrameSlot& slot) {
  const uint64_t stamp = kClockStartMicros + static_cast<uint64_t>(std::llround(slot.frameMicros));
  return FlyCaptureTimestamp{static_cast<uint32_t>(stamp / 1000000u), static_cast<uint32_t>(stamp % 1000000u)};
}

// The camera library's own grab timeout: 5 s, as long as that covers three
// frame periods (a camera at 0.1 frames per second waits 30 s).
constexpr uint32_t kDefaultGrabTimeoutMs = 5000;

uint32_t defaultGrabTimeoutMs(double frameRate) {
  if (frameRate <= 0.0) return kDefaultGrabTimeoutMs;
  return std::max(kDefaultGrabTimeoutMs, static_cast<uint32_t>(std::ceil(3000.0 / frameRate)));
}

// One grab's stay in flycaptureGrabImage2, during which flycaptureCancelGrab
// can end its wait.  A cancel before the grab came in is not carried over.
class GrabWait {
 public:
  explicit GrabWait(FlyCaptureCameraContext& context) : context_(context) {
    std::lock_guard<std::mutex> lock(context_.waitMutex);
    context_.grabbing = true;
    context_.cancelled = false;
  }
  ~GrabWait() {
    std::lock_guard<std::mutex> lock(context_.waitMutex);
    context_.grabbing = false;
    context_.cancelled = false;
  }
  GrabWait(const GrabWait&) = delete;
  GrabWait& operator=(const GrabWait&) = delete;

  // Waits until the monotonic time `untilNs` (for ever without it); true
  // if the wait was cancelled instead.
  bool cancelledBefore(std::optional<int64_t> untilNs) {
    std::unique_lock<std::mutex> lock(context_.waitMutex);
    const auto cancelled = [this] { return context_.cancelled; };
    if (!untilNs) {
      context_.waitEnded.wait(lock, cancelled);
      return true;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::nanoseconds(*untilNs - monotonicNs());
    return context_.waitEnded.wait_until(lock, deadline, cancelled);
  }

 private:
  FlyCaptureCameraContext& context_;
};

// Ends the wait of a grab running on `context`, if one is.
void cancelGrab(FlyCaptureCameraContext& context) {
  std::lock_guard<std::mutex> lock(context.waitMutex);
  if (!context.grabbing) return;
  context.cancelled = true;
  context.waitEnded.notify_all();
}

// Waits for the stream's next frame within the grab timeout; `number` is its
// number on the camera's clock.
FlyCaptureError waitForFrame(FlyCaptureCameraContext& context, FlyCaptureTimestamp& stamp, uint64_t& number) {
  GrabWait wait(context);
  const uint32_t timeoutMs = context.grabTimeoutMs.load();
  std::optional<int64_t> giveUpNs;
  if (timeoutMs != FLYCAPTURE_INFINITE_TIMEOUT) giveUpNs = monotonicNs() + int64_t{timeoutMs} * 1000000;
  const std::optional<uint64_t>& stallAfter = context.config.stallAfter;
  if (stallAfter && context.framesThisStream >= *stallAfter) {
    // The camera has stopped delivering: nothing comes before the timeout.
    return wait.cancelledBefore(giveUpNs) ? kGrabCancelled : kTimeout;
  }
  const FrameSlot slot = reserveFrame(context.config.frameRate);
  if (slot.dueNs != 0 && slot.dueNs > monotonicNs()) {
    const bool late = giveUpNs && *giveUpNs < slot.dueNs;
    if (wait.cancelledBefore(late ? giveUpNs : std::optional<int64_t>(slot.dueNs))) {
      releaseFrame(slot);
      return kGrabCancelled;
    }
    if (late) {
      releaseFrame(slot);
      return kTimeout;
    }
  }
  ++context.framesThisStream;
  stamp = stampOf(slot);
  number = slot.number;
  return kOk;
}

std::string camera(FlyCaptureContext handle) {
  return simcam::record::pointer("camera", handle);
}

std::string describeImage(const FlyCaptureImage& image) {
  return std::to_string(image.iCols) + "x" + std::to_string(image.iRows) + " rowinc " +
         std::to_string(image.iRowInc) + " images " + std::to_string(image.iNumImages) + " format " +
         std::to_string(image.pixelFormat) + " stamp " +
         simcam::record::stamp(image.timeStamp.ulSeconds, image.timeStamp.ulMicroSeconds);
}

}  // namespace

extern "C" {

FlyCaptureError flycaptureCreateContext(FlyCaptureContext* pContext) {
  const FlyCaptureError result = guarded([&]() -> FlyCaptureError {
    if (pContext == nullptr) return kNullPointer;
    *pContext = nullptr;
    if (simcam::readFailInjection().fails("flycaptureCreateContext")) return kInjectedFailure;
    auto context = std::make_shared<FlyCaptureCameraContext>();
    context->config = simcam::readCameraConfig();
    context->grabTimeoutMs = defaultGrabTimeoutMs(context->config.frameRate);
    startCameraClock();
    *pContext = cameras().add<FlyCaptureContext>(std::move(context));
    return kOk;
  });
  simcam::record::call("flycaptureCreateContext", result,
                       [&] { return pContext == nullptr ? std::string("null") : camera(*pContext); });
  return result;
}

FlyCaptureError flycaptureInitialize(FlyCaptureContext handle, uint32_t busIndex) {
  const FlyCaptureError result = guarded([&]() -> FlyCaptureError {
    CameraPtr context;
    if (FlyCaptureError e = lookUp(handle, context)) return e;
    // A bad SIMCAM_* value is reported here, once, before anything else.
    if (context->config.problem != simcam::ConfigProblem::None) {
      const FlyCaptureError code = configError(context->config.problem);
      noteDetail(code, context->config.problemText);
      return code;
    }
    if (context->config.fail.fails("flycaptureInitialize")) return kInjectedFailure;
    if (busIndex != 0) return kNoCameraOnBus;
    if (context->initialized) return kAlreadyInitialized;
    // Bringing the camera up takes half of the opening time.
    sleepFor(context->config.openMs / 2);
    context->initialized = true;
    return kOk;
  });
  simcam::record::call("flycaptureInitialize", result,
                       [&] { return camera(handle) + ", " + std::to_string(busIndex); });
  return result;
}

FlyCaptureError flycaptureGetCalibrationFileFromCamera(FlyCaptureContext handle, char** pszCalFile) {
  const FlyCaptureError result = guarded([&]() -> FlyCaptureError {
    CameraPtr context;
    if (FlyCaptureError e = checkReady(handle, "flycaptureGetCalibrationFileFromCamera", context)) return e;
    if (pszCalFile == nullptr) return kNullPointer;
    // The download is the other half of the opening time, done once per context.
    if (context->calibration == nullptr) {
      sleepFor(context->config.openMs / 2);
      const simcam::CameraConfig& config = context->config;
      const std::string text = simcam::formatCalibration(simcam::builtinCalibration(config.model, config.images));
      // Private to this process, so nobody else can swap, block or remove it.
      context->calibration = simcam::PrivateFile::create(text, config.tempFolder);
      if (context->calibration == nullptr) return errno == ENOMEM ? kOutOfMemory : kCalibrationNotWritten;
    }
    // The path stays the same, and valid, until the context is destroyed.
    *pszCalFile = const_cast<char*>(context->calibration->path().c_str());
    return kOk;
  });
  simcam::record::call("flycaptureGetCalibrationFileFromCamera", result, [&] {
    std::string arguments = camera(handle);
    if (result == kOk) arguments += " -> " + simcam::record::text("calibration", *pszCalFile);
    return arguments;
  });
  return result;
}

FlyCaptureError flycaptureGetCameraInfo(FlyCaptureContext handle, FlyCaptureInfo* pInfo) {
  const FlyCaptureError result = guarded([&]() -> FlyCaptureError {
    CameraPtr context;
    if (FlyCaptureError e = checkReady(handle, "flycaptureGetCameraInfo", context)) return e;
    if (pInfo == nullptr) return kNullPointer;
    const simcam::CameraConfig& config = context->config;
    *pInfo = FlyCaptureInfo{};
    pInfo->cameraType = config.color ? FLYCAPTURE_CAMERA_TYPE_COLOR : FLYCAPTURE_CAMERA_TYPE_MONO;
    pInfo->cameraModel = config.model;
    pInfo->serialNumber =
        5000000u + static_cast<uint32_t>(config.model % 10000) * 10u + static_cast<uint32_t>(config.images);
    std::snprintf(pInfo->modelName, sizeof pInfo->modelName, "SimCam model %d %s", static_cast<int>(config.model),
                  config.color ? "color" : "mono");
    return kOk;
  });
  simcam::record::call("flycaptureGetCameraInfo", result, [&] {
    std::string arguments = camera(handle) + ", " + simcam::record::pointer("info", pInfo);
    if (result == kOk) {
      arguments += " -> type " + std::to_string(pInfo->cameraType) + " model " + std::to_string(pInfo->cameraModel);
    }
    return arguments;
  });
  return result;
}

FlyCaptureError flycaptureGetCameraRegister(FlyCaptureContext handle, uint32_t ulRegister, uint32_t* pulValue) {
  const FlyCaptureError result = guarded([&]() -> FlyCaptureError {
    // On any failure *pulValue is left as the caller had it.
    CameraPtr context;
    if (FlyCaptureError e = checkReady(handle, "flycaptureGetCameraRegister", context)) return e;
    if (pulValue == nullptr) return kNullPointer;
    if (ulRegister != kStereoRegister) return kUnknownRegister;
    *pulValue = context->config.register1F28;
    return kOk;
  });
  simcam::record::call("flycaptureGetCameraRegister", result, [&] {
    char number[16];
    std::snprintf(number, sizeof number, "0x%X", ulRegister);
    std::string arguments = camera(handle) + ", " + number + ", " + (pulValue == nullptr ? "null" : "value");
    if (result == kOk) arguments += " -> " + std::to_string(*pulValue);
    return arguments;
  });
  return result;
}

FlyCaptureError flycaptureStartCustomImage(FlyCaptureContext handle, uint32_t uiMode, uint32_t uiImagePosLeft,
                                           uint32_t uiImagePosTop, uint32_t uiWidth, uint32_t uiHeight,
                                           float fBandwidth, int32_t pixelFormat) {
  const FlyCaptureError result = guarded([&]() -> FlyCaptureError {
    CameraPtr context;
    if (FlyCaptureError e = checkReady(handle, "flycaptureStartCustomImage", context)) return e;
    if (context->streaming) return kAlreadyStreaming;
    if (uiMode != kCustomImageMode) return kUnsupportedMode;
    const bool raw = pixelFormat == FLYCAPTURE_PIXEL_FORMAT_RAW16;
    // A mono sensor has no colour filter to give a Bayer mosaic.
    if (!(pixelFormat == FLYCAPTURE_PIXEL_FORMAT_MONO16 || (raw && context->config.color))) {
      return kUnsupportedPixelFormat;
    }
    const auto sensorWidth = static_cast<uint32_t>(simcam::sensorWidth(context->config.model));
    const auto sensorHeight = static_cast<uint32_t>(simcam::sensorHeight(context->config.model));
    if (uiImagePosLeft != 0 || uiImagePosTop != 0 || uiWidth == 0 || uiHeight == 0 || uiWidth > sensorWidth ||
        uiHeight > sensorHeight || (raw && (uiWidth % 2 != 0 || uiHeight % 2 != 0))) {
      return kUnsupportedGeometry;
    }
    if (!(fBandwidth > 0.0f && fBandwidth <= 100.0f)) return kBadBandwidth;

    const simcam::FrameFormat format{static_cast<int>(uiWidth), static_cast<int>(uiHeight), context->config.images,
                                     pixelFormat, context->config.rowPadding};
    // Rendering waits for the first grab; finding the entry is cheap.
    context->frames = simcam::cachedFrames(
        {context->config.scene, context->config.sceneRight, context->config.model, format, context->config.phases});
    context->format = format;
    context->streaming = true;
    context->framesThisStream = 0;

    std::lock_guard<std::mutex> lock(gQueryMutex);
    gLastStreaming =
        SimcamStreaming{1, uiMode, uiImagePosLeft, uiImagePosTop, uiWidth, uiHeight, fBandwidth, pixelFormat};
    return kOk;
  });
  simcam::record::call("flycaptureStartCustomImage", result, [&] {
    char bandwidth[32];
    std::snprintf(bandwidth, sizeof bandwidth, "%g", static_cast<double>(fBandwidth));
    return camera(handle) + ", " + std::to_string(uiMode) + ", " + std::to_string(uiImagePosLeft) + ", " +
           std::to_string(uiImagePosTop) + ", " + std::to_string(uiWidth) + ", " + std::to_string(uiHeight) + ", " +
           bandwidth + ", " + std::to_string(pixelFormat);
  });
  return result;
}

FlyCaptureError flycaptureGrabImage2(FlyCaptureContext handle, FlyCaptureImage* pImage) {
  const FlyCaptureError result = guarded([&]() -> FlyCaptureError {
    CameraPtr context;
    if (FlyCaptureError e = checkReady(handle, "flycaptureGrabImage2", context)) return e;
    if (pImage == nullptr) return kNullPointer;
    if (!context->streaming) return kNotStreaming;
    const simcam::FrameFormat& format = context->format;
    FlyCaptureTimestamp stamp{};
    uint64_t number = 0;
    if (FlyCaptureError e = waitForFrame(*context, stamp, number)) return e;
    // A moving scene's phase follows from the frame's number; the frames
    // are made once, a grab only picks one.
    context->grabbedFrame = &context->frames->frame(number);
    context->grabbed = context->grabbedFrame->raw();

    *pImage = FlyCaptureImage{};
    pImage->iRows = format.height;
    pImage->iCols = format.width;
    pImage->iRowInc = simcam::rawRowBytes(format);
    pImage->iNumImages = format.images;
    pImage->pixelFormat = format.pixelFormat;
    // Read-only pages shared with other contexts; the type cannot say so.
    pImage->pData = const_cast<unsigned char*>(context->grabbed);
    pImage->timeStamp = stamp;
    return kOk;
  });
  simcam::record::call("flycaptureGrabImage2", result, [&] {
    std::string arguments = camera(handle) + ", " + simcam::record::pointer("image", pImage);
    if (result == kOk) {
      arguments += " -> " + simcam::record::pointer("frame", pImage->pData) + " " + describeImage(*pImage);
    }
    return arguments;
  });
  return result;
}

FlyCaptureError flycaptureSetGrabTimeout(FlyCaptureContext handle, uint32_t milliseconds) {
  const FlyCaptureError result = guarded([&]() -> FlyCaptureError {
    CameraPtr context;
    if (FlyCaptureError e = checkReady(handle, "flycaptureSetGrabTimeout", context)) return e;
    context->grabTimeoutMs = milliseconds;
    return kOk;
  });
  simcam::record::call("flycaptureSetGrabTimeout", result,
                       [&] { return camera(handle) + ", " + std::to_string(milliseconds); });
  return result;
}

FlyCaptureError flycaptureCancelGrab(FlyCaptureContext handle) {
  const FlyCaptureError result = guarded([&]() -> FlyCaptureError {
    // Shared ownership keeps the context alive even if it is destroyed meanwhile.
    CameraPtr context;
    if (FlyCaptureError e = checkReady(handle, "flycaptureCancelGrab", context)) return e;
    cancelGrab(*context);
    return kOk;
  });
  simcam::record::call("flycaptureCancelGrab", result, [&] { return camera(handle); });
  return result;
}

FlyCaptureError flycapturePrepareStereoImage(FlyCaptureContext handle, FlyCaptureImage image,
                                             FlyCaptureImage* pImageMono, FlyCaptureImage* pImageColor) {
  // What the caller handed in, before the output record is filled.
  unsigned char* const outputBuffer = pImageColor == nullptr ? nullptr : pImageColor->pData;
  const FlyCaptureError result = guarded([&]() -> FlyCaptureError {
    CameraPtr context;
    if (FlyCaptureError e = checkReady(handle, "flycapturePrepareStereoImage", context)) return e;
    if (pImageColor == nullptr) return kNullPointer;
    if (pImageMono != nullptr) return kMonoOutputUnsupported;
    if (!context->streaming) return kNotStreaming;
    const simcam::FrameFormat& format = context->format;
    if (image.pData == nullptr || image.iRows != format.height || image.iCols != format.width ||
        image.iNumImages != format.images || image.pixelFormat != format.pixelFormat ||
        image.iRowInc < format.width * format.images) {
      return kFrameMismatch;
    }
    if (pImageColor->pData == nullptr) return kNoOutputBuffer;

    const size_t bytes = static_cast<size_t>(format.width) * static_cast<size_t>(format.height) *
                         static_cast<size_t>(format.images) * 4;
    if (image.pData == context->grabbed && image.iRowInc == simcam::rawRowBytes(format)) {
      // The frame this stream delivers, whose preparation is known.
      std::memcpy(pImageColor->pData, context->grabbedFrame->prepared(), bytes);
    } else {
      // A frame the caller made or copied: prepared from what it holds, row
      // by row at its own row increment.
      simcam::prepareFrame(image.pData, image.iRowInc, format, pImageColor->pData);
    }
    pImageColor->iRows = format.height;
    pImageColor->iCols = format.width;
    pImageColor->iRowInc = format.width * format.images;  // in pixels: a row is iRowInc x 4 bytes
    pImageColor->iNumImages = format.images;
    // There is no code for the 4-byte layout; the format says what the frame was grabbed as.
    pImageColor->pixelFormat = format.pixelFormat;
    pImageColor->timeStamp = image.timeStamp;

    std::lock_guard<std::mutex> lock(gQueryMutex);
    gLastPreparation = SimcamPreparation{1, format.images, bytes};
    return kOk;
  });
  simcam::record::call("flycapturePrepareStereoImage", result, [&] {
    return camera(handle) + ", " + simcam::record::pointer("frame", image.pData) + " " + describeImage(image) +
           ", " + simcam::record::pointer("image", pImageMono) + ", " +
           simcam::record::pointer("prepared", pImageColor) + " with " +
           simcam::record::pointer("buffer", outputBuffer);
  });
  return result;
}

FlyCaptureError flycaptureStop(FlyCaptureContext handle) {
  const FlyCaptureError result = guarded([&]() -> FlyCaptureError {
    CameraPtr context;
    if (FlyCaptureError e = checkReady(handle, "flycaptureStop", context)) return e;
    if (!context->streaming) return kNotStreaming;
    context->streaming = false;
    context->frames.reset();
    context->grabbedFrame = nullptr;
    context->grabbed = nullptr;
    return kOk;
  });
  simcam::record::call("flycaptureStop", result, [&] { return camera(handle); });
  return result;
}

FlyCaptureError flycaptureDestroyContext(FlyCaptureContext handle) {
  const FlyCaptureError result = guarded([&]() -> FlyCaptureError {
    if (handle == nullptr) return kNullContext;
    // Once out of the registry no call reaches the context any more.
    const CameraPtr context = cameras().remove(handle);
    if (context == nullptr) return kUnknownContext;
    // A grab still waiting in another thread (a misuse) is ended, and keeps
    // the context alive until it returns.
    cancelGrab(*context);
    // The context goes even when a failure is injected: a caller cannot do
    // anything with a half-destroyed camera but leak it.
    return context->config.fail.fails("flycaptureDestroyContext") ? kInjectedFailure : kOk;
  });
  // Handles are never reused, so the record keeps calling this one by its
  // name: a later call with it reads as a use after destroy.
  simcam::record::call("flycaptureDestroyContext", result, [&] { return camera(handle); });
  return result;
}

namespace {

const char* errorText(FlyCaptureError error) {
  switch (error) {
    case kOk:
      return "success";
    case kNullPointer:
      return "a required pointer argument is null";
    case kNullContext:
      return "the camera context is null";
    case kNotInitialized:
      return "the camera is not initialized (flycaptureInitialize has not succeeded)";
    case kAlreadyInitialized:
      return "the camera is already initialized";
    case kNoCameraOnBus:
      return "no camera at that bus index (the simulated camera is the only one, at index 0)";
    case kNotStreaming:
      return "the camera is not streaming (flycaptureStartCustomImage has not succeeded)";
    case kAlreadyStreaming:
      return "the camera is already streaming (call flycaptureStop first)";
    case kUnsupportedMode:
      return "unsupported custom image mode (only mode 3 is available)";
    case kUnsupportedPixelFormat:
      return "unsupported pixel format (32 for any camera, 1024 for a colour camera)";
    case kUnsupportedGeometry:
      return "unsupported image geometry (offsets must be 0; the size must be non-zero, fit the sensor and be even "
             "for format 1024)";
    case kBadBandwidth:
      return "bandwidth must be above 0 and at most 100 percent";
    case kUnknownRegister:
      return "the simulated camera has no such register (only 0x1F28 is readable)";
    case kFrameMismatch:
      return "the image given does not describe a frame of the current stream";
    case kMonoOutputUnsupported:
      return "a separate mono output image is not supported (pass NULL)";
    case kNoOutputBuffer:
      return "the output image has no pixel buffer (pData is NULL)";
    case kCalibrationNotWritten:
      return "the calibration cannot be stored (no memory file, and no private folder in TMPDIR)";
    case kOutOfMemory:
      return "out of memory";
    case kInternal:
      return "internal error in the simulated camera";
    case kInjectedFailure:
      return "failure injected through SIMCAM_FAIL";
    case kFailUnknown:
      return "SIMCAM_FAIL names no camera or stereo operation";
    case kFailCallInvalid:
      return "SIMCAM_FAIL has no call number from 1 after its @ (write <operation>@<n>)";
    case kModelInvalid:
      return "SIMCAM_MODEL is not a number";
    case kTypeInvalid:
      return "SIMCAM_TYPE is neither color nor mono";
    case kRegisterInvalid:
      return "SIMCAM_REGISTER_1F28 is not a 32-bit unsigned number (decimal or 0x hex)";
    case kImagesInvalid:
      return "SIMCAM_IMAGES is neither 2 nor 3";
    case kSceneUnreadable:
      return "SIMCAM_SCENE cannot be read";
    case kSceneMalformed:
      return "SIMCAM_SCENE is not a binary PPM with maxval 255";
    case kSceneTruncated:
      return "SIMCAM_SCENE is truncated (the file ends before its last pixel)";
    case kSceneOversized:
      return "SIMCAM_SCENE is too large (at most 8192 pixels a side and 32M pixels)";
    case kSceneNotRegular:
      return "SIMCAM_SCENE is not a regular file (a FIFO, device or folder)";
    case kFrameRateInvalid:
      return "SIMCAM_FRAME_RATE is neither 0 nor a number of frames per second from 0.1 to 1000";
    case kOpenTimeInvalid:
      return "SIMCAM_OPEN_MS is not a number of milliseconds from 0 to 60000";
    case kUnknownContext:
      return "the context is not a live camera context (destroyed, or never created)";
    case kTimeout:
      return "timed out waiting for a frame";
    case kGrabCancelled:
      return "the grab was cancelled";
    case kStallInvalid:
      return "SIMCAM_STALL is not a number of frames from 0 to 1000000000";
    case kSceneRightUnreadable:
      return "SIMCAM_SCENE_RIGHT cannot be read";
    case kSceneRightMalformed:
      return "SIMCAM_SCENE_RIGHT is not a binary PPM with maxval 255";
    case kSceneRightTruncated:
      return "SIMCAM_SCENE_RIGHT is truncated (the file ends before its last pixel)";
    case kSceneRightOversized:
      return "SIMCAM_SCENE_RIGHT is too large (at most 8192 pixels a side and 32M pixels)";
    case kSceneRightNotRegular:
      return "SIMCAM_SCENE_RIGHT is not a regular file (a FIFO, device or folder)";
    case kSceneRightSizeMismatch:
      return "SIMCAM_SCENE_RIGHT is not of the size of SIMCAM_SCENE";
    case kSceneRightWithoutScene:
      return "SIMCAM_SCENE_RIGHT is set without SIMCAM_SCENE (a stereo pair needs both views)";
    case kRowPaddingInvalid:
      return "SIMCAM_ROW_PADDING is not a number of bytes from 0 to 4096";
    case kBuiltinSceneInvalid:
      return "SIMCAM_BUILTIN_SCENE is not patches, objects or moving";
    case kBuiltinSceneWithScene:
      return "SIMCAM_BUILTIN_SCENE is set with SIMCAM_SCENE or SIMCAM_SCENE_RIGHT (a built-in scene or your own, not both)";
  }
  return "unknown FlyCapture error code";
}

}  // namespace

const char* flycaptureErrorToString(FlyCaptureError error) {
  simcam::record::call("flycaptureErrorToString", 0, [&] { return std::to_string(error); });
  // The text naming the path, when this thread's last failure with this code left one.
  const Detail detail = tLastDetail;
  if (detail.code == error && detail.text != nullptr) return detail.text;
  return errorText(error);
}

void simcamLastStreaming(SimcamStreaming* pStreaming) {
  if (pStreaming == nullptr) return;
  guarded([&]() -> FlyCaptureError {
    std::lock_guard<std::mutex> lock(gQueryMutex);
    *pStreaming = gLastStreaming;
    return kOk;
  });
}

void simcamLastPreparation(SimcamPreparation* pPreparation) {
  if (pPreparation == nullptr) return;
  guarded([&]() -> FlyCaptureError {
    std::lock_guard<std::mutex> lock(gQueryMutex);
    *pPreparation = gLastPreparation;
    return kOk;
  });
}

}  // extern "C"
