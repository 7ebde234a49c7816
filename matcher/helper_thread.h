#ifndef BRIMLET_MATCHER_HELPER_THREAD_H
#define BRIMLET_MATCHER_HELPER_THREAD_H

#include <atomic>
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
  friend class HelperPool;

  void run() noexcept;

  std::mutex mutex_;
  std::condition_variable changed_;
  Job job_ = nullptr;
  void* context_ = nullptr;
  std::atomic<bool> busy_{false};  // written under mutex_, read by a spinning side without it
  bool stopping_ = false;
  HelperThread* nextIdle_ = nullptr;  // the pool's list of parked helpers
  std::thread thread_;
};

// Helper threads shared by matchers: a match borrows a parked helper for its
// duration and gives it back, and a helper is started only when none is
// idle.  So a process holds as many helpers as it ever ran matches at once,
// however many matchers it made or left unclosed.  Lending and returning
// allocate nothing.
class HelperPool {
 public:
  // A borrowed helper, given back when this goes; empty when none could be
  // had (the match then runs on its own thread).
  class Lease {
   public:
    Lease() noexcept = default;
    ~Lease();
    Lease(Lease&& other) noexcept;
    Lease& operator=(Lease&& other) noexcept;
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;

    explicit operator bool() const noexcept { return helper_ != nullptr; }
    HelperThread* operator->() const noexcept { return helper_; }

   private:
    friend class HelperPool;
    Lease(HelperPool* pool, HelperThread* helper) noexcept : pool_(pool), helper_(helper) {}
    void giveBack() noexcept;

    HelperPool* pool_ = nullptr;
    HelperThread* helper_ = nullptr;
  };

  HelperPool() = default;
  // Stops and joins the helpers; every lease must have been given back.
  ~HelperPool();
  HelperPool(const HelperPool&) = delete;
  HelperPool& operator=(const HelperPool&) = delete;

  // An idle helper, or a new one; empty when a new one cannot be started
  // (std::system_error, std::bad_alloc).
  Lease lend() noexcept;
  // Helpers started so far.
  int started() const noexcept;

 private:
  mutable std::mutex mutex_;
  HelperThread* idle_ = nullptr;
  int started_ = 0;
};

// The pool of every matcher that is not given one: made at its first use and
// never destroyed, its helpers parked until the process ends.  A destructor
// run by exit() could stop a helper that another thread's match still uses.
HelperPool& sharedHelperPool() noexcept;

}  // namespace brimlet

#endif
