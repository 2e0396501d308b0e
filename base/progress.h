#pragma once
// A live line on standard error for the stage a run is in: its name, and
// while the input is read the fraction of its bytes, the rate and the time
// left; once a stage has taken more than a second, its line ends with the
// stage's time. Drawn from a thread of its own twice a second, so the stages
// need no hooks: the bytes read are the process's own count (/proc/self/io),
// against the input file's size.
#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

namespace morsehom {

class ProgressLine {
 public:
  using Clock = std::chrono::steady_clock;

  // Off: every call does nothing. `terminal`: the line is redrawn in place;
  // otherwise a line a second. `inputPath` empty: no fraction for reading.
  ProgressLine(bool on, bool terminal, const std::string& inputPath) : on_(on), terminal_(terminal) {
    if (!on_) return;
    struct stat st;
    if (!inputPath.empty() && ::stat(inputPath.c_str(), &st) == 0 && S_ISREG(st.st_mode))
      fileBytes_ = static_cast<std::uint64_t>(st.st_size);
    startStage("reading", true);
    thread_ = std::thread([this] { loop(); });
  }
  ~ProgressLine() {
    if (!on_) return;
    {
      std::lock_guard<std::mutex> lock(m_);
      endStage();
      stop_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // Ends the stage before (its time, if it was shown) and starts `name`;
  // `live` false: nothing is drawn while it runs (results are going to the
  // same terminal).
  void stage(const char* name, bool live = true) {
    if (!on_) return;
    std::lock_guard<std::mutex> lock(m_);
    endStage();
    startStage(name, live);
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
  void startStage(const char* name, bool live) {
    name_ = name;
    live_ = live;
    shown_ = false;
    start_ = Clock::now();
    readAtStart_ = reading() ? bytesRead() : 0;
  }

  bool reading() const { return name_ == "reading" && fileBytes_ > 0; }

  void endStage() {
    const double s = std::chrono::duration<double>(Clock::now() - start_).count();
    if (!shown_) return;
    std::fprintf(stderr, "%s%s: done in %.1f s\n", terminal_ ? "\r\033[K" : "", name_.c_str(), s);
    std::fflush(stderr);
  }

  void draw() {
    const double s = std::chrono::duration<double>(Clock::now() - start_).count();
    if (!live_ || s < 1.0) return;
    char line[160];
    if (reading()) {
      const std::uint64_t now = bytesRead();
      const double done = static_cast<double>(now > readAtStart_ ? now - readAtStart_ : 0);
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
    std::fprintf(stderr, terminal_ ? "\r\033[K%s" : "%s\n", line);
    std::fflush(stderr);
    shown_ = true;
  }

  void loop() {
    std::unique_lock<std::mutex> lock(m_);
    int tick = 0;
    while (!stop_) {
      cv_.wait_for(lock, std::chrono::milliseconds(500));
      if (stop_) break;
      // in place twice a second; as separate lines once a second
      if (terminal_ || ++tick % 2 == 0) draw();
    }
  }

  const bool on_;
  const bool terminal_;
  std::uint64_t fileBytes_ = 0;
  std::mutex m_;  // guards everything below
  std::condition_variable cv_;
  bool stop_ = false;
  std::string name_;
  bool live_ = true, shown_ = false;
  Clock::time_point start_;
  std::uint64_t readAtStart_ = 0;
  std::thread thread_;
};

}  // namespace morsehom
