// Vocabulary of the three effect functions. Effects are known only by their
// position in the table of their function; these routines give every position
// 1..500 its label and the number of its default statistic, from the counts,
// names, flags and effect parameters of the project. Entry 0 is never written.
#pragma once

#include <array>

#include "lib/project/model_specification.h"

namespace malvexa {

// Label of every position that names no effect (two leading blanks).
inline constexpr char DefaultEffectLabel[] = "  ( not implemented )";

// Objective-function positions that cannot be identified when incidental
// vertex parameters are estimated; entry 0 unused.
using VertexUnidentifiedFlags = std::array<bool, ccmax + 1>;

// Rate function: the period rate parameters and the other rate effects of the
// network, then one group per behaviour variable.
void RateEffectNames(const ModelSpecification& spec, EffectNameTable& labels, DefaultStatisticTable& numbers);

// Endowment function: nothing with one wave or a signed network.
void EndowmentEffectNames(const ModelSpecification& spec, EffectNameTable& labels,
                          DefaultStatisticTable& numbers);

// Objective (evaluation) function, in the one-observation, signed or standard
// layout; also flags the effects that vertex parameters make unidentified.
void ObjectiveEffectNames(const ModelSpecification& spec, EffectNameTable& labels, DefaultStatisticTable& numbers,
                          VertexUnidentifiedFlags& unidentified);

}  // namespace malvexa
