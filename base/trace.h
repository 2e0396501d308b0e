#pragma once
// The step-by-step trace of an algorithm, printed only when the caller asked
// for it; each step then waits for a key, so that it can be read as it runs.
#include <iostream>
#include <ostream>

#include "base/wait.h"

namespace morsehom {

class Trace {
 public:
  explicit Trace(bool on, std::ostream& out = std::cout) : on_(on), out_(out) {}
  bool on() const { return on_; }
  // Prints what `say` writes to the stream, then waits.
  template <class Say>
  void step(Say&& say) const {
    if (!on_) return;
    say(out_);
    waitForKey();
  }
  // Prints without waiting.
  template <class Say>
  void note(Say&& say) const {
    if (on_) say(out_);
  }

 private:
  bool on_;
  std::ostream& out_;
};

}  // namespace morsehom
