#pragma once
// The text of a result file made on all threads and handed over in order:
// the items are cut into pieces, a wave of pieces is formatted at once (each
// into a string of its own), then the wave's strings go to `put` in item
// order. The bytes are those of one serial pass at every thread count, and
// memory is a wave's text, not the file's.
#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <exception>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "base/parallel.h"

namespace morsehom {

// Items per piece: enough that a piece's start-up (a binary search, a
// string) is lost in it; tests shrink it through the grain cap.
constexpr std::size_t kTextPiece = std::size_t(1) << 14;

// append(text, begin, end) appends the text of items [begin, end); put(text)
// takes the next stretch and returns false to stop (then false here).
template <class Append, class Put>
bool writeInPieces(std::size_t n, Append&& append, Put&& put, std::size_t piece = kTextPiece) {
  piece = std::max<std::size_t>(cappedGrain(piece), 1);
  const std::size_t pieces = (n + piece - 1) / piece;
  const std::size_t threads = threadCount();
  if (threads <= 1 || pieces <= 1) {
    std::string text;
    for (std::size_t p = 0; p < pieces; ++p) {
      append(text, p * piece, std::min(n, (p + 1) * piece));
      if (text.size() >= (std::size_t(1) << 16) || p + 1 == pieces) {
        if (!put(text)) return false;
        text.clear();
      }
    }
    return true;
  }
  // A wave is handed over by a thread of its own while the threads format
  // the next, so that the writing is not a serial step between waves.
  const std::size_t wave = std::min(pieces, 4 * threads);
  std::vector<std::string> texts(wave), done(wave);
  std::size_t doneCount = 0;
  bool stopped = false;
  int stopErrno = 0;  // put's errno, for the caller's message
  std::exception_ptr fault;
  const auto handOver = [&] {
    try {
      for (std::size_t t = 0; t < doneCount && !stopped; ++t)
        if (!put(done[t])) {
          stopped = true;
          stopErrno = errno;
        }
    } catch (...) {
      fault = std::current_exception();
      stopped = true;
    }
  };
  std::thread writer;
  const auto settle = [&] {
    if (writer.joinable()) writer.join();
    if (fault) std::rethrow_exception(fault);
    if (stopped) errno = stopErrno;
    return !stopped;
  };
  for (std::size_t first = 0; first < pieces; first += wave) {
    const std::size_t count = std::min(wave, pieces - first);
    try {
      parallelFor(count, [&](std::size_t t) {
        const std::size_t p = first + t;
        texts[t].clear();
        append(texts[t], p * piece, std::min(n, (p + 1) * piece));
      });
    } catch (...) {
      if (writer.joinable()) writer.join();
      throw;
    }
    if (!settle()) return false;
    texts.swap(done);
    doneCount = count;
    try {
      writer = std::thread(handOver);
    } catch (const std::system_error&) {  // no thread to be had: this one writes
      handOver();
    }
  }
  return settle();
}

// The same text as one string.
template <class Append>
std::string textInPieces(std::size_t n, Append&& append, std::size_t piece = kTextPiece) {
  std::string text;
  writeInPieces(
      n, append,
      [&text](const std::string& s) {
        text += s;
        return true;
      },
      piece);
  return text;
}

}  // namespace morsehom
