// The observed networks as Pajek network files, one per observation with the
// actors' covariates as vertex columns, and the summed network (in how many
// observations each tie is present) as a matrix file and one more Pajek file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lib/project/model_specification.h"

namespace malvexa {

// Tie values [i][j] of actors 1..n (row and column 0 unused).
class TieMatrix {
 public:
  explicit TieMatrix(int n) : n_(n), values_((static_cast<std::size_t>(n) + 1) * (static_cast<std::size_t>(n) + 1), 0) {}
  int& operator()(int i, int j) { return values_[static_cast<std::size_t>(i) * (n_ + 1) + j]; }
  int operator()(int i, int j) const { return values_[static_cast<std::size_t>(i) * (n_ + 1) + j]; }
  int size() const { return n_; }

 private:
  int n_;
  std::vector<int> values_;
};

// Every Pajek file and the summed-network file; reported in LogFile.
void WritePajekFiles(const ModelSpecification& spec, TextFile& LogFile);
// One Pajek file: observation w, or the summed network for w = 0.
// vertices[k] (k = 1..) is the actor of vertex k.
void WritePajekNet(int w, const TieMatrix& matrix, const std::vector<int>& vertices, const ModelSpecification& spec,
                   TextFile& LogFile);
// Fills matrix with the summed network and writes the ".sum" file.
void WriteSumFile(const ModelSpecification& spec, TieMatrix& matrix);

}  // namespace malvexa
