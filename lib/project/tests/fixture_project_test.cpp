// The fixture project written by the project's own writers and attached in
// one call, as every model program opens a project.
#include "lib/project/test_support/fixture_project.h"

#include <gtest/gtest.h>

#include <cmath>

#include "lib/project/network_data_description.h"
#include "lib/project/project_attach.h"
#include "lib/project/project_files.h"
#include "platform/test_support/temp_dir.h"

namespace malvexa {
namespace {

class FixtureProjectTest : public ::testing::Test {
 protected:
  void TearDown() override {
    DataArrays.reset();
    ProjectGlobals.reset();
  }
  ModelSpecification Attach() {
    ModelSpecification spec;
    bool error = true;
    AttachProject(spec, "fixture", error, out_, log_, true, true);
    EXPECT_FALSE(error);
    return spec;
  }
  testing::TempDir dir_;
  TextFile out_, log_;
};

struct ObservedCopy {
  std::vector<int> ties, missing, structural;
  std::vector<double> covariates;
};

ObservedCopy CopyOfTheData(const ModelSpecification& spec) {
  ObservedCopy copy;
  const int n = spec.NumberOfActors;
  for (int m = 1; m <= spec.NumberOfWaves; ++m)
    for (int i = 1; i <= n; ++i)
      for (int j = 1; j <= n; ++j) {
        copy.ties.push_back(ObservedTieValue(i, j, m));
        copy.missing.push_back(TieMissing(i, j, m));
        copy.structural.push_back(TieStructural(i, j, m));
      }
  for (int i = 1; i <= n; ++i) {
    copy.covariates.push_back(DataArrays.ConstCovars(i, 1));
    for (int m = 1; m <= spec.NumberOfWaves; ++m) {
      copy.covariates.push_back(DataArrays.ChangingCovars(i, 1, m));
      copy.covariates.push_back(ChangingCovarMissing(i, 1, m));
    }
    for (int m = 1; m < spec.NumberOfWaves; ++m) copy.covariates.push_back(DataArrays.ChangingCovars(i, 2, m));
    for (int j = 1; j <= n; ++j) copy.covariates.push_back(DataArrays.ConstDyads(i, j, 1));
  }
  return copy;
}

TEST_F(FixtureProjectTest, AttachReadsBackWhatTheWritersWrote) {
  const ModelSpecification written = testing::WriteFixtureProject();
  const ObservedCopy before = CopyOfTheData(written);
  DataArrays.reset();
  const ModelSpecification spec = Attach();
  EXPECT_EQ(spec.NumberOfActors, 6);
  EXPECT_EQ(spec.NumberOfWaves, 3);
  EXPECT_EQ(spec.VariableNames[2], "drinking");
  EXPECT_EQ(spec.DyadicNames[1], "distance");
  EXPECT_EQ(spec.ObjectiveIncluded, written.ObjectiveIncluded);
  EXPECT_EQ(spec.RandomSeed, 1234);
  const ObservedCopy after = CopyOfTheData(spec);
  EXPECT_EQ(after.ties, before.ties);
  EXPECT_EQ(after.missing, before.missing);
  EXPECT_EQ(after.structural, before.structural);
  EXPECT_EQ(after.covariates, before.covariates);
  EXPECT_TRUE(TieMissing(3, 4, 2));
  EXPECT_TRUE(TieStructural(5, 3, 2));
  EXPECT_TRUE(spec.StructuralWave[2]);
  EXPECT_FALSE(spec.StructuralWave[1]);
  out_.Close();
  log_.Close();
  const std::string log = testing::ReadWholeFile("fixture.log");
  EXPECT_NE(log.find("File fixture.MO was read."), std::string::npos);
  EXPECT_NE(log.find("File fixture.SI was read."), std::string::npos);
  EXPECT_NE(log.find("Reading file fixture.d03"), std::string::npos);
}

TEST_F(FixtureProjectTest, StartingValuesOfTheDataDescription) {
  testing::WriteFixtureProject();
  ModelSpecification spec = Attach();
  // Counted by hand from the fixture. Period 1: (3,4) is missing at wave 2,
  // so 29 pairs are observed at both ends; 5->6 ends, 3->1 and 5->4 begin.
  // Period 2: again 29 pairs; 2->1 and 6->1 end, 6->5 and 1->6 begin.
  EXPECT_EQ(spec.NetworkDistances[1][1], 3);
  EXPECT_EQ(spec.NetworkDistances[1][2], 4);
  NetworkDataDescription(spec, spec.RateValues, spec.ObjectiveValues, false, out_);
  const double n = 6;
  EXPECT_NEAR(spec.RateValues[1], std::log((2 * 3 + 0.2) * n / 30), 1e-12);
  EXPECT_NEAR(spec.RateValues[2], std::log((2 * 4 + 0.2) * n / 30), 1e-12);
  // Tie transitions (T00, T01, T10, T11): period 1 (21, 2, 1, 5), period 2 (20, 2, 2, 5).
  const double est1 = 0.5 * std::log((2.0 / 23) / (5.0 / 6));
  const double est2 = 0.5 * std::log((2.0 / 22) / (5.0 / 7));
  const double weight1 = 4 / ((21.0 / 23) / 2 + (5.0 / 6) / 1);
  const double weight2 = 4 / ((20.0 / 22) / 2 + (5.0 / 7) / 2);
  EXPECT_NEAR(spec.ObjectiveValues[1], (est1 * weight1 + est2 * weight2) / (weight1 + weight2), 1e-12);
  // The behaviour variable has three values (1..3). Period 1: actor 1 stays
  // low, actor 5 goes up, actor 4 stays high; counters start at 1. Period 2:
  // actor 1 goes up, actor 3 stays high (actor 4 is missing at wave 3), and
  // the rate 2/3 + 1/3 is lowered to 0.9.
  const int behavior_rates = NetworkRateEffectCount(spec);
  EXPECT_NEAR(spec.RateValues[behavior_rates + 1], std::log(-std::log(1 - (2.0 / 4 + 1.0 / 3))), 1e-12);
  EXPECT_NEAR(spec.RateValues[behavior_rates + 2], std::log(-std::log(1 - 0.9)), 1e-12);
  // Summed: up 4, stay low 3, down 2, stay high 4.
  EXPECT_NEAR(spec.ObjectiveValues[NetworkObjectiveEffectCount(spec) + 1], std::log(6.0 * 4 / (7.0 * 2)), 1e-12);
}

TEST_F(FixtureProjectTest, DensityAndReciprocityOfTheFirstWaveAlone) {
  ModelSpecification spec = testing::FixtureSpecification();
  spec.NumberOfWaves = 1;
  out_.Assign("one.out");
  out_.Rewrite();
  PrepareData(spec, out_);
  NetworkDataDescription(spec, spec.RateValues, spec.ObjectiveValues, false, out_);
  // Wave 1: one mutual dyad (1,2), five asymmetric, nine null.
  EXPECT_NEAR(spec.ObjectiveValues[1], std::log(5.0 / 18), 1e-12);
  EXPECT_NEAR(spec.ObjectiveValues[2], std::log(4.0 * 1 * 9 / 25), 1e-12);
}

}  // namespace
}  // namespace malvexa
