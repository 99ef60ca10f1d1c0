// The program run as a whole, on the fixture project and on the example
// projects, against counts made here from the data.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "lib/project/model_specification.h"
#include "lib/project/test_support/fixture_project.h"
#include "platform/test_support/program_runs.h"
#include "platform/test_support/temp_dir.h"
#include "platform/test_support/text_lines.h"
#include "programs/companions/Tavro02/tests/independent_counts.h"

namespace malvexa {
namespace {

namespace fs = std::filesystem;
using testing::CopyExample;
using testing::JoinLines;
using testing::ReadWholeFile;
using testing::RunProgram;

// Lets a test compare the end of a report exactly while its beginning stays open; the log, for
// one, holds the date and time of the run. The length test must come first, since the unsigned
// subtraction would wrap around for a text shorter than the tail.
bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Values of the behaviour variable: [t][i], NaN where missing.
using BehaviorValues = std::vector<std::vector<double>>;

// The Pajek file of observation w (0: the summed network) as it should read,
// for actors without covariates.
std::string ExpectedPajek(const testing::ObservedWaves& d, int w, bool symmetric) {
  std::string text = "*Vertices   " + testing::Int(d.n, 3) + "\r\n";
  for (int k = 1; k <= d.n; ++k) {
    // The padding shrinks as the number grows, which keeps the closing quotes of the labels in one
    // column.
    text += testing::Int(k, 3) + std::string(k <= 9 ? 2 : k <= 99 ? 1 : 0, ' ') + " \"" + std::to_string(k) +
            "\" \r\n";
  }
  text += symmetric ? "*Edges \r\n" : "*Arcs \r\n";
  for (int i = 1; i <= d.n; ++i) {
    // Starting at i + 1 gives each edge of a symmetric network once, with the smaller vertex
    // first. A directed network needs all receivers, as i -> j and j -> i are separate arcs.
    for (int j = symmetric ? i + 1 : 1; j <= d.n; ++j) {
      int value = 0;
      // Each wave adds 0 or 1. For w = 0 all waves count, so a tie present in waves 1 and 3 gives
      // 2; for w = 3 the same tie gives 1. Missing pairs are not looked at, so this fits only data
      // without them, which the caller asserts.
      for (int v = 1; v <= d.M; ++v) value += (w == 0 || v == w) && d.Tie(v, i, j);
      if (value > 0) text += testing::Int(i, 3) + " " + testing::Int(j, 3) + " " + testing::Int(value, 3) + "\r\n";
    }
  }
  return text + "\r\n";
}

class Tavro02Test : public ::testing::Test {
 protected:
  // The fixture project is built in the global arrays of the test process, which have to be
  // emptied for the next test.
  void TearDown() override {
    DataArrays.reset();
    ProjectGlobals.reset();
  }
  testing::TempDir dir_;
};

// The spatial autocorrelation section of one behaviour variable with values
// from 1 to 3, counted here from the definitions.
std::string ExpectedAutocorrelation(const testing::ObservedWaves& d, const BehaviorValues& z, const std::string& name) {
  std::string text = "\r\n";
  testing::Heading(text, 2, "Spatial autocorrelation statistics");
  testing::Heading(text, 3, "Dependent variable " + name);
  for (int t = 1; t <= d.M; ++t) {
    const auto valid = [&](int i) { return !std::isnan(z[t][i]); };
    // A tie flagged as missing counts as no tie, whatever value is stored for it.
    const auto tie = [&](int i, int j) { return d.Tie(t, i, j) && !d.Missing(t, i, j); };
    std::vector<int> actors;
    for (int i = 1; i <= d.n; ++i) {
      if (valid(i)) actors.push_back(i);
    }
    double mean = 0;
    // Dividing inside the loop leaves the mean at 0 when no actor has a valid value, where a
    // division afterwards would give 0 / 0.
    for (int i : actors) mean += z[t][i] / static_cast<double>(actors.size());
    double variance_sum = 0, squared_differences = 0, cross_products = 0;
    int arcs = 0;
    for (int i : actors) {
      variance_sum += (z[t][i] - mean) * (z[t][i] - mean);
      // This runs over ordered pairs, so a mutual tie counts as two arcs and enters both sums
      // twice. Ties to actors without a valid value drop out because both loops use the list of
      // valid actors.
      for (int j : actors) {
        if (!tie(i, j)) continue;
        ++arcs;
        squared_differences += (z[t][i] - z[t][j]) * (z[t][i] - z[t][j]);
        cross_products += (z[t][i] - mean) * (z[t][j] - mean);
      }
    }
    const double N = static_cast<double>(actors.size());
    // Two actors with values 1 and 3 and one arc between them have mean 2, variance sum 2, cross
    // product -1 and squared difference 4. That gives I = 2 * -1 / (1 * 2) = -1 and c = 1 * 4 / (2
    // * 1 * 2) = 1. Every observation needs at least one arc and some variance, as there is no
    // fallback for a zero denominator here.
    const double moran = N * cross_products / (arcs * variance_sum);
    const double geary = (N - 1) * squared_differences / (2 * arcs * variance_sum);
    text += JoinLines({"Observation moment " + std::to_string(t), "Moran's I = " + testing::Fixed(moran, 7, 4),
                   "Geary's c = " + testing::Fixed(geary, 7, 4), "",
                   "Average values of neighbors of nodes with value z :", "z           1     2     3 "});
    // Indexed by the behaviour value itself, so a value must lie from 0 to 3 to stay within the
    // arrays; slot 0 is never printed.
    double class_sum[4] = {};
    int class_count[4] = {};
    for (int a : actors) {
      double sum = 0;
      int neighbors = 0;
      for (int i : actors) {
        // A tie in either direction makes a neighbour, and a mutual tie still makes only one.
        if (tie(a, i) || tie(i, a)) {
          sum += z[t][i];
          ++neighbors;
        }
      }
      // An actor without neighbours has no average. Skipping it avoids 0 / 0 and also keeps it out
      // of the number row.
      if (neighbors == 0) continue;
      const int value = static_cast<int>(z[t][a]);
      // The class average is a mean of actor averages, each actor weighing the same. If one actor
      // has a single neighbour of value 3 and another has two of value 1, the class gets (3 + 1) /
      // 2 = 2, not 5 / 3.
      class_sum[value] += sum / neighbors;
      ++class_count[value];
    }
    std::string averages = "average   ";
    std::string numbers = "number  ";
    for (int k = 1; k <= 3; ++k) {
      // The dashes fill the same five columns and blank as a number, so the columns stay aligned
      // under the z values.
      averages += class_count[k] == 0 ? "  --- " : testing::Fixed(class_sum[k] / class_count[k], 5, 1) + " ";
      numbers += testing::Int(class_count[k], 5) + " ";
    }
    text += JoinLines({averages, numbers, ""});
  }
  return text;
}

TEST_F(Tavro02Test, FixtureReportAgreesWithCountsFromItsData) {
  testing::WriteFixtureProject();
  const testing::ObservedWaves data = testing::FromDataArrays(6, 3);
  // One slot more than the 3 waves and 6 actors, so that the indices can start at 1 as in
  // DataArrays.
  BehaviorValues drinking(4, std::vector<double>(7));
  for (int t = 1; t <= 3; ++t) {
    for (int i = 1; i <= 6; ++i) {
      drinking[t][i] = ChangingCovarMissing(i, 1, t) ? NAN : DataArrays.ChangingCovars(i, 1, t);
    }
  }
  // The values were taken out above, before this reset. What is expected below rests on data and
  // drinking alone, not on the global arrays.
  DataArrays.reset();
  ProjectGlobals.reset();

  ASSERT_EQ(RunProgram(TAVRO02_PROGRAM, "fixture"), 0) << ReadWholeFile("stderr.txt");
  const std::string out = ReadWholeFile("fixture.out");
  const std::string description = testing::ExpectedDescription(data);
  // The fixture has a missing tie: the texts for missing data.
  ASSERT_NE(description.find("Missing fraction"), std::string::npos);
  // The autocorrelation section must follow the description directly and close the report.
  EXPECT_TRUE(EndsWith(out, description + ExpectedAutocorrelation(data, drinking, "drinking")))
      << out << "\n----- expected -----\n"
      << description << ExpectedAutocorrelation(data, drinking, "drinking");
  EXPECT_NE(out.find("New analysis started."), std::string::npos);

  const std::string log = ReadWholeFile("fixture.log");
  const std::size_t attached = log.find("Project fixture attached.");
  const std::size_t job = log.find("\r\n@1\r\nDescriptive statistics.\r\n=======================\r\n\r\nTAVRO02\r\n"
                                   "Date and time: ");
  // The job heading has to be found before positions are compared: a failed search gives the
  // largest value, and the comparison below would then pass. The other search needs no such check,
  // since its failure makes the comparison fail.
  ASSERT_NE(job, std::string::npos) << log;
  EXPECT_LT(attached, job);
  EXPECT_TRUE(EndsWith(log, JoinLines({"Write data to 3 Pajek .net files:", "File fixture01.net .", "File fixture02.net .",
                                   "File fixture03.net .", "Write summed data to Pajek .net file.",
                                   "File fixture00.net .", ""})))
      << log;
}

TEST_F(Tavro02Test, FixturePajekFilesCarryTheValuesOfTheirOwnObservation) {
  testing::WriteFixtureProject();
  DataArrays.reset();
  ASSERT_EQ(RunProgram(TAVRO02_PROGRAM, "fixture"), 0) << ReadWholeFile("stderr.txt");
  // Columns: age, drinking (the behaviour variable) at the observation, mood
  // (a changing covariate, one value per period) of the last period.
  EXPECT_EQ(ReadWholeFile("fixture03.net"), JoinLines({"*Vertices     6",
                                                   "  1   \"1\"  20.0000   2.0000   0.0000 ",
                                                   "  2   \"2\"  25.0000   2.0000   0.0000 ",
                                                   "  3   \"3\"  22.0000   3.0000   1.0000 ",
                                                   "  4   \"4\"  30.0000   0.0000   1.0000 ",
                                                   "  5   \"5\"  28.0000   2.0000   1.0000 ",
                                                   "  6   \"6\"  24.0000   1.0000   0.0000 ",
                                                   "*Arcs ",
                                                   "  1   2   1",
                                                   "  1   6   1",
                                                   "  2   3   1",
                                                   "  3   1   1",
                                                   "  4   5   1",
                                                   "  5   4   1",
                                                   "  6   5   1",
                                                   ""}));
  // Actor 3 drinks 2 at the first observation and 3 at the second, so a file that took the values
  // of another wave would differ here.
  const std::string first = ReadWholeFile("fixture01.net");
  EXPECT_NE(first.find("  3   \"3\"  22.0000   2.0000   1.0000 \r\n"), std::string::npos) << first;
  const std::string second = ReadWholeFile("fixture02.net");
  EXPECT_NE(second.find("  3   \"3\"  22.0000   3.0000   1.0000 \r\n"), std::string::npos) << second;
  EXPECT_NE(second.find("  5   \"5\"  28.0000   2.0000   1.0000 \r\n"), std::string::npos) << second;

  // The same sums appear in two forms. The matrix shows zeros too, while fixture00.net below lists
  // only its eleven positive cells; row 1, column 2 is the arc 1 -> 2 with value 3.
  EXPECT_EQ(ReadWholeFile("fixture.sum"), JoinLines({" 0 3 0 0 0 1", " 2 0 3 0 0 0", " 2 0 0 1 0 0", " 0 0 0 0 3 0",
                                                 " 0 0 0 2 0 1", " 2 0 0 0 1 0"}));
  // Only age remains beside the labels, as drinking and mood change over time and the sum covers
  // all observations.
  EXPECT_EQ(ReadWholeFile("fixture00.net"),
            JoinLines({"*Vertices     6", "  1   \"1\"  20.0000 ", "  2   \"2\"  25.0000 ", "  3   \"3\"  22.0000 ",
                   "  4   \"4\"  30.0000 ", "  5   \"5\"  28.0000 ", "  6   \"6\"  24.0000 ", "*Arcs ", "  1   2   3",
                   "  1   6   1", "  2   1   2", "  2   3   3", "  3   1   2", "  3   4   1", "  4   5   3",
                   "  5   4   2", "  5   6   1", "  6   1   2", "  6   5   1", ""}));
}

TEST_F(Tavro02Test, ExampleProjectsAgreeWithCountsFromTheirRawFiles) {
  struct Example {
    std::string name;
    std::vector<std::string> files;
    int actors;
    int largest_tie_code;
  };
  const Example examples[] = {
      {"sampson", {"samplk1.dat", "samplk2.dat", "samplk3.dat"}, 18, 3},
      {"coleman", {"coleman1.dat", "coleman2.dat"}, 73, 1},
  };
  for (const Example& example : examples) {
    SCOPED_TRACE(example.name);
    CopyExample(example.name);
    // Tavro01 has to run first on the copied example; in the other tests WriteFixtureProject
    // provides the project instead.
    ASSERT_EQ(RunProgram(TAVRO01_PROGRAM, example.name), 0) << ReadWholeFile("stderr.txt");
    ASSERT_EQ(RunProgram(TAVRO02_PROGRAM, example.name), 0) << ReadWholeFile("stderr.txt");
    // The expected counts come from the raw data files and not from anything the two programs
    // wrote, so a mistake made on the way through the project files would show.
    const testing::ObservedWaves data = testing::FromRawFiles(example.files, example.actors, example.largest_tie_code);

    const std::string out = ReadWholeFile(example.name + ".out");
    const std::string description = testing::ExpectedDescription(data);
    // The sums and Pajek texts below look at ties alone, which is right only while no pair is
    // missing.
    ASSERT_NE(description.find("No missing data in this data set."), std::string::npos);
    // Here the report ends with the description; no autocorrelation section follows it as in the
    // fixture's report.
    EXPECT_TRUE(EndsWith(out, description)) << out << "\n----- expected -----\n" << description;

    // Number 0 is the summed network and the others are the waves, so sampson gives sampson00.net
    // to sampson03.net. The fixed "0" in the name holds for fewer than ten waves.
    for (int w = 0; w <= data.M; ++w) {
      const std::string name = example.name + "0" + std::to_string(w) + ".net";
      EXPECT_EQ(ReadWholeFile(name), ExpectedPajek(data, w, false)) << name;
    }
    std::string sums;
    for (int i = 1; i <= data.n; ++i) {
      for (int j = 1; j <= data.n; ++j) {
        int value = 0;
        for (int w = 1; w <= data.M; ++w) value += data.Tie(w, i, j);
        // No padding is needed, since a sum is at most the number of waves, 3 or 2 here, and so
        // has one digit.
        sums += " " + std::to_string(value);
      }
      sums += "\r\n";
    }
    EXPECT_EQ(ReadWholeFile(example.name + ".sum"), sums);
  }
}

TEST_F(Tavro02Test, ProjectWhoseFilesCannotBeReadEndsWithCodeTwo) {
  EXPECT_EQ(RunProgram(TAVRO02_PROGRAM, "absent"), 2);
  // The program must stop before it does any work: no description, no job heading in the log and
  // no network file.
  EXPECT_EQ(ReadWholeFile("absent.out").find("Data description."), std::string::npos);
  EXPECT_EQ(ReadWholeFile("absent.log").find("TAVRO02"), std::string::npos);
  EXPECT_FALSE(fs::exists("absent01.net"));
}

TEST_F(Tavro02Test, FileThatCannotBeWrittenEndsWithCodeTwo) {
  testing::WriteFixtureProject();
  DataArrays.reset();
  // A directory that already bears the name of the second file makes its writing fail. The first
  // file is written before that and stays.
  fs::create_directory("fixture02.net");
  EXPECT_EQ(RunProgram(TAVRO02_PROGRAM, "fixture"), 2);
  // Searching backwards from position 0 can match only at the very start, so this asks whether the
  // message begins with the program's name.
  EXPECT_EQ(ReadWholeFile("stderr.txt").rfind("Tavro02: ", 0), 0u) << ReadWholeFile("stderr.txt");
  EXPECT_TRUE(fs::exists("fixture01.net"));
}

}  // namespace
}  // namespace malvexa
