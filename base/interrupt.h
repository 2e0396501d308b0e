#pragma once
// A long computation asked to stop from outside (the library's callers: a
// Ctrl-C in Python). The caller lends a flag to its thread for the length of
// a call; the loops that may run for seconds pass interruptPoint() once per
// column or cell, which throws InterruptRequested soon after the flag is set.
// Without a lent flag a point costs a counter and a test.
#include <atomic>
#include <cstdint>
#include <stdexcept>

namespace morsehom {

class InterruptRequested : public std::runtime_error {
 public:
  InterruptRequested() : std::runtime_error("interrupted") {}
};

namespace detail {
inline thread_local const std::atomic<bool>* lentInterruptFlag = nullptr;
inline thread_local std::uint32_t interruptCountdown = 0;
}  // namespace detail

// Looks at the flag every 4096 points: a point is one step of a loop.
inline void interruptPoint() {
  if ((++detail::interruptCountdown & 4095u) != 0) return;
  const std::atomic<bool>* f = detail::lentInterruptFlag;
  if (f != nullptr && f->load(std::memory_order_relaxed)) throw InterruptRequested();
}

// Lends a flag to this thread while in scope.
class LentInterruptFlag {
 public:
  explicit LentInterruptFlag(const std::atomic<bool>* flag) : saved_(detail::lentInterruptFlag) {
    detail::lentInterruptFlag = flag;
  }
  ~LentInterruptFlag() { detail::lentInterruptFlag = saved_; }
  LentInterruptFlag(const LentInterruptFlag&) = delete;
  LentInterruptFlag& operator=(const LentInterruptFlag&) = delete;

 private:
  const std::atomic<bool>* saved_;
};

}  // namespace morsehom
