#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "lib/model/model_core_globals.h"
#include "lib/project/effect_names.h"
#include "lib/project/model_definition.h"
#include "lib/project/project_attach.h"
#include "lib/project/project_files.h"
#include "lib/project/report_files.h"
#include "lib/project/statistic_names.h"
#include "platform/command_line.h"
#include "platform/format.h"
#include "platform/project_lock.h"
#include "platform/test_support/program_runs.h"
#include "platform/test_support/temp_dir.h"
#include "platform/test_support/text_lines.h"
#include "programs/companions/tavro01/initial_description.h"
#include "programs/companions/tavro01/run.h"

namespace malvexa {
namespace {

namespace fs = std::filesystem;
using platform::FixedText;
using platform::IntText;
using testing::CopyExample;
using testing::JoinLines;
using testing::ReadWholeFile;
using testing::WriteWholeFile;
using Matrix = std::vector<std::vector<int>>;

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

std::string MatrixText(const Matrix& matrix) {
  std::string text;
  for (const auto& row : matrix) {
    for (std::size_t j = 0; j < row.size(); ++j) text += (j > 0 ? " " : "") + std::to_string(row[j]);
    text += "\n";
  }
  return text;
}

// The basic information file of a project with one network variable, written
// with the given files and codes; the optional sections come as their lines.
struct BasicInformation {
  int actors = 0;
  std::vector<std::string> network_files;
  std::string nonzero_codes = "1";
  std::string missing_codes;
  std::string network_name = "friendship";
  int behavior_variables = 0;
  std::string behavior_section;
  int covariate_files = 0;
  std::string covariate_section;
  int dyadic_covariates = 0;
  std::string dyadic_section;
  int composition_change = 0;
  std::string composition_section;
  int waves = 0;  // 0: one per network file

  std::string Text() const {
    const int M = waves > 0 ? waves : static_cast<int>(network_files.size());
    std::string text = "@1 [general information]\n" + std::to_string(M) + "\n" + std::to_string(actors) + "\n1\n" +
                       std::to_string(behavior_variables) + "\n" + std::to_string(covariate_files) + "\n0\n" +
                       std::to_string(dyadic_covariates) + "\n0\n" + std::to_string(composition_change) +
                       "\n@2 [network files]\n";
    for (const auto& file : network_files) text += file + "\n" + nonzero_codes + "\n" + missing_codes + "\n";
    text += network_name + "\n";
    if (behavior_variables > 0) text += "@3\n" + behavior_section;
    if (covariate_files > 0) text += "@4\n" + covariate_section;
    if (dyadic_covariates > 0) text += "@6\n" + dyadic_section;
    if (composition_change > 0) text += "@8\n" + composition_section;
    return text;
  }
};

// Six actors observed twice, with a missing tie (code 9) at the second
// observation and a constant covariate with one missing value.
const Matrix kSmallWave1 = {{0, 1, 1, 1, 1, 0}, {1, 0, 1, 0, 0, 0}, {0, 0, 0, 1, 0, 1},
                            {0, 1, 0, 0, 1, 0}, {1, 0, 0, 0, 0, 1}, {0, 0, 1, 1, 0, 0}};
const Matrix kSmallWave2 = {{0, 1, 1, 0, 1, 0}, {1, 0, 1, 9, 0, 0}, {0, 0, 0, 1, 0, 1},
                            {0, 0, 0, 0, 1, 1}, {1, 0, 0, 0, 0, 1}, {0, 1, 1, 1, 0, 0}};

BasicInformation SmallProject(bool with_behavior);

void WriteSmallProject(const std::string& name, bool with_behavior) {
  WriteWholeFile(name + ".IN", SmallProject(with_behavior).Text());
}

BasicInformation SmallProject(bool with_behavior) {
  WriteWholeFile("net1.dat", MatrixText(kSmallWave1));
  WriteWholeFile("net2.dat", MatrixText(kSmallWave2));
  WriteWholeFile("age.dat", "12\n14\n9\n13\n15\n11\n");
  BasicInformation info;
  info.actors = 6;
  info.network_files = {"net1.dat", "net2.dat"};
  info.missing_codes = "9";
  info.covariate_files = 1;
  info.covariate_section = "age.dat\n1\n9\nage\n";
  if (with_behavior) {
    // Actor 2 drops from 3 to 1, actor 4 rises from 0 to 2, actor 1 rises by
    // one; actor 6 is missing at the second observation, where the median 2
    // takes its place.
    WriteWholeFile("drink.dat", "1 2\n3 1\n2 2\n0 2\n4 4\n4 9\n");
    info.behavior_variables = 1;
    info.behavior_section = "drink.dat\n9\ndrink\n";
  }
  return info;
}

// A one-observation project with the given network.
void WriteOneWaveProject(const std::string& name, const Matrix& network) {
  WriteWholeFile(name + ".dat", MatrixText(network));
  BasicInformation info;
  info.actors = static_cast<int>(network.size());
  info.network_files = {name + ".dat"};
  WriteWholeFile(name + ".IN", info.Text());
}

// Ties i -> i + 1 and i -> i + 3 around a ring, and i -> i - 1 for every
// third actor: directed, neither symmetric nor complete.
Matrix RingNetwork(int n) {
  Matrix m(static_cast<std::size_t>(n), std::vector<int>(static_cast<std::size_t>(n), 0));
  for (int i = 0; i < n; ++i) {
    m[i][(i + 1) % n] = 1;
    m[i][(i + 3) % n] = 1;
    if (i % 3 == 0) m[i][(i + n - 1) % n] = 1;
  }
  return m;
}

class Tavro01Test : public ::testing::Test {
 protected:
  void TearDown() override {
    DataArrays.reset();
    ProjectGlobals.reset();
    ModelCore.reset();
    const char* program[] = {"tavro01"};
    platform::SetCommandLine(1, program);
  }
  // The run of the program with these arguments, in this process; the
  // state a program starts with is restored first.
  static void Initialise(std::initializer_list<std::string> arguments) {
    DataArrays.reset();
    ProjectGlobals.reset();
    std::vector<const char*> argv{"tavro01"};
    for (const auto& argument : arguments) argv.push_back(argument.c_str());
    platform::SetCommandLine(static_cast<int>(argv.size()), argv.data());
    RunProjectInitialisation();
  }
  // The model definition and the internal data as written, read back into a
  // record of their own.
  static std::unique_ptr<ModelSpecification> ReadBack(const std::string& name) {
    auto spec = std::make_unique<ModelSpecification>();
    spec->ProjectName = name;
    TextFile out("readback.out");
    TextFile log("readback.log");
    out.Rewrite();
    log.Rewrite();
    bool error = false;
    ReadModelDefinition(*spec, error, out, log);
    if (!error) ReadProjectData(*spec, error, out, log);
    out.Close();
    log.Close();
    EXPECT_FALSE(error) << ReadWholeFile("readback.out");
    return spec;
  }
  // Runs a program binary in the test's directory; returns its exit code.
  // Its standard input is a pipe that stays open and never delivers a line,
  // so a program that waited for input would be stopped by the time limit
  // (exit code 124) instead of ending.
  static int RunProgram(const std::string& program, const std::string& arguments) {
    const char* const pipe = "stdin.fifo";
    fs::remove(pipe);
    if (mkfifo(pipe, 0600) != 0) return -2;
    const int writer = open(pipe, O_RDWR);
    const std::string command =
        "timeout 300 '" + program + "' " + arguments + " > stdout.txt 2> stderr.txt < " + pipe;
    const int status = std::system(command.c_str());
    close(writer);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  static std::string Tavro04Program() { return (fs::path(TAVRO01_PROGRAM).parent_path() / "tavro04").string(); }

  testing::TempDir dir_;
};

std::string Success(const std::string& name) {
  return "Initialisation of project <<" + name + ">> executed succesfully.\r\n\r\n";
}

TEST_F(Tavro01Test, SmallProjectIsInitialisedWithItsFilesReportAndDefaultModel) {
  WriteSmallProject("small", false);
  Initialise({"small"});
  const std::string out = ReadWholeFile("small.out");
  const std::string log = ReadWholeFile("small.log");
  EXPECT_TRUE(EndsWith(out, Success("small"))) << out;
  EXPECT_FALSE(ProjectGlobals.FatalErrorOccurred);
  for (const char* extension : {".out", ".log", ".MO", ".SI", ".d01", ".d02", ".m01", ".m02", ".s01", ".s02", ".dav",
                                ".mav"}) {
    EXPECT_TRUE(fs::exists(std::string("small") + extension)) << extension;
  }
  EXPECT_FALSE(fs::exists("small.dac"));

  // The opening of the report, and the data as read.
  EXPECT_TRUE(Contains(out, "TAVRO version 2.4c (28-dec-06)\r\n"));
  EXPECT_TRUE(Contains(log, JoinLines({"", "TAVRO01", "", "", "@1", "Preparations", "============"})));
  EXPECT_TRUE(Contains(out, JoinLines({"File net1.dat contains observation moment 1.",
                                   "nonzero code is 1; missing code is 9."})));
  EXPECT_TRUE(Contains(out, JoinLines({"For file net1.dat, degree distributions are as follows:", "Nodes",
                                   "  1  2  3  4  5  6", "in-degrees ", "  2  2  3  3  2  2", "out-degrees ",
                                   "  4  2  2  2  2  2"})));
  EXPECT_TRUE(Contains(out, "No missing data for observation 1 (file net1.dat).\r\n"));
  EXPECT_TRUE(Contains(out, "total number of missing data: 1, corresponding to a fraction of  0.033.\r\n"));
  EXPECT_TRUE(Contains(out, JoinLines({"Means of covariates (missings not counted):", "age           13.000 "})));

  // The description of the data precedes the success line.
  const std::size_t description = out.find("\r\n@1\r\nInitial data description.\r\n");
  ASSERT_NE(description, std::string::npos);
  EXPECT_LT(description, out.find("Model descriptions are written to file small.log.\r\n\r\n"));
  EXPECT_TRUE(Contains(log, "\r\n@2\r\nConstruction of model definition files.\r\n"));

  // The period rate the description derives from the observed changes,
  // carried into the model definition: (2 d + 0.2) n / (pairs observed + 1).
  int distance = 0;
  int observed = 0;
  for (std::size_t i = 0; i < 6; ++i) {
    for (std::size_t j = 0; j < 6; ++j) {
      if (i == j || kSmallWave2[i][j] == 9) continue;
      ++observed;
      if (kSmallWave1[i][j] != kSmallWave2[i][j]) ++distance;
    }
  }
  const double rate = (2 * distance + 0.2) * 6 / (observed + 1);
  const auto spec = ReadBack("small");
  EXPECT_NEAR(spec->RateValues[1], std::log(rate), 1e-5);
  EffectNameTable rate_labels;
  DefaultStatisticTable numbers{};
  RateEffectNames(*spec, rate_labels, numbers);
  std::string rate_line = rate_labels[1];
  rate_line.resize(41, ' ');
  EXPECT_TRUE(Contains(out, rate_line + FixedText(std::log(rate), 8, 4) + "\r\n")) << out;
  // The density printed is the one the model definition carries.
  EffectNameTable objective_labels;
  VertexUnidentifiedFlags unidentified{};
  ObjectiveEffectNames(*spec, objective_labels, numbers, unidentified);
  std::string density_line = objective_labels[1];
  density_line.resize(41, ' ');
  EXPECT_TRUE(Contains(out, density_line + FixedText(spec->ObjectiveValues[1], 8, 4) + "\r\n")) << out;

  // Default model: density and reciprocity, the extra parameters of the
  // standard effects and of the covariate's block, where the partner of the
  // fourth effect is the covariate itself, the only one; nothing needed a
  // repair.
  EXPECT_FALSE(Contains(out, "You chose some parameter values in effects that are not permitted."));
  EXPECT_TRUE(spec->ObjectiveIncluded[1]);
  EXPECT_TRUE(spec->ObjectiveIncluded[2]);
  for (int k = 3; k <= ObjectiveEffectCount(*spec); ++k) EXPECT_FALSE(spec->ObjectiveIncluded[k]) << k;
  EXPECT_TRUE(spec->Cconditional);
  const int expected_parameters[][2] = {{8, 0},  {11, 1}, {12, 1}, {14, 0}, {15, 6}, {17, 1},
                                        {18, 2}, {19, 1}, {20, 1}, {21, 1}, {22, 2}, {23, 1}, {24, 1}};
  for (const auto& [position, value] : expected_parameters) {
    EXPECT_EQ(spec->ObjectiveParameters[position], value) << position;
  }
}

TEST_F(Tavro01Test, ModelDescriptionsOfBothModelTypesGoIntoTheLog) {
  WriteSmallProject("small", false);
  Initialise({"small"});
  const std::string log = ReadWholeFile("small.log");
  const std::string out = ReadWholeFile("small.out");
  EXPECT_FALSE(Contains(out, "Parameters for defining the rate function"));
  const std::size_t start = log.find(JoinLines({"", "@2", "Model descriptions.", "-------------------", "",
                                            "Parameters and target statistics for the current project.", ""}));
  ASSERT_NE(start, std::string::npos) << log;
  const std::size_t type1 = log.find("\r\n@2\r\nDescriptions for Model Type = 1:\r\n", start);
  const std::size_t type2 = log.find("\r\n@2\r\nDescriptions for Model Type = 2:\r\n", start);
  ASSERT_NE(type1, std::string::npos);
  ASSERT_NE(type2, std::string::npos);
  EXPECT_LT(type1, type2);

  // Rows: number, label filled to 48, default statistic, both numbers in the
  // width of the largest statistic number.
  const auto spec = ReadBack("small");
  const int statistics = TotalStatisticsCount(*spec);
  ASSERT_GT(statistics, 9);
  ASSERT_LT(statistics, 100);
  EffectNameTable labels;
  DefaultStatisticTable numbers{};
  RateEffectNames(*spec, labels, numbers);
  std::string label = labels[1];
  label.resize(48, ' ');
  const std::string first_rate_row = " 1. " + label + "  (" + IntText(numbers[1], 2) + ")\r\n";
  EXPECT_TRUE(Contains(log.substr(type1, type2 - type1),
                       "Parameters for defining the rate function\r\n(with number of corresponding default "
                       "statistic):\r\n" + first_rate_row))
      << log.substr(type1, 600);
  EXPECT_TRUE(Contains(log.substr(type2), first_rate_row));
  EXPECT_TRUE(Contains(log.substr(type1), "Parameters for defining the evaluation function\r\n"));
  EXPECT_TRUE(Contains(log.substr(type1), "Parameters for defining the endowment function\r\n(with number"));
  StatisticNames(*spec);
  EXPECT_TRUE(Contains(log.substr(type1), "Statistics:\r\n 1. " + spec->StatisticLabels[1] + "\r\n"));
  EXPECT_TRUE(Contains(log.substr(type2), IntText(statistics, 2) + ". " + spec->StatisticLabels[statistics] +
                                              "\r\n\r\n"));
}

TEST_F(Tavro01Test, BehaviourVariableIsDescribedAndGetsItsTendency) {
  WriteSmallProject("small", true);
  Initialise({"small"});
  const std::string out = ReadWholeFile("small.out");
  EXPECT_TRUE(EndsWith(out, Success("small"))) << out;
  EXPECT_TRUE(fs::exists("small.dac"));
  EXPECT_TRUE(fs::exists("small.mac"));

  const auto spec = ReadBack("small");
  const int j = NetworkObjectiveEffectCount(*spec);
  EXPECT_EQ(spec->VariableNames[2], "drink");
  EXPECT_TRUE(spec->ObjectiveIncluded[j + 1]);
  // Without conditional estimation the network's basic rate is included too.
  EXPECT_FALSE(spec->Cconditional);
  EXPECT_TRUE(spec->RateIncluded[1]);
  EXPECT_EQ(spec->ObjectiveParameters[j + 7], 1);
  EXPECT_EQ(spec->ObjectiveParameters[j + 8], 1);
  // The blocks of the covariate and of the behaviour variable, which is
  // actor variable 2: the fourth effects' partner is variable 2, the eighth
  // effect the variable itself.
  EXPECT_EQ(spec->ObjectiveParameters[20], 2);
  EXPECT_EQ(spec->ObjectiveParameters[24], 1);
  EXPECT_EQ(spec->ObjectiveParameters[30], 2);
  EXPECT_EQ(spec->ObjectiveParameters[34], 2);

  // The behaviour variable is named by its own name; actor 6 is missing at
  // the second observation and left out of the steps up and down.
  EXPECT_TRUE(Contains(out, JoinLines({"Change in dependent actor variables:",
                                   "Dependent actor variable 1: DRINK (minimum  0, maximum  4)",
                                   " periods        down   up     steps",
                                   "  1  =>  2        2     3        5", ""})))
      << out;
  EXPECT_TRUE(Contains(out, "For this variable, the standard initial behavioral tendency parameter is " +
                                FixedText(spec->ObjectiveValues[j + 1], 8, 4) + " .\r\n\r\n"));
}

TEST_F(Tavro01Test, MissingBasicInformationFileStopsWithoutFinalLineAndLeavesTheOldFilesAsTheyWere) {
  WriteWholeFile("gone.MO", "old model definition\r\n");
  WriteWholeFile("gone.SI", "old simulation specification\r\n");
  Initialise({"gone"});
  EXPECT_TRUE(ProjectGlobals.FatalErrorOccurred);
  // The project keeps its earlier files in place, and no second copy of them.
  EXPECT_EQ(ReadWholeFile("gone.MO"), "old model definition\r\n");
  EXPECT_EQ(ReadWholeFile("gone.SI"), "old simulation specification\r\n");
  EXPECT_FALSE(fs::exists("gone.MO.bak"));
  EXPECT_FALSE(fs::exists("gone.SI.bak"));
  const std::string out = ReadWholeFile("gone.out");
  EXPECT_TRUE(EndsWith(out, JoinLines({"TAVRO version 2.4c (28-dec-06)", "", "", "@1", "Data input.", "===========", "",
                                   "Basic information file with name <<gone.IN>> cannot be opened.", "",
                                   "No basic information file.", "This is an error.", "Program terminated.", "",
                                   "Depending on the type of error, the file gone.log",
                                   "may contain some extra information for error diagnosis.", "",
                                   "The model definition and simulation specification of the project were not "
                                   "changed.",
                                   ""})))
      << out;
  EXPECT_FALSE(Contains(out, "Initialisation of project"));
  EXPECT_FALSE(Contains(out, "An error occurred in the initialisation"));

  // A second failure leaves none either; a success replaces the files and
  // the backups it took have served.
  Initialise({"gone"});
  EXPECT_EQ(ReadWholeFile("gone.MO"), "old model definition\r\n");
  EXPECT_FALSE(fs::exists("gone.MO.bak"));
  WriteSmallProject("gone", false);
  Initialise({"gone"});
  EXPECT_TRUE(EndsWith(ReadWholeFile("gone.out"), Success("gone")));
  EXPECT_NE(ReadWholeFile("gone.MO"), "old model definition\r\n");
  EXPECT_FALSE(fs::exists("gone.MO.bak"));
  EXPECT_FALSE(fs::exists("gone.SI.bak"));
}

TEST_F(Tavro01Test, WithoutArgumentTheDefaultNameIsInitialisedButTheCheckReadFails) {
  WriteSmallProject("tavro", false);
  Initialise({});
  const std::string out = ReadWholeFile("tavro.out");
  EXPECT_TRUE(Contains(out, JoinLines({"The project name for attaching a TAVRO project was empty.",
                                   "Therefore, the default name <<tavro>> was chosen."})));
  EXPECT_TRUE(fs::exists("tavro.MO"));
  EXPECT_TRUE(fs::exists("tavro.SI"));
  EXPECT_TRUE(Contains(out, "Model definition file not found: <.MO> does not exist.\r\n"));
  EXPECT_TRUE(EndsWith(out, "An error occurred in the initialisation of project <<>> .\r\n\r\n")) << out;
}

TEST_F(Tavro01Test, OneObservationDefaultModelDependsOnTheKindOfNetwork) {
  const int n = 7;
  Matrix symmetric = RingNetwork(n);
  Matrix tournament = symmetric;
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      if (symmetric[i][j] == 1) symmetric[j][i] = 1;
      // i -> j for the three actors after i around the ring.
      tournament[i][j] = i != j && (j - i + n) % n <= 3 ? 1 : 0;
    }
  }
  struct Case {
    const char* name;
    Matrix network;
    bool k_stars;
    bool reciprocity;
  };
  const Case cases[] = {{"symmetric", symmetric, true, false},
                        {"tournament", tournament, true, true},
                        {"directed", RingNetwork(n), false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteOneWaveProject(c.name, c.network);
    Initialise({c.name});
    const std::string out = ReadWholeFile(std::string(c.name) + ".out");
    EXPECT_TRUE(EndsWith(out, Success(c.name))) << out;
    // The default parameters of the one-observation effects need no repair.
    EXPECT_FALSE(Contains(out, "You chose some parameter values in effects that are not permitted."));
    EXPECT_TRUE(Contains(out, "alternating out-k-stars, parameter 2") ||
                Contains(out, "alternating k-stars, parameter 2"));
    // The descriptions of the one model type go into the primary output.
    EXPECT_TRUE(Contains(out, "\r\n@2\r\nModel descriptions.\r\n"));
    EXPECT_FALSE(Contains(out, "Descriptions for Model Type"));
    EXPECT_FALSE(Contains(out, "Parameters for defining the rate function"));
    EXPECT_TRUE(Contains(out, "Parameters for defining the evaluation function"));
    EXPECT_FALSE(Contains(ReadWholeFile(std::string(c.name) + ".log"), "Model descriptions."));
    EXPECT_TRUE(Contains(out, JoinLines({"These standard initial parameters are calculated",
                                     "using only dyads with complete data.", "The parameters are:"})));
    EXPECT_EQ(Contains(out, "\r\nreciprocity  "), c.reciprocity);
    EXPECT_TRUE(Contains(out, "and further zero values.\r\n"));

    // Inclusion flags as written into the model definition.
    const std::string mo = ReadWholeFile(std::string(c.name) + ".MO");
    const auto spec = ReadBack(c.name);
    EffectNameTable labels;
    DefaultStatisticTable numbers{};
    VertexUnidentifiedFlags unidentified{};
    ObjectiveEffectNames(*spec, labels, numbers, unidentified);
    const auto included = [&](int k) {
      const std::size_t at = mo.find(labels[k]);
      EXPECT_NE(at, std::string::npos) << labels[k];
      const std::size_t value = mo.find("\r\n", at) + 2;
      return mo.compare(value, 2, "1 ") == 0;
    };
    EXPECT_FALSE(included(1));
    EXPECT_EQ(included(2), c.reciprocity);
    EXPECT_EQ(included(16), c.k_stars);
  }
}

// A new panel project estimates its derivatives by the score function; a
// project where that method cannot be used (one observation, a symmetric
// network) keeps the differences of simulations, and each reads back as
// written.
TEST_F(Tavro01Test, NewProjectEstimatesDerivativesByTheScoreFunctionWhereItApplies) {
  Matrix symmetric1 = kSmallWave1;
  Matrix symmetric2 = kSmallWave1;
  for (std::size_t i = 0; i < symmetric1.size(); ++i) {
    for (std::size_t j = 0; j < i; ++j) {
      symmetric1[i][j] = symmetric1[j][i];
      symmetric2[i][j] = symmetric2[j][i] = kSmallWave2[i][j] == 1 ? 1 : 0;
    }
  }
  struct Case {
    const char* name;
    std::function<void(const std::string&)> write;
    int code;
  };
  const Case cases[] = {
      {"directed", [](const std::string& name) { WriteSmallProject(name, false); }, 1},
      {"behaviour", [](const std::string& name) { WriteSmallProject(name, true); }, 1},
      {"one", [](const std::string& name) { WriteOneWaveProject(name, RingNetwork(7)); }, 0},
      {"symmetric",
       [&](const std::string& name) {
         WriteWholeFile("sym1.dat", MatrixText(symmetric1));
         WriteWholeFile("sym2.dat", MatrixText(symmetric2));
         BasicInformation info;
         info.actors = 6;
         info.network_files = {"sym1.dat", "sym2.dat"};
         WriteWholeFile(name + ".IN", info.Text());
       },
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.write(c.name);
    Initialise({c.name});
    EXPECT_TRUE(EndsWith(ReadWholeFile(std::string(c.name) + ".out"), Success(c.name)));
    EXPECT_TRUE(Contains(ReadWholeFile(std::string(c.name) + ".MO"),
                         "\r\n   " + std::to_string(c.code) +
                             " [derivative estimation: 0=crude Monte Carlo; 1,2=via score function]\r\n"));
    ProjectGlobals.reset();
    const auto spec = ReadBack(c.name);
    EXPECT_EQ(ProjectGlobals.DerivativeCodeGiven, c.code > 0);
    EXPECT_EQ(spec->Symmetric, std::string(c.name) == "symmetric");
    DataArrays.reset();
  }
}

TEST_F(Tavro01Test, SignedNetworkKeepsExtraParametersAtZeroAndOneModelType) {
  const Matrix wave1 = {{0, 1, -1, 0, 0}, {1, 0, 0, -1, 0}, {0, 1, 0, 1, -1}, {-1, 0, 1, 0, 1}, {0, -1, 0, 1, 0}};
  const Matrix wave2 = {{0, 1, -1, 1, 0}, {1, 0, 0, -1, 0}, {0, 0, 0, 1, -1}, {-1, 0, 1, 0, 1}, {1, -1, 0, 0, 0}};
  WriteWholeFile("s1.dat", MatrixText(wave1));
  WriteWholeFile("s2.dat", MatrixText(wave2));
  BasicInformation info;
  info.actors = 5;
  info.network_files = {"s1.dat", "s2.dat"};
  info.nonzero_codes = "1 -1";
  WriteWholeFile("signed.IN", info.Text());
  Initialise({"signed"});
  const std::string out = ReadWholeFile("signed.out");
  EXPECT_TRUE(EndsWith(out, Success("signed"))) << out;
  EXPECT_TRUE(Contains(out, "The data files contain negative numbers,\r\nand are interpreted as signed graphs.\r\n"));
  EXPECT_TRUE(Contains(out, "\r\n@2\r\nModel descriptions.\r\n"));
  EXPECT_TRUE(Contains(out, "Parameters for defining the rate function"));
  EXPECT_FALSE(Contains(out, "Descriptions for Model Type"));
  EXPECT_FALSE(Contains(out, "Model descriptions are written to file"));

  const auto spec = ReadBack("signed");
  EXPECT_TRUE(spec->SignedNetwork);
  for (int k = 1; k <= ccmax; ++k) EXPECT_EQ(spec->ObjectiveParameters[k], 0) << k;
  EXPECT_TRUE(spec->ObjectiveIncluded[1]);
  EXPECT_TRUE(spec->ObjectiveIncluded[2]);
}

TEST_F(Tavro01Test, OneObservationWithManyActorsWarnsAboutStarCounts) {
  const std::string four_stars =
      JoinLines({"Warning!!!!", "Calculation of number of 4-stars is unreliable for large degrees.",
             "Do not use models with 4-stars."});
  const std::string three_stars =
      JoinLines({"Warning!!!!", "Calculation of number of 3- or 4-stars is unreliable for large degrees.",
             "Do not use models with 3- or 4-stars."});
  struct Case {
    int actors;
    const std::string* warning;
  };
  const Case cases[] = {{161, nullptr}, {162, &four_stars}, {402, &four_stars}, {403, &three_stars}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.actors);
    const std::string name = "large" + std::to_string(c.actors);
    WriteOneWaveProject(name, RingNetwork(c.actors));
    Initialise({name});
    const std::string out = ReadWholeFile(name + ".out");
    ASSERT_TRUE(EndsWith(out, Success(name))) << out.substr(out.size() > 2000 ? out.size() - 2000 : 0);
    // The warning closes the descriptions, after the statistics and their
    // empty line.
    const std::size_t statistics = out.rfind("Statistics:\r\n");
    ASSERT_NE(statistics, std::string::npos);
    const std::size_t end = out.find("\r\n\r\n", statistics) + 4;
    EXPECT_EQ(out.substr(end), (c.warning != nullptr ? *c.warning : "") + "\r\n" + Success(name));
  }
}

TEST_F(Tavro01Test, SeveralBehaviourVariablesAreListedWithTheirTendencies) {
  // Two behaviour variables after one constant covariate, described from the
  // record and the data arrays directly.
  ModelSpecification spec;
  spec.NumberOfActors = 4;
  spec.NumberOfWaves = 2;
  spec.ConstantCovariates = 1;
  spec.ChangingVariables = 2;
  spec.BehaviorVariables = 2;
  spec.VariableNames[1] = "age";
  spec.VariableNames[2] = "smoke";
  spec.VariableNames[3] = "alcohol";
  AllocateProjectData(spec, 4, 2, 0, 2);
  const Matrix net = {{0, 1, 0, 1}, {1, 0, 1, 0}, {0, 0, 0, 1}, {1, 1, 0, 0}};
  for (int i = 1; i <= 4; ++i) {
    for (int j = 1; j <= 4; ++j) SetObservedTie(i, j, 1, net[i - 1][j - 1] == 1);
    for (int j = 1; j <= 4; ++j) SetObservedTie(i, j, 2, net[j - 1][i - 1] == 1);
  }
  // Values at waves 1 and 2: smoke has halves, rounded to the even neighbour
  // (2.5 -> 2); alcohol has a missing value.
  const double smoke[4][2] = {{2.5, 0}, {0, 2.5}, {1, 1}, {3, 0}};
  const double alcohol[4][2] = {{1, 3}, {2, 0}, {3, 4}, {1, 1}};
  for (int i = 1; i <= 4; ++i) {
    for (int m = 1; m <= 2; ++m) {
      DataArrays.ChangingCovars(i, 1, m) = smoke[i - 1][m - 1];
      DataArrays.ChangingCovars(i, 2, m) = alcohol[i - 1][m - 1];
    }
  }
  SetChangingCovarMissing(3, 2, 2, true);
  DataArrays.ChangingCovars(3, 2, 2) = 0;
  TextFile out("describe.out");
  TextFile log("describe.log");
  out.Rewrite();
  log.Rewrite();
  PrepareData(spec, out);
  out.Close();
  out.Rewrite();
  DescribeInitialData(spec, out, log);
  out.Close();
  log.Close();

  const std::string text = ReadWholeFile("describe.out");
  EXPECT_EQ(text.rfind(JoinLines({"", "@1", "Initial data description.", "=========================", ""}), 0), 0u);
  const int j = NetworkObjectiveEffectCount(spec);
  const int b = BehaviorObjectiveEffectCount(spec);
  // smoke: down from 2 to 0 (actor 1) and from 3 to 0 (actor 4), up from 0 to 2
  // (actor 2). alcohol: down 2 (actor 2), up 2 (actor 1); actor 3 is missing at
  // the second wave and counts neither way.
  EXPECT_TRUE(Contains(text, JoinLines({"Change in dependent actor variables:",
                                    "Dependent actor variable 1: SMOKE (minimum  0, maximum  3)",
                                    " periods        down   up     steps",
                                    "  1  =>  2        5     2" + IntText(spec.BehaviorDistances[1][1], 9),
                                    "Dependent actor variable 2: ALCOHOL (minimum  0, maximum  3)",
                                    " periods        down   up     steps",
                                    "  1  =>  2        2     2" + IntText(spec.BehaviorDistances[2][1], 9), "",
                                    "For these variables, the standard initial behavioral tendency parameters are",
                                    "1: SMOKE       " + FixedText(spec.ObjectiveValues[j + 1], 8, 4),
                                    "2: ALCOHOL     " + FixedText(spec.ObjectiveValues[j + b + 1], 8, 4), ""})))
      << text;
  EXPECT_TRUE(EndsWith(text, "\r\n\r\n"));
  EXPECT_FALSE(Contains(text, "These standard initial parameters"));
}

TEST_F(Tavro01Test, ExampleProjectsAreInitialised) {
  struct Case {
    const char* name;
    int waves;
    const char* codes;
    const char* tie_counts;
  };
  const Case cases[] = {
      {"sampson", 3, "nonzero codes are 1,2,3; missing codes are .... (none).", "      55      57      56"},
      {"coleman", 2, "nonzero code is 1; missing codes are .... (none).", "     243     263"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CopyExample(c.name);
    Initialise({c.name});
    const std::string name = c.name;
    const std::string out = ReadWholeFile(name + ".out");
    EXPECT_TRUE(EndsWith(out, Success(name))) << out;
    for (int m = 1; m <= c.waves; ++m) {
      for (const char* extension : {".d", ".m", ".s"}) {
        EXPECT_TRUE(fs::exists(name + extension + "0" + std::to_string(m))) << extension << m;
      }
    }
    EXPECT_TRUE(fs::exists(name + ".MO"));
    EXPECT_TRUE(fs::exists(name + ".SI"));
    EXPECT_TRUE(Contains(out, c.codes)) << out;
    EXPECT_TRUE(Contains(out, "No missing data for observation 1"));
    EXPECT_TRUE(Contains(out, std::string("number of ties         ") + c.tie_counts + "\r\n")) << out;
    EXPECT_TRUE(Contains(out, "Standard values for initial parameter values"));
    const auto spec = ReadBack(name);
    EXPECT_TRUE(spec->ObjectiveIncluded[1]);
    EXPECT_TRUE(spec->ObjectiveIncluded[2]);
    EXPECT_EQ(spec->ObjectiveParameters[15], 6);
    DataArrays.reset();
  }
}

TEST_F(Tavro01Test, ProgramExitCodeTellsSuccessFromFatalError) {
  WriteSmallProject("small", false);
  EXPECT_EQ(RunProgram(TAVRO01_PROGRAM, "small"), 0) << ReadWholeFile("stderr.txt");
  EXPECT_TRUE(EndsWith(ReadWholeFile("small.out"), Success("small")));
  // A file that cannot be read has a code of its own.
  EXPECT_EQ(RunProgram(TAVRO01_PROGRAM, "absent"), 2);
  EXPECT_TRUE(Contains(ReadWholeFile("stderr.txt"),
                       "An error occurred: No basic information file. The program stops. Look in the output file."));
  EXPECT_FALSE(fs::exists("absent.MO"));
}

// A project that another program is writing, or whose model definition or
// simulation specification the user marked read-only, is refused by tavro01
// and tavro04 before anything is done: exit code 2, the project or the file
// named, every file of the project as it was (a read-only definition used to
// be replaced, also by the superuser).
TEST_F(Tavro01Test, AProjectInUseOrAReadOnlyFileIsRefusedBeforeAnything) {
  WriteSmallProject("small", false);
  ASSERT_EQ(RunProgram(TAVRO01_PROGRAM, "small"), 0) << ReadWholeFile("stderr.txt");
  const fs::perms read_only = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
  const struct {
    const char* refused;  // a file marked read-only; null: the project is held
    std::string reason;
  } cases[] = {
      {nullptr, "the project small is being written by another program (process " + std::to_string(getpid()) +
                    ") in this folder; nothing was done."},
      {"small.MO", "the file small.MO is marked read-only, and this program would replace it; nothing was done."},
      {"small.SI", "the file small.SI is marked read-only, and this program would replace it; nothing was done."},
  };
  for (const auto& c : cases) {
    for (const auto& [program, name] : {std::pair{std::string(TAVRO01_PROGRAM), "tavro01"},
                                        std::pair{Tavro04Program(), "tavro04"}}) {
      SCOPED_TRACE(std::string(name) + ", " + (c.refused != nullptr ? c.refused : "held"));
      std::vector<std::pair<std::string, std::string>> before;
      for (const char* file : {"small.MO", "small.SI", "small.out", "small.log"}) {
        before.emplace_back(file, ReadWholeFile(file));
      }
      std::string refusal;
      if (c.refused == nullptr) {
        ASSERT_TRUE(platform::HoldProject("small", refusal)) << refusal;
      } else {
        fs::permissions(c.refused, read_only);
      }
      EXPECT_EQ(RunProgram(program, "small"), 2) << ReadWholeFile("stderr.txt");
      EXPECT_EQ(ReadWholeFile("stderr.txt"), std::string(name) + ": " + c.reason +
                                                 (c.refused != nullptr ? std::string(" Make it writable (chmod u+w ") +
                                                                             c.refused + ") to let the program go on.\n"
                                                                       : " Start again when that program has ended.\n"));
      for (const auto& [file, text] : before) EXPECT_TRUE(ReadWholeFile(file) == text) << file << " was changed";
      if (c.refused == nullptr) {
        platform::ReleaseProject();
      } else {
        EXPECT_EQ(fs::status(c.refused).permissions(), read_only);
        fs::permissions(c.refused, fs::perms::owner_read | fs::perms::owner_write);
      }
    }
  }
}

// Values that a data file holds beyond those read are named on standard
// error as well as in the report; the project is made from those declared.
TEST_F(Tavro01Test, DataBeyondThoseReadAreNamedOnStandardError) {
  WriteSmallProject("small", false);
  WriteWholeFile("net2.dat", MatrixText(kSmallWave2) + "0 0 0 0 0 0\n");
  EXPECT_EQ(RunProgram(TAVRO01_PROGRAM, "small"), 0) << ReadWholeFile("stderr.txt");
  const std::string warning =
      "file net2.dat holds more than the 6 rows of 6 actors; its values from line 7 on are not read.";
  EXPECT_EQ(ReadWholeFile("stderr.txt"), "tavro01: warning: " + warning + "\n");
  const std::string out = ReadWholeFile("small.out");
  EXPECT_TRUE(Contains(out, "\r\nWarning: " + warning + "\r\n")) << out;
  EXPECT_TRUE(EndsWith(out, Success("small")));
}

// A run that does not complete the project's files fails where anyone can see
// it: exit code 1, the reason on standard error, and the earlier model
// definition and simulation specification left in place, without backups
// that would only repeat them.
TEST_F(Tavro01Test, RunsThatDoNotCompleteTheProjectExitNonZeroSayWhyAndLeaveTheFilesInPlace) {
  struct Case {
    const char* title;
    std::function<std::string()> basic_information;
    std::string reason;   // on standard error
  };
  const std::string no_section = "tavro01: A TAVRO 2 section cannot be read from basic information file p.IN.\n";
  const std::vector<Case> cases = {
      {"empty file", [] { return std::string(); }, no_section},
      {"no section", [] { return std::string("2\n6\n1\n0\n"); }, no_section},
      {"ends before the network files that section 1 announces",
       [] {
         const std::string text = SmallProject(false).Text();
         return text.substr(0, text.find("@2"));
       },
       no_section},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    fs::remove("p.MO.bak");
    fs::remove("p.SI.bak");
    WriteWholeFile("p.MO", "earlier model definition\r\n");
    WriteWholeFile("p.SI", "earlier simulation specification\r\n");
    WriteWholeFile("p.IN", c.basic_information());
    EXPECT_EQ(RunProgram(TAVRO01_PROGRAM, "p"), 1);
    EXPECT_TRUE(Contains(ReadWholeFile("stderr.txt"), c.reason)) << ReadWholeFile("stderr.txt");
    EXPECT_FALSE(fs::exists("p.MO.bak"));
    EXPECT_FALSE(fs::exists("p.SI.bak"));
    EXPECT_EQ(ReadWholeFile("p.MO"), "earlier model definition\r\n");
    EXPECT_EQ(ReadWholeFile("p.SI"), "earlier simulation specification\r\n");
    const std::string out = ReadWholeFile("p.out");
    EXPECT_FALSE(Contains(out, "executed succesfully")) << out;
    EXPECT_FALSE(Contains(out, "p.MO.bak")) << out;
    EXPECT_FALSE(Contains(out, "p.SI.bak")) << out;
    EXPECT_TRUE(Contains(out, "The model definition and simulation specification of the project were not changed."))
        << out;
  }
}

// A failed run's report takes the place of the project's report only after
// a copy of the earlier one (estimation reports appended to it) is kept, and
// standard error names the copy; a second failure keeps that copy, not the
// first failure's report. A run that succeeds makes no copy.
TEST_F(Tavro01Test, AFailedRunKeepsTheEarlierReportWholeAndNamesItsCopy) {
  const std::string earlier = "report of tavro01\r\nNew analysis started.\r\nestimation report\r\n";
  WriteWholeFile("p.out", earlier);
  WriteWholeFile("p.IN", "");
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    EXPECT_EQ(RunProgram(TAVRO01_PROGRAM, "p"), 1);
    EXPECT_EQ(ReadWholeFile("p.out.bak"), earlier);
    EXPECT_TRUE(Contains(ReadWholeFile("stderr.txt"), "tavro01: the report of the earlier runs is kept in p.out.bak.\n"))
        << ReadWholeFile("stderr.txt");
    const std::string out = ReadWholeFile("p.out");
    EXPECT_TRUE(Contains(out, "The report of the earlier runs is kept in file p.out.bak.\r\n")) << out;
    EXPECT_FALSE(Contains(out, "estimation report")) << out;
  }
  fs::remove("p.out.bak");
  WriteSmallProject("p", false);
  EXPECT_EQ(RunProgram(TAVRO01_PROGRAM, "p"), 0) << ReadWholeFile("stderr.txt");
  EXPECT_FALSE(fs::exists("p.out.bak"));
  EXPECT_FALSE(Contains(ReadWholeFile("stderr.txt"), "kept in")) << ReadWholeFile("stderr.txt");
}

// A run that fails after it has written the new files (here the check, which
// reads them back under the empty name given) keeps the earlier ones as
// backups too, and fails.
TEST_F(Tavro01Test, AFailureAfterTheFilesWereWrittenKeepsTheBackups) {
  WriteSmallProject("tavro", false);
  WriteWholeFile("tavro.MO", "earlier model definition\r\n");
  WriteWholeFile("tavro.SI", "earlier simulation specification\r\n");
  DataArrays.reset();
  ProjectGlobals.reset();
  const char* argv[] = {"tavro01"};
  platform::SetCommandLine(1, argv);
  std::string failure;
  EXPECT_FALSE(RunProjectInitialisation(&failure));
  EXPECT_EQ(failure, "Model definition file not found: <.MO> does not exist.");
  EXPECT_NE(ReadWholeFile("tavro.MO"), "earlier model definition\r\n");
  EXPECT_EQ(ReadWholeFile("tavro.MO.bak"), "earlier model definition\r\n");
  EXPECT_EQ(ReadWholeFile("tavro.SI.bak"), "earlier simulation specification\r\n");
  EXPECT_TRUE(Contains(ReadWholeFile("tavro.out"),
                       "The model definition of the previous initialisation is kept in file tavro.MO.bak."));
}

// With one observation the file of composition change is ignored: the
// project is initialised and its files read back without it.
TEST_F(Tavro01Test, OneObservationWithAFileOfCompositionChangeIsInitialised) {
  BasicInformation info = SmallProject(false);
  info.network_files = {"net1.dat"};
  info.composition_change = 1;
  info.composition_section = "comp.dat\n";
  WriteWholeFile("p.IN", info.Text());
  EXPECT_EQ(RunProgram(TAVRO01_PROGRAM, "p"), 0) << ReadWholeFile("stderr.txt");
  const std::string out = ReadWholeFile("p.out");
  EXPECT_TRUE(Contains(out, "the file with times of composition change is ignored.")) << out;
  EXPECT_TRUE(EndsWith(out, Success("p"))) << out;
  EXPECT_TRUE(Contains(ReadWholeFile("p.MO"),
                       "\r\n0 [flag indicating presence of file with composition change directives]\r\n"));
}

TEST_F(Tavro01Test, WithoutAProjectNameTheProgramPrintsItsUsage) {
  WriteSmallProject("tavro", false);
  for (const char* arguments : {"", "''"}) {
    SCOPED_TRACE(arguments);
    EXPECT_EQ(RunProgram(TAVRO01_PROGRAM, arguments), 64);
    EXPECT_EQ(ReadWholeFile("stderr.txt"), "Usage: tavro01 <project>\n");
    EXPECT_FALSE(fs::exists("tavro.out"));
    EXPECT_FALSE(fs::exists("tavro.MO"));
  }
}

// Every fatal error of the reading: its lines in the primary output, its
// message, exit code 1, no final line, and the earlier model definition and
// simulation specification kept.
TEST_F(Tavro01Test, FatalErrorsStopCleanlyAndKeepTheEarlierModel) {
  struct Case {
    const char* title;
    std::function<void(BasicInformation&)> change;
    std::vector<std::string> out_lines;
    std::string stop;  // names the file, and its line where the program knows it
    // 2 for a file that cannot be read, 1 for what the files hold.
    int code = 1;
  };
  const std::vector<Case> cases = {
      {"no basic information file", nullptr,
       {"Basic information file with name <<p.IN>> cannot be opened."}, "No basic information file.", 2},
      {"too few actors", [](BasicInformation& b) { b.actors = 2; },
       {"Only 2 actors; this makes no sense - try another tool for data analysis."}, "Error in p.IN, line 3: Not enough actors."},
      {"too many actors", [](BasicInformation& b) { b.actors = 901; },
       {"The number of actors is larger than constant nmax defined in unit EIGHT."}, "Error in p.IN, line 3: Too many actors."},
      {"too many observations", [](BasicInformation& b) { b.waves = 100; },
       {"100 observations is not implemented in ReadPDefinition."}, "Error in p.IN, line 2: Too many observations."},
      {"data file that does not exist", [](BasicInformation& b) { b.network_files[1] = "absent.dat"; },
       {"There is no file in the current directory with name absent.dat."}, "Data file absent.dat is not found.", 2},
      {"a network of more actors than declared", [](BasicInformation& b) { b.actors = 5; },
       {"File net1.dat holds 36 values, more than the 5 x 5 = 25 of 5 actors.",
        "Line 1 of file net1.dat holds 6 values instead of 5, one for each actor."},
       "File net1.dat does not fit 5 actors: line 1 holds 6 values."},
      {"duplicate codes", [](BasicInformation& b) { b.nonzero_codes = "1 3"; b.missing_codes = "3"; },
       {"nonzero codes are 1,3; missing code is 3.", "Code 3 is given as a nonzero and also as a missing code.",
        "This is meaningless."},
       "Error in p.IN, line 14: Duplicate use of codes."},
      {"too many codes", [](BasicInformation& b) { b.nonzero_codes = "1 2 3 4 5 6 7 8 9 10 11"; },
       {"File net1.dat contains observation moment 1.",
        "Too many codes of kind nonzero in this file (maximum is onemax = 10)."},
       "Error in p.IN, line 13: Too many codes in .IN file."},
      {"matrix that ends early",
       [](BasicInformation&) {
         Matrix short_wave = kSmallWave2;
         short_wave.pop_back();
         WriteWholeFile("net2.dat", MatrixText(short_wave));
       },
       {"IOResult = 0", "Problems with reading file net2.dat starting at element (6, 1) .",
        "(This may have to do with the number of actors, given as 6.)", "File net2.dat: its values end on line 5."},
       "Problems reading file net2.dat: its values end on line 5."},
      {"constant behaviour variable",
       [](BasicInformation& b) {
         WriteWholeFile("drink.dat", "2 2\n2 2\n2 2\n2 2\n2 2\n2 2\n");
         b.behavior_variables = 1;
         b.behavior_section = "drink.dat\n9\ndrink\n";
       },
       {"Minimum and maximum rounded values are 2 and 2.", "Dependent actor variables must not be constant."},
       "Error in drink.dat: Incorrect dependent actor variable."},
      {"dyadic value out of range",
       [](BasicInformation& b) {
         WriteWholeFile("dist.dat", "0 1 2 3 4 5\n1 0 256 1 1 1\n1 1 0 1 1 1\n1 1 1 0 1 1\n1 1 1 1 0 1\n1 1 1 1 1 0\n");
         b.dyadic_covariates = 1;
         b.dyadic_section = "dist.dat\n\ndistance\n";
       },
       {"Value 3 on line 2 of file dist.dat has value 256.",
        "However, for dyadic covariates only integer values from 0 to 255 are allowed.",
        "Please use another dyadic covariate file!"},
       "Error in dist.dat, line 2: Wrong value for dyadic covariate"},
      {"composition times out of order",
       [](BasicInformation& b) {
         WriteWholeFile("comp.dat", "0 0 2 1\n2 0.5 1 0.5\n0 0 2 1\n0 0 2 1\n0 0 2 1\n0 0 2 1\n");
         b.composition_change = 1;
         b.composition_section = "comp.dat\n";
       },
       {"Actor 2 leaves the network at time 1.50, before joining it at time 2.50.", "This is not allowed.",
        "Please use another file with times of composition change."},
       "Error in comp.dat: Wrong values for times of composition change: Actor 2 leaves the network at time 1.50, "
       "before joining it at time 2.50."},
      // Of an actor's several faults, the stop gives the first.
      {"actor that joins and leaves in one period",
       [](BasicInformation& b) {
         WriteWholeFile("comp.dat", "1 0.5 1 0.8\n0 0 2 1\n0 0 2 1\n0 0 2 1\n0 0 2 1\n0 0 3 1\n");
         b.composition_change = 1;
         b.composition_section = "comp.dat\n";
       },
       {"Actor 1 joins and leaves in the same period (period 1).", "This is not allowed.",
        "Please use another file with times of composition change."},
       "Error in comp.dat: Wrong values for times of composition change: Actor 1 joins and leaves in the same "
       "period (period 1)."},
      {"actor that leaves in a period that does not exist",
       [](BasicInformation& b) {
         WriteWholeFile("comp.dat", "0 0 2 1\n0 0 2 1\n0 0 2 1\n0 0 5 1.5\n0 0 2 1\n0 0 2 1\n");
         b.composition_change = 1;
         b.composition_section = "comp.dat\n";
       },
       {"Actor 4 in file comp.dat wants to leave in period 5.",
        "This is not an existing period; periods range from 0 to 2.",
        "Actor 4 in file comp.dat wants to leave at time 1.50."},
       "Wrong values for times of composition change: Actor 4 in file comp.dat wants to leave in period 5."},
      {"actor file shorter than the actors",
       [](BasicInformation&) { WriteWholeFile("age.dat", "12\n14\n9\n"); },
       {"Unexpected end of file age.dat after line 4, variable 1, each line giving 1 variables."},
       "Unexpected end of file age.dat"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    fs::remove("p.IN");
    fs::remove("p.MO.bak");
    fs::remove("p.SI.bak");
    WriteWholeFile("p.MO", "earlier model definition\r\n");
    WriteWholeFile("p.SI", "earlier simulation specification\r\n");
    BasicInformation info = SmallProject(false);
    if (c.change) {
      c.change(info);
      WriteWholeFile("p.IN", info.Text());
    }
    EXPECT_EQ(RunProgram(TAVRO01_PROGRAM, "p"), c.code) << ReadWholeFile("stderr.txt");
    const std::string said = ReadWholeFile("stderr.txt");
    EXPECT_TRUE(Contains(said, "An error occurred: " + c.stop + " The program stops. Look in the output file.\n"))
        << said;
    // Said once: the program does not repeat its stop's message.
    EXPECT_FALSE(Contains(said, "tavro01: " + c.stop)) << said;
    const std::string out = ReadWholeFile("p.out");
    std::string block;
    for (const auto& line : c.out_lines) block += line + "\r\n";
    EXPECT_TRUE(Contains(out, block)) << out;
    EXPECT_TRUE(Contains(out, JoinLines({c.stop, "This is an error.", "Program terminated."}))) << out;
    EXPECT_FALSE(Contains(out, "Initialisation of project"));
    EXPECT_EQ(ReadWholeFile("p.MO"), "earlier model definition\r\n");
    EXPECT_EQ(ReadWholeFile("p.SI"), "earlier simulation specification\r\n");
    EXPECT_FALSE(fs::exists("p.MO.bak"));
    EXPECT_FALSE(fs::exists("p.SI.bak"));
    // The earlier report's copy, where there was one, is named after the
    // word on the files left as they were.
    const std::string unchanged =
        "The model definition and simulation specification of the project were not changed.\r\n";
    EXPECT_TRUE(EndsWith(out, unchanged + "\r\n") ||
                EndsWith(out, unchanged + "The report of the earlier runs is kept in file p.out.bak.\r\n\r\n"))
        << out;
  }
}

TEST_F(Tavro01Test, InitialisedExampleIsConsistentForTavro04) {
  CopyExample("sampson");
  ASSERT_EQ(RunProgram(TAVRO01_PROGRAM, "sampson"), 0) << ReadWholeFile("stderr.txt");
  const std::string mo = ReadWholeFile("sampson.MO");
  const std::string si = ReadWholeFile("sampson.SI");
  // The model definition as initialised is already revised: neither the
  // first run of tavro04 nor a second one changes a byte.
  const std::string program = Tavro04Program();
  ASSERT_TRUE(fs::exists(program)) << program;
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    ASSERT_EQ(RunProgram(program, "sampson"), 0) << ReadWholeFile("stderr.txt");
    EXPECT_EQ(ReadWholeFile("sampson.MO"), mo);
    EXPECT_EQ(ReadWholeFile("sampson.SI"), si);
  }
}

}  // namespace
}  // namespace malvexa
