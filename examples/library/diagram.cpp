// The diagrams of a ring of low values in a 5 x 5 grid and of the corners of
// a 3 x 4 rectangle, printed as "dim birth death" lines (inf: never dies).
#include <morsehom/morsehom.h>

#include <iostream>
#include <vector>

namespace mh = morsehom::api;

static void print(const char* what, const mh::Result& r) {
  std::cout << what << "\n";
  for (std::size_t k = 0; k < r.intervals.size(); ++k)
    for (const mh::Interval& iv : r.intervals[k]) std::cout << k << ' ' << iv.birth << ' ' << iv.death << "\n";
}

int main() {
  // A value per top cube; the centre is high, so the ring encloses a hole until it fills.
  const std::vector<double> grid = {9, 9, 9, 9, 9,  //
                                    9, 1, 1, 1, 9,  //
                                    9, 1, 5, 1, 9,  //
                                    9, 1, 1, 1, 9,  //
                                    9, 9, 9, 9, 9};
  mh::ArrayRef a;
  a.data = grid.data();
  a.dtype = mh::DType::Float64;
  a.shape = {5, 5};
  mh::Options o;
  print("grid", mh::cubical(a, o));

  const std::vector<double> points = {0, 0, 3, 0, 3, 4, 0, 4};
  mh::ArrayRef p;
  p.data = points.data();
  p.shape = {4, 2};
  print("rectangle", mh::rips(p, o));

  try {
    mh::ArrayRef bad = p;
    bad.shape = {2, 4, 1, 1, 1};
    mh::cubical(bad, o);
  } catch (const mh::InputError& e) {
    std::cout << "refused: " << e.what() << "\n";
  }
  return 0;
}
