#pragma once
// A live line on standard error for the stage a run is in: its name, the
// fraction done, the rate and the time left; once a stage has taken more
// than a second, its line ends with the stage's time. Drawn from a thread of
// its own twice a second. Reading needs no hooks: the bytes read are the
// process's own count (/proc/self/io), against the input file's size; the
// stages after it say what they count through work_meter.h. At a terminal
// the progress messages of `watched` (standard output, often the same
// terminal) each clear the live line first, so that it never covers one of
// them.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <mutex>
#include <ostream>
#include <streambuf>
#include <string>
#include <thread>
#include <vector>

#include "base/work_meter.h"

namespace morsehom {

class ProgressLine final : public WorkSink {
 public:
  using Clock = std::chrono::steady_clock;

  // Off: every call does nothing. `terminal`: the line is redrawn in place;
  // otherwise a line a second. `inputPath` empty: no fraction for reading.
  // `tick`: how often the line is redrawn; a stage shows after two ticks
  // (a second), as separate lines one a second (two ticks).
  ProgressLine(bool on, bool terminal, const std::string& inputPath, std::ostream* watched = nullptr,
               std::chrono::milliseconds tick = std::chrono::milliseconds(500))
      : on_(on), terminal_(terminal), tick_(tick), tee_(this) {
    if (!on_) return;
    if (terminal_ && watched != nullptr) {
      struct stat out, err;
      watchedHere_ = watched->rdbuf() == std::cerr.rdbuf() ||
                     (::isatty(STDOUT_FILENO) && ::fstat(STDOUT_FILENO, &out) == 0 &&
                      ::fstat(STDERR_FILENO, &err) == 0 && out.st_rdev == err.st_rdev);
      tee_.inner = watched->rdbuf();
      watched_ = watched;
      watched->rdbuf(&tee_);
    }
    struct stat st;
    if (!inputPath.empty() && ::stat(inputPath.c_str(), &st) == 0 && S_ISREG(st.st_mode))
      fileBytes_ = static_cast<std::uint64_t>(st.st_size);
    startStage("reading", true);
    thread_ = std::thread([this] { loop(); });
    WorkSink* none = nullptr;
    registered_ = work_detail::sink.compare_exchange_strong(none, this, std::memory_order_acq_rel);
  }
  ~ProgressLine() {
    if (!on_) return;
    if (registered_) work_detail::sink.store(nullptr, std::memory_order_release);
    {
      std::lock_guard<std::mutex> lock(m_);
      while (!work_.empty()) endWorkLocked();
      endStage();
      endLine();
      stop_ = true;
    }
    cv_.notify_all();
    thread_.join();
    if (watched_ != nullptr) watched_->rdbuf(tee_.inner);
  }
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // Ends the stage before (its time, if it was shown) and starts `name`;
  // `live` false: nothing is drawn while it runs (results are going to the
  // same terminal).
  void stage(const char* name, bool live = true) {
    if (!on_) return;
    flushWatched();
    std::lock_guard<std::mutex> lock(m_);
    while (!work_.empty()) endWorkLocked();
    endStage();
    if (!live) endLine();  // results may follow on the same terminal
    startStage(name, live);
  }

  // A counted stage within the current one (work_meter.h).
  void beginWork(const char* name, std::uint64_t total, const char* unit) override {
    flushWatched();
    std::lock_guard<std::mutex> lock(m_);
    if (!work_.empty()) work_.back().doneBefore = work_detail::done.load(std::memory_order_relaxed);
    work_.push_back(Work{name, unit, total, Clock::now(), 0, false});
    work_detail::done.store(0, std::memory_order_relaxed);
    work_detail::counting.store(true, std::memory_order_relaxed);
  }
  void endWork() override {
    flushWatched();
    std::lock_guard<std::mutex> lock(m_);
    if (!work_.empty()) endWorkLocked();
  }

  // Bytes the process has read so far; 0 where the system does not say.
  static std::uint64_t bytesRead() {
    std::ifstream io("/proc/self/io");
    std::string key;
    std::uint64_t v = 0;
    while (io >> key >> v)
      if (key == "rchar:") return v;
    return 0;
  }

 private:
  // Passes text on to `inner`, clearing the live line first: a message that
  // opens a line goes on below the one the live line was drawn under.
  struct Tee : std::streambuf {
    explicit Tee(ProgressLine* o) : owner(o) {}
    ProgressLine* owner;
    std::streambuf* inner = nullptr;
    int overflow(int c) override {
      if (c == traits_type::eof()) return traits_type::not_eof(c);
      owner->clearLine(static_cast<char>(c) == '\n');
      return inner->sputc(static_cast<char>(c));
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
      if (n > 0) owner->clearLine(s[0] == '\n');
      return inner->sputn(s, n);
    }
    int sync() override { return inner->pubsync(); }
  };

  struct Work {
    std::string name;
    const char* unit;
    std::uint64_t total;
    Clock::time_point start;
    std::uint64_t doneBefore;  // its count while a stage within it ran
    bool shown;
  };

  void flushWatched() {
    if (watched_ != nullptr) watched_->flush();
    std::fflush(stdout);
  }

  // The cursor to the start of a line of its own.
  void endLine() {
    if (!onScreen_) return;
    std::fputs("\n", stderr);
    std::fflush(stderr);
    onScreen_ = false;
    atLineStart_ = true;
  }

  void endWorkLocked() {
    const Work w = work_.back();
    work_.pop_back();
    if (w.shown) finishedLine(w.name, w.start);
    if (work_.empty()) {
      work_detail::counting.store(false, std::memory_order_relaxed);
      plainFrom_ = Clock::now();
    } else
      work_detail::done.store(work_.back().doneBefore, std::memory_order_relaxed);
  }

  void finishedLine(const std::string& name, Clock::time_point start) {
    const double s = std::chrono::duration<double>(Clock::now() - start).count();
    std::fprintf(stderr, "%s%s: done in %.1f s\n", !terminal_ ? "" : onScreen_ ? "\r\033[K" : atLineStart_ ? "" : "\n",
                 name.c_str(), s);
    std::fflush(stderr);
    onScreen_ = false;
    atLineStart_ = terminal_;
  }

  // A count for the line: 950, 12.3 k, 4.5 M, 1.2 G.
  static std::string amount(double v) {
    char b[32];
    if (v < 1e4)
      std::snprintf(b, sizeof b, "%.0f", v);
    else if (v < 1e6)
      std::snprintf(b, sizeof b, "%.1f k", v / 1e3);
    else if (v < 1e9)
      std::snprintf(b, sizeof b, "%.1f M", v / 1e6);
    else
      std::snprintf(b, sizeof b, "%.1f G", v / 1e9);
    return b;
  }

  // The counted stage's line: its fraction, rate and time left.
  void workLine(const Work& w, std::uint64_t count, double s, char* line, std::size_t size) const {
    const double all = static_cast<double>(w.total);
    const double done = std::min(all, static_cast<double>(count));
    const double rate = s > 0 ? done / s : 0;
    if (all > 0 && rate > 0 && done < all)
      std::snprintf(line, size, "%s: %.0f%% of %s %s, %s %s/s, about %.0f s left", w.name.c_str(), 100 * done / all,
                    amount(all).c_str(), w.unit, amount(rate).c_str(), w.unit, (all - done) / rate);
    else
      std::snprintf(line, size, "%s: %.0f%% of %s %s, %.0f s", w.name.c_str(), all > 0 ? 100 * done / all : 0.0,
                    amount(all).c_str(), w.unit, s);
  }

  void clearLine(bool opensLine) {
    std::lock_guard<std::mutex> lock(m_);
    // a message opening a line right below one of ours takes that line
    if (watchedHere_ && atLineStart_ && opensLine) {
      std::fputs("\033[A", stderr);
      std::fflush(stderr);
    }
    if (watchedHere_) atLineStart_ = false;
    if (!onScreen_) return;
    std::fputs(opensLine ? "\r\033[K\033[A" : "\r\033[K", stderr);
    std::fflush(stderr);
    onScreen_ = false;
  }

  void startStage(const char* name, bool live) {
    name_ = name;
    live_ = live;
    shown_ = false;
    start_ = plainFrom_ = Clock::now();
    readAtStart_ = reading() ? bytesRead() : 0;
  }

  bool reading() const { return name_ == "reading" && fileBytes_ > 0; }

  void endStage() {
    if (shown_) finishedLine(name_, start_);
  }

  void draw() {
    const Clock::time_point now = Clock::now();
    // the innermost counted stage that has run two ticks (the one within it
    // may be one of many short ones), else the plain stage, once it has run
    // two ticks past the last counted one
    Work* w = nullptr;
    for (std::size_t k = work_.size(); k-- > 0 && w == nullptr;)
      if (now - work_[k].start >= 2 * tick_) w = &work_[k];
    const Clock::time_point start = w != nullptr ? w->start : start_;
    const bool shown = w != nullptr ? w->shown : shown_;
    const double s = std::chrono::duration<double>(now - start).count();
    if (!live_ || now - (w != nullptr ? start : plainFrom_) < 2 * tick_) return;
    // in place every tick; as separate lines every other one
    if (!terminal_ && shown && now - lastDraw_ < 2 * tick_ - tick_ / 10) return;
    lastDraw_ = now;
    char line[240];
    if (w != nullptr) {
      const std::uint64_t done =
          w == &work_.back() ? work_detail::done.load(std::memory_order_relaxed) : w->doneBefore;
      workLine(*w, done, s, line, sizeof line);
      w->shown = true;
    } else if (reading()) {
      const std::uint64_t read = bytesRead();
      const double done = static_cast<double>(read > readAtStart_ ? read - readAtStart_ : 0);
      const double all = static_cast<double>(fileBytes_);
      const double frac = done < all ? done / all : 1.0;
      const double rate = done / s;
      if (frac < 1.0 && rate > 0)
        std::snprintf(line, sizeof line, "reading: %.0f%% of %.0f MB, %.0f MB/s, about %.0f s left", 100 * frac,
                      all / 1e6, rate / 1e6, (all - done) / rate);
      else
        std::snprintf(line, sizeof line, "reading: %.0f MB read, %.0f s", all / 1e6, s);
    } else {
      std::snprintf(line, sizeof line, "%s: %.0f s", name_.c_str(), s);
    }
    // At a terminal the first drawing opens a line of its own below the
    // last message, later ones redraw it.
    std::fprintf(stderr, !terminal_ ? "%s\n" : onScreen_ ? "\r\033[K%s" : atLineStart_ ? "%s" : "\n%s", line);
    std::fflush(stderr);
    atLineStart_ = false;
    if (w == nullptr) shown_ = true;
    onScreen_ = terminal_;
  }

  void loop() {
    std::unique_lock<std::mutex> lock(m_);
    while (!stop_) {
      cv_.wait_for(lock, tick_);
      if (!stop_) draw();
    }
  }

  const bool on_;
  const bool terminal_;
  const std::chrono::milliseconds tick_;
  Tee tee_;
  std::ostream* watched_ = nullptr;
  std::uint64_t fileBytes_ = 0;
  std::mutex m_;  // guards everything below
  std::condition_variable cv_;
  bool stop_ = false;
  std::string name_;
  bool live_ = true, shown_ = false;
  bool onScreen_ = false;  // the live line is drawn and the cursor ends it
  bool atLineStart_ = false;  // at a terminal: the cursor opens the line below one of ours
  bool watchedHere_ = false;  // what `watched` prints reaches the terminal of the line
  Clock::time_point start_, lastDraw_;
  Clock::time_point plainFrom_;  // the plain stage's start, or the end of the last counted stage in it
  std::uint64_t readAtStart_ = 0;
  std::vector<Work> work_;  // the counted stages under way, innermost last
  bool registered_ = false;
  std::thread thread_;
};

}  // namespace morsehom
