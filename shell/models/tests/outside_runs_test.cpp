// The runs of the outside programs with stand-in programs: scripts in the
// test's program directory that record their working directory and
// arguments, write a report where the real program would, and end with a
// chosen code.
#include "shell/models/outside_runs.h"

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/test_support/temp_dir.h"
#include "shell/models/tests/input_session.h"
#include "shell/models/tests/run_host_stand_in.h"
#include "shell/session/shell_helpers.h"

namespace malvexa::shell {
namespace {

namespace fs = std::filesystem;
using malvexa::testing::ReadWholeFile;
using malvexa::testing::WriteWholeFile;
using testing::FileLines;
using testing::GoldenFile;
using testing::WriteStandInProgram;

using Handler = ProgramResult (*)(ShellWindow&, RunHost&);

// The stand-in window, with the Results page shown without a report
// counted.
class OutsideRunHost : public testing::RunHostStandIn {
 public:
  using RunHostStandIn::RunHostStandIn;
  void ShowResultsPage() override { ++results_pages_shown; }
  // Not reset by any test here. AMissingProgramIsToldAfterItsInputsAndLeavesThePreviousOutput
  // expects it to stay 0 through all its cases.
  int results_pages_shown = 0;
};

// Builds one covariate row from four parallel lists, entry p of each going to cell p. Each list
// needs at least five entries, since the indexing is unchecked.
tCovRow Row(std::vector<int> selected, std::vector<int> kinds, std::vector<std::string> values,
            std::vector<std::string> combinations) {
  tCovRow row;
  for (int p = 0; p < 5; ++p) {
    // Positions count from 1 while the cells count from 0, so the cells get 1 to 5.
    row[p].Position = p + 1;
    row[p].Selected = selected[p];
    row[p].Kind = kinds[p];
    row[p].Value = values[p];
    row[p].Combinations = combinations[p];
  }
  return row;
}

// The settings of the golden input files (the same sessions as the input
// file writers' own tests).
void SetMopral(TModelSettings& m) {
  m.ModelIndex = 0;
  // Must be a title that InputSession adds. AFailingInputWriterEndsTheRunWithTheWindowIdleAgain
  // puts "gone" here and gets a ShellError.
  m.MopralNetwork = "wave1";
  m.MopralMaxClasses = 3;
  m.MopralIterationsBefore = 1000;
  m.MopralIterationsAfter = 2000;
  m.MopralGibbsSequences = 4;
  m.MopralIdentification = 1;
  m.MopralConcentration = 50;
  m.MopralSearchStart = false;
  m.MopralOverdispersedProbabilities = false;
  m.MopralVertexCount = 2;
  // Three vertices against a count of 2, so the golden file also pins what is written when the
  // list is longer than the count.
  m.MopralVertices = {3, 7, 9};
}

// Two groups of unequal content: the first has two digraphs, a covariate and an attribute file,
// the second a single digraph and otherwise default values.
void SetQ7(TModelSettings& m) {
  m.ModelIndex = 1;
  m.Q7GroupCount = 2;
  m.Q7ExtraAttributeFile = "school";
  // Sizes the list to Q7GroupCount before the groups are indexed below; without it Q7Groups[0]
  // would be out of range on fresh settings.
  m.Q7Groups.assign(2, TQ7Group{});
  m.Q7Groups[0].Digraphs = {"wave1", "wave2"};
  m.Q7Groups[0].Covariates = {"distance"};
  m.Q7Groups[0].AttributeFiles = {"covariates"};
  m.Q7Groups[1].Digraphs = {"wave3"};
  // Equals the number of rows given in Q7Covariates below; change the two together.
  m.Q7Groups[0].CovariateRows = 6;
  m.Q7Covariates = {
      Row({1, 1, 0, 0, 0}, {0, 2, 0, 0, 0}, {"0", "1.5", "0", "0", "0"}, {"", "", "", "", ""}),
      Row({0, 0, 0, 0, 0}, {0, 0, 6, 0, 0}, {"0", "0", "0", "0", "0"}, {"", "", "12", "", ""}),
      Row({0, 0, 1, 0, 1}, {0, 0, 3, 0, 0}, {"0", "0", "0", "0", "0"}, {"", "", "", "", ""}),
      Row({0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {"0", "0", "0", "0", "0"}, {"", "", "", "", ""}),
      Row({0, 0, 2, 0, 0}, {0, 0, 4, 0, 4}, {"0", "0", "2", "0", "2"}, {"", "", "", "", ""}),
      Row({0, 0, 2, 0, 0}, {0, 0, 4, 0, 16}, {"0", "0", "1", "0", "0"}, {"", "", "", "", "12"}),
  };
  m.Q7Method = 10;
  m.Q7Interval = 3;
  m.Q7SecondInterval = 5;
  m.Q7DesignFlag = 1;
}

void SetTuskel(TModelSettings& m) {
  m.ModelIndex = 4;
  m.TuskelNetwork = "distance";
  m.TuskelProbability = 2;
  m.TuskelMle = false;
  m.TuskelBayes = true;
  m.TuskelInitHcs = m.TuskelInitMle = m.TuskelInitRandom = false;
  m.TuskelUseOrder = true;
  m.TuskelBurnIn = 2000;
  m.TuskelChainLength = 3000;
  m.TuskelHeat = false;
}

// Goes through the same handler as SetXWEnumerate, but these settings lead to xw_sim and those to
// xw_enum, as ProjectRuns expects.
void SetXWMutuals(TModelSettings& m) {
  m.ModelIndex = 5;
  m.XWRows = m.XWColumns = 4;
  m.XWDataFile = "data/w1.dat";
  m.XWDataFromSession = true;
  m.XWGraphMode = 2;
  m.XWWriteMatrices = true;
  m.XWConnected = true;
  m.XWPrescribeMutuals = true;
  m.XWMutuals = 3;
  m.XWStatisticsVersion = 11;
  m.XWCombinations = 2;
  m.XWWeightsFromFile = true;
  m.XWWeightFile = "weights.txt";
}

void SetXWEnumerate(TModelSettings& m) {
  m.ModelIndex = 5;
  m.XWRows = m.XWColumns = 4;
  m.XWDataFile = "data/w1.dat";
  m.XWGraphMode = 4;
  // Required in graph mode 4: the "XW zeros" case clears it and the run is refused. The same
  // handler runs without it in mode 14.
  m.XWStructzeroFile = "data/w2.dat";
  m.XWStructzeroFromSession = true;
  m.XWStatisticsVersion = 2;
  m.XWEnumerate = 1;
}

// Has no row in ProjectRuns, because VarKel takes no arguments, works in the program directory and
// leaves its report in a file of its own. VarkelRunTest covers it.
void SetVarkel(TModelSettings& m) {
  m.ModelIndex = 2;
  m.VarkelDigraphs = {"wave1", "wave2"};
  m.VarkelFixed = {"distance"};
}

// A run of the project's input file: the handler, the settings, the program
// that runs, its arguments and the golden input file.
struct ProjectRun {
  const char* name;
  Handler handler;
  void (*set)(TModelSettings&);
  // The value LastModel must have after the run. Model 1 also has friends.des compared.
  int model;
  const char* program;
  // Tuskel is given the input file with its extension, the others the bare project name.
  std::vector<std::string> arguments;
  const char* golden;
  // Whether the handler turns the window busy and then idle again. False means that it must not
  // touch the busy state at all.
  bool busy;
};

// Built on the first call and kept until the process ends, so the returned reference stays valid
// for the loops that use it.
const std::vector<ProjectRun>& ProjectRuns() {
  static const std::vector<ProjectRun> runs = {
      {"Mopral", BRun_MOPRALClick, SetMopral, 0, "mopral", {"friends"}, "mopral_vertices.in", true},
      {"Q7", BRun_Q7Click, SetQ7, 1, "q7", {"friends"}, "q7_two_groups.in", false},
      {"Tuskel", SRunButtonClick, SetTuskel, 4, "tuskel", {"friends.in"}, "tuskel_bayes.in", true},
      {"XW simulation", BRun_XWClick, SetXWMutuals, 5, "xw_sim", {"friends"}, "xw_mutuals.in", true},
      {"XW enumeration", BRun_XWClick, SetXWEnumerate, 5, "xw_enum", {"friends"},
       "xw_structural_zeros_enumerate.in", true},
  };
  return runs;
}

class OutsideRunsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The programs start from absolute directories, as the shell's are.
    dirs().DataDir = WithFinalSeparator(fs::current_path().string());
    // Built from the line above, so the order matters: DataDir must already be absolute and end in
    // a separator.
    dirs().progdir = dirs().DataDir + "prog/";
  }

  Directories& dirs() { return fixture_.dirs; }
  Session& session() { return fixture_.session; }
  testing::ScriptedPrompt& prompt() { return fixture_.prompt; }
  // Both copies, as after Apply.
  void Set(void (*set)(TModelSettings&)) {
    set(session().step4.Applied);
    // Some handlers check Edited and others Applied, so a setting made in one copy alone could
    // pass or fail a check by accident. Tests that want the copies to differ change one after this
    // call.
    session().step4.Edited = session().step4.Applied;
  }

  // A program that records its run, appends a report to the project's
  // ".out" in its working directory (the first argument, cut before ".")
  // and ends with exit_code.
  void Program(const std::string& name, int exit_code = 0) {
    // The shell expansion cuts the first argument at its first dot, so "friends.in" and "friends"
    // both give "friends.out". Because >> appends, the file holds this report alone only if the
    // handler has cleared the old one away first.
    WriteStandInProgram(fs::path(dirs().progdir) / name, record_, exit_code,
                        "printf '@1\\nReport of " + name + "\\n' >> \"${1%%.*}.out\"");
  }
  // Working directory first, then the arguments; empty when nothing ran.
  std::vector<std::string> Recorded() const {
    std::vector<std::string> lines;
    const std::string text = ReadWholeFile(record_);
    for (std::size_t start = 0; start < text.size();) {
      const std::size_t end = text.find('\n', start);
      lines.push_back(text.substr(start, end - start));
      start = end + 1;
    }
    return lines;
  }
  // What Recorded() should return for a run in that directory. parent_path() serves to drop the
  // final separator, "/x/prog/" becoming "/x/prog"; a directory passed without one would lose its
  // last name instead.
  std::vector<std::string> RunIn(const std::string& directory, std::vector<std::string> arguments) const {
    arguments.insert(arguments.begin(), fs::path(directory).parent_path().string());
    return arguments;
  }
  // Absolute only once SetUp has replaced the "./" that InputSession puts in DataDir.
  std::string Output() const { return fixture_.dirs.DataDir + "friends.out"; }

  testing::InputSession fixture_;
  fs::path record_ = fs::current_path() / "record.txt";
  // Declared after fixture_, so that the session and prompt it is given exist before it and
  // outlive it.
  OutsideRunHost host_{fixture_.session, fixture_.prompt};
};

TEST_F(OutsideRunsTest, EachProgramGetsItsInputFilesArgumentsAndTheDataDirectory) {
  for (const ProjectRun& run : ProjectRuns()) {
    SCOPED_TRACE(run.name);
    // The setters assign only their own fields. Without this reset, the XWPrescribeMutuals and
    // XWMutuals of the simulation row would still be set in the enumeration row.
    session().step4.Applied = TModelSettings{};
    Set(run.set);
    fs::remove(record_);
    fs::remove(Output());
    host_.shown_reports.clear();
    host_.busy_changes.clear();
    prompt().warnings.clear();
    Program(run.program, 3);  // the exit code is not looked at
    const ProgramResult result = run.handler(host_, host_);
    EXPECT_EQ(result.exit_code, 3);
    EXPECT_EQ(Recorded(), RunIn(dirs().DataDir, run.arguments));
    EXPECT_EQ(ReadWholeFile("friends.in"), GoldenFile(run.golden));
    // Q7 has a second input file, the design, besides friends.in.
    if (run.model == 1) {
      EXPECT_EQ(ReadWholeFile("friends.des"), GoldenFile("q7_design.des"));
    }
    EXPECT_EQ(host_.shown_reports, std::vector<std::string>{Output()});
    EXPECT_EQ(ReadWholeFile(Output()), "@1\nReport of " + std::string(run.program) + "\n");
    EXPECT_EQ(session().LastModel, run.model);
    EXPECT_EQ(host_.busy_changes, (run.busy ? std::vector<bool>{true, false} : std::vector<bool>{}));
    EXPECT_FALSE(fs::exists("tmp/~w1.dat")) << "the copies are deleted after the run";
    EXPECT_TRUE(prompt().warnings.empty());
    // The questions are not cleared between rows, so this covers every run so far.
    EXPECT_TRUE(prompt().questions.empty());
    // Leaves only the current row's program in place. If the enumeration row wrongly chose xw_sim,
    // it would find nothing to start.
    fs::remove(fs::path(dirs().progdir) / run.program);
  }
}

TEST_F(OutsideRunsTest, AMissingProgramIsToldAfterItsInputsAndLeavesThePreviousOutput) {
  struct Case {
    const char* name;
    Handler handler;
    void (*set)(TModelSettings&);
    const char* program;
    const char* input;  // the input file the run still writes
  };
  const Case cases[] = {
      {"Mopral", BRun_MOPRALClick, SetMopral, "mopral", "friends.in"},
      {"Q7", BRun_Q7Click, SetQ7, "q7", "friends.des"},
      {"Tuskel", SRunButtonClick, SetTuskel, "tuskel", "friends.in"},
      {"XW", BRun_XWClick, SetXWEnumerate, "xw_enum", "friends.in"},
      {"Varkel", BRunVARKELClick, SetVarkel, "VarKel", "prog/varkel.dat"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    session().step4.Applied = TModelSettings{};
    Set(c.set);
    // Several cases share friends.in, so a file left by one of them would satisfy the existence
    // check for the next.
    for (const char* input : {"friends.in", "friends.des", "prog/varkel.dat"}) fs::remove(input);
    // A Tavro report on the Results page.
    session().LastModel = 3;
    // The same state brings up the overwrite question in the next test, where the program can
    // start. Here it must not be asked.
    host_.results_have_text = true;
    WriteWholeFile(Output(), "@1\nTavro report\n");
    prompt().warnings.clear();
    host_.busy_changes.clear();

    const ProgramResult result = c.handler(host_, host_);
    EXPECT_FALSE(result.started());
    EXPECT_TRUE(fs::exists(c.input));
    EXPECT_EQ(prompt().warnings,
              std::vector<std::string>{"Cannot start " + std::string(c.program) + " (" + dirs().progdir + c.program + ")"});
    EXPECT_TRUE(prompt().questions.empty());
    EXPECT_EQ(session().LastModel, 3);
    EXPECT_EQ(ReadWholeFile(Output()), "@1\nTavro report\n");
    EXPECT_TRUE(host_.shown_reports.empty());
    EXPECT_EQ(host_.results_pages_shown, 0);
    // The Q7 and Varkel runs never go busy. Those that do must be idle again although nothing was
    // started.
    if (!host_.busy_changes.empty()) {
      EXPECT_EQ(host_.busy_changes, (std::vector<bool>{true, false}));
    }
  }
  EXPECT_FALSE(fs::exists(record_));
}

// Three steps on one output file: another model's report is replaced after Yes, the same model's
// is added to, and another model's is replaced again without saving. Each step relies on the
// LastModel left by the one before.
TEST_F(OutsideRunsTest, APreviousReportOfAnotherModelIsOfferedOnceAndReplaced) {
  Program("mopral");
  Program("q7");
  session().LastModel = 3;
  host_.results_have_text = true;
  WriteWholeFile(Output(), "@1\nTavro report\n");
  const std::string question = " run will be overwritten. Do you want to save this output file first?";

  Set(SetMopral);
  prompt().answers = {Answer::kYes};
  BRun_MOPRALClick(host_, host_);
  EXPECT_EQ(prompt().questions, std::vector<std::string>{"Previous output file of TAVRO" + question});
  EXPECT_EQ(host_.results_saved, 1);
  EXPECT_EQ(ReadWholeFile(Output()), "@1\nReport of mopral\n");

  // The same model again: its reports follow one another.
  BRun_MOPRALClick(host_, host_);
  // Still the one question from the first run, which left LastModel at Mopral.
  EXPECT_EQ(prompt().questions.size(), 1u);
  EXPECT_EQ(ReadWholeFile(Output()), "@1\nReport of mopral\n@1\nReport of mopral\n");

  // Another model: the Mopral report is offered and deleted also on No.
  Set(SetQ7);
  BRun_Q7Click(host_, host_);
  EXPECT_EQ(prompt().questions.back(), "Previous output file of MOPRAL" + question);
  // Unchanged, so the second offer saved nothing, yet the file below holds only the Q7 report.
  EXPECT_EQ(host_.results_saved, 1);
  EXPECT_EQ(ReadWholeFile(Output()), "@1\nReport of q7\n");
  EXPECT_EQ(session().LastModel, 1);
}

TEST_F(OutsideRunsTest, PreconditionsEndTheRunBeforeAnythingIsWritten) {
  struct Case {
    const char* name;
    Handler handler;
    void (*set)(TModelSettings&);
    // Breaks one copy after Set has filled both. Mopral and Tuskel are refused on Edited, before
    // the Apply question; the other refused cases keep Edited complete, so their message can only
    // come from Applied.
    void (*spoil)(TModelSettings& edited, TModelSettings& applied);
    const char* message;  // nullptr: the run goes on
    bool asked_first;     // the Apply question comes before the check
  };
  const Case cases[] = {
      {"Mopral", BRun_MOPRALClick, SetMopral,
       [](TModelSettings& edited, TModelSettings&) { edited.MopralNetwork.clear(); }, "MOPRAL needs a network",
       false},
      {"Tuskel", SRunButtonClick, SetTuskel,
       [](TModelSettings& edited, TModelSettings&) { edited.TuskelNetwork.clear(); }, "TUSKEL needs a network",
       false},
      {"Q7", BRun_Q7Click, SetQ7, [](TModelSettings&, TModelSettings& a) { a.Q7Groups[0].Digraphs.clear(); },
       "Q7 needs at least one digraph", true},
      {"Varkel", BRunVARKELClick, SetVarkel, [](TModelSettings&, TModelSettings& a) { a.VarkelDigraphs.clear(); },
       "VARKEL needs at least one network", true},
      {"XW data", BRun_XWClick, SetXWEnumerate, [](TModelSettings&, TModelSettings& a) { a.XWDataFile.clear(); },
       "No Datafile selected", true},
      {"XW zeros", BRun_XWClick, SetXWEnumerate,
       [](TModelSettings&, TModelSettings& a) { a.XWStructzeroFile.clear(); },
       "No file with structural zeros selected", true},
      {"XW mode 14", BRun_XWClick, SetXWEnumerate,
       [](TModelSettings&, TModelSettings& a) {
         // The counterpart of the case above: without a file of structural zeros, mode 4 is
         // refused but mode 14 runs. Its asked_first is not looked at, since the loop moves on
         // after checking the run.
         a.XWGraphMode = 14;
         a.XWStructzeroFile.clear();
       },
       nullptr, true},
  };
  // Needed by the mode 14 case. The Mopral, Tuskel, Q7 and Varkel programs do not exist, so
  // getting past their check would show as a "Cannot start" warning.
  Program("xw_enum");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    session().step4.Applied = TModelSettings{};
    Set(c.set);
    c.spoil(session().step4.Edited, session().step4.Applied);
    for (const char* input : {"friends.in", "friends.des", "prog/varkel.dat", "record.txt"}) fs::remove(input);
    // Marks changes as pending for each case; otherwise the Apply question could not show which
    // side of it the check is on.
    host_.apply_enabled = true;
    prompt().questions.clear();
    prompt().warnings.clear();
    host_.busy_changes.clear();
    c.handler(host_, host_);
    if (c.message == nullptr) {
      EXPECT_TRUE(prompt().warnings.empty());
      EXPECT_EQ(Recorded(), RunIn(dirs().DataDir, {"friends"}));
      continue;
    }
    EXPECT_EQ(prompt().warnings, std::vector<std::string>{c.message});
    EXPECT_EQ(prompt().questions, c.asked_first ? std::vector<std::string>{"Apply changes?"}
                                                : std::vector<std::string>{});
    for (const char* input : {"friends.in", "friends.des", "prog/varkel.dat", "tmp/~w1.dat", "record.txt"}) {
      EXPECT_FALSE(fs::exists(input)) << input;
    }
    EXPECT_TRUE(host_.busy_changes.empty());
  }
}

TEST_F(OutsideRunsTest, AFailingInputWriterEndsTheRunWithTheWindowIdleAgain) {
  Program("mopral");
  Set(SetMopral);
  // Changes Applied only. Edited still names wave1, so the check for an empty network passes and
  // the failure comes while the input is being written.
  session().step4.Applied.MopralNetwork = "gone";
  EXPECT_THROW(BRun_MOPRALClick(host_, host_), ShellError);
  // The window must return to idle even though the exception leaves the handler.
  EXPECT_EQ(host_.busy_changes, (std::vector<bool>{true, false}));
  EXPECT_FALSE(fs::exists(record_));
}

TEST_F(OutsideRunsTest, Q7WithoutAReportShowsTheResultsPageAlone) {
  WriteStandInProgram(fs::path(dirs().progdir) / "q7", record_, 0);
  Set(SetQ7);
  BRun_Q7Click(host_, host_);
  EXPECT_EQ(Recorded(), RunIn(dirs().DataDir, {"friends"}));
  EXPECT_TRUE(host_.shown_reports.empty());
  EXPECT_EQ(host_.results_pages_shown, 1);
  EXPECT_TRUE(prompt().warnings.empty());
  EXPECT_FALSE(fs::exists("tmp/~w1.dat"));
}

class VarkelRunTest : public OutsideRunsTest {
 protected:
  void SetUp() override {
    OutsideRunsTest::SetUp();
    Set(SetVarkel);
    // The heading carries the time of the run. This clock gives "04-03-2026 05:06:07", day before
    // month.
    platform::SetFixedClock({2026, 3, 4, 5, 6, 7, 0});
  }
  // The fixed clock is not part of the fixture and would otherwise carry over into later tests of
  // the same process.
  void TearDown() override { platform::ResetClock(); }
  // VarKel in the program directory; report: the lines it writes into its
  // "varkel.out" (none: it writes no file).
  void Varkel(const std::vector<std::string>& report) {
    // The lines become a printf format inside single quotes, so they must not contain a percent
    // sign, a backslash or a quote. The > replaces varkel.out in the working directory, which for
    // this program is the program directory.
    std::string extra;
    if (!report.empty()) {
      extra = "printf '";
      for (const std::string& line : report) extra += line + "\\n";
      extra += "' > varkel.out";
    }
    // Ends with code 1, so these tests also show that a nonzero code does not keep the report from
    // being taken over.
    WriteStandInProgram(fs::path(dirs().progdir) / "VarKel", record_, 1, extra);
  }
  std::vector<std::string> Heading() const {
    return {"@1", "VARKEL run.", "===========", "", "04-03-2026 05:06:07", ""};
  }
};

TEST_F(VarkelRunTest, ItsReportIsAddedToTheProjectsOutputUnderAHeadingOfItsOwn) {
  Varkel({"kappa 0.4", "done"});
  BRunVARKELClick(host_, host_);
  // No arguments, and the program directory instead of the data directory.
  EXPECT_EQ(Recorded(), RunIn(dirs().progdir, {}));
  EXPECT_EQ(ReadWholeFile("prog/varkel.dat"), GoldenFile("varkel.dat"));
  std::vector<std::string> expected = Heading();
  expected.insert(expected.end(), {"kappa 0.4", "done"});
  EXPECT_EQ(FileLines(Output()), expected);
  EXPECT_EQ(host_.shown_reports, std::vector<std::string>{Output()});
  EXPECT_EQ(session().LastModel, 2);
  EXPECT_TRUE(host_.busy_changes.empty());
  EXPECT_FALSE(fs::exists("tmp/~w1.dat"));

  // A second run adds its report after two empty lines.
  Varkel({"second"});
  BRunVARKELClick(host_, host_);
  // The file grows from 8 lines to 17: two empty ones, the six of the heading and the one of the
  // new report.
  expected.insert(expected.end(), {"", ""});
  const std::vector<std::string> heading = Heading();
  expected.insert(expected.end(), heading.begin(), heading.end());
  expected.push_back("second");
  EXPECT_EQ(FileLines(Output()), expected);
  EXPECT_TRUE(prompt().questions.empty());
}

TEST_F(VarkelRunTest, ARunThatWritesNoReportLeavesTheResultsAsTheyWere) {
  WriteWholeFile("prog/varkel.out", "report of an earlier run\n");
  Varkel({});
  BRunVARKELClick(host_, host_);
  EXPECT_EQ(Recorded(), RunIn(dirs().progdir, {}));
  EXPECT_FALSE(fs::exists("prog/varkel.out"));
  // Not even a heading is written when there is no report to put under it.
  EXPECT_FALSE(fs::exists(Output()));
  EXPECT_TRUE(host_.shown_reports.empty());
  EXPECT_TRUE(prompt().warnings.empty());
}

class DrixRunTest : public OutsideRunsTest {
 protected:
  void SetUp() override {
    OutsideRunsTest::SetUp();
    Set([](TModelSettings& m) { m.ModelIndex = 6; });
    // The Java launcher is found on the search path.
    fs::create_directories("launcher");
    const char* path = std::getenv("PATH");
    // Copied at once, because the setenv below may invalidate the pointer that getenv returned.
    // The new search path holds the launcher directory alone, so an installed Java cannot be
    // started by mistake.
    saved_path_ = path ? path : "";
    ::setenv("PATH", (fs::current_path() / "launcher").c_str(), 1);
  }
  // The environment belongs to the whole process; without this, later tests would search only the
  // launcher directory.
  void TearDown() override { ::setenv("PATH", saved_path_.c_str(), 1); }
  std::string saved_path_;
};

TEST_F(DrixRunTest, DrixRunsOnJavaOnlyWithBothItsFiles) {
  struct Case {
    bool jar, library;
    const char* warning;  // the missing file, in the program directory
  };
  // With both files missing only the jar is named, so the jar is checked first and one warning
  // ends the run.
  const Case cases[] = {{true, true, nullptr}, {true, false, "drix.dll"}, {false, true, "Drix.jar"},
                        {false, false, "Drix.jar"}};
  // Written once for all cases, since clearing the program directory does not reach the launcher
  // directory.
  WriteStandInProgram("launcher/java", record_, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.jar) + std::to_string(c.library));
    fs::remove_all(dirs().progdir);
    fs::create_directories(dirs().progdir);
    if (c.jar) WriteWholeFile("prog/Drix.jar", "jar");
    if (c.library) WriteWholeFile("prog/drix.dll", "dll");
    fs::remove(record_);
    // Stands for an input left by another model. The run must leave it empty, even when one of
    // Drix's files turns out to be missing.
    WriteWholeFile("friends.in", "old");
    prompt().warnings.clear();
    // Pending changes bring up the Apply question in other runs; the check on questions below
    // shows that this one does not ask.
    host_.apply_enabled = true;

    BRun_DrixClick(host_, host_);
    EXPECT_EQ(ReadWholeFile("friends.in"), "");
    EXPECT_TRUE(fs::exists("tmp/~w1.dat")) << "Drix reads the copies";
    EXPECT_TRUE(prompt().questions.empty());
    // Holds for the successful case too: Drix starts without any report being shown.
    EXPECT_TRUE(host_.shown_reports.empty());
    EXPECT_TRUE(host_.busy_changes.empty());
    if (c.warning) {
      EXPECT_EQ(prompt().warnings, std::vector<std::string>{"File '" + dirs().progdir + c.warning + "' not found!"});
      EXPECT_FALSE(fs::exists(record_));
    } else {
      EXPECT_TRUE(prompt().warnings.empty());
      EXPECT_EQ(Recorded(), RunIn(dirs().DataDir, {"-jar", dirs().progdir + "Drix.jar"}));
      // LastModel changes only in the case where Java was started.
      EXPECT_EQ(session().LastModel, 6);
    }
  }
}

TEST_F(DrixRunTest, AMissingJavaLauncherIsToldAndThePreviousOutputStays) {
  // Both Drix files are present, so the run gets past their check and fails on the launcher
  // itself.
  WriteWholeFile("prog/Drix.jar", "jar");
  WriteWholeFile("prog/drix.dll", "dll");
  WriteWholeFile("launcher/java", "not a program");  // not executable
  session().LastModel = 3;
  host_.results_have_text = true;
  WriteWholeFile(Output(), "@1\nTavro report\n");
  BRun_DrixClick(host_, host_);
  // The launcher is named without a directory, as it is looked up on the search path and not in
  // the program directory.
  EXPECT_EQ(prompt().warnings, std::vector<std::string>{"Cannot start java (java)"});
  EXPECT_TRUE(prompt().questions.empty());
  EXPECT_EQ(session().LastModel, 3);
  EXPECT_TRUE(fs::exists(Output()));
}

}  // namespace
}  // namespace malvexa::shell
