// The project and model record: sizes of the data, variable names, the three
// effect tables (rate, objective, endowment) with their flags and starting
// values, the selected statistics, the options and the data summaries. One
// instance per model program, passed first to almost every routine.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "lib/project/data_arrays.h"
#include "lib/project/matrix_types.h"
#include "lib/project/pair_table.h"
#include "platform/text_file.h"

namespace malvexa {

using platform::TextFile;

inline constexpr int cmax = 500;   // rate effects
inline constexpr int ccmax = 500;  // objective or endowment effects, possible statistics
inline constexpr int kMaxWaves = 99;
inline constexpr int kVariableNameLength = 12;
inline constexpr int kEffectLabelLength = 60;

// Labels at positions 0..500; position 0 is never written by the name tables.
// A table assigned over another puts an empty label in place by clearing
// the old one: a fresh record is an untouched one, whose labels are all
// empty, assigned over the last, and that was most of what the assignment
// cost. The labels keep their buffers either way.
struct EffectNameTable : std::array<std::string, ccmax + 1> {
  EffectNameTable() = default;
  EffectNameTable(const EffectNameTable&) = default;
  EffectNameTable(EffectNameTable&&) = default;
  EffectNameTable& operator=(EffectNameTable&&) = default;
  EffectNameTable& operator=(const EffectNameTable& other) {
    std::string* const mine = data();
    const std::string* const theirs = other.data();
    for (std::size_t k = 0; k < size(); ++k) {
      if (theirs[k].empty()) {
        mine[k].clear();
      } else {
        mine[k] = theirs[k];
      }
    }
    return *this;
  }
};
// For each effect position 1..500 the number of its default statistic (0: none).
using DefaultStatisticTable = std::array<int32_t, ccmax + 1>;
using EffectValues = std::array<double, ccmax + 1>;
using EffectFlags = std::array<bool, ccmax + 1>;
using PerWaveCounts = std::vector<std::vector<int32_t>>;
// Random-effects numbering of the parameters: 3 rows of 61 bytes, row 0 unused.
using resmatrix = std::vector<std::vector<uint8_t>>;

// Positions in ModelSpecification::ChainStepCounters.
enum ChainCounter : int {
  kSwaps = 0,
  kRefusedSwaps = 1,
  kInserts = 2,
  kRefusedInserts = 3,
  kCancels = 4,
  kRefusedCancels = 5,
  kOtherChainSteps = 6,
  kNoChangeInserts = 7,
  kRefusedNoChangeInserts = 8,
  kNoChangeCancels = 9,
  kRefusedNoChangeCancels = 10,
};

struct ModelSpecification {
  std::string ProjectName;
  // Whether attaching the project reads the values of its dyadic covariates
  // (their counts and names come with the model definition in any case). A
  // program that does not use them leaves them out: they are the largest
  // part of a large project, and no table is then held for them.
  bool DyadicCovariatesWanted = true;
  int32_t NumberOfWaves = 0;
  // The observations of the data when the model is that of their first
  // period only (a likelihood method's copy of a longer panel's model); 0
  // when the model has every observation.
  int32_t PanelWaves = 0;
  int32_t NumberOfActors = 0;
  int32_t ConstantCovariates = 0;
  // Dependent behaviour variables first, then the exogenous changing covariates.
  int32_t ChangingVariables = 0;
  int32_t BehaviorVariables = 0;
  int32_t NetworkVariables = 1;
  int32_t ConstantDyadicCovariates = 0;
  int32_t ChangingDyadicCovariates = 0;
  int32_t CompositionChangeCode = 0;
  bool CompositionChange = false;
  bool SignedNetwork = false;
  int8_t MinTieValue = 0;
  int8_t MaxTieValue = 1;
  // Constant covariates first, then the changing variables; 1..20.
  std::array<std::string, nzmax + 1> VariableNames;
  // Constant dyadic covariates first; 1..10.
  std::array<std::string, nzzmax + 1> DyadicNames;
  EffectNameTable RateEffectLabels;
  EffectNameTable ObjectiveEffectLabels;
  EffectNameTable StatisticLabels;
  EffectValues ObjectiveValues{};
  EffectValues EndowmentValues{};
  // The period rate parameters are held as natural logarithms.
  EffectValues RateValues{};
  std::array<double, nmax + 1> OutVertexParameters{};
  std::array<double, nmax + 1> InVertexParameters{};
  std::array<double, nzmax + 1> SimilarityMeans{};
  // Observed mean of each behaviour variable (1..B) at the first
  // observation: the centre of the average-alters effect, so that it is not a
  // near copy of the tendency effect, the same in every period.
  std::array<double, nzmax + 1> BehaviorMeans{};
  std::array<double, nzmax + 1> VariableRanges{};
  std::array<double, nzmax + 1> ChangingMaxima{};
  std::array<double, nzmax + 1> ChangingMinima{};
  std::array<double, nzzmax + 1> DyadicMeans{};
  PerWaveCounts NetworkDistances;   // [variable 0..NetworkVariables][period 0..M]
  PerWaveCounts PairsObserved;      // as NetworkDistances
  PerWaveCounts BehaviorDistances;  // [variable 0..BehaviorVariables][period 0..M]
  PerWaveCounts ActorsObserved;     // as BehaviorDistances
  std::vector<bool> StructuralWave;  // [wave 0..M]
  // [component][0]: number of members, then the members; [0][0]: components.
  std::vector<std::vector<int32_t>> ComponentLists;
  double ObservedDensity = 0;
  bool Symmetric = false;
  bool Tournament = false;
  std::array<int8_t, ccmax + 1> ObjectiveParameters{};
  // Element 0: some effect of the function is included.
  EffectFlags RateIncluded{};
  EffectFlags ObjectiveIncluded{};
  EffectFlags EndowmentIncluded{};
  uint8_t FirstBehaviorParameter = 0;
  EffectFlags ObjectiveRandom{};
  EffectFlags EndowmentRandom{};
  EffectFlags RateFixed{};
  EffectFlags ObjectiveFixed{};
  EffectFlags EndowmentFixed{};
  EffectFlags RateTested{};
  EffectFlags ObjectiveTested{};
  EffectFlags EndowmentTested{};
  std::array<uint16_t, pmax + 1> StatisticsList{};
  bool Cconditional = true;
  bool Maxlike = false;
  bool Bayesian = false;
  int32_t ConditioningNetworkVariable = 1;
  int32_t ConditioningActionVariable = 0;
  bool InitialStandard = false;
  bool Continuous = false;
  bool UseOtherStartMat = false;
  int32_t Gibbs = 4;
  int32_t ModelType = 1;
  int32_t OutputType = 1;
  int32_t StaySameType = 2;
  bool VertexPar = false;
  bool VertexParNew = false;
  std::string GibbsText;
  std::string ChainText;
  int32_t MaxSteps = 0;
  double MultiplicationFactor = 2.0;
  int32_t Subphases = 4;
  int32_t Phase3Iterations = 500;
  int32_t NumberOfSimulations = 1000;
  bool IncludeParameterStatistics = false;
  double InitialGain = 0.2;
  int32_t NumberOfStatistics = 0;
  double ThirdPartyDifference = 0;
  int32_t RandomSeed = 0;
  bool SeedUsed = false;

  // ----- Model workspace: set up by the model core for a simulation. -----
  // Shared out-partners, shared in-partners and two-paths of the current
  // network, and the five tables of signed networks; kept only while
  // TwoPathTablesWanted is set.
  PairTable SharedOutTable;
  PairTable SharedInTable;
  PairTable TwoPathTable;
  // TwoPathTable with its indices swapped, [b][a] the two-paths a -> . -> b,
  // so that the two-paths into one actor lie in one row; kept beside it
  // wherever it is allocated.
  PairTable TransposedTwoPathTable;
  PairTable NegNegSharedOutTable;
  PairTable PosNegSharedOutTable;
  PairTable PosNegTwoPathTable;
  PairTable NegPosTwoPathTable;
  PairTable NegNegTwoPathTable;
  // Rate factors per variable (0: the network, k: behaviour variable k).
  std::vector<std::vector<double>> OutDegreeRateFactors;     // [0..B][0..n]
  std::vector<std::vector<double>> InDegreeRateFactors;      // [0..B][0..n]
  std::vector<std::vector<double>> ReciprocityRateFactors;   // [0..B][0..n]
  std::vector<std::vector<double>> TransitivityRateFactors;  // [0..B][0..(n-1)(n-2)]
  std::vector<bool> DegreeEffectsIncluded;                   // [0..B]
  std::vector<bool> CovariateEffectsIncluded;                // [0..B]
  std::vector<std::vector<double>> PeriodRateFactors;        // [0..B][0..M-1]
  std::vector<std::array<double, nmax + 2>> CovariateRateFactors;  // [0..B][actor]
  double SimulatedTime = 0;
  int32_t SimulatedDistance = 0;
  int32_t ActiveActorCount = 0;
  bool ProfileWanted = false;
  uint8_t CurrentPeriod = 1;
  int32_t ScanSender = 1;
  int32_t ScanReceiver = 2;
  bool RestartChain = true;
  bool UseStartMat = false;
  bool SimulationError = false;
  std::string SimulationErrorMessage;
  std::vector<double> StepEntropies;  // [1..2000], the step profile; negative: no choice made
  std::vector<double> StepTimes;      // [1..2000]
  std::array<double, 101> ProfileSums{};
  std::array<int32_t, 101> ProfileCounts{};
  std::array<std::string, pmax + 1> ParameterNames;
  int32_t ParameterCount = 0;
  std::vector<std::vector<bool>> StartMatrix;  // [0..n][0..n]
  std::string ModelTypeText;
  std::array<double, 5> AlternatingWeights{};  // [1..4]
  bool TwoPathTablesWanted = false;
  // The one-observation chain also makes inversion steps (set by the
  // estimation program).
  bool InversionSteps = false;
  // Rate tables of the 2-step model (ModelType 2) and the inverse out-degree
  // factors of the other actor-oriented types, indexed by out-degree 0..901.
  std::array<double, nmax + 2> InverseOutDegreeRateFactors{};
  std::array<double, nmax + 2> AddDropFactors{};
  std::array<double, nmax + 2> AddDropWeights{};
  std::array<double, nmax + 2> NuRateFactors{};  // [actor]
  bool NuEffectsIncluded = false;
  // Actors of the current period and composition change.
  std::array<bool, nmax + 1> ActiveActor{};
  std::array<bool, nmax + 1> CanChangeNetwork{};
  int32_t ChangeableTieCount = 0;
  std::array<double, nmax + 1> ChangeTimes{};
  double NextChangeTime = 1.0;
  int32_t NextChangeActor = 0;
  std::vector<std::vector<bool>> PresentAtStart;       // [0..n][0..M]
  std::vector<std::vector<double>> PeriodChangeTimes;  // [0..n][0..M]
  bool SeveralComponents = false;
  // Structural component of each actor at the period start (1..900).
  std::array<int32_t, nmax + 1> ActorComponent{};
  // Micro-steps attempted in the current period.
  int32_t StepCount = 0;
  // Labels of the selected statistics, 60 characters each (1..60).
  std::array<std::string, pmax + 1> SelectedStatisticNames;
  // Out-degrees of the last evaluated state, sorted ascending (1..n).
  std::array<int32_t, nmax + 1> SortedOutDegrees{};
  // One-observation chain: accepted steps since the period start (64 bits:
  // a run's step count can pass 2^31), and their share of the last run's
  // steps.
  int64_t AcceptedSteps = 0;
  double AcceptanceRate = 0;
  // Maximum-likelihood change chain (kept by the estimation's chain code):
  // its error text, and the Metropolis-Hastings step counters in the order
  // of ChainCounter.
  std::string ChainErrorText;
  std::array<int32_t, 11> ChainStepCounters{};
  // Actors' random coefficients enter the gains (set by the estimation).
  bool RandomCoefficientsInUse = false;
  // Derivative bookkeeping of an estimation phase (derivatives.h). The score
  // tables are sized only while ScoreMethod is on.
  bool ScoreMethod = false;       // the score-function bookkeeping runs
  bool CrudeDerivatives = false;  // derivatives by differences of simulations
  int32_t RunNumber = 0;          // current run of the phase, 1-based; set by the estimation
  bool StatisticsCentered = false;  // a run has been stored (products use statistics minus targets)
  TPVector Targets;                 // the observed target statistics; set by the estimation
  R_Ar RunScore;                    // [1..p]: score of the current run
  DenseArray<double, 2> ActorRates;       // [variable 0..B][actor 0..n] at the current step
  DenseArray<double, 2> LastChangeTimes;  // [variable 0..B][period 0..M-1]
  // [kind 0..6][effect 0..500][alternative 0..n]: kind 1 rate-effect values
  // per actor, 2 and 3 network objective and endowment contributions per
  // receiver, 5 and 6 behaviour objective and endowment contributions of a
  // step down (0) and up (2).
  DenseArray<double, 3> ChangeContributions;
  // Incidental vertex parameters (start_matrix.h), entries 1..n.
  std::array<double, nmax + 1> ObservedOutDegrees{};
  std::array<double, nmax + 1> ObservedInDegrees{};
  std::array<double, nmax + 1> OutVertexSteps{};
  std::array<double, nmax + 1> InVertexSteps{};
  std::array<double, nmax + 1> OutVertexSums{};
  std::array<double, nmax + 1> InVertexSums{};

  // ----- Running statistics of the current network. -----
  int32_t TieCount = 0;
  std::array<int32_t, nmax + 1> OutDegree{};
  std::array<int32_t, nmax + 1> InDegree{};
  std::array<int32_t, nmax + 1> ReciprocatedDegree{};
  std::array<int32_t, nmax + 1> TransitiveCount{};
  int32_t MaxOutDegree = 0;
  int32_t MaxInDegree = 0;
  int32_t MaxReciprocatedDegree = 0;
  int32_t MaxTransitiveCount = 0;
};

// State of the project layer kept beside the record.
struct ProjectLayerGlobals {
  std::string ProgramVersion = "2.4c (28-dec-06)";
  // 0 none; 11..19 actor homogeneity test; 21 and above period test.
  uint8_t TestCode = 0;
  std::array<bool, nmax + 1> TestedActors{};
  int32_t TestPeriod = 0;
  uint8_t DerivativeCode = 0;
  bool DerivativeCodeGiven = false;
  // The method code (2 maximum likelihood, 3 Bayes) that the reader of the
  // model definition replaced by the method of moments; 0 when none.
  uint8_t LikelihoodMethodReplaced = 0;
  // The method code of the definition as the user wrote it, which the
  // definition keeps when the program runs another method (-1: the method
  // run is the one written).
  int32_t KeptMethodCode = -1;
  int32_t KeptMethodInstead = -1;  // the code of the method run instead
  // What the reading and the revision of the definition changed or dropped
  // of the user's choices, one sentence each, for standard error.
  std::vector<std::string> DefinitionChanges;
  std::string LastErrorMessage;
  bool ProjectFilesOpened = false;
  // Set by every fatal stop, so that a program can end with a failure code.
  bool FatalErrorOccurred = false;
  // Set with it by a stop for a file that is missing or cannot be read, which
  // has a failure code of its own.
  bool FileNotRead = false;
  resmatrix ResMatrix;
  // The same random-coefficient numbers by effect position, for the gains
  // of the micro-step (0: no random coefficient).
  std::array<uint8_t, ccmax + 1> ObjectiveRandomNumbers{};
  std::array<uint8_t, ccmax + 1> EndowmentRandomNumbers{};
  std::array<bool, pmax + 1> ParameterTested{};
  // Homogeneity test settings; only the estimation program assigns them.
  double TestValue = 0;
  bool TestValueGiven = false;
  uint8_t TestParameter = 0;
  // The model definition file as the run last read it, to tell an edit
  // made while the run went on (the user's, which a rewrite must not undo).
  bool DefinitionRead = false;
  std::string DefinitionAsRead;
  // Set by the definition writer when it wrote beside a definition that
  // changed since: what it did, for the report and standard error.
  std::string DefinitionWrittenAside;
  // The same for the simulation specification file.
  bool SimulationRead = false;
  std::string SimulationAsRead;
  std::string SimulationWrittenAside;

  void reset() { *this = ProjectLayerGlobals(); }
};

extern ProjectLayerGlobals ProjectGlobals;

// A model record with a new record's values. The process keeps one record
// and sets it back by assignment: a record is large, allocating and zeroing
// fresh memory for it cost more than reading most projects, and assignment
// keeps the buffers of its thousand labels, which a new record allocates
// again. A process that initialises several projects in turn (a test, a
// fuzzer) pays for them once. One use at a time: every call returns the
// same record.
ModelSpecification& RecordMadeAnew();

void InitialiseSpecification(ModelSpecification& spec);

// Effect counts of the project, from its waves, covariates and network kind;
// inline, as the model core asks for them in its inner loops.
namespace effect_count_detail {

// The counts size the effect tables and the model definition file: an
// overflow must stop the program, never wrap.
inline int32_t Checked(int64_t value) {
  if (value > std::numeric_limits<int32_t>::max() || value < std::numeric_limits<int32_t>::min()) {
    throw std::overflow_error("effect count out of range");
  }
  return static_cast<int32_t>(value);
}

inline int64_t ActorVariableCount(const ModelSpecification& spec) {
  return int64_t{spec.ConstantCovariates} + spec.ChangingVariables;
}

}  // namespace effect_count_detail

inline int32_t NetworkRateEffectCount(const ModelSpecification& spec) {
  if (spec.NumberOfWaves <= 1) return 0;
  return effect_count_detail::Checked(int64_t{spec.NumberOfWaves} + 3 + 2 * effect_count_detail::ActorVariableCount(spec));
}

inline int32_t BehaviorRateEffectCount(const ModelSpecification& spec) {
  if (spec.NumberOfWaves <= 1) return 0;
  return effect_count_detail::Checked(int64_t{spec.NumberOfWaves} + 2 + effect_count_detail::ActorVariableCount(spec));
}

inline int32_t RateEffectCount(const ModelSpecification& spec) {
  return effect_count_detail::Checked(int64_t{NetworkRateEffectCount(spec)} * spec.NetworkVariables +
                 int64_t{BehaviorRateEffectCount(spec)} * spec.BehaviorVariables);
}

inline int32_t NetworkObjectiveEffectCount(const ModelSpecification& spec) {
  const int64_t z = effect_count_detail::ActorVariableCount(spec);
  const int64_t d = spec.ConstantDyadicCovariates;
  const int64_t e = spec.ChangingDyadicCovariates;
  if (spec.NumberOfWaves <= 1) return effect_count_detail::Checked(3 * z + 2 * d + 19);
  if (spec.SignedNetwork) return effect_count_detail::Checked(6 * z + 5 * d + 13);
  return effect_count_detail::Checked(10 * z + 4 * (d + e) + 16);
}

inline int32_t BehaviorObjectiveEffectCount(const ModelSpecification& spec) {
  return effect_count_detail::Checked(effect_count_detail::ActorVariableCount(spec) + 11);
}

inline int32_t ObjectiveEffectCount(const ModelSpecification& spec) {
  return effect_count_detail::Checked(int64_t{NetworkObjectiveEffectCount(spec)} * spec.NetworkVariables +
                 int64_t{BehaviorObjectiveEffectCount(spec)} * spec.BehaviorVariables);
}

inline int32_t NetworkEndowmentEffectCount(const ModelSpecification& spec) {
  if (spec.NumberOfWaves <= 1 || spec.SignedNetwork) return 0;
  return effect_count_detail::Checked(int64_t{spec.ConstantDyadicCovariates} + effect_count_detail::ActorVariableCount(spec) + 3);
}

inline int32_t BehaviorEndowmentEffectCount(const ModelSpecification& spec) {
  if (spec.NumberOfWaves <= 1 || spec.SignedNetwork) return 0;
  return effect_count_detail::Checked(2 * (effect_count_detail::ActorVariableCount(spec) + 3));
}

inline int32_t EndowmentEffectCount(const ModelSpecification& spec) {
  return effect_count_detail::Checked(int64_t{NetworkEndowmentEffectCount(spec)} * spec.NetworkVariables +
                 int64_t{BehaviorEndowmentEffectCount(spec)} * spec.BehaviorVariables);
}

inline int32_t NetworkStatisticsCount(const ModelSpecification& spec) {
  if (spec.NumberOfWaves <= 1) {
    return effect_count_detail::Checked(int64_t{NetworkObjectiveEffectCount(spec)} + NetworkEndowmentEffectCount(spec));
  }
  return effect_count_detail::Checked((int64_t{NetworkRateEffectCount(spec)} + NetworkObjectiveEffectCount(spec) +
                  NetworkEndowmentEffectCount(spec) - effect_count_detail::ActorVariableCount(spec)) *
                 spec.NetworkVariables);
}

inline int32_t BehaviorStatisticsCount(const ModelSpecification& spec) {
  if (spec.NumberOfWaves <= 1) return 0;
  return effect_count_detail::Checked((int64_t{BehaviorRateEffectCount(spec)} + BehaviorObjectiveEffectCount(spec) +
                  BehaviorEndowmentEffectCount(spec) + 10) *
                 spec.BehaviorVariables);
}

inline int32_t TotalStatisticsCount(const ModelSpecification& spec) {
  return effect_count_detail::Checked(int64_t{NetworkStatisticsCount(spec)} + BehaviorStatisticsCount(spec));
}

// Fatal when a table would need more than its 500 positions.
void CheckEffectCounts(ModelSpecification& spec, bool& error, TextFile& OutFile, TextFile& LogFile);
void ReportVariableCounts(const ModelSpecification& spec, TextFile& OutFile);

// Similarity of values a and b of actor variable k (1..20), centred.
inline double CovarSimilarity(const ModelSpecification& spec, int k, double a, double b) {
  const double range = spec.VariableRanges[k];
  return (range - (b > a ? b - a : a - b)) / range - spec.SimilarityMeans[k];
}

}  // namespace malvexa
