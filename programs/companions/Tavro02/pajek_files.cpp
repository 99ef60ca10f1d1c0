/*
 * Writes the network of every observation, and with several observations also their sum, as text
 * files that list vertices first and ties after them. WritePajekFiles drives the rest: it fills
 * one TieMatrix per wave and hands it to WritePajekNet with a vertex list that numbers all actors
 * in order. WriteSumFile then overwrites the same matrix with the sums, so it has to run before
 * the last WritePajekNet call, the one with w = 0. Ties and covariate values come from the global
 * data arrays, which must be filled beforehand.
 */
#include "programs/companions/Tavro02/pajek_files.h"

#include <algorithm>

#include "lib/project/report_files.h"
#include "platform/format.h"
#include "programs/companions/Tavro02/descriptive_statistics.h"

namespace malvexa {

using platform::FixedText;
using platform::IntText;

namespace {

// Project "p" gives "p03.net" for wave 3 and "p12.net" for wave 12; the summed network, w = 0,
// becomes "p00.net".
std::string PajekFileName(const std::string& project, int w) {
  return project + (w <= 9 ? "0" : "") + IntToText(w) + ".net";
}

// The wave whose value of changing variable c goes with observation w: a
// behaviour variable has a value at every observation, an exogenous
// changing covariate one per period, the last period's standing for the
// last observation.
int ValueWave(const ModelSpecification& spec, int c, int w) {
  if (c <= spec.BehaviorVariables) return w;
  // With 4 waves, observations 1, 2, 3, 4 read periods 1, 2, 3, 3. The outer max keeps the index
  // at 1 when there is a single wave and the inner minimum would be 0.
  return std::max(1, std::min(w, spec.NumberOfWaves - 1));
}

}  // namespace

void WritePajekNet(int w, const TieMatrix& matrix, const std::vector<int>& vertices, const ModelSpecification& spec,
                   TextFile& LogFile) {
  const std::string name = PajekFileName(spec.ProjectName, w);
  LogFile.WriteLn("File " + name + " .");
  TextFile file(name);
  file.RewriteAtomically();
  // Entry 0 of vertices is unused, hence one less than its size.
  const int count = static_cast<int>(vertices.size()) - 1;
  file.WriteLn("*Vertices   " + IntText(count, 3));
  for (int k = 1; k <= count; ++k) {
    const int a = vertices[static_cast<std::size_t>(k)];
    std::string line = IntText(k, 3);
    // The extra blanks make up for the shorter quoted label that follows, so the covariate columns
    // line up as long as actor and vertex numbers have equally many digits.
    if (k <= 99) line += " ";
    if (k <= 9) line += " ";
    line += " \"" + IntToText(a) + "\" ";
    for (int c = 1; c <= spec.ConstantCovariates; ++c) line += FixedText(DataArrays.ConstCovars(a, c), 8, 4) + " ";
    // The summed network belongs to no single observation, so its vertices carry the constant
    // covariates alone.
    if (w >= 1) {
      for (int c = 1; c <= spec.ChangingVariables; ++c) {
        line += FixedText(DataArrays.ChangingCovars(a, c, ValueWave(spec, c, w)), 8, 4) + " ";
      }
    }
    file.WriteLn(line);
  }
  file.WriteLn(spec.Symmetric ? "*Edges " : "*Arcs ");
  for (int k = 1; k <= count; ++k) {
    for (int l = 1; l <= count; ++l) {
      // An undirected tie is written once, from the lower vertex number to the higher.
      if (spec.Symmetric && k >= l) continue;
      const int value = matrix(vertices[static_cast<std::size_t>(k)], vertices[static_cast<std::size_t>(l)]);
      if (value > 0) file.WriteLn(IntText(k, 3) + " " + IntText(l, 3) + " " + IntText(value, 3));
    }
  }
  file.WriteLn();
  file.Close();
}

void WriteSumFile(const ModelSpecification& spec, TieMatrix& matrix) {
  const int n = spec.NumberOfActors;
  const int M = spec.NumberOfWaves;
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n; ++j) {
      int sum = 0;
      if (i != j) {
        for (int w = 1; w <= M; ++w) {
          if (Arc(i, j, w)) ++sum;
        }
      }
      matrix(i, j) = sum;
    }
  }
  TextFile file(spec.ProjectName + ".sum");
  file.RewriteAtomically();
  // A sum is at most M, so one digit is enough up to 9 waves.
  const int width = M > 9 ? 2 : 1;
  for (int i = 1; i <= n; ++i) {
    std::string line;
    for (int j = 1; j <= n; ++j) line += " " + IntText(matrix(i, j), width);
    file.WriteLn(line);
  }
  file.Close();
}

void WritePajekFiles(const ModelSpecification& spec, TextFile& LogFile) {
  const int n = spec.NumberOfActors;
  const int M = spec.NumberOfWaves;
  std::vector<int> vertices(static_cast<std::size_t>(n) + 1, 0);
  for (int k = 1; k <= n; ++k) vertices[static_cast<std::size_t>(k)] = k;
  LogFile.WriteLn("Write data to " + IntToText(M) + " Pajek .net file" + (M == 1 ? ":" : "s:"));
  TieMatrix matrix(n);
  for (int w = 1; w <= M; ++w) {
    for (int i = 1; i <= n; ++i) {
      for (int j = 1; j <= n; ++j) matrix(i, j) = Arc(i, j, w) ? 1 : 0;
    }
    WritePajekNet(w, matrix, vertices, spec, LogFile);
  }
  if (M > 1) {
    WriteSumFile(spec, matrix);
    LogFile.WriteLn("Write summed data to Pajek .net file.");
    WritePajekNet(0, matrix, vertices, spec, LogFile);
  }
  LogFile.WriteLn();
}

}  // namespace malvexa
