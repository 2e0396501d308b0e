#pragma once
// The two directions of the engine, as the policies its steps are written
// over (morse/sweep.h, morse/ace_search.h). Coreduction works upwards: a cell
// taken from the queue with a single face left is paired with that face, the
// lowest dimension with uncritical cells is scanned for Aces and frames are
// taken from the earliest birth on. Reduction is its mirror: single coface,
// highest dimension, latest birth first.
//
// In the steps, "down" is the chain along which a popped cell finds its mate
// (the one cell left there), "up" the other one: a pairing queues the cells
// up from the pair, and a finished frame takes its Morse chains as "down".
//
// The mirror is exact but for generator tracking (kgen); the two places
// where it is not are the members `king` and `aceKeepsCollectedGenerators`.

namespace morsehom {

struct Coreducing {
  static constexpr bool reducing = false;
  static constexpr const char* name = "coreduction";
  // Printed for a cell a finished frame still holds uncritical.
  static constexpr const char* unprocessedMessage = "\n URGENT ERROR: unprocessed cell??? ";

  template <class CellT>
  static auto& down(CellT* c) {
    return c->bd;
  }
  template <class CellT>
  static auto& up(CellT* c) {
    return c->cb;
  }
  template <class MC, class BT>
  static auto scanDim(const MC& mc, const BT& b) {
    return mc.getMinDim(b);
  }
  // Frames from the earliest birth, a frame's lists from the lowest dimension.
  template <class Map, class Visit>
  static void inOrder(Map& map, Visit&& visit) {
    for (auto e = map.begin(); e != map.end(); ++e) visit(*e);
  }
  // The cell a generator chain records for a pair: the King, which here is
  // the popped cell (the coface).
  template <class CellT>
  static CellT* king(CellT* popped, CellT* /*mate*/) {
    return popped;
  }
  // An Ace adds itself to the chain its cell collected as a coface of earlier
  // Queens: the chain then closes into the cycle the Ace stands for.
  static constexpr bool aceKeepsCollectedGenerators = true;
};

struct Reducing {
  static constexpr bool reducing = true;
  static constexpr const char* name = "reduction";
  static constexpr const char* unprocessedMessage = "\n URGENT ERROR::: unprocessed cell??? ";

  template <class CellT>
  static auto& down(CellT* c) {
    return c->cb;
  }
  template <class CellT>
  static auto& up(CellT* c) {
    return c->bd;
  }
  template <class MC, class BT>
  static auto scanDim(const MC& mc, const BT& b) {
    return mc.getMaxDim(b);
  }
  // Frames from the latest birth, a frame's lists from the highest dimension.
  template <class Map, class Visit>
  static void inOrder(Map& map, Visit&& visit) {
    for (auto e = map.rbegin(); e != map.rend(); ++e) visit(*e);
  }
  // Still the King, which here is the mate (the coface): the exact mirror
  // would record the popped Queen.
  template <class CellT>
  static CellT* king(CellT* /*popped*/, CellT* mate) {
    return mate;
  }
  // An Ace starts its chain afresh: what its cell collected as a face of
  // earlier Kings is dropped.
  static constexpr bool aceKeepsCollectedGenerators = false;
};

}  // namespace morsehom
