#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/parallel.h"
#include "base/prefault.h"
#include "base/radix_sort.h"

using namespace morsehom;

TEST(ThreadCount, WhatTheCommandLineAndEnvironmentMayGive) {
  struct Case {
    const char* text;
    bool ok;
    unsigned n;
  };
  const Case cases[] = {{"1", true, 1},     {"8", true, 8},     {"1024", true, 1024}, {"0", false, 0},
                        {"1025", false, 0}, {"", false, 0},     {"-1", false, 0},     {"+2", false, 0},
                        {"2x", false, 0},   {" 2", false, 0},   {"4294967297", false, 0}};
  for (const Case& c : cases) {
    unsigned n = 0;
    EXPECT_EQ(parseThreadCount(c.text, n), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(n, c.n) << c.text;
    }
  }
}

// cgroup v2 writes "quota period" or "max period"; a quota of 1.5 cores lets
// two threads run.
TEST(ThreadCount, CpuQuotas) {
  const std::pair<const char*, unsigned> cases[] = {
      {"max 100000\n", 0}, {"200000 100000\n", 2}, {"150000 100000", 2}, {"50000 100000", 1},
      {"", 0},             {"junk", 0},            {"100000x 100000", 0}, {"-1 100000", 0}};
  for (const auto& c : cases) EXPECT_EQ(detail::cpuMaxCores(c.first), c.second) << c.first;
  EXPECT_EQ(detail::quotaCores(-1, 100000), 0u);  // cgroup v1: no quota
  EXPECT_EQ(detail::quotaCores(400000, 100000), 4u);
  const unsigned cores = availableCores();
  EXPECT_GE(cores, 1u);
  EXPECT_LE(cores, kMaxThreads);
}

TEST(ParallelFor, EveryTaskOnceAtEveryThreadCount) {
  for (unsigned threads : {1u, 2u, 3u, 8u}) {
    ThreadCountScope scope(threads);
    EXPECT_EQ(threadCount(), threads);
    for (std::size_t tasks : {0u, 1u, 2u, 7u, 100u}) {
      std::vector<std::atomic<int>> runs(tasks);
      parallelFor(tasks, [&](std::size_t i) { runs[i].fetch_add(1); });
      for (std::size_t i = 0; i < tasks; ++i) EXPECT_EQ(runs[i].load(), 1) << threads << " threads, task " << i;
    }
    std::vector<int> seen(1000, 0);
    parallelRanges(seen.size(), 7, [&](std::size_t b, std::size_t e) {
      for (std::size_t i = b; i < e; ++i) ++seen[i];
    });
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), 1000);
  }
}

// A caller's own count holds for it and the workers it starts, whatever the
// run's setting or another caller's own count; without one, the setting.
TEST(ThreadCount, ACallersOwnCountReachesItsWorkersOnly) {
  ThreadCountScope setting(2);
  auto seenBy = [](unsigned own, std::vector<unsigned>& seen) {
    ThreadCountForThisThread scope(own);
    std::vector<unsigned> counts(16, 0);
    parallelFor(counts.size(), [&](std::size_t i) { counts[i] = threadCount(); });
    seen = counts;
  };
  std::vector<unsigned> three, five, none;
  std::thread a(seenBy, 3u, std::ref(three)), b(seenBy, 5u, std::ref(five)), c(seenBy, 0u, std::ref(none));
  a.join();
  b.join();
  c.join();
  EXPECT_EQ(three, std::vector<unsigned>(16, 3));
  EXPECT_EQ(five, std::vector<unsigned>(16, 5));
  EXPECT_EQ(none, std::vector<unsigned>(16, 2));
  EXPECT_EQ(threadCount(), 2u);
}

// A task that throws: the caller gets the exception, after every thread stopped.
TEST(ParallelFor, AnExceptionReachesTheCaller) {
  for (unsigned threads : {1u, 4u}) {
    ThreadCountScope scope(threads);
    EXPECT_THROW(parallelFor(50, [](std::size_t i) {
                   if (i == 13) throw std::runtime_error("task 13");
                 }),
                 std::runtime_error);
  }
}

// Many ties, and a payload that tells equal keys apart: the order must be
// std::stable_sort's, whatever the run count and however the runs fall.
TEST(ParallelStableSort, StableSortsOrderAtEveryThreadCount) {
  std::mt19937 rng(17);
  using Item = std::pair<int, int>;
  const auto byKey = [](const Item& a, const Item& b) { return a.first < b.first; };
  for (std::size_t n : {0u, 1u, 5u, 64u, 1000u, 4097u}) {
    std::vector<Item> items(n);
    for (std::size_t i = 0; i < n; ++i) items[i] = {static_cast<int>(rng() % 9), static_cast<int>(i)};
    std::vector<Item> want = items;
    std::stable_sort(want.begin(), want.end(), byKey);
    for (unsigned threads : {1u, 2u, 3u, 4u, 7u})
      for (std::size_t minRun : {1u, 16u, 300u}) {
        ThreadCountScope scope(threads);
        std::vector<Item> got = items;
        parallelStableSort(got.begin(), got.end(), byKey, minRun);
        EXPECT_EQ(got, want) << n << " items, " << threads << " threads, runs of " << minRun;
      }
  }
}

// The radix sort skips the bytes no two keys differ in and cuts the items
// into a run per task: keys that differ only in a high byte, only in a low
// one, in every byte, or not at all, with a payload that tells ties apart,
// must come out in std::stable_sort's order at every thread count and grain.
TEST(RadixSort, StableSortsOrderAtEveryThreadCount) {
  struct Item {
    std::uint64_t key;
    std::uint32_t at;
  };
  struct Case {
    const char* what;
    std::uint64_t mask, base;  // key = base + (random & mask)
  };
  const Case cases[] = {
      {"one key", 0, 42},
      {"low byte only, many ties", 0x7, 0},
      {"a high byte only", 0x0300000000000000ull, 0x10},
      {"bytes 1 and 5", 0x0000ff000000ff00ull, 0},
      {"every byte", ~0ull, 0},
  };
  std::mt19937_64 rng(23);
  for (const Case& c : cases)
    for (std::size_t n : {0u, 1u, 2u, 100u, 5000u}) {
      std::vector<Item> items(n);
      for (std::size_t i = 0; i < n; ++i) items[i] = {c.base + (rng() & c.mask), static_cast<std::uint32_t>(i)};
      std::vector<Item> want = items;
      std::stable_sort(want.begin(), want.end(), [](const Item& a, const Item& b) { return a.key < b.key; });
      for (unsigned threads : {1u, 2u, 3u, 7u})
        for (std::size_t grain : {std::size_t(0), std::size_t(1), std::size_t(64)}) {
          ThreadCountScope scope(threads, grain);
          std::vector<Item> got = items;
          radixSortByKey(got);
          bool same = true;
          for (std::size_t i = 0; i < n; ++i) same = same && got[i].key == want[i].key && got[i].at == want[i].at;
          EXPECT_TRUE(same) << c.what << ", " << n << " items, " << threads << " threads, grain " << grain;
        }
    }
}

// Faulting an array's pages in on the threads changes none of its bytes,
// and the prefaulted assign and resize give what assign and resize give,
// above the size where the threads take part and below it, on a vector that
// had room already and on one that had not.
TEST(Prefault, LeavesTheBytesAsTheyWere) {
  const std::size_t big = kPrefaultBytes / sizeof(std::uint32_t) + 12345;
  for (unsigned threads : {1u, 4u}) {
    ThreadCountScope scope(threads);
    std::vector<std::uint32_t> held(big);
    for (std::size_t i = 0; i < big; ++i) held[i] = static_cast<std::uint32_t>(i * 2654435761u);
    const std::vector<std::uint32_t> copy = held;
    prefaultOnThreads(held.data() + 1, (big - 1) * sizeof(std::uint32_t) - 3);  // ends inside pages
    EXPECT_EQ(held, copy) << threads << " threads";
    for (std::size_t n : {std::size_t(0), std::size_t(5), big}) {
      std::vector<std::uint32_t> a, b = copy;
      assignPrefaulted(a, n, 7u);
      assignPrefaulted(b, n, 7u);
      EXPECT_EQ(a, std::vector<std::uint32_t>(n, 7u)) << threads << " threads, " << n;
      EXPECT_EQ(b, a) << threads << " threads, " << n;
      std::vector<std::uint32_t> c(3, 9u), want = c;
      resizePrefaulted(c, n);
      want.resize(n);
      EXPECT_EQ(c, want) << threads << " threads, " << n;
    }
  }
}
