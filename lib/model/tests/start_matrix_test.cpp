/*
 * Checks how a start matrix is chosen and read, how vertex parameters are initialised, updated,
 * averaged and printed, and how the pseudo-deviance is summed. Each test builds a small project,
 * sets observed or current ties, calls one or more model functions and compares specification
 * fields or report text with values worked out by hand. Ties are set without passing the
 * specification, so they sit in state shared between projects, and tests that build several
 * projects in a loop reset DataArrays after each pass. Actor indices start at 1 throughout, which
 * leaves element 0 of the expected arrays as padding.
 */
#include "lib/model/start_matrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "lib/model/tests/model_test_support.h"
#include "lib/project/project_attach.h"
#include "platform/test_support/temp_dir.h"

namespace malvexa {
namespace {

class StartMatrixTest : public testing::ModelCoreTest {
 protected:
  StartMatrixTest() : ModelCoreTest("sm") {}

  // n actors observed once, with the given ties (sender, receiver).
  ModelSpecification Project(int n, const std::vector<std::pair<int, int>>& ties) {
    ModelSpecification spec = testing::NewProject("sm", n, 1);
    for (const auto& [i, j] : ties) SetObservedTie(i, j, 1, true);
    return spec;
  }

  // Closes the output before reading it back, so that buffered text has reached the file. A test
  // that writes more afterwards must call out_.Rewrite() first.
  std::string Report() {
    out_.Close();
    return testing::ReadWholeFile("sm.out");
  }

  // Shifts the 1-based StartMatrix to a 0-based nested vector and turns every nonzero cell into 1,
  // so a test compares the presence of ties, not stored values.
  static std::vector<std::vector<int>> Matrix(const ModelSpecification& spec) {
    std::vector<std::vector<int>> m;
    for (int i = 1; i <= spec.NumberOfActors; ++i) {
      std::vector<int> row;
      for (int j = 1; j <= spec.NumberOfActors; ++j) row.push_back(spec.StartMatrix[i][j] ? 1 : 0);
      m.push_back(row);
    }
    return m;
  }
};

// ----- Start matrix -----

TEST_F(StartMatrixTest, Code1TakesTheObservationWithoutItsDiagonal) {
  // The self-tie {2, 2} is planted so that the expected zero at row 2, column 2 shows the diagonal
  // being cleared.
  ModelSpecification spec = Project(3, {{1, 2}, {3, 1}, {2, 2}});
  // A file that is there is not read with code 1.
  testing::WriteWholeFile("sm.sid", "1 1 1\n1 1 1\n1 1 1\n");
  ReadStartMatrix(spec, out_, 1);
  EXPECT_TRUE(spec.UseStartMat);
  EXPECT_EQ(Matrix(spec), (std::vector<std::vector<int>>{{0, 1, 0}, {0, 0, 0}, {1, 0, 0}}));
  EXPECT_EQ(Report(), "");
}

TEST_F(StartMatrixTest, Code2ReadsTheSidFileWhateverItsLines) {
  ModelSpecification spec = Project(3, {{1, 2}});
  // 5 and 2 are ties, -1 and 0 none; the 1s on the diagonal are ignored.
  testing::WriteWholeFile("sm.sid", "1 5\r\n-1\r\n0   1 0 1\r\n 2 0 0\r\n");
  // Values are taken in row order across line breaks: 1 5 -1, then 0 1 0, then 1 2 0. Row 3 thus
  // gets ties to actors 1 and 2. The tenth value, a final 0, is surplus and causes no message.
  ReadStartMatrix(spec, out_, 2);
  EXPECT_EQ(Matrix(spec), (std::vector<std::vector<int>>{{0, 1, 0}, {0, 0, 0}, {1, 1, 0}}));
  EXPECT_EQ(Report(), "");
}

TEST_F(StartMatrixTest, Code2WithoutTheFileReportsItAndTakesTheObservation) {
  ModelSpecification spec = Project(3, {{2, 3}});
  // No sm.sid was written. The fallback still leaves UseStartMat set, so a missing file costs a
  // message, not the start matrix.
  ReadStartMatrix(spec, out_, 2);
  EXPECT_TRUE(spec.UseStartMat);
  EXPECT_EQ(Matrix(spec), (std::vector<std::vector<int>>{{0, 0, 0}, {0, 0, 1}, {0, 0, 0}}));
  EXPECT_EQ(Report(),
            "The code was given for reading a start matrix from file sm.sid, but this file was not found.\r\n");
}

TEST_F(StartMatrixTest, AShortOrUnreadableSidFileIsAnErrorNamingFileAndLine) {
  const struct {
    const char* content;
    int line;
  } cases[] = {{"0 1 0\n0 0 1\n0 1\n", 4}, {"0 1 0\n0 x 1\n0 1 0\n", 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    ModelSpecification spec = Project(3, {});
    testing::WriteWholeFile("sm.sid", c.content);
    try {
      ReadStartMatrix(spec, out_, 2);
      ADD_FAILURE() << "no error";
    } catch (const platform::IoError& e) {
      EXPECT_NE(e.file().find("sm.sid"), std::string::npos);
      EXPECT_EQ(e.line(), c.line);
    }
    DataArrays.reset();
  }
}

// ----- Vertex parameters -----

TEST_F(StartMatrixTest, StepFactorsFollowTheObservedDegrees) {
  // Five actors: actor 1 sends to all others (out-degree n - 1), actor 5 to
  // none; both get 0.1.
  ModelSpecification spec = Project(5, {{1, 2}, {1, 3}, {1, 4}, {1, 5}, {2, 3}, {2, 4}, {3, 1}, {4, 5}});
  // For degree d the expected step is n(n - 1) / (d(n - 1 - d)): with n = 5 and d = 1 that is 20 /
  // 3. At d = 0 or d = 4 the divisor would be zero, so the fixed 0.1 stands in.
  InitialiseVertexParameters(spec);
  const struct {
    int actor;
    double out_degree, in_degree, out_step, in_step;
  } cases[] = {
      {1, 4, 1, 0.1, 5.0 * 4 / (1 * 3)},
      {2, 2, 1, 5.0 * 4 / (2 * 2), 5.0 * 4 / (1 * 3)},
      {3, 1, 2, 5.0 * 4 / (1 * 3), 5.0 * 4 / (2 * 2)},
      {4, 1, 2, 5.0 * 4 / (1 * 3), 5.0 * 4 / (2 * 2)},
      {5, 0, 2, 0.1, 5.0 * 4 / (2 * 2)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.actor);
    EXPECT_EQ(spec.ObservedOutDegrees[c.actor], c.out_degree);
    EXPECT_EQ(spec.ObservedInDegrees[c.actor], c.in_degree);
    EXPECT_DOUBLE_EQ(spec.OutVertexSteps[c.actor], c.out_step);
    EXPECT_DOUBLE_EQ(spec.InVertexSteps[c.actor], c.in_step);
  }
  // n - 2 is the largest degree below n - 1.5.
  ModelSpecification three = Project(5, {{1, 2}, {1, 3}, {1, 4}});
  InitialiseVertexParameters(three);
  EXPECT_DOUBLE_EQ(three.OutVertexSteps[1], 5.0 * 4 / (3 * 1));
}

TEST_F(StartMatrixTest, CentringGivesBothKindsTheSameMean) {
  ModelSpecification spec = Project(2, {});
  spec.OutVertexParameters[1] = 1.5;
  spec.OutVertexParameters[2] = 0.5;
  spec.InVertexParameters[1] = -1.0;
  spec.InVertexParameters[2] = 1.0;
  // The means are 1 for the out-parameters and 0 for the in-parameters. Both move to 0.5, one kind
  // down by 0.5 and the other up by 0.5, so every sum of an out- and an in-parameter stays the
  // same: 1.5 - 1.0 equals 1.0 - 0.5.
  InitialiseVertexParameters(spec);
  EXPECT_DOUBLE_EQ(spec.OutVertexParameters[1], 1.0);
  EXPECT_DOUBLE_EQ(spec.OutVertexParameters[2], 0.0);
  EXPECT_DOUBLE_EQ(spec.InVertexParameters[1], -0.5);
  EXPECT_DOUBLE_EQ(spec.InVertexParameters[2], 1.5);
}

TEST_F(StartMatrixTest, StandardStartingValuesComeFromTheDegrees) {
  // Either flag alone must trigger the standard values. The second pass relies on VertexParNew,
  // which the call clears.
  for (const bool standard : {true, false}) {
    ModelSpecification spec = Project(4, {{1, 2}, {1, 3}, {1, 4}, {2, 1}});
    spec.InitialStandard = standard;
    spec.VertexParNew = !standard;
    // A preset that has to be overwritten; if it survived, the expected values below would not
    // hold.
    spec.OutVertexParameters[1] = 7.0;
    InitialiseVertexParameters(spec);
    EXPECT_FALSE(spec.VertexParNew);
    // Out-degrees 3, 1, 0, 0 give 2 (2d - 3) / 3: 2, -2/3, -2, -2 (mean -2/3);
    // in-degrees 1, 1, 1, 1 give -2/3 each: the means agree already.
    const double out[] = {0, 2.0, -2.0 / 3, -2.0, -2.0};
    for (int i = 1; i <= 4; ++i) {
      EXPECT_DOUBLE_EQ(spec.OutVertexParameters[i], out[i]) << i;
      EXPECT_DOUBLE_EQ(spec.InVertexParameters[i], -2.0 / 3) << i;
    }
    DataArrays.reset();
  }
}

TEST_F(StartMatrixTest, AnUpdateMovesTowardsTheObservedDegreesWithinBounds) {
  ModelSpecification spec = Project(4, {{1, 2}, {1, 3}, {2, 3}});
  InitialiseVertexParameters(spec);
  const double out_step_1 = spec.OutVertexSteps[1];
  // Initialising also sets the parameters, so they are zeroed here to give the update a known
  // start while the step factors stay.
  spec.OutVertexParameters = {};
  spec.InVertexParameters = {};
  spec.InVertexParameters[3] = 89.5;
  // Saving seeds the sums with the present values, so it has to follow the assignment of 89.5; the
  // sum checked below is that value plus the bounded result.
  SaveVertexParameters(spec);
  // Current degrees: actor 1 sends 3 (observed 2), actor 3 receives 1
  // (observed 2), actor 4 has an impossible out-degree.
  spec.OutDegree[1] = 3;
  spec.OutDegree[2] = 1;
  spec.InDegree[2] = 1;
  spec.InDegree[3] = 1;
  spec.OutDegree[4] = -2;
  // Each parameter moves by 0.5 * step * (observed - current degree). Actor 1 has step 12 / (2 *
  // 1) = 6 and one tie too many, so it moves by -3. Actor 2 already matches and stays at 0. The
  // negative degree of actor 4 is reported but still used: 0 - (-2) = 2.
  UpdateVertexParameters(spec, out_, 0.5);
  EXPECT_DOUBLE_EQ(spec.OutVertexParameters[1], -0.5 * out_step_1);
  EXPECT_EQ(spec.OutVertexParameters[2], 0.0);
  EXPECT_EQ(spec.InVertexParameters[3], 90.0);  // 89.5 + 0.5 * 7.5 * 1 is cut to 90
  EXPECT_EQ(spec.OutVertexParameters[4], 0.5 * 0.1 * 2);
  EXPECT_DOUBLE_EQ(spec.OutVertexSums[1], -0.5 * out_step_1);
  EXPECT_EQ(spec.InVertexSums[3], 89.5 + 90.0);
  EXPECT_EQ(Report(), "warning: outd[4]      -2 !!!!!!!!!!!!!!!\r\n");

  out_.Rewrite();
  // Actor 2's degrees still agree, so the correction is zero and the bound alone changes this
  // value.
  spec.OutVertexParameters[2] = -200;  // a large negative value is cut as well
  UpdateVertexParameters(spec, out_, 0.5);
  EXPECT_EQ(spec.OutVertexParameters[2], -90.0);
}

TEST_F(StartMatrixTest, AveragingCountsTheSavedValueAsOneTerm) {
  ModelSpecification spec = Project(2, {});
  spec.OutVertexParameters[1] = 1.0;
  spec.InVertexParameters[2] = -3.0;
  SaveVertexParameters(spec);
  spec.OutVertexSums[1] += 2.0 + 3.0;
  spec.InVertexSums[2] += -1.0 + -2.0;
  // The divisor is the number of updates plus one for the saved value: (1 + 2 + 3) / 3 = 2 and (-3
  // - 1 - 2) / 3 = -2.
  AverageVertexParameters(spec, 2);
  EXPECT_DOUBLE_EQ(spec.OutVertexParameters[1], 2.0);
  EXPECT_DOUBLE_EQ(spec.InVertexParameters[2], -2.0);
}

TEST_F(StartMatrixTest, TheReportHoldsTenValuesToALine) {
  // The sizes lie below, at and above one full line; with exactly ten values no empty line may
  // follow.
  const struct {
    int n;
    std::string out_lines;
  } cases[] = {
      {9, "   1.000   2.000   3.000   4.000   5.000   6.000   7.000   8.000   9.000\r\n"},
      {10, "   1.000   2.000   3.000   4.000   5.000   6.000   7.000   8.000   9.000  10.000\r\n"},
      {12,
       "   1.000   2.000   3.000   4.000   5.000   6.000   7.000   8.000   9.000  10.000\r\n"
       "  11.000  12.000\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.n);
    ModelSpecification spec = Project(c.n, {});
    for (int i = 1; i <= c.n; ++i) {
      spec.OutVertexParameters[i] = i;
      spec.InVertexParameters[i] = -0.25 * i;
    }
    // Report() closed the output in the previous pass, so it is reopened empty for this one.
    out_.Rewrite();
    WriteVertexParameters(spec, out_);
    std::string in_lines;
    for (int i = 1; i <= c.n; ++i) {
      char value[16];
      std::snprintf(value, sizeof value, " %7.3f", -0.25 * i);
      in_lines += value;
      // One condition covers both a full line and the last value, so n = 10 gets a single line
      // break.
      if (i % 10 == 0 || i == c.n) in_lines += "\r\n";
    }
    EXPECT_EQ(Report(), "Incidental vertex parameters :\r\nfor outdegrees :\r\n" + c.out_lines +
                            "for in-degrees :\r\n" + in_lines + "\r\n");
    DataArrays.reset();
  }
}

// ----- Pseudo-deviance -----

TEST_F(StartMatrixTest, ThePseudoDevianceSumsOverThePairsOfTheCurrentNetwork) {
  const double out[] = {0, 0.1, 0.2, 0.3};
  const double in[] = {0, -0.1, 0.0, 0.1};
  // This is -2 ln of the logistic probability of a pair being absent when a tie contributes c;
  // passing -c gives the same for a present tie.
  const auto term = [](double c) { return 2 * std::log(1 + std::exp(c)); };
  for (const bool symmetric : {false, true}) {
    SCOPED_TRACE(symmetric ? "symmetric" : "directed");
    ModelSpecification spec = Project(3, {});
    spec.Symmetric = symmetric;
    spec.ObjectiveIncluded[1] = true;  // number of arcs (edges)
    spec.VertexPar = true;
    for (int i = 1; i <= 3; ++i) {
      spec.OutVertexParameters[i] = out[i];
      spec.InVertexParameters[i] = in[i];
    }
    SetCurrentTie(1, 2, true);
    if (symmetric) SetCurrentTie(2, 1, true);
    TPVector theta;
    theta[1] = 0.5;
    // Starts as true so that the check below proves the call clears it.
    bool error = true;
    const double deviance = PseudoDeviance(spec, theta, error, out_, out_);
    EXPECT_FALSE(error);
    EXPECT_EQ(spec.ObjectiveValues[1], 0.5);
    // The present tie enters with the negated contribution.
    const auto c = [&](int i, int j) { return 0.5 + out[i] + in[j]; };
    // The directed sum has all six ordered pairs, the symmetric one each pair once with the larger
    // index as sender. The present tie has c = 0.5 + 0.2 - 0.1 = 0.6 in the symmetric case and 0.5
    // + 0.1 + 0.0 = 0.6 in the directed one, adding 2 ln(1 + exp(-0.6)), about 0.875.
    double expected = 0;
    if (symmetric) {
      expected = term(-c(2, 1)) + term(c(3, 1)) + term(c(3, 2));
    } else {
      expected = term(-c(1, 2)) + term(c(1, 3)) + term(c(2, 1)) + term(c(2, 3)) + term(c(3, 1)) + term(c(3, 2));
    }
    EXPECT_NEAR(deviance, expected, 1e-12);
    DataArrays.reset();
  }
}

}  // namespace
}  // namespace malvexa
