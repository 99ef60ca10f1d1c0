// Score-type tests of restrictions: parameters flagged for testing are held
// at their given values during the estimation, and a generalised score-type
// statistic from the phase-3 scores tells whether the data contradict that.
// The same statistic serves the homogeneity tests, whose added parameter is
// the one tested. Also the Matlab file of the statistics, the instability
// analysis of the log and the test section of the results.
#pragma once

#include <array>
#include <string>

#include "lib/project/matrix_types.h"
#include "lib/project/model_specification.h"
#include "lib/project/parameter_tables.h"
#include "platform/text_file.h"

namespace malvexa {

// The results of ScoreTests, read by the results report. Entry 0 of c is the
// joint test, entries 1..v the separate ones; possible is false where the
// statistic could not be formed (all scores zero or a singular matrix).
struct ScoreTestResults {
  int v = 0;
  std::array<double, pmax + 1> c{};
  std::array<double, pmax + 1> oneSided{};
  std::array<bool, pmax + 1> possible{};
  TPVector oneStep;  // the one-step changes of the parameters 1..p
  bool oneStepPossible = false;
};

// The observed count, summed over the observations 2..M (the one
// observation when there is only one), of the ties that
// the actors specified for an actor homogeneity test send (code 11), or of
// their reciprocated ties (code 12); read through the project's observed
// ties, so any wave number and tie value counts right.
int SpecifiedActorStatistic(const ModelSpecification& spec, int code);

// The first lines of the homogeneity section; the caller completes the last
// one with the label of the tested parameter.
void WriteHomogeneityHeading(TextFile& file);

// v := tested, u := untested; true when a parameter is tested. Bayesian
// estimation tests nothing; a homogeneity test tests only the added (last)
// parameter.
bool CountTestedParameters(bool bayesian, int& v, int& u, int p, const ParameterFlags& testFlags,
                           bool homogeneityTest);

// c = s' V^-1 s for the tested positions of flags (the other positions are
// estimated); oneSided is the normal variate of a single tested parameter.
// possible is false, and c and oneSided are 0, when s is all zero or a matrix
// that must be inverted is singular.
double GeneralisedScoreTest(int u, int v, int p, double& oneSided, bool maxlike, const TPMatrix& S,
                            const TPMatrix& D, const TPVector& d, const ParameterFlags& flags, bool& possible);

// The changes of a Newton step from the phase-3 deviations d; false when the
// matrix is singular (the changes are then 0).
bool OneStepEstimates(bool maxlike, int p, const TPMatrix& D, TPVector& change, const TPVector& d,
                      const TPMatrix& S);

// All tests of a run: the joint one and, with more than one tested
// parameter, each separately with the others left out; then the one-step
// estimates. S is made symmetric from its upper triangle first. The
// positions of leftOut (the fixed parameters) that are not tested are left
// out of the tests, and take no one-step change.
void ScoreTests(bool bayesian, int p, const ParameterFlags& testFlags, bool homogeneityTest, bool maxlike,
                const TPMatrix& S, const TPMatrix& D, const TPVector& d, ScoreTestResults& results,
                const ParameterFlags* leftOut = nullptr);

// <project>Score.m, replaced in one step.
void WriteScoreFile(const std::string& projectName, const ScoreTestResults& results);

// The condition numbers of the covariance of the estimates (tested and
// excluded parameters left out) and of the statistics, into the log.
void InstabilityAnalysis(int p, const ParameterFlags& testFlags, const ParameterFlags& excluded,
                         const TPMatrix& S, TextFile& log, const TPMatrix& covariance);

// The test section of the results; nothing when no parameter is tested.
// homogeneityCode: 0, 11, 12 or above 20; testedParameter its position.
void WriteScoreTests(const ScoreTestResults& results, TextFile& file, bool maxlike, const TPVector& estimates,
                     int homogeneityCode, int testedParameter, const std::array<std::string, pmax + 1>& labels,
                     const ParameterFlags& testFlags, int p);

}  // namespace malvexa
