#pragma once
// Representative cocycles of a flag complex's H1 intervals (--cocycles): for
// each interval, the working combination of the column of its birth edge as
// the reduction left it, that edge with coefficient 1 and the later edges
// added to it, each with its coefficient in [1, p). Its coboundary has no
// triangle born before the interval's death, so it is a cocycle of the
// complex at every time of the interval (restricted to the edges born by
// then). Kept only when asked: 12 bytes an edge.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <tuple>
#include <vector>

namespace morsehom {

template <class BT>
struct FlagCocycles {
  struct Term {
    std::uint32_t u, v;  // the edge's vertices, u < v
    std::uint32_t coef;  // in [1, p)
  };
  static constexpr std::uint32_t kNone = UINT32_MAX;
  struct Cocycle {
    BT birth, death;  // death meaningless when !finite
    bool finite;
    std::size_t begin, end;  // its terms
    // The vertices of its birth edge and death triangle (kNone: it never
    // dies): ties are ordered by them, as the locations order the intervals.
    std::array<std::uint32_t, 5> at;
  };
  std::vector<Cocycle> cocycles;
  std::vector<Term> terms;

  // The terms of the next cocycle start here.
  std::size_t open() const { return terms.size(); }
  void close(std::size_t begin, const BT& birth, const BT& death, bool finite, const std::array<std::uint32_t, 5>& at) {
    cocycles.push_back(Cocycle{birth, death, finite, begin, terms.size(), at});
  }

  // In the order of the interval files (Diagram::finish): finite ones by
  // death, then birth; then those that never die, by birth; ties by the
  // vertices of their birth and death simplices, as with --locations. Each
  // cocycle's edges are sorted.
  void finish() {
    std::sort(cocycles.begin(), cocycles.end(), [](const Cocycle& a, const Cocycle& b) {
      if (a.finite != b.finite) return a.finite;
      if (a.finite && a.death != b.death) return a.death < b.death;
      if (a.birth != b.birth) return a.birth < b.birth;
      return a.at < b.at;
    });
    for (const Cocycle& c : cocycles)
      std::sort(terms.begin() + static_cast<std::ptrdiff_t>(c.begin), terms.begin() + static_cast<std::ptrdiff_t>(c.end),
                [](const Term& a, const Term& b) { return std::tie(a.u, a.v) < std::tie(b.u, b.v); });
  }

  // One line a cocycle: "i j c" for each edge, separated by blanks.
  void write(std::ostream& out) const {
    for (const Cocycle& c : cocycles) {
      for (std::size_t k = c.begin; k < c.end; ++k)
        out << (k == c.begin ? "" : " ") << terms[k].u << ' ' << terms[k].v << ' ' << terms[k].coef;
      out << '\n';
    }
  }
};

}  // namespace morsehom
