// The objective-function gain of a tie change for the deciding actor, and
// the application of a parameter vector to the model.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "lib/project/model_specification.h"
#include "lib/project/numerics.h"

namespace malvexa {

struct TieBits;

// s + w + w + ... with count additions of w, one after the other: bit for
// bit what the additions one by one give. Within a binade the doubles lie on
// an even grid, so a positive w that is not halfway between two steps of it
// moves every sum in that binade by the same number of steps; those steps
// are taken at once, and the additions that cross into the next binade, or
// add a halfway w, one by one. Bounded: at most a few additions per binade.
double RepeatedSumAtOnce(double s, double w, int count);
inline constexpr int kFewRepeatedAdditions = 4;
inline double RepeatedSum(double s, double w, int count) {
  if (count <= 0) return s;
  // Mostly: the first addition stays in s's binade, w is no halfway step,
  // and the rest fit in the binade. Tested together, with one branch, as
  // the sum waits for the result.
  constexpr uint64_t kFraction = (uint64_t{1} << 52) - 1;
  const double t = s + w;
  const uint64_t from = std::bit_cast<uint64_t>(s);
  const uint64_t to = std::bit_cast<uint64_t>(t);
  const uint64_t exponent = from >> 52;
  const double half = std::bit_cast<double>((exponent - 53) << 52);
  const double rest = w - (t - s);
  const unsigned __int128 needed = static_cast<unsigned __int128>(to - from) * static_cast<uint64_t>(count - 1);
  const bool jump = (w > 0) & (exponent >= 54) & (exponent <= 2046) & ((to >> 52) == exponent) & (rest != half) &
                    (rest != -half) & (needed <= kFraction - (to & kFraction));
  if (jump) return std::bit_cast<double>(to + static_cast<uint64_t>(needed));
  return RepeatedSumAtOnce(s, w, count);
}

// Actor i's value of random coefficient `number` when the estimation uses
// them (0: the effect has none); a number beyond the actor's coefficients is
// not read.
inline double RandomCoefficient(const ModelSpecification& spec, const rrarray& coefficients, int i, uint8_t number) {
  if (!spec.RandomCoefficientsInUse || number == 0) return 0.0;
  if (i < 0 || static_cast<std::size_t>(i) >= coefficients.size()) return 0.0;
  const R_Ar& row = coefficients[static_cast<std::size_t>(i)];
  return number < row.size() ? row[number] : 0.0;
}

// The included network objective and endowment positions, highest first (the
// order in which a gain sums), collected once per micro-step rather than
// searched for every alter.
struct IncludedNetworkEffects {
  std::vector<int> objective;
  std::vector<int> endowment;
};
void CollectIncludedNetworkEffects(const ModelSpecification& spec, IncludedNetworkEffects& effects);

// The evaluation part of the gain of changing (i, j), signed by the
// direction of the change, with the actor homogeneity test term.
double GainWithTest(ModelSpecification& spec, int i, int j, TextFile& OutFile, TextFile& LogFile, bool& error,
                    const rrarray& coefficients);
// Evaluation part plus the endowment part (gains and losses that depend on
// whether the tie exists).
double UtilityPlusGratificationGain(ModelSpecification& spec, int i, int j, TextFile& OutFile, TextFile& LogFile,
                                    bool& error, const rrarray& coefficients);
// The same over effects collected beforehand.
double UtilityPlusGratificationGain(ModelSpecification& spec, int i, int j, TextFile& OutFile, TextFile& LogFile,
                                    bool& error, const rrarray& coefficients, const IncludedNetworkEffects& effects);
// The gains of actor i for a whole choice set at once: gains[a] is what
// UtilityPlusGratificationGain gives for alters[a] (never i), bit for bit, as
// every alter's sum is taken over the effects in the same order; the effects
// are looked up once per choice rather than once per alter. Not for the
// derivative bookkeeping (ScoreMethod), which records every contribution
// alter by alter, nor for a single observation: see AlterGainsApply.
// values holds at least alters.size() entries of work space. With record,
// the contributions go into ChangeContributions as the gains alter by alter
// record them (the derivative bookkeeping, several observations).
// With kept non-empty, the change statistics that the gains are made of go
// into it too, KeptStatisticsStride(effects) entries per alter in alter
// order: the objective effects' contributions (in effects.objective order),
// the sign of the change, the endowment effects' contributions; so that
// KeptGain gives the gains again for other parameter values.
bool AlterGainsApply(const ModelSpecification& spec);
void AlterGains(ModelSpecification& spec, int i, std::span<const int> alters, std::span<double> gains,
                std::span<double> values, TextFile& OutFile, TextFile& LogFile, bool& error,
                const rrarray& coefficients, const IncludedNetworkEffects& effects, bool record = false,
                std::span<double> kept = {});
// Whether GainsByReceiver gives actor i's gains: several observations, only
// the out-degree, reciprocity and transitive-triplet effects (whose values
// come from i's own rows), no endowment effect and no actor homogeneity test
// term for i.
bool GainsByReceiverApply(const ModelSpecification& spec, const IncludedNetworkEffects& effects, int i);
// Actor i's gains indexed by the receiver: gains[j], j = 1..n other than i,
// is what AlterGains gives for the alter j, bit for bit (the same products
// summed in the same order), and gains[i] is 0, the gain of not changing.
// The pair tables' rows of i must be current. Each receiver's sum is kept in
// a register, without the per-alter lookups of the general case. gains
// holds n + 1 entries.
void GainsByReceiver(const ModelSpecification& spec, int i, const rrarray& coefficients,
                     const IncludedNetworkEffects& effects, std::span<double> gains);
// The weights of actor i's choice where GainsByReceiverApply holds and no
// random coefficient is in use: a receiver's gain is then fixed by its
// triplet count, whether it reciprocates and whether the tie is there, so
// the gain and its SafeExp are kept by those three and computed once for
// the parameters in use (a change of a parameter's bits, of the effects or
// of n starts them afresh). sum is the sum of the receivers' exponentials
// from n down to 1, i's own the SafeExp of 0; chosenGain the gain of j (0
// unless j is another actor): bit for bit what GainsByReceiver and SafeExp
// give, summed in that order. The pair tables' rows of i must be current.
// The out- and in-rows of actors' ties as bits, for a state of the network
// that is not kept whole anywhere: each row is valid until the next call.
class TieRowSource {
 public:
  virtual const uint64_t* Out(int actor) = 0;
  virtual const uint64_t* In(int actor) = 0;

 protected:
  ~TieRowSource() = default;
};
class ReceiverChoiceTable {
 public:
  void Weights(const ModelSpecification& spec, int i, int j, const IncludedNetworkEffects& effects, double& sum,
               double& chosenGain);
  // The same from bits that hold the current network, for a network that
  // is not symmetric, without the pair tables: only the receivers that
  // differ from a plain one (no tie either way, no triplet count) and i
  // itself are looked at one by one; the runs of plain receivers between
  // them are added by RepeatedSum. The triplet counts of those receivers
  // come from the bits of i's out-partners. False, with nothing given,
  // where i has so many out-partners that the tables' rows cost less.
  bool Weights(const ModelSpecification& spec, const TieBits& bits, int i, int j,
               const IncludedNetworkEffects& effects, double& sum, double& chosenGain);
  // The same with the rows of the network's bits (`words` words each) given
  // by `rows` instead of read from bits: a state that is not the network's
  // own. False, with nothing given, where the bits' version is.
  bool Weights(const ModelSpecification& spec, int words, TieRowSource& rows, int i, int j,
               const IncludedNetworkEffects& effects, double& sum, double& chosenGain);

 private:
  // Actor i's rows that its receivers' keys come from.
  struct ReceiverRows {
    const uint8_t* row = nullptr;
    const uint8_t* column = nullptr;
    std::ptrdiff_t down = 0;
    const int32_t* shared = nullptr;
    const int32_t* paths = nullptr;
  };
  template <bool kCounts, bool kPaths, bool kColumn>
  double Sum(const ReceiverRows& rows, int i, int n);
  template <typename Rows>
  bool WeightsFromRows(const ModelSpecification& spec, std::size_t words, Rows& rows, int i, int j,
                       const IncludedNetworkEffects& effects, double& sum, double& chosenGain);
  void Renew(const ModelSpecification& spec, const IncludedNetworkEffects& effects);
  double Gain(int count, int reciprocated, int tie) const;
  // The exponential of an entry, made when first asked for.
  double Exponential(int count, int reciprocated, int tie) {
    const std::size_t key = (static_cast<std::size_t>(count) * 2 + static_cast<std::size_t>(reciprocated)) * 2 +
                            static_cast<std::size_t>(tie);
    if (stamps_[key] != generation_) {
      stamps_[key] = generation_;
      exponentials_[key] = SafeExp(Gain(count, reciprocated, tie));
    }
    return exponentials_[key];
  }

  std::array<uint64_t, 4> thetaBits_{};
  std::array<double, 4> theta_{};
  int included_ = -1;
  int actors_ = -1;
  bool symmetric_ = false;
  uint32_t generation_ = 0;
  double zeroExponential_ = 0;
  std::vector<uint32_t> stamps_;
  std::vector<double> exponentials_;
  // Work space of the weights from bits, sized with n: the receivers to
  // look at one by one, the out- and in-rows of i's out-partners, and per
  // word of receivers the binary digits of their triplet counts.
  static constexpr int kMostPlanes = 6;

 public:
  // Binary digits kept per word of receivers.
  static constexpr std::size_t kDigitsPerWord = kMostPlanes;

 private:
  std::vector<uint64_t> marked_;
  std::vector<const uint64_t*> partnerRows_;
  std::vector<uint64_t> planes_;
};
inline std::size_t KeptStatisticsStride(const IncludedNetworkEffects& effects) {
  return effects.objective.size() + 1 + effects.endowment.size();
}
// The parameter values by which KeptGain weighs kept statistics: those now
// in the record, plus the random coefficient 0 as AlterGains adds it (it
// makes a parameter of -0 a 0), in the order of the kept entries.
struct KeptGainWeights {
  static constexpr std::size_t kMost = 2 * ccmax + 1;
  std::array<double, kMost> objective{};
  std::array<double, kMost> endowment{};
  std::size_t objectives = 0;
  std::size_t endowments = 0;
  std::size_t stride = 1;
  void Set(const ModelSpecification& spec, const IncludedNetworkEffects& effects) {
    objectives = std::min(effects.objective.size(), kMost);
    endowments = std::min(effects.endowment.size(), kMost);
    for (std::size_t x = 0; x < objectives; ++x) objective[x] = spec.ObjectiveValues[effects.objective[x]] + 0.0;
    for (std::size_t y = 0; y < endowments; ++y) endowment[y] = spec.EndowmentValues[effects.endowment[y]] + 0.0;
    stride = KeptStatisticsStride(effects);
  }
};
// The gain of one alter from its kept statistics, without random
// coefficients and without the actor homogeneity test term: bit for bit
// what AlterGains gives then, as the same products are summed in the same
// order.
inline double KeptGain(const KeptGainWeights& w, const double* kept) {
  double gain = 0;
  for (std::size_t x = 0; x < w.objectives; ++x) gain += w.objective[x] * kept[x];
  gain *= kept[w.objectives];
  for (std::size_t y = 0; y < w.endowments; ++y) gain += w.endowment[y] * kept[w.objectives + 1 + y];
  return gain;
}

// SafeExp of the gains of the choices. A choice set holds few distinct gains
// (most alters differ in no contribution but a covariate's), and SafeExp is a
// fixed function of its argument, so a value once computed is kept and given
// again, bit for bit, for the same argument.
class GainExponentials {
 public:
  GainExponentials() {
    keys_.fill(Key(0.0));
    values_.fill(SafeExp(0.0));
  }
  double operator()(double gain) {
    const uint64_t key = Key(gain);
    const std::size_t slot = static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> (64 - kSlotBits));
    if (keys_[slot] != key) {
      keys_[slot] = key;
      values_[slot] = SafeExp(gain);
    }
    return values_[slot];
  }

 private:
  static constexpr int kSlotBits = 6;
  static uint64_t Key(double x) { return std::bit_cast<uint64_t>(x); }
  std::array<uint64_t, std::size_t{1} << kSlotBits> keys_;
  std::array<double, std::size_t{1} << kSlotBits> values_;
};

// Writes theta into the starting values in parameter order, precomputes the
// rates and seeds both random streams.
void ApplyParameters(ModelSpecification& spec, const TPVector& theta, int32_t& seed, bool& error, TextFile& OutFile,
                     TextFile& LogFile);

}  // namespace malvexa
