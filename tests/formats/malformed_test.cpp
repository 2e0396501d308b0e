// Files a reader must refuse: the program says what is wrong on standard
// error, ends with the bad-data status and writes nothing.
#include <gtest/gtest.h>
#include <png.h>

#include <dirent.h>

#include <algorithm>
#include <cmath>

#include <string>
#include <vector>

#include "formats/format_files.h"
#include "support/run_program.h"

namespace {

struct BadFile {
  const char* what;
  const char* type;
  std::string bytes;
  const char* says;  // part of the message
  std::vector<std::string> options = {};
};

std::vector<std::string> filesIn(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.' || std::string(e->d_name).size() > 2) names.push_back(e->d_name);
    closedir(d);
  }
  names.erase(std::remove_if(names.begin(), names.end(), [](const std::string& n) { return n == "." || n == ".."; }),
              names.end());
  return names;
}

std::string npyWithHeader(const std::string& dict) {
  std::string out = "\x93NUMPY";
  out.push_back(1);
  out.push_back(0);
  out.push_back(static_cast<char>(dict.size()));
  out.push_back(0);
  return out + dict + std::string(64, '\0');
}

std::vector<BadFile> cases() {
  using fmttest::npyFile;
  using fmttest::pngFile;
  const std::string goodNpy = npyFile("<f8", {2, 2}, false, {1, 2, 3, 4});
  const std::string goodPng16 = pngFile(4, 3, 16, PNG_COLOR_TYPE_GRAY, std::vector<long>(12, 40000));
  return {
      {"points: empty", "points", "", "no points"},
      {"points: header only", "points", "x,y\n", "no points"},
      {"points: non-numeric", "points", "0,0\n1,one\n", "line 2: \"one\" is not a number"},
      {"points: ragged rows", "points", "0 0\n1 1 1\n", "line 2: 3 coordinates, line 1 has 2"},
      {"points: NaN", "points", "0 0\nnan 1\n", "line 2: a coordinate is not a finite number"},
      {"points: empty field", "points", "0,1\n1,,2\n", "empty field"},
      {"points: first line with an empty field", "points", "0,,0\n1,1,1\n", "line 1: \"(an empty field"},
      {"points: first line with a hex number", "points", "0x1 0\n1 0\n", "line 1: \"0x1\" is not a number"},
      {"points: truncated", "points", "0 0\n1 1\n2", "line 3: 1 coordinates, line 1 has 2"},
      {"lower-distance: empty", "lower-distance", "\n\n", "no distances"},
      {"lower-distance: not a triangle", "lower-distance", "1\n2 3\n4 5\n", "5 distances"},
      {"lower-distance: non-numeric", "lower-distance", "1\n2 x\n", "line 2: \"x\" is not a number"},
      {"lower-distance: NaN", "lower-distance", "1\nnan 2\n", "line 2: a distance is not a number"},
      {"lower-distance: negative", "lower-distance", "1\n-2 2\n", "line 2: a distance is negative"},
      {"distance: empty", "distance", "", "no distances"},
      {"distance: ragged rows", "distance", "0 1 2\n1 0\n2 1 0\n", "line 2: 2 entries, the first row has 3"},
      {"distance: truncated", "distance", "0 1 2\n1 0 3\n", "2 rows of 3 entries"},
      {"distance: diagonal", "distance", "1 1\n1 0\n", "diagonal"},
      {"distance: NaN", "distance", "0 nan\nnan 0\n", "not a number (nan)"},
      {"npy: empty", "npy", "", "too short for a .npy file"},
      {"npy: no magic", "npy", "PK\x03\x04 a zip file, not an array", "not a .npy file"},
      {"npy: version 4", "npy", std::string("\x93NUMPY\x04\x00\x10\x00", 10) + std::string(16, ' '), "version 4"},
      {"npy: header cut short", "npy", goodNpy.substr(0, 30), "header is cut short"},
      {"npy: data cut short", "npy", goodNpy.substr(0, goodNpy.size() - 3),
       "the header declares 4 values, the file holds 3 (the data is cut short)"},
      {"npy: header declares far more values than held", "npy",
       npyWithHeader("{'descr': '<f8', 'fortran_order': False, 'shape': (100000, 100000, 100000), }"),
       "the header declares 1000000000000000 values, the file holds 8"},
      {"npy: header declares more values than a number holds", "npy",
       npyWithHeader("{'descr': '<f8', 'fortran_order': False, 'shape': (4294967296, 4294967296, 4294967296), }"),
       "the header declares more than 18446744073709551615 values, the file holds 8"},
      {"npy: bytes after the data", "npy", goodNpy + "x", "bytes after"},
      {"npy: complex numbers", "npy", npyWithHeader("{'descr': '<c16', 'fortran_order': False, 'shape': (2,), }"),
       "data type '<c16'"},
      {"npy: objects", "npy", npyWithHeader("{'descr': '|O', 'fortran_order': False, 'shape': (2,), }"),
       "data type '|O'"},
      {"npy: no shape", "npy", npyWithHeader("{'descr': '<f8', 'fortran_order': False, }"), "are all needed"},
      {"npy: shape not numbers", "npy", npyWithHeader("{'descr': '<f8', 'fortran_order': False, 'shape': (a,), }"),
       "not a whole number"},
      {"npy: five axes", "npy", npyFile("<f8", {1, 1, 1, 1, 2}, false, {1, 2}), "5 axes"},
      {"npy: no axes", "npy", npyFile("<f8", {}, false, {1}), "0 axes"},
      {"npy: an axis of length 0", "npy", npyFile("<f8", {2, 0}, false, {}), "empty"},
      {"npy: -inf", "npy", npyFile("<f8", {2}, false, {1, -HUGE_VAL}), "-inf"},
      {"npy: unterminated dict", "npy", npyWithHeader("{'descr': '<f8"), "malformed"},
      {"image: empty", "image", "", "empty"},
      {"image: neither PNG nor PGM", "image", "GIF89a", "neither a PNG nor a PGM"},
      {"image: 16-bit PNG cut short", "image", goodPng16.substr(0, goodPng16.size() / 2), "PNG cannot be read"},
      {"image: 16-bit colour PNG", "image", pngFile(2, 2, 16, PNG_COLOR_TYPE_RGB, std::vector<long>(12, 7)),
       "only grayscale PNG of 8 or 16 bits"},
      {"image: gray and alpha PNG", "image", pngFile(2, 2, 8, PNG_COLOR_TYPE_GRAY_ALPHA, std::vector<long>(8, 7)),
       "a grayscale PNG with alpha of 8 bits: only grayscale PNG of 8 or 16 bits without alpha is read"},
      {"image: PNG signature only", "image", std::string("\x89PNG\r\n\x1a\n", 8), "PNG cannot be read"},
      {"image: PGM truncated", "image", "P5\n3 2\n255\nabc", "cut short: 3 of 6"},
      {"image: PGM pixel above maxval", "image", "P2\n2 1\n10\n3 11\n", "above the largest value"},
      {"image: PGM non-numeric", "image", "P2\n2 1\n10\n3 x\n", "pixel 2 of 2"},
      {"image: PGM no height", "image", "P2\n2", "no height"},
      {"image: PGM empty", "image", "P5\n0 0\n255\n", "empty"},
      {"image: PGM 16-bit truncated", "image", "P5\n2 1\n65535\n\x01\x02\x03", "cut short: 1 of 2"},
  };
}

}  // namespace

TEST(MalformedFiles, ClearErrorNothingWritten) {
  for (const BadFile& c : cases()) {
    SCOPED_TRACE(c.what);
    reftest::ScratchDir dir;
    dir.write("in.dat", c.bytes);
    std::vector<std::string> args = {c.type, "in.dat", "out"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const reftest::ProgramRun r = reftest::runProgramErr(dir, args);
    EXPECT_EQ(r.status, 253);
    EXPECT_NE(r.out.find("File in.dat exists but contains bogus data: "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
    EXPECT_EQ(filesIn(dir.path), std::vector<std::string>{"in.dat"});
  }
}
