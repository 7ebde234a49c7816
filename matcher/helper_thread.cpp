#include "matcher/helper_thread.h"

#include <chrono>
#include <exception>
#include <new>
#include <utility>

namespace brimlet {

namespace {

// A match hands its helper a dozen stages in quick succession, each waited
// for: blocking and waking a thread for every one costs more than the waits
// themselves (a wake-up takes tens of microseconds, more in a virtual
// machine).  So each side first watches the flag this long, then blocks.
constexpr auto spinLimit = std::chrono::microseconds(50);

inline void pauseBriefly() noexcept {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

// Until ready() holds or spinLimit has passed; whether it holds.
template <typename Ready>
bool spinUntil(Ready ready) noexcept {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 1;; ++i) {
    if (ready()) {
      return true;
    }
    pauseBriefly();
    if (i % 64 == 0 && std::chrono::steady_clock::now() - start > spinLimit) {
      return ready();
    }
  }
}

}  // namespace

HelperThread::HelperThread() : thread_([this] { run(); }) {}

HelperThread::~HelperThread() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

// A std::mutex lock can only fail on a broken mutex; the job itself cannot
// throw, so nothing here does.
void HelperThread::start(Job job, void* context) noexcept {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    job_ = job;
    context_ = context;
    busy_.store(true, std::memory_order_release);
  }
  // Wakes nothing (and makes no system call) while the helper is spinning.
  changed_.notify_all();
}

void HelperThread::finish() noexcept {
  spinUntil([this] { return !busy_.load(std::memory_order_acquire); });
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return !busy_.load(std::memory_order_relaxed); });
}

void HelperThread::run() noexcept {
  for (;;) {
    spinUntil([this] { return busy_.load(std::memory_order_acquire); });
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return busy_.load(std::memory_order_relaxed) || stopping_; });
    if (!busy_.load(std::memory_order_relaxed)) {
      return;
    }
    const Job job = job_;
    void* context = context_;
    lock.unlock();
    job(context);
    lock.lock();
    busy_.store(false, std::memory_order_release);
    lock.unlock();
    changed_.notify_all();
  }
}

HelperPool::Lease::~Lease() { giveBack(); }

HelperPool::Lease::Lease(Lease&& other) noexcept
    : pool_(std::exchange(other.pool_, nullptr)), helper_(std::exchange(other.helper_, nullptr)) {}

HelperPool::Lease& HelperPool::Lease::operator=(Lease&& other) noexcept {
  if (this != &other) {
    giveBack();
    pool_ = std::exchange(other.pool_, nullptr);
    helper_ = std::exchange(other.helper_, nullptr);
  }
  return *this;
}

void HelperPool::Lease::giveBack() noexcept {
  if (helper_ != nullptr) {
    std::lock_guard<std::mutex> lock(pool_->mutex_);
    helper_->nextIdle_ = pool_->idle_;
    pool_->idle_ = helper_;
    helper_ = nullptr;
  }
}

HelperPool::~HelperPool() {
  while (idle_ != nullptr) {
    delete std::exchange(idle_, idle_->nextIdle_);
  }
}

HelperPool::Lease HelperPool::lend() noexcept {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (idle_ != nullptr) {
      HelperThread* helper = std::exchange(idle_, idle_->nextIdle_);
      return Lease(this, helper);
    }
  }
  // Started outside the lock: other matches keep borrowing meanwhile.
  HelperThread* helper = nullptr;
  try {
    helper = new HelperThread;
  } catch (const std::exception&) {
    // No thread (std::system_error) or no memory for one: the match runs
    // alone and gives the same result.
    return Lease();
  }
  std::lock_guard<std::mutex> lock(mutex_);
  ++started_;
  return Lease(this, helper);
}

int HelperPool::started() const noexcept {
  std::lock_guard<std::mutex> lock(mutex_);
  return started_;
}

HelperPool& sharedHelperPool() noexcept {
  // In static storage, built in place and never destroyed: no allocation
  // that could fail, and no destructor for exit() to run.
  alignas(HelperPool) static unsigned char storage[sizeof(HelperPool)];
  static HelperPool* const pool = new (storage) HelperPool;
  return *pool;
}

}  // namespace brimlet
