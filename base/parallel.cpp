#include "base/parallel.h"

#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace morsehom {
namespace detail {

void runTasks(std::size_t tasks, std::size_t workers, void (*run)(void*, std::size_t), void* context) {
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  std::exception_ptr first;
  std::mutex firstLock;
  auto work = [&] {
    for (std::size_t i; !failed.load(std::memory_order_relaxed) && (i = next.fetch_add(1)) < tasks;) {
      try {
        run(context, i);
      } catch (...) {
        std::lock_guard<std::mutex> hold(firstLock);
        if (!first) first = std::current_exception();
        failed = true;
      }
    }
  };
  std::vector<std::thread> pool;
  pool.reserve(workers - 1);
  try {
    const unsigned own = threadLocalCount();
    for (std::size_t w = 1; w < workers; ++w)
      pool.emplace_back([&work, own] {
        threadLocalCount() = own;
        work();
      });
  } catch (...) {  // no thread to be had: the ones started and this one do the work
  }
  work();
  for (std::thread& t : pool) t.join();
  if (first) std::rethrow_exception(first);
}

}  // namespace detail
}  // namespace morsehom
