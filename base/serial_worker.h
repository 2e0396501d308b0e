#pragma once
// One thread kept for a run of jobs handed to it one at a time, each waited
// for before the next: a loop that makes its next buffers while it works on
// the last. One thread for all of them, not one per job, so that what the
// jobs allocate comes from one heap of the allocator's every time, rather
// than spread over a new per-thread arena each time.
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

namespace morsehom {

class SerialWorker {
 public:
  SerialWorker() : thread_([this] { loop(); }) {}
  // Waits for the job under way, if any.
  ~SerialWorker() {
    {
      const std::lock_guard<std::mutex> lock(m_);
      stop_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }
  SerialWorker(const SerialWorker&) = delete;
  SerialWorker& operator=(const SerialWorker&) = delete;

  // Begins job on the worker; the one before must have been waited for.
  void start(std::function<void()> job) {
    {
      const std::lock_guard<std::mutex> lock(m_);
      job_ = std::move(job);
      queued_ = true;
      done_ = false;
    }
    cv_.notify_all();
  }

  // Until the job begun last is done; rethrows what it threw.
  void wait() {
    std::unique_lock<std::mutex> lock(m_);
    cv_.wait(lock, [this] { return done_; });
    if (fault_) std::rethrow_exception(std::exchange(fault_, nullptr));
  }

 private:
  void loop() {
    std::unique_lock<std::mutex> lock(m_);
    for (;;) {
      cv_.wait(lock, [this] { return queued_ || stop_; });
      if (!queued_) return;
      std::function<void()> job = std::move(job_);
      queued_ = false;
      lock.unlock();
      std::exception_ptr fault;
      try {
        job();
      } catch (...) {
        fault = std::current_exception();
      }
      job = nullptr;  // what it holds goes on this thread
      lock.lock();
      fault_ = fault;
      done_ = true;
      cv_.notify_all();
    }
  }

  std::mutex m_;
  std::condition_variable cv_;
  std::function<void()> job_;
  std::exception_ptr fault_;
  bool queued_ = false, done_ = true, stop_ = false;
  std::thread thread_;  // last: begun once the rest is
};

}  // namespace morsehom
