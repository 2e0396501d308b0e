#pragma once
// Vietoris-Rips complexes: vertices with radii and births, a lower-triangular
// table of neighbours with edge births, and the incremental construction that
// expands every clique of the neighbour graph up to a maximum dimension.
//
// Points: every point kept is owned by the toplex's pool (and so, once
// written, by the Morse complex); points thrown away while reading are
// deleted at once.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iostream>
#include <istream>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <new>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "base/combinatorics.h"
#include "base/input_stream.h"
#include "base/memory_budget.h"
#include "base/point.h"
#include "simplicial/simplex.h"
#include "simplicial/simplicial_toplex.h"

namespace morsehom {

namespace ripsdetail {

enum class Token { Read, Ended, Bad };

// One header value by formatted extraction. An input that has run out leaves
// v as it was (Ended); a token that is there but is no number is Bad.
template <class T>
Token readHeaderValue(std::istream& in, T& v) {
  const T old = v;
  if (in >> v) return Token::Read;
  v = old;
  return in.eof() ? Token::Ended : Token::Bad;
}

// A step count computed in double, as the births it may become: false when it
// is not a number or lies beyond maxSteps or beyond what BT can hold.
template <class BT>
bool stepBirth(double t, long maxSteps, BT& out) {
  if (!(t <= static_cast<double>(maxSteps))) return false;  // also NaN
  if (!(t <= static_cast<double>(std::numeric_limits<BT>::max()))) return false;
  out = t < 0 ? BT(0) : static_cast<BT>(t);
  return true;
}

// What one simplex above the vertices costs a whole run at its peak, and
// what each of its vertices adds (a set node, terms in two chains): the
// simplicial store's figures, which also bound the Rips runs measured (a
// clique of 16 points 1031 bytes a cell, 2000 points in the plane up to
// dimension 3 690 with engine a).
constexpr std::uint64_t kSimplexBytes = morsehom::kSimplexBytes;
constexpr std::uint64_t kSimplexBytesPerVertex = morsehom::kSimplexBytesPerVertex;

}  // namespace ripsdetail

template <class C, class PS, class BT>
class RIPS : public SToplex<C, PS, BT> {
 public:
  using Base = SToplex<C, PS, BT>;
  using SimplexT = Simplex<C, PS, BT>;
  using PointT = Point<PS>;
  using VertexSet = typename SimplexT::VertexSet;
  using NbrPair = std::pair<long, BT>;  // (lower neighbour, edge birth)
  using NbrRow = std::vector<NbrPair>;
  using NbrList = std::vector<long>;
  using BirthList = std::vector<BT>;
  using PendingMap = std::map<long, std::vector<SimplexT*>>;  // dimension -> simplices
  using ReadResult = std::pair<long, bool>;

  // Row i - 1 belongs to vertex i; a null row has no lower neighbours.
  std::vector<std::unique_ptr<NbrRow>> nbrMatrix;
  std::vector<PointT*> points;  // owned by the pool once kept
  std::vector<double> radii;
  std::vector<BT> vertBirths;
  double distScale = 1;
  double step = 1;
  long maxSteps = 0;
  // The dimension the reader built up to; the never-dying classes of this
  // dimension are artefacts of the cut-off. -1 until a reader ran.
  long maxDimUsed = -1;
  // False: the readers stop once the neighbour matrix is made, and the flag
  // complex is left to the fast path (rips/flag_from_rips.h).
  bool storeCliques = true;

  RIPS() { seedPointKeys(); }
  RIPS(const RIPS&) = delete;
  RIPS& operator=(const RIPS&) = delete;
  // Simplices never handed to a Morse complex are ours to free.
  ~RIPS() override {
    clear();
    this->Destroy(true);
  }

  void clear() { nbrMatrix.clear(); }

  // ---- Part of every Rips input: the "rips" reader and the construction.
  ReadResult makeFromFile(std::istream& in);
  void makeNbrMatrix();

  // The lower neighbours of i in ascending order.
  void getLowerNbrs(long i, NbrList& out) const { lowerNbrs(i, out, nullptr); }

  BT getEdgeBirth(long a, long b) const {
    if (a == b) return BT(-1);
    if (a > b) std::swap(a, b);
    if (a < 0 || b >= numPoints() || b - 1 >= static_cast<long>(nbrMatrix.size())) return BT(-1);
    const NbrRow* row = nbrMatrix[b - 1].get();
    if (row == nullptr) return BT(-1);
    for (const NbrPair& e : *row)
      if (e.first == a) return e.second;
    return BT(-1);
  }

  // An abstract vertex: its one coordinate is its index.
  long addVertex(const BT& birth) {
    auto* p = new PointT();
    p->hashKey = rand();
    p->coords.push_back(static_cast<PS>(points.size()));
    adoptPoints();  // the ones before, if any, then this one
    points.push_back(this->ownPoint(p));
    vertBirths.push_back(birth);
    return numPoints() - 1;
  }

  // The caller has pushed a row slot for every vertex that can be the larger end.
  bool addEdge(long a, long b, const BT& birth) {
    if (a == b) return false;
    if (a > b) std::swap(a, b);
    if (a < 0 || b >= numPoints() || b - 1 >= static_cast<long>(nbrMatrix.size())) return false;
    std::unique_ptr<NbrRow>& row = nbrMatrix[b - 1];
    if (!row) row.reset(new NbrRow());
    BT e = birth;
    if (a < static_cast<long>(vertBirths.size())) e = std::max(e, vertBirths[a]);
    if (b < static_cast<long>(vertBirths.size())) e = std::max(e, vertBirths[b]);
    row->emplace_back(a, e);
    return true;
  }

  // False, with only the vertices stored, when the clique expansion would
  // not fit in memory (the count of cliques grows exponentially with maxDim).
  // Vertices are born as vertBirths says (unset beyond it).
  bool incRIPS(long maxDim) {
    return expandCliques(maxDim, [this](long i, BT& birth) {
      if (i >= static_cast<long>(vertBirths.size())) return false;
      birth = vertBirths[i];
      return true;
    });
  }

  // The cofaces of tau spanned by its common lower neighbours nbrs; an edge
  // from the vertex base takes the birth of its neighbour-table entry.
  bool AddRIPSCofaces(SimplexT* tau, const NbrList& nbrs, long maxDim, PendingMap& pending,
                      long base) {
    BirthList births;
    if (tau != nullptr && tau->getDim() == 0)
      for (long u : nbrs) births.push_back(getEdgeBirth(base, u));
    return addCofaces(tau, nbrs, births, maxDim, pending);
  }

  void storeCoface(SimplexT* sigma, PendingMap& pending) { pending[sigma->getDim()].push_back(sigma); }

  // Lowest dimension first, so that every facet is stored before its cofaces.
  void insertToToplex(PendingMap& pending) {
    for (auto& e : pending) {
      for (SimplexT* s : e.second) {
        // A refused simplex (a repeated edge in the rows) stays ours; one
        // stored with a facet missing belongs to the toplex.
        if (!this->addCoface(s) && this->isIn(s->verts) != s) delete s;
      }
      e.second.clear();
    }
    pending.clear();
  }

  // The clique expansion of every Rips input: each vertex i (born as
  // vertexBirth(i, birth) says, or unset when it returns false) with every
  // clique of its lower neighbours up to maxDim.
  template <class VertexBirth>
  bool expandCliques(long maxDim, VertexBirth vertexBirth) {
    PendingMap pending;
    NbrList nbrs;
    BirthList births;
    startRoom();
    for (long i = 0; i < numPoints(); ++i) {
      lowerNbrs(i, nbrs, &births);
      auto* tau = new SimplexT(points[i]);
      BT birth = 0;
      if (vertexBirth(i, birth)) tau->setBirth(birth);
      addCofaces(tau, nbrs, births, maxDim, pending);
    }
    return finishRoom(pending);
  }

  // Stores tau and, below maxDim, its cofaces with each of nbrs (ascending),
  // recursively with the neighbours they still share. births[p] is the birth
  // of the edge tau + nbrs[p] when tau is a vertex.
  bool addCofaces(SimplexT* tau, const NbrList& nbrs, const BirthList& births, long maxDim,
                  PendingMap& pending) {
    if (tau == nullptr) return false;
    if (!storeSimplex(tau, pending)) return false;
    if (tau->getDim() >= maxDim || nbrs.empty()) return true;
    NbrList lower, next;
    const BirthList none;
    for (size_t p = 0; p < nbrs.size(); ++p) {
      const long u = nbrs[p];
      PointT* pt = points[u];
      if (tau->verts.count(pt) != 0) return false;
      if (!takeRoom(tau->verts.size() + 1)) return false;
      VertexSet vs = tau->verts;
      vs.insert(pt);
      auto* sigma = new SimplexT(vs);
      // A step of 0 is no birth of its own: the edge rises to its vertices.
      if (tau->getDim() == 0 && p < births.size() && births[p] != BT(0)) sigma->setBirth(births[p]);
      lowerNbrs(u, lower, nullptr);
      next.clear();
      std::set_intersection(nbrs.begin(), nbrs.end(), lower.begin(), lower.end(),
                            std::back_inserter(next));
      addCofaces(sigma, next, none, maxDim, pending);
    }
    return true;
  }

  // Fills the neighbour table: joined(i, j, birth) says whether the points
  // i > j are joined, and from which birth on.
  template <class Joined>
  void fillNbrMatrix(Joined joined) {
    for (long i = 1; i < numPoints(); ++i) {
      std::unique_ptr<NbrRow> row;
      for (long j = 0; j < i; ++j) {
        BT birth = 0;
        if (!joined(i, j, birth)) continue;
        if (!row) row.reset(new NbrRow());
        row->emplace_back(j, birth);
      }
      nbrMatrix.push_back(std::move(row));
    }
  }

  // ---- Growing balls and witnesses: defined in rips/growing_balls.h, which
  // builds on this header (include that one to use them).
  ReadResult makeFromFile_GrowBalls(std::istream& in, bool commonRadius, bool capped, bool doWitness);
  void makeNbrMatrix_GrowBalls();
  void getLowerNbrs_GrowBalls(long i, NbrList& nbrs, BirthList& births, bool withBirths) const;
  bool incRIPS_GrowBalls(long maxDim, const int& vertexBirth);
  bool AddRIPSCofaces_GrowBalls(SimplexT* tau, const NbrList& nbrs, const BirthList& births,
                                long maxDim, PendingMap& pending);
  long witness(double r);

  // ---- Distance matrices and time series (rips/matrix_readers.h).
  ReadResult makeFromDistMatrixFile(std::istream& in, bool corr);
  ReadResult makeFromTimeSeriesFile(std::istream& in);

  // ---- The random edge-shuffle experiment (its persistence in
  // rips/edge_shuffle.h). n abstract vertices, the possible edges added one
  // by one in a random order with rising births until some vertex is joined
  // to all others. False, with nothing built, when the n(n-1)/2 pair ranks
  // cannot be held in memory. Every edge but the last is logged to `log`
  // when given.
  bool makeRandom_EdgeShuffle(long n, std::ostream* log);
  // The same, the log written to "edgeloc.txt" in the working folder.
  bool makeRandom_EdgeShuffle(long n, bool log) {
    std::ostringstream text;
    if (!makeRandom_EdgeShuffle(n, log ? &text : nullptr)) return false;
    if (log) std::ofstream("edgeloc.txt", std::ios::out | std::ios::trunc) << text.str();
    return true;
  }

  long numPoints() const { return static_cast<long>(points.size()); }

  // Hands every point of `points` to the pool, once. Until then the points
  // are the reader's (so that witness can free the ones it rejects).
  void adoptPoints() {
    if (pointsPooled) return;
    for (PointT* p : points) this->ownPoint(p);
    pointsPooled = true;
  }

 protected:
  bool pointsPooled = false;

  // The lower neighbours of i in ascending order (rows are filled in order
  // except by addEdge), with their edge births when births is given.
  void lowerNbrs(long i, NbrList& nbrs, BirthList* births) const {
    nbrs.clear();
    if (births != nullptr) births->clear();
    if (i <= 0 || i >= numPoints() || i - 1 >= static_cast<long>(nbrMatrix.size())) return;
    const NbrRow* row = nbrMatrix[i - 1].get();
    if (row == nullptr) return;
    auto byNbr = [](const NbrPair& a, const NbrPair& b) { return a.first < b.first; };
    NbrRow sorted;
    if (!std::is_sorted(row->begin(), row->end(), byNbr)) {
      sorted = *row;
      std::stable_sort(sorted.begin(), sorted.end(), byNbr);
      row = &sorted;
    }
    for (const NbrPair& e : *row) {
      nbrs.push_back(e.first);
      if (births != nullptr) births->push_back(e.second);
    }
  }  // the pool owns every point of `points`

  // Bytes the expansion may still spend on simplices above the vertices.
  std::uint64_t room = 0;
  bool outOfRoom = false;

  std::uint64_t roomCells = 0;  // simplices the expansion planned

  void startRoom() {
    room = memoryBudgetBytes();
    outOfRoom = false;
    roomCells = 0;
  }
  bool takeRoom(std::uint64_t vertices) {
    const std::uint64_t cost = ripsdetail::kSimplexBytes + ripsdetail::kSimplexBytesPerVertex * vertices;
    ++roomCells;
    if (room < cost) outOfRoom = true;
    if (outOfRoom) return false;
    room -= cost;
    return true;
  }
  // After an expansion ran out of room: the status of a complex too large.
  [[noreturn]] void refuseExpansion() const { throw MemoryBudgetExceeded(roomCells + numVertsMade()); }
  std::uint64_t numVertsMade() const { return static_cast<std::uint64_t>(points.size()); }
  // Stores what the expansion made, or frees it all when it ran out of room.
  bool finishRoom(PendingMap& pending) {
    if (!outOfRoom) {
      insertToToplex(pending);
      return true;
    }
    for (auto& e : pending)
      for (SimplexT* s : e.second) delete s;
    pending.clear();
    return false;
  }

  // Vertices go straight into the toplex, everything else waits for its facets.
  bool storeSimplex(SimplexT* tau, PendingMap& pending) {
    if (tau->getDim() == 0) {
      if (this->insertVertex(tau)) return true;
      delete tau;
      return false;
    }
    storeCoface(tau, pending);
    return true;
  }

  // Sets the hash parameters. No simplex has more than n vertices, so a
  // larger dimension would only risk overflowing the hash modulus.
  void setHashParams(long n, long dim) {
    this->numVerts = n;
    this->topDim = std::max(0L, std::min(dim, n));
  }
};

template <class C, class PS, class BT>
bool RIPS<C, PS, BT>::makeRandom_EdgeShuffle(long n, std::ostream* log) {
  if (n < 0) n = 0;
  const std::uint64_t un = static_cast<std::uint64_t>(n);
  std::uint64_t pairs = 0, bytes = 0;
  if (!mulFits(un, un == 0 ? 0 : un - 1, pairs)) return false;
  pairs /= 2;
  if (!mulFits(pairs, sizeof(long), bytes) || bytes > memoryBudgetBytes() ||
      !mulFits(un, 512, bytes) || bytes > memoryBudgetBytes())
    return false;
  std::vector<long> perm;
  std::vector<long> degree;
  try {
    perm.resize(static_cast<size_t>(pairs));
    degree.assign(static_cast<size_t>(n), 0);
  } catch (const std::bad_alloc&) {
    return false;
  }

  for (long i = 0; i < n; ++i) addVertex(BT(1));
  this->numVerts = n;
  for (long i = 1; i < n; ++i) nbrMatrix.emplace_back();
  srand(static_cast<unsigned>(time(nullptr)));
  for (size_t k = 0; k < perm.size(); ++k) perm[k] = static_cast<long>(k);
  for (size_t p = 1; p < perm.size(); ++p) {
    const size_t j = static_cast<size_t>(rand()) % (p + 1);
    std::swap(perm[p], perm[j]);
  }
  std::vector<long> pair;
  for (size_t k = 0; k < perm.size(); ++k) {
    lexicoPos(n, 2, perm[k] + 1, pair);
    const long a = pair[0], b = pair[1];
    const BT birth = static_cast<BT>(k + 2);
    addEdge(a, b, birth);
    if (++degree[a] == n - 1) break;
    if (++degree[b] == n - 1) break;
    if (log != nullptr) *log << birth << ". (" << a << ", " << b << ")\n";
  }
  setHashParams(n, n);
  return true;
}

template <class C, class PS, class BT>
typename RIPS<C, PS, BT>::ReadResult RIPS<C, PS, BT>::makeFromFile(std::istream& in) {
  if (!in.good()) return {0, false};
  long D = 0;
  if (ripsdetail::readHeaderValue(in, D) != ripsdetail::Token::Read || D <= 0) return {0, false};
  struct Kept {
    double radius;
    BT birth;
  };
  std::map<PointT*, Kept, ptcomp<PS>> kept;
  for (;;) {
    auto p = std::make_unique<PointT>();
    bool ok = true;
    for (long k = 0; k < D && ok; ++k) {
      double x = 0;
      ok = static_cast<bool>(in >> x);
      if (ok) p->coords.push_back(static_cast<PS>(x));
    }
    double radius = 0;
    int birth = 0;
    // The birth is read even after a negative radius, so that a dropped
    // record never shifts the ones after it.
    if (!ok || !(in >> radius) || !(in >> birth)) break;
    if (birth == -1 || radius < 0) continue;
    p->hashKey = rand();
    kept.emplace(this->ownPoint(p.release()), Kept{radius, static_cast<BT>(birth)});
  }
  pointsPooled = true;
  for (const auto& e : kept) {
    points.push_back(e.first);
    radii.push_back(e.second.radius);
    vertBirths.push_back(e.second.birth);
  }
  kept.clear();
  setHashParams(numPoints(), D);
  maxDimUsed = D;
  makeNbrMatrix();
  if (storeCliques && !incRIPS(D)) refuseExpansion();
  return {numPoints(), true};
}

// Balls that overlap are joined from the start.
template <class C, class PS, class BT>
void RIPS<C, PS, BT>::makeNbrMatrix() {
  fillNbrMatrix([this](long i, long j, BT&) { return points[i]->dist(*points[j], 2) < radii[i] + radii[j]; });
}

namespace ripsdetail {

// What the point readers' wrappers share once the file is read.
inline bool closeReportAndWrite(std::istream& in, MComplex<int, int>& mc,
                                RIPS<int, double, int>& r, const std::pair<long, bool>& res) {
  closeIfFile(in);
  if (!res.second) return false;
  std::cout << "\nRead " << res.first << " point/radius pairs and birth times!";
  std::cout << "\nWriting Cell Complex From RIPS Complex";
  r.writeComplex(mc);
  std::cout << "\nDone!";
  return true;
}

}  // namespace ripsdetail

// "rips"
inline bool buildRIPSFromFile(std::istream& in, MComplex<int, int>& mc, RIPS<int, double, int>& r) {
  const std::pair<long, bool> res = r.makeFromFile(in);
  return ripsdetail::closeReportAndWrite(in, mc, r, res);
}

}  // namespace morsehom
