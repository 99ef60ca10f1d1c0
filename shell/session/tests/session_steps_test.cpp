// The four session steps without a window: what their Apply checks and
// copies, how they follow the data step, and the tree nodes they build.
#include <gtest/gtest.h>

#include <filesystem>

#include "shell/session/session.h"
#include "shell/session/shell_helpers.h"
#include "shell/session/tests/session_test_support.h"

namespace malvexa::shell {
namespace {

using testing::Matrix;
using testing::SessionFixture;

// Gives the texts of the direct children in order and does not go deeper, so a test calls it again
// on a child for the next level. Comparing the whole list also finds nodes that are too many or in
// the wrong order.
std::vector<std::string> Texts(const TreeNode& node) {
  std::vector<std::string> texts;
  for (const TreeNode& child : node.children) texts.push_back(child.text);
  return texts;
}

// ---- data step ---------------------------------------------------------------

// One check with one message that names the file, the line and what is
// wrong; a file the transformed copies would refuse before a run is never
// added.
TEST(DataStep, AddNetworkFileChecksTheSquareMatrixOnce) {
  std::string over_limit_row;
  // 1500 numbers on a single line are too many actors and too few rows at once. The case expects
  // the message about the limit, so the limit is checked as soon as the width is known.
  for (int j = 0; j < 1500; ++j) over_limit_row += j ? " 0" : "0";
  struct Case {
    std::string content;
    bool added;
    std::vector<std::string> message_parts;  // of the one warning
  };
  const Case cases[] = {
      {"1 0 1\n0 1 1 1\n1 1 0\n", false, {"Line 2 ", "holds 4 values, where its first row holds 3"}},
      {"1 0 1 0\n0 1 1 1\n1 1 0 0\n", false, {"4 values in a row but only 3 rows, the last on line 3"}},
      {"0 1 0\n1 0 1\n0 1 0\n0 0 0\n", false, {"3 values in a row but more rows: line 4 holds row 4"}},
      {"", false, {"holds no values"}},
      {"\r\n  \r\n", false, {"holds no values"}},
      {"0\n1 0\n", false, {"Line 2 ", "holds 2 values, where its first row holds 1"}},
      {"0 1\n1 x\n", false, {"Line 2 ", "\"x\" as value 2, which is not a number"}},
      {over_limit_row + "\n", false, {"more than 900 actors (line 1)", "at most 900"}},
      {Matrix(901), false, {"more than 900 actors (line 1)"}},
      {"0 1 0\r\n\r\n1 0 1\r\n0 0 0\r\n", false, {"Line 2 ", "holds 0 values"}},
      {"$ liking, wave 1\n0 1 0\r\n1 0 1\r\n0 0 0\r\n  \r\n\r\n", true, {}},
      {"0 1,5\n.5 0\n", true, {}},
      {Matrix(900), true, {}},
  };
  for (const Case& c : cases) {
    SessionFixture f;
    f.Write("net.dat", c.content);
    // Some cases are matrices of 900 rows, so the label of a failure shows just the first 40
    // characters.
    const std::string label = c.content.substr(0, 40);
    EXPECT_EQ(f.session.step1.AddNetworkFile(f.Path("net.dat")), c.added) << label;
    // A refused file must leave the edited list as it was, not half added.
    EXPECT_EQ(f.session.step1.Edited.NetworkCount(), c.added ? 1 : 0) << label;
    if (c.added) {
      EXPECT_TRUE(f.prompt.warnings.empty()) << label;
      continue;
    }
    ASSERT_EQ(f.prompt.warnings.size(), 1u) << label;
    const std::string& message = f.prompt.warnings[0];
    EXPECT_NE(message.find(f.Path("net.dat")), std::string::npos) << message;
    EXPECT_NE(message.find("the file is not added."), std::string::npos) << message;
    for (const std::string& part : c.message_parts) EXPECT_NE(message.find(part), std::string::npos) << message;
  }
}

// A file is looked for once, by opening it: one that is not there (or a
// folder) is told apart from one that is there in another letter case.
TEST(DataStep, AddNetworkFileTellsAMissingFileFromOneInAnotherCase) {
  struct Case {
    const char* chosen;
    bool added;
    const char* message_part;
  };
  // A folder gets the same message as a file that is not there. The name upper.dat is taken
  // although only UPPER.DAT exists, so the search falls back to another letter case before it
  // gives up.
  const Case cases[] = {
      {"missing.dat", false, "does not exist; the file is not added."},
      {"folder.dat", false, "does not exist; the file is not added."},
      {"upper.dat", true, ""},  // UPPER.DAT is there
      {"net.dat", true, ""},
  };
  for (const Case& c : cases) {
    SessionFixture f;
    f.Write("net.dat", Matrix(3));
    f.Write("UPPER.DAT", Matrix(3));
    std::filesystem::create_directory(f.Path("folder.dat"));
    EXPECT_EQ(f.session.step1.AddNetworkFile(f.Path(c.chosen)), c.added) << c.chosen;
    if (c.added) {
      EXPECT_TRUE(f.prompt.warnings.empty()) << c.chosen;
      EXPECT_EQ(f.session.step1.Edited.NetworkCount(), 1) << c.chosen;
      continue;
    }
    ASSERT_EQ(f.prompt.warnings.size(), 1u) << c.chosen;
    // The full text is compared, so the path in the message must be the one that was chosen.
    EXPECT_EQ(f.prompt.warnings[0], "The network file " + f.Path(c.chosen) + " " + c.message_part);
  }
}

// A network of another size is never taken without a word: the user is
// asked, with both files named.
TEST(DataStep, ANetworkOfAnotherSizeIsAskedForNamingBoth) {
  SessionFixture f;
  f.Write("a.dat", Matrix(18));
  f.Write("b.dat", Matrix(73));
  ASSERT_TRUE(f.session.step1.AddNetworkFile(f.Path("a.dat")));
  // With nothing queued in answers the prompt replies No, so the file is asked about and left out.
  EXPECT_FALSE(f.session.step1.AddNetworkFile(f.Path("b.dat")));  // No
  EXPECT_EQ(f.session.step1.Edited.NetworkCount(), 1);
  ASSERT_EQ(f.prompt.questions.size(), 1u);
  EXPECT_EQ(f.prompt.questions[0], "The network file " + f.Path("b.dat") +
                                       " has 73 actors, the session's networks 18 (Network1, file " + f.Path("a.dat") +
                                       "). Networks analysed together must have the same actors. Add it all the same?");
  // Queues the reply for the next question. The same file is offered again, as the refusal left no
  // trace of it in the list.
  f.prompt.answers.push_back(Answer::kYes);
  EXPECT_TRUE(f.session.step1.AddNetworkFile(f.Path("b.dat")));
  EXPECT_EQ(f.session.step1.Edited.NetworkCount(), 2);
  // One of the same size asks nothing.
  f.Write("c.dat", Matrix(18, "1"));
  // The session now holds networks of 18 and of 73 actors, and a file of 18 is still taken without
  // a question. The count of questions stays at the two asked for b.dat.
  EXPECT_TRUE(f.session.step1.AddNetworkFile(f.Path("c.dat")));
  EXPECT_EQ(f.prompt.questions.size(), 2u);
  EXPECT_TRUE(f.prompt.warnings.empty());
}

TEST(DataStep, FirstNetworkGivesTitleAndActorCount) {
  SessionFixture f;
  EXPECT_EQ(f.session.step1.Applied.ActorCount, 0);
  f.Write("big.dat", Matrix(25));
  // Adding changes the edited copy only. The title is made there from the position in the list,
  // while the actor count and the tree are checked after Apply. The tree shows the file name
  // without its folder.
  ASSERT_TRUE(f.session.step1.AddNetworkFile(f.Path("big.dat")));
  f.session.ActivePage = StepPageKind::kData;
  ASSERT_TRUE(f.session.step1.Apply());
  EXPECT_EQ(f.session.step1.Applied.Networks[0].Title, "Network1");
  EXPECT_EQ(f.session.step1.Applied.ActorCount, 25);
  EXPECT_EQ(Texts(f.session.tree.data_networks), std::vector<std::string>{"big.dat"});
}

TEST(DataStep, SameFileTwiceAsksAndNoAddsNothing) {
  SessionFixture f;
  f.Write("a.dat", "1 2\n3 4\n");
  f.Write("a.var", "age\tyears\n");
  ASSERT_TRUE(f.session.step1.AddActorfile(f.Path("a.dat")));
  // No answer is queued, so the question is answered No and the list keeps its one entry.
  EXPECT_FALSE(f.session.step1.AddActorfile(f.Path("a.dat")));
  ASSERT_EQ(f.prompt.questions.size(), 1u);
  EXPECT_EQ(f.prompt.questions[0], f.Path("a.dat") + " is already in the list of actor attribute files. Continue?");
  EXPECT_EQ(f.session.step1.Edited.ActorfileCount(), 1);

  // Two actors, to match the two lines of a.dat, so that the only question still to come is the
  // one about the repeated file.
  f.Write("n.dat", Matrix(2));
  ASSERT_TRUE(f.session.step1.AddNetworkFile(f.Path("n.dat")));
  f.prompt.answers.push_back(Answer::kYes);
  ASSERT_TRUE(f.session.step1.AddNetworkFile(f.Path("n.dat")));
  EXPECT_EQ(f.prompt.questions.back(), f.Path("n.dat") + " is already in the list of networks. Continue?");
  // The second entry for the same file gets its number from its position, which keeps the titles
  // unique as Apply demands on the data page.
  EXPECT_EQ(f.session.step1.Edited.Networks[1].Title, "Network2");
}

// A file listed is known again by any spelling of its full path and in any
// letter case; another file is not. The fixture's folder is the current one,
// and "@" stands for it written out.
TEST(DataStep, AFileListedIsKnownByAnySpellingOfItsPath) {
  struct Case {
    std::string first;
    std::string second;
    bool same;
  };
  // The first two pairs mix the bare name with the full path in both orders, so neither the listed
  // nor the new name may be compared as typed. "sub/a.dat" and "a.dat." differ from a.dat and are
  // added unasked, because an attribute file need not exist to be listed.
  const Case cases[] = {
      {"a.dat", "@/a.dat", true},
      {"@/a.dat", "a.dat", true},
      {"a.dat", "A.DAT", true},
      {"a.dat", "./a.dat", true},
      {"a.dat", "sub/../a.dat", true},
      {"@/sub/../a.dat", "a.dat", true},
      {"a.dat", "b.dat", false},
      {"a.dat", "sub/a.dat", false},
      {"a.dat", "a.dat.", false},
  };
  for (const Case& c : cases) {
    SessionFixture f;
    f.Write("a.dat", "1 2\n3 4\n");
    f.Write("b.dat", "1 2\n3 4\n");
    // Writes out "@" as the temporary folder, which is known only at run time. It reads name[0],
    // so a name must not be empty.
    auto spelt = [&](const std::string& name) { return name[0] == '@' ? f.temp.path().string() + name.substr(1) : name; };
    ASSERT_TRUE(f.session.step1.AddActorfile(spelt(c.first))) << c.first;
    const bool added = f.session.step1.AddActorfile(spelt(c.second));
    // The question tells whether the path was recognised. As No is the reply, a recognised file is
    // also not added.
    EXPECT_EQ(f.prompt.questions.size(), c.same ? 1u : 0u) << c.first << " then " << c.second;
    EXPECT_EQ(added, !c.same) << c.first << " then " << c.second;
  }
}

// The tree shows the applied files as they are after every apply, also
// when fewer files or attributes take the place of more.
TEST(DataStep, TreeFollowsFilesThatGoAndAttributesThatChange) {
  SessionFixture f;
  f.session.ActivePage = StepPageKind::kData;
  f.Write("a_long_file_name_of_actors.dat", "1 2 3\n");
  f.Write("b.dat", "1\n");
  f.Write("n.dat", Matrix(2));
  ASSERT_TRUE(f.session.step1.AddActorfile(f.Path("a_long_file_name_of_actors.dat")));
  ASSERT_TRUE(f.session.step1.AddActorfile(f.Path("b.dat")));
  ASSERT_TRUE(f.session.step1.AddNetworkFile(f.Path("n.dat")));
  ASSERT_TRUE(f.session.step1.Apply());
  // A reference into the tree, used again after later applies, so the checks see the nodes as they
  // are then and not a copy from the first Apply.
  const TreeNode& files = f.session.tree.data_actorfiles;
  EXPECT_EQ(Texts(files), (std::vector<std::string>{"a_long_file_name_of_actors.dat", "b.dat"}));
  ASSERT_EQ(files.children.size(), 2u);
  EXPECT_EQ(Texts(files.children[0]), (std::vector<std::string>{"Attribute1", "Attribute2", "Attribute3"}));

  // Files are numbered from 1 here, so this removes the one with three attributes. The remaining
  // file has one, which shows whether old child nodes are left behind.
  f.session.step1.DeleteActorfile(1);
  f.session.step1.Edited.Networks.clear();
  f.session.step1.TakeEdits();
  ASSERT_TRUE(f.session.step1.Apply());
  EXPECT_EQ(Texts(files), std::vector<std::string>{"b.dat"});
  ASSERT_EQ(files.children.size(), 1u);
  EXPECT_EQ(Texts(files.children[0]), std::vector<std::string>{"Attribute1"});
  EXPECT_TRUE(f.session.tree.data_networks.children.empty());

  // Both arguments count from 1: the first attribute of the first file.
  f.session.step1.SetAttributeName(1, 1, "age");
  ASSERT_TRUE(f.session.step1.Apply());
  EXPECT_EQ(Texts(files.children[0]), std::vector<std::string>{"age"});
  EXPECT_TRUE(files.children[0].children[0].children.empty());
}

TEST(DataStep, VarFileShorterThanColumnsGetsDefaultNames) {
  SessionFixture f;
  f.Write("act.dat", "$ comment\n\n1 2 3 4 5\n2 3 4 5 6\n");
  // The "$" line takes up no column, so "edu" names the third attribute and not the fourth. Its
  // empty description stays empty; defaults go to the columns the file does not reach, numbered by
  // column: Attribute4 and Attribute5.
  f.Write("act.var", "age\tage in years\r\nsex\tgender\r\n$ skipped\r\nedu\t\r\n");
  ASSERT_TRUE(f.session.step1.AddActorfile(f.Path("act.dat")));
  const TActorfile& file = f.session.step1.Edited.Actorfiles[0];
  EXPECT_EQ(file.Title, "File1");
  // The width comes from the first line of values, after the comment and the empty line have been
  // passed over.
  EXPECT_EQ(file.AttributeCount, 5);
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"age", "age in years"}, {"sex", "gender"}, {"edu", ""}, {"Attribute4", "Description 4"},
      {"Attribute5", "Description 5"}};
  ASSERT_EQ(file.Attributes.size(), expected.size());
  for (std::size_t k = 0; k < expected.size(); ++k) {
    EXPECT_EQ(file.Attributes[k].Name, expected[k].first);
    EXPECT_EQ(file.Attributes[k].Description, expected[k].second);
  }
}

// An actor attribute file is checked at Add as the copies and the model
// programs would take it later: a line of numbers an actor, as many lines
// as the session's networks have actors.
TEST(DataStep, AddActorfileChecksItsLinesAgainstTheActors) {
  struct Case {
    const char* name;
    std::string content;
    bool added;
    std::vector<std::string> message_parts;
  };
  std::string ten_lines;
  std::string eighteen_lines;
  // The first ten lines go to ten_lines and the other eight to eighteen_lines, which becomes
  // complete when the ten are put in front of it below.
  for (int k = 0; k < 18; ++k) (k < 10 ? ten_lines : eighteen_lines) += std::to_string(k % 3) + " 1\n";
  eighteen_lines = ten_lines + eighteen_lines;
  const Case cases[] = {
      {"fewer lines than actors", ten_lines, false,
       {"has 10 lines of values for the 18 actors of the session's networks", "the file is not added."}},
      {"a word that is no number", "1 2\n3 x\n", false, {"Line 2 ", "\"x\" as value 2, which is not a number"}},
      {"a short line", "1 2\n3\n", false, {"Line 2 ", "holds 1 values, but its first line 2 attributes"}},
      {"one line an actor", eighteen_lines, true, {}},
      {"comment and empty lines are no actors", "$ age sex\n" + eighteen_lines + "\n\n", true, {}},
  };
  for (const Case& c : cases) {
    // Puts the name of the case into any failure reported from this pass of the loop.
    SCOPED_TRACE(c.name);
    SessionFixture f;
    f.Write("net.dat", Matrix(18));
    ASSERT_TRUE(f.session.step1.AddNetworkFile(f.Path("net.dat")));
    f.Write("act.dat", c.content);
    EXPECT_EQ(f.session.step1.AddActorfile(f.Path("act.dat")), c.added);
    EXPECT_EQ(f.session.step1.Edited.ActorfileCount(), c.added ? 1 : 0);
    if (c.added) {
      // The streamed part is evaluated only when the check fails, so warnings[0] is not read while
      // the list is empty.
      EXPECT_TRUE(f.prompt.warnings.empty()) << f.prompt.warnings[0];
      continue;
    }
    ASSERT_EQ(f.prompt.warnings.size(), 1u);
    EXPECT_NE(f.prompt.warnings[0].find(f.Path("act.dat")), std::string::npos) << f.prompt.warnings[0];
    for (const std::string& part : c.message_parts) {
      EXPECT_NE(f.prompt.warnings[0].find(part), std::string::npos) << f.prompt.warnings[0];
    }
  }
}

TEST(DataStep, MissingActorFileGetsNoAttributes) {
  SessionFixture f;
  // Unlike a network file, an attribute file that is not there is accepted, with no attributes and
  // a count of 0. Code that uses the list cannot rely on there being a first attribute.
  ASSERT_TRUE(f.session.step1.AddActorfile(f.Path("none.dat")));
  EXPECT_EQ(f.session.step1.Edited.Actorfiles[0].AttributeCount, 0);
  EXPECT_TRUE(f.session.step1.Edited.Actorfiles[0].Attributes.empty());
}

TEST(DataStep, ApplyChecksOnTheDataPageOnly) {
  struct Case {
    std::vector<std::string> network_titles;
    std::vector<std::string> file_titles;
    std::vector<std::vector<std::string>> attributes;
    std::string warning;  // empty: the checks pass
  };
  // Titles are compared with their letter case, so "net" and "Net" may stand together. Attribute
  // names have to be unique within one file only: "age" in both F and G passes, twice in G does
  // not. Network numbers in the messages count from 1.
  const Case cases[] = {
      {{"net", "Net"}, {}, {}, ""},
      {{"net", "x", "net"}, {}, {},
       "The networktitle \"net\" occurs more than once. Networktitles must be unique."},
      {{"a", ""}, {}, {}, "The networktitle of network 2 is empty. Networktitles must not be empty."},
      {{"a"}, {"F", "F"}, {{}, {}},
       "The actorfiletitle \"F\" occurs more than once. Actorfiletitles must be unique."},
      {{"a"}, {"F", "G"}, {{"age"}, {"age"}}, ""},
      {{"a"}, {"F", "G"}, {{"x"}, {"age", "sex", "age"}},
       "The actor attribute \"age\" in the actorfile \"G\" occurs more than once. Actor attributes must be unique."},
      {{"a"}, {"F"}, {{"age", "age"}},
       "The actor attribute \"age\" in the actorfile \"F\" occurs more than once. Actor attributes must be unique."},
  };
  for (const Case& c : cases) {
    SessionFixture f;
    DataStepCopy& edited = f.session.step1.Edited;
    // The entries are put into the edited copy directly, past the checks and questions of the add
    // methods, so the files named need not exist.
    for (const std::string& title : c.network_titles) edited.Networks.push_back({title, f.Path("n.dat")});
    for (std::size_t k = 0; k < c.file_titles.size(); ++k) {
      TActorfile file;
      file.Title = c.file_titles[k];
      file.FileName = f.Path("f" + std::to_string(k) + ".dat");
      for (const std::string& name : c.attributes[k]) file.Attributes.push_back({name, ""});
      file.AttributeCount = static_cast<int>(file.Attributes.size());
      edited.Actorfiles.push_back(file);
    }
    // The same data is first applied from another page, where even the faulty cases go through
    // without a warning.
    f.session.ActivePage = StepPageKind::kModel;
    EXPECT_TRUE(f.session.step1.Apply());
    EXPECT_TRUE(f.prompt.warnings.empty());
    // Undoes the copy made by that first Apply. Without it the count of 0 checked after a refusal
    // could not show that nothing was copied.
    f.session.step1.Applied = DataStepCopy{};
    f.session.ActivePage = StepPageKind::kData;
    EXPECT_EQ(f.session.step1.Apply(), c.warning.empty()) << c.warning;
    if (c.warning.empty()) {
      EXPECT_TRUE(f.prompt.warnings.empty());
      EXPECT_EQ(f.session.step1.Applied.NetworkCount(), static_cast<int>(c.network_titles.size()));
    } else {
      EXPECT_EQ(f.prompt.warnings, std::vector<std::string>{c.warning});
      EXPECT_EQ(f.session.step1.Applied.NetworkCount(), 0);
    }
  }
}

TEST(DataStep, LookupsAndDeleteActorfile) {
  SessionFixture f;
  f.AddNetworks({"one.dat", "two.dat"});
  TStep1& data = f.session.step1;
  data.Edited.Networks[1].Title = "second";
  data.Apply();
  // Lookups return positions from 1 and give -1 when nothing matches. Titles must match in letter
  // case, and files are found by their bare name, not by a full path.
  EXPECT_EQ(data.NetworkIndex("second"), 2);
  EXPECT_EQ(data.NetworkIndex("Second"), -1);
  EXPECT_EQ(data.NetworkFileIndex("two.dat"), 2);
  EXPECT_EQ(data.NetworkFileIndex(f.Path("two.dat")), -1);
  for (const char* name : {"p.dat", "q.dat", "r.dat"}) {
    // Four lines, for the four actors of the networks added above; any other number would be
    // refused.
    f.Write(name, "1\n2\n3\n4\n");
    data.AddActorfile(f.Path(name));
  }
  data.DeleteActorfile(2);
  ASSERT_EQ(data.Edited.ActorfileCount(), 2);
  // No Apply has followed the adding and deleting yet, so this lookup works on the edited list,
  // where r.dat has moved from place 3 to 2.
  EXPECT_EQ(data.ActorfileFileIndex("r.dat"), 2);
  EXPECT_EQ(data.ActorfileFileIndex("q.dat"), -1);
  data.SetAttributeName(2, 1, "height");
  data.SetAttributeDescription(2, 1, "in cm");
  // The file has one attribute, so number 7 does not exist; the call has to do nothing rather than
  // extend the list or fail.
  data.SetAttributeName(2, 7, "ignored");
  data.Apply();
  // The title given when the file was added goes with it, so File3 is now the second file.
  EXPECT_EQ(data.ActorfileIndex("File3"), 2);
  EXPECT_EQ(data.Applied.Actorfiles[1].Attributes[0].Name, "height");
  EXPECT_EQ(data.Applied.Actorfiles[1].Attributes[0].Description, "in cm");
}

TEST(DataStep, RefusesBeyondTheLimits) {
  SessionFixture f;
  f.Write("n.dat", Matrix(2));
  // Fills the list up to the limit directly, so that the next add is the first one too many. A
  // valid file is then offered, which leaves the limit as the reason for the refusal.
  for (int k = 0; k < kMaxNetworks; ++k) f.session.step1.Edited.Networks.push_back({"N" + std::to_string(k), "x"});
  EXPECT_FALSE(f.session.step1.AddNetworkFile(f.Path("n.dat")));
  EXPECT_EQ(f.session.step1.Edited.NetworkCount(), kMaxNetworks);

  std::string wide;
  // 1001 values in one line are more attributes than a file may have. The two warnings counted at
  // the end are one for this file and one for the network.
  for (int k = 0; k < 1001; ++k) wide += "1 ";
  f.Write("wide.dat", wide + "\n");
  EXPECT_FALSE(f.session.step1.AddActorfile(f.Path("wide.dat")));
  EXPECT_EQ(f.session.step1.Edited.ActorfileCount(), 0);
  ASSERT_EQ(f.prompt.warnings.size(), 2u);
}

// ---- transformation step ----------------------------------------------------

TEST(TransformationStep, RemovingTheSecondNetworkKeepsTheOthers) {
  SessionFixture f;
  f.AddNetworks({"a.dat", "b.dat", "c.dat"});
  TStep2& step2 = f.session.step2;
  step2.Initialise();
  ASSERT_EQ(step2.Applied.NetworkCount(), 3);
  // The three networks get the codes 10, 20 and 30, so that each value later shows which network
  // it came with.
  for (int k = 1; k <= 3; ++k) {
    step2.SelectedNetworkRows = {k};
    step2.SetNetworkMissings(std::to_string(k * 10));
  }
  step2.Apply();
  // Takes out the second network. Applying the data step is enough for the transformation step to
  // follow; no call to step2 comes in between.
  f.session.step1.Edited.Networks.erase(f.session.step1.Edited.Networks.begin() + 1);
  ASSERT_TRUE(f.session.step1.Apply());
  ASSERT_EQ(step2.Applied.NetworkCount(), 2);
  EXPECT_EQ(step2.Applied.Network(1).Missings, "10");
  EXPECT_EQ(step2.Applied.Network(2).Missings, "30");
  // Asking for a network past the end gives an empty entry instead of an error, which here also
  // shows that the old third entry is gone.
  EXPECT_EQ(step2.Applied.Network(3).Missings, "");
  EXPECT_EQ(step2.Edited.Network(2).Missings, "30");
}

TEST(TransformationStep, RemovingAnActorFileMovesTheLaterFilesUp) {
  SessionFixture f;
  for (const char* name : {"p.dat", "q.dat", "r.dat"}) {
    // No networks are loaded, so there is no number of actors to compare with and one line is
    // enough.
    f.Write(name, "1 2\n");
    f.session.step1.AddActorfile(f.Path(name));
  }
  f.session.step1.Apply();
  TStep2& step2 = f.session.step2;
  step2.Initialise();
  for (int file = 1; file <= 3; ++file) {
    // File and attribute both count from 1, and the missing code equals the file number. After
    // file 1 is deleted, codes 2 and 3 must be found at files 1 and 2.
    step2.SelectedActorfile = file;
    step2.SelectedAttributes = {2};
    step2.SetAttributeMissings(std::to_string(file));
  }
  step2.Apply();
  // This deletes from the edited list; the transformations move up when the data step is applied
  // on the next line.
  f.session.step1.DeleteActorfile(1);
  ASSERT_TRUE(f.session.step1.Apply());
  ASSERT_EQ(step2.Applied.ActorfileCount(), 2);
  EXPECT_EQ(step2.Applied.Attribute(1, 2).Missings, "2");
  EXPECT_EQ(step2.Applied.Attribute(2, 2).Missings, "3");
  EXPECT_EQ(step2.Applied.Attribute(3, 2).Missings, "");
}

TEST(TransformationStep, AccessorsWorkOnTheSelection) {
  SessionFixture f;
  f.AddNetworks({"a.dat", "b.dat", "c.dat"});
  TStep2& step2 = f.session.step2;
  step2.Initialise();
  // With three rows selected, the recodes go to each of them, but the symmetry goes to the first
  // alone: network 1 gets 2 and network 2 keeps 0. That is why the symmetry branch of the tree has
  // a single node.
  step2.SelectedNetworkRows = {1, 2, 3};
  const std::vector<TRecode> recodes = {{0, 1, 0}, {2, 5, 1}};
  step2.SetNetworkRecodings(recodes);
  step2.SetSymmetry(2);
  for (int k = 1; k <= 3; ++k) EXPECT_EQ(step2.Edited.Network(k).RecodeCount(), 2);
  EXPECT_EQ(step2.GetSymmetry(1), 2);
  EXPECT_EQ(step2.GetSymmetry(2), 0);
  // The tree follows the applied copy only.
  EXPECT_TRUE(f.session.tree.network_recodings.children.empty());
  step2.Apply();
  ASSERT_EQ(f.session.tree.network_recodings.children.size(), 3u);
  EXPECT_EQ(Texts(f.session.tree.network_recodings.children[0]),
            (std::vector<std::string>{"0 - 1 -> 0", "2 - 5 -> 1"}));
  EXPECT_EQ(Texts(f.session.tree.symmetry), std::vector<std::string>{"a.dat: to Minimum"});
  EXPECT_EQ(step2.Edited.Network(7).RecodeCount(), 0);

  // One recode more than is allowed. The call throws before it changes anything, so the two
  // recodes set earlier are still there afterwards.
  std::vector<TRecode> too_many(kMaxRecodes + 1);
  EXPECT_THROW(step2.SetNetworkRecodings(too_many), ShellError);
  EXPECT_EQ(step2.GetNetworkRecodingCount(), 2);
}

TEST(TransformationStep, AttributeTreeNodesOnlyForTransformedAttributes) {
  SessionFixture f;
  f.Write("x.dat", "1 2 3\n");
  f.Write("y.dat", "1 2\n");
  f.session.step1.AddActorfile(f.Path("x.dat"));
  f.session.step1.AddActorfile(f.Path("y.dat"));
  f.session.step1.Apply();
  TStep2& step2 = f.session.step2;
  step2.Initialise();
  step2.SelectedActorfile = 1;
  step2.SelectedAttributes = {2, 3};
  // Setting writes to the selected attributes, while the getters read the focused one. They point
  // at attribute 3 here, which is in the selection and so returns what was just set.
  step2.FocusedAttribute = 3;
  step2.SetAttributeRecodings({{0.5, 1.5, 2}});
  step2.SetAttributeMissings("9");
  EXPECT_EQ(step2.GetAttributeRecodingCount(), 1);
  EXPECT_EQ(step2.GetAttributeMissings(), "9");
  step2.Apply();
  // y.dat has no transformed attribute and therefore gets no node of its own, not even an empty
  // one.
  ASSERT_EQ(f.session.tree.actor_recodings.children.size(), 1u);
  const TreeNode& file = f.session.tree.actor_recodings.children[0];
  EXPECT_EQ(file.text, "x.dat");
  EXPECT_EQ(Texts(file), (std::vector<std::string>{"Attribute2", "Attribute3"}));
  EXPECT_EQ(Texts(file.children[0]), std::vector<std::string>{"0.5 - 1.5 -> 2"});
  ASSERT_EQ(f.session.tree.actor_missings.children.size(), 1u);
  EXPECT_EQ(Texts(f.session.tree.actor_missings.children[0]),
            (std::vector<std::string>{"Attribute2: 9", "Attribute3: 9"}));
}

TEST(TransformationStep, TypedAttributeMissingValue) {
  struct Case {
    const char* typed;
    bool changed;
    const char* stored;
  };
  // A decimal comma is stored as a point, so "9,5" and "9.5" both give "9.5". Text that is not a
  // number as a whole, or is empty, reports no change and leaves the stored value alone.
  const Case cases[] = {{"9,5", true, "9.5"}, {"9.5", true, "9.5"}, {"9a", false, ""}, {"", false, ""}, {"-1", true, "-1"}};
  for (const Case& c : cases) {
    SessionFixture f;
    f.Write("x.dat", "1 2 3\n");
    f.session.step1.AddActorfile(f.Path("x.dat"));
    f.session.step1.Apply();
    TStep2& step2 = f.session.step2;
    step2.Initialise();
    step2.SelectedActorfile = 1;
    step2.SelectedAttributes = {1, 3};
    step2.FocusedAttribute = 1;
    EXPECT_EQ(step2.TakeAttributeMissingText(c.typed), c.changed) << c.typed;
    EXPECT_EQ(step2.GetAttributeMissings(), c.stored);
    // The value typed goes to both selected attributes, 1 and 3, not just to the focused one;
    // attribute 2 between them stays empty.
    EXPECT_EQ(step2.Edited.Attribute(1, 3).Missings, c.stored);
    EXPECT_EQ(step2.Edited.Attribute(1, 2).Missings, "");
  }
}

// ---- selection step -----------------------------------------------------------

struct SelectionFixture : SessionFixture {
  // Runs after the base fixture is set up. The network has five actors and act.dat five lines, so
  // the file passes the check at Add, and the tests can use the titles Network1 and File1.
  SelectionFixture() {
    AddNetworks({"n.dat"}, 5);
    Write("act.dat", "1 2\n1 2\n1 2\n1 2\n1 2\n");  // a line an actor
    session.step1.AddActorfile(Path("act.dat"));
    session.step1.Apply();
  }
};

TEST(SelectionStep, ApplyChecksEachKind) {
  struct Case {
    SelectionCopy edited;
    std::string warning;
  };
  auto kind = [](int k) {
    SelectionCopy copy;
    copy.SelectionKind = k;
    return copy;
  };
  // push_back copies c, so each case keeps the settings as they were at that point, and one field
  // can be changed at a time for the next one.
  std::vector<Case> cases;
  {
    SelectionCopy c = kind(1);
    c.RangeText = "1-5;8";
    cases.push_back({c, "Range syntax error"});
    c.RangeText = "";
    cases.push_back({c, "Range syntax error"});
    // Actor 8 does not exist among the five, but 1 to 5 do. A range is refused only when it
    // selects nobody, so this one passes.
    c.RangeText = "1-5, 8";
    cases.push_back({c, ""});
  }
  {
    SelectionCopy c = kind(2);
    c.CalcCriterion = ">2";
    cases.push_back({c, "An networkfile should be selected"});
    c.CalcNetwork = "Network1";
    c.CalcCriterion = "";
    cases.push_back({c, "Criterion should be specified"});
    // The network has no ties, so each indegree is 0 and meets "<2".
    c.CalcCriterion = "<2";
    cases.push_back({c, ""});
  }
  {
    SelectionCopy c = kind(3);
    // Attribute and criterion are filled in already, which leaves the missing file as the only
    // fault. The faults are then mended one after another.
    c.AttribIndex = 1;
    c.AttribCriterion = "=1";
    cases.push_back({c, "An actorfile should be selected"});
    c.AttribFileTitle = "File1";
    // act.dat has two attributes, so 3 lies just past the end and counts as none selected.
    c.AttribIndex = 3;
    cases.push_back({c, "An attribute should be selected"});
    c.AttribIndex = 2;
    c.AttribCriterion = "";
    cases.push_back({c, "Criterion should be specified"});
    c.AttribCriterion = "=2";
    cases.push_back({c, ""});
  }
  for (const Case& c : cases) {
    SelectionFixture f;
    f.session.step3.Edited = c.edited;
    EXPECT_EQ(f.session.step3.Apply(), c.warning.empty()) << c.warning;
    if (c.warning.empty()) {
      EXPECT_TRUE(f.prompt.warnings.empty());
      EXPECT_EQ(f.session.step3.Applied.SelectionKind, c.edited.SelectionKind);
    } else {
      EXPECT_EQ(f.prompt.warnings, std::vector<std::string>{c.warning});
      EXPECT_EQ(f.session.step3.Applied.SelectionKind, 0);
    }
  }
}

// Every selection below keeps none of the fixture's five actors (no ties,
// attribute 1 is 1 and attribute 2 is 2 for all) or never could: each is
// refused with what it asked for, and the selection applied before stays.
TEST(SelectionStep, ASelectionThatKeepsNobodyIsRefusedWithItsReason) {
  // Ends the messages for selections that are well formed but match nobody. Those for syntax
  // errors do not carry it.
  const std::string choose = " Choose a selection that keeps at least one actor.";
  auto range = [](const char* text) {
    SelectionCopy c;
    c.SelectionKind = 1;
    c.RangeText = text;
    return c;
  };
  // The variable is 0 for the indegree and 1 for the outdegree, as the wording of the expected
  // messages shows.
  auto degree = [](int variable, const char* criterion) {
    SelectionCopy c;
    c.SelectionKind = 2;
    c.CalcNetwork = "Network1";
    c.CalcVariable = variable;
    c.CalcCriterion = criterion;
    return c;
  };
  auto attribute = [](int index, const char* criterion) {
    SelectionCopy c;
    c.SelectionKind = 3;
    c.AttribFileTitle = "File1";
    c.AttribIndex = index;
    c.AttribCriterion = criterion;
    return c;
  };
  // There are two groups of faults. Some texts cannot be read: a range that runs backwards or
  // lacks an end, and the criteria "=>0" and "<>1". The others read well but match nobody: 6 to 9
  // lies beyond the five actors, and attribute 2, being 2 throughout, never meets "<2 or >2".
  struct Case {
    SelectionCopy edited;
    std::string warning;
  } cases[] = {
      {range("6-9"), "The range 6 - 9 selects none of the 5 actors." + choose},
      {range("5-3"), "Range syntax error: '5 - 3' runs from a higher to a lower number and holds no actor."},
      {range("- 3"), "Range syntax error: '- 3' lacks the number before the dash."},
      {range("3 -"), "Range syntax error: '3 -' lacks the number after the dash."},
      {degree(0, ">2"), "None of the 5 actors has an indegree in Network1 that meets the criterion >2." + choose},
      {degree(1, ">=1"), "None of the 5 actors has an outdegree in Network1 that meets the criterion >=1." + choose},
      {degree(0, "=>0"), "Criterion syntax error: =>0"},
      {attribute(2, "<2 or >2"),
       "None of the 5 actors has a value of Attribute2 (File1) that is not missing and meets the criterion <2 or >2." +
           choose},
      // Attribute 1 is 1, the missing code given to it below.
      {attribute(1, "=1"),
       "None of the 5 actors has a value of Attribute1 (File1) that is not missing and meets the criterion =1." +
           choose},
      {attribute(1, "<>1"), "Criterion syntax error: <>1"},
  };
  for (const Case& c : cases) {
    SelectionFixture f;
    TStep2& step2 = f.session.step2;
    step2.SelectedActorfile = 1;
    step2.SelectedAttributes = {1};
    // Makes 1 a missing code for attribute 1, where each actor has the value 1. The criterion "=1"
    // would match them all, but missing values are left out first, so nobody remains.
    step2.SetAttributeMissings("1");
    step2.Apply();
    TStep3& step3 = f.session.step3;
    // A valid selection is applied first, so that the checks at the end can tell an untouched
    // applied copy from one that was reset to its defaults.
    step3.Edited = range("2,4");
    ASSERT_TRUE(step3.Apply());
    step3.Edited = c.edited;
    EXPECT_FALSE(step3.Apply()) << c.warning;
    EXPECT_EQ(f.prompt.warnings, std::vector<std::string>{c.warning});
    EXPECT_EQ(step3.Applied.SelectionKind, 1) << c.warning;
    EXPECT_EQ(step3.Applied.RangeText, "2,4") << c.warning;
  }
}

TEST(SelectionStep, AttributeSelectionKeepsRangeRangeSelectionClearsAttribute) {
  SelectionFixture f;
  TStep3& step3 = f.session.step3;
  step3.Edited.SelectionKind = 1;
  step3.Edited.RangeText = "1-5, 8";
  ASSERT_TRUE(step3.Apply());
  // The stored text has blanks round the dash and none after the comma, whatever was typed.
  EXPECT_EQ(step3.Applied.RangeText, "1 - 5,8");
  EXPECT_EQ(step3.Applied.AttribIndex, -1);
  EXPECT_EQ(Texts(f.session.tree.selection), std::vector<std::string>{"by Range: 1 - 5,8"});

  step3.Edited.SelectionKind = 3;
  step3.Edited.AttribFileTitle = "File1";
  step3.Edited.AttribIndex = 2;
  step3.Edited.AttribCriterion = ">=1";
  // This edit belongs to the range selection and is not the kind being applied. The check below
  // expects the applied range to be still the earlier one.
  step3.Edited.RangeText = "2";
  ASSERT_TRUE(step3.Apply());
  EXPECT_EQ(step3.Applied.RangeText, "1 - 5,8");
  // Nobody set the file name: Apply looks it up from the title File1 and stores it without its
  // folder.
  EXPECT_EQ(step3.Applied.AttribFileName, "act.dat");
  ASSERT_EQ(f.session.tree.selection.children.size(), 1u);
  EXPECT_EQ(f.session.tree.selection.children[0].text, "by Attribute");
  EXPECT_EQ(Texts(f.session.tree.selection.children[0]),
            (std::vector<std::string>{"Attribute file: File1", "Attribute: Attribute2", "Criterion: >=1"}));

  step3.Edited.SelectionKind = 2;
  step3.Edited.CalcNetwork = "Network1";
  step3.Edited.CalcVariable = 1;
  step3.Edited.CalcCriterion = "<3";
  ASSERT_TRUE(step3.Apply());
  // Applying a selection by degree clears the attribute fields, the index to -1, so that no file
  // from an earlier selection is left in the applied copy.
  EXPECT_EQ(step3.Applied.AttribFileTitle, "");
  EXPECT_EQ(step3.Applied.AttribFileName, "");
  EXPECT_EQ(step3.Applied.AttribIndex, -1);
  EXPECT_EQ(Texts(f.session.tree.selection.children[0]),
            (std::vector<std::string>{"Network: Network1", "Variable: outdegree", "Criterion: <3"}));
}

TEST(SelectionStep, RemovingTheAttributeFileReturnsToAllActors) {
  SelectionFixture f;
  TStep3& step3 = f.session.step3;
  step3.Edited.SelectionKind = 3;
  step3.Edited.AttribFileTitle = "File1";
  step3.Edited.AttribIndex = 1;
  step3.Edited.AttribCriterion = "=1";
  ASSERT_TRUE(step3.Apply());
  // The applied selection depends on this file. When the data step is applied without it, both
  // copies fall back to kind 0, as an edited copy left behind would name a file that is gone.
  f.session.step1.DeleteActorfile(1);
  ASSERT_TRUE(f.session.step1.Apply());
  EXPECT_EQ(step3.Applied.SelectionKind, 0);
  EXPECT_EQ(step3.Edited.SelectionKind, 0);
  EXPECT_EQ(Texts(f.session.tree.selection), std::vector<std::string>{"Select all"});
}

// ---- model step -----------------------------------------------------------------

TEST(ModelStep, NewSessionDefaultsAndTree) {
  SessionFixture f;
  const TModelSettings& s = f.session.step4.Edited;
  EXPECT_EQ(s.ModelIndex, 3);
  EXPECT_EQ(s.TavroEstimation, 1);
  EXPECT_EQ(s.XWGraphMode, 2);
  EXPECT_TRUE(s.TuskelMle);
  EXPECT_EQ(s.MopralMinClasses, 2);
  EXPECT_EQ(s.MopralIterationsAfter, 10000);
  EXPECT_EQ(s.MopralGibbsSequences, 3);
  // The tree already names the default model, number 3, before anything is applied; its settings
  // get nodes only once they hold something.
  EXPECT_EQ(f.session.tree.model.text, "Model (TAVRO)");
  EXPECT_TRUE(f.session.tree.model.children.empty());
}

TEST(ModelStep, TreeOfEachModel) {
  struct Case {
    int model;
    std::string text;
    std::vector<std::string> children;
  };
  // The first number is the ModelIndex. It picks the text in brackets: 0 MOPRAL, 1 Q7, 3 TAVRO, 4
  // TUSKEL and 5 XW.
  const Case cases[] = {
      {0, "Model (MOPRAL)",
       {"Selected Network", "Nr. of latent classes", "Nr. of iterations", "Latent classes identification",
        "Sequences per model"}},
      {1, "Model (Q7)", {"Nr. of groups: 1", "Digraph(s)", "Method:", "Options:"}},
      {4, "Model (TUSKEL)",
       {"Directed Network", "Use Labels File", "Nr. of ultrametric levels", "Nr. of Sequences", "Probability",
        "Method"}},
      {5, "Model (XW)", {"Graphmode:"}},
      {3, "Model (TAVRO)", {"Digraphs in seq. order", "Their names", "File of times of comp. change"}},
  };
  // The same settings are filled in for each model, so the nodes that appear depend on ModelIndex
  // alone. Titles such as "w1" belong to no network of the session; Apply takes them as they are.
  for (const Case& c : cases) {
    SessionFixture f;
    TModelSettings& e = f.session.step4.Edited;
    e.ModelIndex = c.model;
    e.MopralNetwork = "Network1";
    e.Q7Groups[0].Digraphs = {"Network1"};
    e.Q7Method = 2;
    e.TavroDigraphs = {"w1", "w2"};
    e.TavroCovariateNames = {"cov"};
    e.TavroCompositionFile = "comp";
    f.session.step4.Apply();
    EXPECT_EQ(f.session.tree.model.text, c.text);
    EXPECT_EQ(Texts(f.session.tree.model), c.children) << c.text;
  }
  SessionFixture f;
  TModelSettings& e = f.session.step4.Edited;
  e.ModelIndex = 1;
  e.Q7Method = 2;
  f.session.step4.Apply();
  // The last node holds the options, and its three entries are those expected for method 2.
  EXPECT_EQ(Texts(f.session.tree.model.children.back()),
            (std::vector<std::string>{"Number of Iterations: 200", "Convergence criterion: 0.0001",
                                      "Dummy for RIGLS: 0"}));
  e.ModelIndex = 0;
  e.MopralIdentification = 1;
  f.session.step4.Apply();
  // No network is chosen here, so the node "Selected Network" is absent and the others move up:
  // the identification stands at index 2, where it was fourth in the case above.
  EXPECT_EQ(Texts(f.session.tree.model.children[2]), std::vector<std::string>{"By vertex numbers"});
}

TEST(ModelStep, RemovedNetworkLeavesEveryList) {
  SessionFixture f;
  f.AddNetworks({"a.dat", "b.dat", "c.dat"});
  TStep4& step4 = f.session.step4;
  TModelSettings& e = step4.Edited;
  // Network2 is put into each kind of list, alone or beside others, so that after its removal both
  // an emptied list and one that closes up are checked.
  e.TavroDigraphs = {"Network1", "Network2", "Network3"};
  e.TavroDyadicCovariates = {"Network2"};
  e.VarkelDigraphs = {"Network2", "Network3"};
  e.VarkelFixed = {"Network2"};
  e.Q7Groups[0].Digraphs = {"Network2"};
  e.Q7Groups[0].Covariates = {"Network1", "Network2"};
  e.XWDataFile = f.Path("b.dat");
  e.XWDataFromSession = true;
  step4.Apply();
  e.MopralMinClasses = 5;  // a pending edit, lost by following the data

  f.session.step1.Edited.Networks.erase(f.session.step1.Edited.Networks.begin() + 1);
  ASSERT_TRUE(f.session.step1.Apply());
  const TModelSettings& a = step4.Applied;
  // Titles are not numbered anew: the third network is still Network3 after the second has gone.
  EXPECT_EQ(a.TavroDigraphs, (TitleList{"Network1", "Network3"}));
  EXPECT_TRUE(a.TavroDyadicCovariates.empty());
  EXPECT_EQ(a.VarkelDigraphs, TitleList{"Network3"});
  EXPECT_TRUE(a.VarkelFixed.empty());
  EXPECT_TRUE(a.Q7Groups[0].Digraphs.empty());
  EXPECT_EQ(a.Q7Groups[0].Covariates, TitleList{"Network1"});
  // The XW data file is stored as a path, not a title, yet it is cleared too, because it is marked
  // as taken from the session.
  EXPECT_EQ(a.XWDataFile, "");
  // 5 was never applied, so the value is again the default 2 that the applied copy holds.
  EXPECT_EQ(step4.Edited.MopralMinClasses, 2);
}

TEST(ModelStep, XWDimensionsOfTheDataFile) {
  struct Case {
    std::string content;
    int rows, columns, matrix_data, graph_mode, enumerate;
  };
  // The shape of the file decides. One line of five values gives 5 by 5 and mode 3. Two lines of 4
  // and 6 values give 4 by 6 and mode 1, two lines of 4 each give 4 by 4 and mode 2. A square
  // matrix sets XWMatrixData.
  const Case cases[] = {
      {"3 2 2 1 2\n", 5, 5, 0, 3, 1},
      {"1 2 3 4\n1 2 2 1 1 3\n", 4, 6, 0, 1, 1},
      {"1 2 3 4\n4 3 2 1\n", 4, 4, 0, 2, 1},
      {Matrix(20), 20, 20, 1, 2, 0},
      {Matrix(4), 4, 4, 1, 2, 1},
  };
  for (const Case& c : cases) {
    SessionFixture f;
    f.Write("xw.dat", c.content);
    // Switched on beforehand, so the cases show where reading the file turns it off: for the
    // matrix of 20, but not for that of 4.
    f.session.step4.Edited.XWEnumerate = 1;
    f.session.step4.SetXWDatafile(f.Path("xw.dat"), false);
    const TModelSettings& e = f.session.step4.Edited;
    EXPECT_EQ(e.XWRows, c.rows) << c.content;
    EXPECT_EQ(e.XWColumns, c.columns) << c.content;
    EXPECT_EQ(e.XWMatrixData, c.matrix_data) << c.content;
    EXPECT_EQ(e.XWGraphMode, c.graph_mode) << c.content;
    EXPECT_EQ(e.XWEnumerate, c.enumerate) << c.content;
    EXPECT_FALSE(e.XWDataFromSession);
  }
}

TEST(ModelStep, XWMutualsBoundedByRows) {
  SessionFixture f;
  f.Write("six.dat", Matrix(6));
  f.session.step4.Edited.XWMutuals = 40;
  f.session.step4.SetXWDatafile(f.Path("six.dat"), false);
  // Six rows have 6 * 5 / 2 = 15 pairs, so 40 is cut down to 15. The later 7 lies within the bound
  // and survives a new reading.
  EXPECT_EQ(f.session.step4.Edited.XWMutuals, 15);
  f.session.step4.Edited.XWMutuals = 7;
  f.session.step4.ReadXWDimensions();
  EXPECT_EQ(f.session.step4.Edited.XWMutuals, 7);
}

TEST(ModelStep, XWSessionNetworkIsReadFromItsTransformedCopy) {
  SessionFixture f;
  f.AddNetworks({"a.dat", "b.dat"}, 6);
  f.session.step2.Initialise();
  f.session.step3.Edited.SelectionKind = 1;
  f.session.step3.Edited.RangeText = "1-5";
  ASSERT_TRUE(f.session.step3.Apply());
  TStep4& step4 = f.session.step4;
  // With true the first argument is the title of a session network, with false it is a path.
  // XWDataFile holds the path in either case.
  step4.SetXWDatafile("Network2", true);
  EXPECT_EQ(step4.Edited.XWDataFile, f.Path("b.dat"));
  EXPECT_TRUE(step4.Edited.XWDataFromSession);
  // The file has six actors and the selection keeps 1 to 5. Five rows show that the dimensions
  // come from the copy after selection, not from the file itself.
  EXPECT_EQ(step4.Edited.XWRows, 5);
  EXPECT_EQ(step4.Edited.XWColumns, 5);
  EXPECT_EQ(step4.Edited.XWMatrixData, 1);
  // The copies written for the read are gone again.
  EXPECT_FALSE(std::filesystem::exists(f.Path("~a.dat")));
  EXPECT_FALSE(std::filesystem::exists(f.Path("~b.dat")));
  step4.Edited.ModelIndex = 5;
  step4.Apply();
  // The node shows the title, as the network comes from the session, although the setting stores
  // the path.
  EXPECT_EQ(f.session.tree.model.children.at(0).text, "Data file");
  EXPECT_EQ(Texts(f.session.tree.model.children[0]),
            (std::vector<std::string>{"Network2", "Rows: 5", "Columns: 5"}));
}

TEST(ModelStep, MissingXWFileIsAnError) {
  SessionFixture f;
  // The error is thrown to the caller. Any type derived from std::runtime_error meets this check.
  EXPECT_THROW(f.session.step4.SetXWDatafile(f.Path("gone.dat"), false), std::runtime_error);
}

TEST(ModelStep, SecondAlgorithmTurnsGraphModeTwoIntoTwelveAndBack) {
  SessionFixture f;
  TStep4& step4 = f.session.step4;
  step4.Edited.ModelIndex = 5;
  // The second algorithm is number 1 and matters only while enumeration is off. Then the graph
  // mode is kept 10 higher: 2 becomes 12 and 3 becomes 13.
  step4.Edited.XWAlgorithm = 1;
  step4.SetXWEnumerate(false);
  EXPECT_EQ(step4.Edited.XWGraphMode, 12);
  step4.SetXWGraphMode(3);
  EXPECT_EQ(step4.Edited.XWGraphMode, 13);
  step4.SetXWGraphMode(2);
  step4.Apply();
  // Mode 12 must read the same in the tree as mode 2, since the offset does not change the kind of
  // graph.
  EXPECT_EQ(Texts(f.session.tree.model.children.back()), std::vector<std::string>{"directed graph"});
  step4.Edited.XWStatisticsVersion = 12;
  // Turning enumeration on takes the offset off again, 12 to 2, and also sets the statistics
  // version back to 1.
  step4.SetXWEnumerate(true);
  EXPECT_EQ(step4.Edited.XWGraphMode, 2);
  EXPECT_EQ(step4.Edited.XWStatisticsVersion, 1);
  step4.Apply();
  EXPECT_EQ(Texts(f.session.tree.model.children.back()), std::vector<std::string>{"directed graph"});
  // With the first algorithm, turning enumeration off adds nothing: the mode stays at 2.
  step4.Edited.XWAlgorithm = 0;
  step4.SetXWEnumerate(false);
  EXPECT_EQ(step4.Edited.XWGraphMode, 2);
}

TEST(ModelStep, Q7GroupsAreValuesInEachCopy) {
  SessionFixture f;
  TStep4& step4 = f.session.step4;
  step4.Edited.Q7Groups[0].Digraphs = {"a"};
  step4.Edited.Q7Covariates.resize(1);
  step4.Apply();
  // The edited lists are changed after Apply. If the two copies shared their groups or covariates,
  // these edits would show up in the applied settings before anyone applied them.
  step4.Edited.Q7Groups[0].Digraphs.push_back("b");
  step4.Edited.Q7Covariates[0][0].Value = "7";
  EXPECT_EQ(step4.Applied.Q7Groups[0].Digraphs, TitleList{"a"});
  EXPECT_EQ(step4.Applied.Q7Covariates[0][0].Value, "0");
  // Revert goes the other way and copies the applied settings over the edited ones, which drops
  // the added "b".
  step4.Revert();
  EXPECT_EQ(step4.Edited.Q7Groups[0].Digraphs, TitleList{"a"});
}

TEST(ModelStep, InitialiseKeepsTheFieldsReadOnlyWithTheirFile) {
  SessionFixture f;
  TStep4& step4 = f.session.step4;
  step4.Edited.MopralVertexCount = 2;
  step4.Edited.MopralVertices[1] = 9;
  step4.Edited.XWDataFromSession = true;
  step4.Edited.MopralMinClasses = 4;
  step4.Apply();
  // Sets the model step back to its defaults, except for the vertices with their count and the
  // mark that the XW data come from the session. The minimum of classes is checked beside them as
  // an ordinary field: it was 4 and returns to 2.
  step4.Initialise();
  EXPECT_EQ(step4.Applied.MopralVertexCount, 2);
  EXPECT_EQ(step4.Applied.MopralVertices[1], 9);
  EXPECT_TRUE(step4.Applied.XWDataFromSession);
  EXPECT_EQ(step4.Applied.MopralMinClasses, 2);
}

}  // namespace
}  // namespace malvexa::shell
