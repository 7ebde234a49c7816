#include "matcher/helper_thread.h"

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

}  // namespace brimlet
