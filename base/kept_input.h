#pragma once
// An input that a reader may need to go back over (a first pass that
// decides the path, then the reader of that path), read once from a source
// that cannot seek, such as a pipe on standard input: the bytes are kept in
// blocks as they are read, so that the stream can seek back to any of them.
// A source that can seek is used as it is, and costs nothing.
//
// Memory: the bytes read, in blocks of 1 MiB; with a limit, only that many
// bytes from the start, then one block at a time.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <ios>
#include <iostream>
#include <istream>
#include <limits>
#include <memory>
#include <streambuf>
#include <vector>

namespace morsehom {

class KeptInputBuf : public std::streambuf {
 public:
  static constexpr std::size_t kBlock = std::size_t(1) << 20;

  // `source` is read and never written; it must outlive this. Blocks wholly
  // within the first `keepBytes` are kept; past them, a block is freed once
  // read.
  explicit KeptInputBuf(std::streambuf* source, std::size_t keepBytes = std::numeric_limits<std::size_t>::max())
      : source_(source), keep_(keepBytes) {
    setg(nullptr, nullptr, nullptr);
  }

 protected:
  int_type underflow() override {
    if (gptr() != nullptr && gptr() < egptr()) return traits_type::to_int_type(*gptr());
    const bool started = gptr() != nullptr;
    const std::size_t next = started ? current_ + 1 : 0;
    if (next == blocks_.size() && !readBlock()) return traits_type::eof();
    if (!blocks_[next].held()) return traits_type::eof();
    if (started) release(current_);
    return show(next, 0);
  }

  pos_type seekoff(off_type off, std::ios::seekdir dir, std::ios::openmode which) override {
    if (dir == std::ios::cur) return seekpos(pos_type(position() + off), which);
    if (dir == std::ios::beg) return seekpos(pos_type(off), which);
    while (readBlock()) {  // from the end: the whole source read
    }
    return seekpos(pos_type(static_cast<off_type>(total()) + off), which);
  }

  // Only to a byte from which every block on is still held: the reader
  // goes on from there with the bytes it would have read.
  pos_type seekpos(pos_type pos, std::ios::openmode which) override {
    const off_type at = static_cast<off_type>(pos);
    if ((which & std::ios::in) == 0 || at < 0 || static_cast<std::uint64_t>(at) > total()) return pos_type(-1);
    if (blocks_.empty()) return pos_type(0);
    std::size_t block = static_cast<std::size_t>(at) / kBlock, offset = static_cast<std::size_t>(at) % kBlock;
    if (block == blocks_.size()) {  // the end of the last block, which is full
      --block;
      offset = kBlock;
    }
    for (std::size_t b = block; b < blocks_.size(); ++b)
      if (!blocks_[b].held()) return pos_type(-1);
    show(block, offset);
    return pos;
  }

 private:
  struct Block {
    std::unique_ptr<char[]> bytes;
    std::size_t size = 0;
    bool held() const { return bytes != nullptr; }
  };
  std::streambuf* source_;
  std::size_t keep_;
  std::vector<Block> blocks_;  // all but the last hold kBlock bytes, or none once freed
  std::size_t current_ = 0;    // the block of the get area, when there is one
  bool ended_ = false;         // the source has no more bytes

  std::uint64_t total() const {
    return blocks_.empty() ? 0 : static_cast<std::uint64_t>(blocks_.size() - 1) * kBlock + blocks_.back().size;
  }
  off_type position() const {
    if (gptr() == nullptr) return 0;
    return static_cast<off_type>(current_ * kBlock) + (gptr() - eback());
  }

  // The next block of the source; false at its end.
  bool readBlock() {
    if (ended_) return false;
    Block b;
    b.bytes.reset(new char[kBlock]);
    while (b.size < kBlock) {
      const std::streamsize n =
          source_->sgetn(b.bytes.get() + b.size, static_cast<std::streamsize>(kBlock - b.size));
      if (n <= 0) break;
      b.size += static_cast<std::size_t>(n);
    }
    if (b.size < kBlock) ended_ = true;
    if (b.size == 0) return false;
    blocks_.push_back(std::move(b));
    return true;
  }

  // A block past the kept start is freed once the get area leaves it.
  void release(std::size_t block) {
    if ((block + 1) * kBlock > keep_) blocks_[block].bytes.reset();
  }

  int_type show(std::size_t block, std::size_t offset) {
    current_ = block;
    char* first = blocks_[block].bytes.get();
    setg(first, first + offset, first + blocks_[block].size);
    return gptr() < egptr() ? traits_type::to_int_type(*gptr()) : traits_type::eof();
  }
};

// True where going back over `in` is a seek: a file, or standard input
// redirected from one. Standard input is asked of its descriptor, so that a
// pipe loses none of what was peeked at.
inline bool seeksBack(std::istream& in) {
  if (&in == &std::cin) {
    struct stat st;
    return ::fstat(STDIN_FILENO, &st) == 0 && S_ISREG(st.st_mode);
  }
  return in.rdbuf() != nullptr && in.rdbuf()->pubseekoff(0, std::ios::cur, std::ios::in) != std::streampos(-1);
}

// `in` itself where it seeks back, else a stream over the bytes of `in`
// kept as they are read (the first `keepBytes` of them, with a limit).
class SeekableInput {
 public:
  explicit SeekableInput(std::istream& in, std::size_t keepBytes = std::numeric_limits<std::size_t>::max())
      : in_(in) {
    if (seeksBack(in)) return;
    buf_ = std::make_unique<KeptInputBuf>(in.rdbuf(), keepBytes);
    kept_ = std::make_unique<std::istream>(buf_.get());
    kept_->setstate(in.rdstate());  // a byte-order mark cut short fails the stream
  }
  std::istream& stream() { return kept_ != nullptr ? *kept_ : in_; }

 private:
  std::istream& in_;
  std::unique_ptr<KeptInputBuf> buf_;
  std::unique_ptr<std::istream> kept_;
};

}  // namespace morsehom
