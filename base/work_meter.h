#pragma once
// How far the stage under way has gone, for the live line (progress.h):
// a stage names itself and its amount of work (WorkStage, one per stage, on
// the thread that runs it), and the loops doing the work count what they
// finished (countWork, from any thread). Nothing listens unless a live line
// is on: then a count is a relaxed atomic add, and otherwise a relaxed load
// of one flag; loops count a block or a few thousand items at a time.
#include <atomic>
#include <cstdint>

namespace morsehom {

// What the live line takes stages from; the one that is on registers itself.
class WorkSink {
 public:
  virtual void beginWork(const char* name, std::uint64_t total, const char* unit) = 0;
  virtual void endWork() = 0;

 protected:
  ~WorkSink() = default;
};

namespace work_detail {
inline std::atomic<WorkSink*> sink{nullptr};
inline std::atomic<bool> counting{false};
inline std::atomic<std::uint64_t> done{0};
}  // namespace work_detail

// n more items of the stage under way are finished.
inline void countWork(std::uint64_t n) {
  if (work_detail::counting.load(std::memory_order_relaxed))
    work_detail::done.fetch_add(n, std::memory_order_relaxed);
}

// Item i of a serial loop is under way: counted every 256 items (each is
// a column's reduction or a union-find step: the test is all it costs).
inline void countWorkAt(std::uint64_t i) {
  if ((i & 255) == 0 && work_detail::counting.load(std::memory_order_relaxed))
    work_detail::done.store(i, std::memory_order_relaxed);
}

// Items counted one at a time by a loop, passed on 4096 at a time.
class WorkTally {
 public:
  WorkTally() = default;
  ~WorkTally() { countWork(n_); }
  WorkTally(const WorkTally&) = delete;
  WorkTally& operator=(const WorkTally&) = delete;
  void operator++() {
    if (++n_ == 4096) {
      countWork(n_);
      n_ = 0;
    }
  }

 private:
  std::uint64_t n_ = 0;
};

// A stage of `total` items (its unit a plural noun) while alive. Stages
// nest: the inner one is shown while it runs, and the outer one then goes on.
class WorkStage {
 public:
  WorkStage(const char* name, std::uint64_t total, const char* unit = "cells")
      : sink_(work_detail::sink.load(std::memory_order_acquire)) {
    if (sink_ != nullptr) sink_->beginWork(name, total, unit);
  }
  ~WorkStage() {
    if (sink_ != nullptr) sink_->endWork();
  }
  WorkStage(const WorkStage&) = delete;
  WorkStage& operator=(const WorkStage&) = delete;

 private:
  WorkSink* sink_;
};

}  // namespace morsehom
