/*
 * Sets a memory budget, finds the family and creates the scratch object once, then runs each input
 * against both, so initialization must come first; a failed setup or an outcome that is not sane
 * aborts.
 */
#pragma once
// The libFuzzer entry points for one family; define MORSEHOM_FUZZ_FAMILY first.
#include <cstdlib>

#include "fuzz/fuzz_common.h"

#ifndef MORSEHOM_FUZZ_FAMILY
#error "define MORSEHOM_FUZZ_FAMILY before including fuzz_target.h"
#endif

namespace {

const morsehom::fuzz::Family* family = nullptr;
morsehom::fuzz::Scratch* scratch = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  morsehom::memoryBudgetCeiling() = morsehom::fuzz::kBudgetBytes;
  family = morsehom::fuzz::findFamily(MORSEHOM_FUZZ_FAMILY);
  scratch = new morsehom::fuzz::Scratch();
  if (family == nullptr || !scratch->ok()) std::abort();
  // Runs on normal exit; std::abort skips it.
  std::atexit([] { delete scratch; });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  const morsehom::fuzz::Outcome o = morsehom::fuzz::runOne(*family, *scratch, data, size);
  if (!o.sane) std::abort();
  return 0;
}
