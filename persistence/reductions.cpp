// The reductions and the result files for the types every path uses,
// compiled here once instead of in every file that runs them.
#include "persistence/clearing_reduction.h"
#include "persistence/result_writer.h"
#include "persistence/zp_reduction.h"

namespace morsehom {

// An explicit instantiation needs the template's definition in view, and the program may hold only
// one for each set of arguments. The pairs come back in the index width of the matrix: 32 bits
// here, 64 bits on the next line.
template PersistencePairs<std::uint32_t> pairsOfCoboundaries<std::uint32_t>(const CoboundaryMatrix<std::uint32_t>&);
template PersistencePairs<std::uint64_t> pairsOfCoboundaries<std::uint64_t>(const CoboundaryMatrix<std::uint64_t>&);
// Over Z/p the field travels by value beside the columns, so it is a separate argument that the
// caller supplies with each call.
template PersistencePairs<std::uint32_t> zpPairsOfCoboundaries<std::uint32_t>(const ZpCoboundaries<std::uint32_t>&,
                                                                             PrimeField);
template PersistencePairs<std::uint64_t> zpPairsOfCoboundaries<std::uint64_t>(const ZpCoboundaries<std::uint64_t>&,
                                                                             PrimeField);

// int, long and double are the birth types PComplex is instantiated with. These lines repeat the
// templates' signatures, so a parameter type changed in the header alone stops this file from
// compiling.
template std::string bettiFileText<int>(const Diagram<int>&, const ResultForm&);
template std::string bettiFileText<long>(const Diagram<long>&, const ResultForm&);
template std::string bettiFileText<double>(const Diagram<double>&, const ResultForm&);
template std::string intervalFileText<int>(const Diagram<int>&, long, const ResultForm&);
template std::string intervalFileText<long>(const Diagram<long>&, long, const ResultForm&);
template std::string intervalFileText<double>(const Diagram<double>&, long, const ResultForm&);
template WriteResult writeResultFiles<int>(const Diagram<int>&, const std::string&, const std::string&,
                                           const ResultForm&);
template WriteResult writeResultFiles<long>(const Diagram<long>&, const std::string&, const std::string&,
                                            const ResultForm&);
template WriteResult writeResultFiles<double>(const Diagram<double>&, const std::string&, const std::string&,
                                              const ResultForm&);

}  // namespace morsehom
