#pragma once
// The result files of a run as one set: every file is written under a
// temporary name in its folder (".NAME.partPID") and renamed only once all of
// them are complete, so a run that fails or is stopped leaves the earlier set
// as it was and no cut file under a result name. The folder is tried before
// the input is read (a temporary file is made there), so an unwritable
// folder fails the run at once instead of after the computation. The
// temporary files are removed when the run fails and on the signals that can
// be caught.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace morsehom {

namespace tempfiles {

// The temporary files of the run, as a signal handler may read them: slots
// of C strings, taken and given back atomically. A file beyond the slots is
// still removed on every path but a signal.
constexpr int kSlots = 1024;

inline std::atomic<char*>* slots() {
  static std::atomic<char*> s[kSlots];
  return s;
}

inline void track(const std::string& path) {
  std::atomic<char*>* s = slots();
  for (int k = 0; k < kSlots; ++k) {
    const char* p = s[k].load();
    if (p != nullptr && path == p) return;
  }
  char* copy = static_cast<char*>(std::malloc(path.size() + 1));
  if (copy == nullptr) return;
  std::memcpy(copy, path.c_str(), path.size() + 1);
  for (int k = 0; k < kSlots; ++k) {
    char* expected = nullptr;
    if (s[k].compare_exchange_strong(expected, copy)) return;
  }
  std::free(copy);
}

inline void untrack(const std::string& path) {
  std::atomic<char*>* s = slots();
  for (int k = 0; k < kSlots; ++k) {
    char* p = s[k].load();
    if (p != nullptr && path == p && s[k].compare_exchange_strong(p, nullptr)) std::free(p);
  }
}

// Every tracked file removed: the end of a run that did not publish them.
inline void removeAll() {
  std::atomic<char*>* s = slots();
  for (int k = 0; k < kSlots; ++k)
    if (char* p = s[k].exchange(nullptr)) {
      ::unlink(p);
      std::free(p);
    }
}

extern "C" inline void removeAndExit(int sig) {
  std::atomic<char*>* s = slots();
  for (int k = 0; k < kSlots; ++k)
    if (const char* p = s[k].load()) ::unlink(p);
  ::_exit(128 + sig);
}

// SIGINT, SIGTERM, SIGHUP: the temporary files removed, then status 128 +
// the signal (130, 143, 129). A result file beyond the file-size limit
// (SIGXFSZ) is a write that fails like one on a full disk: the signal is
// ignored, the write reports EFBIG and the run ends with 252.
inline void removeOnSignals() {
  struct sigaction a;
  std::memset(&a, 0, sizeof a);
  a.sa_handler = removeAndExit;
  sigemptyset(&a.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &a, nullptr);
  ::signal(SIGXFSZ, SIG_IGN);
}

// Removes what the run left unpublished, however it ends.
class Guard {
 public:
  Guard() = default;
  Guard(const Guard&) = delete;
  Guard& operator=(const Guard&) = delete;
  ~Guard() { removeAll(); }
};

}  // namespace tempfiles

namespace detail {

inline std::string temporaryName(const std::string& name) {
  const std::size_t slash = name.rfind('/');
  const std::size_t from = slash == std::string::npos ? 0 : slash + 1;
  return name.substr(0, from) + "." + name.substr(from) + ".part" + std::to_string(::getpid());
}

// Writes what `fill` hands over (fill(put) calls put(piece) until done, and
// stops when put returns false); fills `reason` with the message and the
// system's reason.
template <class Fill>
bool writeStreamed(const std::string& path, const std::string& shown, Fill fill, std::string& reason) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) {
    reason = "Unable to create output file " + shown + ": " + std::strerror(errno);
    return false;
  }
  bool ok = fill([f](const std::string& piece) {
    return piece.empty() || std::fwrite(piece.data(), 1, piece.size(), f) == piece.size();
  });
  if (!ok) reason = "Unable to write output file " + shown + ": " + std::strerror(errno);
  // A full disk may show itself only when the buffer is flushed.
  if (std::fclose(f) != 0 && ok) {
    ok = false;
    reason = "Unable to write output file " + shown + ": " + std::strerror(errno);
  }
  return ok;
}

inline bool writeWhole(const std::string& path, const std::string& shown, const std::string& text,
                       std::string& reason) {
  return writeStreamed(path, shown, [&text](auto put) { return put(text); }, reason);
}

}  // namespace detail

// Files added one by one under temporary names, published together by
// commit(); what is not committed is removed when the set goes.
class ResultSet {
 public:
  ResultSet() = default;
  ResultSet(const ResultSet&) = delete;
  ResultSet& operator=(const ResultSet&) = delete;
  ~ResultSet() { discard(); }

  bool add(const std::string& name, const std::string& text, std::string& error) {
    return addStreamed(name, [&text](auto put) { return put(text); }, error);
  }

  // A file written piece by piece, as fill(put) hands the pieces over.
  template <class Fill>
  bool addStreamed(const std::string& name, Fill fill, std::string& error) {
    const std::string temp = detail::temporaryName(name);
    tempfiles::track(temp);
    files_.emplace_back(name, temp);
    return detail::writeStreamed(temp, name, fill, error);
  }

  // Renames every file to its name, after checking that none of the names
  // is a folder. A rename that fails still (an I/O error) leaves the files
  // after it unpublished (and removed).
  bool commit(std::string& error) {
    struct stat st;
    for (const auto& f : files_)  // the one rename that fails for a reason known now
      if (::stat(f.first.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        error = "Unable to create output file " + f.first + ": " + std::strerror(EISDIR);
        discard();
        return false;
      }
    for (std::size_t i = 0; i < files_.size(); ++i) {
      if (std::rename(files_[i].second.c_str(), files_[i].first.c_str()) != 0) {
        error = "Unable to create output file " + files_[i].first + ": " + std::strerror(errno);
        files_.erase(files_.begin(), files_.begin() + static_cast<long>(i));
        discard();
        return false;
      }
      tempfiles::untrack(files_[i].second);
    }
    files_.clear();
    return true;
  }

  void discard() {
    for (const auto& f : files_) {
      std::remove(f.second.c_str());
      tempfiles::untrack(f.second);
    }
    files_.clear();
  }

 private:
  std::vector<std::pair<std::string, std::string>> files_;  // name, temporary name
};

// Tries the folder of `name` before any work: its temporary file is made
// (and kept, tracked, for the writer to fill). False with the reason.
inline bool reserveResultFile(const std::string& name, std::string& error) {
  struct stat st;
  if (::stat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    error = "Unable to create output file " + name + ": " + std::strerror(EISDIR);
    return false;
  }
  const std::string temp = detail::temporaryName(name);
  tempfiles::track(temp);
  return detail::writeWhole(temp, name, "", error);
}

// NAME_k.txt for k past the top dimension of this run that an earlier run
// left: "o_2.txt … o_4.txt are from an earlier run", or empty.
inline std::string staleResultFiles(const std::string& base, long topDim) {
  std::vector<std::string> stale;
  struct stat st;
  for (long k = topDim + 1; k < topDim + 10000; ++k) {
    const std::string name = base + "_" + std::to_string(k) + ".txt";
    if (::stat(name.c_str(), &st) != 0) break;
    stale.push_back(name);
  }
  if (stale.empty()) return "";
  if (stale.size() == 1) return stale[0] + " is from an earlier run";
  return stale.front() + (stale.size() == 2 ? " and " : " \u2026 ") + stale.back() + " are from an earlier run";
}

}  // namespace morsehom
