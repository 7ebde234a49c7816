#ifndef BRIMLET_MATCHER_HELPER_THREAD_H
#define BRIMLET_MATCHER_HELPER_THREAD_H

#include <condition_variable>
#include <mutex>
#include <thread>

namespace brimlet {

// One persistent worker that runs a job handed to it while the owner does
// other work, without allocating per job: the thread is started once.
class HelperThread {
 public:
  using Job = void (*)(void* context) noexcept;

  HelperThread();  // throws std::system_error when no thread can be started
  ~HelperThread();
  HelperThread(const HelperThread&) = delete;
  HelperThread& operator=(const HelperThread&) = delete;

  // Starts job(context) on the worker; call finish() before the next start.
  void start(Job job, void* context) noexcept;
  // Waits for the job started last.
  void finish() noexcept;

 private:
  void run() noexcept;

  std::mutex mutex_;
  std::condition_variable changed_;
  Job job_ = nullptr;
  void* context_ = nullptr;
  bool busy_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace brimlet

#endif
