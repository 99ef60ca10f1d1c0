/*
 * Pins the behaviour of the shell's small helpers: splitting text into fields and words, taking
 * names out of paths, converting numbers, counting data columns, checking criteria and actor
 * ranges, and starting programs. Most tests walk a table of inputs and expected results and print
 * the input on failure, so a failing row can be found. Tests that touch files make a TempDir first
 * and then use relative names, which works because that directory is the current one while the
 * object lives. One test switches the numeric locale of the whole process and has to put it back.
 */
#include "shell/session/shell_helpers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <clocale>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/test_support/temp_dir.h"
#include "platform/text_file.h"

namespace malvexa::shell {
namespace {

namespace fs = std::filesystem;
using malvexa::testing::ReadWholeFile;
using malvexa::testing::TempDir;
using malvexa::testing::WriteWholeFile;

TEST(ShellHelpersTest, FieldsAreSplitAtSingleTabs) {
  const std::string settings_line = "transformations\t\t9 99\t1";
  // 300 letters and the tab fill positions 1 to 301, so the second field starts at 302.
  const std::string long_first = std::string(300, 'x') + "\ty";
  struct Case {
    std::string text;
    int n;
    // Counted from 1, and 0 when there is no such field. An empty field also gives an empty text,
    // so the position alone tells the two apart: in the settings line the tabs stand at 16 and 17,
    // field 2 is empty at 17, and field 5 does not exist and gives 0.
    int position;
    std::string field;
  } cases[] = {
      {settings_line, 1, 1, "transformations"},
      {settings_line, 2, 17, ""},  // two adjacent tabs enclose an empty field
      {settings_line, 3, 18, "9 99"},
      {settings_line, 4, 23, "1"},
      {settings_line, 5, 0, ""},
      {"\tfriends.dat", 1, 2, "friends.dat"},  // one leading tab is skipped
      {"\tfriends.dat", 2, 0, ""},
      {"a\t", 2, 0, ""},  // a tab at the end starts no further field
      {"", 1, 0, ""},
      {long_first, 2, 302, "y"},  // no length limit on the line
  };
  // The tab is the one separator here, so the blank in "9 99" stays inside its field.
  const SeparatorSet tab("\t");
  for (const Case& c : cases) {
    EXPECT_EQ(ShortWordPosition(c.n, c.text, tab), c.position) << c.text << " field " << c.n;
    EXPECT_EQ(ExtractShortWord(c.n, c.text, tab), c.field) << c.text << " field " << c.n;
  }
}

// Unlike the fields above, words are never empty: a run of separators counts as one, and
// separators at either end are ignored. In "  x   y  " the words start at 3 and 7 and the count is
// 2, so asking for word 3 gives position 0 and an empty text.
TEST(ShellHelpersTest, WordsSkipRunsOfSeparators) {
  struct Case {
    std::string text;
    std::string separators;
    int count;
    int n;
    int position;
    std::string word;
  } cases[] = {
      {"a,,b", ",", 2, 2, 4, "b"},
      {"  x   y  ", " ", 2, 1, 3, "x"},
      {"  x   y  ", " ", 2, 2, 7, "y"},
      {"  x   y  ", " ", 2, 3, 0, ""},
      {",,,", ",", 0, 1, 0, ""},
      {"", " ", 0, 1, 0, ""},
  };
  for (const Case& c : cases) {
    const SeparatorSet separators(c.separators);
    EXPECT_EQ(WordCount(c.text, separators), c.count) << c.text;
    EXPECT_EQ(WordPosition(c.n, c.text, separators), c.position) << c.text << " word " << c.n;
    EXPECT_EQ(ExtractWord(c.n, c.text, separators), c.word) << c.text << " word " << c.n;
  }
}

// The file name starts after the last slash, backslash or colon, whichever comes last, on each
// platform alike: "D:/work\x:y.sns" gives "y.sns". The project name is the file name up to its
// first dot, so "a.b.sns" gives "a" and ".hidden" gives an empty name.
TEST(ShellHelpersTest, FileAndProjectNamesSplitAtEveryDirectorySeparator) {
  const std::string long_name(80, 'n');
  struct Case {
    std::string path;
    std::string file;
    std::string project;
  } cases[] = {
      {"C:\\data\\x.dat", "x.dat", "x"},
      {"C:x.dat", "x.dat", "x"},
      {"C:\\s\\a.b.sns", "a.b.sns", "a"},
      {"/home/ann/net.first.sns", "net.first.sns", "net"},
      {"data\\sub/mixed.sns", "mixed.sns", "mixed"},
      {"D:/work\\x:y.sns", "y.sns", "y"},
      {"/data/" + long_name + ".sns", long_name + ".sns", long_name},  // no cut at 64
      {"plain", "plain", "plain"},
      {"dir/", "", ""},
      {"/s/.hidden", ".hidden", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FileNamePart(c.path), c.file) << c.path;
    EXPECT_EQ(ProjectName(c.path), c.project) << c.path;
  }
}

// The width is a minimum: 1234 has four digits and stays whole in a field of three, and "abcdef"
// is returned unchanged for width 3.
TEST(ShellHelpersTest, PaddingNeverCuts) {
  EXPECT_EQ(PadNumber3(7), "  7");
  EXPECT_EQ(PadNumber3(42), " 42");
  EXPECT_EQ(PadNumber3(-5), " -5");
  EXPECT_EQ(PadNumber3(1234), "1234");
  EXPECT_EQ(PadRight("ab", 4), "ab  ");
  EXPECT_EQ(PadLeft("abcdef", 3), "abcdef");
}

// Blanks around the number, a sign, a missing digit before or after the decimal mark and an
// exponent are all accepted. The values are compared exactly, so the conversion has to give the
// same double as the literal in the table.
TEST(ShellHelpersTest, NumbersReadWithPointOrComma) {
  struct Case {
    std::string text;
    double value;
  } cases[] = {
      {"2,5", 2.5}, {"2.5", 2.5},  {" -1.25E+2 ", -125.0}, {"3", 3.0},
      {".5", 0.5},  {"+4,", 4.0}, {"1e-3", 0.001},         {"-0,125", -0.125},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StrToFloatAny(c.text), c.value) << c.text;
    EXPECT_TRUE(IsFloatAny(c.text)) << c.text;
  }

  struct Bad {
    std::string text;
    // The message quotes the text after commas have become points, which is why "1,2,3" is
    // reported as '1.2.3'.
    std::string message;
  } bad[] = {
      {"abc", "'abc' is not a valid floating point value"},
      {"1,2,3", "'1.2.3' is not a valid floating point value"},
      {"", "'' is not a valid floating point value"},
      {"1.5x", "'1.5x' is not a valid floating point value"},
      {"1 2", "'1 2' is not a valid floating point value"},
      {"e5", "'e5' is not a valid floating point value"},
  };
  for (const Bad& b : bad) {
    EXPECT_FALSE(IsFloatAny(b.text)) << b.text;
    try {
      StrToFloatAny(b.text);
      // Reached when the call returned instead of throwing. It records a failure without leaving
      // the loop, so the remaining rows are still tried.
      ADD_FAILURE() << "no error for '" << b.text << "'";
    } catch (const ConversionError& error) {
      EXPECT_EQ(std::string(error.what()), b.message);
    }
  }
}

// The form is chosen after rounding to 15 digits. Plain decimals run from 0.00001 up to 15 integer
// digits; 1e-6 and 1e15 already take the exponent form, written without a plus sign or leading
// zeros. The sum 0.1 + 0.2 is slightly above 0.3 as a double, and the rounding removes that
// excess.
TEST(ShellHelpersTest, RealTextsHaveFifteenSignificantDigitsAndAPoint) {
  struct Case {
    double value;
    std::string text;
  } cases[] = {
      {1.0, "1"},
      {0.5, "0.5"},
      {-0.5, "-0.5"},
      {0.0, "0"},
      {100.0, "100"},
      {1234.5678, "1234.5678"},
      {0.1 + 0.2, "0.3"},
      {1.0 / 3.0, "0.333333333333333"},
      {2.0 / 3.0, "0.666666666666667"},
      {0.00001, "0.00001"},
      {0.000123, "0.000123"},
      {123456789012345.0, "123456789012345"},
      {999999999999999.9, "1E15"},  // rounds to 16 integer digits
      {1e15, "1E15"},
      {1e20, "1E20"},
      {1e-6, "1E-6"},
      {-2.5e-7, "-2.5E-7"},
      {1.5e300, "1.5E300"},
  };
  for (const Case& c : cases) EXPECT_EQ(FloatToStrPoint(c.value), c.text) << c.text;
}

// The C library reads and writes numbers in the locale a Qt program takes
// from its environment; the shell's number texts must not follow it.
TEST(ShellHelpersTest, NumberTextsIgnoreACommaLocale) {
  // With a null pointer setlocale only reports the current name. The result is copied into a
  // string because later setlocale calls may overwrite the buffer it points to.
  const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
  // Which names exist depends on the machine, so the first one that can be set is used.
  const char* comma_locales[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "nl_NL.UTF-8", "de_DE"};
  const char* chosen = nullptr;
  for (const char* name : comma_locales) {
    if (std::setlocale(LC_NUMERIC, name) != nullptr) {
      chosen = name;
      break;
    }
  }
  // Skipping leaves the test before the restoring call at its end. That is harmless, because a
  // failed setlocale changes nothing.
  if (chosen == nullptr) GTEST_SKIP() << "no locale with a decimal comma installed";
  EXPECT_EQ(StrToFloatAny("2.5"), 2.5);
  EXPECT_EQ(StrToFloatAny("2,5"), 2.5);
  EXPECT_EQ(FloatToStrPoint(0.5), "0.5");
  EXPECT_EQ(FloatToStrPoint(-2.5e-7), "-2.5E-7");
  // The locale belongs to the process, so without this line the tests that run later would inherit
  // the decimal comma.
  std::setlocale(LC_NUMERIC, previous.c_str());
}

// Words are converted one at a time while the list is searched. In "1 x" the value 1 is found
// before x is looked at, whereas searching for 2 has to convert x and throws.
TEST(ShellHelpersTest, ValueInListStopsAtTheFirstMatch) {
  EXPECT_TRUE(ValueInList("1 2,5 3", 2.5));
  EXPECT_FALSE(ValueInList("  1   2,5 3 ", 4));
  EXPECT_TRUE(ValueInList("1 x", 1));  // the bad word is never read
  EXPECT_THROW(ValueInList("1 x", 2), ConversionError);
}

TEST(ShellHelpersTest, DataColumnsOfTheFirstDataLine) {
  std::string wide;
  // Blanks and tabs alternate as separators. Each value takes two bytes, so the line is 3000 bytes
  // long.
  for (int k = 0; k < 1500; ++k) wide += (k % 2 ? "1 " : "0\t");
  std::string exactly_999;
  for (int k = 0; k < 999; ++k) exactly_999 += "1 ";
  struct Case {
    const char* what;
    // Lengths are chosen around the piece size. "$" with 4094 letters is 4095 bytes, so CR is byte
    // 4096 and LF opens the next piece. With 4000 letters the data line starts at byte 4004 and
    // its 3000 bytes run past 4096. With 8200 letters the data line lies wholly in the third
    // piece.
    std::string content;
    // -1 stands for a foreign character in the first data line, 0 for a file without a data line.
    // The count stops at 1000, so 1500 values give 1000 while 999 are counted exactly; the
    // returned line is not shortened by that limit.
    int columns;
    std::string first_line;
  } cases[] = {
      {"comment and empty line before, CR LF", "$ friends at wave 1\r\n\r\n1 0 1\r\n0 1 1\r\n", 3, "1 0 1"},
      {"tabs and blanks", "1\t0  1\t\n", 3, "1\t0  1\t"},
      {"blank-started line is data", "  1 0\n", 2, "  1 0"},
      {"blank-started line with $ is data", " $ 1 0\n1 1\n", -1, " $ 1 0"},
      {"foreign character", "1 # 0\n", -1, "1 # 0"},
      {"non-ASCII letter", "1 \xC3\xA9 0\n", -1, "1 \xC3\xA9 0"},
      {"separators and letters are allowed", "1,5 2;3 a-b .9\n", 4, "1,5 2;3 a-b .9"},
      {"blank lines, no final line end", "   \n\t\r\n7 8", 2, "7 8"},
      {"only comments: the last line read", "$ one\r\n$ two\r\n", 0, "$ two"},
      {"empty file", "", 0, ""},
      {"1500 values", wide + "\n", 1000, wide},
      {"999 values", exactly_999 + "\r\n", 999, exactly_999},
      // The file is read in pieces of 4096 bytes: a line end split between
      // two of them, and a data line that begins in one and ends in another.
      {"CR and LF in two pieces", "$" + std::string(4094, 'x') + "\r\n5 6 7\n", 3, "5 6 7"},
      {"data line across pieces", "$" + std::string(4000, 'x') + "\n\n" + wide + "\n", 1000, wide},
      {"last line without end in a later piece", "$" + std::string(8200, 'x') + "\n1 2", 2, "1 2"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    WriteWholeFile("net.dat", c.content);
    // A value no row expects, so the test notices if the function leaves the caller's string
    // untouched, as it might for an empty file.
    std::string first_line = "stale";
    EXPECT_EQ(CountDataColumns("net.dat", '$', &first_line), c.columns) << c.what;
    EXPECT_EQ(first_line, c.first_line) << c.what;
  }
}

TEST(ShellHelpersTest, DataColumnsOfAFileThatIsNotThere) {
  TempDir dir;
  std::string first_line = "stale";
  // A file that cannot be read counts as one without data: the result is 0, the line is cleared
  // and nothing is thrown.
  EXPECT_EQ(CountDataColumns("missing.dat", '$', &first_line), 0);
  EXPECT_EQ(first_line, "");
  // A directory exists under its name but has no lines to read. This call also leaves out the
  // optional third argument.
  fs::create_directory("folder.dat");
  EXPECT_EQ(CountDataColumns("folder.dat", '$'), 0);
}

// Accepted are one or two comparisons joined by "and" or "or", in small or capital letters, each
// an operator followed by one number that may be negative. The operators are <, >, =, <= and >=;
// spellings such as "=<" or "==" are refused.
TEST(ShellHelpersTest, CriterionSyntax) {
  struct Case {
    std::string criterion;
    bool ok;
  } cases[] = {
      {">=2", true},
      {"<5 and >1", true},
      {">=2 AND <5", true},
      {"=3 or =4", true},
      {"> -1", true},
      {"<0.5", true},
      {"=<2", false},  // comparisons that would never hold
      {"=>2", false},
      {"<>2", false},
      {"==2", false},
      {">=1 and =>3", false},
      {"<= -1.5", true},
      {"5", false},   // no operator
      {">1 and <5 or =7", false},  // three comparisons
      {"><", false},               // no number
      {"", false},
      {">=", false},
      {">2,5", false},  // a comma is no decimal point here
      {">1.2.3", false},
      {">1-", false},
      {">x", false},
      {"> 1 2", false},  // two numbers
  };
  for (const Case& c : cases) EXPECT_EQ(CriterionSyntaxOk(c.criterion), c.ok) << c.criterion;
}

// Evaluation is more lenient than the syntax check: ">=2,5" is refused there but works here with a
// comma. An operator such as "=<" raises no error and is false for a smaller, an equal and a
// larger value alike. The second comparison is read only when the first does not settle the
// result, so ">1 or" holds for 2 without a second number.
TEST(ShellHelpersTest, CriterionMeeting) {
  struct Case {
    std::string criterion;
    double x;
    bool holds;
  } cases[] = {
      {">=2.5 and <4", 3, true},   {">=2.5 and <4", 4, false},   {">=2.5 and <4", 2.5, true},
      {"=1 or =2", 2, true},       {"=1 or =2", 3, false},       {"<2 AND >0", 2, false},
      {"<2 aNd >0", 1, true},      {"> -1", 0, true},            {"> -1", -1, false},
      {"<=2", 2, true},            {"<2", 2, false},             {">=2,5", 2.5, true},
      {"=<2", 1, false},           {"=<2", 2, false},            {"=<2", 3, false},
      {"<>2", 3, false},           {">1 or", 2, true},  // the first comparison decides
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MeetsCriterion(c.criterion, c.x), c.holds) << c.criterion << " for " << c.x;
  }
  EXPECT_THROW(MeetsCriterion(">x", 1), ConversionError);
  // For 2 the first comparison holds, which cannot settle an "and", so the number after it is
  // needed.
  EXPECT_THROW(MeetsCriterion(">1 and", 2), ConversionError);  // no second number
}

// Normalising drops blanks around items and puts one blank on each side of a dash, so "1-3, 7"
// becomes "1 - 3,7". An empty text is valid.
TEST(ShellHelpersTest, RangesAreNormalised) {
  struct Case {
    std::string text;
    std::string normalised;
    bool ok;
  } cases[] = {
      {"1-3, 7", "1 - 3,7", true},
      {" 1 - 5 , 8,10-12 ", "1 - 5,8,10 - 12", true},
      {"", "", true},
      {"1;2", "1;2", false},
      {"2-x-3", "2 - x-3", false},  // normalised up to the foreign character
  };
  for (const Case& c : cases) {
    // The function rewrites its argument in place, so each row works on a copy.
    std::string text = c.text;
    EXPECT_EQ(NormaliseRange(text), c.ok) << c.text;
    EXPECT_EQ(text, c.normalised) << c.text;
  }
}

// An item that is no number and no range of two numbers in order would
// fail every run or keep nobody: refused with the item and the reason.
TEST(ShellHelpersTest, RangeItemsThatSelectNobodyAreRefused) {
  struct Case {
    std::string text;
    // The item is quoted in its normalised form, so "-3" appears as '- 3'. Of several items only
    // the refused one is named.
    std::string reason;
  } cases[] = {
      {"-3", "'- 3' lacks the number before the dash"},
      {"1,3-", "'3 -' lacks the number after the dash"},
      {"2,5-3", "'5 - 3' runs from a higher to a lower number and holds no actor"},
      {"1-2-3", "'1 - 2 - 3' has more than one dash"},
      {"99999999999", "'99999999999' holds a number too large"},
  };
  for (const Case& c : cases) {
    std::string text = c.text;
    std::string reason = "not set";
    EXPECT_FALSE(NormaliseRange(text, &reason)) << c.text;
    EXPECT_EQ(reason, c.reason) << c.text;
  }
  // A range from a number to itself is in order and holds one actor, so it is accepted where "5-3"
  // is not.
  std::string good = "3-3,1";
  std::string reason = "not set";
  EXPECT_TRUE(NormaliseRange(good, &reason));
  EXPECT_EQ(good, "3 - 3,1");
  // Success clears the reason, so a text left from an earlier call cannot be taken for a new
  // refusal.
  EXPECT_EQ(reason, "");
}

// Both bounds belong to a range. A range that runs downwards holds nobody, not even its own
// bounds, and an empty item between two commas is passed over.
TEST(ShellHelpersTest, NumbersInRangeLists) {
  struct Case {
    int number;
    std::string ranges;
    bool in;
  } cases[] = {
      {4, "1 - 5,8", true}, {6, "1 - 5,8", false}, {8, "1 - 5,8", true}, {1, "1 - 5,8", true},
      {3, "5-1", false},    {5, "5-1", false},     {5, " 5 ", true},     {1, "", false},
      {7, "1,,7", true},
  };
  for (const Case& c : cases) EXPECT_EQ(InRangeList(c.number, c.ranges), c.in) << c.number << " in " << c.ranges;
  // The number 0 matches none of the valid items, so no early match can hide the bad one: in "1,2
  // 3" the search has to go on past 1 and meets "2 3".
  for (const char* bad : {"1-x", "a", "2.5", "1,2 3"}) {
    EXPECT_THROW(InRangeList(0, bad), ConversionError) << bad;
  }
}

// A script that writes its argument count and arguments, one a line, into
// args.txt in the current directory, and ends with the code it was made for.
void WriteScript(const fs::path& path, const std::string& body) {
  // The first line names the interpreter, which lets the system start the text file as a program.
  WriteWholeFile(path, "#!/bin/sh\n" + body + "\n");
  // This replaces the whole mode. The owner needs the execute right to start the script and the
  // read right because the shell opens the file to interpret it.
  fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
}

TEST(ShellHelpersTest, RunAndWaitReportsAProgramThatCannotStart) {
  TempDir dir;
  // Written without WriteScript, so it lacks the execute right although its content would run.
  WriteWholeFile("not_executable.sh", "#!/bin/sh\nexit 0\n");
  const std::string commands[] = {"/no/such/program \"x\"", "malvexa-no-such-program", "\"\"",
                                  (dir.path() / "not_executable.sh").string()};
  for (const std::string& command : commands) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(RunAndWait(command), -1) << command;
    // A failed start has to be reported at once rather than after waiting for a program that never
    // ran.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << command;
  }
}

TEST(ShellHelpersTest, RunAndWaitReturnsTheExitCode) {
  TempDir dir;
  WriteScript("exit3.sh", "exit 3");
  // $$ is the script's own process number, so the script ends by a signal and has no exit code of
  // its own to return.
  WriteScript("crash.sh", "kill -SEGV $$");
  EXPECT_EQ(RunAndWait((dir.path() / "exit3.sh").string()), 3);
  EXPECT_EQ(RunAndWait((dir.path() / "crash.sh").string()), kCrashExitCode);
}

TEST(ShellHelpersTest, RunAndWaitPassesQuotedArgumentsWhole) {
  TempDir dir;
  fs::create_directory("program dir");
  // printf repeats its format for each argument, giving the count first and then one argument a
  // line. The quoted "$@" keeps blanks inside arguments and keeps empty arguments, which then show
  // as empty lines.
  const std::string args_script = "printf '%s\\n' \"$#\" \"$@\" > args.txt";
  WriteScript("args.sh", args_script);
  WriteScript("program dir/args.sh", args_script);
  const std::string here = dir.path().string();
  struct Case {
    // Quotes group characters but do not end an argument: "b c"d is the single argument b cd, and
    // "" is an argument of its own, so the second row counts three.
    std::string command_line;
    std::string arguments;
  } cases[] = {
      {here + "/args.sh \"two words\" plain", "2\ntwo words\nplain\n"},
      {here + "/args.sh  a\t\"\" \"b c\"d", "3\na\n\nb cd\n"},
      {"\"" + here + "/program dir/args.sh\" \"friends\"", "1\nfriends\n"},
      // An unquoted program directory with a blank still finds its program.
      {here + "/program dir/args.sh \"friends\"", "1\nfriends\n"},
      {here + "/program dir/args.sh x y", "2\nx\ny\n"},
  };
  for (const Case& c : cases) {
    // Without this a run that wrote nothing would be judged by the file of the row before.
    fs::remove("args.txt");
    EXPECT_EQ(RunAndWait(c.command_line), 0) << c.command_line;
    EXPECT_EQ(ReadWholeFile(dir.path() / "args.txt"), c.arguments) << c.command_line;
  }
}

}  // namespace
}  // namespace malvexa::shell
