/*
 * Reads Linux's /proc and cgroup files afresh on each call, so the budget sees current figures.
 * Unreadable files never throw: they give 0, which means nothing mapped in one result and no known
 * limit in the other.
 */
#include "base/memory_budget.h"

#include <fstream>
#include <string>

namespace morsehom {
namespace detail {

namespace {

// The first number in a file, or 0 when there is none ("max" included).
std::uint64_t firstNumberIn(const std::string& path) {
  std::ifstream in(path);
  std::uint64_t v = 0;
  if (!(in >> v)) return 0;
  return v;
}

}  // namespace

std::uint64_t mappedBytes() {
  std::ifstream in("/proc/self/statm");
  std::uint64_t pages = 0;
  // The first field of statm is the total mapped size, counted in pages.
  if (!(in >> pages)) return 0;
  const long size = sysconf(_SC_PAGE_SIZE);
  return size > 0 ? pages * static_cast<std::uint64_t>(size) : 0;
}

std::uint64_t cgroupRoom() {
  std::string v2 = "/sys/fs/cgroup", v1 = "/sys/fs/cgroup/memory";
  std::ifstream self("/proc/self/cgroup");
  for (std::string line; std::getline(self, line);) {
    if (line.compare(0, 3, "0::") == 0) v2 += line.substr(3);
    // A line "4:memory:/a" adds "/a": the 8 skipped characters are ":memory:".
    const std::size_t at = line.find(":memory:");
    if (at != std::string::npos) v1 += line.substr(at + 8);
  }
  struct Where {
    std::string limit, usage;
  };
  const Where where[] = {{v2 + "/memory.max", v2 + "/memory.current"},
                         {"/sys/fs/cgroup/memory.max", "/sys/fs/cgroup/memory.current"},
                         {v1 + "/memory.limit_in_bytes", v1 + "/memory.usage_in_bytes"},
                         {"/sys/fs/cgroup/memory/memory.limit_in_bytes",
                          "/sys/fs/cgroup/memory/memory.usage_in_bytes"}};
  // The first finite limit decides; the process's own group is tried before the mount's root.
  for (const Where& w : where) {
    const std::uint64_t limit = firstNumberIn(w.limit);
    // version 1 says "no limit" with a number near 2^63
    if (limit == 0 || limit >= (std::uint64_t(1) << 62)) continue;
    const std::uint64_t used = firstNumberIn(w.usage);
    // With limit and usage both 100 this gives 1, since leastOf takes 0 as unlimited.
    return limit > used ? limit - used : 1;
  }
  return 0;
}

}  // namespace detail
}  // namespace morsehom
