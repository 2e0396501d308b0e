#pragma once
// The coboundaries of cells in their linear order, in compressed columns: the
// cofaces of cell i (positions, ascending) are rows[start[i]] up to
// rows[start[i + 1]]. Built by transposing the boundaries, handed over cell by
// cell in position order, so every coboundary comes out sorted without a sort.
//
// Bytes: 1 (grade) + 8 (start) per cell and sizeof(Index) per odd incidence;
// while transposing, the boundaries take as much again.
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace morsehom {

template <class Index>
struct CoboundaryMatrix {
  std::vector<std::uint8_t> grades;  // dimension (or dimension + a fixed shift) per cell
  std::vector<std::size_t> start;    // size() + 1 entries
  std::vector<Index> rows;

  std::size_t size() const { return grades.size(); }
  const Index* begin(std::size_t i) const { return rows.data() + start[i]; }
  const Index* end(std::size_t i) const { return rows.data() + start[i + 1]; }
};

// Collects boundaries cell by cell, in position order, then turns them into
// coboundaries.
template <class Index>
class BoundaryCollector {
 public:
  BoundaryCollector() { start.push_back(0); }

  void reserve(std::size_t cells, std::size_t terms) {
    grades.reserve(cells);
    start.reserve(cells + 1);
    faces.reserve(terms);
  }
  std::size_t cells() const { return grades.size(); }
  std::uint8_t grade(std::size_t i) const { return grades[i]; }
  // A face of the cell being collected (the next position); each face once.
  void face(Index f) { faces.push_back(f); }
  // Closes the cell being collected.
  void endCell(std::uint8_t grade) {
    grades.push_back(grade);
    start.push_back(faces.size());
  }
  CoboundaryMatrix<Index> transpose() {
    CoboundaryMatrix<Index> m;
    const std::size_t n = grades.size();
    m.start.assign(n + 1, 0);
    for (Index f : faces) ++m.start[static_cast<std::size_t>(f) + 1];
    for (std::size_t i = 0; i < n; ++i) m.start[i + 1] += m.start[i];
    m.rows.resize(faces.size());
    // start[f] serves as face f's fill point, then everything moves back by one.
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t k = start[i]; k < start[i + 1]; ++k)
        m.rows[m.start[faces[k]]++] = static_cast<Index>(i);
    for (std::size_t i = n; i > 0; --i) m.start[i] = m.start[i - 1];
    m.start[0] = 0;
    std::vector<Index>().swap(faces);
    std::vector<std::size_t>().swap(start);
    m.grades = std::move(grades);
    return m;
  }

 private:
  std::vector<std::uint8_t> grades;
  std::vector<std::size_t> start;
  std::vector<Index> faces;
};

}  // namespace morsehom
