// The change chain of maximum-likelihood and Bayesian estimation: the
// unobserved evolution of the network in the current period as a sequence of
// single tie changes, in time order, from the network observed at the start
// of the period to the one observed at its end.
//
// Elements are numbered 0..Available: 0 is the start of the period, 1 the end
// element (always last in time), 2 and up carry tie changes. The `used`
// permutation keeps the elements partitioned by position: 1..MultipleNumber
// the changes whose tie occurs at least twice, MultipleNumber+1..TotNumber
// the other active elements (the end element among them), the free indices
// after that; so a random active, multiple or free element is one random
// position away.
//
// One chain per program run, kept beside the project record; its error text
// and step counters are the record's ChainErrorText and ChainStepCounters.
// Every routine reports through ChainErrorText; those returning bool also
// return false when they refused or failed.
#pragma once

#include <cstdint>
#include <vector>

#include "lib/project/model_specification.h"

namespace malvexa {

// A tie may change at most this often in one chain (indexh is a byte and the
// walks along one tie's changes stop there).
inline constexpr int kMaxChangesPerTie = 99;
// The capacity grows by this many elements at a time.
inline constexpr int kChainGrowth = 20;

struct ChangeChain {
  int32_t TotNumber = 1;
  int32_t Available = 0;
  int32_t MultipleNumber = 0;
  double TimeSpan = 1.0;
  // Sums over the change elements of 1 / rate and its square.
  double WaitSum = 0;
  double WaitSquareSum = 0;
  // Log-density of the period length under the normal approximation.
  double TimeTerm = -999;
  double InsertProbability = 0.3;
  double DeleteProbability = 0.3;
  // The decision of the last Metropolis-Hastings trial; a step without a
  // trial leaves it alone.
  bool LastStepAccepted = false;

  // Element arrays, 0..Available.
  std::vector<int32_t> ih, jh;
  std::vector<int32_t> predh, such;      // time order
  std::vector<int32_t> predhij, suchij;  // time order among one tie's changes
  std::vector<uint8_t> indexh;           // number of changes of the element's tie
  std::vector<double> timepoints;
  std::vector<double> rates;   // total rate of the state just before the element
  std::vector<double> lprobs;  // log-probability of the element's change in that state
  // The element's log choice probability under the current and the proposed
  // random coefficients.
  std::vector<double> CurrentChoiceParts, ProposedChoiceParts;
  std::vector<int32_t> used, invused;
  // Capacity-length work array of the random-coefficient sampling.
  std::vector<double> SamplingWork;

  // Per actor, 0..n: summed log choice probabilities under the current and
  // the proposed random coefficients.
  std::vector<double> ActorChoiceSums, ProposedActorChoiceSums;
  // First change of tie (i, j) in time order, 0 when there is none; (n+1)^2
  // entries, row i at i * (n + 1).
  std::vector<int32_t> FirstChanges;
  int32_t Actors = 0;

  int32_t& First(int i, int j) { return FirstChanges[static_cast<std::size_t>(i) * (Actors + 1) + j]; }
  int32_t First(int i, int j) const { return FirstChanges[static_cast<std::size_t>(i) * (Actors + 1) + j]; }
  bool Active(int k) const { return invused[k] <= TotNumber; }

  void reset() { *this = ChangeChain(); }
};

extern ChangeChain Chain;

// Sets the chain up empty with capacity av (at least 1) for the current
// period, sizes the random-coefficient table of the model core, and renews
// the start rate.
void InitialisePeriod(ModelSpecification& spec, int av, TextFile& OutFile, TextFile& LogFile);
// Enlarges every element array to capacity new_capacity when it is larger.
void GrowChain(ModelSpecification& spec, int new_capacity);
bool ValidChange(const ModelSpecification& spec, int i, int j);

// The element operations take any index 0..Available: the last one, too, can
// be active (the chain grows only once every index is in use).
//
// Inserts a change of tie (i, j) just before active element k. A tie that
// already changes kMaxChangesPerTie times is refused with the chain unchanged.
bool Insert(ModelSpecification& spec, int k, int i, int j, TextFile& OutFile, TextFile& LogFile);
// Removes active change element k.
bool Cancel(ModelSpecification& spec, int k, TextFile& OutFile, TextFile& LogFile);
// Exchanges the ties of change elements k1 and k2, which keep their times.
bool Swap(ModelSpecification& spec, int k1, int k2, TextFile& OutFile, TextFile& LogFile);
// Spaces all time points evenly over the time span.
void ReTime(ModelSpecification& spec);
// The current network, covariates and running statistics as they are just
// after element k (k = 0: the start of the period).
bool SetData(ModelSpecification& spec, int k);

// True when every invariant of the chain holds; each defect is a line in the
// log file, and the error text names the last one. With endcheck the chain
// must also lead to the network observed at the end of the period.
bool CheckChain(ModelSpecification& spec, TextFile& OutFile, TextFile& LogFile, bool endcheck);
// The listing of the chain into file; other is not written to.
void WriteChain(const ModelSpecification& spec, TextFile& file, TextFile& other);

}  // namespace malvexa
