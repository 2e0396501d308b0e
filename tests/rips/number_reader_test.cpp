/*
 * Reads the same texts through NumberReader and through formatted stream extraction, and requires
 * the same doubles from both, with the standard library as the reference.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "rips/number_reader.h"

using morsehom::NumberReader;

namespace {

// The values formatted extraction reads from a text, up to its first failure.
std::vector<double> byExtraction(const std::string& text) {
  std::istringstream in(text);
  std::vector<double> out;
  for (double x; in >> x;) out.push_back(x);
  return out;
}

std::vector<double> byReader(const std::string& text) {
  std::istringstream in(text);
  NumberReader numbers(in);
  std::vector<double> out;
  for (double x; numbers.next(x);) out.push_back(x);
  return out;
}

TEST(NumberReader, ReadsWhatExtractionReads) {
  const std::string texts[] = {
      "1 +2 -3.5 .5 1. 1e5 1E-3 0.1 0.30000000000000004 123456789012345678901234567890",
      "\t1\n\n2\r\n 3\v4\f5   ",
      "1e 2", "1e+ 2", "1.5abc 2", "1.5-2 3", "0x1A 2", "1e400 2", "4.9e-324 1e-400 2", "inf 2", "nan 2",
      "--1", "+-1", "1..2 3", ". 2", "- 2", "", "   ", "7",
      std::string(100, '1') + " 2", "0." + std::string(80, '3') + "e-2 5",
  };
  for (const std::string& t : texts) {
    const std::vector<double> want = byExtraction(t), got = byReader(t);
    // Both loops stop at their first failure, so equal counts mean that the reader gave up after
    // the same number of values. The values are then compared as bytes, which tells -0 from 0
    // where == would not.
    ASSERT_EQ(got.size(), want.size()) << "[" << t << "]";
    for (std::size_t i = 0; i < want.size(); ++i)
      EXPECT_EQ(std::memcmp(&got[i], &want[i], sizeof(double)), 0) << "[" << t << "] value " << i;
  }
}

}  // namespace
