// Diagram::finish for the birth types the paths give, compiled here once.
#include "persistence/diagram.h"

namespace morsehom {

template void Diagram<int>::finish();
template void Diagram<long>::finish();
template void Diagram<double>::finish();

}  // namespace morsehom
