// The objective-function gain of a tie change for the deciding actor, and
// the application of a parameter vector to the model.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "lib/project/model_specification.h"
#include "lib/project/numerics.h"

namespace malvexa {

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
bool AlterGainsApply(const ModelSpecification& spec);
void AlterGains(ModelSpecification& spec, int i, std::span<const int> alters, std::span<double> gains,
                std::span<double> values, TextFile& OutFile, TextFile& LogFile, bool& error,
                const rrarray& coefficients, const IncludedNetworkEffects& effects, bool record = false);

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
