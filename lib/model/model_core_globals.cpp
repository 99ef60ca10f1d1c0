#include "lib/model/model_core_globals.h"

#include <cmath>

namespace malvexa {

ModelCoreGlobals ModelCore;

ModelCoreGlobals::ModelCoreGlobals() {
  SqrtTable[0] = 0.0;
  for (int k = 1; k <= nmax; ++k) {
    SqrtTable[k] = std::sqrt(static_cast<double>(k));
    LnTable[k] = std::log(static_cast<double>(k));
  }
}

void ModelCoreGlobals::reset() {
  // Copied from one made once: making a new one computes its tables again.
  static const ModelCoreGlobals fresh;
  *this = fresh;
}

}  // namespace malvexa
