/*
 * Checks that reading a cubical movie a few births at a time, with reduction between windows,
 * gives the same persistence result as building the whole complex in one go. runMovie takes a text
 * through the windowed reader and on to intervals, Betti numbers and a diagram, while whole builds
 * the reference from the same text; expectSameAsWhole compares the two and adds the grid reader
 * where it accepts the input. The window plan is also tested alone against a table, and the
 * captured console output shows which windows were used. Hand-made films come first, then random
 * ones whose seeds depend on the shape, so that a failure can be repeated.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "cubical/cubical_movie.h"
#include "cubical/sparse_toplex.h"
#include "support/cubical_inputs.h"
#include "support/pipeline.h"

using namespace morsehom;

namespace {

using MovieToplex = CToplex<int, double, int>;
using Window = MovieWindowPlan::Window;
using reftest::Cube;
using reftest::cubesFile;

// The outcome of one windowed run. When the reader returns null, ok stays false and only out is
// filled, so callers assert ok before they look at the results.
struct MovieRun {
  bool ok = false;
  std::string out;
  reftest::IntervalSets<int> intervals;
  std::map<int, std::vector<int>> betti;
  Diagram<int> diagram;  // as the driver writes it
};

// What the driver does with "cubmov".
MovieRun runMovie(const std::string& text) {
  MovieRun run;
  // Declared before the reader runs, because the messages that the tests look for are printed
  // during readMovie; the text is taken just before returning.
  reftest::QuietCout quiet;
  std::istringstream in(text);
  MovieToplex t;
  MComplex<int, int>* mc = t.readMovie(in);
  if (mc != nullptr) {
    run.ok = true;
    // nothing may be left half-reduced: a pending Morse boundary names cells
    // that the next pass is free to delete
    for (const auto& f : mc->frames)
      for (const auto& l : f.second)
        for (const Cell<int, int>* c : l.second)
          if (c != nullptr && c->inComplex) {
            EXPECT_FALSE(c->gpath) << "pending boundary at birth " << f.first;
            EXPECT_FALSE(c->critical);
          }
    mc->MorseWrapper_Cored(false, 0.3);
    PComplex<int, int> pc;
    pc.COMPUTE_INTERVALS(*mc, false, false);
    for (const auto& d : pc.intervals) {
      auto v = d.second;
      // Sorting a copy makes the comparison independent of the order in which the pairs were
      // found, and leaves pc as it was for diagramOf below.
      std::sort(v.begin(), v.end());
      run.intervals[d.first] = v;
    }
    run.betti = pc.betti;
    // The diagram also needs the births and the top dimension. The first stream has been consumed
    // by readMovie, so the same text is opened again.
    std::istringstream again(text);
    const MovieShape shape = movieShapeOf<double>(again);
    BuiltShape<int> built;
    built.births = shape.births;
    built.topDim = shape.topDim;
    run.diagram = diagramOf(pc, built);
    // The reader hands the complex over to its caller, so it is deleted here, on the only path
    // where it is not null.
    delete mc;
  }
  t.Destroy();
  run.out = quiet.text();
  return run;
}

// The whole complex at once, as "scubtop" reads it (real anchors: the movie's
// own toplex, built in one go).
template <class PS>
reftest::RunResult<int> whole(const std::string& text) {
  // The text is captured by value, so the builder carries its own copy. A reader failure is passed
  // on as false, which expectSameAsWhole catches through w.built.
  reftest::Builder<int, int> build = [text](MComplex<int, int>& mc) {
    std::istringstream in(text);
    CToplex<int, PS, int> t;
    if (!t.makeFromFile(in).second) return false;
    t.writeComplex(mc, false);
    return true;
  };
  return reftest::runPipeline<int, int>(build, "s", false);
}

template <class PS = int>
void expectSameAsWhole(const std::string& text, const std::string& what) {
  const MovieRun m = runMovie(text);
  const auto w = whole<PS>(text);
  // A fatal assertion leaves only this helper, not the test that called it, which is why the
  // random loops below ask HasFailure() after each text.
  ASSERT_TRUE(m.ok && w.built) << what << "\n" << text;
  EXPECT_TRUE(reftest::sameIntervals(m.intervals, w.intervals)) << what << "\n" << text;
  EXPECT_TRUE(reftest::sameBetti(m.betti, w.betti)) << what << "\n" << text;
  // one result for every engine: the movie's files are those of the whole
  EXPECT_TRUE(reftest::sameFiles(m.diagram, w.diagram)) << what << "\n" << text;
  // and the grid fast path gives them too, where the anchors are whole numbers
  Diagram<int> fast;
  std::istringstream in(text);
  GridValues<int> g;
  std::ostringstream quiet;
  long cubes = 0;
  // Any result other than Ok skips this comparison without a failure, so the helper also serves
  // texts that the grid reader does not take.
  if (readSparseCubeGrid(in, g, quiet, cubes, true) == GridRead::Ok) {
    fast = gridPersistence(g, quiet);
    EXPECT_TRUE(reftest::sameFiles(fast, w.diagram)) << what << " fast path\n" << text;
  }
}

// Picks the lines that begin with prefix; rfind with position 0 can match only at the start. The
// messages carry their newline in front, so splitting at newlines gives whole lines without it.
std::vector<std::string> linesWith(const std::string& out, const std::string& prefix) {
  std::vector<std::string> r;
  std::istringstream s(out);
  std::string line;
  while (std::getline(s, line))
    if (line.rfind(prefix, 0) == 0) r.push_back(line);
  return r;
}

// A film of an image: pixel (x, y) of frame t is the cube (x, y, t) born at t
// (or (x, t) for a line image). Every frame 1..frames holds at least one pixel.
std::string randomFilm(std::mt19937& rng, int imageAxes, int side, int frames, double fill,
                       int firstFrame = 1) {
  std::vector<Cube> cubes;
  std::bernoulli_distribution on(fill);
  std::uniform_int_distribution<int> px(0, side - 1);
  const int pixels = imageAxes == 1 ? side : side * side;
  for (int t = firstFrame; t < firstFrame + frames; ++t) {
    bool any = false;
    for (int p = 0; p < pixels; ++p) {
      if (!on(rng)) continue;
      any = true;
      // The pixel number is split into coordinates: with side 3, p = 5 becomes x = 2, y = 1. A
      // line image has p < side, so x is p itself.
      std::vector<int> a = {p % side};
      if (imageAxes == 2) a.push_back(p / side);
      a.push_back(t);
      cubes.push_back({a, t});
    }
    // An empty frame would leave a gap in the births and lower the number of distinct ones, and
    // the film test expects a window count computed from frames. One random pixel prevents that.
    if (!any) {
      std::vector<int> a = {px(rng)};
      if (imageAxes == 2) a.push_back(px(rng));
      a.push_back(t);
      cubes.push_back({a, t});
    }
  }
  // Shuffled so that the file does not list its cubes in order of birth.
  std::shuffle(cubes.begin(), cubes.end(), rng);
  return cubesFile(imageAxes + 1, cubes);
}

}  // namespace

// ---- the window rule

struct PlanCase {
  const char* name;
  std::set<int> births;
  // Pairs of births whose cubes have a face in common, in either order: {6, 5} and {10, 1} are
  // given with the later birth first.
  std::vector<std::pair<int, int>> shared;
  bool mergeAll;
  std::vector<Window> windows;
  // True where the windows are just the run of fours from 1 that the number of births gives; false
  // once a window is merged, left out or added below 1.
  bool plainWindows;
};

// GoogleTest finds this overload by argument type and prints the case name in failure messages
// instead of the raw bytes of the struct.
void PrintTo(const PlanCase& c, std::ostream* os) { *os << c.name; }

class WindowPlan : public ::testing::TestWithParam<PlanCase> {};

// Only the cells of a window's last birth stay reachable for the next window. Sharing 4 with 5
// therefore changes nothing, while 3 with 5 joins 1..4 and 5..8 into 1..8. A pair further apart
// joins everything between: 4 with 9 gives 1..12. Merges chain, so 2-6, 7-10 and 9-13 end in the
// single window 1..16.
TEST_P(WindowPlan, WindowsCoverEveryBirthAndKeepSharedFacesReachable) {
  const PlanCase c = GetParam();
  MovieWindowPlan plan(c.births);
  for (const auto& s : c.shared) plan.shareFace(s.first, s.second);
  if (c.mergeAll) plan.mergeAll();
  const std::vector<Window> got = plan.windows();
  // Fatal, because the loop below indexes c.windows by the size of got.
  ASSERT_EQ(got.size(), c.windows.size());
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].lo, c.windows[i].lo) << i;
    EXPECT_EQ(got[i].hi, c.windows[i].hi) << i;
  }
  EXPECT_EQ(plan.plainWindows(), c.plainWindows);
}

// Windows hold four births and are aligned so that one starts at 1: birth 10 falls in 9..12, 0 in
// -3..0 and -5 in -7..-4. F consecutive births from 1 give F / 3 + 1 windows, so six births give
// three, the last one empty, and no births still give 1..4. With births 1 and 10 the empty 5..8 is
// left out.
INSTANTIATE_TEST_SUITE_P(
    Cases, WindowPlan,
    ::testing::Values(
        PlanCase{"SixFrames", {1, 2, 3, 4, 5, 6}, {{1, 2}, {4, 5}, {6, 5}, {3, 3}}, false,
                 {{1, 4}, {5, 8}, {9, 12}}, true},
        PlanCase{"OneFrame", {1}, {}, false, {{1, 4}}, true},
        PlanCase{"Empty", {}, {}, false, {{1, 4}}, true},
        PlanCase{"OneAndTenApart", {1, 10}, {}, false, {{1, 4}, {9, 12}}, false},
        PlanCase{"OneAndTenTouching", {1, 10}, {{10, 1}}, false, {{1, 12}}, false},
        PlanCase{"SkipsAFrame", {1, 2, 3, 4, 5, 6}, {{1, 5}}, false, {{1, 8}, {9, 12}}, false},
        PlanCase{"NotFromTheLastBirth", {1, 2, 3, 4, 5, 6}, {{3, 5}}, false, {{1, 8}, {9, 12}}, false},
        PlanCase{"SpansThreeWindows", {1, 2, 3, 4, 5, 6, 7, 8, 9}, {{4, 9}}, false,
                 {{1, 12}, {13, 16}}, false},
        PlanCase{"OverlappingMerges", {1, 2, 3, 4, 5, 6, 7, 8, 9}, {{2, 6}, {7, 10}, {9, 13}}, false,
                 {{1, 16}}, false},
        PlanCase{"ZeroBelowTheFirstWindow", {0, 1, 2}, {{0, 1}}, false, {{-3, 0}, {1, 4}, {5, 8}}, false},
        PlanCase{"NegativeBirths", {-5, 3}, {}, false, {{-7, -4}, {1, 4}}, false},
        PlanCase{"NegativeTouching", {-5, 3}, {{-5, 3}}, false, {{-7, 4}}, false},
        PlanCase{"AllInOne", {1, 2, 3, 4, 5, 6}, {}, true, {{1, 12}}, false}),
    [](const ::testing::TestParamInfo<PlanCase>& i) { return std::string(i.param.name); });

// ---- the reader's route and messages

TEST(CubicalMovie, SixFramesRunThreeWindowsTheLastEmpty) {
  // Cubes of successive frames meet in a corner: (1, 1) and (0, 2) share the vertex (1, 2). Frames
  // 4 and 5 thus touch across the first window border, which the plan allows without adjusting.
  std::vector<Cube> cubes;
  for (int t = 1; t <= 6; ++t) cubes.push_back({{t % 2, t}, t});
  const std::string text = cubesFile(2, cubes);
  const MovieRun m = runMovie(text);
  ASSERT_TRUE(m.ok);
  EXPECT_NE(m.out.find("\n Read 6 top dimensional cubes from file!"), std::string::npos);
  EXPECT_EQ(m.out.find("Windows adjusted"), std::string::npos);
  EXPECT_EQ(linesWith(m.out, " Iteration Number:"),
            (std::vector<std::string>{" Iteration Number: 0 of 2", " Iteration Number: 1 of 2",
                                      " Iteration Number: 2 of 2"}));
  EXPECT_EQ(linesWith(m.out, " from"),
            (std::vector<std::string>{" from 1 to 4", " from 5 to 8", " from 9 to 12"}));
  EXPECT_EQ(linesWith(m.out, "------ Complex Size:").size(), 3u);
  EXPECT_EQ(linesWith(m.out, "------ Reduced Size:").size(), 3u);
  expectSameAsWhole(text, "six frames");
}

TEST(CubicalMovie, OneFrameIsOneWindow) {
  const std::string text = "3\n0 0 1 1\n1 0 1 1\n1 1 1 1\n";
  const MovieRun m = runMovie(text);
  ASSERT_TRUE(m.ok);
  EXPECT_EQ(linesWith(m.out, " Iteration Number:"),
            std::vector<std::string>{" Iteration Number: 0 of 0"});
  EXPECT_EQ(linesWith(m.out, " from"), std::vector<std::string>{" from 1 to 4"});
  // With a single window nothing is reduced before the size is printed, so it must equal the cell
  // count of the whole complex.
  const std::string size = "\n------ Complex Size: " + std::to_string(whole<int>(text).cellsBefore);
  EXPECT_NE(m.out.find(size), std::string::npos) << m.out;
  expectSameAsWhole(text, "one frame");
}

// Births 1 and 4: one window whose last birth holds cells. Their frame is
// reduced too before the reader returns.
TEST(CubicalMovie, LastWindowEndingOnABirthIsReducedToo) {
  // Two distinct births give 2 / 3 + 1 = 1 window, 1..4. No later window comes to finish birth 4,
  // and the check for pending boundaries in runMovie fails if its frame is left over.
  const std::string text = cubesFile(2, {{{0, 0}, 1}, {{1, 0}, 4}, {{1, 1}, 4}, {{0, 1}, 4}, {{2, 2}, 1}});
  const MovieRun m = runMovie(text);
  ASSERT_TRUE(m.ok);
  EXPECT_EQ(m.out.find("Windows adjusted"), std::string::npos);
  expectSameAsWhole(text, "births 1 and 4");
}

// A valid dimension with no cubes is an empty movie, not an error: the reader returns a complex of
// size 0, unlike the null for the headers in the next test.
TEST(CubicalMovie, HeaderOnlyGivesOneEmptyIteration) {
  reftest::QuietCout quiet;
  std::istringstream in("2\n");
  MovieToplex t;
  MComplex<int, int>* mc = t.readMovie(in);
  ASSERT_NE(mc, nullptr);
  EXPECT_EQ(mc->totalSize(), 0);
  delete mc;
  EXPECT_EQ(quiet.text(),
            "\n Read 0 top dimensional cubes from file!\n Iteration Number: 0 of 0\n from 1 to 4"
            "\n------ Complex Size: 0\n------ Reduced Size: 0");
}

TEST(CubicalMovie, BogusHeaderGivesNull) {
  for (const char* text : {"", "-3\n0 0 0 1\n", "cubes\n"}) {
    reftest::QuietCout quiet;
    std::istringstream in(text);
    MovieToplex t;
    EXPECT_EQ(t.readMovie(in), nullptr) << text;
  }
}

// The cubes born at 10 used to be dropped: F = 2 gave one window 1..4.
TEST(CubicalMovie, BirthsOneAndTenAreBothLoaded) {
  struct Case {
    const char* name;
    std::vector<int> tenAnchor;
    std::vector<std::string> froms;
  };
  for (const Case& c : {Case{"apart", {5, 5}, {" from 1 to 4", " from 9 to 12"}},
                        Case{"touching", {1, 1}, {" from 1 to 12"}}}) {
    const std::string text = cubesFile(2, {{{0, 0}, 1}, {c.tenAnchor, 10}, {{8, 8}, 10}});
    const MovieRun m = runMovie(text);
    ASSERT_TRUE(m.ok) << c.name;
    EXPECT_EQ(linesWith(m.out, " from"), c.froms) << c.name;
    // Apart, the three cubes are three components. Touching, (0, 0) and (1, 1) share the vertex
    // (1, 1), which leaves two and also forces the one window 1..12.
    EXPECT_EQ(m.intervals.at(0).size(), c.froms.size() == 1 ? 2u : 3u) << c.name;
    expectSameAsWhole(text, c.name);
  }
}

TEST(CubicalMovie, BirthsBelowOneAreLoaded) {
  // Births 0 and -3 share a face but fall in the same window, -3..0. Births 2 and 6 share one
  // across 1..4 and 5..8, and 2 is not the last birth of its window, so those two are joined.
  // Birth -20 needs a window far below the others.
  const std::string text = cubesFile(2, {{{0, 0}, 0}, {{1, 0}, -3}, {{3, 0}, 2}, {{4, 0}, 6}, {{9, 9}, -20}});
  const MovieRun m = runMovie(text);
  ASSERT_TRUE(m.ok);
  EXPECT_NE(m.out.find("Windows adjusted"), std::string::npos);
  expectSameAsWhole(text, "births below 1");
}

// A face shared by births 4 and 5 is made in the first window, kept by
// removeAllBut(4) and found again by the second: it exists once.
TEST(CubicalMovie, FaceSharedAcrossNeighbouringWindowsExistsOnce) {
  MovieToplex t;
  MComplex<int, int> mc;
  auto window = [&t](std::vector<double> anchor, int birth) {
    std::vector<MovieToplex::PointHandle> a;
    a.emplace_back(new Point<double>());
    a.back()->coords = anchor;
    std::vector<int> b = {birth};
    t.buildTopCubeMap(2, std::move(a), &b);
    t.addCubeFaces();
  };
  // Finds the edge from (0, 5) to (1, 5), the common side of the squares at (0, 4) and (0, 5). The
  // tables are searched with pointers to local keys, so they compare contents, not addresses.
  // Neither find is checked: the edge must still be in the toplex.
  auto edge = [&t]() {
    std::vector<long> addin = {0};
    Point<double> p;
    p.coords = {0, 5};
    return t.cubeMap.find(&addin)->second.find(&p)->second;
  };
  window({0, 4}, 4);
  t.writeComplexExcept(mc, 0, false);
  EXPECT_EQ(t.unwrittenCount(), 0u);
  Cell<int, int>* shared = edge();
  // Has to come before the second window is built: what it keeps is what addCubeFaces can find
  // again in place of making a new cell.
  t.removeAllBut(4);
  mc.MorseCoreduceExcept(0, 4, false);
  window({0, 5}, 5);
  EXPECT_EQ(edge(), shared);
  // Two cofaces, the squares born at 4 and at 5; the edge keeps the earlier birth.
  EXPECT_EQ(shared->cb.size(), 2u);
  EXPECT_EQ(shared->birth, 4);
  t.writeComplexExcept(mc, 4, false);
  // The first square brings 9 cells: itself, 4 edges and 4 vertices. The second adds only 6, since
  // the shared edge and its two vertices are there already. Passing 4 keeps the cells of that
  // birth from being written twice.
  EXPECT_EQ(mc.totalSize(), 15);
  t.removeAllBut(5);
  long kept = 0;
  for (const auto& e : t.cubeMap)
    for (const auto& c : e.second) {
      EXPECT_EQ(c.second->birth, 5);
      ++kept;
    }
  // The square of birth 5 with its three new edges and two new vertices; the shared cells have
  // birth 4 and are gone.
  EXPECT_EQ(kept, 6);
  EXPECT_EQ(t.cubeMap.size(), 4u);  // emptied tables stay
  expectSameAsWhole(cubesFile(2, {{{0, 1}, 1}, {{0, 2}, 2}, {{0, 3}, 3}, {{0, 4}, 4}, {{0, 5}, 5}}),
                    "4 and 5 in a movie of five frames");
}

// An older cube is no longer in the toplex when a later window needs the face.
TEST(CubicalMovie, FacesSharedWithOlderFramesAreNotBuiltTwice) {
  struct Case {
    const char* name;
    std::vector<Cube> cubes;
  };
  // Each case has a face shared by births in different windows where the earlier birth is not the
  // last of its window. In VertexThreeSix the squares at (0, 2) and (1, 3) meet in the vertex (1,
  // 3). The ring runs round the absent cube (1, 1), and its neighbours born at 7 and 9 pull 9..12
  // into the merge.
  const std::vector<Case> cases = {
      // edge shared by births 1 and 5
      {"EdgeOneFive", {{{0, 0}, 1}, {{1, 0}, 5}, {{5, 0}, 2}, {{6, 0}, 3}, {{7, 0}, 4}}},
      // vertex shared by births 3 and 6, frames 1..6 all present
      {"VertexThreeSix", {{{0, 0}, 1}, {{0, 1}, 2}, {{0, 2}, 3}, {{1, 3}, 6}, {{5, 5}, 4}, {{6, 5}, 5}}},
      // a ring closed across windows 1..4 and 9..12
      {"RingAcrossWindows",
       {{{0, 0}, 1}, {{1, 0}, 2}, {{2, 0}, 3}, {{2, 1}, 4}, {{2, 2}, 5}, {{1, 2}, 6}, {{0, 2}, 9},
        {{0, 1}, 7}, {{5, 5}, 8}}}};
  for (const Case& c : cases) {
    const MovieRun m = runMovie(cubesFile(2, c.cubes));
    EXPECT_NE(m.out.find("Windows adjusted"), std::string::npos) << c.name;
    expectSameAsWhole(cubesFile(2, c.cubes), c.name);
  }
}

// Births 1, 5, 9 and 13 would fall in four separate windows. Faces off the integer lattice are not
// matched up between births here; all windows are joined into 1..16 instead.
TEST(CubicalMovie, RealAnchorsOffTheLatticeUseOneWindow) {
  const std::string text = "2\n0 0 1\n0.5 1 5\n1 0 9\n2.25 0 13\n";
  const MovieRun m = runMovie(text);
  ASSERT_TRUE(m.ok);
  EXPECT_EQ(linesWith(m.out, " from"), std::vector<std::string>{" from 1 to 16"});
  expectSameAsWhole<double>(text, "real anchors");
}

// The first two lines have the same anchor but different births, so the anchor alone decides what
// is a repeat. The count of 2 leaves out the skipped line.
TEST(CubicalMovie, RepeatedAnchorIsReportedAndSkipped) {
  const MovieRun m = runMovie("2\n0 0 1\n0 0 2\n1 0 2\n");
  ASSERT_TRUE(m.ok);
  EXPECT_NE(m.out.find("\nignoring duplicated point...( 0 0 )"), std::string::npos);
  EXPECT_NE(m.out.find("\n Read 2 top dimensional cubes from file!"), std::string::npos);
}

// ---- random movies against the whole complex

struct FilmShape {
  int imageAxes, side, frames;
  double fill;
  int firstFrame;
};

void PrintTo(const FilmShape& s, std::ostream* os) {
  *os << s.imageAxes << "-axis image, side " << s.side << ", " << s.frames << " frames from " << s.firstFrame;
}

class MovieMatchesWhole : public ::testing::TestWithParam<FilmShape> {};

// Frames touch only their neighbours: the plain windows of four births, unchanged.
TEST_P(MovieMatchesWhole, FilmsOfImages) {
  const FilmShape s = GetParam();
  // The seed comes from the shape alone, so each parameter set draws the same films on every run.
  std::mt19937 rng(31 * s.frames + 7 * s.side + s.imageAxes + s.firstFrame);
  for (int trial = 0; trial < 6; ++trial) {
    const std::string text = randomFilm(rng, s.imageAxes, s.side, s.frames, s.fill, s.firstFrame);
    // The count frames / 3 + 1 holds for consecutive births from 1, for example 4 windows for 9
    // frames and 6 for 16. Films that start at -2 or 3 are only compared with the whole.
    if (s.firstFrame == 1) {
      const MovieRun m = runMovie(text);
      EXPECT_EQ(m.out.find("Windows adjusted"), std::string::npos);
      EXPECT_EQ(linesWith(m.out, " Iteration Number:").size(),
                static_cast<size_t>(s.frames / 3 + 1));
    }
    expectSameAsWhole(text, "film");
    if (HasFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(Films, MovieMatchesWhole,
                         ::testing::Values(FilmShape{1, 5, 9, 0.5, 1}, FilmShape{1, 6, 16, 0.6, 1},
                                           FilmShape{2, 3, 6, 0.5, 1}, FilmShape{2, 4, 10, 0.5, 1},
                                           FilmShape{2, 3, 8, 0.4, -2}, FilmShape{1, 4, 10, 0.5, 3}));

struct MovieScatterShape {
  // Coordinates run from -span to span on each of N axes, and births from lowBirth to highBirth,
  // both ends included.
  int N, count, span, lowBirth, highBirth;
};

void PrintTo(const MovieScatterShape& s, std::ostream* os) {
  *os << s.count << " cubes in " << s.N << " axes, births " << s.lowBirth << ".." << s.highBirth;
}

class MovieScatterMatchesWhole : public ::testing::TestWithParam<MovieScatterShape> {};

// Cubes touching any frame: windows widen where needed.
TEST_P(MovieScatterMatchesWhole, ScatteredCubes) {
  const MovieScatterShape s = GetParam();
  std::mt19937 rng(900 + 13 * s.N + s.count + s.highBirth);
  std::uniform_int_distribution<int> coord(-s.span, s.span), birth(s.lowBirth, s.highBirth);
  for (int trial = 0; trial < 10; ++trial) {
    std::vector<Cube> cubes;
    for (int k = 0; k < s.count; ++k) {
      std::vector<int> a;
      // Coordinates are drawn independently, so an anchor can come up twice in one list; a small
      // span makes this likely, and also makes faces between distant births common.
      for (int i = 0; i < s.N; ++i) a.push_back(coord(rng));
      int b = birth(rng);
      // No cube gets birth -1; such draws become 0, so 0 comes up about twice as often where the
      // range holds both.
      if (b == -1) b = 0;
      cubes.push_back({a, b});
    }
    expectSameAsWhole(cubesFile(s.N, cubes), "scatter");
    if (HasFailure()) return;
  }
}

// The shapes cover one to three axes. Births 1..30 for 16 cubes must leave gaps, and the ranges
// from -6 and -3 reach windows below 1.
INSTANTIATE_TEST_SUITE_P(Scatter, MovieScatterMatchesWhole,
                         ::testing::Values(MovieScatterShape{1, 10, 8, 1, 12}, MovieScatterShape{2, 12, 3, 1, 9},
                                           MovieScatterShape{2, 16, 4, 1, 30}, MovieScatterShape{2, 12, 3, -6, 6},
                                           MovieScatterShape{3, 10, 2, 1, 14}, MovieScatterShape{3, 8, 1, -3, 8}));
