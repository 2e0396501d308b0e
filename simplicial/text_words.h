#pragma once
// The numbers of a text held in memory, parsed on all threads: the text is
// cut into chunks at line ends, a wave of chunks is parsed at once (each
// chunk's words into arrays of its own), and the words are handed out in
// order as a stream would read them. Only a text whose every word is one
// plain number (a double as a stream reads it whole; an integer of at most
// 15 digits where an integer is asked for) is read so: a word a stream would split or stop
// at throws NotPlainWords, and the caller reads the text as a stream instead,
// so that every file reads as it always did.
#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <istream>
#include <system_error>
#include <limits>
#include <streambuf>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/parallel.h"

namespace morsehom {

struct NotPlainWords {};

// A stream over characters owned elsewhere.
class MemoryBuf : public std::streambuf {
 public:
  MemoryBuf(const char* first, const char* last) {
    char* f = const_cast<char*>(first);  // read only: the get area is never written
    setg(f, f, f + (last - first));
  }
};

class TextWords {
 public:
  // `text` (owned by the caller, alive while this is) was read from a stream
  // whose state was then good or not (`good`).
  TextWords(const std::string& text, bool good) : text_(text), good_(good) {
    const std::size_t size = cappedGrain(kChunk);
    for (std::size_t at = 0; at < text.size();) {
      std::size_t end = std::min(text.size(), at + size);
      while (end < text.size() && text[end - 1] != '\n') ++end;
      cuts_.push_back(at);
      at = end;
    }
    cuts_.push_back(text.size());
    endsInWord_ = !text.empty() && !space(text.back());
  }

  ~TextWords() {
    if (helper_.joinable()) helper_.join();
  }
  TextWords(const TextWords&) = delete;
  TextWords& operator=(const TextWords&) = delete;

  bool good() const { return good_; }

  bool read(double& v) {
    if (!next()) return false;
    if (!(flag() & kDouble)) throw NotPlainWords();
    v = value();
    return advance();
  }
  bool read(long& v) {
    if (!next()) return false;
    if (!(flag() & kInteger)) throw NotPlainWords();
    v = static_cast<long>(value());
    return advance();
  }
  bool read(int& v) {
    if (!next()) return false;
    const double x = value();
    if (!(flag() & kInteger) || x < std::numeric_limits<int>::min() || x > std::numeric_limits<int>::max())
      throw NotPlainWords();
    v = static_cast<int>(x);
    return advance();
  }

 private:
  static constexpr std::size_t kChunk = std::size_t(1) << 18;  // bytes
  static constexpr std::uint8_t kDouble = 1, kInteger = 2;
  struct Words {
    std::vector<double> values;
    std::vector<std::uint8_t> flags;
  };

  const std::string& text_;
 public:
 private:
  bool good_;
  bool endsInWord_;
  std::vector<std::size_t> cuts_;  // chunk c is [cuts_[c], cuts_[c + 1])
  std::vector<Words> wave_;
  std::size_t waveFirst_ = 0;  // chunk of wave_[0]
  std::size_t chunk_ = 0, word_ = 0;  // the next word: in wave_[chunk_ - waveFirst_]
  // The wave after wave_, parsed by helper_ while wave_ is read.
  std::thread helper_;
  std::vector<Words> ahead_;
  std::size_t aheadFirst_ = 0;
  bool aheadPlain_ = true;
  std::exception_ptr aheadFailed_;

  static bool space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

  double value() const { return wave_[chunk_ - waveFirst_].values[word_]; }
  std::uint8_t flag() const { return wave_[chunk_ - waveFirst_].flags[word_]; }

  // A word is next (false: none is left; the stream fails then).
  bool next() {
    if (!good_) return false;
    const std::size_t chunks = cuts_.size() - 1;
    while (chunk_ < chunks) {
      if (chunk_ >= waveFirst_ + wave_.size()) parseWave();
      if (word_ < wave_[chunk_ - waveFirst_].values.size()) return true;
      ++chunk_;
      word_ = 0;
    }
    good_ = false;
    return false;
  }
  // Past the word just read; the stream's eof after the text's last word.
  bool advance() {
    ++word_;
    if (endsInWord_ && isLast()) good_ = false;
    return true;
  }
  bool isLast() {
    const std::size_t chunks = cuts_.size() - 1;
    for (std::size_t c = chunk_, w = word_; c < chunks; ++c, w = 0) {
      if (c >= waveFirst_ + wave_.size()) {
        // a chunk not parsed yet holds a word unless it is all white space
        for (std::size_t i = cuts_[c]; i < cuts_[c + 1]; ++i)
          if (!space(text_[i])) return false;
        continue;
      }
      if (w < wave_[c - waveFirst_].values.size()) return false;
    }
    return true;
  }

  void parseWave() {
    const std::size_t chunks = cuts_.size() - 1;
    const std::size_t count = std::min(chunks - chunk_, std::max<std::size_t>(1, 2 * threadCount()));
    if (helper_.joinable()) helper_.join();
    if (aheadFailed_) std::rethrow_exception(std::exchange(aheadFailed_, nullptr));
    if (!ahead_.empty() && aheadFirst_ == chunk_) {
      if (!aheadPlain_) throw NotPlainWords();
      waveFirst_ = chunk_;
      wave_.swap(ahead_);
      ahead_.clear();
    } else {
      waveFirst_ = chunk_;
      wave_.assign(count, Words());
      if (!parseChunks(waveFirst_, wave_, threadCount())) throw NotPlainWords();
    }
    // The next wave on the other thread while this one is read, where the
    // threads are few. With more, a wave is parsed at once and soon: a wave
    // ahead would cost memory (each thread's heap keeps its words' blocks).
    const std::size_t after = waveFirst_ + wave_.size();
    if (threadCount() < 2 || threadCount() >= 4 || after >= chunks) return;
    aheadFirst_ = after;
    ahead_.assign(std::min(chunks - after, wave_.size()), Words());
    const unsigned threads = threadCount() - 1;
    try {
      helper_ = std::thread([this, threads] {
        try {
          aheadPlain_ = parseChunks(aheadFirst_, ahead_, threads);
        } catch (...) {  // out of memory: thrown where the words are asked for
          aheadFailed_ = std::current_exception();
        }
      });
    } catch (const std::system_error&) {  // no thread to be had: the next wave is parsed when asked for
      ahead_.clear();
    }
  }

  // Parses chunks first, first + 1, ... into `into` on `threads` threads;
  // false when one of them holds a word that is not plain.
  bool parseChunks(std::size_t first, std::vector<Words>& into, unsigned threads) const {
    ThreadCountForThisThread own(threads);
    std::vector<std::uint8_t> bad(into.size(), 0);
    parallelFor(into.size(), [&](std::size_t t) { bad[t] = !parseChunk(first + t, into[t]); });
    for (std::uint8_t b : bad)
      if (b) return false;
    return true;
  }

  // The words of chunk c; false at a word that is no clean double.
  bool parseChunk(std::size_t c, Words& out) const {
    const char* p = text_.data() + cuts_[c];
    const char* last = text_.data() + cuts_[c + 1];
    out.values.reserve(static_cast<std::size_t>(last - p) / 4);
    out.flags.reserve(static_cast<std::size_t>(last - p) / 4);
    for (;;) {
      while (p != last && space(*p)) ++p;
      if (p == last) return true;
      const char* word = p;
      while (p != last && !space(*p)) ++p;
      double x = 0;
      if (shortInteger(word, p, x)) {  // most words of these files
        out.values.push_back(x);
        out.flags.push_back(kDouble | kInteger);
        continue;
      }
      if (!plainDouble(word, p, x)) return false;
      out.values.push_back(x);
      out.flags.push_back(static_cast<std::uint8_t>(kDouble | (integral(word, p) ? kInteger : 0)));
    }
  }

  // A word of a sign, digits, a point and an exponent that from_chars takes
  // whole: the stream reads it whole, to the same value (it converts with
  // from_chars too, and a short integer exactly). Any other word (inf, nan,
  // a hexadecimal number, a word the stream would split) is not plain.
  static bool plainDouble(const char* b, const char* e, double& x) {
    for (const char* q = b; q != e; ++q) {
      const char ch = *q;
      if (!((ch >= '0' && ch <= '9') || ch == '.' || ch == 'e' || ch == 'E' || ch == '-' || ch == '+')) return false;
    }
    if (*b == '+') {
      ++b;
      if (b == e || *b == '-' || *b == '+') return false;
    }
    const auto r = std::from_chars(b, e, x);
    return r.ec == std::errc() && r.ptr == e;
  }

  // A sign and 1 to 15 digits, its value as from_chars gives it (exact, and
  // -0 for "-0"), without from_chars' general path.
  static bool shortInteger(const char* b, const char* e, double& x) {
    const bool negative = *b == '-';
    if (*b == '-' || *b == '+') ++b;
    if (e - b < 1 || e - b > 15) return false;
    std::uint64_t v = 0;
    for (; b != e; ++b) {
      const unsigned digit = static_cast<unsigned>(*b - '0');
      if (digit > 9) return false;
      v = v * 10 + digit;
    }
    x = negative ? -static_cast<double>(v) : static_cast<double>(v);
    return true;
  }

  // A sign and 1 to 15 digits: an integer a double holds exactly.
  static bool integral(const char* b, const char* e) {
    if (*b == '-' || *b == '+') ++b;
    if (e - b < 1 || e - b > 15) return false;
    for (; b != e; ++b)
      if (*b < '0' || *b > '9') return false;
    return true;
  }
};

}  // namespace morsehom
