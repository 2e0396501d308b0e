#pragma once
// The boundaries of the reduction's next batch of columns, made and sorted
// by worker threads while the calling thread finishes the batch before (its
// serial part, which reads none of what they write); the caller then takes
// a share of what is left. Each worker has a boundary maker of its own
// (BoundaryPerTask::make), and every column is made by exactly one of them,
// so the columns are those the batch would have made itself.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace morsehom {

template <class Index, class Maker>
class BoundariesAhead {
 public:
  BoundariesAhead() = default;
  BoundariesAhead(const BoundariesAhead&) = delete;
  BoundariesAhead& operator=(const BoundariesAhead&) = delete;
  ~BoundariesAhead() { join(); }

  // Column s of out: the sorted boundary of cells[s], or empty where
  // skip[s] (a cleared column); on `workers` threads from now.
  void start(const Maker& maker, const Index* cells, std::vector<std::uint8_t> skip,
             std::vector<std::vector<Index>>& out, unsigned workers) {
    maker_ = &maker;
    cells_ = cells;
    skip_ = std::move(skip);
    out_ = &out;
    out.resize(skip_.size());
    next_.store(0, std::memory_order_relaxed);
    for (unsigned w = 0; w < workers; ++w) {
      try {
        threads_.emplace_back([this] { work(); });
      } catch (const std::system_error&) {  // no thread to be had: finish() makes the rest
        break;
      }
    }
  }

  // Makes what no worker has taken, waits for the workers, and rethrows the
  // first failure of any.
  void finish() {
    work();
    join();
    if (failed_) std::rethrow_exception(std::exchange(failed_, nullptr));
  }

 private:
  static constexpr std::size_t kChunk = 64;
  const Maker* maker_ = nullptr;
  const Index* cells_ = nullptr;
  std::vector<std::uint8_t> skip_;
  std::vector<std::vector<Index>>* out_ = nullptr;
  std::atomic<std::size_t> next_{0};
  std::vector<std::thread> threads_;
  std::exception_ptr failed_;
  std::atomic<bool> failing_{false};

  void work() {
    try {
      auto task = maker_->make();
      for (;;) {
        const std::size_t from = next_.fetch_add(kChunk, std::memory_order_relaxed);
        if (from >= skip_.size() || failing_.load(std::memory_order_relaxed)) return;
        const std::size_t to = std::min(skip_.size(), from + kChunk);
        for (std::size_t s = from; s < to; ++s) {
          std::vector<Index>& c = (*out_)[s];
          c.clear();
          if (skip_[s]) continue;
          task(cells_[s], c);
          std::sort(c.begin(), c.end());
        }
      }
    } catch (...) {  // out of memory: rethrown by finish()
      if (!failing_.exchange(true)) failed_ = std::current_exception();
    }
  }

  void join() {
    for (std::thread& t : threads_) t.join();
    threads_.clear();
  }
};

}  // namespace morsehom
