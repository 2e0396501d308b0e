/*
 * Reads the cgroup's CPU quota as a core count, and runs numbered tasks on threads started for
 * each call. Workers draw indices from one shared counter until it runs out or a task throws.
 */
#include "base/parallel.h"

#include <exception>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace morsehom {
namespace detail {

unsigned cgroupCores() {
  std::string v2 = "/sys/fs/cgroup", v1 = "/sys/fs/cgroup/cpu";
  std::ifstream self("/proc/self/cgroup");
  for (std::string line; std::getline(self, line);) {
    if (line.compare(0, 3, "0::") == 0) v2 += line.substr(3);
    const std::size_t at = line.find(":cpu,cpuacct:");
    // 13 is the length of ":cpu,cpuacct:", so "4:cpu,cpuacct:/a" appends "/a".
    if (at != std::string::npos) v1 += line.substr(at + 13);
  }
  // A missing or unlimited cpu.max gives 0, which moves on to the next directory.
  for (const std::string& dir : {v2, std::string("/sys/fs/cgroup")}) {
    const unsigned c = cpuMaxCores(fileText(dir + "/cpu.max"));
    if (c != 0) return c;
  }
  for (const std::string& dir : {v1, std::string("/sys/fs/cgroup/cpu")}) {
    long long quota = 0, period = 0;
    std::ifstream q(dir + "/cpu.cfs_quota_us"), p(dir + "/cpu.cfs_period_us");
    if ((q >> quota) && (p >> period) && quotaCores(quota, period) != 0) return quotaCores(quota, period);
  }
  return 0;
}

// workers must be at least 1, or workers - 1 wraps around.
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
    // Read here because a new thread's own thread_local count starts at 0.
    const unsigned own = threadLocalCount();
    for (std::size_t w = 1; w < workers; ++w)
      pool.emplace_back([&work, own] {
        threadLocalCount() = own;
        work();
      });
  } catch (...) {  // no thread to be had: the ones started and this one do the work
  }
  work();
  // Joining comes before the rethrow: the workers use this frame's locals, and first is then read
  // without the lock.
  for (std::thread& t : pool) t.join();
  if (first) std::rethrow_exception(first);
}

}  // namespace detail
}  // namespace morsehom
