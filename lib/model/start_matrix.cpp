/*
 * Fills the network a simulation starts from, fits one sending and one receiving parameter per
 * actor by repeated correction towards the observed degrees, and evaluates the pseudo-deviance of
 * the current network. The state that calls share lives in the model specification.
 * InitialiseVertexParameters has to run before UpdateVertexParameters, which reads the step
 * factors and observed degrees it sets. An averaging stretch runs from SaveVertexParameters
 * through the updates to AverageVertexParameters. Both deviance functions first load theta into
 * the specification, then walk the pairs.
 */
#include "lib/model/start_matrix.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "lib/model/ergm_step.h"
#include "lib/project/data_arrays.h"
#include "lib/project/numerics.h"
#include "lib/project/parameter_tables.h"
#include "lib/project/report_files.h"
#include "platform/format.h"

namespace malvexa {

namespace {

// Two parameters at the bound add up to 180 at most, and exp(180) still fits in a double.
constexpr double kVertexBound = 90.0;

// The step is 5 / ((n - 1) q (1 - q)) with q = degree / (n - 1), so it grows towards the extremes:
// for n = 11, degree 5 gives 50 / 25 = 2 and degree 1 gives 50 / 9 = 5.56. Degrees 0 and n - 1
// would divide by zero and take the small fixed step instead.
double StepFactor(double degree, int n) {
  if (degree > 0.5 && degree < n - 1.5) return 5.0 * (n - 1) / (degree * (n - 1 - degree));
  return 0.1;
}

double Bounded(double value) {
  if (std::fabs(value) > kVertexBound) return value > 0 ? kVertexBound : -kVertexBound;
  return value;
}

// A blank and the value (7 columns, 3 decimals), ten to a line.
void WriteTenToALine(TextFile& report, const std::array<double, nmax + 1>& values, int n) {
  std::string line;
  for (int i = 1; i <= n; ++i) {
    line += " " + platform::FixedText(values[static_cast<std::size_t>(i)], 7, 3);
    // The second condition writes out a last, shorter line: 23 values give lines of 10, 10 and 3.
    if (i % 10 == 0 || i == n) {
      report.WriteLn(line);
      line.clear();
    }
  }
}

}  // namespace

void ReadStartMatrix(ModelSpecification& spec, TextFile& report, int code) {
  const int n = spec.NumberOfActors;
  spec.UseStartMat = true;
  // Row 0 and column 0 are padding, so that actors can be indexed from 1.
  spec.StartMatrix.assign(static_cast<std::size_t>(n) + 1, std::vector<bool>(static_cast<std::size_t>(n) + 1, false));
  const std::string name = spec.ProjectName + ".sid";
  TextFile file;
  bool from_file = false;
  if (code == 2) {
    if (platform::FileExists(name)) {
      file.Assign(name);
      file.Reset();
      from_file = true;
    } else {
      report.WriteLn("The code was given for reading a start matrix from file " + spec.ProjectName +
                     ".sid, but this file was not found.");
    }
  }
  for (int i = 1; i <= n; ++i) {
    std::vector<bool>& row = spec.StartMatrix[static_cast<std::size_t>(i)];
    // The diagonal is consumed from the file like the other entries; skipping it would shift the
    // numbers after it by one place. The assignment after the loop then clears it.
    for (int j = 1; j <= n; ++j)
      row[static_cast<std::size_t>(j)] = from_file ? file.ReadInt() >= 1 : ObservedTie(i, j, 1);
    row[static_cast<std::size_t>(i)] = false;
  }
  if (from_file) file.Close();
}

void InitialiseVertexParameters(ModelSpecification& spec) {
  const int n = spec.NumberOfActors;
  spec.ObservedOutDegrees.fill(0.0);
  spec.ObservedInDegrees.fill(0.0);
  spec.OutVertexSteps.fill(0.0);
  spec.InVertexSteps.fill(0.0);
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n; ++j) {
      if (i != j && ObservedTie(i, j, 1)) {
        spec.ObservedOutDegrees[static_cast<std::size_t>(i)] += 1;
        spec.ObservedInDegrees[static_cast<std::size_t>(j)] += 1;
      }
    }
  }
  for (int i = 1; i <= n; ++i) {
    spec.OutVertexSteps[static_cast<std::size_t>(i)] =
        StepFactor(spec.ObservedOutDegrees[static_cast<std::size_t>(i)], n);
    spec.InVertexSteps[static_cast<std::size_t>(i)] =
        StepFactor(spec.ObservedInDegrees[static_cast<std::size_t>(i)], n);
  }
  // Otherwise the parameters already in the specification stay as the starting point and are only
  // centred below.
  if (spec.InitialStandard || spec.VertexParNew) {
    for (int i = 1; i <= n; ++i) {
      const auto a = static_cast<std::size_t>(i);
      // Maps degree 0 .. n - 1 linearly onto -2 .. 2: for n = 11, degree 0 gives -2, degree 5
      // gives 0 and degree 10 gives 2.
      spec.OutVertexParameters[a] = 2 * (2 * spec.ObservedOutDegrees[a] - n + 1) / (n - 1);
      spec.InVertexParameters[a] = 2 * (2 * spec.ObservedInDegrees[a] - n + 1) / (n - 1);
    }
    spec.VertexParNew = false;
  }
  double out_sum = 0;
  double in_sum = 0;
  for (int i = 1; i <= n; ++i) {
    out_sum += spec.OutVertexParameters[static_cast<std::size_t>(i)];
    in_sum += spec.InVertexParameters[static_cast<std::size_t>(i)];
  }
  if (n < 1) return;
  // Half the difference of the means moves from one set to the other, so the sum of an out- and an
  // in-parameter is unchanged for every pair. Means 0.6 and 0.2 give shift 0.2, and both become
  // 0.4.
  const double shift = (out_sum / n - in_sum / n) / 2;
  for (int i = 1; i <= n; ++i) {
    spec.OutVertexParameters[static_cast<std::size_t>(i)] -= shift;
    spec.InVertexParameters[static_cast<std::size_t>(i)] += shift;
  }
}

void UpdateVertexParameters(ModelSpecification& spec, TextFile& report, double gain) {
  for (int i = spec.NumberOfActors; i >= 1; --i) {
    const auto a = static_cast<std::size_t>(i);
    // A degree above the observed one lowers the parameter: gain 0.1, step 2 and degree 7 against
    // 5 subtract 0.1 * 2 * 2 = 0.4. The bounded value is also what enters the running sum.
    const double out = Bounded(spec.OutVertexParameters[a] -
                               gain * spec.OutVertexSteps[a] * (spec.OutDegree[a] - spec.ObservedOutDegrees[a]));
    spec.OutVertexParameters[a] = out;
    spec.OutVertexSums[a] += out;
    const double in = Bounded(spec.InVertexParameters[a] -
                              gain * spec.InVertexSteps[a] * (spec.InDegree[a] - spec.ObservedInDegrees[a]));
    spec.InVertexParameters[a] = in;
    spec.InVertexSums[a] += in;
    if (spec.OutDegree[a] < 0) {
      report.WriteLn("warning: outd[" + IntToText(i) + "]" + platform::IntText(spec.OutDegree[a], 8) +
                     " !!!!!!!!!!!!!!!");
    }
  }
}

// Overwrites the sums, so whatever earlier updates added is dropped.
void SaveVertexParameters(ModelSpecification& spec) {
  for (int i = 1; i <= spec.NumberOfActors; ++i) {
    const auto a = static_cast<std::size_t>(i);
    spec.OutVertexSums[a] = spec.OutVertexParameters[a];
    spec.InVertexSums[a] = spec.InVertexParameters[a];
  }
}

// iterations must equal the number of updates since SaveVertexParameters. A saved 1.0 followed by
// 1.2 and 1.4 gives 3.6 / 3 = 1.2 for two iterations. The sums are not reset here.
void AverageVertexParameters(ModelSpecification& spec, int iterations) {
  // The saved starting value is one of the terms.
  const double terms = iterations + 1.0;
  for (int i = 1; i <= spec.NumberOfActors; ++i) {
    const auto a = static_cast<std::size_t>(i);
    spec.OutVertexParameters[a] = spec.OutVertexSums[a] / terms;
    spec.InVertexParameters[a] = spec.InVertexSums[a] / terms;
  }
}

void WriteVertexParameters(const ModelSpecification& spec, TextFile& report) {
  report.WriteLn("Incidental vertex parameters :");
  report.WriteLn("for outdegrees :");
  WriteTenToALine(report, spec.OutVertexParameters, spec.NumberOfActors);
  report.WriteLn("for in-degrees :");
  WriteTenToALine(report, spec.InVertexParameters, spec.NumberOfActors);
  report.WriteLn();
}

double PseudoDeviance(ModelSpecification& spec, const TPVector& theta, bool& error, TextFile& OutFile,
                      TextFile& LogFile) {
  SetParameterValues(spec, theta, error, OutFile, LogFile);
  if (error) return 0.0;
  const int n = spec.NumberOfActors;
  // Here a pair is one unit, visited once with j < i: four actors give 6 pairs instead of 12.
  const bool unordered = spec.Symmetric || spec.Tournament;
  double sum = 0.0;
  const auto add = [&](int i, int j) {
    const double c = ErgmToggleContribution(spec, i, j, OutFile, LogFile, error);
    sum += 2 * SafeLn(1 + SafeExp(c));
  };
  // An error inside add ends both loops, and the partial sum is discarded on return.
  for (int i = unordered ? 2 : 1; i <= n && !error; ++i) {
    for (int j = 1; j <= (unordered ? i - 1 : n) && !error; ++j) {
      if (i != j) add(i, j);
    }
  }
  return error ? 0.0 : sum;
}

double PseudoDevianceDerivatives(ModelSpecification& spec, const TPVector& theta, int p, TPVector& gradient,
                                 TPMatrix& second, bool& error, TextFile& OutFile, TextFile& LogFile) {
  // Cleared before theta is checked, so a refused theta leaves zeros. An error during the pair
  // loop can leave partial sums in both.
  gradient = TPVector{};
  second = TPMatrix{};
  SetParameterValues(spec, theta, error, OutFile, LogFile);
  if (error) return 0.0;
  // The effect of each parameter that enters the contribution, in the
  // descending order in which the contribution sums them, so that the
  // deviance is the one PseudoDeviance computes.
  std::array<int, pmax + 1> effect{};
  std::array<int, pmax + 1> parameter{};
  int terms = 0;
  const int effects = std::min(NetworkObjectiveEffectCount(spec), ccmax);
  // Parameter number by effect position; 0 marks an effect without a parameter among 1..p.
  std::array<int, ccmax + 1> parameterOf{};
  ForEachParameter(spec, [&](int k, const ParameterRef& ref) {
    if (k <= p && ref.function == EffectFunction::kObjective && ref.position <= effects) {
      parameterOf[static_cast<std::size_t>(ref.position)] = k;
    }
  });
  for (int h = effects; h >= 1; --h) {
    if (!spec.ObjectiveIncluded[h] || parameterOf[static_cast<std::size_t>(h)] == 0) continue;
    ++terms;
    effect[static_cast<std::size_t>(terms)] = h;
    parameter[static_cast<std::size_t>(terms)] = parameterOf[static_cast<std::size_t>(h)];
  }
  const int n = spec.NumberOfActors;
  const bool unordered = spec.Symmetric || spec.Tournament;
  std::array<double, pmax + 1> change{};
  double sum = 0.0;
  for (int i = unordered ? 2 : 1; i <= n; ++i) {
    for (int j = 1; j <= (unordered ? i - 1 : n); ++j) {
      if (i == j) continue;
      double s = 0;
      for (int t = 1; t <= terms; ++t) {
        const int h = effect[static_cast<std::size_t>(t)];
        change[static_cast<std::size_t>(t)] = ErgmContr_fn(spec, i, j, OutFile, LogFile, error, h);
        if (error) return 0.0;
        s += change[static_cast<std::size_t>(t)] * spec.ObjectiveValues[h];
      }
      // The vertex parameters shift the log-odds but count as constants: they get no derivatives.
      if (spec.VertexPar) {
        s = s + spec.OutVertexParameters[static_cast<std::size_t>(i)] +
            spec.InVertexParameters[static_cast<std::size_t>(j)];
      }
      // c is the log-odds of the toggled state; it falls with theta along the
      // change statistics when the tie is there.
      const bool tie = CurrentTie(i, j);
      const double c = tie ? -s : s;
      const double sign = tie ? -1.0 : 1.0;
      sum += 2 * SafeLn(1 + SafeExp(c));
      // The exponent is never positive, so a large c cannot overflow. Both branches give exp(c) /
      // (1 + exp(c)): c = 2 gives 1 / 1.135 = 0.881 and c = -2 gives 0.135 / 1.135 = 0.119.
      const double e = std::exp(-std::fabs(c));
      const double probability = c >= 0 ? 1 / (1 + e) : e / (1 + e);
      // Chain rule on 2 ln(1 + exp(c)): with a tie, c = 0 and a change statistic of 3, first is -1
      // and the gradient gets -3.
      const double first = 2 * probability * sign;
      // The sign is squared away here; at c = 0 the factor is 0.5, and a change statistic of 3
      // adds 0.5 * 9 = 4.5 to its diagonal entry.
      const double curvature = 2 * probability * (1 - probability);
      for (int a = 1; a <= terms; ++a) {
        const double ca = change[static_cast<std::size_t>(a)];
        const int ka = parameter[static_cast<std::size_t>(a)];
        gradient[ka] += first * ca;
        // Runs over all terms, not just b <= a, so both triangles of the symmetric matrix are
        // filled.
        for (int b = 1; b <= terms; ++b) {
          second[ka][parameter[static_cast<std::size_t>(b)]] += curvature * ca * change[static_cast<std::size_t>(b)];
        }
      }
    }
  }
  return sum;
}

}  // namespace malvexa
