/*
 * Turns the numbers of an estimation run into its results report: tables and warnings go to
 * OutFile, bulky matrices and LaTeX pictures to LogFile. WriteEstimationResults fixes the order of
 * the sections and hands them the run from which they read. The parameter table has to come before
 * the covariance section, because it records in the run whether a parameter was marked as fixed,
 * and a caveat in that section depends on it. The degree and entropy checks come last and are left
 * out of a pseudo-likelihood report. Writing is not free of side effects: the run's error flag can
 * be set and notices added on the way.
 */
#include "programs/estimation/report/results_report.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "lib/model/gains.h"
#include "lib/model/start_matrix.h"
#include "lib/project/data_arrays.h"
#include "lib/project/numerics.h"
#include "lib/project/parameter_tables.h"
#include "lib/project/report_files.h"
#include "platform/format.h"
#include "programs/estimation/estimation_driver.h"
#include "programs/estimation/estimation_globals.h"
#include "programs/estimation/bayes/mcmc_output.h"
#include "programs/estimation/bayes/priors.h"
#include "programs/estimation/bayes/random_coefficient_files.h"

namespace malvexa {

using platform::FixedText;
using platform::IntText;

namespace {

// Eleven characters, the width of a matrix cell (ten for the number and a blank), so that a dashed
// cell keeps the columns aligned.
const char* const kDashes = "       --- ";

std::string Pad50(const std::string& text) { return PadText(text, 50); }

// Entry (a, b) over the root of the product of its two diagonal entries: with 4 and 9 on the
// diagonal and 3 beside it, 3 / 6 = 0.5. A product of 1e-12 or less gives 0, which covers a zero
// variance and keeps the root away from a negative number.
double MatrixCorrelation(const TPMatrix& matrix, int a, int b) {
  const double product = matrix[a][a] * matrix[b][b];
  if (product <= 1e-12) return 0.0;
  return matrix[a][b] / std::sqrt(product);
}

// From 999.995 upwards the decimals are dropped so that large entries still fit the ten-character
// column: 12.3456 prints as 12.346, 1234567.8 as 1234568.
std::string MatrixEntryText(double x) {
  return (std::fabs(x) < 999.995 ? FixedText(x, 10, 3) : FixedText(x, 10, 0)) + " ";
}

// One line per period m = 1..M - 1, ending early when md has fewer entries; entry 0 is not read. A
// period without a variance is given variance 0, and so standard error 0. The table shows the
// logarithm of the rate, with the rate itself as rho.
void WriteConditioningRates(EstimationRun& run) {
  const ModelSpecification& spec = run.spec;
  TextFile& OutFile = run.OutFile;
  const int M = spec.NumberOfWaves;
  const bool symmetricRates = spec.Symmetric && spec.ModelType >= 3;
  for (int m = 1; m <= M - 1 && static_cast<std::size_t>(m) < run.md.size(); ++m) {
    const double r = run.md[m];
    const double v = static_cast<std::size_t>(m) < run.mdVariances.size() ? run.mdVariances[m] : 0.0;
    double estimate = 0;
    double standardError = 0;
    double rho = 0;
    if (symmetricRates) {
      // Here the rate is the root of r, so the estimate is ln(r) / 2 and the delta method gives
      // half of sqrt(v) / r. With r = 4 and v = 0.16 the line shows 0.6931, standard error 0.5 *
      // 0.4 / 4 = 0.05 and rho 2. The 1e-20 keeps the divisor above 0 when r is 0.
      estimate = SafeLn(SafeSqrt(r));
      standardError = 0.5 * SafeSqrt(v) / (1e-20 + r);
      rho = SafeSqrt(r);
    } else {
      // The same delta method without the root: r = 4 and v = 0.16 give 1.3863 with standard error
      // 0.4 / 4 = 0.1.
      estimate = SafeLn(r);
      standardError = SafeSqrt(v) / (1e-20 + r);
      rho = r;
    }
    std::string label;
    // Two waves have a single period, so the label carries no period number. In the other labels
    // one blank fewer after a two-digit m keeps the estimates in the same column.
    if (M == 2) {
      label = spec.NetworkVariables == 1 && spec.BehaviorVariables == 0
                  ? " 0. Rate parameter                                    "
                  : " 0. Rate parameter of conditioning variable         ";
    } else if (m <= 9) {
      label = " 0." + IntToText(m) + "   Rate parameter cond. variable period " + IntText(m, 2) + std::string(8, ' ');
    } else {
      label = " 0." + IntToText(m) + "  Rate parameter cond. variable period " + IntText(m, 2) + std::string(8, ' ');
    }
    OutFile.WriteLn(label + FixedText(estimate, 9, 4) + "  (" + FixedText(standardError, 9, 4) + ")  rho = " +
                    FixedText(rho, 9, 4));
  }
  OutFile.WriteLn();
  OutFile.WriteLn("Other parameters:");
}

std::string WithoutTrailingBlanks(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// Goes through the parameters twice: first for the table, then for the warnings about missing
// standard errors, so that the warnings do not break up the table. Sets fixedParameterReported,
// which WriteCovarianceSection reads afterwards.
void WriteParameters(EstimationRun& run, bool pseudoLikelihood) {
  const ModelSpecification& spec = run.spec;
  TextFile& OutFile = run.OutFile;
  bool allFixed = true;
  // When no parameter is free, the mark "fixed" is left out below and the ordinary number is
  // printed instead; fixedParameterReported then stays false and the covariance caveat does not
  // appear.
  for (int i = 1; i <= run.p; ++i) allFixed = allFixed && run.fixed[i];
  // Beside a posterior mean and its Monte Carlo error, the spread of the
  // posterior itself: the error says how well the mean was computed, not
  // how uncertain the parameter is.
  const ParameterDrawSummary& draws = run.sampler.posteriorDraws;
  // A standard deviation and an interval need at least two draws. The same flag governs the
  // columns in the table and the legend under it, so the two appear together.
  const bool spread = spec.Bayesian && !pseudoLikelihood && draws.draws >= 2;
  for (int i = 1; i <= run.p; ++i) {
    const std::string& label = spec.ParameterNames[i];
    std::string line = IntText(i, 2) + ". " + Pad50(label);
    // A negative variance of a free parameter blanks the whole line, estimate included, and the
    // later columns are skipped. WriteCovarianceMatrix applies the same sign test to its rows and
    // columns, though without the exception for fixed parameters.
    if (run.covariance[i][i] < 0 && !run.fixed[i]) {
      OutFile.WriteLn(line + kDashes + kDashes);
      continue;
    }
    line += FixedText(run.theta[i], 9, 4);
    // varianceUnknown is heeded neither in a pseudo-likelihood report nor for a fixed parameter.
    // The warning loop below repeats this condition, so a change here belongs there too.
    const bool unknown = run.varianceUnknown[i] && !pseudoLikelihood && !run.fixed[i];
    if (run.fixed[i] && !allFixed) {
      line += "  (  fixed  )";
      run.fixedParameterReported = true;
    } else if (unknown) {
      // The covariance matrix holds a placeholder, not a variance.
      line += "  (   ---   )";
    } else {
      line += "  (" + FixedText(SafeSqrt(run.covariance[i][i]), 9, 4) + ")";
      if (spread) {
        line += "  sd " + FixedText(draws.deviation[i], 9, 4) + "  [" + FixedText(draws.lower[i], 9, 4) + "," +
                FixedText(draws.upper[i], 9, 4) + " ]";
      }
    }
    // Rate parameters are kept as logarithms: a theta of 0.6931 is shown with rho = 2.0000.
    if (IsRateLabel(label)) line += "  rho = " + FixedText(SafeExp(run.theta[i]), 9, 4);
    if (unknown) line += "  no standard error";
    OutFile.WriteLn(line);
  }
  OutFile.WriteLn();
  if (spread) {
    OutFile.WriteLn("(In parentheses the Monte Carlo standard errors of the posterior means; sd the posterior");
    OutFile.WriteLn(" standard deviation and in brackets the 95% posterior interval (2.5% and 97.5% points),");
    OutFile.WriteLn(" from the " + IntText(draws.draws) + " draws of the final sampling run.)");
    OutFile.WriteLn();
  }
  for (int i = 1; i <= run.p; ++i) {
    if (!run.varianceUnknown[i] || pseudoLikelihood || run.fixed[i]) continue;
    const std::string what = "the variance of the estimate of parameter " + IntToText(i) + " (" +
                             WithoutTrailingBlanks(spec.ParameterNames[i]) + ") could not be estimated";
    const std::string why = run.statisticConstant[i] ? "; its statistic did not vary in phase 3." : ".";
    OutFile.WriteLn("W A R N I N G: " + what + why);
    OutFile.WriteLn("Its standard error is not given.");
    OutFile.WriteLn();
    // The same sentence also goes to the program's notices, so the missing standard error is known
    // outside this report as well.
    Estimation.Notices.push_back("no standard error: " + what + why);
  }
  // With two or more dependent variables, conditioning leaves rate parameters of the others in the
  // table, and the caution is meant for those.
  if (spec.Cconditional && spec.NetworkVariables + spec.BehaviorVariables >= 2) {
    OutFile.WriteLn("For conditional estimation, the standard errors of rate parameters");
    OutFile.WriteLn("not used for conditioning, are unreliable.");
  }
}

// The estimated random coefficients per actor; RE.in then holds them as the
// start values of the next run.
void WriteEmpiricalBayes(EstimationRun& run) {
  if (!Estimation.RandomEffects) return;
  SamplerRun& sampler = run.sampler;
  const int n = sampler.actors;
  const int k = Estimation.RandomEffectCount;
  // The tables are indexed from 1, so n actors need n + 1 rows and k coefficients k + 1 columns.
  // The width is checked on row n alone, and without actors no row is looked at. If one of the
  // four tables is too small, neither the report nor the random effects are written.
  const auto sized = [&](const rrarray& table) {
    return static_cast<int>(table.size()) > n &&
           (n < 1 || static_cast<int>(table[static_cast<std::size_t>(n)].size()) > k);
  };
  if (!sized(sampler.effectEstimates) || !sized(sampler.effectErrors) || !sized(sampler.positiveProbabilities) ||
      !sized(sampler.positiveErrors)) {
    return;
  }
  EmpiricalBayesReport(true, run.OutFile, n, sampler.positiveErrors, sampler.positiveProbabilities,
                       sampler.effectErrors, sampler.effectEstimates, k);
  // A local flag is passed and merged afterwards, so a successful write cannot clear an error that
  // the run already carries.
  bool error = false;
  WriteRandomEffects(run.spec, n, k, sampler.effectEstimates, error, run.OutFile, run.LogFile);
  if (error) run.error = true;
}

// A rate effect flagged for testing is fixed by the model definition's
// reader, but the tests take only objective and endowment parameters: say
// so, rather than leave the parameter silently out of the tests.
void WriteUntestedRates(EstimationRun& run) {
  const ModelSpecification& spec = run.spec;
  ForEachParameter(spec, [&](int i, const ParameterRef& ref) {
    // RateTested is indexed by the effect's position among the rates, not by the parameter number
    // i. Parameters beyond run.p have no row in the table and are passed over.
    if (ref.function != EffectFunction::kRate || !spec.RateTested[ref.position] || i > run.p) return;
    std::string label = spec.ParameterNames[i];
    // For a label of blanks only, find_last_not_of gives npos, and npos + 1 wraps to 0, so the
    // whole label is erased.
    label.erase(label.find_last_not_of(' ') + 1);
    run.OutFile.WriteLn("Parameter " + IntToText(i) + " (" + label +
                        ") is flagged for testing, but rate parameters cannot be tested:");
    run.OutFile.WriteLn("it was kept fixed at its starting value and is not part of the tests.");
    run.OutFile.WriteLn();
  });
}

void WriteCovarianceSection(EstimationRun& run, bool pseudoLikelihood) {
  const ModelSpecification& spec = run.spec;
  TextFile& OutFile = run.OutFile;
  TextFile& LogFile = run.LogFile;
  const int p = run.p;
  WriteHeading(3, OutFile, pseudoLikelihood ? "Covariance matrix" : "Covariance matrices");
  // Relies on WriteParameters having run for the same report, since that is where the flag is set.
  if (run.fixedParameterReported) {
    OutFile.WriteLn("(Values of the covariance matrix of estimates ");
    OutFile.WriteLn(" are meaningless for the fixed parameters.)");
    OutFile.WriteLn();
  }
  bool anyUnknown = false;
  for (int i = 1; i <= p; ++i) anyUnknown = anyUnknown || (run.varianceUnknown[i] && !run.fixed[i]);
  if (anyUnknown && !pseudoLikelihood) {
    OutFile.WriteLn("(Values of the covariance matrix of estimates ");
    OutFile.WriteLn(" are meaningless for the parameters without a standard error.)");
    OutFile.WriteLn();
  }
  if (!spec.Bayesian) {
    OutFile.WriteLn("Covariance matrix of estimates (correlations below diagonal): ");
    // The second matrix decides which rows and columns become dashes; here the matrix judges
    // itself.
    WriteCovarianceMatrix(p, run.covariance, run.covariance, OutFile);
  }
  const SamplerRun& sampler = run.sampler;
  PosteriorReport(spec.Bayesian, OutFile, p, LogFile, sampler.posteriorMean, sampler.posteriorSecondMomentError,
                  sampler.posteriorSecondMoment, spec.ProjectName, &run.fixed);
  if (spec.Bayesian && !pseudoLikelihood && sampler.posteriorDraws.draws >= 2) {
    // The estimates' table shows another posterior standard deviation, from
    // fewer draws: each is named.
    OutFile.WriteLn("(The posterior standard deviations given above come from the posterior moments over all of phase 3;");
    OutFile.WriteLn(" the sd beside each estimate comes from the draws of the final sampling run only.)");
    OutFile.WriteLn();
  }
  RandomEffectsCovarianceReport(Estimation.RandomEffects, OutFile, Estimation.RandomEffectCount,
                                sampler.randomEffectsAccompanying, spec.Bayesian, sampler.randomEffectsCovariance,
                                sampler.randomEffectsUncertainty);
  // A pseudo-likelihood report ends with the matrices above; derivatives, random coefficients per
  // actor and tests belong to the main estimation.
  if (pseudoLikelihood) return;
  if (!spec.Maxlike && !spec.Bayesian) {
    OutFile.WriteLn();
    // OutFile gets the first half of a sentence whose second half, with the name of the log file,
    // comes from the next branch. The matrix itself goes to LogFile.
    OutFile.WriteLn("Derivative matrix of expected statistics X by parameters and");
    LogFile.WriteLn();
    LogFile.WriteLn("Derivative matrix of expected statistics X by parameters: ");
    for (int i = 1; i <= p; ++i) {
      std::string line;
      for (int j = 1; j <= p; ++j) line += FixedText(run.derivatives[i][j], 11, 3) + " ";
      LogFile.WriteLn(line);
    }
  }
  if (!spec.Bayesian && !Estimation.RandomEffects) {
    // Under maximum likelihood X are the scores, and no derivative matrix of
    // X is written.
    OutFile.WriteLn(spec.Maxlike ? "Covariance/correlation matrix of the scores X is written to file " +
                                       spec.ProjectName + ".log."
                                 : "covariance/correlation matrix of X are written to file " + spec.ProjectName +
                                       ".log.");
    LogFile.WriteLn();
    LogFile.WriteLn("Covariance matrix of X (correlations below diagonal): ");
    // The dashes follow the covariance matrix of the estimates, not the matrix printed, so a
    // parameter without a usable variance is blanked here too.
    WriteCovarianceMatrix(p, run.statisticsCovariance, run.covariance, LogFile);
    OutFile.WriteLn();
    LogFile.WriteLn();
  }
  WriteEmpiricalBayes(run);
  WriteUntestedRates(run);
  if (!spec.Bayesian) {
    // A TestCode of 10 or less is passed on as 0.
    WriteScoreTests(run.scoreTests, OutFile, spec.Maxlike, run.theta, ProjectGlobals.TestCode > 10 ? ProjectGlobals.TestCode : 0,
                    Estimation.TestedParameter, spec.ParameterNames, Estimation.TestFlags, p);
  }
}

// The out-degrees at which the simulated distribution of one rank reaches 5, 50 and 95 percent.
struct DegreePoints {
  int low = 0;
  int median = 0;
  int high = 0;
};

// Reads the points off the tally of one rank over T simulated networks. With T = 100 and counts 3,
// 4, 50 and 43 for degrees 0 to 3, the running sum is 7 at degree 1, 57 at degree 2 and 100 at
// degree 3, so the points are 1, 2 and 3. With T = 0 the search never starts and they are -1.
DegreePoints TallyPoints(int rank, int n, int T) {
  const auto& tally = DataArrays.ActorValueTally;
  const auto count = [&](int d) -> double {
    // An absent table or an index outside it counts as 0, so a tally smaller than n is not read
    // past its end.
    if (tally.empty() || rank >= tally.extent(0) || d >= tally.extent(1)) return 0.0;
    return tally(rank, d);
  };
  double c = 0;
  int d = -1;
  // d and c carry over from one call to the next, so the shares must be asked for in rising order.
  // The bound d < n ends the search when the counts add up to less than the share.
  const auto search = [&](double share) {
    while (c < share * T && d < n) {
      ++d;
      c += count(d);
    }
    return d;
  };
  DegreePoints points;
  points.low = search(0.05);
  points.median = search(0.5);
  points.high = search(0.95);
  return points;
}

// Lists the multiples of step below limit, but the first one in any case, so that the tick list is
// never empty: limit 20 with step 5 gives 5 10 15, limit 3 with step 5 gives 5.
std::string NumberedAt(int limit, int step) {
  std::string line = "   numbered at ";
  for (int k = 1; k == 1 || k * step < limit; ++k) line += " " + IntToText(k * step);
  return line + " / ";
}

// Compares by rank, not by actor: row i sets the i-th ordered observed degree beside the simulated
// points of rank i. The table goes to OutFile, the same figures as a PiCTeX picture to LogFile.
void WriteDegreeCheck(EstimationRun& run) {
  const ModelSpecification& spec = run.spec;
  TextFile& OutFile = run.OutFile;
  TextFile& LogFile = run.LogFile;
  const int n = std::clamp(spec.NumberOfActors, 0, nmax);
  std::vector<DegreePoints> points(static_cast<std::size_t>(n) + 1);
  for (int i = 1; i <= n; ++i) points[static_cast<std::size_t>(i)] = TallyPoints(i, n, run.phase3Iterations);
  const auto observed = [&](int i) { return run.orderedObservedDegrees[static_cast<std::size_t>(i)]; };

  OutFile.WriteLn("Model check: comparison of observed with expected out-degrees");
  WriteHeading(3, OutFile,
               spec.NumberOfWaves == 1 ? "Ordered out-degrees" : "Ordered out-degrees at last observation moment");
  OutFile.WriteLn(std::string("   i") + "  obs" + "  median " + " 5 perc" + " 95 perc");
  for (int i = 1; i <= n; ++i) {
    const DegreePoints& pt = points[static_cast<std::size_t>(i)];
    OutFile.WriteLn(IntText(i, 4) + " " + IntText(observed(i), 4) + "  " + IntText(pt.median, 4) + "   " +
                    IntText(pt.low, 4) + "    " + IntText(pt.high, 4));
  }
  OutFile.WriteLn();

  // The height is taken from the last rank alone, which holds the largest degree as long as the
  // ranks run in ascending order.
  const int ymax = n >= 1 ? std::max(points[static_cast<std::size_t>(n)].high, observed(n)) : 0;
  LogFile.WriteLn("Picture of ordered degrees in Latex format:");
  LogFile.WriteLn("use PicTex and newcommands \\gast and \\rast (e.g., green and red asterisks) ");
  LogFile.WriteLn("  for (colored) plot symbols.");
  LogFile.WriteLn();
  LogFile.WriteLn(Pad50("\\begin{center}"));
  LogFile.WriteLn(Pad50("\\begin{minipage}[htb]{22cm}"));
  LogFile.WriteLn(Pad50("\\beginpicture"));
  // Whole millimetres per unit, for a picture of roughly 200 by 150 mm: n = 49 gives 4 mm per
  // rank, ymax = 14 gives 10 mm per degree. The + 1 avoids a division by 0, and the minimum of 1
  // keeps a large network from shrinking to nothing.
  const int xu = std::max(1, 200 / (n + 1));
  const int yu = std::max(1, 150 / (ymax + 1));
  LogFile.WriteLn("\\setcoordinatesystem units <" + IntToText(xu) + "mm," + IntToText(yu) + "mm> point at 0 0   ");
  LogFile.WriteLn("\\setplotarea x from 0 to " + IntToText(n + 1) + ", y from 0 to " + IntToText(ymax));
  LogFile.WriteLn(Pad50("\\axis bottom"));
  LogFile.WriteLn(Pad50("   ticks out short"));
  LogFile.WriteLn(NumberedAt(n, n > 40 ? 10 : 5));
  LogFile.WriteLn(Pad50("     /"));
  LogFile.WriteLn(Pad50("\\axis left"));
  LogFile.WriteLn(Pad50("   ticks out short"));
  // Coarser ticks for taller pictures: 8 gives step 1, 9 gives 2, 20 gives 5 and 41 gives 10. A
  // height of 0 also falls through to 10.
  const int ystep = ymax >= 1 && ymax <= 8 ? 1 : ymax >= 9 && ymax <= 19 ? 2 : ymax >= 20 && ymax <= 40 ? 5 : 10;
  LogFile.WriteLn(NumberedAt(ymax, ystep));
  LogFile.WriteLn(Pad50("     /"));
  LogFile.WriteLn("\\put{\\textit{n}} at " + IntToText(n + 1) + " -2" + std::string(24, ' '));
  LogFile.WriteLn("\\put{degrees} at  -2 " + IntToText(ymax + 2) + std::string(17, ' '));
  // Two passes, because each plot symbol needs its own multiput list: first the ranks whose
  // observed degree lies within the 5 to 95 percent band, ends included, then those outside it.
  for (const bool inside : {true, false}) {
    LogFile.WriteLn(std::string(inside ? "\\multiput{\\gast} at" : "\\multiput{\\rast} at") + std::string(30, ' '));
    for (int i = 1; i <= n; ++i) {
      const DegreePoints& pt = points[static_cast<std::size_t>(i)];
      if ((observed(i) >= pt.low && observed(i) <= pt.high) == inside) {
        LogFile.WriteLn(IntText(i, 4) + " " + IntText(observed(i), 4));
      }
    }
    LogFile.WriteLn(Pad50("  /"));
  }
  // Marks both ends of each band with a dash; the loop after it joins them with a vertical rule.
  LogFile.WriteLn("\\multiput{-} at" + std::string(30, ' '));
  for (int i = 1; i <= n; ++i) {
    const DegreePoints& pt = points[static_cast<std::size_t>(i)];
    LogFile.WriteLn(" " + IntText(i, 4) + " " + IntText(pt.low, 4) + " " + IntText(i, 4) + " " + IntText(pt.high, 4));
  }
  LogFile.WriteLn(Pad50("  /"));
  for (int i = 1; i <= n; ++i) {
    const DegreePoints& pt = points[static_cast<std::size_t>(i)];
    LogFile.WriteLn("\\putrule from " + IntText(i, 4) + " " + IntText(pt.low, 4) + " to " + IntText(i, 4) + " " +
                    IntText(pt.high, 4));
  }
  LogFile.WriteLn(Pad50("\\endpicture"));
  LogFile.WriteLn(Pad50("\\end{minipage}"));
  LogFile.WriteLn(Pad50("\\end{center}"));
}

// The entropy sums and counts per time class are the step profile of the
// record (ProfileSums, ProfileCounts), which phase 3 collects.
void WriteExplainedVariation(EstimationRun& run) {
  const ModelSpecification& spec = run.spec;
  TextFile& OutFile = run.OutFile;
  TextFile& LogFile = run.LogFile;
  const int M = spec.NumberOfWaves;
  WriteHeading(3, OutFile, "Explained variation");
  double totalSum = 0;
  int64_t totalCount = 0;
  // The 101 classes divide the whole observation span; those without a count are left out of the
  // sums, the table and the picture alike.
  for (int k = 0; k <= 100; ++k) {
    const int32_t count = spec.ProfileCounts[static_cast<std::size_t>(k)];
    if (count <= 0) continue;
    totalSum += spec.ProfileSums[static_cast<std::size_t>(k)];
    totalCount += count;
  }
  // Without a collected entropy there is no figure to give (the 2-step
  // model of a directed network and the likelihood methods collect none).
  if (totalCount == 0) {
    OutFile.WriteLn("No step entropies were collected in phase 3: the explained variation is not available.");
    OutFile.WriteLn();
    return;
  }
  OutFile.WriteLn("If the highest absolute t-statistic for convergence diagnosis is more than 0.05,");
  OutFile.WriteLn("these measures for explained variation will have an upward bias.");
  OutFile.WriteLn("Columns give times, number of used simulated values, and 1.0 - scaled entropies.");
  OutFile.WriteLn();
  // Class k as time in periods from 0 to M - 1: with three waves, class 50 lies at 1.0, the second
  // observation.
  const auto time = [&](int k) { return static_cast<double>(M - 1) * k / 100; };
  for (int k = 0; k <= 100; ++k) {
    const int32_t count = spec.ProfileCounts[static_cast<std::size_t>(k)];
    if (count <= 0) continue;
    const double sum = spec.ProfileSums[static_cast<std::size_t>(k)];
    OutFile.WriteLn(FixedText(time(k), 8, 4) + " " + IntText(count, 8) + "  " + FixedText(1 - SafeDivide(sum, count), 8, 4));
  }
  OutFile.WriteLn();
  // Weighted by the counts, not a mean of the lines above. Sum 0.2 from one value and sum 1.8 from
  // three give 1 - 2 / 4 = 0.5, while the mean of their lines, 0.8 and 0.4, would be 0.6.
  OutFile.WriteLn("Average of 1.0 - entropy = " + FixedText(1 - totalSum / static_cast<double>(totalCount), 8, 4));
  OutFile.WriteLn();

  LogFile.WriteLn("Picture of entropies in Latex format:");
  LogFile.WriteLn();
  LogFile.WriteLn(Pad50("\\begin{center}"));
  LogFile.WriteLn(Pad50("\\begin{minipage}[htb]{22cm}"));
  LogFile.WriteLn(Pad50("\\beginpicture"));
  // The time axis is about 12 cm long whatever the number of waves: four waves give 4.0 cm per
  // period. The caller ensures at least two waves, so M - 1 is not 0.
  LogFile.WriteLn("\\setcoordinatesystem units <" + FixedText(12.0 / (M - 1), 4, 1) + "cm,10cm> point at 0 0   ");
  LogFile.WriteLn("\\setplotarea x from 0 to " + IntToText(M - 1) + " " + ", y from 0 to 1");
  LogFile.WriteLn(Pad50("\\axis bottom"));
  LogFile.WriteLn(Pad50("   ticks out short"));
  std::string numbers;
  if (M == 2) {
    numbers = "  0.0 0.2 0.4 0.6 0.8 1.0 ";
  } else if (M == 3) {
    numbers = "  0.0 0.5 1.0 1.5 2.0 ";
  } else if (M == 4) {
    numbers = "  0.0 0.5 1.0 1.5 2.0 2.5 3.0 ";
  } else {
    for (int k = 1; k <= M - 1; ++k) numbers += " " + IntText(k, 3) + " ";
  }
  LogFile.WriteLn("   numbered at " + numbers + " / ");
  LogFile.WriteLn(" / ");
  LogFile.WriteLn(Pad50("\\axis left"));
  LogFile.WriteLn(Pad50("   ticks out short"));
  LogFile.WriteLn("   numbered at 0.0 0.2 0.4 0.6 0.8 1.0  /");
  LogFile.WriteLn(" / ");
  LogFile.WriteLn("\\multiput{*} at ");
  for (int k = 0; k <= 100; ++k) {
    const int32_t count = spec.ProfileCounts[static_cast<std::size_t>(k)];
    if (count <= 0) continue;
    const double sum = spec.ProfileSums[static_cast<std::size_t>(k)];
    LogFile.WriteLn(FixedText(time(k), 8, 4) + "  " + FixedText(1 - sum / count, 8, 4));
  }
  LogFile.WriteLn(" / ");
  LogFile.WriteLn(Pad50("\\endpicture"));
  LogFile.WriteLn(Pad50("\\end{minipage}"));
  LogFile.WriteLn(Pad50("\\end{center}"));
}

// The out-degree of an actor of the 2-step model moves up and down by one:
// the ratio of the stationary probabilities of degrees d and d - 1 is the
// add factor of degree d (the rate of adding at d - 1 over that of dropping
// at d), for an actor without covariate rate factors.
void WriteStationaryDistribution(EstimationRun& run) {
  ModelSpecification& spec = run.spec;
  TextFile& OutFile = run.OutFile;
  // The call gets a copy of the seed, so writing the report leaves the run's own seed as it was.
  int32_t seed = run.seed;
  bool error = false;
  ApplyParameters(spec, run.theta, seed, error, OutFile, run.LogFile);
  if (error) run.error = true;
  const int n = std::clamp(spec.NumberOfActors, 1, nmax);
  std::vector<double> pi(static_cast<std::size_t>(n), 0.0);
  // S sums the unnormalised probabilities, with degree 0 set to 1. For n = 3 and factors 2 and 0.5
  // the products are 2 and 1, so S = 4 and the distribution is 0.25, 0.5, 0.25.
  double S = 1;
  double product = 1;
  for (int d = 1; d <= n - 1; ++d) {
    product *= spec.AddDropFactors[static_cast<std::size_t>(d)];
    S += product;
  }
  pi[0] = 1 / S;
  for (int d = 1; d <= n - 1; ++d) {
    pi[static_cast<std::size_t>(d)] = pi[static_cast<std::size_t>(d - 1)] * spec.AddDropFactors[static_cast<std::size_t>(d)];
  }
  OutFile.WriteLn("Estimated stationary distribution for out-degrees");
  const auto list = [&](const std::string& title, const auto& text) {
    OutFile.WriteLn(title);
    for (int d = 0; d <= n - 1; ++d) {
      OutFile.Write(text(d));
      // Breaks the line after degrees 0, 15, 30 and so on, so degree 0 stands alone. The line
      // break after the loop closes the last row; with n = 1 the loop has already done that.
      if (d % 15 == 0) OutFile.WriteLn();
    }
    if (n != 1) OutFile.WriteLn();
  };
  list("values:", [&](int d) { return IntText(d, 5); });
  list("probabilities:", [&](int d) { return " " + FixedText(pi[static_cast<std::size_t>(d)], 4, 2); });
  double cumulative = 0;
  // The text function keeps a running sum, so it depends on list calling it once per degree in
  // ascending order.
  list("cumulative probabilities:", [&](int d) {
    cumulative += pi[static_cast<std::size_t>(d)];
    return " " + FixedText(cumulative, 4, 2);
  });
  OutFile.WriteLn();
}

}  // namespace

// Prints p rows with covariances on and above the diagonal and correlations below it. estimates
// supplies nothing but the signs of its diagonal: a negative entry turns that parameter's row and
// column into dashes, whichever matrix is being printed.
void WriteCovarianceMatrix(int p, const TPMatrix& matrix, const TPMatrix& estimates, TextFile& file) {
  for (int i = 1; i <= p; ++i) {
    std::string line;
    for (int j = 1; j <= p; ++j) {
      if (estimates[i][i] < 0 || estimates[j][j] < 0) {
        line += kDashes;
      } else if (j < i) {
        line += FixedText(MatrixCorrelation(matrix, i, j), 10, 3) + " ";
      } else {
        line += MatrixEntryText(matrix[i][j]);
      }
    }
    file.WriteLn(line);
  }
}

void WriteEstimationResults(EstimationRun& run, bool covarianceReport, bool pseudoLikelihood) {
  ModelSpecification& spec = run.spec;
  TextFile& OutFile = run.OutFile;
  // Each report notes its own fixed parameters.
  run.fixedParameterReported = false;
  if (!pseudoLikelihood) OutFile.WriteLn("Total of " + IntToText(run.totalIterations) + " iteration steps.");
  if (spec.Bayesian) {
    WriteHeading(3, OutFile, "Posterior moments I and II (including Monte Carlo s.e.) ");
    OutFile.WriteLn("Posterior moment I of theta:");
    OutFile.WriteLn();
  } else {
    WriteHeading(3, OutFile, "Estimates and standard errors ");
  }
  // Rates belong to the periods between waves, so a single wave has none to show.
  if (spec.Cconditional && spec.NumberOfWaves >= 2) WriteConditioningRates(run);
  WriteParameters(run, pseudoLikelihood);
  if (!pseudoLikelihood && spec.VertexPar) WriteVertexParameters(spec, OutFile);
  if (covarianceReport) WriteCovarianceSection(run, pseudoLikelihood);
  // The model check needs the tallies of phase 3, which the pre-step has not
  // run.
  if (spec.OutputType < 2 || pseudoLikelihood) return;
  WriteDegreeCheck(run);
  if (spec.NumberOfWaves >= 2) {
    WriteExplainedVariation(run);
    if (spec.ModelType == 2 && !spec.Symmetric) WriteStationaryDistribution(run);
  }
}

}  // namespace malvexa
