#pragma once
// Readers of the simplicial inputs straight into the flat store: the simtop /
// nmfsimtop family (points merged by equal coordinates into dense ids) and
// the ricci input (labels, then edge births spread down and up). They share
// the token reading with the explicit toplex, so both accept the same files;
// births come out as the explicit toplex defines them.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <istream>
#include <limits>
#include <locale>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/input_stream.h"
#include "base/parallel.h"
#include "simplicial/flat_simplices.h"
#include "simplicial/simplex_records.h"
#include "simplicial/text_words.h"

namespace morsehom {

// Points by their coordinates, each once, numbered densely in the order
// first seen. Open addressing over the ids; coordinates equal as numbers
// (so -0 and 0 are one point).
class PointIds {
 public:
  explicit PointIds(std::size_t dim) : n(dim) {}

  std::uint32_t idOf(const std::vector<double>& c) { return idOf(c.data()); }
  std::uint32_t idOf(const double* c) {
    if ((size() + 1) * 2 > table.size()) grow();
    std::size_t h = hashOf(c) & (table.size() - 1);
    while (table[h] != kEmpty) {
      if (equal(coords.data() + static_cast<std::size_t>(table[h]) * n, c)) return table[h];
      h = (h + 1) & (table.size() - 1);
    }
    const std::uint32_t id = static_cast<std::uint32_t>(size());
    if (id == kEmpty) throw MemoryBudgetExceeded(0);
    coords.insert(coords.end(), c, c + n);
    table[h] = id;
    return id;
  }

  // The ids of the points c holds (n coordinates each), on the threads, as
  // idOf would give them one by one: each task looks its points up in the
  // table as it stands and numbers the unknown ones among themselves in the
  // order it meets them; then the tasks' unknown points join the table task
  // by task, each in that order, which is the order first seen.
  void idsOf(const std::vector<double>& c, std::vector<std::uint32_t>& ids) {
    const std::size_t count = n == 0 ? 0 : c.size() / n;
    ids.resize(count);
    const std::size_t tasks =
        std::max<std::size_t>(1, std::min<std::size_t>(threadCount(), count / cappedGrain(std::size_t(1) << 12)));
    std::vector<std::size_t> at(tasks + 1);
    for (std::size_t t = 0; t <= tasks; ++t) at[t] = count * t / tasks;
    std::vector<std::vector<std::size_t>> fresh(tasks);  // each task's unknown points, first of each
    std::vector<std::uint32_t> local(count, kEmpty);     // an unknown point's place in its task's list
    parallelFor(tasks, [&](std::size_t t) {
      std::size_t cap = 16;
      while (cap < 2 * (at[t + 1] - at[t])) cap *= 2;
      std::vector<std::uint32_t> seen(cap, kEmpty);
      std::vector<std::size_t>& mine = fresh[t];
      for (std::size_t i = at[t]; i < at[t + 1]; ++i) {
        const double* p = c.data() + i * n;
        const std::size_t h = hashOf(p);
        if ((ids[i] = find(p, h)) != kEmpty) continue;
        std::size_t x = h & (cap - 1);
        while (seen[x] != kEmpty && !equal(c.data() + mine[seen[x]] * n, p)) x = (x + 1) & (cap - 1);
        if (seen[x] == kEmpty) {
          seen[x] = static_cast<std::uint32_t>(mine.size());
          mine.push_back(i);
        }
        local[i] = seen[x];
      }
    });
    std::vector<std::vector<std::uint32_t>> joined(tasks);
    for (std::size_t t = 0; t < tasks; ++t)
      for (std::size_t i : fresh[t]) joined[t].push_back(idOf(c.data() + i * n));
    parallelFor(tasks, [&](std::size_t t) {
      for (std::size_t i = at[t]; i < at[t + 1]; ++i)
        if (local[i] != kEmpty) ids[i] = joined[t][local[i]];
    });
  }
  std::size_t size() const { return n == 0 ? 0 : coords.size() / n; }

 private:
  static constexpr std::uint32_t kEmpty = std::numeric_limits<std::uint32_t>::max();
  std::size_t n;
  std::vector<double> coords;  // n per point
  std::vector<std::uint32_t> table;

  // The id of the point at c (of hash h), or kEmpty; reads only.
  std::uint32_t find(const double* c, std::size_t h) const {
    if (table.empty()) return kEmpty;
    h &= table.size() - 1;
    while (table[h] != kEmpty) {
      if (equal(coords.data() + static_cast<std::size_t>(table[h]) * n, c)) return table[h];
      h = (h + 1) & (table.size() - 1);
    }
    return kEmpty;
  }
  std::size_t hashOf(const double* c) const {
    std::uint64_t h = 0x9e3779b97f4a7c15ull;
    for (std::size_t i = 0; i < n; ++i) {
      const double x = c[i] == 0 ? 0.0 : c[i];
      std::uint64_t bits;
      std::memcpy(&bits, &x, sizeof bits);
      h = (h ^ bits) * 0xff51afd7ed558ccdull;
      h ^= h >> 32;
    }
    // mixed once more: whole-number coordinates differ only in their high
    // bits, and the table's slot is taken from the low ones
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ull;
    h ^= h >> 33;
    return static_cast<std::size_t>(h);
  }
  bool equal(const double* a, const double* b) const {
    for (std::size_t i = 0; i < n; ++i)
      if (!(a[i] == b[i])) return false;
    return true;
  }
  void grow() {
    std::vector<std::uint32_t> old(std::max<std::size_t>(16, table.size() * 2), kEmpty);
    old.swap(table);
    for (std::uint32_t id : old) {
      if (id == kEmpty) continue;
      std::size_t h = hashOf(coords.data() + static_cast<std::size_t>(id) * n) & (table.size() - 1);
      while (table[h] != kEmpty) h = (h + 1) & (table.size() - 1);
      table[h] = id;
    }
  }
};

// A flat complex as read, and the count of distinct top simplices the
// reader reports.
template <class BT>
struct FlatRead {
  FlatSimplices<BT> store;
  long tops = 0;
  std::vector<std::int64_t> labels;  // ricci, when asked: each vertex id's label
};

// Sorts the n ids at ids in place, each once; the count left.
inline std::size_t sortRecord(std::uint32_t* ids, std::size_t n) {
  if (n <= 16) {  // records are short: insertion sort
    for (std::size_t i = 1; i < n; ++i)
      for (std::size_t j = i; j > 0 && ids[j] < ids[j - 1]; --j) std::swap(ids[j], ids[j - 1]);
  } else {
    std::sort(ids, ids + n);
  }
  return static_cast<std::size_t>(std::unique(ids, ids + n) - ids);
}

// Sorted distinct ids of one record.
inline void sortRecord(std::vector<std::uint32_t>& ids) { ids.resize(sortRecord(ids.data(), ids.size())); }

namespace flat_reader_detail {

// On the threads, the points of whole records wait and are numbered a
// batch at a time (PointIds::idsOf); the records join the tops after them.
struct ToplexSink {
  static constexpr std::size_t kBatchPoints = std::size_t(1) << 17;
  std::unique_ptr<PointIds> points;  // made at the first point, which gives the coordinate count
  TopSimplices<int> tops;
  std::vector<std::uint32_t> ids;
  std::uint32_t committed = 0;  // points of complete records
  const bool batched = threadCount() > 1;
  std::vector<double> waiting;   // coordinates of the points not numbered yet
  std::size_t waitingWhole = 0;  // of them, the points' of complete records
  std::vector<std::uint32_t> sizes;
  std::vector<int> births;       // of the records waiting
  std::size_t coords = 0;

  void point(const std::vector<double>& c) {
    if (points == nullptr) {
      points = std::make_unique<PointIds>(c.size());
      coords = c.size();
    }
    if (batched)
      waiting.insert(waiting.end(), c.begin(), c.end());
    else
      ids.push_back(points->idOf(c));
  }
  void record(int b) {
    if (batched) {
      sizes.push_back(static_cast<std::uint32_t>(coords == 0 ? 0 : (waiting.size() - waitingWhole) / coords));
      births.push_back(b);
      waitingWhole = waiting.size();
      if (waiting.size() >= kBatchPoints * coords) flush();
      return;
    }
    sortRecord(ids);
    tops.add(ids.data(), ids.size(), b);
    ids.clear();
    committed = static_cast<std::uint32_t>(points == nullptr ? 0 : points->size());
  }
  // The points of a record cut off at the end are never numbered: they
  // would come after every other and belong to no record.
  void finish() {
    if (!batched) return;
    waiting.resize(waitingWhole);
    flush();
  }

 private:
  void flush() {
    if (sizes.empty()) return;
    std::vector<std::uint32_t> all;
    points->idsOf(waiting, all);
    addRecords(all);
    waiting.clear();
    waitingWhole = 0;
    sizes.clear();
    births.clear();
    committed = static_cast<std::uint32_t>(points->size());
  }

  // The waiting records, their ids in `all`, sorted by chunks on the threads
  // and added to the tops in the order read: each chunk counts its records
  // of each length, and the counts say where its rows of that length go.
  void addRecords(std::vector<std::uint32_t>& all) {
    const std::size_t count = sizes.size();
    std::vector<std::size_t> start(count + 1, 0);
    for (std::size_t r = 0; r < count; ++r) start[r + 1] = start[r] + sizes[r];
    const std::size_t chunks =
        std::max<std::size_t>(1, std::min<std::size_t>(threadCount(), count / cappedGrain(std::size_t(1) << 12)));
    std::vector<std::size_t> at(chunks + 1);
    for (std::size_t c = 0; c <= chunks; ++c) at[c] = count * c / chunks;
    std::vector<std::vector<std::size_t>> perLength(chunks);  // then: each chunk's first row of each length
    parallelFor(chunks, [&](std::size_t c) {
      std::vector<std::size_t>& mine = perLength[c];
      for (std::size_t r = at[c]; r < at[c + 1]; ++r) {
        sizes[r] = static_cast<std::uint32_t>(sortRecord(all.data() + start[r], sizes[r]));
        if (mine.size() <= sizes[r]) mine.resize(sizes[r] + 1, 0);
        ++mine[sizes[r]];
      }
    });
    std::size_t lengths = tops.rows.size();
    for (const auto& m : perLength) lengths = std::max(lengths, m.size());
    tops.rows.resize(lengths);
    tops.births.resize(lengths);
    for (std::size_t n = 0; n < lengths; ++n) {
      std::size_t next = tops.births[n].size();
      for (auto& m : perLength) {
        if (m.size() < lengths) m.resize(lengths, 0);
        const std::size_t k = m[n];
        m[n] = next;
        next += k;
      }
      tops.births[n].resize(next);
      tops.rows[n].resize(next * n);
    }
    parallelFor(chunks, [&](std::size_t c) {
      std::vector<std::size_t>& to = perLength[c];
      for (std::size_t r = at[c]; r < at[c + 1]; ++r) {
        const std::size_t n = sizes[r], row = to[n]++;
        std::copy(all.data() + start[r], all.data() + start[r] + n, tops.rows[n].data() + row * n);
        tops.births[n][row] = births[r];
      }
    });
  }
};

// The top simplices as read, their ids dense.
template <class Tokens>
bool readToplexTops(Tokens& tok, bool readBirths, bool fixedDim, bool capped, ToplexHeader& h,
                    TopSimplices<int>& tops) {
  ToplexSink sink;
  if (!readToplexTokens(tok, readBirths, fixedDim, capped, h, sink)) return false;
  sink.finish();
  // The ids of a record cut off at the end were never committed and come
  // last: dropping them leaves the ids dense.
  sink.tops.numVerts = sink.committed;
  tops = std::move(sink.tops);
  return true;
}

inline void buildFlatToplex(TopSimplices<int>& tops, const ToplexHeader& h, bool capped, FlatRead<int>& out) {
  tops.merge();
  const std::uint64_t maxVerts =
      capped && h.cap < std::numeric_limits<long>::max() ? static_cast<std::uint64_t>(h.cap) + 1 : UINT64_MAX;
  planFlatCells(tops, maxVerts);
  if (capped) tops.capAt(static_cast<std::size_t>(std::min<std::uint64_t>(maxVerts, UINT32_MAX)));
  out.tops = static_cast<long>(tops.count());
  out.store = buildFlatSimplices(tops);
  out.store.lowerBirthsFromTops();
}

// What is left of a stream, whole.
inline std::string restOf(std::istream& in) {
  std::string text;
  std::streambuf* b = in.rdbuf();
  // a file says how much is left: one block, no copies as it grows
  const std::streampos here = b->pubseekoff(0, std::ios::cur, std::ios::in);
  if (here != std::streampos(-1)) {
    const std::streampos end = b->pubseekoff(0, std::ios::end, std::ios::in);
    if (end != std::streampos(-1) && b->pubseekpos(here, std::ios::in) == here && end > here)
      text.reserve(static_cast<std::size_t>(end - here));
  }
  std::vector<char> block(std::size_t(1) << 20);
  for (std::streamsize n; (n = b->sgetn(block.data(), static_cast<std::streamsize>(block.size()))) > 0;)
    text.append(block.data(), static_cast<std::size_t>(n));
  in.setstate(std::ios::eofbit);
  return text;
}

}  // namespace flat_reader_detail

// The simtop / nmfsimtop family ("bary" reads the static non-manifold form).
// False: bogus data. Throws MemoryBudgetExceeded before building a complex
// that cannot fit. On 2 threads or more a plain stream is read whole and
// its numbers parsed on the other threads while the records are read, the
// points numbered a batch at a time; a text with any other word is read as
// a stream after all.
inline bool readFlatToplex(std::istream& in, bool readBirths, bool fixedDim, bool capped, FlatRead<int>& out) {
  using namespace flat_reader_detail;
  const bool plain = in.good() && in.rdbuf() != nullptr && in.flags() == (std::ios::skipws | std::ios::dec) &&
                     in.getloc() == std::locale::classic();
  ToplexHeader h;
  TopSimplices<int> tops;
  if (threadCount() < 2 || !plain) {
    StreamTokens tok(in);
    if (!readToplexTops(tok, readBirths, fixedDim, capped, h, tops)) return false;
  } else {  // the text freed before the store is built
    const std::string text = restOf(in);
    bool read = false, done = false;
    try {
      TextWords words(text, true);
      read = readToplexTops(words, readBirths, fixedDim, capped, h, tops);
      done = true;
    } catch (const NotPlainWords&) {
    }
    if (!done) {
      MemoryBuf buf(text.data(), text.data() + text.size());
      std::istream again(&buf);
      StreamTokens tok(again);
      h = ToplexHeader();
      read = readToplexTops(tok, readBirths, fixedDim, capped, h, tops);
    }
    if (!read) return false;
  }
  buildFlatToplex(tops, h, capped, out);
  return true;
}

// The ricci input. False: bogus data or an edge file that cannot be used
// (its messages said so); births as the explicit toplex spreads them.
// `labels`: out.labels too.
inline bool readFlatRicci(std::istream& tets, std::istream& edges, FlatRead<double>& out, bool labels = false) {
  struct Sink {
    std::unordered_map<long, std::uint32_t> ids;
    TopSimplices<double> tops;
    std::vector<std::uint32_t> rec;
    std::uint32_t committed = 0;
    void label(long l) {
      auto it = ids.emplace(l, static_cast<std::uint32_t>(ids.size())).first;
      rec.push_back(it->second);
    }
    void record() {
      sortRecord(rec);
      tops.add(rec.data(), rec.size(), 0.0);
      rec.clear();
      committed = static_cast<std::uint32_t>(ids.size());
    }
  } sink;
  long D = 0;
  if (!readRicciTops(tets, D, sink)) return false;
  sink.tops.numVerts = sink.committed;
  if (labels) {
    out.labels.resize(sink.committed);
    for (const auto& l : sink.ids)
      if (l.second < sink.committed) out.labels[l.second] = l.first;
  }
  sink.tops.merge();
  planFlatCells(sink.tops, UINT64_MAX);
  out.tops = static_cast<long>(sink.tops.count());
  out.store = buildFlatSimplices(sink.tops);
  FlatSimplices<double>& s = out.store;
  std::vector<std::vector<std::uint8_t>> set(s.levels.size());
  for (std::size_t k = 0; k < s.levels.size(); ++k) {
    set[k].assign(s.count(k), 0);
    s.levels[k].birth.assign(s.count(k), 0.0);
  }

  bool edgesRead = edges.good();
  if (!edgesRead) {
    std::cout << "\n unable to read edge file";
  } else {
    struct EdgeSink {
      const std::unordered_map<long, std::uint32_t>& ids;
      FlatSimplices<double>& s;
      std::vector<std::vector<std::uint8_t>>& set;
      std::uint32_t committed;
      bool known(long label) {
        if (ids.count(label) != 0) return true;
        std::cout << "\n Edge location error: Vertex " << "( " << label << " " << ")"
                  << " undefined!";
        return false;
      }
      void edge(long a, long b, double birth) {
        std::uint32_t t[2] = {ids.at(a), ids.at(b)};
        if (t[1] < t[0]) std::swap(t[0], t[1]);
        // A record naming one label twice is no edge.
        const std::uint32_t e =
            t[0] != t[1] && t[1] < committed ? s.find(1, t) : FlatSimplices<double>::npos;
        if (e == FlatSimplices<double>::npos) {
          std::cout << "\n Warning: birth time supplied for edge which is not the face of any "
                       "known                    tetrahedron... ignoring!";
          return;
        }
        if (birth == 0) return;
        s.levels[1].birth[e] = birth;
        set[1][e] = 1;
      }
    } es{sink.ids, s, set, sink.committed};
    edgesRead = readRicciEdges(edges, es) == EdgeRecord::Read;
  }
  if (!edgesRead) {
    std::cout << "\n error: unable to read edge birth file!";
    return false;
  }
  if (s.levels.size() < 2) return true;  // no edges: nothing spreads

  // Down to the vertices: the least set birth of their edges.
  auto& vb = s.levels[0].birth;
  auto& eb = s.levels[1].birth;
  for (std::size_t e = 0; e < s.count(1); ++e) {
    if (!set[1][e]) continue;
    for (int i = 0; i < 2; ++i) {
      const std::uint32_t v = s.levels[1].verts[2 * e + i];
      if (!set[0][v] || eb[e] < vb[v]) {
        vb[v] = eb[e];
        set[0][v] = 1;
      }
    }
  }
  for (std::size_t v = 0; v < s.count(0); ++v)
    if (!set[0][v]) {
      std::cout << "\n init error downwards [0;0,0]";
    }
  // An edge the file left out is born with the later of its vertices, and
  // every higher cell with the latest of its faces.
  for (std::size_t k = 1; k < s.levels.size(); ++k) {
    auto& l = s.levels[k];
    const std::size_t m = k + 1;
    for (std::size_t j = 0; j < l.birth.size(); ++j) {
      if (k == 1 && set[1][j]) continue;
      for (std::size_t i = 0; i < m; ++i) {
        const std::uint32_t f = l.bd[j * m + i];
        const double fb = s.levels[k - 1].birth[f];
        if (set[k - 1][f] && (!set[k][j] || l.birth[j] < fb)) {
          l.birth[j] = fb;
          set[k][j] = 1;
        }
      }
      if (k >= 2 && !set[k][j]) {
        std::cout << "\n init error upwards [0;" << k << ",0]";
      }
    }
  }
  // Cells left unset are born at 0, which may come after a face: no face
  // may be born after a coface.
  for (std::size_t k = 1; k < s.levels.size(); ++k) {
    auto& l = s.levels[k];
    const std::size_t m = k + 1;
    for (std::size_t j = 0; j < l.birth.size(); ++j)
      for (std::size_t i = 0; i < m; ++i) {
        const double fb = s.levels[k - 1].birth[l.bd[j * m + i]];
        if (l.birth[j] < fb) l.birth[j] = fb;
      }
  }
  return true;
}

}  // namespace morsehom
