// One micro-step of the actor-oriented simulation of a period: every actor's
// rates, the waiting time, the variable and actor that change, the choice
// among the possible changes and its application.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "lib/project/model_specification.h"

namespace malvexa {

// stepError with message: a failure found by the step itself; routineError:
// a failure reported by a rate, contribution or gain routine.
void RunStep(ModelSpecification& spec, bool& stepError, std::string& message, bool& routineError,
             TextFile& OutFile, TextFile& LogFile);

// The micro-steps of one period simulation. While an object of this class
// lives, the steps keep what does not change from one step to the next: the
// network rates where they are constant, and the weight of every option of
// every actor, of which a step renews only those that its own change of the
// state touches. The numbers are those a step outside a sequence computes
// afresh, bit for bit, so the choices and the random stream stay the same.
// Between two steps of a sequence nothing but the steps may change the
// state; sequences do not nest.
class StepSequence {
 public:
  StepSequence();
  ~StepSequence();
  StepSequence(const StepSequence&) = delete;
  StepSequence& operator=(const StepSequence&) = delete;
};

// For the tests of the sequence: the number of option weights kept as
// current that differ in any bit from a fresh computation of the gain, and
// the number kept (0 and 0 outside a sequence or where none are kept).
struct KeptWeightCheck {
  long long kept = 0;
  long long differing = 0;
};
KeptWeightCheck CheckKeptWeights(ModelSpecification& spec, TextFile& OutFile, TextFile& LogFile);

// RandomIndex(kind, p) for prefix[k] = p[0] + ... + p[k] summed in that
// order: one uniform drawn, the same index, found by bisection.
int RandomIndexFromPrefix(uint8_t kind, std::span<const double> prefix);

}  // namespace malvexa
