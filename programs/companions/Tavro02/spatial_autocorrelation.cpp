/*
 * Computes, for each behaviour variable at each observation, how alike tied actors are, and writes
 * the figures as a report section. SpatialAutocorrelation loops over variables and waves, and
 * DescribeObservation does the work for one pair of them, printing its results and returning them
 * in a SpatialSummary. An actor whose value is missing takes no part, neither as actor nor as
 * neighbour. The two coefficients use directed ties, while the neighbour averages ignore
 * direction.
 */
#include "programs/companions/Tavro02/spatial_autocorrelation.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "lib/project/report_files.h"
#include "platform/format.h"
#include "programs/companions/Tavro02/descriptive_statistics.h"

namespace malvexa {

using platform::FixedText;
using platform::IntText;

namespace {

SpatialSummary DescribeObservation(const ModelSpecification& spec, int v, int t, TextFile& OutFile) {
  const int n = spec.NumberOfActors;
  const auto valid = [v, t](int i) { return !ChangingCovarMissing(i, v, t); };
  const auto z = [v, t](int i) { return DataArrays.ChangingCovars(i, v, t); };
  SpatialSummary summary;
  summary.variable = v;
  summary.observation = t;
  OutFile.WriteLn("Observation moment " + IntToText(t));

  double sum = 0;
  for (int i = 1; i <= n; ++i) {
    if (!valid(i)) continue;
    ++summary.valid_actors;
    sum += z(i);
  }
  const int N = summary.valid_actors;
  if (N >= 1) {
    const double mean = sum / N;
    // W counts the directed ties, S sums the squared deviations, Q the squared differences along
    // ties and X the products of deviations along ties. For values 1 and 3 with the single tie 1
    // -> 2, the mean is 2, W = 1, S = 2, Q = 4 and X = -1, which gives Geary's c = 1 * 4 / (2 * 1
    // * 2) = 1 and Moran's I = 2 * -1 / (1 * 2) = -1.
    int64_t W = 0;
    double Q = 0;
    double X = 0;
    double S = 0;
    for (int i = 1; i <= n; ++i) {
      if (!valid(i)) continue;
      S += (z(i) - mean) * (z(i) - mean);
      for (int j = 1; j <= n; ++j) {
        if (!valid(j) || !Arc(i, j, t)) continue;
        ++W;
        Q += (z(i) - z(j)) * (z(i) - z(j));
        X += (z(i) - mean) * (z(j) - mean);
      }
    }
    summary.mean = mean;
    // Without ties between valid actors or without variance both statistics
    // take their values of no autocorrelation.
    if (static_cast<double>(W) * S > 1e-50) {
      summary.geary = (N - 1) * Q / (2 * static_cast<double>(W) * S);
      summary.moran = N * X / (static_cast<double>(W) * S);
    }
  }
  OutFile.WriteLn("Moran's I = " + FixedText(summary.moran, 7, 4));
  OutFile.WriteLn("Geary's c = " + FixedText(summary.geary, 7, 4));
  if (N < 1) OutFile.WriteLn("(no valid data)");
  OutFile.WriteLn();

  const double minimum = spec.ChangingMinima[static_cast<std::size_t>(v)];
  const double maximum = spec.ChangingMaxima[static_cast<std::size_t>(v)];
  // One class per whole value: a range of 1 to 5 gives 5 classes.
  const int classes = std::max(1, static_cast<int>(std::nearbyint(maximum - minimum)) + 1);
  summary.neighbor_averages.assign(static_cast<std::size_t>(classes) + 1, 0.0);
  summary.class_counts.assign(static_cast<std::size_t>(classes) + 1, 0);
  for (int a = 1; a <= n; ++a) {
    if (!valid(a)) continue;
    double neighbor_sum = 0;
    int neighbors = 0;
    for (int i = 1; i <= n; ++i) {
      // A tie in either direction makes a neighbour, and a mutual tie still adds that neighbour
      // once.
      if (valid(i) && (Arc(a, i, t) || Arc(i, a, t))) {
        neighbor_sum += z(i);
        ++neighbors;
      }
    }
    // Actors without valid neighbours enter no class, so the class counts can add up to less than
    // valid_actors.
    if (neighbors == 0) continue;
    const double r = std::nearbyint(z(a));
    if (r < minimum || r > maximum) {
      OutFile.WriteLn("i = " + IntToText(a) + "; zz = " + IntToText(static_cast<int64_t>(r)) + ";  ???foutje!!!");
      continue;
    }
    // With minimum 1, the value 3 falls in class 3. The range check above keeps k within
    // 1..classes.
    const auto k = static_cast<std::size_t>(std::nearbyint(r - minimum)) + 1;
    ++summary.class_counts[k];
    summary.neighbor_averages[k] += neighbor_sum / neighbors;
  }
  for (int k = 1; k <= classes; ++k) {
    const auto c = static_cast<std::size_t>(k);
    // Up to here the entry is a sum of per-actor averages, so each actor weighs the same however
    // many neighbours it has.
    if (summary.class_counts[c] > 0) summary.neighbor_averages[c] /= summary.class_counts[c];
  }

  OutFile.WriteLn("Average values of neighbors of nodes with value z :");
  std::string values = "z       ";
  std::string averages = "average   ";
  std::string numbers = "number  ";
  for (int k = 1; k <= classes; ++k) {
    const auto c = static_cast<std::size_t>(k);
    values += FixedText(minimum + k - 1, 5, 0) + " ";
    averages += summary.class_counts[c] == 0 ? std::string("  --- ") : FixedText(summary.neighbor_averages[c], 5, 1) + " ";
    numbers += IntText(summary.class_counts[c], 5) + " ";
  }
  OutFile.WriteLn(values);
  OutFile.WriteLn(averages);
  OutFile.WriteLn(numbers);
  OutFile.WriteLn();
  return summary;
}

}  // namespace

std::vector<SpatialSummary> SpatialAutocorrelation(const ModelSpecification& spec, TextFile& OutFile) {
  std::vector<SpatialSummary> summaries;
  OutFile.WriteLn();
  WriteHeading(2, OutFile, "Spatial autocorrelation statistics");
  for (int v = 1; v <= spec.BehaviorVariables; ++v) {
    // The names of the constant covariates come first in VariableNames, hence the offset.
    const std::string title =
        "Dependent variable " + spec.VariableNames[static_cast<std::size_t>(spec.ConstantCovariates + v)];
    // The fixed words take 19 characters, which leaves 12 for the variable's name.
    WriteHeading(3, OutFile, title.substr(0, 31));
    for (int t = 1; t <= spec.NumberOfWaves; ++t) summaries.push_back(DescribeObservation(spec, v, t, OutFile));
  }
  return summaries;
}

}  // namespace malvexa
