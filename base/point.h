#pragma once
// Points (vertices, lattice corners) with their two orders, and the pool that
// owns them for as long as any cell may refer to them.
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <ostream>
#include <vector>

#include "base/type_requirements.h"

namespace morsehom {

// Points draw their hash keys from rand(): a fixed seed gives every run on the
// same input the same keys, so the same progress lines as well as results.
inline void seedPointKeys() { std::srand(20240611u); }

template <class T>
class Point {
  MORSEHOM_CHECK_PS(T);

 public:
  std::vector<T> coords;
  long hashKey = 0;  // pseudo-random, only for hashing vertex sets

  // Fewer coordinates first, then coordinate by coordinate.
  bool operator<(const Point& o) const {
    if (coords.size() != o.coords.size()) return coords.size() < o.coords.size();
    for (size_t i = 0; i < coords.size(); ++i) {
      if (coords[i] < o.coords[i]) return true;
      if (o.coords[i] < coords[i]) return false;
      if (!(coords[i] == o.coords[i])) return false;  // unordered (NaN)
    }
    return false;
  }

  // Minkowski p-distance; the root is taken in single precision.
  double dist(const Point& o, double p) const {
    if (!(p >= 1)) return -1;
    if (coords.size() != o.coords.size()) return -1;
    double s = 0;
    for (size_t i = 0; i < coords.size(); ++i)
      s += std::pow(std::fabs(static_cast<double>(coords[i]) - static_cast<double>(o.coords[i])), p);
    return static_cast<double>(std::pow(static_cast<float>(s), static_cast<float>(1.0 / p)));
  }

  void clear() {
    coords.clear();
    coords.shrink_to_fit();
  }
};

// Identity order: by address, null first.
template <class T>
struct ptcomp {
  bool operator()(const Point<T>* a, const Point<T>* b) const {
    if (a == b) return false;
    if (a == nullptr) return true;
    if (b == nullptr) return false;
    return std::less<const Point<T>*>()(a, b);
  }
};

// Coordinate order, null first.
template <class T>
struct ptcomplex {
  bool operator()(const Point<T>* a, const Point<T>* b) const {
    if (a == b) return false;
    if (a == nullptr) return true;
    if (b == nullptr) return false;
    return *a < *b;
  }
};

// "< ( x y ) ( x y ) >"
template <class Container>
void cptr_print(const Container& points, std::ostream& os) {
  os << "< ";
  for (const auto* p : points) {
    os << "( ";
    for (const auto& x : p->coords) os << x << " ";
    os << ")" << " ";
  }
  os << ">";
}

// Owns the points a reader made. A toplex hands its pool to the Morse
// complex it writes into, so the points live exactly as long as the cells.
template <class T>
class PointPool {
 public:
  Point<T>* take(Point<T>* p) {
    points.emplace_back(p);
    return p;
  }
  size_t size() const { return points.size(); }

 private:
  std::vector<std::unique_ptr<Point<T>>> points;
};

}  // namespace morsehom
