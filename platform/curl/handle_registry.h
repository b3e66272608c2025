// The live handles of a stand-in, so that a stale, closed or wrong-kind handle is
// refused instead of being followed into freed memory.
#pragma once

#include <memory>
#include <mutex>
#include <unordered_set>

namespace curl_support {

template <class Kind>
struct RegisteredHandle {
  explicit RegisteredHandle(Kind k) : kind(k) {}
  virtual ~RegisteredHandle() = default;
  const Kind kind;
};

template <class Kind>
class HandleRegistry {
 public:
  using Handle = RegisteredHandle<Kind>;
  enum class Lookup { found, unknown, wrongKind };

  void* enter(std::unique_ptr<Handle> handle) {
    std::lock_guard lock(mutex_);
    return *live_.insert(handle.release()).first;
  }

  template <class T>
  T* find(void* opaque, Kind kind, Lookup* outcome = nullptr) {
    std::lock_guard lock(mutex_);
    auto* h = static_cast<Handle*>(opaque);
    Lookup result = !opaque || !live_.count(h) ? Lookup::unknown
                    : h->kind != kind          ? Lookup::wrongKind
                                               : Lookup::found;
    if (outcome) *outcome = result;
    return result == Lookup::found ? static_cast<T*>(h) : nullptr;
  }

  // Deletes the handle; false when it is not a live one.
  bool close(void* opaque) {
    auto* h = static_cast<Handle*>(opaque);
    {
      std::lock_guard lock(mutex_);
      if (!opaque || !live_.erase(h)) return false;
    }
    delete h;
    return true;
  }

  int count() {
    std::lock_guard lock(mutex_);
    return int(live_.size());
  }

 private:
  std::mutex mutex_;
  std::unordered_set<Handle*> live_;
};

}  // namespace curl_support
