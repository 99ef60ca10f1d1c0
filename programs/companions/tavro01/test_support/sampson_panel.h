// Sampson's panel (three waves) with the in-degrees of the first two waves
// as an exogenous changing covariate "indeg", written beside the example's
// files, and what the tests expect of it counted here from the raw files.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "platform/test_support/program_runs.h"
#include "platform/test_support/temp_dir.h"
#include "platform/test_support/text_lines.h"

namespace malvexa::testing {

struct SampsonPanel {
  std::vector<std::vector<std::vector<int>>> tie;  // [wave 1..3][i][j]: the values 1..3 are ties
  std::vector<std::vector<double>> indegree;       // [period 1..2][j]
  int n = 0;

  int Ties(int wave) const {
    int count = 0;
    for (const auto& row : tie[static_cast<std::size_t>(wave)]) {
      count += static_cast<int>(std::count(row.begin(), row.end(), 1));
    }
    return count;
  }
  int Changes(int wave) const {
    int count = 0;
    for (int i = 0; i < n; ++i) {
      for (int j = 0; j < n; ++j) count += At(wave, i, j) != At(wave - 1, i, j);
    }
    return count;
  }
  // Pairs without a tie that a two-path joins.
  int DistanceTwo(int wave) const {
    int count = 0;
    for (int i = 0; i < n; ++i) {
      for (int j = 0; j < n; ++j) {
        if (i == j || At(wave, i, j) != 0) continue;
        bool joined = false;
        for (int k = 0; k < n && !joined; ++k) joined = At(wave, i, k) != 0 && At(wave, k, j) != 0;
        count += joined;
      }
    }
    return count;
  }
  // The ties of the wave that ends the period, each counting its receiver's
  // covariate in that period, centred at its mean over both periods.
  double AlterCovariate(int period) const {
    double mean = 0;
    for (int p = 1; p <= 2; ++p) {
      for (const double v : indegree[static_cast<std::size_t>(p)]) mean += v / (2.0 * n);
    }
    double sum = 0;
    for (int i = 0; i < n; ++i) {
      for (int j = 0; j < n; ++j) {
        sum += At(period + 1, i, j) * (indegree[static_cast<std::size_t>(period)][static_cast<std::size_t>(j)] - mean);
      }
    }
    return sum;
  }
  int At(int wave, int i, int j) const {
    return tie[static_cast<std::size_t>(wave)][static_cast<std::size_t>(i)][static_cast<std::size_t>(j)];
  }
};

// The project keeps the centred covariate with 4 decimals: a sum over the
// ties of two periods may be off by half a unit of the last for each.
inline double AlterCovariateTolerance(const SampsonPanel& w) { return 2.0 * w.n * (w.n - 1) * 0.5e-4; }

// Copies the example's files into the current directory, adds the covariate
// file and names it in sampson.IN; w gets the panel.
inline void WriteSampsonWithChangingCovariate(SampsonPanel& w) {
  CopyExample("sampson");
  w.tie.assign(4, {});
  for (int wave = 1; wave <= 3; ++wave) {
    for (const std::string& line : SplitLines(ReadWholeFile("samplk" + std::to_string(wave) + ".dat"))) {
      std::istringstream values(line);
      std::vector<int> row;
      double value = 0;
      while (values >> value) row.push_back(value >= 1 && value <= 3 ? 1 : 0);
      if (!row.empty()) w.tie[static_cast<std::size_t>(wave)].push_back(row);
    }
  }
  w.n = static_cast<int>(w.tie[1].size());
  w.indegree.assign(3, std::vector<double>(static_cast<std::size_t>(w.n), 0.0));
  std::string file;
  for (int j = 0; j < w.n; ++j) {
    for (int period = 1; period <= 2; ++period) {
      for (int i = 0; i < w.n; ++i) w.indegree[static_cast<std::size_t>(period)][static_cast<std::size_t>(j)] += w.At(period, i, j);
    }
    file += std::to_string(static_cast<int>(w.indegree[1][static_cast<std::size_t>(j)])) + " " +
            std::to_string(static_cast<int>(w.indegree[2][static_cast<std::size_t>(j)])) + "\n";
  }
  WriteWholeFile("indeg.dat", file);
  std::string basic = ReadWholeFile("sampson.IN");
  const std::string none = "0     [exogenous changing actor covariates]";
  const std::size_t at = basic.find(none);
  ASSERT_NE(at, std::string::npos) << basic;
  basic.replace(at, none.size(), "1     [exogenous changing actor covariates]");
  WriteWholeFile("sampson.IN",
                 basic + "\n@5 [exogenous changing actor covariates]\nindeg.dat\n [code for missing]\nindeg\n");
}

}  // namespace malvexa::testing
