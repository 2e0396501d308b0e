#include "base/kept_input.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

using morsehom::KeptInputBuf;
using morsehom::SeekableInput;

// A source that hands out its bytes a few at a time and cannot seek, as a
// pipe does.
class PipeBuf : public std::streambuf {
 public:
  explicit PipeBuf(std::string text) : text_(std::move(text)) {}

 protected:
  std::streamsize xsgetn(char* s, std::streamsize n) override {
    const std::size_t k = std::min<std::size_t>({static_cast<std::size_t>(n), text_.size() - at_, 4093});
    text_.copy(s, k, at_);
    at_ += k;
    return static_cast<std::streamsize>(k);
  }
  int_type underflow() override { return traits_type::eof(); }

 private:
  std::string text_;
  std::size_t at_ = 0;
};

std::string bytes(std::size_t n) {
  std::string s(n, ' ');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + (i * 7 + i / 13) % 26);
  return s;
}

std::string rest(std::istream& in) {
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Reading again from any byte read already gives the source's bytes from
// there, within a block, across blocks and at the end; a seek past what the
// source holds fails.
TEST(KeptInput, SeeksBackToAnyByteRead) {
  const std::size_t kB = KeptInputBuf::kBlock;
  for (const std::size_t size : {std::size_t(0), std::size_t(10), kB - 1, kB, kB + 1, 2 * kB + 5}) {
    const std::string text = bytes(size);
    PipeBuf pipe(text);
    KeptInputBuf kept(&pipe);
    std::istream in(&kept);
    EXPECT_EQ(rest(in), size == 0 ? "" : text) << size;
    for (const std::size_t at : {std::size_t(0), size / 2, size > 0 ? size - 1 : 0, size, kB, kB + 1}) {
      if (at > size) continue;
      in.clear();
      ASSERT_TRUE(in.seekg(static_cast<std::streamoff>(at))) << size << " " << at;
      EXPECT_EQ(static_cast<std::size_t>(in.tellg()), at) << size;
      std::string got(std::min<std::size_t>(size - at, 3), '\0');
      in.read(&got[0], static_cast<std::streamsize>(got.size()));
      EXPECT_EQ(got, text.substr(at, got.size())) << size << " " << at;
    }
    in.clear();
    EXPECT_FALSE(in.seekg(static_cast<std::streamoff>(size + 1))) << size;
    in.clear();
    ASSERT_TRUE(in.seekg(0, std::ios::end));
    EXPECT_EQ(static_cast<std::size_t>(in.tellg()), size);
  }
}

// With a limit only the first blocks stay: back into them the stream reads
// on as before, but a block freed is never read as if it were the next.
TEST(KeptInput, ALimitKeepsTheStartOnly) {
  const std::size_t kB = KeptInputBuf::kBlock;
  const std::string text = bytes(3 * kB + 100);
  PipeBuf pipe(text);
  KeptInputBuf kept(&pipe, kB);
  std::istream in(&kept);
  std::string head(10, '\0');
  in.read(&head[0], 10);
  ASSERT_TRUE(in.seekg(0));
  EXPECT_EQ(rest(in), text) << "back into the kept block, the rest still to come";
  in.clear();
  EXPECT_FALSE(in.seekg(static_cast<std::streamoff>(kB + 5))) << "a block freed";
  in.clear();
  EXPECT_FALSE(in.seekg(0)) << "the blocks after the kept one are gone";
  in.clear();
  ASSERT_TRUE(in.seekg(static_cast<std::streamoff>(3 * kB + 7))) << "the block read last";
  EXPECT_EQ(rest(in), text.substr(3 * kB + 7));
}

// A stream that seeks is used as it is; one that does not is read through
// kept bytes, its failed state carried over.
TEST(KeptInput, OnlyAStreamThatCannotSeekIsKept) {
  std::istringstream seeks("1 2 3");
  SeekableInput a(seeks);
  EXPECT_EQ(&a.stream(), &seeks);

  PipeBuf pipe("1 2 3");
  std::istream piped(&pipe);
  SeekableInput b(piped);
  EXPECT_NE(&b.stream(), &piped);
  int x = 0, y = 0;
  b.stream() >> x;
  b.stream().seekg(0);
  b.stream() >> y;
  EXPECT_EQ(x, 1);
  EXPECT_EQ(y, 1);

  PipeBuf broken("1");
  std::istream failed(&broken);
  failed.setstate(std::ios::failbit);
  SeekableInput c(failed);
  EXPECT_FALSE(c.stream().good());
}

}  // namespace
