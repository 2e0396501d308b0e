#include <iostream>

#include "app/driver.h"

// The standard streams need not keep step with C's: standard input is then
// read by blocks, not a character at a time.
int main(int argc, char** argv) {
  std::ios_base::sync_with_stdio(false);
  return morsehom::runMorsehom(argc, argv);
}
