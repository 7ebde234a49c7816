/*
 * Records a stereo stream on its own writer thread, fed through a fixed pool of frame slots. start
 * builds the writer, gives every slot its rgb8 buffers once, fills a ring of free slot indices and
 * only then starts run. add takes a free slot, converts both views into it outside the lock and
 * puts its index on the queued ring; run writes queued slots in order and hands them back to the
 * free ring. The rings, counts, stop flag and first failure are shared under mutex_, with
 * slotFreed_ waking adds and frameQueued_ waking run. finish sets stopping_, and run drains the
 * queue before finishing the file.
 */
#include "jni/stream_recorder.h"

#include <chrono>
#include <new>
#include <system_error>

namespace brimlet {
namespace {

// The capture's packed pixels (blue, green, red, unused) as rgb8.
void packedToRgb(const unsigned char* packed, std::size_t pixels, uint8_t* rgb) noexcept {
  // Four bytes in, three out, the order reversed: packed {10, 20, 30, x} becomes rgb {30, 20, 10}.
  for (std::size_t i = 0; i < pixels; ++i) {
    rgb[3 * i] = packed[4 * i + 2];
    rgb[3 * i + 1] = packed[4 * i + 1];
    rgb[3 * i + 2] = packed[4 * i];
  }
}

}  // namespace

recording::Result<std::unique_ptr<StreamRecorder>> StreamRecorder::start(std::unique_ptr<recording::ByteSink> sink,
                                                                          const std::string& path,
                                                                          const recording::RecordingSetup& setup,
                                                                          std::size_t queueFrames) try {
  // The constructor is private, so make_unique cannot reach it.
  std::unique_ptr<StreamRecorder> recorder(new StreamRecorder(std::move(sink), path));
  auto writer = recording::McapWriter::start(*recorder->sink_, setup);
  if (!writer) {
    return recording::Error{path + ": " + writer.error().message};
  }
  recorder->writer_ = std::move(writer.value());
  recorder->pixels_ = std::size_t{setup.model.rows} * setup.model.cols;
  // A queue of 0 becomes 1, so neither ring has size 0 for the modulo below.
  const std::size_t frames = queueFrames < 1 ? 1 : queueFrames;
  recorder->slots_.resize(frames);
  for (Slot& slot : recorder->slots_) {
    // Three bytes a pixel: a 480 x 640 view needs 921600 bytes.
    slot.left.resize(3 * recorder->pixels_);
    slot.right.resize(3 * recorder->pixels_);
  }
  // The free ring starts full with every index in order from head 0; the queued ring starts empty.
  recorder->freeSlots_.resize(frames);
  recorder->queuedSlots_.resize(frames);
  for (std::size_t i = 0; i < frames; ++i) {
    recorder->freeSlots_[i] = i;
  }
  recorder->freeCount_ = frames;
  recorder->counts_.bytes = recorder->writer_->bytes();
  // Started last, so that run never sees a half-built recorder; a failed resize lands in bad_alloc
  // below.
  recorder->thread_ = std::thread(&StreamRecorder::run, recorder.get());
  return recorder;
} catch (const std::bad_alloc&) {
  return recording::Error{path + ": no memory for the recording's buffers"};
} catch (const std::system_error& error) {
  return recording::Error{path + ": the recording's thread could not be started: " + error.what()};
}

// The thread must end before the buffers it writes from go.
StreamRecorder::~StreamRecorder() { (void)finish(); }

bool StreamRecorder::add(const RectifiedView& left, const RectifiedView& right) {
  // A frame of the wrong size is refused before any lock or count.
  if (left.pixelCount() != pixels_ || right.pixelCount() != pixels_ || left.packedPixels == nullptr ||
      right.packedPixels == nullptr) {
    return false;
  }
  std::unique_lock<std::mutex> lock(mutex_);
  if (!failure_.empty() || stopping_) {
    return false;
  }
  if (freeCount_ == 0) {
    // The disk is behind: the grab waits rather than drop the frame.
    // Counted as the wait begins, so that a wait that never ends shows too.
    ++counts_.stalls;
    const auto waitStart = std::chrono::steady_clock::now();
    slotFreed_.wait(lock, [this] { return freeCount_ > 0 || !failure_.empty(); });
    counts_.stallNanoseconds += static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - waitStart).count());
    if (!failure_.empty()) {
      return false;
    }
  }
  // Free and queued slots plus the one being filled never exceed the pool, so neither ring
  // overruns.
  const std::size_t index = freeSlots_[freeHead_];
  freeHead_ = (freeHead_ + 1) % freeSlots_.size();
  --freeCount_;
  Slot& slot = slots_[index];
  // Microseconds to nanoseconds.
  slot.stampNanoseconds = left.timestampMicros * 1000;
  slot.sequence = nextSequence_++;
  // The slot is this thread's until queued: the copy runs without the lock.
  lock.unlock();
  packedToRgb(left.packedPixels, pixels_, slot.left.data());
  packedToRgb(right.packedPixels, pixels_, slot.right.data());
  lock.lock();
  // The tail of the queued ring is head + count.
  queuedSlots_[(queuedHead_ + queuedCount_) % queuedSlots_.size()] = index;
  ++queuedCount_;
  frameQueued_.notify_one();
  return true;
}

void StreamRecorder::run() noexcept {
  std::unique_lock<std::mutex> lock(mutex_);
  while (true) {
    frameQueued_.wait(lock, [this] { return queuedCount_ > 0 || stopping_; });
    if (queuedCount_ == 0) {
      break;  // stopping, and everything queued is written
    }
    const std::size_t index = queuedSlots_[queuedHead_];
    queuedHead_ = (queuedHead_ + 1) % queuedSlots_.size();
    --queuedCount_;
    // Decided under the lock: after a failure, queued slots are still taken and freed but no
    // longer written.
    const bool writing = failure_.empty();
    lock.unlock();
    recording::Status written;
    if (writing) {
      const Slot& slot = slots_[index];
      written = writer_->addFrame({slot.stampNanoseconds, slot.sequence, slot.left.data(), slot.right.data()});
    }
    lock.lock();
    if (writing) {
      if (written) {
        ++counts_.frames;
        counts_.bytes = writer_->bytes();
      } else {
        keepFailure(written.error());
      }
    }
    // Freed at the ring's tail, with every waiting add woken.
    freeSlots_[(freeHead_ + freeCount_) % freeSlots_.size()] = index;
    ++freeCount_;
    slotFreed_.notify_all();
  }
  // The file is finished only when no write failed.
  if (failure_.empty()) {
    lock.unlock();
    const recording::Status finished = writer_->finish();
    lock.lock();
    if (finished) {
      counts_.bytes = writer_->bytes();
    } else {
      keepFailure(finished.error());
    }
  }
}

void StreamRecorder::keepFailure(const recording::Error& error) {
  if (!failure_.empty()) {
    return;
  }
  // The sink's texts begin with the path already; the writer's may not.
  failure_ = error.message.compare(0, path_.size(), path_) == 0 ? error.message : path_ + ": " + error.message;
  // Keeps failure_ non-empty, since failed() reads an empty text as no failure.
  if (failure_.empty()) {
    failure_ = path_ + ": the recording failed";
  }
  // Wakes adds waiting for a slot, so they can return false.
  slotFreed_.notify_all();
}

bool StreamRecorder::failed() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return !failure_.empty();
}

std::string StreamRecorder::failure() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return failure_;
}

bool StreamRecorder::finish() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Only the first call sets the flags; later calls find the thread joined and read the same
    // failure.
    if (!finished_) {
      finished_ = true;
      stopping_ = true;
    }
  }
  frameQueued_.notify_all();
  // Joined after the lock is released, since run needs the mutex to drain the queue.
  if (thread_.joinable()) {
    thread_.join();
  }
  std::lock_guard<std::mutex> lock(mutex_);
  return failure_.empty();
}

RecordingCounts StreamRecorder::counts() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return counts_;
}

}  // namespace brimlet
