#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "rips/working_column.h"

using namespace morsehom;

namespace {

struct WindowCase {
  std::uint32_t p;
  std::size_t limit;
  const char* why;
};

// A column reduced as the flag reduction reduces one: every pivot read is
// cleared by a group whose other entries come later, plus a pair that sums
// to zero anywhere (a column's own faces cancelling below its pivot). The
// model sums every push; each pivot must be the model's earliest entry, and
// once the window's part is zero past a closed window, the whole
// combination is pushed again, as the reduction does.
template <class Entry>
void reduceAgainstModel(const WindowCase& c, unsigned seed) {
  constexpr bool kZ2 = std::is_same<Entry, FlagSimplex<double>>::value;
  std::mt19937 rng(seed);
  const auto birthOf = [](SimplexName n) { return static_cast<double>((n * 2654435761u) % 23) / 2; };
  const auto make = [&](SimplexName n, std::uint32_t coef) {
    Entry e{};
    e.name = n;
    e.birth = birthOf(n);
    if constexpr (!kZ2) e.coef = static_cast<std::uint16_t>(coef);
    (void)coef;
    return e;
  };
  const auto later = [](const Entry& a, const Entry& b) {
    return b.birth < a.birth || (!(a.birth < b.birth) && b.name < a.name);
  };
  std::map<std::pair<double, SimplexName>, std::uint32_t> model;  // in filtration order
  std::vector<Entry> all;  // every push, for a reopened window
  WorkingColumn<double, Entry> w;
  w.reset(c.p, c.limit);
  const auto push = [&](const Entry& e) {
    std::uint32_t coef = 1;
    if constexpr (!kZ2) coef = e.coef;
    std::uint32_t& m = model[{e.birth, e.name}];
    m = (m + coef) % c.p;
    if (m == 0) model.erase({e.birth, e.name});
    all.push_back(e);
    w.push(e);
  };
  const auto randomCoef = [&]() { return 1 + static_cast<std::uint32_t>(rng() % (c.p - 1)); };
  for (int i = 0; i < 40; ++i) push(make(rng() % 3000, randomCoef()));
  int reopened = 0;
  for (int step = 0; step < 600; ++step) {
    Entry pivot{};
    bool found = w.pivot(pivot);
    while (!found && w.closed()) {
      w.reopen();
      ++reopened;
      for (const Entry& e : all) w.push(e);
      found = w.pivot(pivot);
    }
    ASSERT_EQ(found, !model.empty()) << c.why << ", step " << step;
    if (!found) break;
    const auto first = model.begin();
    ASSERT_EQ(pivot.name, first->first.second) << c.why << ", step " << step;
    std::uint32_t coef = 1;
    if constexpr (!kZ2) {
      coef = pivot.coef;
      ASSERT_EQ(coef, first->second) << c.why << ", step " << step;
    }
    push(make(pivot.name, c.p - coef));
    for (int k = 1 + static_cast<int>(rng() % 6), tries = 0; k > 0 && tries < 400; ++tries) {
      const Entry e = make(rng() % 3000, randomCoef());
      if (!later(e, pivot)) continue;
      push(e);
      --k;
    }
    const SimplexName noise = rng() % 3000;
    const std::uint32_t nc = randomCoef();
    push(make(noise, nc));
    push(make(noise, c.p - nc));
  }
  if (c.limit < 64)
    EXPECT_GT(reopened, 0) << c.why;
  else
    EXPECT_FALSE(w.closed()) << c.why;
}

TEST(WorkingColumn, PivotsAreTheChainsEarliestEntries) {
  const WindowCase cases[] = {
      {2, WorkingColumn<double>::kFirstLimit, "Z/2, the window never closes"},
      {2, 4, "Z/2, a window of a few entries, closed and reopened often"},
      {2, 32, "Z/2, a window cut among tied births"},
      {3, WorkingColumn<double>::kFirstLimit, "Z/3, the window never closes"},
      {3, 4, "Z/3, a window of a few entries"},
      {7, 16, "Z/7, a window of a few entries"},
  };
  for (const WindowCase& c : cases) {
    for (unsigned seed = 1; seed <= 5 && !HasFailure(); ++seed) {
      if (c.p == 2)
        reduceAgainstModel<FlagSimplex<double>>(c, seed);
      else
        reduceAgainstModel<FlagTerm<double>>(c, seed);
    }
  }
}

// A column reused after a long one starts with an open window and its own
// modulus.
TEST(WorkingColumn, ResetOpensTheWindow) {
  WorkingColumn<double, FlagTerm<double>> w;
  w.reset(5, 4);
  for (SimplexName n = 0; n < 10; ++n) w.push(FlagTerm<double>{n, static_cast<double>(n), 1});
  EXPECT_TRUE(w.closed());
  w.reset(3, 4);
  EXPECT_FALSE(w.closed());
  EXPECT_EQ(w.size(), 0u);
  w.push(FlagTerm<double>{9, 9.0, 2});
  w.push(FlagTerm<double>{9, 9.0, 2});  // 4 = 1 mod 3
  FlagTerm<double> p{};
  ASSERT_TRUE(w.pivot(p));
  EXPECT_EQ(p.name, 9u);
  EXPECT_EQ(p.coef, 1u);
}

}  // namespace
