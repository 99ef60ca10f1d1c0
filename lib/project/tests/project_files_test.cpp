/*
 * Checks the project's internal data files in both directions: ReadPDefinition writes them from
 * the shared DataArrays, ReadProjectData reads them back. A typical test runs Init, fills the
 * arrays, calls Write, perhaps damages a file, and calls Read, which allocates the arrays afresh
 * first. It then compares entries, file bytes, the log or the fatal message. The files are opened
 * by plain names such as p.d01, so the tests work in a temporary directory.
 */
#include "lib/project/project_files.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "lib/project/data_arrays.h"
#include "lib/project/project_attach.h"
#include "platform/test_support/limited_child.h"
#include "platform/test_support/recording_interface.h"
#include "platform/test_support/sanitizer.h"
#include "platform/test_support/temp_dir.h"
#include "platform/test_support/text_lines.h"
#include "platform/user_interface.h"

namespace malvexa {
namespace {

using testing::JoinLines;
using testing::ReadWholeFile;
using testing::RecordingInterface;
using testing::SplitLines;
using testing::WriteWholeFile;

// The sizes of a test project: n actors, M waves and the numbers of covariates of each kind.
// `behavior` is a part of `changing`, and `composition` says whether actors join and leave.
struct Shape {
  int n, M, constant, changing, behavior, const_dyads, changing_dyads;
  bool composition;
};

// The text shown to the user at a fatal stop. RecordingInterface keeps it, so the tests can
// compare the whole message.
std::string FatalBox(const std::string& message) {
  return "An error occurred: " + message + " The program stops. Look in the output file.";
}

// What the fatal stop leaves at the end of the log.
std::string FatalLogTail(const std::string& message) {
  return "\r\n" + message + "\r\n\r\nThis is an error. Program stops.\r\n";
}

// Replaces line `line` (from 1) of a file.
void ReplaceLine(const std::string& name, int line, const std::string& text) {
  // The text may itself contain a line end, in which case the file grows by a line; the cases of
  // surplus rows use this. A failed ASSERT leaves only this helper, not the calling test.
  std::vector<std::string> lines = SplitLines(ReadWholeFile(name));
  ASSERT_LE(line, static_cast<int>(lines.size())) << name;
  lines[static_cast<std::size_t>(line - 1)] = text;
  WriteWholeFile(name, JoinLines(lines));
}

// Cuts the file after its first `count` lines; 0 leaves no line at all.
void KeepLines(const std::string& name, int count) {
  std::vector<std::string> lines = SplitLines(ReadWholeFile(name));
  lines.resize(static_cast<std::size_t>(count));
  WriteWholeFile(name, JoinLines(lines));
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Owns the reports, the recorded messages and the specification of one test. DataArrays and
// ProjectGlobals are shared by the whole program, so TearDown releases them, and the tests reach
// the data through them and not through members.
class ProjectFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::InstallUserInterface(&ui_);
    OpenReports();
  }
  void TearDown() override {
    // The program holds a pointer to ui_, so it is taken back before the member is destroyed.
    platform::InstallUserInterface(nullptr);
    ProjectGlobals.reset();
    DataArrays.reset();
  }

  // Empties both reports and the recorded messages. Tests that loop over cases call it first, so
  // that log and messages belong to one case only.
  void OpenReports() {
    out_.Rewrite();
    log_.Rewrite();
    ui_.messages.clear();
  }

  void Init(const Shape& s) {
    shape_ = s;
    // The specification starts from defaults, so nothing that an earlier read or case set, such as
    // a changed ModelType, is carried over.
    spec_ = ModelSpecification();
    spec_.ProjectName = "p";
    spec_.NumberOfActors = s.n;
    spec_.NumberOfWaves = s.M;
    spec_.ConstantCovariates = s.constant;
    spec_.ChangingVariables = s.changing;
    spec_.BehaviorVariables = s.behavior;
    spec_.ConstantDyadicCovariates = s.const_dyads;
    spec_.ChangingDyadicCovariates = s.changing_dyads;
    spec_.CompositionChangeCode = s.composition ? 1 : 0;
    spec_.CompositionChange = s.composition;
    Allocate();
  }

  void Allocate() {
    AllocateProjectData(spec_, shape_.n, shape_.changing, shape_.changing_dyads, shape_.M);
    // The times are wiped separately, so that after a read they hold only what came from the file.
    DataArrays.CompositionTimes.fill(CompositionTime{});
  }

  // Variables 1 to `behavior` are behaviour variables with a value for each wave; the covariates
  // after them have one for each period, so with four waves the last position is 4 or 3.
  int LastPosition(int v) const { return v <= shape_.behavior ? shape_.M : shape_.M - 1; }

  // Varied values that the files keep exactly: reals with at most four
  // decimals, dyadic values with at most six significant digits.
  void FillByFormula() {
    const Shape& s = shape_;
    for (int m = 1; m <= s.M; ++m) {
      for (int i = 1; i <= s.n; ++i) {
        for (int j = 1; j <= s.n; ++j) {
          // The diagonal is left as the allocation made it. The structural files show it as 1, the
          // tie and missing files as 0.
          if (i == j) continue;
          SetObservedTieValue(i, j, m, (i * 3 + j * 5 + m) % 3 == 0 ? 1 : 0);
          SetTieMissing(i, j, m, (i + j + m) % 5 == 0);
          SetTieStructural(i, j, m, (i * j + m) % 7 == 0);
        }
      }
    }
    for (int i = 1; i <= s.n; ++i) {
      for (int k = 1; k <= s.constant; ++k) {
        // Whole numbers from -5 to 5 plus quarters, so negative values occur too: actor 1,
        // covariate 1 gives 10 - 5 + 0.25 = 5.25.
        DataArrays.ConstCovars(i, k) = (i * 7 + k * 3) % 11 - 5 + 0.25 * k;
        SetConstCovarMissing(i, k, (i + k) % 4 == 0);
      }
      for (int v = 1; v <= s.changing; ++v) {
        for (int m = 1; m <= LastPosition(v); ++m) {
          // Behaviour stays within 0 to 4 because the reader accepts only 0..255; covariates are
          // multiples of 0.125, which four decimals hold exactly.
          DataArrays.ChangingCovars(i, v, m) = v <= s.behavior ? (i + v + m) % 5 : (i * m - v) * 0.125;
          SetChangingCovarMissing(i, v, m, (i + v + m) % 6 == 0);
        }
      }
      for (int j = 1; j <= s.n; ++j) {
        for (int k = 1; k <= s.const_dyads; ++k) {
          // Dyadic covariates hold whole numbers 0..255.
          DataArrays.ConstDyads(i, j, k) = (i * 31 + j * 17 + k * 7) % 256;
          SetConstDyadMissing(i, j, k, (i * j + k) % 4 == 0);
        }
        for (int k = 1; k <= s.changing_dyads; ++k) {
          for (int m = 1; m <= s.M - 1; ++m) {
            // The factor 97 sets the periods well apart, so that reading one period's block into
            // another would show.
            SetChangingDyad(i, j, k, m, (i * 5 + j * 3 + k + m * 97) % 256);
            SetChangingDyadMissing(i, j, k, m, (i + j + k + m) % 3 == 0);
          }
        }
      }
      // Joining times lie between 1 and 1.5 and leaving times at M or M - 0.5. They are filled for
      // all shapes, though only a project with composition change has a file for them.
      DataArrays.CompositionTimes[i] = {1 + (i % 3) * 0.25, s.M - (i % 2) * 0.5};
    }
  }

  void Write() {
    bool error = true;
    // ReadPDefinition is the writer of the internal files here, in spite of its name. The flag
    // starts as true, so the call has to clear it.
    ReadPDefinition(spec_, error, out_, log_);
    ASSERT_FALSE(error);
  }

  // Clears the arrays and reads the files into them.
  // The project's files written, but for the one named.
  void WriteAllBut(const Shape& shape, const char* name) {
    OpenReports();
    Init(shape);
    FillByFormula();
    Write();
    std::filesystem::remove(name);
  }

  // Returns the error flag instead of asserting on it, so that the same helper serves reads that
  // must succeed and reads that must stop.
  bool Read() {
    Allocate();
    bool error = false;
    ReadProjectData(spec_, error, out_, log_);
    return error;
  }

  std::string Log() {
    // The log is still open at this point, so buffered text has to reach the disk before the file
    // is read.
    log_.Flush();
    return ReadWholeFile("p.log");
  }
  std::string Out() {
    out_.Flush();
    return ReadWholeFile("p.out");
  }

  // The one fatal stop of a read: error set, one message, the data released
  // and the log ending with the stop, so nothing was read after it.
  void ExpectStoppedWith(bool error, const std::string& message) {
    EXPECT_TRUE(error);
    EXPECT_EQ(ui_.messages, std::vector<std::string>{FatalBox(message)});
    // Empty networks show that the stop released the shared data, so a caller must not use
    // DataArrays after an error.
    EXPECT_TRUE(DataArrays.ObservedNets.empty());
    const std::string log = Log();
    const std::string tail = FatalLogTail(message);
    ASSERT_GE(log.size(), tail.size());
    EXPECT_EQ(log.substr(log.size() - tail.size()), tail);
  }

  // The directory is declared first, so it exists before the report files are made and is
  // destroyed after them.
  testing::TempDir dir_;
  RecordingInterface ui_;
  TextFile out_{"p.out"};
  TextFile log_{"p.log"};
  ModelSpecification spec_;
  Shape shape_{};
};

// Two actors, three waves, one covariate of every kind and composition change.
const Shape kTiny{2, 3, 1, 2, 1, 1, 1, true};

// Sets the values whose files are spelled out in TinyFiles; the two have to be changed together.
void FillTiny() {
  SetObservedTieValue(1, 2, 1, 1);
  SetObservedTieValue(1, 2, 2, 1);
  SetObservedTieValue(2, 1, 2, 1);
  SetObservedTieValue(2, 1, 3, 1);
  // The pair has a tie of 1 and is flagged missing as well. Value and flag go to separate files,
  // so p.d02 still holds the 1 while p.m02 marks it.
  SetTieMissing(2, 1, 2, true);
  SetTieStructural(1, 2, 3, true);
  DataArrays.ConstCovars(1, 1) = 1.5;
  DataArrays.ConstCovars(2, 1) = -2.25;
  SetConstCovarMissing(2, 1, true);
  // Row and column 0 are padding, so that the indices are actor and wave numbers from 1.
  const double behavior[3][4] = {{}, {0, 1, 2, 3}, {0, 0, 0, 4}};
  const double covariate[3][3] = {{}, {0, 0.5, 0.75}, {0, 10, -1}};
  for (int i = 1; i <= 2; ++i) {
    for (int m = 1; m <= 3; ++m) DataArrays.ChangingCovars(i, 1, m) = behavior[i][m];
    for (int m = 1; m <= 2; ++m) DataArrays.ChangingCovars(i, 2, m) = covariate[i][m];
  }
  SetChangingCovarMissing(2, 1, 2, true);
  SetChangingCovarMissing(1, 2, 2, true);
  DataArrays.ConstDyads(1, 2, 1) = 123;
  // A constant dyadic value may be a fraction; three significant digits keep 0.123 exactly as
  // printed.
  DataArrays.ConstDyads(2, 1, 1) = 0.123;
  SetConstDyadMissing(2, 1, 1, true);
  SetChangingDyad(1, 2, 1, 1, 255);
  SetChangingDyad(2, 1, 1, 1, 12);
  SetChangingDyad(1, 2, 1, 2, 1);
  SetChangingDyad(2, 1, 1, 2, 2);
  SetChangingDyadMissing(1, 2, 1, 1, true);
  DataArrays.CompositionTimes[1] = {1.0, 3.0};
  DataArrays.CompositionTimes[2] = {1.25, 2.5};
}

// The expected bytes of the files for kTiny. A tie takes three characters, a flag one, a real nine
// and a dyadic value twelve, and lines end in CR LF. In p.dac the behaviour's three waves stand
// before the covariate's two periods, and in the files of a changing dyadic covariate a blank line
// ends each period.
const std::map<std::string, std::string>& TinyFiles() {
  static const std::map<std::string, std::string> files = {
      {"p.d01", " 0  1 \r\n 0  0 \r\n"},
      {"p.d02", " 0  1 \r\n 1  0 \r\n"},
      {"p.d03", " 0  0 \r\n 1  0 \r\n"},
      {"p.m01", "00\r\n00\r\n"},
      {"p.m02", "00\r\n10\r\n"},
      {"p.m03", "00\r\n00\r\n"},
      {"p.s01", "10\r\n01\r\n"},
      {"p.s02", "10\r\n01\r\n"},
      {"p.s03", "11\r\n01\r\n"},
      {"p.dav", "  1.5000 \r\n -2.2500 \r\n"},
      {"p.mav", "0\r\n1\r\n"},
      {"p.dac", "  1.0000   2.0000   3.0000   0.5000   0.7500 \r\n"
                "  0.0000   0.0000   4.0000  10.0000  -1.0000 \r\n"},
      {"p.mac", "00001\r\n01000\r\n"},
      {"p.z01", " 0.00E+0000  1.23E+0002 \r\n"
                " 1.23E-0001  0.00E+0000 \r\n"},
      {"p.n01", "00\r\n10\r\n"},
      {"p.zc01", " 0.00E+0000  2.55E+0002 \r\n"
                 " 1.20E+0001  0.00E+0000 \r\n"
                 "\r\n"
                 " 0.00E+0000  1.00E+0000 \r\n"
                 " 2.00E+0000  0.00E+0000 \r\n"
                 "\r\n"},
      {"p.nc01", "01\r\n00\r\n\r\n00\r\n00\r\n\r\n"},
      {"p.dex", "  1.0000   3.0000 \r\n  1.2500   2.5000 \r\n"},
  };
  return files;
}

// A dyadic value's text: a blank, three significant digits and a four-digit
// exponent, then a blank.
std::string DyadicText(int value) {
  char digits[32];
  std::snprintf(digits, sizeof digits, "%.2E", static_cast<double>(value));  // e.g. 1.23E+02
  const std::string d(digits);
  const std::size_t e = d.find('E');
  // The C library prints a two-digit exponent for these values; two zeros go in after its sign.
  // For 123 the text 1.23E+02 becomes 1.23E+0002 between blanks. Up to 255 three digits are enough
  // to keep a whole number exactly.
  return " " + d.substr(0, e + 2) + "00" + d.substr(e + 2) + " ";
}

// A set, because the order in which a directory lists its files is not specified.
std::set<std::string> FilesInCurrentDirectory() {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(".")) names.insert(entry.path().filename().string());
  return names;
}

TEST(NumberedFileName, TwoDigitsBelowTenThePlainNumberFromTenOn) {
  struct Case {
    const char* extension;
    int k;
    const char* expected;
  };
  // The letters are followed by at least two digits, also for the longer extensions, and 99 and 10
  // show that no further zero is added.
  const Case cases[] = {
      {".d", 1, "p.d01"},   {".d", 9, "p.d09"},   {".d", 10, "p.d10"},    {".d", 99, "p.d99"},
      {".z", 3, "p.z03"},   {".n", 3, "p.n03"},   {".zc", 10, "p.zc10"}, {".nc", 2, "p.nc02"},
  };
  for (const Case& c : cases) EXPECT_EQ(NumberedFileName("p", c.extension, c.k), c.expected);
}

TEST_F(ProjectFilesTest, EveryFileHasItsLayoutByteForByte) {
  Init(kTiny);
  FillTiny();
  Write();
  // The fixture's own two reports stand in the directory beside the data files.
  std::set<std::string> expected_names = {"p.out", "p.log"};
  for (const auto& [name, content] : TinyFiles()) {
    EXPECT_EQ(ReadWholeFile(name), content) << name;
    expected_names.insert(name);
  }
  // Nothing else: no temporary file is left behind.
  EXPECT_EQ(FilesInCurrentDirectory(), expected_names);
  EXPECT_TRUE(ui_.messages.empty());
}

TEST_F(ProjectFilesTest, FilesAreReplacedWholeNotRewrittenInPlace) {
  Init(kTiny);
  FillTiny();
  // A second name for each old file keeps the old contents only when the new
  // file is put in place as a whole, not truncated and written over.
  for (const auto& [name, content] : TinyFiles()) {
    WriteWholeFile(name, "old\r\n");
    std::filesystem::create_hard_link(name, "keep" + name);
  }
  Write();
  for (const auto& [name, content] : TinyFiles()) {
    EXPECT_EQ(ReadWholeFile(name), content) << name;
    EXPECT_EQ(ReadWholeFile("keep" + name), "old\r\n") << name;
  }
}

TEST_F(ProjectFilesTest, TooManyObservationsStopsBeforeAnyFileIsWritten) {
  // 100 waves are tried before 99: the other way round, p.d01 would be left over from the
  // permitted case and the check that nothing was written would fail.
  for (const int M : {100, 99}) {
    SCOPED_TRACE(M);
    OpenReports();
    Init({2, M, 0, 0, 0, 0, 0, false});
    bool error = false;
    ReadPDefinition(spec_, error, out_, log_);
    EXPECT_EQ(error, M >= 100);
    EXPECT_EQ(platform::FileExists("p.d99"), M == 99);
    if (M >= 100) {
      EXPECT_FALSE(platform::FileExists("p.d01"));
      // The stop names the routine in its own spelling, and the text is compared as it stands.
      const std::string message = "Too many observations in ReadPdefinition in S_DAT.";
      EXPECT_EQ(ui_.messages, std::vector<std::string>{FatalBox(message)});
      // rfind with position 0 tests that the report starts with this text.
      EXPECT_EQ(Out().rfind("100 observations is not implemented in ReadPDefinition.\r\n\r\n" + message + "\r\n", 0),
                0u);
    }
  }
}

TEST_F(ProjectFilesTest, ReadingBackRestoresEveryEntryAndPreparesTheData) {
  struct Case {
    Shape shape;
    bool tiny_values;
    std::string files_in_order;
  };
  // The shapes go from one of everything to several covariates of each kind, then networks alone,
  // and last a single wave, where the exogenous covariate has no value at all.
  const Case cases[] = {
      {kTiny, true,
       "p.d01 p.d02 p.d03 p.m01 p.m02 p.m03 p.s01 p.s02 p.s03 p.dav p.mav p.dac p.mac p.z01 p.n01 p.zc01 p.nc01 "
       "p.dex"},
      {{3, 4, 2, 3, 2, 2, 2, true}, false,
       "p.d01 p.d02 p.d03 p.d04 p.m01 p.m02 p.m03 p.m04 p.s01 p.s02 p.s03 p.s04 p.dav p.mav p.dac p.mac "
       "p.z01 p.n01 p.z02 p.n02 p.zc01 p.nc01 p.zc02 p.nc02 p.dex"},
      {{4, 2, 0, 0, 0, 0, 0, false}, false, "p.d01 p.d02 p.m01 p.m02 p.s01 p.s02"},
      {{3, 1, 0, 2, 1, 1, 0, false}, false, "p.d01 p.m01 p.s01 p.dac p.mac p.z01 p.n01"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.files_in_order);
    OpenReports();
    Init(c.shape);
    if (c.tiny_values) {
      FillTiny();
    } else {
      FillByFormula();
    }
    Write();
    // A full copy taken before Read, which allocates DataArrays afresh.
    const ProjectDataArrays written = DataArrays;
    ASSERT_FALSE(Read());
    const Shape& s = c.shape;
    for (int m = 1; m <= s.M; ++m) {
      for (int i = 1; i <= s.n; ++i) {
        for (int j = 1; j <= s.n; ++j) {
          // The stored order is wave, sender, receiver, whereas the accessor functions take the
          // wave last.
          EXPECT_EQ(DataArrays.ObservedNets(m, i, j), written.ObservedNets(m, i, j));
          EXPECT_EQ(TieMissing(i, j, m), written.TieMissingFlags.Get(m, i, j));
          EXPECT_EQ(TieStructural(i, j, m), written.TieStructuralFlags.Get(m, i, j));
        }
      }
    }
    for (int i = 1; i <= s.n; ++i) {
      for (int k = 1; k <= s.constant; ++k) {
        EXPECT_EQ(DataArrays.ConstCovars(i, k), written.ConstCovars(i, k));
        EXPECT_EQ(DataArrays.ConstCovarMissingFlags(i, k), written.ConstCovarMissingFlags(i, k));
      }
      for (int v = 1; v <= s.changing; ++v) {
        for (int m = 1; m <= LastPosition(v); ++m) {
          EXPECT_EQ(DataArrays.ChangingCovars(i, v, m), written.ChangingCovars(i, v, m));
          EXPECT_EQ(DataArrays.ChangingCovarMissingFlags(i, v, m), written.ChangingCovarMissingFlags(i, v, m));
        }
      }
      for (int j = 1; j <= s.n; ++j) {
        for (int k = 1; k <= s.const_dyads; ++k) {
          EXPECT_EQ(DataArrays.ConstDyads(i, j, k), written.ConstDyads(i, j, k));
          EXPECT_EQ(DataArrays.ConstDyadMissingFlags(i, j, k), written.ConstDyadMissingFlags(i, j, k));
        }
        for (int k = 1; k <= s.changing_dyads; ++k) {
          for (int m = 1; m <= s.M - 1; ++m) {
            // In the stored arrays a changing covariate and its period count from 0, while the
            // accessors count them from 1.
            EXPECT_EQ(ChangingDyad(i, j, k, m), written.ChangingDyads(k - 1, m - 1, i, j));
            EXPECT_EQ(ChangingDyadMissing(i, j, k, m), written.ChangingDyadMissingFlags.Get(k - 1, m - 1, i, j));
          }
        }
      }
      const std::size_t a = static_cast<std::size_t>(i);
      // Without composition change there is no p.dex, so the times stay at the 0 that Allocate
      // set, although FillByFormula had filled them.
      EXPECT_EQ(DataArrays.CompositionTimes[a].join, s.composition ? written.CompositionTimes[a].join : 0);
      EXPECT_EQ(DataArrays.CompositionTimes[a].leave, s.composition ? written.CompositionTimes[a].leave : 0);
    }
    EXPECT_FALSE(spec_.SignedNetwork);
    EXPECT_EQ(spec_.MinTieValue, 0);
    EXPECT_EQ(spec_.MaxTieValue, 1);

    // The whole log is compared, so the order of the files is fixed too: tie values of all waves,
    // then missing flags, then structural flags, then the covariates and the composition times.
    std::string expected_log = "\r\n@2\r\nRead project data.\r\n------------------\r\n\r\nRead data for " +
                               std::to_string(s.M) + (s.M > 1 ? " observations.\r\n" : " observation.\r\n");
    std::istringstream names(c.files_in_order);
    for (std::string name; names >> name;) expected_log += "Reading file " + name + "\r\n";
    EXPECT_EQ(Log(), expected_log);
    EXPECT_TRUE(ui_.messages.empty());
    if (c.tiny_values) {
      // The data are prepared from what was read: tie (2,1) is missing at
      // wave 2, so each period observes one pair, and only the tie (1,2)
      // changes, in period 2; the one observed dyadic value is 123.
      EXPECT_EQ(spec_.NetworkDistances[1][1], 0);
      EXPECT_EQ(spec_.NetworkDistances[1][2], 1);
      EXPECT_EQ(spec_.PairsObserved[1][1], 1);
      EXPECT_EQ(spec_.DyadicMeans[1], 123);
      // Two actors give at most two components, plus entry 0 of the table.
      EXPECT_EQ(spec_.ComponentLists.size(), 3u);
    }
  }
}

TEST_F(ProjectFilesTest, EveryDyadicValueFromZeroTo255IsKeptExactly) {
  // 16 x 16 pairs hold the 256 values 0..255, in two different orders.
  const int n = 16;
  Init({n, 2, 0, 0, 0, 1, 1, false});
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n; ++j) {
      // Pair (1,1) holds 0 and pair (16,16) holds 255, so the diagonal carries values here and
      // must be kept as well.
      DataArrays.ConstDyads(i, j, 1) = (i - 1) * n + (j - 1);
      // The transposed and reversed order: pair (1,1) holds 255, (2,1) holds 254 and (1,2) holds
      // 239. Swapped rows and columns would therefore show.
      SetChangingDyad(i, j, 1, 1, 255 - ((j - 1) * n + (i - 1)));
    }
  }
  Write();
  std::string expected;
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n; ++j) expected += DyadicText((i - 1) * n + (j - 1));
    expected += "\r\n";
  }
  // p.zc01 is not compared as text; its values are checked after the reading below.
  EXPECT_EQ(ReadWholeFile("p.z01"), expected);
  ASSERT_FALSE(Read());
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n; ++j) {
      EXPECT_EQ(DataArrays.ConstDyads(i, j, 1), (i - 1) * n + (j - 1)) << i << " " << j;
      EXPECT_EQ(ChangingDyad(i, j, 1, 1), 255 - ((j - 1) * n + (i - 1))) << i << " " << j;
    }
  }
}

// Files larger than the blocks they are written in (64 KB) hold the same
// bytes as when written line by line: rows that cross from one block into the
// next, tie values, flags and dyadic values alike; and they read back to the
// same entries.
TEST_F(ProjectFilesTest, FilesLargerThanABlockHoldEveryRowWhole) {
  const int n = 150;
  Init({n, 3, 0, 0, 0, 1, 2, false});
  FillByFormula();
  // A period without missing values has no flags held.
  for (int i = 1; i <= n; ++i) {
    // All flags of covariate 2 in period 1 are cleared, the one case in which no storage is
    // expected after the read.
    for (int j = 1; j <= n; ++j) SetChangingDyadMissing(i, j, 2, 1, false);
  }
  SelectDyadicPeriod(1, 1);
  Write();
  // Builds the text of a square file from a function of the pair: n entries to a row, then the
  // line end.
  const auto square = [](const std::function<std::string(int, int)>& entry) {
    std::string text;
    for (int i = 1; i <= n; ++i) {
      for (int j = 1; j <= n; ++j) text += entry(i, j);
      text += "\r\n";
    }
    return text;
  };
  const auto flag = [](bool set) { return std::string(set ? "1" : "0"); };
  // Repeats the formula of FillByFormula, less the period whose flags were cleared above.
  const auto missing = [](int i, int j, int k, int m) { return !(k == 2 && m == 1) && (i + j + k + m) % 3 == 0; };
  std::map<std::string, std::string> expected;
  for (int m = 1; m <= 3; ++m) {
    expected[NumberedFileName("p", ".d", m)] = square([m](int i, int j) {
      return std::string(i != j && (i * 3 + j * 5 + m) % 3 == 0 ? " 1 " : " 0 ");
    });
    expected[NumberedFileName("p", ".m", m)] =
        square([&](int i, int j) { return flag(i != j && (i + j + m) % 5 == 0); });
    expected[NumberedFileName("p", ".s", m)] =
        square([&](int i, int j) { return flag(i == j || (i * j + m) % 7 == 0); });
  }
  expected["p.z01"] = square([&](int i, int j) { return DyadicText((i * 31 + j * 17 + 7) % 256); });
  expected["p.n01"] = square([&](int i, int j) { return flag((i * j + 1) % 4 == 0); });
  for (int k = 1; k <= 2; ++k) {
    std::string values;
    std::string flags;
    for (int m = 1; m <= 2; ++m) {
      // The blank line after each square ends the period, the last period included.
      values += square([&](int i, int j) { return DyadicText((i * 5 + j * 3 + k + m * 97) % 256); }) + "\r\n";
      flags += square([&](int i, int j) { return flag(missing(i, j, k, m)); }) + "\r\n";
    }
    expected[NumberedFileName("p", ".zc", k)] = values;
    expected[NumberedFileName("p", ".nc", k)] = flags;
  }
  // A row of p.d01 has 150 * 3 + 2 = 452 bytes and the file 67800, more than the 65536 of a block.
  // This keeps the test meaningful if n is changed.
  ASSERT_GT(expected["p.d01"].size(), std::size_t{1} << 16);
  // Compared by == inside EXPECT_TRUE, so that a difference reports the file's name instead of
  // printing two texts of many kilobytes.
  for (const auto& [name, text] : expected) EXPECT_TRUE(ReadWholeFile(name) == text) << name;

  ASSERT_FALSE(Read());
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n; ++j) {
      for (int k = 1; k <= 2; ++k) {
        for (int m = 1; m <= 2; ++m) {
          ASSERT_EQ(ChangingDyad(i, j, k, m), (i * 5 + j * 3 + k + m * 97) % 256) << i << " " << j;
          ASSERT_EQ(ChangingDyadMissing(i, j, k, m), missing(i, j, k, m)) << i << " " << j;
        }
      }
    }
  }
  // Plane counts from 0, so (1, 0) is covariate 2 in period 1. Its flag file was read in full, yet
  // zeros alone must not take up storage.
  EXPECT_EQ(DataArrays.ChangingDyadMissingFlags.PlaneWords(DataArrays.ChangingDyadMissingFlags.Plane(1, 0)), nullptr);
}

// A data file that cannot be written whole (here the file size is limited,
// in a child process) is an error at the write that fails, and no part of it
// takes the place of the file it was to replace.
TEST_F(ProjectFilesTest, AFileThatCannotBeWrittenWholeIsAnErrorAndReplacesNothing) {
  const int n = 150;
  Init({n, 2, 0, 0, 0, 0, 1, false});
  FillByFormula();
  WriteWholeFile("p.zc01", "old\r\n");
  // Room for the networks and flags (68 KB each), not for the covariate's
  // 270 KB.
  const int code = testing::ExitCodeUnderLimit(RLIMIT_FSIZE, 200000, [&] {
    try {
      bool error = false;
      ReadPDefinition(spec_, error, out_, log_);
      // Reached only if the write went through or merely set the error flag; the failure has to
      // arrive as an IoError that names the file.
      return 1;
    } catch (const platform::IoError& e) {
      return e.code() == platform::kIoWriteFailed && std::string(e.what()).find("p.zc01") != std::string::npos ? 0 : 2;
    } catch (...) {
      return 4;
    }
  });
  EXPECT_EQ(code, 0) << "1: no failure; 2: another error or file; 4: another exception; above 128: a signal";
  // The old content is still there because a file takes its final name only once it is complete.
  EXPECT_EQ(ReadWholeFile("p.zc01"), "old\r\n");
  // The files written before the failure stay in place.
  EXPECT_TRUE(std::filesystem::exists("p.d02"));
}

// Rows of the internal files as written are taken a row at a time; a row in
// any other layout is read value by value, to the same values.
TEST_F(ProjectFilesTest, RowsInAnotherLayoutThanTheWrittenOneReadToTheSameValues) {
  // Splits a line at any white space, so the number itself counts and not its width.
  const auto words = [](const std::string& line) {
    std::vector<std::string> found;
    std::istringstream in(line);
    for (std::string word; in >> word;) found.push_back(word);
    return found;
  };
  // Each value as a plain number, after a tab.
  const auto plain = [&](const std::string& line) {
    std::string text;
    for (const std::string& word : words(line)) {
      char value[32];
      // %g turns 1.23E+0002 into 123, and the tab replaces the usual blank, so neither the width
      // nor the separator matches the written layout.
      std::snprintf(value, sizeof value, "\t%g", std::stod(word));
      text += value;
    }
    return text;
  };
  const auto lower_case = [](std::string line) {
    std::replace(line.begin(), line.end(), 'E', 'e');
    return line;
  };
  const auto no_first_blank = [](const std::string& line) { return line.substr(1); };
  const auto wider = [](const std::string& line) { return line + "  "; };
  // Text after the last flag of a row is passed over by the reader, whereas surplus values in a
  // row of numbers stop it.
  const auto with_remark = [](const std::string& line) { return line + "[remark]"; };
  struct Case {
    const char* file;
    int line;
    std::function<std::string(const std::string&)> change;
  };
  const Case cases[] = {
      {"p.zc01", 2, plain},          {"p.zc02", 9, lower_case}, {"p.zc01", 5, no_first_blank},
      {"p.z01", 3, wider},           {"p.z01", 1, plain},       {"p.d02", 2, plain},
      {"p.d03", 1, no_first_blank},  {"p.d01", 3, wider},       {"p.nc01", 6, with_remark},
      {"p.m02", 2, with_remark},
  };
  const Shape shape{3, 4, 0, 0, 0, 1, 2, false};
  // Every value and flag that the files hold.
  const auto snapshot = [&shape]() {
    std::vector<double> values;
    for (int i = 1; i <= shape.n; ++i) {
      for (int j = 1; j <= shape.n; ++j) {
        for (int m = 1; m <= shape.M; ++m) {
          values.push_back(ObservedTieValue(i, j, m));
          values.push_back(TieMissing(i, j, m));
          values.push_back(TieStructural(i, j, m));
        }
        values.push_back(DataArrays.ConstDyads(i, j, 1));
        values.push_back(ConstDyadMissing(i, j, 1));
        for (int k = 1; k <= shape.changing_dyads; ++k) {
          for (int m = 1; m <= shape.M - 1; ++m) {
            values.push_back(ChangingDyad(i, j, k, m));
            values.push_back(ChangingDyadMissing(i, j, k, m));
          }
        }
      }
    }
    return values;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.file << " line " << c.line);
    OpenReports();
    Init(shape);
    FillByFormula();
    // Taken before writing; Read clears the arrays, so a match means that the values came back
    // from the files.
    const std::vector<double> expected = snapshot();
    Write();
    const std::string line = SplitLines(ReadWholeFile(c.file))[static_cast<std::size_t>(c.line - 1)];
    const std::string changed = c.change(line);
    // Guards the case itself: a change that left the line as it was would test nothing.
    ASSERT_NE(changed, line);
    ReplaceLine(c.file, c.line, changed);
    ASSERT_FALSE(Read()) << Log();
    EXPECT_EQ(snapshot(), expected);
  }
}

TEST_F(ProjectFilesTest, DyadicValuesKeepThreeSignificantDigits) {
  // Pairs of stored and expected value. 254.999 is written as 2.55E+0002 and comes back as 255;
  // 1234 loses its last digit. Constant dyadic covariates accept negative and fractional values,
  // which the reader refuses for changing ones.
  const double cases[][2] = {{0.123, 0.123}, {-1.5, -1.5}, {254.999, 255}, {0.12345, 0.123}, {1234, 1230}};
  const int count = static_cast<int>(std::size(cases));
  Init({count, 2, 0, 0, 0, 1, 0, false});
  // Each value goes to the next actor's column and the last one wraps round to column 1, so the
  // diagonal is not used.
  for (int i = 1; i <= count; ++i) DataArrays.ConstDyads(i, i % count + 1, 1) = cases[i - 1][0];
  Write();
  ASSERT_FALSE(Read());
  for (int i = 1; i <= count; ++i) EXPECT_EQ(DataArrays.ConstDyads(i, i % count + 1, 1), cases[i - 1][1]) << i;
}

TEST_F(ProjectFilesTest, NegativeTiesMakeTheNetworkSignedAndTheModelTypeNegative) {
  struct Case {
    int model_type;
    bool negative_tie;
    int model_type_after;
    const char* noted;  // log lines between the tie values and the flags
  };
  const Case cases[] = {
      {2, true, -1,
       "Error in .MO file: Modeltype = 2, but data contain negative numbers.\r\nModelType changed to -1.\r\n"},
      {0, true, -1,
       "Error in .MO file: Modeltype = 0, but data contain negative numbers.\r\nModelType changed to -1.\r\n"},
      {-1, true, -1, ""},
      {2, false, 2, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.model_type << (c.negative_tie ? " with -1" : ""));
    OpenReports();
    Init({3, 2, 0, 0, 0, 0, 0, false});
    SetObservedTieValue(1, 2, 1, 1);
    // The negative tie stands in the last wave only, so the sign of the network is known only
    // after all tie files are read.
    if (c.negative_tie) SetObservedTieValue(3, 1, 2, -1);
    Write();
    // Set after Write, so the type meets the data only when they are read, as with a model chosen
    // for files that already exist.
    spec_.ModelType = c.model_type;
    ASSERT_FALSE(Read());
    EXPECT_EQ(spec_.SignedNetwork, c.negative_tie);
    EXPECT_EQ(spec_.MinTieValue, c.negative_tie ? -1 : 0);
    EXPECT_EQ(spec_.MaxTieValue, 1);
    EXPECT_EQ(spec_.ModelType, c.model_type_after);
    EXPECT_EQ(ObservedTieValue(3, 1, 2), c.negative_tie ? -1 : 0);
    const std::string log = Log();
    // The notice must stand between the last tie file and the first flag file: the decision falls
    // after all tie values and before anything else is read. An empty notice means that the two
    // lines follow each other directly.
    EXPECT_TRUE(Contains(log, "Reading file p.d02\r\n" + std::string(c.noted) + "Reading file p.m01\r\n")) << log;
  }
}

TEST_F(ProjectFilesTest, ModelTypeForSignedRelationsOnDataWithoutNegativeTiesStops) {
  // The decrease options of the signed model would reach beyond the columns
  // of a 0/1 network.
  Init({3, 2, 0, 0, 0, 0, 0, false});
  SetObservedTieValue(1, 2, 1, 1);
  Write();
  spec_.ModelType = -1;
  const bool error = Read();
  const std::string message =
      "Model Type -1 is meant for signed networks, but the network data contain no negative values.";
  ExpectStoppedWith(error, message);
  // The network is recognised as unsigned although the model type asked for a signed one: the data
  // decide, not the type.
  EXPECT_FALSE(spec_.SignedNetwork);
}

TEST_F(ProjectFilesTest, TieValuesOutsideMinusOneToOneStopReadingAtOnce) {
  struct Case {
    int value;
    const char* range;
  };
  // The reported range covers 0 to 1 at least and is widened by the values found. A single -3 is
  // therefore reported as from -3 to 1, though no tie here is 1.
  const Case cases[] = {{2, "from 0 to 2."}, {-3, "from -3 to 1."}, {127, "from 0 to 127."}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    OpenReports();
    Init({3, 2, 1, 0, 0, 0, 0, false});
    // Ties are stored in a signed byte, so 127 is the largest value that can be tried.
    SetObservedTieValue(2, 3, 1, static_cast<int8_t>(c.value));
    Write();
    spec_.ModelType = 2;
    const bool error = Read();
    // The value stands in the first wave's file, which the stop names; such
    // a file is not the project's, as a file that cannot be read.
    const std::string message = "Error in p.d01: Incorrect range in network files.";
    ExpectStoppedWith(error, message);
    EXPECT_EQ(FatalErrorExitCode(), 2);
    // Every tie-value file is read first; nothing after the stop.
    const std::string log = Log();
    EXPECT_TRUE(Contains(log, "Reading file p.d02\r\n" + FatalLogTail(message))) << log;
    EXPECT_FALSE(Contains(log, "Reading file p.m01"));
    // For -3 too the type stays 2: the range is checked before a negative value could change the
    // model type.
    EXPECT_EQ(spec_.ModelType, 2);
    EXPECT_EQ(Out(), "Network data files contain numbers ranging " + std::string(c.range) + "\r\n\r\n" + message +
                         "\r\nThis is an error.\r\nProgram terminated.\r\n\r\n"
                         "Depending on the type of error, the file p.log\r\n"
                         "may contain some extra information for error diagnosis.\r\n\r\n");
  }
}

// The writer writes flags as 0 and 1 only: any other character is a file
// that is not the project's, and the read stops naming it and the line,
// instead of reading the character as "not missing".
TEST_F(ProjectFilesTest, AFlagOtherThanZeroOrOneStopsTheRead) {
  struct Case {
    const char* file;
    int line;
    std::string text;
    const char* expected;
  };
  // A printable character is quoted in the message, a blank or a control character is given by its
  // hexadecimal byte.
  const Case cases[] = {
      {"p.m02", 2, "x0", "line 2 holds \"x\" where a flag 0 or 1 was expected"},     // was "10"
      {"p.n01", 2, "-1", "line 2 holds \"-\" where a flag 0 or 1 was expected"},     // was "10"
      {"p.mac", 1, "0000x", "line 1 holds \"x\" where a flag 0 or 1 was expected"},  // was "00001"
      {"p.s03", 1, " 1", "line 1 holds the byte 0x20 where a flag 0 or 1 was expected"},  // was "11"
      {"p.s01", 2, std::string("0\0", 2), "line 2 holds the byte 0x00 where a flag"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    OpenReports();
    // This flag is shared between reads; clearing it keeps an earlier case from deciding the exit
    // code checked below.
    ProjectGlobals.FileNotRead = false;
    Init(kTiny);
    FillTiny();
    Write();
    ReplaceLine(c.file, c.line, c.text);
    ASSERT_TRUE(Read());
    ASSERT_EQ(ui_.messages.size(), 1u);
    EXPECT_EQ(ui_.messages[0].rfind("An error occurred: Problems reading file " + std::string(c.file) + ": ", 0), 0u)
        << ui_.messages[0];
    EXPECT_TRUE(Contains(ui_.messages[0], c.expected)) << ui_.messages[0];
    EXPECT_EQ(FatalErrorExitCode(), 2);
  }
}

TEST_F(ProjectFilesTest, ChangingVariablesHoldOneValuePerWaveOrPerPeriod) {
  struct Case {
    int M, changing, behavior, values_per_actor;
  };
  // With four waves, one behaviour variable and one covariate an actor has 4 + 3 = 7 values, so
  // its row takes 63 characters in p.dac and 7 in p.mac.
  const Case cases[] = {
      // A behaviour variable has M values, an exogenous covariate M - 1.
      {4, 2, 1, 4 + 3},
      {2, 1, 0, 1},
      {3, 2, 2, 3 + 3},
      {3, 3, 1, 3 + 2 + 2},
      {1, 2, 1, 1 + 0},  // one observation: a covariate has no period
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "M=" << c.M << " changing=" << c.changing << " behavior=" << c.behavior);
    OpenReports();
    Init({2, c.M, 0, c.changing, c.behavior, 0, 0, false});
    FillByFormula();
    Write();
    const std::vector<std::string> values = SplitLines(ReadWholeFile("p.dac"));
    const std::vector<std::string> flags = SplitLines(ReadWholeFile("p.mac"));
    ASSERT_EQ(values.size(), 2u);
    ASSERT_EQ(flags.size(), 2u);
    for (int i = 0; i < 2; ++i) {
      // A value takes nine characters here, the closing blank included.
      EXPECT_EQ(values[i].size(), 9u * c.values_per_actor) << values[i];
      EXPECT_EQ(flags[i].size(), static_cast<std::size_t>(c.values_per_actor)) << flags[i];
    }
  }
}

// A program that does not use the dyadic covariates leaves their values
// unread: the other data and the log are as when they are read, a damaged
// value file is not looked into, but a missing one still stops the reading.
TEST_F(ProjectFilesTest, DyadicCovariatesNotWantedAreLeftUnreadButMustBeThere) {
  const Shape shape{3, 4, 1, 2, 1, 2, 2, true};
  Init(shape);
  FillByFormula();
  Write();
  ASSERT_FALSE(Read());
  const std::string log_when_read = Log();
  // Kept from the full read, to compare the figures that depend on the networks alone.
  const ModelSpecification read = spec_;

  // The damaged files are a constant covariate's values, a changing one's values and a changing
  // one's flags; in a normal read this line would stop the program.
  for (const char* damaged : {"p.z02", "p.zc01", "p.nc02"}) ReplaceLine(damaged, 2, "x");
  OpenReports();
  // Read allocates through the plain overload, which keeps the dyadic tables even with this flag
  // off. That is why the entries below can be looked up and are 0.
  spec_.DyadicCovariatesWanted = false;
  ASSERT_FALSE(Read());
  EXPECT_EQ(Log(), log_when_read);
  EXPECT_EQ(spec_.ThirdPartyDifference, read.ThirdPartyDifference);
  EXPECT_EQ(spec_.NetworkDistances, read.NetworkDistances);
  for (int i = 1; i <= shape.n; ++i) {
    for (int j = 1; j <= shape.n; ++j) {
      EXPECT_EQ(ChangingDyad(i, j, 1, 1), 0) << i << " " << j;
      EXPECT_EQ(DataArrays.ConstDyads(i, j, 1), 0.0) << i << " " << j;
    }
  }

  // Not wanted means that the content is skipped, not the file: its presence is still required.
  std::filesystem::remove("p.nc02");
  OpenReports();
  EXPECT_TRUE(Read());
  ASSERT_EQ(ui_.messages.size(), 1u);
  EXPECT_EQ(ui_.messages[0], FatalBox("File p.nc02 is not found."));
}

TEST_F(ProjectFilesTest, AMissingFileStopsReadingWithItsName) {
  const Shape shape{3, 4, 2, 3, 2, 2, 2, true};
  // Taken from all groups, among them the first file, the last one and some in the middle of a
  // group, because a stop must work at any point of the sequence.
  for (const char* name : {"p.d01", "p.d04", "p.s02", "p.mav", "p.dac", "p.n02", "p.zc01", "p.nc02", "p.dex"}) {
    SCOPED_TRACE(name);
    WriteAllBut(shape, name);
    const bool error = Read();
    const std::string message = "File " + std::string(name) + " is not found.";
    ExpectStoppedWith(error, message);
    // The name is logged before the file is opened, so the last file named in the log is the one
    // that failed.
    EXPECT_TRUE(Contains(Log(), "Reading file " + std::string(name) + "\r\n" + FatalLogTail(message)));
  }
}

// A file is opened without a look first: what is no readable file must
// still stop as a missing one, and a file in another letter case must still
// be read.
TEST_F(ProjectFilesTest, AFolderInAFilesPlaceIsMissingAndAnotherLetterCaseIsRead) {
  const Shape shape{3, 4, 2, 3, 2, 2, 2, true};
  for (const char* name : {"p.d02", "p.m03", "p.dav", "p.z01", "p.dex"}) {
    SCOPED_TRACE(name);
    WriteAllBut(shape, name);
    // On some systems a folder can be opened like a file and fails only when it is read, so it
    // needs a case of its own.
    std::filesystem::create_directory(name);
    const std::string message = "File " + std::string(name) + " is not found.";
    ExpectStoppedWith(Read(), message);
    EXPECT_TRUE(Contains(Log(), "Reading file " + std::string(name) + "\r\n" + FatalLogTail(message)));
    // The folder has to go before the files are written again, as its name is needed for the data
    // file.
    std::filesystem::remove(name);

    OpenReports();
    Init(shape);
    FillByFormula();
    Write();
    std::string upper = name;
    // toupper needs a value in the range of unsigned char, hence the inner cast.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::filesystem::rename(name, upper);
    // Starts again from a default specification, so that nothing of the writing step is left over
    // when the renamed file is read.
    Init(shape);
    EXPECT_FALSE(Read());
    EXPECT_TRUE(ui_.messages.empty());
    // Removed so that the upper-case copy does not stay beside the files of the next case.
    std::filesystem::remove(upper);
  }
}

TEST_F(ProjectFilesTest, BadInputStopsWithTheFileAndLineNamed) {
  struct Case {
    const char* file;
    int line;              // line replaced, or lines kept when text is null
    const char* text;
    const char* expected;  // part of the message
  };
  const std::string four_hundred_digits(400, '9');
  const Case cases[] = {
      {"p.d02", 2, " 0  a  1 ", "line 2: an integer was expected, found \"a\""},
      {"p.d01", 3, " 0  1.5  1 ", "line 3"},
      {"p.d03", 3, " 0 300  1 ", "tie value 300 on line 3 lies outside -128..127"},
      {"p.d01", 1, " 0 -129 1 ", "tie value -129 on line 1"},
      {"p.d04", 2, " 0  99999999999  1 ", "line 2"},
      {"p.d02", 2, " 0  1 ", "line 2 holds fewer values than expected"},
      {"p.d02", 2, " 0  1      ", "line 2 holds fewer values than expected"},
      {"p.m01", 3, "01", "line 3 holds fewer flags than expected"},
      {"p.s04", 2, nullptr, "the file ends at line 3 before all flags were read"},
      {"p.dav", 1, nullptr, "the file ends at line 2 before all values were read"},
      {"p.mac", 0, nullptr, "the file ends at line 1 before all flags were read"},
      {"p.dac", 1, "  1.0 1e999 ", "line 1"},
      {"p.z01", 2, " 1.0 2.0 ", "line 2 holds fewer values than expected"},
      {"p.z02", 3, " 1.0 x 2.0 ", "line 3: a number was expected, found \"x\""},
      {"p.zc01", 8, nullptr, "the file ends at line 9 before all values were read"},
      // A dyadic covariate is a whole number 0..255, and its table holds no more.
      {"p.zc01", 2, " 1.00E+0000  2.56E+0002  0.00E+0000 ",
       "line 2 holds the value 2.56000000000000E+0002; a dyadic covariate is a whole number from 0 to 255"},
      {"p.zc02", 5, " 0.00E+0000 -1.00E+0000  0.00E+0000 ", "line 5 holds the value-1.00000000000000E+0000;"},
      {"p.zc01", 7, " 1.50E+0000  0.00E+0000  0.00E+0000 ", "line 7 holds the value 1.50000000000000E+0000;"},
      // Written digits past those that the exponent keeps make no whole number.
      {"p.zc01", 3, " 1.23E+0001  0.00E+0000  0.00E+0000 ", "line 3 holds the value 1.23000000000000E+0001;"},
      {"p.zc02", 2, " 0.00E+0000  2.01E+0000  0.00E+0000 ", "line 2 holds the value 2.01000000000000E+0000;"},
      {"p.zc02", 1, " 0.00E+0000  0.00E+0000  1.00E+0300 ", "line 1 holds the value 1.00000000000000E+0300;"},
      {"p.nc02", 6, "00", "line 6 holds fewer flags than expected"},
      {"p.dex", 2, "  1.0000 ", "line 2 holds fewer values than expected"},
      {"p.dex", 3, "  1.0000  nan ", "line 3: a number was expected, found \"nan\""},
      // Behaviour values are written from 0..255; anything else would send
      // the median's search over a range without end.
      {"p.dac", 2, " 1e300 2 3 4 1 2 3 4 0.5 0.5 0.5 ", "behavior value 1e+300 on line 2 lies outside 0..255"},
      {"p.dac", 3, " 1 2 3 4 1 99999999999 3 4 0.5 0.5 0.5 ", "value 1e+11 on line 3 lies outside 0..255"},
      {"p.dac", 1, " 1 2 3 4 1 2 3 1e7 0.5 0.5 0.5 ", "value 1e+07 on line 1 lies outside 0..255"},
      {"p.dac", 1, " 1 -0.5 3 4 1 2 3 4 0.5 0.5 0.5 ", "value -0.5 on line 1 lies outside 0..255"},
      // A file holds what the project's actors have, and nothing more:
      // a row more, a value more, or a flag that is no flag.
      {"p.d01", 3, " 0  1  0 \r\n 1  0  0 ", "line 4 lies past the project's data, which end on line 3"},
      {"p.m02", 3, "000\r\n\r\n000", "line 5 lies past the project's data, which end on line 3"},
      {"p.dex", 3, "  1.0000   2.0000 \r\n  3.0 4.0 ", "line 4 lies past the project's data, which end on line 3"},
      {"p.d02", 1, " 0  1  0 x", "line 1 holds more values than the project has, from \"x\" on"},
      {"p.dav", 2, "  1.0000   2.0000   7.5 ", "line 2 holds more values than the project has, from \"7.5\" on"},
      {"p.s01", 2, four_hundred_digits.c_str(), "line 2 holds \"9\" where a flag 0 or 1 was expected"},
      {"p.m01", 1, "-10", "line 1 holds \"-\" where a flag 0 or 1 was expected"},
  };
  const Shape shape{3, 4, 2, 3, 2, 2, 2, true};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.file << " " << c.expected);
    OpenReports();
    Init(shape);
    FillByFormula();
    Write();
    if (c.text != nullptr) {
      ReplaceLine(c.file, c.line, c.text);
    } else {
      KeepLines(c.file, c.line);
    }
    // Cleared for each case, so that an earlier case's stop does not carry over into the exit
    // code.
    ProjectGlobals.FileNotRead = false;
    const bool error = Read();
    EXPECT_TRUE(error);
    EXPECT_EQ(FatalErrorExitCode(), 2);
    // Exactly one message: the first problem ends the read, and nothing reports it a second time.
    ASSERT_EQ(ui_.messages.size(), 1u);
    const std::string prefix = "An error occurred: Problems reading file " + std::string(c.file) + ": ";
    // The file's name opens the message; the part after it differs by case and is searched for
    // separately.
    EXPECT_EQ(ui_.messages[0].rfind(prefix, 0), 0u) << ui_.messages[0];
    EXPECT_TRUE(Contains(ui_.messages[0], c.expected)) << ui_.messages[0];
    EXPECT_TRUE(DataArrays.ObservedNets.empty());
    // Nothing is read after the stop.
    const std::string log = Log();
    // The stop must follow directly on the line that names the damaged file, and the search after
    // it shows that no further file was begun.
    const std::size_t stop = log.find("Reading file " + std::string(c.file) + "\r\n\r\nProblems reading file ");
    EXPECT_NE(stop, std::string::npos) << log;
    EXPECT_EQ(log.find("Reading file", stop + 1), std::string::npos) << log;
  }
}

// A value that does not fit in the memory left (a file of zero bytes only,
// no blank, no line end): the read stops with the file named. The read runs in
// a child process with a limited address space, so that the allocation fails
// for certain, whatever the machine's overcommit policy.
TEST_F(ProjectFilesTest, AValueTooLargeForMemoryStopsTheReadWithItsName) {
#ifdef MALVEXA_ADDRESS_SANITIZER
  // The sanitizer reserves a large part of the address space for itself, so the limit set below
  // would fail the child for another reason.
  GTEST_SKIP() << "the address sanitizer needs more address space than the limit leaves";
#else
  OpenReports();
  Init({3, 4, 2, 3, 2, 2, 2, true});
  FillByFormula();
  Write();
  // Cut to nothing first and then extended, so that the file consists of zero bytes only.
  // Extending it directly would leave the written rows at its start, with their blanks and line
  // ends.
  std::filesystem::resize_file("p.zc01", 0);
  std::filesystem::resize_file("p.zc01", std::uintmax_t{1} << 40);  // sparse: no disk space taken
  // 2^40 bytes of file against an address space of 2^31: a value that runs through the whole file
  // cannot be held in memory.
  const int code = testing::ExitCodeUnderLimit(RLIMIT_AS, std::uintmax_t{2} << 30, [&] {
    bool error = false;
    try {
      error = Read();
    } catch (...) {
      // A failed allocation must become an ordinary read error; an exception that gets this far
      // has its own exit code.
      return 4;
    }
    // The size is given in millions of bytes: 2^40 is 1099511627776, which rounds to 1099512 MB.
    const std::string expected =
        "An error occurred: Problems reading file p.zc01: there is not enough memory to read it (a file of "
        "1099512 MB). The program stops. Look in the output file.";
    const bool named = ui_.messages.size() == 1 && ui_.messages[0] == expected;
    // The result goes back as an exit code because what the child records in ui_ stays in the
    // child.
    return !error ? 1 : named ? 0 : 2;
  });
  EXPECT_EQ(code, 0) << "1: no error; 2: another message; 4: an exception escaped; above 128: a signal";
  std::filesystem::remove("p.zc01");
#endif
}

}  // namespace
}  // namespace malvexa
