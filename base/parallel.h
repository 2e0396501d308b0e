#pragma once
// The worker threads of a run: how many (--threads, MORSEHOM_THREADS, or the
// cores this process may use), and a parallel-for over numbered tasks.
//
// Standard-library threads, started per parallel step: the steps are few and
// long (a gradient, a sort), so the start-up of a few threads is lost in them,
// and ThreadSanitizer sees every synchronisation (GCC's OpenMP runtime is not
// instrumented and reports races it does not have). A caller writes each
// task's result into a slot of its own and merges the slots in task order, so
// what is written never depends on the number of threads.
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

namespace morsehom {

constexpr unsigned kMaxThreads = 1024;

namespace detail {

// Cores a CPU quota allows: "quota period" (cgroup v2's cpu.max, "max" when
// unlimited), or v1's two numbers; 0 when there is no quota.
inline unsigned quotaCores(long long quota, long long period) {
  if (quota <= 0 || period <= 0) return 0;
  const long long c = (quota + period - 1) / period;
  return static_cast<unsigned>(std::min<long long>(c, kMaxThreads));
}

inline unsigned cpuMaxCores(const std::string& text) {
  std::istringstream in(text);
  std::string quota;
  long long period = 0;
  if (!(in >> quota >> period) || quota == "max") return 0;
  char* end = nullptr;
  const long long q = std::strtoll(quota.c_str(), &end, 10);
  return *end == '\0' ? quotaCores(q, period) : 0;
}

inline std::string fileText(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The CPU quota of this process's cgroup (v2, then v1), 0 when none is set
// (parallel.cpp: it reads files).
unsigned cgroupCores();

}  // namespace detail

// The cores this process may run on: its affinity mask, under its cgroup's
// CPU quota where one is set; at least 1.
inline unsigned availableCores() {
  unsigned n = 0;
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) n = static_cast<unsigned>(CPU_COUNT(&set));
  if (n == 0) n = std::max(1u, std::thread::hardware_concurrency());
  const unsigned quota = detail::cgroupCores();
  if (quota != 0 && quota < n) n = quota;
  return std::min(std::max(n, 1u), kMaxThreads);
}

// A thread count as given on the command line or in MORSEHOM_THREADS: a whole
// number from 1 to kMaxThreads, or false.
inline bool parseThreadCount(const std::string& v, unsigned& out) {
  if (v.empty() || v.size() > 5 || v.find_first_not_of("0123456789") != std::string::npos) return false;
  const unsigned long n = std::strtoul(v.c_str(), nullptr, 10);
  if (n < 1 || n > kMaxThreads) return false;
  out = static_cast<unsigned>(n);
  return true;
}

// The run's thread count; 0 until set, which means availableCores().
inline std::atomic<unsigned>& threadSetting() {
  static std::atomic<unsigned> n{0};
  return n;
}

// When non-zero, the most items a task takes (tests set it small so that
// small inputs run the parallel code paths).
inline std::atomic<std::size_t>& grainCap() {
  static std::atomic<std::size_t> n{0};
  return n;
}

inline std::size_t cappedGrain(std::size_t grain) {
  const std::size_t cap = grainCap().load(std::memory_order_relaxed);
  return cap != 0 && cap < grain ? cap : grain;
}

// A count for the calling thread alone, passed on to the workers of its
// parallel steps (0: none): the library's callers, computing at once, each
// with their own count, never share the run's setting.
inline unsigned& threadLocalCount() {
  thread_local unsigned n = 0;
  return n;
}

inline unsigned threadCount() {
  if (threadLocalCount() != 0) return threadLocalCount();
  const unsigned n = threadSetting().load(std::memory_order_relaxed);
  if (n != 0) return n;
  static const unsigned cores = availableCores();  // read once: it costs a few file reads
  return cores;
}

// Sets the run's thread count: `given` (--threads) when not 0, else
// MORSEHOM_THREADS, else the cores this process may use; false with a
// message when the environment's value is not a thread count.
inline bool resolveThreadCount(unsigned given, unsigned& n, std::string& error) {
  n = given;
  const char* v = std::getenv("MORSEHOM_THREADS");
  if (n == 0 && v != nullptr && *v != '\0' && !parseThreadCount(v, n)) {
    error = "MORSEHOM_THREADS takes a whole number from 1 to " + std::to_string(kMaxThreads) + ", not \"" + v + "\"";
    return false;
  }
  if (n == 0) n = availableCores();
  return true;
}

inline bool setThreadCount(unsigned given, std::string& error) {
  unsigned n = 0;
  if (!resolveThreadCount(given, n, error)) return false;
  threadSetting() = n;
  return true;
}

// Sets the thread count, and optionally the grain cap, for a scope (the
// tests run a path at several counts).
class ThreadCountScope {
 public:
  explicit ThreadCountScope(unsigned n, std::size_t grain = 0)
      : saved_(threadSetting().exchange(n)), savedGrain_(grainCap().exchange(grain)) {}
  ~ThreadCountScope() {
    threadSetting().store(saved_);
    grainCap().store(savedGrain_);
  }
  ThreadCountScope(const ThreadCountScope&) = delete;
  ThreadCountScope& operator=(const ThreadCountScope&) = delete;

 private:
  unsigned saved_;
  std::size_t savedGrain_;
};

// Sets the calling thread's own count for a scope (0: the run's setting).
class ThreadCountForThisThread {
 public:
  explicit ThreadCountForThisThread(unsigned n) : saved_(threadLocalCount()) { threadLocalCount() = n; }
  ~ThreadCountForThisThread() { threadLocalCount() = saved_; }
  ThreadCountForThisThread(const ThreadCountForThisThread&) = delete;
  ThreadCountForThisThread& operator=(const ThreadCountForThisThread&) = delete;

 private:
  unsigned saved_;
};

namespace detail {

// parallelFor's threads, compiled once (parallel.cpp) rather than once per
// task type: run(context, i) for every i in [0, tasks) on `workers` threads.
void runTasks(std::size_t tasks, std::size_t workers, void (*run)(void*, std::size_t), void* context);

}  // namespace detail

// Runs task(i) once for every i in [0, tasks), on up to threadCount() threads
// taking the next task as they finish one; the calling thread is one of them.
// The first exception a task throws is rethrown here once all have stopped
// (the tasks not yet begun are skipped).
template <class Task>
void parallelFor(std::size_t tasks, Task&& task) {
  const std::size_t workers = std::min<std::size_t>(threadCount(), tasks);
  if (workers <= 1) {
    for (std::size_t i = 0; i < tasks; ++i) task(i);
    return;
  }
  using T = std::remove_reference_t<Task>;
  detail::runTasks(
      tasks, workers, [](void* t, std::size_t i) { (*static_cast<T*>(t))(i); },
      const_cast<void*>(static_cast<const void*>(std::addressof(task))));
}

// Splits [0, n) into tasks of about `grain` items (at least 1) and runs
// body(begin, end) on each in parallel.
template <class Body>
void parallelRanges(std::size_t n, std::size_t grain, Body&& body) {
  grain = std::max<std::size_t>(cappedGrain(grain), 1);
  const std::size_t tasks = (n + grain - 1) / grain;
  parallelFor(tasks, [&](std::size_t t) { body(t * grain, std::min(n, (t + 1) * grain)); });
}

// std::is_sorted, by stretches on the threads: a sort can be skipped where
// what it is given arrives in order.
template <class It, class Less>
bool parallelIsSorted(It first, It last, Less less) {
  const std::size_t n = static_cast<std::size_t>(last - first);
  std::atomic<bool> sorted{true};
  parallelRanges(n, std::size_t(1) << 18, [&](std::size_t b, std::size_t e) {
    if (!sorted.load(std::memory_order_relaxed)) return;
    // each stretch also checks the item before it
    if ((b > 0 && less(first[b], first[b - 1])) || !std::is_sorted(first + b, first + e, less)) sorted = false;
  });
  return sorted;
}

namespace parallel_detail {

// How many of the first p items of the stable merge of [l, l + nl) and
// [r, r + nr) come from the left run (a tie goes to the left).
template <class It, class Less>
std::size_t leftShare(It l, std::size_t nl, It r, std::size_t nr, std::size_t p, Less& less) {
  std::size_t lo = p > nr ? p - nr : 0, hi = std::min(p, nl);
  while (lo < hi) {  // the least i whose left item does not come before right item p - i - 1
    const std::size_t i = lo + (hi - lo) / 2;
    if (!less(r[p - i - 1], l[i]))
      lo = i + 1;
    else
      hi = i;
  }
  return lo;
}

}  // namespace parallel_detail

// A stable sort of [first, last) on up to threadCount() threads: runs of at
// least minRun items sorted apiece, then merged in pairs (a merge takes the
// left run's item on a tie), so the order is std::stable_sort's at every
// thread count. Where fewer merges than threads are left, each merge is cut
// into stretches of its output. Takes a buffer of the range's size where it
// runs in parallel.
template <class It, class Less>
void parallelStableSort(It first, It last, Less less, std::size_t minRun = std::size_t(1) << 15) {
  using T = typename std::iterator_traits<It>::value_type;
  const std::size_t n = static_cast<std::size_t>(last - first);
  minRun = std::max<std::size_t>(cappedGrain(minRun), 1);
  std::size_t runs = std::min<std::size_t>(threadCount(), n / minRun);
  if (runs <= 1) {
    std::stable_sort(first, last, less);
    return;
  }
  std::vector<std::size_t> at(runs + 1);
  for (std::size_t r = 0; r <= runs; ++r) at[r] = n * r / runs;
  parallelFor(runs, [&](std::size_t r) { std::stable_sort(first + at[r], first + at[r + 1], less); });
  std::vector<T> buffer(n);
  bool inBuffer = false;
  for (std::size_t width = 1; width < runs; width *= 2) {
    const std::size_t pairs = (runs + 2 * width - 1) / (2 * width);
    // the stretches of each merge: enough for every thread, none shorter than a run
    const std::size_t pieces = std::max<std::size_t>(1, std::min(runs / pairs, n / pairs / minRun));
    parallelFor(pairs * pieces, [&](std::size_t task) {
      const std::size_t p = task / pieces;
      const std::size_t a = at[2 * width * p], b = at[std::min(runs, 2 * width * p + width)],
                        c = at[std::min(runs, 2 * width * (p + 1))];
      const std::size_t k = task % pieces, m = c - a, p0 = m * k / pieces, p1 = m * (k + 1) / pieces;
      const auto piece = [&](auto src, auto dst) {
        const std::size_t i0 = parallel_detail::leftShare(src + a, b - a, src + b, c - b, p0, less),
                          i1 = parallel_detail::leftShare(src + a, b - a, src + b, c - b, p1, less);
        std::merge(std::make_move_iterator(src + a + i0), std::make_move_iterator(src + a + i1),
                   std::make_move_iterator(src + b + (p0 - i0)), std::make_move_iterator(src + b + (p1 - i1)),
                   dst + a + p0, less);
      };
      if (inBuffer)
        piece(buffer.begin(), first);
      else
        piece(first, buffer.begin());
    });
    inBuffer = !inBuffer;
  }
  if (inBuffer)
    parallelRanges(n, std::max<std::size_t>(minRun, n / runs + 1), [&](std::size_t b, std::size_t e) {
      std::move(buffer.begin() + b, buffer.begin() + e, first + b);
    });
}

}  // namespace morsehom
