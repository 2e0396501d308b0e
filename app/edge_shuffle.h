#pragma once
// The random edge-shuffle experiment: n abstract vertices, the possible edges
// added one by one in a random order with rising births until some vertex is
// joined to all others (so the result is a cone), then the flag complex, the
// alternation engine and the intervals.
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iostream>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "base/combinatorics.h"
#include "base/memory_budget.h"
#include "morse/engine.h"
#include "persistence/persistence.h"
#include "rips/rips_complex.h"

namespace morsehom {

// False, with nothing built and no file written, when the n(n-1)/2 pair ranks
// of the shuffle cannot be held in memory.
template <class C, class PS, class BT>
bool RIPS<C, PS, BT>::makeRandom_EdgeShuffle(long n, bool log) {
  if (n < 0) n = 0;
  const std::uint64_t un = static_cast<std::uint64_t>(n);
  std::uint64_t pairs = 0, bytes = 0;
  if (!mulFits(un, un == 0 ? 0 : un - 1, pairs)) return false;
  pairs /= 2;
  if (!mulFits(pairs, sizeof(long), bytes) || bytes > memoryBudgetBytes() ||
      !mulFits(un, 512, bytes) || bytes > memoryBudgetBytes())
    return false;
  std::vector<long> perm;
  std::vector<long> degree;
  try {
    perm.resize(static_cast<size_t>(pairs));
    degree.assign(static_cast<size_t>(n), 0);
  } catch (const std::bad_alloc&) {
    return false;
  }

  for (long i = 0; i < n; ++i) addVertex(BT(1));
  this->numVerts = n;
  for (long i = 1; i < n; ++i) nbrMatrix.emplace_back();
  srand(static_cast<unsigned>(time(nullptr)));
  for (size_t k = 0; k < perm.size(); ++k) perm[k] = static_cast<long>(k);
  std::ofstream out("edgeloc.txt", std::ios::out | std::ios::trunc);
  for (size_t p = 1; p < perm.size(); ++p) {
    const size_t j = static_cast<size_t>(rand()) % (p + 1);
    std::swap(perm[p], perm[j]);
  }
  std::vector<long> pair;
  for (size_t k = 0; k < perm.size(); ++k) {
    lexicoPos(n, 2, perm[k] + 1, pair);
    const long a = pair[0], b = pair[1];
    const BT birth = static_cast<BT>(k + 2);
    addEdge(a, b, birth);
    if (++degree[a] == n - 1) break;
    if (++degree[b] == n - 1) break;
    if (log) out << birth << ". (" << a << ", " << b << ")\n";
  }
  out.close();
  setHashParams(n, n);
  return true;
}

template <class C, class PS, class BT>
void RIPS<C, PS, BT>::ComputePersistence(long maxDim, std::string outName, bool writeComplexFile) {
  if (!incRIPS(maxDim)) {
    std::cout << "\nThe complex of the experiment needs more memory than this machine has.";
    return;
  }
  auto* mc = new MComplex<C, BT>();
  this->writeComplex(*mc);
  if (writeComplexFile) {
    std::ofstream file("complex.txt", std::ios::out | std::ios::trunc);
    mc->print(file);
    file.close();
  }
  AlternateAndUpdate(mc, false, 0.5, false, false, std::cout);
  PComplex<C, BT> pc;
  pc.COMPUTE_INTERVALS(*mc, false, false);
  pc.makeOutputFiles(outName);
  delete mc;
  pc.destroyCells();
  pc.destroyPersData();
}

}  // namespace morsehom
