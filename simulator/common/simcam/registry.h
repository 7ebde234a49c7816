// The live contexts of one stand-in library, and the guard every operation
// of both stand-ins runs in.  A handle given to a caller is a name, not an
// address: every operation looks it up here before touching anything, so a
// destroyed, made-up or other library's handle is refused with an error code
// instead of being dereferenced, in every build.  Names are never reused, so
// a handle destroyed long ago cannot come back to life as a new context.  A
// lookup hands out shared ownership: a context destroyed while another
// thread is still inside a call on it (a misuse) lives until that call
// returns.
#ifndef SIMCAM_REGISTRY_H
#define SIMCAM_REGISTRY_H

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <utility>

namespace simcam {

// The codes a stand-in answers with when a handle, or the call itself, goes
// wrong; each library has its own numbers.
template <typename Error>
struct GuardCodes {
  Error ok;
  Error nullContext;     // a null handle
  Error unknownContext;  // a handle that is not a live one
  Error outOfMemory;     // std::bad_alloc inside the call
  Error internal;        // any other exception inside the call
};

// Runs `operation` and returns its code: nothing may unwind into the JVM
// that calls the stand-ins.
template <typename Error, typename Operation>
Error guarded(const GuardCodes<Error>& codes, Operation&& operation) noexcept {
  try {
    return operation();
  } catch (const std::bad_alloc&) {
    return codes.outOfMemory;
  } catch (...) {
    return codes.internal;
  }
}

template <typename Context>
class HandleRegistry {
 public:
  // `tag` goes into the top bits of every handle, so the libraries' handles
  // never collide, and nothing below it looks like an address a caller could
  // have made up by accident.
  explicit HandleRegistry(uint64_t tag) : next_(tag << 44) {}
  HandleRegistry(const HandleRegistry&) = delete;
  HandleRegistry& operator=(const HandleRegistry&) = delete;

  // Registers `context` and returns its handle.
  template <typename Handle>
  Handle add(std::shared_ptr<Context> context) {
    std::lock_guard<std::mutex> lock(mutex_);
    next_ += 16;
    live_.emplace(next_, std::move(context));
    return reinterpret_cast<Handle>(static_cast<uintptr_t>(next_));
  }

  // The context behind `handle`, or null when it is not a live one.
  template <typename Handle>
  std::shared_ptr<Context> find(Handle handle) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = live_.find(key(handle));
    return found == live_.end() ? nullptr : found->second;
  }

  // Takes `handle` out of the live ones; its context, or null if it was not live.
  template <typename Handle>
  std::shared_ptr<Context> remove(Handle handle) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = live_.find(key(handle));
    if (found == live_.end()) return nullptr;
    std::shared_ptr<Context> context = std::move(found->second);
    live_.erase(found);
    return context;
  }

  // The live context behind `handle` into `out`, or the code refusing it.
  template <typename Handle, typename Error>
  Error lookUp(Handle handle, std::shared_ptr<Context>& out, const GuardCodes<Error>& codes) const {
    if (handle == nullptr) return codes.nullContext;
    out = find(handle);
    return out == nullptr ? codes.unknownContext : codes.ok;
  }

  // Runs `action(context)` on the live context behind `handle` while no
  // other thread can destroy it; false if `handle` is not live.
  template <typename Handle, typename Action>
  bool withLive(Handle handle, Action&& action) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = live_.find(key(handle));
    if (found == live_.end()) return false;
    action(*found->second);
    return true;
  }

 private:
  template <typename Handle>
  static uint64_t key(Handle handle) {
    return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(handle));
  }

  static_assert(sizeof(uintptr_t) >= sizeof(uint64_t), "handles carry 64-bit names");
  mutable std::mutex mutex_;
  uint64_t next_;
  std::map<uint64_t, std::shared_ptr<Context>> live_;
};

}  // namespace simcam

#endif
