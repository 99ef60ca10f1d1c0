// The model step's settings: the chosen model and the settings of every
// model program. One record is the applied copy, one the edited copy.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace malvexa::shell {

// A list of titles of networks or actor attribute files (at most 100).
using TitleList = std::vector<std::string>;
inline constexpr int kMaxTitles = 100;
// The XW programs evaluate the versions of statistics 1 to 9.
inline constexpr int kMaxXWStatisticsVersion = 9;

// One group of the dyadic model program.
struct TQ7Group {
  TitleList Digraphs;
  TitleList Covariates;      // dyadic covariates
  TitleList AttributeFiles;  // actor attribute files
  int CovariateRows = 0;     // group 1 only: rows of the covariate table

  int DigraphCount() const { return static_cast<int>(Digraphs.size()); }
  int CovariateCount() const { return static_cast<int>(Covariates.size()); }
  int AttributeFileCount() const { return static_cast<int>(AttributeFiles.size()); }
};

struct tCovItem {
  int Position = 0;  // 1 to 5
  std::string Name;
  int Selected = 0;
  int Kind = 0;
  std::string Value = "0";
  std::string Combinations;
};

using tCovRow = std::array<tCovItem, 5>;
using tCovMat = std::vector<tCovRow>;

struct TModelSettings {
  // General and Tavro
  int ModelIndex = 3;  // 0 Mopral, 1 Q7, 2 Varkel, 3 Tavro, 4 Tuskel, 5 XW, 6 Drix
  int TavroEstimation = 1;  // 1 estimation, 0 simulation
  TitleList TavroDigraphs;
  std::string TavroDigraphName;
  TitleList TavroDyadicCovariates;
  TitleList TavroChangingCovariates;
  TitleList TavroCovariateNames;
  TitleList TavroDependentFiles;
  TitleList TavroConstantFiles;
  TitleList TavroChangingFiles;
  std::string TavroCompositionFile;

  // Q7
  int Q7GroupCount = 1;
  std::string Q7ExtraAttributeFile;
  std::vector<TQ7Group> Q7Groups = std::vector<TQ7Group>(1);
  tCovMat Q7Covariates;
  int Q7Iterations = 200;
  std::string Q7Convergence = "0.0001";
  int Q7StopByIterations = 0;
  int Q7Method = 10;
  int Q7Rigls = 0;
  int Q7Batches = 25;
  int Q7BatchSize = 100;
  int Q7Interval = 1;
  int Q7BurnIn = 4000;
  int Q7SampleSize = 8000;
  int Q7SecondInterval = 1;
  int Q7DesignFlag = 0;

  // XW
  int XWRows = 0;
  int XWColumns = 0;
  std::string XWDataFile;
  bool XWDataFromSession = false;
  uint8_t XWEnumerate = 0;
  uint8_t XWGraphMode = 2;
  std::string XWStructzeroFile;
  bool XWStructzeroFromSession = false;
  int XWRuns = 10000;
  uint8_t XWAlgorithm = 0;
  bool XWConnected = false;
  bool XWPrescribeMutuals = false;
  int XWMutuals = 0;
  uint8_t XWStatisticsVersion = 1;
  uint8_t XWCombinations = 0;
  bool XWWeightsFromFile = false;
  std::string XWWeightFile;
  bool XWWriteMatrices = false;
  int XWMatrixData = 1;

  // Tuskel
  std::string TuskelNetwork;
  bool TuskelDirected = false;
  int TuskelMinLevels = 2;
  int TuskelMaxLevels = 2;
  int TuskelSequences = 3;
  int TuskelProbability = 0;  // 0 Bernoulli, 1 Poisson, 2 Gaussian
  bool TuskelMle = true;
  bool TuskelBayes = false;
  bool TuskelUseLabels = false;
  std::string TuskelLabelsFile;
  int TuskelUltrametrics = 1;
  int TuskelIterations = 100000;
  double TuskelTemperature = 2.0;
  bool TuskelInitHcs = true;
  bool TuskelInitMle = false;
  bool TuskelInitRandom = false;
  bool TuskelUseOrder = false;
  int TuskelBurnIn = 100000;
  int TuskelChainLength = 100000;
  bool TuskelHeat = true;

  // Varkel
  TitleList VarkelDigraphs;
  TitleList VarkelFixed;
  int VarkelExogenous = 0;
  int VarkelMaxPathLength = 2;
  int VarkelConditional = 1;
  int VarkelTransposes = 0;
  int VarkelSampleSize = 1000;
  double VarkelAssociationCutoff = 0.1;
  double VarkelMcNemarCutoff = 0.1;
  int VarkelDiagonal = 1;
  int VarkelClosure = 0;
  int VarkelClosureL = 0;
  int VarkelMinKappa = -1;

  // Mopral
  std::string MopralNetwork;
  int MopralMinClasses = 2;
  int MopralMaxClasses = 2;
  int MopralIterationsBefore = 10000;
  int MopralIterationsAfter = 10000;
  int MopralIdentification = 0;  // 0 none, 1 by vertex numbers, 2 by prior probabilities
  int MopralGibbsSequences = 3;
  int MopralConcentration = 100;
  bool MopralSearchStart = true;
  bool MopralOverdispersedClasses = true;
  bool MopralOverdispersedProbabilities = true;
  int MopralVertexCount = 0;  // 0-10
  std::array<int, 10> MopralVertices{};

  bool operator==(const TModelSettings&) const = default;
};

inline bool operator==(const TQ7Group& a, const TQ7Group& b) {
  return a.Digraphs == b.Digraphs && a.Covariates == b.Covariates &&
         a.AttributeFiles == b.AttributeFiles && a.CovariateRows == b.CovariateRows;
}
inline bool operator==(const tCovItem& a, const tCovItem& b) {
  return a.Position == b.Position && a.Name == b.Name && a.Selected == b.Selected &&
         a.Kind == b.Kind && a.Value == b.Value && a.Combinations == b.Combinations;
}

// Model names as the Model page's list shows them, by ModelIndex.
inline const char* ModelName(int model_index) {
  static const char* const names[] = {"MOPRAL", "Q7", "VARKEL", "TAVRO", "TUSKEL", "XW", "DRIX"};
  return model_index >= 0 && model_index < 7 ? names[model_index] : "";
}

}  // namespace malvexa::shell
