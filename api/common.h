#pragma once
// What the library's entry points share: the progress stream that also
// watches the interrupt flag, the turning of the paths' exceptions into the
// public ones, and the conversion of a Diagram into a Result.
#include <atomic>
#include <cstddef>
#include <exception>
#include <iostream>
#include <limits>
#include <mutex>
#include <new>
#include <ostream>
#include <stdexcept>
#include <streambuf>
#include <string>

#include "base/interrupt.h"
#include "base/memory_error.h"
#include "base/modulus.h"
#include "base/parallel.h"
#include "formats/text_tokens.h"
#include "morsehom/morsehom.h"
#include "persistence/diagram.h"

namespace morsehom {
namespace api {
namespace detail {

// Forwards to the caller's stream (if any) and throws Interrupted at the
// first write after the flag is set: the paths write a line at each stage.
class WatchedBuf : public std::streambuf {
 public:
  WatchedBuf(std::ostream* to, const std::atomic<bool>* stop) : to_(to), stop_(stop) {}
  void check() const {
    if (stop_ != nullptr && stop_->load(std::memory_order_relaxed)) throw InterruptRequested();
  }

 protected:
  int overflow(int c) override {
    check();
    if (to_ != nullptr && c != traits_type::eof()) to_->put(static_cast<char>(c));
    return traits_type::not_eof(c);
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    check();
    if (to_ != nullptr) to_->write(s, n);
    return n;
  }
  int sync() override {
    if (to_ != nullptr) to_->flush();
    return 0;
  }

 private:
  std::ostream* to_;
  const std::atomic<bool>* stop_;
};

// An ostream over WatchedBuf whose Interrupted reaches the caller (an ostream
// swallows what its buffer throws unless badbit is among its exceptions).
class Progress : public std::ostream {
 public:
  explicit Progress(const Options& o) : std::ostream(nullptr), buf_(o.progress, o.interrupt) {
    rdbuf(&buf_);
    exceptions(std::ios::badbit);
  }
  void check() const { buf_.check(); }

 private:
  WatchedBuf buf_;
};

// The program's standard streams, lent to one call at a time: run(), and the
// explicit store, whose engines write their progress on std::cout and whose
// cells come from one pool shared by the process: build, compute and free a
// store while holding this.
class LentStreams {
 public:
  LentStreams(std::streambuf* out, std::streambuf* err)
      : lock_(mutex()), out_(std::cout.rdbuf(out)), err_(std::cerr.rdbuf(err)), mask_(std::cout.exceptions()) {
    std::cout.exceptions(std::ios::badbit);  // Interrupted from the progress buffer reaches the caller
  }
  ~LentStreams() {
    std::cout.exceptions(std::ios::goodbit);
    std::cout.clear();
    std::cout.rdbuf(out_);
    std::cerr.rdbuf(err_);
    std::cout.exceptions(mask_);
  }
  LentStreams(const LentStreams&) = delete;
  LentStreams& operator=(const LentStreams&) = delete;

 private:
  static std::mutex& mutex();
  std::lock_guard<std::mutex> lock_;
  std::streambuf* out_;
  std::streambuf* err_;
  std::ios::iostate mask_;
};

// The call's thread count (Options::threads, else MORSEHOM_THREADS, else
// the cores this process may use).
unsigned threadsOf(const Options& o);

// Runs f with the caller's interrupt flag lent to this thread, turning the
// paths' own exceptions into the public ones.
template <class F>
Result guarded(const Options& o, F&& f) {
  const LentInterruptFlag lent(o.interrupt);
  try {
    const ThreadCountForThisThread threads(threadsOf(o));
    const ModulusForThisThread field(o.modulus);
    return f();
  } catch (const InterruptRequested&) {
    throw Interrupted();
  } catch (const OutOfMemory&) {
    throw;
  } catch (const MemoryBudgetExceeded& e) {
    throw OutOfMemory(e.cells);
  } catch (const std::bad_alloc&) {
    throw OutOfMemory(0);
  } catch (const std::length_error&) {  // a container asked for more than it can index
    throw OutOfMemory(0);
  } catch (const FormatError& e) {
    throw InputError(e.what());
  }
}

// Refuses the options this entry point cannot honour (yet).
enum class Entry { Grid, Flag, Simplices, Run };
void refuseUnsupported(const Options& o, Entry entry);

// A superlevel grid's values as given (it was computed on their negation).
void showNegated(Result& r);

// The diagram as the result files hold it; births as doubles.
template <class BT>
Result resultOf(const Diagram<BT>& d, bool withBetti) {
  Result r;
  r.topDim = d.topDim;
  r.intervals.resize(d.intervals.size());
  for (std::size_t k = 0; k < d.intervals.size(); ++k) {
    r.intervals[k].reserve(d.intervals[k].size());
    for (const auto& iv : d.intervals[k])
      r.intervals[k].push_back({static_cast<double>(iv.birth),
                                iv.finite ? static_cast<double>(iv.death) : std::numeric_limits<double>::infinity()});
  }
  r.births.assign(d.births.begin(), d.births.end());
  if (withBetti) r.betti = d.bettiTable();
  return r;
}

// The inverse, for the file texts.
Diagram<double> diagramOf(const Result& r);

}  // namespace detail
}  // namespace api
}  // namespace morsehom
