#pragma once
// The result files a fast path writes must not depend on how many threads
// made them: runs a path at 1, 2 and 4 threads and compares the bytes.
#include <gtest/gtest.h>

#include "base/parallel.h"
#include "support/pipeline.h"

namespace reftest {

constexpr unsigned kThreadCounts[] = {1, 2, 4};
// Items per task in these runs: small inputs split into several tasks.
constexpr std::size_t kSmallGrain = 8;

// run() makes a diagram; at every thread count it must write the same files.
template <class BT, class Run>
::testing::AssertionResult sameFilesAtEveryThreadCount(Run run) {
  morsehom::Diagram<BT> first;
  for (unsigned n : kThreadCounts) {
    morsehom::ThreadCountScope scope(n, kSmallGrain);
    if (n == kThreadCounts[0]) {
      first = run();
      continue;
    }
    const ::testing::AssertionResult same = sameFiles(first, run());
    if (!same) return ::testing::AssertionFailure() << n << " threads:" << same.message();
  }
  return ::testing::AssertionSuccess();
}

}  // namespace reftest
