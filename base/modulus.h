#pragma once
// The coefficient field of a run, Z/p for a prime p below 2^16, and its
// arithmetic. 2 is the default: every path computes over Z/2 as it always
// did. The setting is the run's, like its thread count (base/parallel.h):
// the explicit stores' engines and persistence read it.
#include <atomic>
#include <cstdint>
#include <string>

namespace morsehom {

constexpr long kMaxModulus = 65535;  // primes below 2^16: products of two residues fit in 32 bits

inline bool isPrime(long p) {
  if (p < 2) return false;
  for (long d = 2; d * d <= p; ++d)
    if (p % d == 0) return false;
  return true;
}

// "--modulus"'s value: a prime from 2 to kMaxModulus, or false.
inline bool parseModulus(const std::string& v, long& out) {
  if (v.empty() || v.size() > 5 || v.find_first_not_of("0123456789") != std::string::npos) return false;
  const long p = std::stol(v);
  if (p > kMaxModulus || !isPrime(p)) return false;
  out = p;
  return true;
}

inline std::atomic<long>& modulusSetting() {
  static std::atomic<long> p{2};
  return p;
}

// A modulus of this thread's own (0: none), for library calls at once with
// different fields; it is read once, where a computation starts.
inline long& threadLocalModulus() {
  thread_local long p = 0;
  return p;
}

inline long coefficientModulus() {
  const long own = threadLocalModulus();
  return own != 0 ? own : modulusSetting().load(std::memory_order_relaxed);
}

class ModulusForThisThread {
 public:
  explicit ModulusForThisThread(long p) : saved_(threadLocalModulus()) { threadLocalModulus() = p; }
  ~ModulusForThisThread() { threadLocalModulus() = saved_; }
  ModulusForThisThread(const ModulusForThisThread&) = delete;
  ModulusForThisThread& operator=(const ModulusForThisThread&) = delete;

 private:
  long saved_;
};

// Sets the modulus for a scope (tests run a path over several fields).
class ModulusScope {
 public:
  explicit ModulusScope(long p) : saved_(modulusSetting().exchange(p)) {}
  ~ModulusScope() { modulusSetting().store(saved_); }
  ModulusScope(const ModulusScope&) = delete;
  ModulusScope& operator=(const ModulusScope&) = delete;

 private:
  long saved_;
};

// Residues modulo a prime p < 2^16, in [0, p).
struct PrimeField {
  std::uint32_t p;

  std::uint32_t of(long long v) const {
    const long long r = v % static_cast<long long>(p);
    return static_cast<std::uint32_t>(r < 0 ? r + p : r);
  }
  std::uint32_t mul(std::uint32_t a, std::uint32_t b) const {
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(a) * b % p);
  }
  std::uint32_t neg(std::uint32_t a) const { return a == 0 ? 0 : p - a; }
  // a - k * b
  std::uint32_t subMul(std::uint32_t a, std::uint32_t k, std::uint32_t b) const {
    const std::uint32_t kb = mul(k, b);
    return a >= kb ? a - kb : a + (p - kb);
  }
  // a != 0: by the extended Euclidean algorithm.
  std::uint32_t inverse(std::uint32_t a) const {
    long long t = 0, nt = 1, r = p, nr = a;
    while (nr != 0) {
      const long long q = r / nr;
      const long long t2 = t - q * nt, r2 = r - q * nr;
      t = nt, nt = t2, r = nr, nr = r2;
    }
    return of(t);
  }
};

}  // namespace morsehom
