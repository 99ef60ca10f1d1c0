#include "lib/model/gains.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>

#include "lib/model/change_rates.h"
#include "lib/model/contributions.h"
#include "lib/model/ergm_step.h"
#include "lib/model/model_workspace.h"
#include "lib/model/seeds.h"
#include "lib/model/tie_changes.h"
#include "lib/project/parameter_tables.h"

namespace malvexa {

void CollectIncludedNetworkEffects(const ModelSpecification& spec, IncludedNetworkEffects& effects) {
  effects.objective.clear();
  effects.endowment.clear();
  for (int h = std::min(NetworkObjectiveEffectCount(spec), ccmax); h >= 1; --h) {
    if (spec.ObjectiveIncluded[h]) effects.objective.push_back(h);
  }
  for (int h = std::min(NetworkEndowmentEffectCount(spec), ccmax); h >= 1; --h) {
    if (spec.EndowmentIncluded[h]) effects.endowment.push_back(h);
  }
}

namespace {

IncludedNetworkEffects& Collected(const ModelSpecification& spec) {
  static IncludedNetworkEffects effects;
  CollectIncludedNetworkEffects(spec, effects);
  return effects;
}

double EvaluationGain(ModelSpecification& spec, int i, int j, TextFile& OutFile, TextFile& LogFile, bool& error,
                      const rrarray& coefficients, const IncludedNetworkEffects& effects) {
  if (i == j) return 0.0;
  // One observation: the change of the log-probability, already signed.
  if (spec.NumberOfWaves <= 1) return ErgmToggleContribution(spec, i, j, OutFile, LogFile, error);
  double s = 0.0;
  for (const int h : effects.objective) {
    const double c = Contr_fn(spec, i, j, OutFile, LogFile, error, h);
    // The derivative of the gain with respect to the effect's parameter.
    if (spec.ScoreMethod) spec.ChangeContributions(2, h, j) = TieChangeSign(spec, i, j) * c;
    const double theta =
        spec.ObjectiveValues[h] + RandomCoefficient(spec, coefficients, i, ProjectGlobals.ObjectiveRandomNumbers[h]);
    s += theta * c;
    if (error) return 0.0;
  }
  if (ActorTested(i)) s += ActorTestTerm(spec, i, j);
  return TieChangeSign(spec, i, j) * s;
}

}  // namespace

double GainWithTest(ModelSpecification& spec, int i, int j, TextFile& OutFile, TextFile& LogFile, bool& error,
                    const rrarray& coefficients) {
  return EvaluationGain(spec, i, j, OutFile, LogFile, error, coefficients, Collected(spec));
}

double UtilityPlusGratificationGain(ModelSpecification& spec, int i, int j, TextFile& OutFile, TextFile& LogFile,
                                    bool& error, const rrarray& coefficients, const IncludedNetworkEffects& effects) {
  if (i == j) return 0.0;
  double g = EvaluationGain(spec, i, j, OutFile, LogFile, error, coefficients, effects);
  if (error) return 0.0;
  for (const int h : effects.endowment) {
    const double c = Contr_gn(spec, i, j, OutFile, LogFile, error, h);
    if (spec.ScoreMethod) spec.ChangeContributions(3, h, j) = c;
    const double eta =
        spec.EndowmentValues[h] + RandomCoefficient(spec, coefficients, i, ProjectGlobals.EndowmentRandomNumbers[h]);
    g += eta * c;
    if (error) return 0.0;
  }
  return g;
}

double UtilityPlusGratificationGain(ModelSpecification& spec, int i, int j, TextFile& OutFile, TextFile& LogFile,
                                    bool& error, const rrarray& coefficients) {
  return UtilityPlusGratificationGain(spec, i, j, OutFile, LogFile, error, coefficients, Collected(spec));
}

bool AlterGainsApply(const ModelSpecification& spec) { return spec.NumberOfWaves > 1 && !spec.ScoreMethod; }

void AlterGains(ModelSpecification& spec, int i, std::span<const int> alters, std::span<double> gains,
                std::span<double> values, TextFile& OutFile, TextFile& LogFile, bool& error,
                const rrarray& coefficients, const IncludedNetworkEffects& effects, bool record,
                std::span<double> kept) {
  const std::size_t count = alters.size();
  const bool keep = !kept.empty();
  const std::size_t stride = KeptStatisticsStride(effects);
  const std::size_t objectives = effects.objective.size();
  std::fill(gains.begin(), gains.begin() + static_cast<std::ptrdiff_t>(count), 0.0);
  std::size_t x = 0;
  for (const int h : effects.objective) {
    Contr_fnForAlters(spec, i, alters, h, values, OutFile, LogFile, error);
    if (error) return;
    const double theta =
        spec.ObjectiveValues[h] + RandomCoefficient(spec, coefficients, i, ProjectGlobals.ObjectiveRandomNumbers[h]);
    for (std::size_t a = 0; a < count; ++a) gains[a] += theta * values[a];
    if (keep) {
      for (std::size_t a = 0; a < count; ++a) kept[a * stride + x] = values[a];
    }
    ++x;
    if (record) {
      for (std::size_t a = 0; a < count; ++a) {
        spec.ChangeContributions(2, h, alters[a]) = TieChangeSign(spec, i, alters[a]) * values[a];
      }
    }
  }
  const bool tested = ActorTested(i);
  for (std::size_t a = 0; a < count; ++a) {
    if (tested) gains[a] += ActorTestTerm(spec, i, alters[a]);
    const double sign = TieChangeSign(spec, i, alters[a]);
    gains[a] *= sign;
    if (keep) kept[a * stride + objectives] = sign;
  }
  std::size_t y = objectives + 1;
  for (const int h : effects.endowment) {
    const double eta =
        spec.EndowmentValues[h] + RandomCoefficient(spec, coefficients, i, ProjectGlobals.EndowmentRandomNumbers[h]);
    for (std::size_t a = 0; a < count; ++a) {
      const double c = Contr_gn(spec, i, alters[a], OutFile, LogFile, error, h);
      if (error) return;
      if (record) spec.ChangeContributions(3, h, alters[a]) = c;
      if (keep) kept[a * stride + y] = c;
      gains[a] += eta * c;
    }
    ++y;
  }
}

bool GainsByReceiverApply(const ModelSpecification& spec, const IncludedNetworkEffects& effects, int i) {
  if (!AlterGainsApply(spec) || !effects.endowment.empty() || ActorTested(i)) return false;
  if (i < 1 || i > spec.NumberOfActors || spec.NumberOfActors > nmax) return false;
  // The collected effects come highest first, the order GainsByReceiver sums.
  int above = 4;
  for (const int h : effects.objective) {
    if (h < 1 || h >= above) return false;
    above = h;
  }
  return true;
}

namespace {

// A tie's value and the sign of its change by the byte of the current
// network: read from a table, so that a receiver's sum takes no branch.
struct TieByteTables {
  std::array<double, 256> value{};
  std::array<double, 256> sign{};
  TieByteTables() {
    for (int b = 0; b < 256; ++b) {
      const bool tie = static_cast<int8_t>(static_cast<uint8_t>(b)) >= 1;
      value[static_cast<std::size_t>(b)] = tie ? 1.0 : 0.0;
      sign[static_cast<std::size_t>(b)] = tie ? -1.0 : 1.0;
    }
  }
};
const TieByteTables kTieBytes;

// Each receiver's gain summed in a register, the effects in the order 3, 2,
// 1 as AlterGains sums them: 0, plus each included effect's parameter times
// its change statistic, times the sign.
template <bool kTriplets, bool kReciprocity, bool kOutDegree>
void SumGains(const ModelSpecification& spec, int i, const double* theta, double* g) {
  const int n = spec.NumberOfActors;
  const auto* row = reinterpret_cast<const uint8_t*>(&DataArrays.CurrentNet(i, 0));
  const auto* column = reinterpret_cast<const uint8_t*>(&DataArrays.CurrentNet(0, i));
  const std::ptrdiff_t down = &DataArrays.CurrentNet(1, i) - &DataArrays.CurrentNet(0, i);
  const int32_t* shared = kTriplets ? spec.SharedOutTable.Row(i) : nullptr;
  const int32_t* paths = kTriplets && !spec.Symmetric ? spec.TwoPathTable.Row(i) : nullptr;
  const bool symmetric = spec.Symmetric;
  for (int j = 1; j <= n; ++j) {
    double s = 0.0;
    if constexpr (kTriplets) s += theta[3] * static_cast<double>(paths != nullptr ? shared[j] + paths[j] : shared[j]);
    if constexpr (kReciprocity) s += theta[2] * (symmetric ? 1.0 : kTieBytes.value[column[j * down]]);
    if constexpr (kOutDegree) s += theta[1] * 1.0;
    g[j] = s * kTieBytes.sign[row[j]];
  }
}

}  // namespace

void GainsByReceiver(const ModelSpecification& spec, int i, const rrarray& coefficients,
                     const IncludedNetworkEffects& effects, std::span<double> gains) {
  std::array<double, 4> theta{};
  int included = 0;
  for (const int h : effects.objective) {
    theta[static_cast<std::size_t>(h)] =
        spec.ObjectiveValues[h] + RandomCoefficient(spec, coefficients, i, ProjectGlobals.ObjectiveRandomNumbers[h]);
    included |= 1 << (h - 1);
  }
  double* g = gains.data();
  switch (included) {
    case 0: SumGains<false, false, false>(spec, i, theta.data(), g); break;
    case 1: SumGains<false, false, true>(spec, i, theta.data(), g); break;
    case 2: SumGains<false, true, false>(spec, i, theta.data(), g); break;
    case 3: SumGains<false, true, true>(spec, i, theta.data(), g); break;
    case 4: SumGains<true, false, false>(spec, i, theta.data(), g); break;
    case 5: SumGains<true, false, true>(spec, i, theta.data(), g); break;
    case 6: SumGains<true, true, false>(spec, i, theta.data(), g); break;
    default: SumGains<true, true, true>(spec, i, theta.data(), g); break;
  }
  g[i] = 0.0;
}

double ReceiverChoiceTable::Gain(int count, int reciprocated, int tie) const {
  // As SumGains sums it.
  double s = 0.0;
  if ((included_ & 4) != 0) s += theta_[3] * static_cast<double>(count);
  if ((included_ & 2) != 0) s += theta_[2] * (reciprocated != 0 ? 1.0 : 0.0);
  if ((included_ & 1) != 0) s += theta_[1] * 1.0;
  return s * (tie != 0 ? -1.0 : 1.0);
}

void ReceiverChoiceTable::Renew(const ModelSpecification& spec, const IncludedNetworkEffects& effects) {
  std::array<double, 4> theta{};
  std::array<uint64_t, 4> bits{};
  int included = 0;
  for (const int h : effects.objective) {
    theta[static_cast<std::size_t>(h)] = spec.ObjectiveValues[h] + 0.0;
    bits[static_cast<std::size_t>(h)] = std::bit_cast<uint64_t>(theta[static_cast<std::size_t>(h)]);
    included |= 1 << (h - 1);
  }
  const int n = spec.NumberOfActors;
  if (bits == thetaBits_ && included == included_ && n == actors_ && spec.Symmetric == symmetric_) return;
  thetaBits_ = bits;
  theta_ = theta;
  included_ = included;
  symmetric_ = spec.Symmetric;
  if (n != actors_) {
    actors_ = n;
    // Triplet counts run to 2(n - 2): shared partners and two-paths.
    const std::size_t entries = (2 * static_cast<std::size_t>(n) + 1) * 4;
    stamps_.assign(entries, 0);
    exponentials_.assign(entries, 0.0);
    marked_.assign(static_cast<std::size_t>(n) / 64 + 1, 0);
    partnerRows_.assign(2 * static_cast<std::size_t>(n), nullptr);
    planes_.assign((static_cast<std::size_t>(n) / 64 + 1) * kMostPlanes, 0);
    generation_ = 0;
    zeroExponential_ = SafeExp(0.0);
  }
  if (++generation_ == 0) {
    std::fill(stamps_.begin(), stamps_.end(), 0u);
    generation_ = 1;
  }
}

template <bool kCounts, bool kPaths, bool kColumn>
double ReceiverChoiceTable::Sum(const ReceiverRows& rows, int i, int n) {
  const int most = 2 * n;
  const auto exponential = [&](int r) {
    int count = 0;
    if constexpr (kCounts) count = kPaths ? rows.shared[r] + rows.paths[r] : rows.shared[r];
    int reciprocated = 1;
    if constexpr (kColumn) reciprocated = static_cast<int8_t>(rows.column[r * rows.down]) >= 1 ? 1 : 0;
    const int tie = static_cast<int8_t>(rows.row[r]) >= 1 ? 1 : 0;
    // A count beyond the table (never in a consistent state) is computed.
    if (static_cast<unsigned>(count) > static_cast<unsigned>(most)) return SafeExp(Gain(count, reciprocated, tie));
    return Exponential(count, reciprocated, tie);
  };
  double weights = 0;
  if constexpr (!kCounts) {
    // Without triplet counts a receiver's weight is one of four, fixed by
    // the ties between it and i: looked up without a branch per receiver.
    std::array<double, 4> four{};
    for (int reciprocated = 0; reciprocated < 2; ++reciprocated) {
      for (int tie = 0; tie < 2; ++tie) {
        four[static_cast<std::size_t>(reciprocated * 2 + tie)] = Exponential(0, reciprocated, tie);
      }
    }
    const auto weight = [&](int r) {
      std::size_t key = static_cast<int8_t>(rows.row[r]) >= 1 ? 1 : 0;
      if constexpr (kColumn) {
        key += static_cast<int8_t>(rows.column[r * rows.down]) >= 1 ? 2 : 0;
      } else {
        key += 2;
      }
      return four[key];
    };
    for (int r = n; r > i; --r) weights += weight(r);
    weights += zeroExponential_;
    for (int r = i - 1; r >= 1; --r) weights += weight(r);
    return weights;
  }
  for (int r = n; r > i; --r) weights += exponential(r);
  weights += zeroExponential_;
  for (int r = i - 1; r >= 1; --r) weights += exponential(r);
  return weights;
}

void ReceiverChoiceTable::Weights(const ModelSpecification& spec, int i, int j, const IncludedNetworkEffects& effects,
                                  double& sum, double& chosenGain) {
  Renew(spec, effects);
  const int n = spec.NumberOfActors;
  ReceiverRows rows;
  rows.row = reinterpret_cast<const uint8_t*>(&DataArrays.CurrentNet(i, 0));
  rows.column = reinterpret_cast<const uint8_t*>(&DataArrays.CurrentNet(0, i));
  rows.down = &DataArrays.CurrentNet(1, i) - &DataArrays.CurrentNet(0, i);
  const bool counts = (included_ & 4) != 0;
  const bool paths = counts && !spec.Symmetric;
  // In a symmetric network every receiver reciprocates.
  const bool column = !spec.Symmetric;
  if (counts) rows.shared = spec.SharedOutTable.Row(i);
  if (paths) rows.paths = spec.TwoPathTable.Row(i);
  if (paths) {
    sum = Sum<true, true, true>(rows, i, n);
  } else if (counts) {
    sum = column ? Sum<true, false, true>(rows, i, n) : Sum<true, false, false>(rows, i, n);
  } else {
    sum = column ? Sum<false, false, true>(rows, i, n) : Sum<false, false, false>(rows, i, n);
  }
  chosenGain = 0.0;
  if (j >= 1 && j <= n && j != i) {
    const int count = !counts ? 0 : paths ? rows.shared[j] + rows.paths[j] : rows.shared[j];
    const int reciprocated = !column || static_cast<int8_t>(rows.column[j * rows.down]) >= 1 ? 1 : 0;
    chosenGain = Gain(count, reciprocated, static_cast<int8_t>(rows.row[j]) >= 1 ? 1 : 0);
  }
}

namespace {

// The rows of the network's own bits.
struct BitsRows {
  const TieBits& bits;
  std::size_t words;
  const uint64_t* Out(int k) const { return bits.out.data() + static_cast<std::size_t>(k) * words; }
  const uint64_t* In(int k) const { return bits.in.data() + static_cast<std::size_t>(k) * words; }
};

// The partners' rows added bit by bit into Planes binary digits per word
// (kDigitsPerWord apart in digits), and per word the receivers to look at
// one by one: tied to i either way or with a count. The digits of a word
// stay in registers while the rows are added: through memory each addition
// would wait for the store of the one before.
template <int Planes>
void AddRowsIntoDigits(const uint64_t* const* partners, std::size_t rows, std::size_t words, const uint64_t* out_i,
                       const uint64_t* in_i, uint64_t* digits, uint64_t* marked) {
  for (std::size_t w = 0; w < words; ++w) {
    std::array<uint64_t, Planes + 1> digit{};
    for (std::size_t x = 0; x < rows; ++x) {
      uint64_t carry = partners[x][w];
      for (std::size_t p = 0; p < static_cast<std::size_t>(Planes); ++p) {
        const uint64_t next = digit[p] & carry;
        digit[p] ^= carry;
        carry = next;
      }
    }
    uint64_t any = out_i[w] | in_i[w];
    for (std::size_t p = 0; p < static_cast<std::size_t>(Planes); ++p) {
      digits[w * ReceiverChoiceTable::kDigitsPerWord + p] = digit[p];
      any |= digit[p];
    }
    marked[w] = any;
  }
}

// Rows from a source whose rows hold until its next call: the partners'
// rows are each asked for once, and kept apart by the source.
struct SourceRows {
  TieRowSource& source;
  const uint64_t* Out(int k) const { return source.Out(k); }
  const uint64_t* In(int k) const { return source.In(k); }
};

}  // namespace

bool ReceiverChoiceTable::Weights(const ModelSpecification& spec, const TieBits& bits, int i, int j,
                                  const IncludedNetworkEffects& effects, double& sum, double& chosenGain) {
  const int n = spec.NumberOfActors;
  if (spec.Symmetric || bits.actors != n || i < 1 || i > n) return false;
  BitsRows rows{bits, static_cast<std::size_t>(bits.words)};
  return WeightsFromRows(spec, rows.words, rows, i, j, effects, sum, chosenGain);
}

bool ReceiverChoiceTable::Weights(const ModelSpecification& spec, int words, TieRowSource& source, int i, int j,
                                  const IncludedNetworkEffects& effects, double& sum, double& chosenGain) {
  const int n = spec.NumberOfActors;
  if (spec.Symmetric || i < 1 || i > n || words != n / 64 + 1) return false;
  SourceRows rows{source};
  return WeightsFromRows(spec, static_cast<std::size_t>(words), rows, i, j, effects, sum, chosenGain);
}

template <typename Rows>
bool ReceiverChoiceTable::WeightsFromRows(const ModelSpecification& spec, std::size_t words, Rows& source, int i,
                                          int j, const IncludedNetworkEffects& effects, double& sum,
                                          double& chosenGain) {
  const int n = spec.NumberOfActors;
  Renew(spec, effects);
  if (marked_.size() < words) return false;
  const bool counts = (included_ & 4) != 0;
  const uint64_t* out_i = source.Out(i);
  // A receiver's triplet count: the out-partners k of i that it is tied to
  // (shared partners) and those tied to it (two-paths i -> k -> r), each an
  // out- or in-row of a partner. The rows are added bit by bit into binary
  // digits (planes), without a branch on their bits.
  std::size_t rows = 0;
  if (counts) {
    for (std::size_t w = 0; w < words; ++w) rows += 2 * static_cast<std::size_t>(std::popcount(out_i[w]));
  }
  const int planes = std::bit_width(rows);
  // Past that many digits, the tables' rows cost less.
  if (planes > kMostPlanes) return false;
  if (counts) {
    std::size_t row = 0;
    for (std::size_t w = 0; w < words; ++w) {
      for (uint64_t word = out_i[w]; word != 0; word &= word - 1) {
        const int k = static_cast<int>(w * 64) + std::countr_zero(word);
        partnerRows_[row++] = source.In(k);
        partnerRows_[row++] = source.Out(k);
      }
    }
  }
  const uint64_t* in_i = source.In(i);
  uint64_t* marked = marked_.data();
  uint64_t* digits = planes_.data();
  const uint64_t* const* partners = partnerRows_.data();
  switch (planes) {
    case 0: AddRowsIntoDigits<0>(partners, rows, words, out_i, in_i, digits, marked); break;
    case 1: AddRowsIntoDigits<1>(partners, rows, words, out_i, in_i, digits, marked); break;
    case 2: AddRowsIntoDigits<2>(partners, rows, words, out_i, in_i, digits, marked); break;
    case 3: AddRowsIntoDigits<3>(partners, rows, words, out_i, in_i, digits, marked); break;
    case 4: AddRowsIntoDigits<4>(partners, rows, words, out_i, in_i, digits, marked); break;
    case 5: AddRowsIntoDigits<5>(partners, rows, words, out_i, in_i, digits, marked); break;
    default: AddRowsIntoDigits<kMostPlanes>(partners, rows, words, out_i, in_i, digits, marked); break;
  }
  marked[static_cast<std::size_t>(i) >> 6] |= uint64_t{1} << (i & 63);
  const auto bit = [](const uint64_t* row, int r) { return static_cast<int>((row[r >> 6] >> (r & 63)) & 1u); };
  const auto count = [&](int r) {
    const uint64_t* digit = digits + static_cast<std::size_t>(r >> 6) * kDigitsPerWord;
    int c = 0;
    for (int p = 0; p < planes; ++p) c |= static_cast<int>((digit[p] >> (r & 63)) & 1u) << p;
    return c;
  };
  const double plain = Exponential(0, 0, 0);
  double weights = 0;
  // The receivers from n down to 1, as Sum adds them: the plain ones in
  // runs between the marked.
  int next = n;
  for (std::size_t w = words; w-- > 0;) {
    for (uint64_t word = marked[w]; word != 0;) {
      const int top = 63 - std::countl_zero(word);
      word &= ~(uint64_t{1} << top);
      const int r = static_cast<int>(w) * 64 + top;
      weights = RepeatedSum(weights, plain, next - r);
      next = r - 1;
      // Counts reach 2(n - 1) at most: within the table.
      weights += r == i ? zeroExponential_ : Exponential(count(r), bit(in_i, r), bit(out_i, r));
    }
  }
  sum = RepeatedSum(weights, plain, next);
  chosenGain = 0.0;
  if (j >= 1 && j <= n && j != i) chosenGain = Gain(count(j), bit(in_i, j), bit(out_i, j));
  return true;
}

double RepeatedSumAtOnce(double s, double w, int count) {
  constexpr uint64_t kFraction = (uint64_t{1} << 52) - 1;
  while (count > 0) {
    if (count <= kFewRepeatedAdditions) {
      for (; count > 0; --count) s += w;
      return s;
    }
    const double t = s + w;
    --count;
    const uint64_t from = std::bit_cast<uint64_t>(s);
    const uint64_t to = std::bit_cast<uint64_t>(t);
    // The biased exponent, with the sign bit: a positive s, normal and
    // finite, and far enough above the subnormals that half its grid step
    // is a normal double.
    const uint64_t exponent = from >> 52;
    if (!(w > 0) || exponent < 54 || exponent > 2046 || (to >> 52) != exponent) {
      s = t;
      continue;
    }
    // t - s is exact (the same binade) and so is w less it (a multiple of
    // w's own step, below half a grid step): at exactly half a step the
    // rounding depends on the sum's last bit.
    const double half = std::bit_cast<double>((exponent - 53) << 52);
    const double rest = w - (t - s);
    if (rest == half || rest == -half) {
      s = t;
      continue;
    }
    const uint64_t steps = to - from;
    if (steps == 0) return t;
    const uint64_t room = kFraction - (to & kFraction);
    // Mostly the whole run fits in the binade, which a product tells.
    const unsigned __int128 needed = static_cast<unsigned __int128>(steps) * static_cast<uint64_t>(count);
    if (needed <= room) return std::bit_cast<double>(to + static_cast<uint64_t>(needed));
    const uint64_t taken = room / steps;
    s = std::bit_cast<double>(to + taken * steps);
    count -= static_cast<int>(taken);
  }
  return s;
}

void ApplyParameters(ModelSpecification& spec, const TPVector& theta, int32_t& seed, bool& error, TextFile& OutFile,
                     TextFile& LogFile) {
  error = false;
  SetParameterValues(spec, theta, error, OutFile, LogFile);
  if (error) return;
  PrecomputeRates(spec);
  InitialiseSeeds(spec, seed);
}

}  // namespace malvexa
