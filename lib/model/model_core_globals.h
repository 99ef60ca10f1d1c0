// Process-wide state of the model core: the square-root and logarithm tables
// that spare the inner loops those computations, the request flag that a
// progress window sets, and the run tables of the derivative bookkeeping.
#pragma once

#include <array>
#include <string>

#include "lib/project/data_arrays.h"
#include "lib/project/matrix_types.h"

namespace malvexa {

struct ModelCoreGlobals {
  ModelCoreGlobals();
  // SqrtTable[k] = sqrt(k) for k = 0..900; LnTable[k] = ln k for k = 1..900.
  std::array<double, nmax + 1> SqrtTable{};
  std::array<double, nmax + 1> LnTable{};
  bool UserStop = false;
  // The variable the last micro-step let an actor change: 0 the network, k
  // behaviour variable k, -1 when no change could be made (a composition
  // event, a refused step, one observation).
  int StepVariable = -1;
  // Set when the network statistics count differently from the catalogue;
  // never cleared.
  bool ModelErrorIndicator = false;
  rrarray RunScoreProducts;
  rrarray RunScores;
  rrarray RunStatistics;
  // [actor][random coefficient number], filled by the estimation.
  rrarray ActorRandomCoefficients;
  // Why a derivative matrix read from a file was not used; empty when it
  // was, or when none was read. The estimation says it on standard error.
  std::string RefusedMinimizer;

  // Back to the state a program starts with.
  void reset();
};

extern ModelCoreGlobals ModelCore;

}  // namespace malvexa
