#include "matcher/helper_thread.h"

#include <exception>
#include <new>
#include <utility>

namespace brimlet {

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
    busy_ = true;
  }
  changed_.notify_all();
}

void HelperThread::finish() noexcept {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return !busy_; });
}

void HelperThread::run() noexcept {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return busy_ || stopping_; });
    if (busy_) {
      const Job job = job_;
      void* context = context_;
      lock.unlock();
      job(context);
      lock.lock();
      busy_ = false;
      changed_.notify_all();
    } else {
      return;
    }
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
