#include "lib/model/tie_dependence.h"

#include <algorithm>

namespace malvexa {

namespace {

// Layout of the network evaluation effects of several observations, as the
// contributions read it: 16 structural effects, 4 per dyadic covariate, 10
// per actor variable.
constexpr int kStructuralEffects = 16;
constexpr int kDyadicSlots = 4;
constexpr int kCovariateSlots = 10;

bool OtherNetwork(const ModelSpecification& spec) { return spec.NumberOfWaves <= 1 || spec.SignedNetwork; }

// The structural factors of the interaction codes 1..7 and of the
// structural effects 1..16, read for actor a's option b.
uint8_t StructuralReaders(int code) {
  switch (code) {
    case 3:
      // Shared out-partners of a and b (a -> j with b = i) and two-paths
      // a -> i -> b.
      return kSenderInNeighbours | kReceiverInNeighbours;
    case 4:   // balance: the option's out-degree
    case 5:   // distance two: the option's out-ties
    case 6:   // the option's in-degree
    case 7:   // the option's out-degree
    case 16:  // constraint: the option's out-degree
      return kEveryActor;
    case 13:
      // Two-paths b -> j -> a into ego.
      return kReceiverOutNeighbours;
    case 14:
      // In-partners of ego that the option lacks: i -> a, i -> b.
      return kSenderOutNeighbours;
    case 15:
      // Mutual partners of ego tied neither way with the option, counted
      // only when the option chose ego: i -> a either way.
      return kSenderOutNeighbours;
    default:
      // 1, 2 and 8..12 read ego's own ties, the mirror tie and ego's
      // out-degree.
      return kTieEnds;
  }
}

// The interaction factor of a covariate effect with code P.
uint8_t InteractionReaders(int P) {
  if (P == 16) return kEveryActor;  // peripheral: the ties among the option's partners
  if (P >= 3 && P <= 7) return StructuralReaders(P);
  return kTieEnds;
}

// The readers of the mirror tie j -> i, in terms of the tie i -> j.
uint8_t Mirrored(uint8_t readers) {
  uint8_t mirrored = readers & kEveryActor;
  if ((readers & kSenderInNeighbours) != 0) mirrored |= kReceiverInNeighbours;
  if ((readers & kReceiverInNeighbours) != 0) mirrored |= kSenderInNeighbours;
  if ((readers & kSenderOutNeighbours) != 0) mirrored |= kReceiverOutNeighbours;
  if ((readers & kReceiverOutNeighbours) != 0) mirrored |= kSenderOutNeighbours;
  return mirrored;
}

// The actor-oriented rate forms; a symmetric network knows no other. The
// two-step form reads the out-degree whatever is included.
bool ActorOrientedRates(const ModelSpecification& spec) {
  return spec.Symmetric || spec.ModelType == 1 || spec.ModelType == -1;
}
bool TwoStepRates(const ModelSpecification& spec) { return !spec.Symmetric && spec.ModelType == 2; }

}  // namespace

uint8_t ObjectiveEffectReaders(const ModelSpecification& spec, int h) {
  if (OtherNetwork(spec)) return kEveryActor;
  if (h <= kStructuralEffects) return StructuralReaders(h);
  const int dyadic_end = kStructuralEffects + kDyadicSlots * (spec.ConstantDyadicCovariates + spec.ChangingDyadicCovariates);
  // The dyadic effects read ego's own ties, the mirror tie and observed ties.
  if (h <= dyadic_end) return kTieEnds;
  const int slot = (h - dyadic_end - 1) % kCovariateSlots + 1;
  const int P = spec.ObjectiveParameters[std::clamp(h, 0, ccmax)];
  switch (slot) {
    case 1:
    case 2:
      if (P == -1 || P == 0) return kTieEnds;
      return InteractionReaders(P);
    case 5:
    case 6:
      return InteractionReaders(P);
    case 10:
      // In-partners of ego that lack a tie to the option.
      return kSenderOutNeighbours;
    default:
      return kTieEnds;
  }
}

uint8_t EndowmentEffectReaders(const ModelSpecification& spec, int h) {
  if (OtherNetwork(spec)) return kEveryActor;
  // Effect 3 counts the two-paths a -> i -> b of a tie that is not there.
  return h == 3 ? kSenderInNeighbours : kTieEnds;
}

uint8_t RateEffectReaders(const ModelSpecification& spec, int p) {
  if (OtherNetwork(spec)) return kEveryActor;
  // The transitive count of a is changed by i -> j when a -> i and a -> j.
  if (ActorOrientedRates(spec) && p == spec.NumberOfWaves + 1) return kSenderInNeighbours;
  // Out-degrees and reciprocated degrees of the two ends; periods and
  // covariates read no tie.
  return kTieEnds;
}

void CollectTieDependence(const ModelSpecification& spec, TieDependence& dependence) {
  dependence = TieDependence();
  if (OtherNetwork(spec)) return;
  uint8_t choices = kTieEnds;
  const int objective = std::min(NetworkObjectiveEffectCount(spec), ccmax);
  for (int h = 1; h <= objective; ++h) {
    if (spec.ObjectiveIncluded[h]) choices |= ObjectiveEffectReaders(spec, h);
  }
  const int endowment = std::min(NetworkEndowmentEffectCount(spec), ccmax);
  for (int h = 1; h <= endowment; ++h) {
    if (spec.EndowmentIncluded[h]) choices |= EndowmentEffectReaders(spec, h);
  }
  uint8_t rates = kTieEnds;
  bool reading = false;
  const int M = spec.NumberOfWaves;
  if (ActorOrientedRates(spec)) {
    for (int p = M; p <= std::min(M + 3, cmax); ++p) {
      if (!spec.RateIncluded[p]) continue;
      rates |= RateEffectReaders(spec, p);
      reading = true;
    }
  } else {
    reading = true;
    rates = TwoStepRates(spec) ? kTieEnds : kEveryActor;
  }
  if (spec.Symmetric) {
    choices |= Mirrored(choices);
    rates |= Mirrored(rates);
  }
  dependence.choices = choices;
  dependence.rates = rates;
  dependence.ConstantRates = !reading;
}

}  // namespace malvexa
