// Files a reader must refuse: the program says what is wrong on standard
// error, ends with the bad-data status and writes nothing.
#include <gtest/gtest.h>
#include <png.h>
#include <tiffio.h>

#include <dirent.h>

#include <algorithm>
#include <cmath>

#include <string>
#include <vector>

#include "formats/format_files.h"
#include "support/run_program.h"

namespace {

// One row of the table: the contents of an input file and the complaint expected for it. Rows are
// filled by position, so a new field belongs at the end, with a default, or the existing rows
// would shift.
struct BadFile {
  const char* what;
  const char* type;
  // A std::string and not a C string, since many of the binary inputs contain zero bytes that must
  // survive.
  std::string bytes;
  const char* says;  // part of the message
  // Extra command-line arguments, placed after the input and output names. The default lets rows
  // without options stop after four fields.
  std::vector<std::string> options = {};
};

// Lists the names in a directory, hidden files included, so that a leftover such as ".out.tmp"
// would show up in the test's comparison.
std::vector<std::string> filesIn(const std::string& dir) {
  std::vector<std::string> names;
  // A directory that cannot be opened gives an empty list. The test expects exactly one name, so
  // that makes it fail and does not pass for "nothing written".
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.' || std::string(e->d_name).size() > 2) names.push_back(e->d_name);
    closedir(d);
  }
  // The entries for the directory itself and its parent exist everywhere and say nothing about
  // what the program wrote.
  names.erase(std::remove_if(names.begin(), names.end(), [](const std::string& n) { return n == "." || n == ".."; }),
              names.end());
  // The order is whatever readdir gives. That is enough for comparing with a single name; a longer
  // expected list would need sorting.
  return names;
}

// Puts an arbitrary header text into a version 1.0 .npy file, for headers that npyFile would not
// produce: a missing key, an unfinished dict, a shape far larger than the data. The text goes in
// as it is, with neither padding nor newline.
std::string npyWithHeader(const std::string& dict) {
  std::string out = "\x93NUMPY";
  out.push_back(1);
  out.push_back(0);
  // The low byte of the two-byte length; the high byte after it is fixed at zero, so the header
  // text must stay below 256 characters.
  out.push_back(static_cast<char>(dict.size()));
  out.push_back(0);
  // The 64 zero bytes are the data, eight values of type '<f8'. This is where "the file holds 8"
  // in the expected messages comes from.
  return out + dict + std::string(64, '\0');
}

// A one-strip 8-bit grayscale TIFF written by hand, its directory before
// its pixels (as many writers place it): `w` x `h` pixels announced,
// `pixels` bytes of them there.
std::string tiffByHand(std::uint32_t w, std::uint32_t h, std::uint32_t pixels) {
  // The zero is pushed separately because a zero inside the literal would end it. "II" marks the
  // file as little-endian, which is why the putBytes calls below pass false.
  std::string out = "II*";
  out.push_back('\0');
  // Offset of the directory, directly behind this 8-byte header.
  fmttest::putBytes(out, 8, 4, false);
  // The pixels start after the header, the entry count, eight entries of 12 bytes and the 4-byte
  // link to the next directory: 8 + 2 + 96 + 4 = 110. With 1000 pixel bytes the file is 1110 bytes
  // long, the number the "pixels cut short" case looks for. Adding a tag means changing `entries`,
  // and `data` follows.
  const std::uint32_t entries = 8, data = 8 + 2 + 12 * entries + 4;
  fmttest::putBytes(out, entries, 2, false);
  // Each row is tag, field type and value, in the ascending tag order that TIFF asks for. Rows per
  // strip equals h, which makes the image one strip starting at `data`. For 1000000 x 1000000 the
  // byte count w * h wraps in 32 bits to 3567587328, while width and height stay exact; the
  // expected message has their full product, 1000000000000.
  const std::uint32_t tags[entries][3] = {{256, 4, w}, {257, 4, h}, {258, 3, 8},   {259, 3, 1},
                                          {262, 3, 1}, {273, 4, data}, {278, 4, h}, {279, 4, w * h}};
  for (const auto& t : tags) {
    fmttest::putBytes(out, t[0], 2, false);
    fmttest::putBytes(out, t[1], 2, false);
    // One value per tag, so it fits in the entry itself. A 16-bit value may be written as four
    // bytes here because in little-endian order its two bytes come first and zeros fill the rest.
    fmttest::putBytes(out, 1, 4, false);
    fmttest::putBytes(out, t[2], 4, false);
  }
  // A zero link says that no further page follows.
  fmttest::putBytes(out, 0, 4, false);
  // The length depends on `pixels` alone, so the announced size and the size really there can
  // disagree.
  return out + std::string(pixels, '\3');
}

// A DIPHA file with its third 64-bit field (a point or value count) changed.
std::string withCount(std::string file, std::uint64_t count) {
  // Bytes 16 to 23 follow the magic number and the file type. The count is stored low byte first:
  // 1000000 is 0x0f4240 and becomes 40 42 0f and five zeros. The file must already have 24 bytes;
  // its length stays the same, so the header now promises more or less than is there. The string
  // is taken by value, which leaves the caller's good file unchanged.
  for (int k = 0; k < 8; ++k) file[16 + k] = static_cast<char>(count >> (8 * k));
  return file;
}

// A DIPHA image with an extent changed.
std::string withExtent(std::string file, int axis, std::uint64_t extent) {
  // Extents start at byte 32, after the magic number, type, value count and axis count, so axis 0
  // is at 32 and axis 1 at 40. The axis must be one the file already has. The value count is not
  // adjusted; a case that wants the two to agree calls withCount as well, as the one with 10^12
  // values does.
  for (int k = 0; k < 8; ++k) file[32 + 8 * axis + k] = static_cast<char>(extent >> (8 * k));
  return file;
}

// Builds the table anew on each call. Most binary cases start from a well-formed file and damage
// one thing, so that the expected message can only be about that damage. The `says` texts are
// excerpts of the program's messages and have to change together with them.
std::vector<BadFile> cases() {
  using fmttest::npyFile;
  using fmttest::pngFile;
  // The header takes 128 bytes and the four values 32, so 160 in all. Cutting at 30 ends inside
  // the dict; dropping 3 bytes leaves 29 bytes of data, which is 3 whole values.
  const std::string goodNpy = npyFile("<f8", {2, 2}, false, {1, 2, 3, 4});
  using fmttest::binaryLowerFile;
  using fmttest::diphaDistanceFile;
  using fmttest::diphaHeader;
  using fmttest::diphaImageFile;
  // A 24-byte header and four 8-byte distances, 56 bytes. Dropping 8 leaves the 24 bytes that the
  // "data cut short" message names, and with a changed count the file still holds 32.
  const std::string dipha2 = diphaDistanceFile({{0, 1}, {1, 0}});
  using fmttest::tiffFile;
  // Sets only the fields that the cases vary; layout and photometric keep their defaults, so these
  // files are written in strips and as grayscale.
  auto tiffKind = [](int bits, int format, int samples = 1, int compression = COMPRESSION_NONE) {
    fmttest::TiffKind k;
    k.bits = bits;
    k.format = format;
    k.samples = samples;
    k.compression = compression;
    return k;
  };
  // An ordinary 8-bit kind apart from its photometric tag, so that the palette is the one reason
  // to refuse it.
  fmttest::TiffKind palette = tiffKind(8, SAMPLEFORMAT_UINT);
  palette.photometric = PHOTOMETRIC_PALETTE;
  // libtiff writes the directory after the pixels. The first 40 bytes thus hold a valid header
  // whose directory offset points past the end.
  const std::string plain = tiffFile(40, 40, 1, tiffKind(8, SAMPLEFORMAT_UINT), std::vector<double>(1600, 3));
  std::vector<double> ramp(1600);
  // The remainder keeps the values within 0 to 250, so that they fit in 8 bits. No value comes
  // twice within a strip of two rows (80 pixels), so LZW finds nothing to shorten.
  for (size_t k = 0; k < ramp.size(); ++k) ramp[k] = double(k % 251);
  // The compressed strips follow the 8-byte header and run well past byte 208. The corrupt case
  // can therefore overwrite bytes 8 to 207 and hit pixel data only, leaving header and directory
  // readable.
  const std::string lzw = tiffFile(40, 40, 1, tiffKind(8, SAMPLEFORMAT_UINT, 1, COMPRESSION_LZW), ramp);
  // The heights 2 and 3 override the 2 passed for h. Two columns wide, the pages need 4 + 6 = 10
  // values.
  const std::string twoSizes = tiffFile(2, 2, 2, tiffKind(8, SAMPLEFORMAT_UINT), std::vector<double>(10, 1), {2, 3});
  // A valid image of a supported kind, so that cutting it in half leaves the missing data as the
  // only fault.
  const std::string goodPng16 = pngFile(4, 3, 16, PNG_COLOR_TYPE_GRAY, std::vector<long>(12, 40000));
  // Literals with a zero byte inside are given an explicit length, as in
  // std::string("\0\0\xc0\x7f", 4), since the zero would end them otherwise; those four bytes are
  // a little-endian float NaN. Numbers in the messages follow from the bytes: 3 bytes of 16-bit
  // PGM data hold 1 of 2 pixels, and one 4-byte float plus "xyz" makes 7 bytes. A 2,2 shape of
  // uint16 needs 8 bytes, so the raw cases with 7 and 9 miss it by one on either side.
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
      {"sparse-distance: empty", "sparse-distance", "\n", "no distances"},
      {"sparse-distance: two numbers", "sparse-distance", "0 1 1\n0 2\n", "line 2: 2 numbers"},
      {"sparse-distance: negative index", "sparse-distance", "-1 2 0.5\n", "line 1: a point number is not"},
      {"sparse-distance: fractional index", "sparse-distance", "0 1.5 1\n", "not a whole number"},
      {"sparse-distance: index past the count", "sparse-distance", "0 1 1\n0 5000000000 1\n",
       "line 2: point number past the 4294967295 points"},
      {"sparse-distance: NaN", "sparse-distance", "0 1 nan\n", "line 1: a distance is not a number"},
      {"sparse-distance: negative distance", "sparse-distance", "0 1 -1\n", "line 1: a distance is negative"},
      {"sparse-distance: a pair at two distances", "sparse-distance", "0 1 1\n1 2 1\n1 0 2\n",
       "points 0 and 1 are given twice, at different distances"},
      {"dipha-distance: empty", "dipha-distance", "", "too short for a DIPHA file"},
      {"dipha-distance: no magic", "dipha-distance", std::string(24, '\1'), "not a DIPHA file"},
      {"dipha-distance: image data", "dipha-distance", diphaImageFile({2}, {1, 2}), "a DIPHA file of image data (1)"},
      {"dipha-distance: header cut short", "dipha-distance", diphaHeader(7) + "\1\0", "cut short in its header"},
      {"dipha-distance: data cut short", "dipha-distance", dipha2.substr(0, dipha2.size() - 8),
       "the file holds 24 for them: it is cut short"},
      {"dipha-distance: a lying header", "dipha-distance", withCount(dipha2, 1000000),
       "the header announces 1000000 x 1000000 distances (8000000000000 bytes), the file holds 32"},
      {"dipha-distance: beyond any file", "dipha-distance", withCount(dipha2, 5000000000), "more than any file holds"},
      {"dipha-distance: bytes after", "dipha-distance", dipha2 + "x", "bytes after the last distance"},
      {"dipha-distance: not symmetric", "dipha-distance", diphaDistanceFile({{0, 1}, {2, 0}}), "not symmetric"},
      {"dipha-distance: diagonal", "dipha-distance", diphaDistanceFile({{0, 1}, {1, 3}}), "row 1, column 1: on the diagonal"},
      {"dipha-distance: negative", "dipha-distance", diphaDistanceFile({{0, -1}, {-1, 0}}), "negative"},
      {"binary-lower-distance: empty", "binary-lower-distance", "", "no distances"},
      {"binary-lower-distance: a float cut short", "binary-lower-distance", binaryLowerFile({{0, 1}, {1, 0}}) + "xyz",
       "7 bytes: not a whole number of 4-byte floats"},
      {"binary-lower-distance: not a triangle", "binary-lower-distance", std::string(8, '\0'), "2 distances"},
      {"binary-lower-distance: NaN", "binary-lower-distance", std::string("\0\0\xc0\x7f", 4), "float 0: a distance is not a number"},
      {"dipha-image: a lying count", "dipha-image", withCount(diphaImageFile({2, 2}, {1, 2, 3, 4}), 5),
       "announces 5 values, its extents 4"},
      {"dipha-image: 10^12 values in a small file", "dipha-image",
       withExtent(withExtent(withCount(diphaImageFile({2, 2}, {1, 2, 3, 4}), 1000000000000), 0, 1000000), 1, 1000000),
       "the header announces 1000000000000 values (8000000000000 bytes), the file holds 32"},
      {"dipha-image: five axes", "dipha-image", diphaImageFile({1, 1, 1, 1, 2}, {1, 2}), "5 axes"},
      {"dipha-image: an extent of 0", "dipha-image", diphaImageFile({2, 0}, {}), "extent 2 is 0"},
      {"dipha-image: data cut short", "dipha-image", diphaImageFile({2, 2}, {1, 2, 3, 4}).substr(0, 60), "cut short"},
      {"dipha-image: bytes after", "dipha-image", diphaImageFile({2}, {1, 2}) + "x", "bytes after the last value"},
      {"dipha-image: a distance matrix", "dipha-image", dipha2, "a DIPHA file of a distance matrix (7)"},
      {"perseus: empty", "perseus", "", "empty"},
      {"perseus: five axes", "perseus", "5\n1\n1\n1\n1\n1\n3\n", "line 1: the axis count is not"},
      {"perseus: fractional extent", "perseus", "2\n2\n1.5\n", "line 3: an extent is not a whole number"},
      {"perseus: ends in the extents", "perseus", "2\n2\n", "ends within the extents"},
      {"perseus: values cut short", "perseus", "2\n2\n2\n1\n2\n3\n", "4 values announced, 3 there"},
      {"perseus: values after", "perseus", "1\n2\n1\n2\n3\n", "line 5: values after the 2"},
      {"perseus: extents beyond the file", "perseus", "2\n1000000\n1000000\n1\n", "more values than the file's"},
      {"perseus: not a number", "perseus", "1\n2\n1\nx\n", "line 4: \"x\" is not a number"},
      {"tiff: empty", "tiff", "", "the file is empty"},
      {"tiff: not a TIFF", "tiff", goodNpy, "not a TIFF file"},
      {"tiff: colour", "tiff", tiffFile(2, 2, 1, tiffKind(8, SAMPLEFORMAT_UINT, 3), std::vector<double>(4, 1)),
       "page 1: an unsupported TIFF kind: 3 samples per pixel"},
      {"tiff: palette", "tiff", tiffFile(2, 2, 1, palette, std::vector<double>(4, 1)), "a palette image"},
      {"tiff: 16-bit floats", "tiff", tiffFile(2, 2, 1, tiffKind(16, SAMPLEFORMAT_IEEEFP), std::vector<double>(4, 0)),
       "an unsupported TIFF kind: 16-bit samples of format 3"},
      {"tiff: complex samples", "tiff", tiffFile(2, 2, 1, tiffKind(64, SAMPLEFORMAT_COMPLEXIEEEFP), std::vector<double>(4, 0)),
       "an unsupported TIFF kind: 64-bit samples of format 6"},
      {"tiff: pages that disagree", "tiff", twoSizes, "page 2 is 2 x 3 8-bit unsigned, page 1 2 x 2 8-bit unsigned"},
      {"tiff: pixels cut short", "tiff", tiffByHand(40, 40, 1000),
       "the header announces 1600 pixels (1600 bytes), the file holds 1110"},
      {"tiff: 10^12 pixels in a small file", "tiff", tiffByHand(1000000, 1000000, 10),
       "the header announces 1000000000000 pixels"},
      {"tiff: directory cut off", "tiff", plain.substr(0, 40), "cut short before its directory"},
      {"tiff: compressed pixels corrupt", "tiff", lzw.substr(0, 8) + std::string(200, '\xff') + lzw.substr(208),
       "page 1: the rows cannot be read"},
      {"tiff: -inf", "tiff", tiffFile(2, 1, 1, tiffKind(32, SAMPLEFORMAT_IEEEFP), {1, -HUGE_VAL}), "pixel 1 is -inf"},
      {"off: empty", "off", "# nothing\n", "the file is empty"},
      {"off: no keyword", "off", "3 1 0\n", "line 1: no OFF keyword"},
      {"off: no counts", "off", "OFF\n", "ends before the counts"},
      {"off: bad counts", "off", "OFF\n3\n", "line 2: the counts are not"},
      {"off: counts beyond the file", "off", "OFF\n3 1000000000000 0\n0 0 0 1\n", "more lines than the file's"},
      {"off: ragged vertices", "off", "OFF\n2 0 0\n0 0 0 1\n0 0 1\n", "line 4: 3 numbers, the first vertex has 4"},
      {"off: NaN value", "off", "OFF\n1 0 0\n0 0 0 nan\n", "line 3: a vertex value is not a finite number"},
      {"off: vertices cut short", "off", "OFF\n3 1 0\n0 0 0 1\n", "ends after 1 of 3 vertices"},
      {"off: faces cut short", "off", "OFF\n2 2 0\n0 0 0 1\n0 0 0 2\n2 0 1\n", "ends after 1 of 2 faces"},
      {"off: index past the vertices", "off", "OFF\n2 1 0\n0 0 0 1\n0 0 0 2\n2 0 2\n", "line 5: vertex \"2\" is not one of the 2"},
      {"off: a vertex twice", "off", "OFF\n2 1 0\n0 0 0 1\n0 0 0 2\n2 1 1\n", "a face names vertex 1 twice"},
      {"off: fewer indices", "off", "OFF\n3 1 0\n0 0 0 1\n0 0 0 2\n0 0 0 3\n3 0 1\n", "a face of 3 vertices lists 2"},
      {"off: a face of 17", "off", "OFF\n1 1 0\n0 0 0 1\n17 0\n", "vertex count is not from 1 to 16"},
      {"off: lines after", "off", "OFF\n1 0 0\n0 0 0 1\n1 0\n", "line 4: more lines than the counts"},
      {"raw: cut short", "raw", std::string(7, '\1'), "--shape and --dtype announce 4 values (8 bytes), the file holds 7",
       {"--shape", "2,2", "--dtype", "uint16"}},
      {"raw: bytes after", "raw", std::string(9, '\1'), "bytes after the last value of the volume",
       {"--shape", "2,2", "--dtype", "uint16"}},
      {"raw: a shape beyond the file", "raw", std::string(100, '\1'), "announce 1000000000000 values",
       {"--shape=1000000,1000000", "--dtype=float32", "--byte-order=big"}},
  };
}

}  // namespace

TEST(MalformedFiles, ClearErrorNothingWritten) {
  // The loop keeps the returned vector alive until it ends, so the reference stays valid
  // throughout the body.
  for (const BadFile& c : cases()) {
    // Adds the case's name to a failure report; without it, a failed check in this loop would not
    // tell which row it came from.
    SCOPED_TRACE(c.what);
    // A directory of its own for each case, so that output left behind by one case cannot be
    // blamed on the next.
    reftest::ScratchDir dir;
    dir.write("in.dat", c.bytes);
    // The first argument selects the reader, so the same bytes can be offered to different ones.
    // The input name must match the file written above and the name in the expected message.
    std::vector<std::string> args = {c.type, "in.dat", "out"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const reftest::ProgramRun r = reftest::runProgramErr(dir, args);
    // The checks are EXPECT and not ASSERT, so a wrong status still shows the message and the
    // files as well, and the remaining cases still run.
    EXPECT_EQ(r.status, 253);
    // The fixed beginning of the message is checked apart from the part that differs by case. Both
    // failures print the whole output.
    EXPECT_NE(r.out.find("File in.dat exists but contains bogus data: "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
    // Comparing the full list catches more than a finished "out": a partial or temporary file
    // fails the check too, and so does a missing input.
    EXPECT_EQ(filesIn(dir.path), std::vector<std::string>{"in.dat"});
  }
}
