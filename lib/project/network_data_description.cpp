/*
 * Summarises the observed network for the report and derives starting values for the model's
 * parameters from the same counts. One observation gives tie and dyad counts, and from them a
 * density and a reciprocity value. A panel gives a table of changes between tie values for each
 * period, and from it logarithmic rates and a density. Values for the behaviour variables follow,
 * placed behind the network's block in the same two arrays. The starting values do not depend on
 * the report flag, but the record is altered on some paths, in its ModelType and Gibbs fields.
 */
#include "lib/project/network_data_description.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "lib/project/numerics.h"
#include "lib/project/project_attach.h"
#include "lib/project/report_files.h"
#include "platform/format.h"

namespace malvexa {

namespace {

using platform::FixedText;
using platform::IntText;

// Counts by tie value; values -1, 0 and 1 sit at indices 0, 1 and 2.
using ValueCounts = std::array<int64_t, 3>;
using ValuePairCounts = std::array<ValueCounts, 3>;
// The argument must be -1, 0 or 1; nothing checks it, and another value would index outside the
// count arrays.
constexpr std::size_t Slot(int value) { return static_cast<std::size_t>(value + 1); }

// A quotient whose denominator may be zero in degenerate data (no observed
// pair, one actor): zero then, never a NaN in a report or a starting value.
double Ratio(double numerator, double denominator) { return denominator != 0 ? numerator / denominator : 0.0; }

// The label followed by blanks up to 41 characters; a longer label is kept whole.
// A label padded with blanks to its field, then the value's text, as one
// line; written piece by piece.
void WriteLabelled(TextFile& file, const std::string& label, const std::string& value) {
  constexpr std::size_t kWidth = 41;
  file.Write(label);
  if (label.size() < kWidth) WriteRepeated(file, ' ', kWidth - label.size());
  file.WriteLn(value);
}

// The model code that decides how the period rates are derived: symmetric
// data know only the two undirected kinds.
int EffectiveModelCode(const ModelSpecification& spec) {
  // For symmetric data types above 2 become 4 and the rest become 1, with the sign kept: 3 gives
  // 4, 2 gives 1 and -2 gives -1. The result selects the case of the rate formula in
  // DescribeSeveralObservations.
  if (!spec.Symmetric) return spec.ModelType;
  const int code = spec.ModelType > 2 ? 4 : 1;
  return spec.ModelType < 0 ? -code : code;
}

// Counts the first wave twice, by ordered pairs and by dyads, and stores a density value and a
// reciprocity value. The density starts as the log odds of a tie and is replaced by the estimate
// of the reciprocity model when all three dyad kinds occur.
void DescribeOneObservation(ModelSpecification& spec, EffectValues& ObjectiveValues, bool report, TextFile& OutFile) {
  const int n = spec.NumberOfActors;
  // Missing pairs count neither as observed nor as ties, so that the density
  // is one of observed pairs.
  int64_t ties = 0;
  int64_t observed = 0;
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n; ++j) {
      if (i == j || TieMissing(i, j, 1)) continue;
      ++observed;
      if (ObservedTie(i, j, 1)) ++ties;
    }
  }
  int64_t null_dyads = 0;
  int64_t asymmetric = 0;
  int64_t mutual = 0;
  for (int i = 1; i <= n; ++i) {
    for (int j = i + 1; j <= n; ++j) {
      // A dyad counts only when both directions are observed, so with one-sided missing values the
      // dyads number fewer than half the observed pairs. The three kinds therefore have a total of
      // their own, which the proportions below use.
      if (TieMissing(i, j, 1) || TieMissing(j, i, 1)) continue;
      const int tie_count = (ObservedTie(i, j, 1) ? 1 : 0) + (ObservedTie(j, i, 1) ? 1 : 0);
      if (tie_count == 0) {
        ++null_dyads;
      } else if (tie_count == 1) {
        ++asymmetric;
      } else {
        ++mutual;
      }
    }
  }
  const int64_t dyads = null_dyads + asymmetric + mutual;

  if (report) {
    // The tiny addend keeps the quotients at 0 when no pair is observed; from one pair upwards it
    // vanishes in the rounding of a double.
    const double pairs = static_cast<double>(observed) + 1e-20;
    OutFile.WriteLn("Network density  = " + IntText(ties) + "/" + IntText(observed) + " = " +
                    FixedText(static_cast<double>(ties) / pairs, 8, 4) + " .");
    OutFile.WriteLn(
        "Average degree   = " + FixedText(static_cast<double>(n - 1) * static_cast<double>(ties) / pairs, 8, 4) + " .");
    if (ties == 0 || ties == observed) OutFile.WriteLn("WARNING: meaningless data set for this model!!");
  }

  const int64_t non_ties = observed - ties;
  // Stands in for the log odds when there is no non-tie to divide by. Otherwise 30 ties among 90
  // observed pairs give ln(30/60), about -0.693.
  double g = 10;
  if (non_ties >= 1) {
    g = SafeLn(static_cast<double>(ties) / static_cast<double>(non_ties));
  } else if (report) {
    OutFile.WriteLn("A density of 1.0 leads to trivial difficulties.");
    OutFile.WriteLn("Do not go on with this data set!");
  }

  if (report) {
    OutFile.WriteLn("Parameter estimate in the independent " + std::string(spec.Symmetric ? "edges " : "ties ") +
                    "model =" + FixedText(g, 8, 4) + " ,");
    if (non_ties >= 1 && ties >= 1) {
      const double d = static_cast<double>(ties) / static_cast<double>(observed);
      // This is the binomial information d(1-d) times the number of independent observations. In
      // symmetric data every edge appears in two ordered pairs, hence the half. With 18 ties in 90
      // pairs d is 0.2: the information is 14.4 and the error 0.264, or 7.2 and 0.373 when
      // symmetric.
      const double information = spec.Symmetric ? 0.5 * d * (1 - d) * static_cast<double>(observed)
                                                : d * (1 - d) * static_cast<double>(observed);
      OutFile.WriteLn("standard error   = " + FixedText(1 / std::sqrt(information), 8, 4) + " .");
    }
    OutFile.WriteLn();
    OutFile.WriteLn("Dyad count:    total    mutual    asymm.     null");
    OutFile.WriteLn("             " + IntText(dyads, 6) + "    " + IntText(mutual, 6) + "    " +
                    IntText(asymmetric, 6) + "    " + IntText(null_dyads, 6));
    OutFile.WriteLn();
    if (spec.StructuralWave[1]) {
      OutFile.WriteLn("For the parameter estimates first reported here,");
      OutFile.WriteLn("structurally determined values are treated as outcomes.");
    }
  }

  // Stays 0 when one of the dyad kinds is absent, since the closed form below divides by, or takes
  // the logarithm of, each of the three counts.
  double r = 0;
  const double mutual_count = static_cast<double>(mutual);
  const double A = static_cast<double>(asymmetric);
  const double N = static_cast<double>(null_dyads);
  const double D = static_cast<double>(dyads);
  if (null_dyads >= 1 && asymmetric >= 1 && mutual >= 1) {
    // Closed-form estimates from the dyad counts, replacing the log odds of a single tie. With 10
    // mutual, 20 asymmetric and 15 null dyads the density is ln(20/30), about -0.405, and the
    // reciprocity ln(600/400), about 0.405.
    g = SafeLn(A / (2 * N));
    r = SafeLn(4 * mutual_count * N / (A * A));
    if (report) {
      OutFile.WriteLn("For the reciprocity model, the ML parameter estimates are");
      OutFile.WriteLn("density:     " + FixedText(g, 8, 4));
      OutFile.WriteLn("reciprocity: " + FixedText(r, 8, 4));
      const double pM = mutual_count / D;
      const double pA = A / D;
      const double pN = N / D;
      // Covariance of the sufficient statistics (2M + A, M) of the reciprocity model.
      TPMatrix covariance;
      // The dyads are treated as multinomial draws, so the counts M and A have covariance -pM pA
      // D. Expanding the variance of 2M + A gives 4 var(M) + var(A) + 4 cov(M, A), the three terms
      // here; the next entry is 2 var(M) + cov(A, M).
      covariance[1][1] = (4 * pM * (1 - pM) + pA * (1 - pA) - 4 * pM * pA) * D;
      covariance[1][2] = (2 * pM * (1 - pM) - pM * pA) * D;
      covariance[2][1] = covariance[1][2];
      covariance[2][2] = pM * (1 - pM) * D;
      // Only the printed lower left entry is scaled to a correlation; the matrix itself stays a
      // covariance, which matters because the same matrix is inverted afterwards.
      const auto write_two_by_two = [&OutFile](const TPMatrix& m) {
        OutFile.WriteLn(FixedText(m[1][1], 10, 4) + " " + FixedText(m[1][2], 10, 4));
        OutFile.WriteLn(FixedText(m[2][1] / std::sqrt(m[1][1] * m[2][2]), 10, 4) + " " + FixedText(m[2][2], 10, 4));
      };
      OutFile.WriteLn("Covariance matrix of sufficient statistics (2M+A, M) (correlation below diagonal):");
      write_two_by_two(covariance);
      TPMatrix inverse;
      std::string message;
      // In this exponential family the inverse of the covariance of the sufficient statistics is
      // the covariance of the estimates. A message from the inversion means there is no usable
      // inverse, and the standard errors are then left out while the deviance is still written.
      InvertMatrix(2, covariance, inverse, message);
      if (message.empty()) {
        OutFile.WriteLn("Covariance matrix of ML estimates (correlation below diagonal");
        write_two_by_two(inverse);
        OutFile.WriteLn("Standard errors:");
        OutFile.WriteLn("density:     " + FixedText(std::sqrt(inverse[1][1]), 8, 4));
        OutFile.WriteLn("reciprocity: " + FixedText(std::sqrt(inverse[2][2]), 8, 4));
        OutFile.WriteLn();
      }
      OutFile.WriteLn("Deviance:  " +
                      FixedText(-2 * (mutual_count * SafeLn(pM) + A * SafeLn(pA) + N * SafeLn(pN)), 10, 4));
    }
  } else if (report) {
    // Symmetric data have no asymmetric dyads, so they arrive here and not in the closed form
    // above. The branch also sets the Gibbs code in the record, which a call without a report
    // leaves as it was.
    if (spec.Symmetric) {
      OutFile.WriteLn("This data set is treated as an undirected graph.");
      spec.Gibbs = 5;
      // With only mutual and null dyads this is the share of possible edges that are present, so
      // the deviance is that of one binomial proportion.
      const double p = Ratio(mutual_count, D);
      // The line is ended by whatever is written next.
      OutFile.Write("Deviance under the independent edges model =" +
                    FixedText(-2 * (mutual_count * SafeLn(p) + N * SafeLn(1 - p)), 10, 4) + " .");
    }
    if (mutual == 0 && null_dyads == 0) {
      OutFile.WriteLn("This data set contains only asymmetric dyads.");
      OutFile.WriteLn("By retaining the Gibbs code as 5 or 15, it is treated as a network");
      OutFile.WriteLn("that is forced to be asymmetric (a tournament).");
      spec.Gibbs = 5;
    }
  }

  // Position 1 holds the density and position 2 the reciprocity; both are stored without a report
  // too.
  ObjectiveValues[1] = g;
  ObjectiveValues[2] = r;

  if (report && mutual > 0) {
    OutFile.WriteLn();
    OutFile.WriteLn("For the reciprocity model conditional on the total number of arcs,");
    OutFile.WriteLn("the maximum likelihood estimator of the reciprocity parameter is " +
                    FixedText(ReciprocityParameter(static_cast<int>(dyads), static_cast<int>(mutual),
                                                   static_cast<int>(asymmetric), static_cast<int>(null_dyads), r),
                              8, 4));
  }
}

// Counts of one wave over ordered pairs i <> j; the change counts are those
// from this wave to the next.
struct WaveCounts {
  ValueCounts ties{};
  int64_t observed = 0;
  // Ordered pairs observed in this wave and the next, which is also the sum over the change table.
  // It stays 0 for the last wave, which has no successor.
  int64_t both = 0;
  // The row is the value in this wave and the column the value in the next, so [Slot(0)][Slot(1)]
  // counts the ties that were gained.
  ValuePairCounts changes{};
};

// Fills one WaveCounts per wave, reports them, turns each period's change table into a density
// estimate, and lastly sets the period rates and the overall density. NetworkDistances[1] must
// already hold the distance of every period. At least two waves are needed, because the first
// period's estimate is read unconditionally.
void DescribeSeveralObservations(ModelSpecification& spec, int model_code, EffectValues& RateValues,
                                 EffectValues& ObjectiveValues, bool report, TextFile& OutFile) {
  const int n = spec.NumberOfActors;
  const int M = spec.NumberOfWaves;
  const bool symmetric = spec.Symmetric;
  const bool signed_network = spec.SignedNetwork;
  const int low = spec.MinTieValue;
  const int high = spec.MaxTieValue;
  const int64_t all_pairs = int64_t{n} * (n - 1);

  if (symmetric) {
    if (report && M == 2) {
      OutFile.WriteLn("Both observed networks are symmetric.");
    } else {
      OutFile.WriteLn("All " + IntText(M) + " observed networks are symmetric.");
    }
    OutFile.WriteLn("Therefore, it is assumed that this is an analysis of an non-directed relation.");
    OutFile.WriteLn();
    // Overwrites the type in the record, so the rate formula further down must go by model_code,
    // which was worked out from the old value.
    spec.ModelType = signed_network ? -2 : 2;
  }

  // One element more than there are waves, so that the wave number is the index; element 0 stays
  // unused.
  std::vector<WaveCounts> waves(static_cast<std::size_t>(M) + 1);
  bool density_flag = false;
  for (int w = 1; w <= M; ++w) {
    WaveCounts& counts = waves[static_cast<std::size_t>(w)];
    for (int i = 1; i <= n; ++i) {
      for (int j = 1; j <= n; ++j) {
        if (i == j || TieMissing(i, j, w)) continue;
        const int value = ObservedTieValue(i, j, w);
        ++counts.observed;
        ++counts.ties[Slot(value)];
        if (w < M && !TieMissing(i, j, w + 1)) {
          ++counts.both;
          ++counts.changes[Slot(value)][Slot(ObservedTieValue(i, j, w + 1))];
        }
      }
    }
    if (!signed_network && (counts.ties[Slot(1)] == 0 || counts.ties[Slot(1)] >= counts.observed)) {
      density_flag = true;
    }
    // From here on the counts of symmetric data are in edges, while all_pairs and NetworkDistances
    // still count both directions. That is why later lines double the observed count or halve the
    // pair total and the distance; a change to this halving has to be carried through to each of
    // them.
    if (symmetric) {
      // Each edge was counted once in each direction.
      for (auto& c : counts.ties) c /= 2;
      counts.observed /= 2;
      counts.both /= 2;
      for (auto& row : counts.changes) {
        for (auto& c : row) c /= 2;
      }
    }
  }

  if (report) {
    OutFile.WriteLn("Network density indicators:");
    std::string line;
    // One storage for every line of the table.
    line.reserve(256);
    line = "observation time         ";
    for (int w = 1; w <= M; ++w) line += IntText(w, 5) + "   ";
    OutFile.WriteLn(line);
    // Share of the wave's observed pairs, or a placeholder when none is observed.
    const auto share = [&waves](int w, double count) -> std::string {
      const int64_t observed = waves[static_cast<std::size_t>(w)].observed;
      if (observed == 0) return "   --  ";
      return " " + FixedText(count / static_cast<double>(observed), 7, 3);
    };
    const auto ties_at = [&waves](int w, int value) { return waves[static_cast<std::size_t>(w)].ties[Slot(value)]; };
    if (signed_network) {
      line = "=========================";
      for (int w = 1; w <= M; ++w) line += "========";
      OutFile.WriteLn(line);
      for (int v = low; v <= high; ++v) {
        line = "density value " + IntText(v, 2) + "        ";
        for (int w = 1; w <= M; ++w) line += share(w, static_cast<double>(ties_at(w, v)));
        OutFile.WriteLn(line);
        line = "average degree value " + IntText(v, 2) + " ";
        for (int w = 1; w <= M; ++w) {
          // The mean degree is the density times n - 1, so missing pairs are in effect filled in
          // at the observed density. For 50 actors, 120 ties and 2450 observed pairs it is 49 *
          // 120 / 2450 = 2.4.
          line += share(w, static_cast<double>(n - 1) * static_cast<double>(ties_at(w, v)));
        }
        OutFile.WriteLn(line);
        line = "number pairs value " + IntText(v, 2) + "   ";
        for (int w = 1; w <= M; ++w) line += " " + IntText(ties_at(w, v), 7);
        OutFile.WriteLn(line);
        OutFile.WriteLn();
      }
    } else {
      line = "density                ";
      for (int w = 1; w <= M; ++w) line += share(w, static_cast<double>(ties_at(w, 1)));
      OutFile.WriteLn(line);
      line = "average degree         ";
      for (int w = 1; w <= M; ++w) line += share(w, static_cast<double>(n - 1) * static_cast<double>(ties_at(w, 1)));
      OutFile.WriteLn(line);
      line = "number of ties         ";
      for (int w = 1; w <= M; ++w) line += " " + IntText(ties_at(w, 1), 7);
      OutFile.WriteLn(line);
    }
    line = "missing fraction       ";
    for (int w = 1; w <= M; ++w) {
      const int64_t observed = waves[static_cast<std::size_t>(w)].observed;
      if (observed == 0) {
        line += "   1.0  ";
      } else {
        const double pairs_seen = static_cast<double>(symmetric ? 2 * observed : observed);
        line += " " + FixedText(1 - pairs_seen / static_cast<double>(all_pairs), 7, 3);
      }
    }
    OutFile.WriteLn(line);
    OutFile.WriteLn();

    OutFile.WriteLn(std::string(symmetric ? "Edge " : "Tie ") + "changes between subsequent observations:");
    line = " periods       ";
    for (int a = low; a <= high; ++a) {
      for (int b = low; b <= high; ++b) line += IntText(a, 2) + " => " + IntText(b, 2) + "  ";
    }
    OutFile.WriteLn(line + "Distance     Missing");

    for (int w = 1; w <= M - 1; ++w) {
      const WaveCounts& counts = waves[static_cast<std::size_t>(w)];
      // A pair is missing for the period when either of its two waves lacks it. Ten actors have 45
      // undirected pairs; with 40 of them seen in both waves, 5 are missing.
      const int64_t missing = (symmetric ? all_pairs / 2 : all_pairs) - counts.both;
      line = IntText(w, 3) + " ==>" + IntText(w + 1, 3);
      for (int a = low; a <= high; ++a) {
        for (int b = low; b <= high; ++b) line += IntText(counts.changes[Slot(a)][Slot(b)], 10);
      }
      const int32_t distance = spec.NetworkDistances[1][static_cast<std::size_t>(w)];
      line += IntText(symmetric ? distance / 2 : distance, 10);
      line += IntText(missing, 10);
      // The factor 200 makes up for missing being in edges while all_pairs is in ordered pairs: 5
      // missing edges among 90 ordered pairs give 1000 / 90, about 11 percent.
      const double percentage =
          Ratio((symmetric ? 200.0 : 100.0) * static_cast<double>(missing), static_cast<double>(all_pairs));
      OutFile.WriteLn(line + " (" + FixedText(percentage, 2, 0) + "%)");
    }
  }

  // Per period a density estimate under independent ties and its weight;
  // for a signed network the second holds the estimate for negative ties.
  std::vector<double> est(static_cast<std::size_t>(M) + 1, 0.0);
  std::vector<double> weight(static_cast<std::size_t>(M) + 1, 0.0);
  // The share of part in part + rest. With both counts at 0 there is no evidence either way, and
  // one half replaces the undefined 0/0.
  const auto proportion = [](int64_t part, int64_t rest) {
    double p = part + rest == 0 ? 0.5 : static_cast<double>(part) / static_cast<double>(part + rest);
    ClampProportion(p);
    return p;
  };
  for (int w = 1; w <= M - 1; ++w) {
    const ValuePairCounts& T = waves[static_cast<std::size_t>(w)].changes;
    if (signed_network) {
      const int64_t t00 = T[Slot(0)][Slot(0)];
      // Compares how readily 0 became 1 with how readily 1 became 0. Moves to or from -1 are left
      // out here, and moves to or from 1 in the negative counterpart below, so each sign is
      // treated as a two-valued relation.
      est[w] =
          0.5 * SafeLn(proportion(T[Slot(0)][Slot(1)], t00) / proportion(T[Slot(1)][Slot(0)], T[Slot(1)][Slot(1)]));
      weight[w] =
          0.5 * SafeLn(proportion(T[Slot(0)][Slot(-1)], t00) / proportion(T[Slot(-1)][Slot(0)], T[Slot(-1)][Slot(-1)]));
    } else {
      const int64_t t00 = T[Slot(0)][Slot(0)];
      const int64_t t01 = T[Slot(0)][Slot(1)];
      const int64_t t10 = T[Slot(1)][Slot(0)];
      const int64_t t11 = T[Slot(1)][Slot(1)];
      // Tests whether t11 / (t10 + t11) is below t01 / (t00 + t01), multiplied out so that no
      // empty row is divided by. With rows 60, 40 and 14, 6 the products are 600 and 800: 30
      // percent of the ties stayed while 40 percent of the non-ties became ties, and the warning
      // is written.
      if (report && (t00 + t01) * t11 < (t10 + t11) * t01 && t00 + t01 > 0) {
        OutFile.WriteLn("This means that in period " + IntText(w) + ", proportionately less 1-ties stayed 1,");
        OutFile.WriteLn("than 0-ties became 1. A great reversal of the network pattern!");
        OutFile.WriteLn("For some model specifications this may lead to problems in estimation.");
      }
      // Half the log ratio of the share of ties gained to the share lost; equal shares give 0.
      // With 10 of 100 non-ties gained and 20 of 40 ties lost it is 0.5 ln(0.1 / 0.5), about
      // -0.805.
      est[w] = 0.5 * SafeLn(proportion(t01, t00) / proportion(t11, t10));
      if (t01 != 0 && t10 != 0) {
        const double q0 = proportion(t00, t01);
        const double q1 = proportion(t11, t10);
        // The inverse of the approximate variance of est. The log of an estimated share p from m
        // cases has variance (1 - p) / (m p), here q0 / t01 and q1 / t10, and the factor 0.5 in
        // est quarters their sum. In the same example this is 4 / (0.09 + 0.025), about 34.8.
        weight[w] = 4 / (q0 / static_cast<double>(t01) + q1 / static_cast<double>(t10));
      } else {
        // A period without gains or without losses would divide by zero above. The small positive
        // weight all but removes it beside informative periods, yet keeps the total above 0, so
        // that periods which are all of this kind are averaged equally.
        weight[w] = 1e-6;
      }
    }
  }

  if (report) {
    if (symmetric) {
      OutFile.WriteLn("The distances reported in the output file for conditional estimation");
      OutFile.WriteLn("for the network variable refer to the total symmetric adjacency matrix,");
      OutFile.WriteLn("and therefore are double the distance reported above.)");
    }
    OutFile.WriteLn();
    OutFile.WriteLn("Dyad counts:");
    if (signed_network) {
      std::string line = " observation    total  ";
      for (int a = low; a <= high; ++a) {
        for (int b = low; b <= high; ++b) line += "(" + IntText(a, 2) + "," + IntText(b, 2) + ") ";
      }
      OutFile.WriteLn(line);
    } else {
      OutFile.WriteLn(" observation    total    mutual    asymm.     null");
    }
    for (int w = 1; w <= M; ++w) {
      ValuePairCounts dyads{};
      int64_t total = 0;
      for (int i = 1; i <= n; ++i) {
        for (int j = i + 1; j <= n; ++j) {
          if (TieMissing(i, j, w) || TieMissing(j, i, w)) continue;
          const std::size_t a = Slot(ObservedTieValue(i, j, w));
          const std::size_t b = Slot(ObservedTieValue(j, i, w));
          ++dyads[a][b];
          // Unequal values are entered in both orders, so cell [0][1] holds the asymmetric dyads
          // of either direction. The cells of the signed table can therefore add up to more than
          // the total, which counts each dyad once.
          if (a != b) ++dyads[b][a];
          ++total;
        }
      }
      std::string line = IntText(w, 6) + ".        " + IntText(total, 6);
      if (signed_network) {
        for (int a = low; a <= high; ++a) {
          for (int b = low; b <= high; ++b) line += " " + IntText(dyads[Slot(a)][Slot(b)], 6) + " ";
        }
      } else {
        line += "   " + IntText(dyads[Slot(1)][Slot(1)], 6) + "    " + IntText(dyads[Slot(0)][Slot(1)], 6) + "    " +
                IntText(dyads[Slot(0)][Slot(0)], 6);
      }
      OutFile.WriteLn(line);
    }
    if (density_flag) {
      OutFile.WriteLn("There is a density equal to 0.0 or 1.0.");
      OutFile.WriteLn("This may lead to difficulties.");
      OutFile.WriteLn();
    }

    OutFile.WriteLn();
    OutFile.WriteLn("Standard values for initial parameter values");
    OutFile.WriteLn("-------------------------------------------------");
  }

  for (int w = 1; w <= M - 1; ++w) {
    const double d = spec.NetworkDistances[1][static_cast<std::size_t>(w)];
    // Symmetric distances count each edge change twice, and both[w] is halved.
    const double changes = symmetric ? d + 0.2 : 2 * d + 0.2;
    // Roughly twice the observed changes per actor, scaled up for pairs not seen in both waves.
    // The 0.2 keeps the logarithm defined when nothing changed, and the 1 avoids a zero divisor.
    // For 50 actors, directed distance 100 and 2449 pairs, x is 200.2 * 50 / 2450, about 4.09, and
    // its logarithm 1.41.
    const double x =
        changes * static_cast<double>(n) / static_cast<double>(waves[static_cast<std::size_t>(w)].both + 1);
    bool derived = true;
    switch (model_code) {
      case -1:
      case 1:
      case 2:
      case 3:
        RateValues[w] = SafeLn(x);
        break;
      case 4:
      case 5:
        RateValues[w] = 0.5 * SafeLn(x);
        break;
      default:
        // For other codes no formula applies: the rate passed in is kept and is not limited
        // either.
        derived = false;
        break;
    }
    if (derived) {
      // Limits the rate itself to between 0.1 and 100, which on the logarithmic scale is about
      // -2.30 to 4.61.
      if (RateValues[w] < SafeLn(0.1)) RateValues[w] = SafeLn(0.1);
      if (RateValues[w] > SafeLn(100)) RateValues[w] = SafeLn(100);
    }
    if (report) WriteLabelled(OutFile, spec.RateEffectLabels[w], FixedText(RateValues[w], 8, 4));
  }

  const auto limited = [](double value) { return value < -3 ? -3.0 : (value > 3 ? 3.0 : value); };
  if (signed_network) {
    double positive = est[1];
    double negative = weight[1];
    // A plain mean over the periods, because for signed networks the weight vector carries the
    // negative estimates and no precisions are available.
    if (M > 2) {
      positive = 0;
      negative = 0;
      for (int w = 1; w <= M - 1; ++w) {
        positive += est[w];
        negative += weight[w];
      }
      positive /= M - 1;
      negative /= M - 1;
    }
    ObjectiveValues[1] = limited(positive);
    ObjectiveValues[2] = limited(negative);
    if (report) {
      WriteLabelled(OutFile, spec.ObjectiveEffectLabels[1], FixedText(ObjectiveValues[1], 8, 4));
      WriteLabelled(OutFile, spec.ObjectiveEffectLabels[2], FixedText(ObjectiveValues[2], 8, 4));
    }
    return;
  }

  // With a single period its estimate is used as it is. With more, each is weighted by its share
  // of the total weight, so a period with many gains and losses counts for more than a quiet one.
  double density = est[1];
  double total_weight = 0;
  if (M > 2) {
    for (int w = 1; w <= M - 1; ++w) total_weight += weight[w];
    density = 0;
    if (total_weight > 0) {
      for (int w = 1; w <= M - 1; ++w) density += est[w] * weight[w] / total_weight;
    }
  }
  if (report) {
    OutFile.WriteLn();
    WriteLabelled(OutFile, spec.ObjectiveEffectLabels[1], FixedText(density, 8, 4));
    const std::string model = symmetric ? "edges" : "ties";
    if (M == 2) {
      OutFile.WriteLn("(estimate under the (trivial) independent " + model + " model)");
    } else {
      OutFile.WriteLn("(weighted average of estimates under the (trivial) independent " + model + " model;");
      OutFile.WriteLn("estimates and weights are as follows:");
      std::string line = "period        ";
      for (int w = 1; w <= M - 1; ++w) line += IntText(w, 7) + " ";
      OutFile.WriteLn(line);
      line = "density par.est. ";
      for (int w = 1; w <= M - 1; ++w) line += FixedText(est[w], 7, 3) + " ";
      OutFile.WriteLn(line);
      line = "weight           ";
      for (int w = 1; w <= M - 1; ++w) line += FixedText(Ratio(weight[w], total_weight), 7, 3) + " ";
      OutFile.WriteLn(line);
      OutFile.WriteLn(")");
    }
  }
  // The limits come after the report lines, which therefore show the value before truncation,
  // while the stored one lies between -3 and 3.
  if (density < -3) {
    density = -3;
    if (report) OutFile.WriteLn("The initial parameter value is very low. It is truncated to -3.0.");
  } else if (density > 3) {
    density = 3;
    if (report) OutFile.WriteLn("The initial parameter value is very high. It is truncated to 3.0.");
  }
  // Only the density is set on this path; position 2 keeps the value it came in with.
  ObjectiveValues[1] = density;
}

// Period rates and tendency of a behaviour variable with three values, from
// how often the lowest value went up and the highest went down. Returns the
// tendency.
double ThreeValueStartingValues(const ModelSpecification& spec, int k, int rate_first, EffectValues& RateValues) {
  const int n = spec.NumberOfActors;
  const int M = spec.NumberOfWaves;
  int64_t up = 0;
  int64_t stay_low_total = 0;
  int64_t down = 0;
  int64_t stay_high_total = 0;
  for (int w = 1; w <= M - 1; ++w) {
    // The counters start at 1, so that no proportion is 0 or undefined.
    int64_t stay_low = 1;
    int64_t up_low = 1;
    int64_t down_high = 1;
    int64_t stay_high = 1;
    for (int i = 1; i <= n; ++i) {
      if (ChangingCovarMissing(i, k, w) || ChangingCovarMissing(i, k, w + 1)) continue;
      const double z = DataArrays.ChangingCovars(i, k, w);
      const double z_next = DataArrays.ChangingCovars(i, k, w + 1);
      // Actors on the middle value enter no counter: from there a move could go either way. The
      // extremes are compared exactly, so ChangingMinima and ChangingMaxima must be the stored
      // values themselves.
      if (z == spec.ChangingMinima[k]) {
        if (z_next > z) {
          ++up_low;
        } else {
          ++stay_low;
        }
      }
      if (z == spec.ChangingMaxima[k]) {
        if (z_next < z) {
          ++down_high;
        } else {
          ++stay_high;
        }
      }
    }
    // Adds the share of lowest actors that rose to the share of highest that fell. If 1 of 8
    // lowest rose and 2 of 8 highest fell, the counters give 2/10 + 3/10 = 0.5, and the stored log
    // rate is ln(-ln 0.5), about -0.367.
    double r = static_cast<double>(up_low) / static_cast<double>(stay_low + up_low) +
               static_cast<double>(down_high) / static_cast<double>(down_high + stay_high);
    // The sum of two shares can come close to 2; without the cap 1 - r could reach 0 or less,
    // where the logarithm below has no value.
    if (r > 0.9) r = 0.9;
    RateValues[rate_first + w] = SafeLn(-SafeLn(1 - r));
    up += up_low;
    stay_low_total += stay_low;
    down += down_high;
    stay_high_total += stay_high;
  }
  // Without periods (one observation) nothing is known: a neutral tendency.
  const double denominator = static_cast<double>(up + stay_low_total) * static_cast<double>(down);
  if (denominator == 0) return 0;
  // The log ratio of the pooled upward share to the pooled downward share. In the single-period
  // example it is ln(0.2 / 0.3), about -0.405; the result is then held between -2 and 2.
  const double tendency = SafeLn(static_cast<double>(down + stay_high_total) * static_cast<double>(up) / denominator);
  return tendency < -2 ? -2.0 : (tendency > 2 ? 2.0 : tendency);
}

// Period rates and tendency of a behaviour variable with a wider range, from
// the mean and variance of the actors' changes. Returns the tendency.
double WideRangeStartingValues(const ModelSpecification& spec, int k, int rate_first, EffectValues& RateValues) {
  const int n = spec.NumberOfActors;
  const int M = spec.NumberOfWaves;
  const double actors = n;
  // n / (n - 1); with one actor there is no variance.
  const double correction = Ratio(actors, actors - 1);
  double total_sum = 0;
  double total_squares = 0;
  for (int w = 1; w <= M - 1; ++w) {
    double sum = 0;
    double absolute_sum = 0;
    double squares = 0;
    for (int i = 1; i <= n; ++i) {
      // A skipped actor adds nothing to the sums, but the means below still divide by all n
      // actors, so it weighs as one who did not change.
      if (ChangingCovarMissing(i, k, w) || ChangingCovarMissing(i, k, w + 1)) continue;
      const double delta = std::nearbyint(DataArrays.ChangingCovars(i, k, w + 1) - DataArrays.ChangingCovars(i, k, w));
      sum += delta;
      absolute_sum += std::fabs(delta);
      squares += delta * delta;
    }
    const double mean_change = Ratio(sum, actors);
    const double v = (Ratio(squares, actors) - mean_change * mean_change) * correction;
    const double step_rate = Ratio(absolute_sum, actors) + 0.1;
    // Takes the larger of the mean absolute change plus 0.1 and the variance of the changes, so
    // the logarithm never gets less than 0.1. For changes 1, -1, 2 and 0 these are 1.1 and 1.667,
    // and the log rate is about 0.511.
    RateValues[rate_first + w] = step_rate > v ? SafeLn(step_rate) : SafeLn(v);
    total_sum += sum;
    total_squares += squares;
  }
  const double mean = Ratio(total_sum, actors);
  double variance = (Ratio(total_squares, actors) - mean * mean) * correction;
  // Over several periods the squared changes are summed per period, so this
  // "variance" falls below 0 when all actors drift the same way; it is no
  // variance then, and would make mean / (variance + 1) blow up or turn sign.
  if (variance < 0) variance = 0;
  // The random-walk form, when the variance is large against the mean. A
  // downward drift as large as the variance would make it take the
  // logarithm of a number not above 0: the plain ratio serves then.
  if (0.9 * variance > mean && mean + variance > 0) return 0.5 * SafeLn((mean + variance) / (variance - mean));
  // Reached when the drift is large against the variance. The divisor is at least 1, so the result
  // is finite and has the sign of the mean: mean 2 and variance 1 give 1. For comparison, mean 0.5
  // and variance 1.667 take the random-walk form above and give about 0.31.
  return mean / (variance + 1);
}

void BehaviorStartingValues(const ModelSpecification& spec, EffectValues& RateValues, EffectValues& ObjectiveValues) {
  // The effect tables hold the network's block first and then one block per behaviour variable;
  // the offsets here allow for one network block. With three waves, two behaviour variables and no
  // other covariates the rate blocks have 10 and 7 positions, so the second variable has its
  // period rates at 18 and 19. Its tendency is at 36 + 13 + 1 = 50.
  const int network_rates = NetworkRateEffectCount(spec);
  const int behavior_rates = BehaviorRateEffectCount(spec);
  const int network_objectives = NetworkObjectiveEffectCount(spec);
  const int behavior_objectives = BehaviorObjectiveEffectCount(spec);
  for (int k = 1; k <= spec.BehaviorVariables; ++k) {
    const int rate_first = network_rates + (k - 1) * behavior_rates;
    // The ranges are indexed with the constant covariates first, unlike the minima, maxima and
    // observed values, which take k directly.
    const double range = spec.VariableRanges[static_cast<std::size_t>(spec.ConstantCovariates + k)];
    // A range of 2 means three possible values, where moves off the two ends tell enough. With a
    // single wave neither function has a period to loop over, so no rate is written and the
    // tendency is 0.
    const double tendency = std::nearbyint(range) == 2 ? ThreeValueStartingValues(spec, k, rate_first, RateValues)
                                                       : WideRangeStartingValues(spec, k, rate_first, RateValues);
    ObjectiveValues[static_cast<std::size_t>(network_objectives + (k - 1) * behavior_objectives + 1)] = tendency;
  }
}

}  // namespace

// Chooses the description by the number of waves and then adds the behaviour values, which land
// behind the network's positions and leave the network values alone. The effect counts that fix
// those positions come from spec, so its waves, covariates and network kind must be set before the
// call.
void NetworkDataDescription(ModelSpecification& spec, EffectValues& RateValues, EffectValues& ObjectiveValues,
                            bool report, TextFile& OutFile) {
  // Must be read before the description runs, since for symmetric panels that sets ModelType to 2
  // or -2. A symmetric model of type 3 has code 4 here, but would have code 1 if asked afterwards,
  // and its log rates would not be halved.
  const int model_code = EffectiveModelCode(spec);
  OutFile.WriteLn("For the following statistics, missing values (if any) are not counted.");
  OutFile.WriteLn();
  if (spec.NumberOfWaves == 1) {
    if (spec.SignedNetwork) {
      OutFile.WriteLn("Signed graphs not implemented for ERGM model.");
      // Leaves both value arrays as they were passed in, the behaviour entries included.
      return;
    }
    DescribeOneObservation(spec, ObjectiveValues, report, OutFile);
  } else {
    DescribeSeveralObservations(spec, model_code, RateValues, ObjectiveValues, report, OutFile);
  }
  BehaviorStartingValues(spec, RateValues, ObjectiveValues);
}

}  // namespace malvexa
