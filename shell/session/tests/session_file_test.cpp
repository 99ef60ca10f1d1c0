// The session file: a full session saved, read into a fresh session and
// saved again byte for byte; earlier layouts of the transformation section;
// notes; Open and Save As with the project's files.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/text_file.h"
#include "shell/session/session.h"
#include "shell/session/session_file_lines.h"
#include "shell/session/shell_helpers.h"
#include "shell/session/tests/session_test_support.h"

namespace malvexa::shell {
namespace {

namespace fs = std::filesystem;
using testing::Matrix;
using testing::SessionFixture;

// MALVEXA_SOURCE_DIR has to come from the build as a string. The path leads into the source tree,
// so a test that works beside a fixture copies it to its temporary folder first, as the Open test
// does.
std::string Fixture(const std::string& name) {
  return std::string(MALVEXA_SOURCE_DIR) + "/shell/session/tests/fixtures/" + name;
}

// A session with data, transformations, a selection and settings of every
// model program.
void BuildFullSession(SessionFixture& f) {
  // An ASSERT that fails in this helper returns from the helper and not from the calling test,
  // which then goes on with a half-built session. The first failure reported is therefore the one
  // to look at.
  Session& s = f.session;
  f.AddNetworks({"n1.dat", "n2.dat", "n3.dat"});
  f.Write("act.dat", "1 2 3\n2 3 4\n3 4 5\n4 5 6\n");
  // Two lines describe three columns of act.dat. The second has an empty description, and the
  // third attribute is left to the default name and description that the round trip checks as
  // "Description 3".
  f.Write("act.var", "age\tage in years\nsex\t\n");
  s.ActivePage = StepPageKind::kData;
  ASSERT_TRUE(s.step1.AddActorfile(f.Path("act.dat")));
  // The vectors of the data step count from 0, while the rows and attributes selected in the
  // transformation step count from 1. Networks[1] is thus the network that row 2 stands for, and
  // later settings refer to it by this title.
  s.step1.Edited.Networks[1].Title = "second wave";
  s.step1.Edited.Actorfiles[0].Title = "Actors";
  ASSERT_TRUE(s.step1.Apply());
  s.step2.Initialise();
  s.step3.Initialise();

  // The setters below work on whatever is selected at the time of the call, so each selection has
  // to be set before its values. A recode lists from, to and new value: {1, 3, 1} turns 1 to 3
  // into 1.
  s.step2.SelectedNetworkRows = {1};
  s.step2.SetNetworkRecodings({{1, 3, 1}, {4, 9, 2}});
  s.step2.SetSymmetry(1);
  s.step2.SelectedNetworkRows = {2};
  s.step2.SetNetworkMissings("9 99");
  s.step2.SelectedActorfile = 1;
  s.step2.SelectedAttributes = {2};
  s.step2.SetAttributeRecodings({{0.5, 1.5, 2}});
  s.step2.SelectedAttributes = {3};
  s.step2.SetAttributeMissings("9");
  s.step2.Apply();

  // Apply rewrites the range in its own spacing, so "1-3,5" is stored and saved as "1 - 3,5".
  s.step3.Edited.SelectionKind = 1;
  s.step3.Edited.RangeText = "1-3,5";
  ASSERT_TRUE(s.step3.Apply());

  TModelSettings& m = s.step4.Edited;
  m.ModelIndex = 1;
  m.TavroDigraphs = {"Network1", "second wave"};
  m.TavroDigraphName = "friendship";
  m.TavroDyadicCovariates = {"Network3"};
  m.TavroChangingCovariates = {"Network1", "Network3"};
  m.TavroCovariateNames = {"advice"};
  m.TavroDependentFiles = {"Actors"};
  m.TavroCompositionFile = "Actors";
  m.TavroEstimation = 0;
  // The count is a field apart from the vector of groups, so both are set to 2 to keep them in
  // step.
  m.Q7GroupCount = 2;
  m.Q7ExtraAttributeFile = "Actors";
  m.Q7Groups.resize(2);
  m.Q7Groups[0].Digraphs = {"Network1"};
  m.Q7Groups[0].Covariates = {"Network3"};
  m.Q7Groups[0].CovariateRows = 2;
  m.Q7Groups[1].Digraphs = {"second wave"};
  m.Q7Groups[1].AttributeFiles = {"Actors"};
  m.Q7Covariates.resize(2);
  // The first covariate gets Selected 0 1 0 1 0 and Kind 0 1 2 3 4, the second the values 1 to 5.
  // With Kind 6 put in the third place below, the file line starts "0 1 0 1 0 0 1 6 3 4": five
  // Selected, then five Kinds, and the five values follow.
  for (int k = 0; k < 5; ++k) {
    m.Q7Covariates[0][k].Selected = k % 2;
    m.Q7Covariates[0][k].Kind = k;
    m.Q7Covariates[1][k].Value = std::to_string(k + 1);
  }
  // A kappa term over the digraph pairs 1-2 and 2-3.
  m.Q7Covariates[0][2].Kind = 6;
  // In the file the digits stand in the value column behind "0.", as 0.1223, and must come back
  // from there as the text "1223".
  m.Q7Covariates[0][2].Combinations = "1223";
  m.Q7Method = 3;
  m.XWDataFile = f.Path("n3.dat");
  m.XWDataFromSession = true;
  m.XWRows = 4;
  m.XWColumns = 4;
  // Set by hand to the mode that the second algorithm gives a directed graph, to agree with
  // XWAlgorithm 1 below.
  m.XWGraphMode = 12;
  m.XWAlgorithm = 1;
  m.XWPrescribeMutuals = true;
  m.XWMutuals = 3;
  m.XWWeightFile = "weights.txt";
  m.TuskelNetwork = "Network1";
  m.TuskelTemperature = 2;
  m.TuskelMinLevels = 3;
  m.TuskelBayes = true;
  m.TuskelHeat = false;
  m.VarkelDigraphs = {"Network1"};
  m.VarkelFixed = {"Network3"};
  m.VarkelAssociationCutoff = 0.1;
  m.VarkelMcNemarCutoff = 0.1;
  m.VarkelMinKappa = -1;
  m.MopralNetwork = "second wave";
  m.MopralIdentification = 1;
  // The file holds the count before the vertices, which gives the run 3, 4, 2, 3 looked for in the
  // round trip. The vertices are out of numeric order so that sorting them would show.
  m.MopralVertexCount = 3;
  m.MopralVertices = {4, 2, 3};
  s.step4.Apply();
}

TEST(SessionFile, RoundTripIsByteIdentical) {
  SessionFixture f;
  BuildFullSession(f);
  f.session.SessionFile = f.Path("first.sns");
  f.session.WriteSession("line one\nline two");
  const std::string first = f.Read("first.sns");

  // A second fixture has no state in common with the first, so whatever it holds after the read
  // came from the file. It reads from the folder of the first, which must stay alive until the end
  // of the test.
  SessionFixture g;
  g.session.ReadSession(f.Path("first.sns"));
  EXPECT_EQ(g.session.SessionVersion, "[Malvexa 1.7]");
  EXPECT_EQ(g.session.step4.Applied, f.session.step4.Applied);
  // Reading fills the edited copy as well as the applied one; otherwise the pages would show
  // defaults and the next save would write those over the settings read.
  EXPECT_EQ(g.session.step4.Edited, f.session.step4.Applied);
  EXPECT_EQ(g.session.step3.Applied.RangeText, "1 - 3,5");
  EXPECT_EQ(g.session.step2.Applied.Network(1).Recodes.size(), 2u);
  EXPECT_EQ(g.session.step2.Applied.Network(1).Symmetry, 1);
  const TRecode recode = g.session.step2.Applied.Attribute(1, 2).Recodes.at(0);
  // 0.5 and 1.5 have exact binary values, so comparing them without a tolerance holds.
  EXPECT_EQ(recode.FromValue, 0.5);
  EXPECT_EQ(recode.ToValue, 1.5);
  EXPECT_EQ(g.session.step1.Applied.Actorfiles.at(0).Attributes.at(0).Name, "age");
  EXPECT_EQ(g.session.step1.Applied.Actorfiles.at(0).Attributes.at(2).Description, "Description 3");
  EXPECT_EQ(g.session.step4.Applied.Q7Covariates.at(0)[2].Combinations, "1223");
  EXPECT_EQ(g.session.ReadNotes(), "line one\nline two");

  // The notes are taken before SessionFile changes, because the name of the notes file follows
  // from it: after the change ReadNotes would look for second.nts, which is not written yet.
  const std::string notes = g.session.ReadNotes();
  g.session.SessionFile = f.Path("second.sns");
  g.session.WriteSession(notes);
  // Comparing whole files finds a field lost, reordered or formatted differently after a read,
  // even one that has no check of its own above.
  EXPECT_EQ(f.Read("second.sns"), first);
  EXPECT_EQ(f.Read("second.nts"), "line one\r\nline two\r\n");

  // Every line ends with CR LF; fields are TAB-separated; reals in the default form.
  for (std::size_t pos = first.find('\n'); pos != std::string::npos; pos = first.find('\n', pos + 1)) {
    // Stops the test before first[pos - 1] is evaluated for a line end at position 0, where the
    // unsigned index would wrap round.
    ASSERT_GT(pos, 0u);
    ASSERT_EQ(first[pos - 1], '\r') << "at " << pos;
  }
  // Each fragment crosses at least one field or line boundary, so it fixes the order of
  // neighbouring values and not just their presence. Two real values of 0.1 in a row, for example,
  // must appear as two lines in exponent form.
  for (const char* expected :
       {"[Malvexa 1.7]\r\n[STEP1]\r\n3\r\nNetwork1\t", "\r\n4\r\n1\r\nActors\t", "\r\n3\r\nage\tage in years\r\n",
        "transformations\t\t\t1\r\n2\r\nrecode\t1\t3\t1\r\nrecode\t4\t9\t2\r\n", "transformations\t\t9 99\t0\r\n",
        "recode\t0.5\t1.5\t2\r\nmissings\t\r\n0\r\nmissings\t9\r\n", "[step3]\r\n1\r\nrange\t1 - 3,5\r\n",
        "\r\n 2.00000000000000E+0000\r\n", "\r\n 1.00000000000000E-0001\r\n 1.00000000000000E-0001\r\n",
        "0 1 0 1 0 0 1 6 3 4 0 0 0.1223 0 0\r\n0 0 0 0 0 0 0 0 0 0 1 2 3 4 5\r\n",
        "\r\n1\r\n1\r\n1\r\n3\r\n4\r\n2\r\n3\r\n2\r\nActors\r\n"}) {
    EXPECT_NE(first.find(expected), std::string::npos) << expected;
  }
}

// No Apply is called here after the edits: WriteSession itself has to apply what is pending in the
// steps before it writes. The values are then looked for in the applied copies of another session.
TEST(SessionFile, SaveKeepsPendingEditsOfEveryStep) {
  SessionFixture f;
  BuildFullSession(f);
  f.session.step2.SelectedNetworkRows = {3};
  f.session.step2.SetNetworkMissings("7");
  f.session.step4.Edited.MopralMaxClasses = 6;
  f.session.SessionFile = f.Path("s.sns");
  f.session.WriteSession("");
  SessionFixture g;
  g.session.ReadSession(f.Path("s.sns"));
  EXPECT_EQ(g.session.step2.Applied.Network(3).Missings, "7");
  EXPECT_EQ(g.session.step4.Applied.MopralMaxClasses, 6);

  // A pending selection that fails its check: the message, and the applied one is written.
  f.session.step3.Edited.RangeText = "1;2";
  // The save goes on in spite of the refused selection. The exact comparison of the warnings also
  // shows that the message comes once and that no other step complains.
  f.session.WriteSession("");
  EXPECT_EQ(f.prompt.warnings, std::vector<std::string>{"Range syntax error"});
  // Kind 0 needs no range, so the bad text no longer stands in the way and the second save writes
  // this selection over the earlier one.
  f.session.step3.Edited.SelectionKind = 0;
  f.session.WriteSession("");
  g.session.ReadSession(f.Path("s.sns"));
  EXPECT_EQ(g.session.step3.Applied.SelectionKind, 0);
  EXPECT_EQ(g.session.step3.Applied.AttribIndex, -1);
}

TEST(SessionFile, EmptyTitleReadsBackEmpty) {
  SessionFixture f;
  f.session.step1.Edited.Networks = {{"", "x.dat"}, {"y", "y.dat"}};
  f.session.ActivePage = StepPageKind::kModel;  // unchecked, as a save from another page
  // On the data page this Apply would refuse the empty title, and no file with an empty first
  // field could be made. The networks are put into the list directly, so x.dat and y.dat need not
  // exist.
  f.session.step1.Apply();
  f.session.SessionFile = f.Path("e.sns");
  f.session.WriteSession("");
  EXPECT_NE(f.Read("e.sns").find("[STEP1]\r\n2\r\n\tx.dat\r\ny\ty.dat\r\n"), std::string::npos);
  SessionFixture g;
  g.session.ReadSession(f.Path("e.sns"));
  ASSERT_EQ(g.session.step1.Applied.NetworkCount(), 2);
  // The line begins with its TAB. A reader that skipped empty fields would take "x.dat" as the
  // title and leave the file name empty.
  EXPECT_EQ(g.session.step1.Applied.Networks[0].Title, "");
  EXPECT_EQ(g.session.step1.Applied.Networks[0].FileName, "x.dat");
}

// Four fixtures, one of them named as unknown, must give the same transformations when read. The
// checks cover two networks and an attribute without recodes, so a line read into the wrong place
// shows up in one of them.
TEST(SessionFile, EarlyTransformationLayout) {
  for (const char* name : {"v10.sns", "v11.sns", "v12.sns", "unknown.sns"}) {
    SessionFixture f;
    f.session.ReadSession(Fixture(name));
    const TransformationCopy& t = f.session.step2.Applied;
    ASSERT_EQ(t.NetworkCount(), 2) << name;
    const auto& first = t.Network(1).Recodes;
    ASSERT_EQ(first.size(), 2u) << name;
    EXPECT_EQ(first[0].FromValue, 1);
    // A recode of a single value is held as a range that starts and ends at the same number, here
    // 1 to 1.
    EXPECT_EQ(first[0].ToValue, 1);
    EXPECT_EQ(first[1].FromValue, 2);
    EXPECT_EQ(first[1].NewValue, 1);
    EXPECT_EQ(t.Network(1).Missings, "9");
    EXPECT_EQ(t.Network(1).Symmetry, 1);
    EXPECT_EQ(t.Network(2).RecodeCount(), 3);
    EXPECT_EQ(t.Attribute(1, 1).RecodeCount(), 0);
    // The lines after the section are still found.
    EXPECT_EQ(f.session.step3.Applied.RangeText, "1 - 3") << name;
  }
}

TEST(SessionFile, CurrentTransformationLayoutFromVersion13) {
  for (const char* name : {"v13.sns", "v14.sns", "v15.sns", "v16.sns"}) {
    SessionFixture f;
    f.session.ReadSession(Fixture(name));
    const TransformationCopy& t = f.session.step2.Applied;
    // The missing values of a network are one text that may hold several codes parted by blanks,
    // so "9 99" has to arrive unsplit.
    EXPECT_EQ(t.Network(1).Missings, "9 99") << name;
    ASSERT_EQ(t.Network(1).RecodeCount(), 1) << name;
    EXPECT_EQ(t.Network(1).Recodes[0].FromValue, 0.5);
    EXPECT_EQ(t.Network(2).Symmetry, 3);
    EXPECT_EQ(t.Attribute(1, 1).Recodes.at(0).NewValue, 3);
    EXPECT_EQ(t.Attribute(1, 1).Missings, "9");
    EXPECT_EQ(t.Attribute(1, 2).Missings, "");
    EXPECT_EQ(f.session.step2.Edited.Network(1).Missings, "9 99");
  }
}

// A file that ends after its data section still gives a usable session. The transformation step
// has an entry for each of the two networks but no recodes, the selection is all actors, and the
// model settings equal a default-built TModelSettings.
TEST(SessionFile, MissingSectionsKeepWhatNewLeft) {
  SessionFixture f;
  f.session.ReadSession(Fixture("data_only.sns"));
  EXPECT_EQ(f.session.step1.Applied.NetworkCount(), 2);
  EXPECT_EQ(f.session.step1.Applied.ActorCount, 4);
  EXPECT_EQ(f.session.step2.Applied.NetworkCount(), 2);
  EXPECT_EQ(f.session.step2.Applied.Network(1).RecodeCount(), 0);
  EXPECT_EQ(f.session.step3.Applied.SelectionKind, 0);
  EXPECT_EQ(f.session.step4.Applied, TModelSettings{});
  EXPECT_EQ(f.session.tree.data_networks.children.size(), 2u);
}

TEST(SessionFile, NumberThatDoesNotReadIsAConversionError) {
  struct Case {
    const char* content;
  };
  // The bad number stands in a different section each time. In the last case "3x" begins with a
  // digit, so the whole field has to be a number, not just its start.
  const Case cases[] = {
      {"[Malvexa 1.7]\r\n[STEP1]\r\ntwo\r\n"},
      {"[Malvexa 1.7]\r\n[STEP1]\r\n0\r\n0\r\n0\r\n[STEP2]\r\n0\r\n0\r\n[step3]\r\nx\r\n"},
      {"[Malvexa 1.7]\r\n[STEP1]\r\n0\r\n0\r\n0\r\n[STEP4]\r\n3x\r\n"},
  };
  for (const Case& c : cases) {
    SessionFixture f;
    f.Write("bad.sns", c.content);
    EXPECT_THROW(f.session.ReadSession(f.Path("bad.sns")), ConversionError) << c.content;
  }
  // These files hold readable numbers and fail otherwise, each with its own exception type: one
  // announces two networks and ends after the first, the other announces 101 networks, beyond what
  // a session takes.
  SessionFixture f;
  f.Write("short.sns", "[Malvexa 1.7]\r\n[STEP1]\r\n2\r\nw1\tw1.dat\r\n");
  EXPECT_THROW(f.session.ReadSession(f.Path("short.sns")), platform::IoError);
  f.Write("many.sns", "[Malvexa 1.7]\r\n[STEP1]\r\n101\r\n");
  EXPECT_THROW(f.session.ReadSession(f.Path("many.sns")), ShellError);
}

// The number of actors bounds every later pass over the actors (the copies,
// the counts in the input files): a count beyond what the data step can
// count is refused, naming the file and the line.
// A folder where a file is named opens like a file and fails at its first
// read: that is a read error naming it, like any file that cannot be read,
// not an exception of the stream library that ends the program.
TEST(SessionFile, AFolderNamedAsAFileIsAReadError) {
  SessionFixture f;
  fs::create_directory(f.Path("folder.sns"));
  try {
    // Called directly first, because the exception names the file through file(), which the
    // EXPECT_THROW on ReadSession below does not look at.
    ReadFileLines(f.Path("folder.sns"));
    ADD_FAILURE() << "a folder was read";
  } catch (const platform::IoError& e) {
    EXPECT_EQ(e.file(), f.Path("folder.sns")) << e.what();
  }
  EXPECT_THROW(f.session.ReadSession(f.Path("folder.sns")), platform::IoError);
}

TEST(SessionFile, ActorCountBeyondTheLimitIsRefusedWithItsPlace) {
  struct Case {
    const char* count;
    bool refused;
  };
  // The model programs' limit of 900 actors.
  const Case cases[] = {{"2147483647", true}, {"901", true}, {"1000", true}, {"-2", true},
                        {"900", false},       {"0", false},  {"-1", false}};
  for (const Case& c : cases) {
    SessionFixture f;
    f.Write("s.sns", std::string("[Malvexa 1.7]\r\n[STEP1]\r\n0\r\n") + c.count + "\r\n0\r\n");
    if (!c.refused) {
      EXPECT_NO_THROW(f.session.ReadSession(f.Path("s.sns"))) << c.count;
      EXPECT_EQ(f.session.step1.Applied.ActorCount, std::stoi(c.count));
      continue;
    }
    try {
      f.session.ReadSession(f.Path("s.sns"));
      ADD_FAILURE() << c.count << " was read";
    } catch (const ShellError& e) {
      const std::string message = e.what();
      EXPECT_NE(message.find(f.Path("s.sns")), std::string::npos) << message;
      EXPECT_NE(message.find("line 4"), std::string::npos) << message;
      EXPECT_NE(message.find("at most 900"), std::string::npos) << message;
    }
  }
}

TEST(SessionFile, FailedWriteLeavesTheOldFileWhole) {
  SessionFixture f;
  f.AddNetworks({"n.dat"});
  f.session.SessionFile = f.Path("keep.sns");
  f.session.WriteSession("");
  const std::string before = f.Read("keep.sns");
  f.session.step1.Edited.Networks[0].Title = "changed";
  f.session.step1.Apply();
  // A folder of that name blocks the temporary file. The session is written there in full before
  // it takes the place of the old file, so a failure at this stage leaves keep.sns untouched.
  fs::create_directory(f.Path("keep.sns.~new"));  // the temporary file cannot be made
  try {
    f.session.WriteSession("");
    ADD_FAILURE() << "the save did not fail";
  } catch (const std::exception& e) {
    // The user is told of the session file, not of the file it is written through.
    const std::string message = e.what();
    EXPECT_NE(message.find(f.Path("keep.sns") + " could not be saved"), std::string::npos) << message;
    EXPECT_EQ(message.find("~new"), std::string::npos) << message;
  }
  EXPECT_EQ(f.Read("keep.sns"), before);
}

TEST(SessionFile, NotesFileName) {
  struct Case {
    const char* session;
    const char* notes;
  };
  // Only the last extension of the last path part is replaced: "a.b.sns" keeps ".b", and the dot
  // in "/data.v2" belongs to a folder, so "session" simply gets ".nts" added. Both kinds of slash
  // part a path.
  const Case cases[] = {
      {"Untitled", "Untitled.nts"},
      {"/data/a.b.sns", "/data/a.b.nts"},
      {"/data.v2/session", "/data.v2/session.nts"},
      {"C:\\x\\s.sns", "C:\\x\\s.nts"},
  };
  for (const Case& c : cases) {
    SessionFixture f;
    f.session.SessionFile = c.session;
    EXPECT_EQ(f.session.NotesFileName(), c.notes);
  }
}

// Notes as the notes window gives them read back whole, empty lines at the
// end too, however often the session is saved and opened again.
TEST(SessionFile, NotesReadBackAsWritten) {
  struct Case {
    const char* notes;
    const char* file;
  };
  // Every line is closed with CR LF, the last one too, and reading takes one such end off again.
  // So "\n" is two empty lines and is written as two line ends, while empty notes give an empty
  // file. A CR that belongs to the text stays in front of the added one.
  const Case cases[] = {
      {"", ""},
      {"one line", "one line\r\n"},
      {"first\n\nlast", "first\r\n\r\nlast\r\n"},
      {"ends with a line end\n", "ends with a line end\r\n\r\n"},
      {"two empty lines below\n\n", "two empty lines below\r\n\r\n\r\n"},
      {"\n", "\r\n\r\n"},
      {"a CR at the end of a line\r\nstays", "a CR at the end of a line\r\r\nstays\r\n"},
  };
  for (const Case& c : cases) {
    SessionFixture f;
    f.session.SessionFile = f.Path("s.sns");
    f.session.WriteNotes(c.notes);
    EXPECT_EQ(f.Read("s.nts"), c.file) << c.notes;
    // One pass could hide a line end that is gained or lost with each save; over three rounds it
    // would add up.
    for (int round = 0; round < 3; ++round) {
      const std::string read = f.session.ReadNotes();
      EXPECT_EQ(read, c.notes) << "round " << round;
      f.session.WriteNotes(read);
    }
  }
}

TEST(SessionCommands, OpenSessionFileSetsDirectoriesAndLastModel) {
  SessionFixture f;
  fs::create_directory(f.Path("sub"));
  fs::copy_file(Fixture("v14.sns"), f.Path("sub/old.sns"));
  f.session.OpenSessionFile(f.Path("sub/old.sns"));
  EXPECT_EQ(f.session.SessionFile, f.Path("sub/old.sns"));
  EXPECT_EQ(f.session.LastModel, 4);
  // DataDir carries its closing slash, while SessionFile and LastUsed hold the full file name.
  EXPECT_EQ(f.dirs.DataDir, f.Path("sub") + "/");
  EXPECT_EQ(f.dirs.LastUsed, f.Path("sub/old.sns"));
  EXPECT_FALSE(f.session.SessionChanged);
}

TEST(SessionCommands, SaveAsCopiesOnlyTheProjectsOwnFiles) {
  SessionFixture f;
  f.AddNetworks({"friends.dat"});
  f.session.SessionFile = f.Path("a.sns");
  f.session.WriteSession("notes of a");
  const std::vector<std::pair<std::string, std::string>> project_files = {
      {"a.out", "out"}, {"a.in", "in"}, {"a.MO", "model"}, {"a.log", "log"}, {"a.d01", "wave 1"}, {"a.zc02", "cov"}};
  for (const auto& [name, content] : project_files) f.Write(name, content);
  // This file shares its base name with the session, but .dat is no project extension, so Save As
  // must neither copy it to b.dat nor touch it.
  f.Write("a.dat", "a user's data file");
  f.Write("b.dat", "another user's data file");
  f.Write("b.mo", "stale model");

  ASSERT_TRUE(f.session.SaveAs(f.Path("b.sns"), "notes of b"));
  EXPECT_EQ(f.session.SessionFile, f.Path("b.sns"));
  EXPECT_EQ(f.dirs.LastUsed, f.Path("b.sns"));
  for (const auto& [name, content] : project_files) {
    std::string target = "b" + name.substr(1);
    if (target == "b.MO") target = "b.mo";  // the existing file of the other letter case is replaced
    EXPECT_EQ(f.Read(target), content) << target;
  }
  // This needs a file system that tells letter case apart; on another one b.MO would be found as
  // b.mo.
  EXPECT_FALSE(fs::exists(f.Path("b.MO")));
  EXPECT_EQ(f.Read("b.dat"), "another user's data file");
  EXPECT_EQ(f.Read("a.dat"), "a user's data file");
  EXPECT_EQ(f.Read("b.nts"), "notes of b\r\n");
  EXPECT_EQ(f.Read("a.nts"), "notes of a\r\n");
  SessionFixture g;
  g.session.ReadSession(f.Path("b.sns"));
  // The saved session still refers to the network where it was, since Save As does not copy data
  // files.
  EXPECT_EQ(g.session.step1.Applied.Networks.at(0).FileName, f.Path("friends.dat"));
}

TEST(SessionCommands, SaveAsFromUntitledRemovesOnlyStaleProjectFiles) {
  SessionFixture f;
  f.AddNetworks({"friends.dat"});
  f.Write("friends.sum", "1 2\n1 2\n1 2\n1 2\n");  // a data file of the session with a project extension
  // The four lines match the four actors of friends.dat, so the file passes the check against the
  // networks and becomes part of the session. Being listed there is what protects it, as its
  // extension alone would mark it for removal.
  f.session.step1.AddActorfile(f.Path("friends.sum"));
  f.session.step1.Apply();
  f.Write("friends.out", "stale report");
  f.Write("friends.d01", "stale wave");
  ASSERT_TRUE(f.session.SaveAs(f.Path("friends.sns"), ""));
  // An untitled session has no project files to copy, but files left under the new name would look
  // like its results, so these two go.
  EXPECT_FALSE(fs::exists(f.Path("friends.out")));
  EXPECT_FALSE(fs::exists(f.Path("friends.d01")));
  EXPECT_EQ(f.Read("friends.dat"), Matrix(4));
  EXPECT_EQ(f.Read("friends.sum"), "1 2\n1 2\n1 2\n1 2\n");
  EXPECT_TRUE(fs::exists(f.Path("friends.sns")));
}

TEST(SessionCommands, UntitledIsRefused) {
  SessionFixture f;
  // The name is compared without folder and extension. The refusal comes before anything is
  // written, and the session keeps the name it had.
  EXPECT_FALSE(f.session.SaveAs(f.Path("Untitled.sns"), ""));
  EXPECT_EQ(f.prompt.warnings, std::vector<std::string>{"\"Untitled\" is not allowed as a session name"});
  EXPECT_FALSE(fs::exists(f.Path("Untitled.sns")));
  EXPECT_EQ(f.session.SessionFile, kUntitled);
}

}  // namespace
}  // namespace malvexa::shell
