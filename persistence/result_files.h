/*
 * Writes the `intervals` and `betti` maps of a PComplex as plain text, the interval files first
 * and the Betti table last. Both maps are only read, so they must be filled beforehand.
 */
#pragma once
// One interval file per dimension and the file of persistent Betti numbers.
#include <fstream>
#include <iostream>
#include <string>

#include "persistence/persistence_complex.h"

namespace morsehom {

template <class C, class BT>
bool PComplex<C, BT>::makeOutputFiles(const std::string& base) {
  // initPersData enters each dimension from 0 to the top, so one without intervals still gets an
  // empty file.
  for (const auto& d : intervals) {
    const std::string name = base + "_" + std::to_string(d.first) + ".txt";
    std::ofstream out(name, std::ios::out | std::ios::trunc);
    if (!out) {
      std::cout << "\nUnable to create output file " << name;
      return false;
    }
    for (const auto& iv : d.second) out << iv.first << " " << iv.second << "\n";
  }
  const std::string name = base + "_betti.txt";
  std::ofstream out(name, std::ios::out | std::ios::trunc);
  if (!out) {
    std::cout << "\nUnable to create output file " << name;
    return false;
  }
  showBetti(out);
  return true;
}

template <class C, class BT>
void PComplex<C, BT>::showBetti(std::ostream& out) const {
  for (const auto& b : betti) {
    // The newline comes before the row: birth 3 with values 1 and 0 gives "\n 3 1 0 ".
    out << "\n " << b.first << " ";
    for (const BT& v : b.second) out << v << " ";
  }
}

}  // namespace morsehom
