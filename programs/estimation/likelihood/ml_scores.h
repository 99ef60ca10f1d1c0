// The complete-data score of the change chain of the period (and on request
// its information matrix), which maximum-likelihood estimation takes as its
// statistics once the chain has been moved (sampling/score_function.h); and
// the network animation file (<project>.son) that describes the current
// chain for SoNIA.
//
// The basic rate parameter is held, as everywhere in the record, as the
// natural logarithm alpha of the rate lambda. The chain's rate part is that
// of R changes among n actors in a period of length 1, R alpha - n lambda,
// so its score is R - n lambda and its information n lambda, R being the
// number of changes (TotNumber less the end element).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lib/model/gains.h"
#include "lib/project/matrix_types.h"
#include "lib/project/model_specification.h"
#include "programs/estimation/random_variates.h"

namespace malvexa {

// Work tables of the score, sized once per run by AllocateActorScores so
// that scoring a chain allocates nothing.
struct ActorScoreTables {
  // ActorChangeStatistics: (n + 1) rows by (p + 1) columns, row h at
  // h * columns: for the actor u of the element being scored, the change
  // statistics of toggling (u, h), one column per parameter from 2 on.
  std::vector<double> ActorChangeStatistics;
  int rows = 0;
  int columns = 0;
  std::vector<double> weights;        // 0..n: choice weights of the alters
  // The alters of the actor being scored and one effect's contributions
  // for them, n entries each.
  std::vector<int> alters;
  std::vector<double> contributions;
  // 0..p: the actor's parameter, theta plus its random coefficient.
  std::vector<double> actorTheta;
  std::vector<double> mean;           // 0..p
  std::vector<double> secondMoments;  // columns x columns
  std::vector<long double> scoreSums;
  std::vector<long double> informationSums;  // columns x columns
  // The included network effects in parameter order.
  std::vector<int> objectiveEffects;
  std::vector<int> endowmentEffects;
  // The animation file's open arcs: start time per tie, (n + 1)^2 entries,
  // negative while the arc is closed.
  std::vector<double> arcStart;

  double& Statistic(int h, int k) { return ActorChangeStatistics[static_cast<std::size_t>(h) * columns + k]; }
  bool Allocated() const { return columns > 0; }
  void reset() { *this = ActorScoreTables(); }
};

extern ActorScoreTables ActorScores;

// Sizes the work tables for the record's actors and NumberParameters.
void AllocateActorScores(const ModelSpecification& spec);

// One actor's choice: the choice probabilities in place of the weights
// t.weights[1..n] (whose sum is total), and under them the mean of each
// column 2..p of the change statistics (t.mean) and, with derivativeRequest,
// of each product of two (t.secondMoments); each sum over the alters in
// their order. With apart, or for more than four parameters, a pass per
// sum; otherwise one pass for all, the same sums to the last bit.
void ChoiceMoments(ActorScoreTables& t, int n, int p, double total, bool derivativeRequest, bool apart = false);

// The score of the current chain at theta (already applied to the record):
// statistics[1] the rate score, statistics[2..p] the objective-function
// scores; with derivativeRequest also derivatives, the complete-data
// information. error with message when a contribution fails or the
// parameter count does not match the included effects.
void ChainScore(ModelSpecification& spec, const TPVector& theta, bool derivativeRequest, TPVector& statistics,
                TPMatrix& derivatives, bool& error, std::string& message, TextFile& OutFile, TextFile& LogFile);

// Rewrites <project>.son atomically with the current chain and theta.
void WriteSonFile(ModelSpecification& spec, int p, const TPVector& theta);

}  // namespace malvexa
