// The sparse cubical toplex for the readers' types (the movies' anchors are
// real), compiled here once.
#include "cubical/cubical_movie.h"  // readMovie
#include "cubical/sparse_toplex.h"

namespace morsehom {

template class CToplex<int, int, int>;
template class CToplex<int, double, int>;

}  // namespace morsehom
