#include "platform/text_file.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/test_support/limited_child.h"
#include "platform/test_support/sanitizer.h"
#include "platform/test_support/temp_dir.h"

namespace malvexa::platform {
namespace {

using testing::ReadWholeFile;
using testing::TempDir;
using testing::WriteWholeFile;

TEST(TextFile, WritesEveryLineWithCrLf) {
  TempDir dir;
  TextFile f("a.txt");
  f.Rewrite();
  f.Write("one ").WriteLn("line");
  f.WriteLn();
  f.WriteLn("last");
  f.Close();
  EXPECT_EQ(ReadWholeFile("a.txt"), "one line\r\n\r\nlast\r\n");
}

// A block gathered by its writer follows what the file gathered before it,
// and what follows it comes after it.
TEST(TextFile, ABlockFollowsWhatWasGatheredBeforeIt) {
  TempDir dir;
  TextFile f("b.txt");
  f.RewriteAtomically();
  f.WriteLn("a");
  f.WriteBlock("bc");
  f.WriteLn("d");
  f.WriteBlock(std::string(100000, 'e'));
  f.Write("f");
  f.Close();
  EXPECT_EQ(ReadWholeFile("b.txt"), "a\r\nbcd\r\n" + std::string(100000, 'e') + "f");
}

// Something that takes the file's place while it is written (here a folder
// holding a file) keeps the rewrite from being put in place: the close fails
// with the system's reason and no temporary file is left.
TEST(TextFile, ARewriteThatCannotBePutInPlaceFailsWithTheReason) {
  TempDir dir;
  TextFile f("c.txt");
  f.RewriteAtomically();
  f.WriteLn("text");
  std::filesystem::create_directory("c.txt");
  WriteWholeFile("c.txt/inside", "x");
  try {
    f.Close();
    FAIL() << "no error";
  } catch (const IoError& e) {
    EXPECT_EQ(e.code(), kIoWriteFailed);
    const std::string what = e.what();
    EXPECT_NE(what.find("c.txt"), std::string::npos) << what;
    EXPECT_NE(what.find("the file could not be put in place: " + std::generic_category().message(EISDIR)),
              std::string::npos)
        << what;
  }
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(".")) names.push_back(entry.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{"c.txt"});
}

// A project file kept in a shared folder through a symbolic link is
// written through the link: the shared file is replaced in its own folder,
// the link stays, and no temporary file is left on either side; a link to a
// link, a relative link and a link to a file not yet made alike. A link to a
// file marked read-only is refused, naming the reason.
TEST(TextFile, ARewriteGoesThroughALinkToTheSharedFile) {
  TempDir dir;
  std::filesystem::create_directories("shared/deeper");
  std::filesystem::create_directory("project");
  WriteWholeFile("shared/deeper/p.MO", "old\r\n");
  WriteWholeFile("shared/p.SI", "old\r\n");
  std::filesystem::create_symlink(dir.path() / "shared/deeper/p.MO", "project/p.MO");  // absolute
  std::filesystem::create_symlink("../shared/p.SI", "project/p.SI");                  // relative
  std::filesystem::create_symlink("p.SI", "project/p.si2");                            // to a link
  std::filesystem::create_symlink("../shared/p.sdt", "project/p.sdt");               // to no file yet
  const struct {
    const char* name;
    const char* shared;
  } cases[] = {{"project/p.MO", "shared/deeper/p.MO"},
               {"project/p.SI", "shared/p.SI"},
               {"project/p.si2", "shared/p.SI"},
               {"project/p.sdt", "shared/p.sdt"}};
  for (const auto& c : cases) {
    TextFile f(c.name);
    f.RewriteAtomically();
    f.WriteLn(std::string("new through ") + c.name);
    f.Close();
    EXPECT_TRUE(std::filesystem::is_symlink(c.name)) << c.name;
    EXPECT_EQ(ReadWholeFile(c.shared), std::string("new through ") + c.name + "\r\n") << c.name;
  }
  for (const char* folder : {"project", "shared", "shared/deeper"}) {
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      EXPECT_EQ(entry.path().filename().string().find('~'), std::string::npos) << entry.path();
    }
  }

  std::filesystem::permissions("shared/p.SI", std::filesystem::perms::owner_read);
  TextFile f("project/p.SI");
  try {
    f.RewriteAtomically();
    FAIL() << "a read-only shared file was replaced";
  } catch (const IoError& e) {
    EXPECT_NE(std::string(e.what()).find("the file is marked read-only"), std::string::npos) << e.what();
  }
  EXPECT_EQ(ReadWholeFile("shared/p.SI"), "new through project/p.si2\r\n");
}

TEST(TextFile, AppendKeepsWhatWasThere) {
  TempDir dir;
  WriteWholeFile("a.txt", "first\r\n");
  TextFile f("a.txt");
  f.Append();
  f.WriteLn("second");
  f.Close();
  EXPECT_EQ(ReadWholeFile("a.txt"), "first\r\nsecond\r\n");
}

TEST(TextFile, AppendToMissingFileFailsNamingIt) {
  TempDir dir;
  TextFile f("absent.txt");
  try {
    f.Append();
    FAIL() << "no error";
  } catch (const IoError& e) {
    EXPECT_EQ(e.code(), kIoFileNotFound);
    EXPECT_NE(std::string(e.what()).find("absent.txt"), std::string::npos);
  }
}

// The file appended to is the one of that name in any letter case; a name
// taken by a folder, in either spelling, is no file to append to.
TEST(TextFile, AppendFindsTheFileInAnotherCaseAndRefusesAFolder) {
  struct Case {
    const char* file;    // made as a file, or nullptr
    const char* folder;  // made as a folder, or nullptr
    const char* appended_to;  // nullptr: the append fails with access denied
  };
  const Case cases[] = {
      {"Log.TXT", nullptr, "Log.TXT"},
      {"log.txt", nullptr, "log.txt"},
      {nullptr, "log.txt", nullptr},
      {nullptr, "LOG.txt", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file != nullptr ? c.file : c.folder);
    TempDir dir;
    if (c.file != nullptr) WriteWholeFile(c.file, "first\r\n");
    if (c.folder != nullptr) std::filesystem::create_directory(c.folder);
    TextFile f("log.txt");
    try {
      f.Append();
      f.WriteLn("second");
      f.Close();
      ASSERT_NE(c.appended_to, nullptr) << "appended to a folder";
      EXPECT_EQ(ReadWholeFile(c.appended_to), "first\r\nsecond\r\n");
    } catch (const IoError& e) {
      EXPECT_EQ(c.appended_to, nullptr) << e.what();
      EXPECT_EQ(e.code(), kIoAccessDenied) << e.what();
    }
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(".")) ++entries;
    EXPECT_EQ(entries, 1u);
  }
}

TEST(TextFile, ReadsNumbersAcrossBlanksTabsAndLineEndsOfEitherKind) {
  TempDir dir;
  WriteWholeFile("n.txt", "  12\t-3\r\n\r\n+4 2.5e1\n-0.5 .25 7.\n");
  TextFile f("n.txt");
  f.Reset();
  EXPECT_EQ(f.ReadInt(), 12);
  EXPECT_EQ(f.ReadInt(), -3);
  EXPECT_EQ(f.ReadInt(), 4);
  EXPECT_DOUBLE_EQ(f.ReadReal(), 25.0);
  EXPECT_EQ(f.line_number(), 3);
  EXPECT_DOUBLE_EQ(f.ReadReal(), -0.5);
  EXPECT_DOUBLE_EQ(f.ReadReal(), 0.25);
  EXPECT_DOUBLE_EQ(f.ReadReal(), 7.0);
  EXPECT_EQ(f.line_number(), 4);
  EXPECT_TRUE(f.Eoln());
}

TEST(TextFile, BadNumbersAreErrorsWithFileAndLine) {
  struct Case {
    const char* content;
    bool integer;
    int code;
    int line;
  };
  const Case cases[] = {
      {"1\nabc\n", true, kIoInvalidNumber, 2},
      {"1\n3.5\n", true, kIoInvalidNumber, 2},
      {"1\n99999999999\n", true, kIoInvalidNumber, 2},
      {"1\n\n\n", true, kIoReadPastEnd, 4},
      {"1\ninf\n", false, kIoInvalidNumber, 2},
      {"1\n1,5\n", false, kIoInvalidNumber, 2},
      {"1\n-\n", false, kIoInvalidNumber, 2},
      {"1\n", false, kIoReadPastEnd, 2},
  };
  for (const Case& c : cases) {
    TempDir dir;
    WriteWholeFile("bad.txt", c.content);
    TextFile f("bad.txt");
    f.Reset();
    f.ReadInt();
    try {
      if (c.integer) {
        f.ReadInt();
      } else {
        f.ReadReal();
      }
      ADD_FAILURE() << "no error for " << c.content;
    } catch (const IoError& e) {
      EXPECT_EQ(e.code(), c.code) << c.content;
      EXPECT_EQ(e.line(), c.line) << c.content;
      EXPECT_NE(std::string(e.what()).find("bad.txt, line " + std::to_string(c.line)), std::string::npos)
          << e.what();
    }
  }
}

TEST(TextFile, WholeFileIsReadWhateverItsSize) {
  TempDir dir;
  // Many lines (a large file is read in one piece), a file cut by Ctrl-Z, an
  // empty file, and a file read a second time after it changed.
  std::string big;
  for (int i = 0; i < 200000; ++i) big += std::to_string(i) + "\r\n";
  WriteWholeFile("big.txt", big);
  TextFile f("big.txt");
  f.Reset();
  for (int i = 0; i < 200000; ++i) ASSERT_EQ(f.ReadInt(), i);
  f.SkipLine();
  EXPECT_TRUE(f.Eof());
  WriteWholeFile("big.txt", "7 8\r\n\x1A" "9\r\n");
  f.Reset();
  EXPECT_EQ(f.ReadInt(), 7);
  EXPECT_EQ(f.ReadInt(), 8);
  f.SkipLine();
  EXPECT_TRUE(f.Eof());
  WriteWholeFile("empty.txt", "");
  TextFile e("empty.txt");
  e.Reset();
  EXPECT_TRUE(e.Eof());
}

// A large file is read a piece (1 MiB) at a time: a line that ends just
// before, on or after the end of the first piece, with line ends of either
// kind (a CR LF pair split between two pieces too), is read whole, and the
// lines after it as well.
TEST(TextFile, LinesAreReadWholeAcrossThePiecesOfALargeFile) {
  TempDir dir;
  constexpr std::size_t kPiece = std::size_t{1} << 20;
  const struct {
    const char* end;
    std::size_t first;  // the length of the first line
  } cases[] = {{"\r\n", kPiece - 2}, {"\r\n", kPiece - 1}, {"\r\n", kPiece}, {"\n", kPiece - 1}, {"\r", kPiece - 1}};
  for (const auto& [end, first] : cases) {
    const std::vector<std::string> lines = {std::string(first, 'a'), "", "bc", std::string(50, 'd'), "e"};
    std::string text;
    for (const std::string& line : lines) text += line + end;
    WriteWholeFile("lines.txt", text);
    TextFile f("lines.txt");
    f.Reset();
    for (const std::string& line : lines) ASSERT_EQ(f.ReadLine(), line) << first << " " << line.size();
    EXPECT_TRUE(f.Eof());
    EXPECT_EQ(f.line_number(), 6);
    // Names of a fixed width, the rest of each line skipped.
    f.Reset();
    for (const std::string& line : lines) {
      ASSERT_EQ(f.ReadString(40), line.substr(0, 40)) << first << " " << line.size();
      f.SkipLine();
    }
    EXPECT_TRUE(f.Eof());
    EXPECT_EQ(f.line_number(), 6);
    // Seen in place, the same lines.
    f.Reset();
    for (const std::string& line : lines) {
      std::string_view seen;
      ASSERT_TRUE(f.ReadLineView(seen)) << first << " " << line.size();
      ASSERT_EQ(seen, line) << first << " " << line.size();
    }
    std::string_view none = "x";
    EXPECT_FALSE(f.ReadLineView(none));
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(f.line_number(), 6);
  }
}

// The pieces of a file are read into the storage that earlier pieces (and
// files) left, without clearing it first: the lines hold the file's text and
// nothing of what the storage held before, also where a Ctrl-Z in a later
// piece ends the text, and in a shorter file read next.
TEST(TextFile, LinesSeenInPlaceHoldOnlyTheFilesOwnText) {
  TempDir dir;
  std::vector<std::string> lines;
  std::vector<std::size_t> starts;
  std::string text;
  for (int i = 0; text.size() < 3500000; ++i) {
    lines.push_back(std::string(static_cast<std::size_t>(i % 997), static_cast<char>('a' + i % 26)) + std::to_string(i));
    starts.push_back(text.size());
    text += lines.back() + (i % 3 == 0 ? "\n" : "\r\n");
  }
  // The mark cuts a line in the third piece in half: that line ends there,
  // without a line end, and nothing after it is read.
  std::size_t kept = 0;
  while (starts[kept] < 2600000 || lines[kept].size() < 100) ++kept;
  const std::string cut = lines[kept].substr(0, lines[kept].size() / 2);
  const std::size_t mark = starts[kept] + cut.size();
  WriteWholeFile("long.txt", text.substr(0, mark) + "\x1A" + text.substr(mark));
  WriteWholeFile("short.txt", "xy\r\n\r\nz");
  TextFile f("long.txt");
  f.Reset();
  for (std::size_t k = 0; k < kept; ++k) {
    std::string_view seen;
    ASSERT_TRUE(f.ReadLineView(seen)) << k;
    ASSERT_EQ(seen, lines[k]) << k;
  }
  std::string_view last;
  EXPECT_FALSE(f.ReadLineView(last));
  EXPECT_EQ(last, cut);
  EXPECT_TRUE(f.Eof());
  f.Close();
  f.Assign("short.txt");
  f.Reset();
  const std::pair<bool, std::string> expected[] = {{true, "xy"}, {true, ""}, {false, "z"}, {false, ""}};
  for (const auto& [ended, line] : expected) {
    std::string_view seen;
    EXPECT_EQ(f.ReadLineView(seen), ended) << line;
    EXPECT_EQ(seen, line);
  }
}

// Numbers of digits alone are taken without the general conversion: one
// that the end of a piece cuts, one at the very end of the file and one too
// long for that are still read whole, to the value the conversion gives.
TEST(TextFile, WholeNumbersAreReadWholeAcrossTheEndOfAPieceAndOfTheFile) {
  TempDir dir;
  constexpr std::size_t kPiece = std::size_t{1} << 20;
  for (std::size_t cut = 1; cut <= 10; ++cut) {
    WriteWholeFile("n.txt", std::string(kPiece - cut, ' ') + "123456789 0000000012\r\n-7 42");
    TextFile f("n.txt");
    f.Reset();
    EXPECT_EQ(f.ReadInt(), 123456789) << cut;
    EXPECT_DOUBLE_EQ(f.ReadReal(), 12.0) << cut;
    EXPECT_EQ(f.ReadInt(), -7) << cut;
    EXPECT_EQ(f.ReadInt(), 42) << cut;
    EXPECT_TRUE(f.Eof()) << cut;
  }
}

// A row of whole numbers is read at once only when the line holds exactly
// those numbers; any other line is left untouched for the value by value
// reading.
TEST(TextFile, ARowOfWholeNumbersIsReadWholeOnlyWhenItStandsAloneOnItsLine) {
  struct Case {
    const char* content;
    bool read;
    std::vector<uint32_t> row;  // the three values of the row when read
    int next;                   // the value read next
  };
  const Case cases[] = {
      {"1 2 3\r\n4\r\n", true, {1, 2, 3}, 4},
      {"  10\t20 30  \t\n4\n", true, {10, 20, 30}, 4},
      {"007 0 999999999\r9", true, {7, 0, 999999999}, 9},
      {"1 2 3 4\n5\n", false, {}, 1},
      {"1 2\n3\n", false, {}, 1},
      {"1 -2 3\n", false, {}, 1},
      {"+1 2 3\n", false, {}, 1},
      {"1 2.0 3\n", false, {}, 1},
      {"1 2 3x\n", false, {}, 1},
      {"1 1234567890 3\n", false, {}, 1},
      {"1 2 3 [remark]\n", false, {}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    TempDir dir;
    WriteWholeFile("row.txt", c.content);
    TextFile f("row.txt");
    f.Reset();
    ASSERT_TRUE(f.SkipToValue());
    uint32_t row[3] = {};
    ASSERT_EQ(f.ReadWholeNumberRow(3, row), c.read);
    if (c.read) {
      EXPECT_EQ(std::vector<uint32_t>(row, row + 3), c.row);
    }
    // A refused row is left where it stood: the next value is its first.
    EXPECT_EQ(f.line_number(), 1);
    EXPECT_EQ(f.ReadInt(), c.next);
  }

  // A row that the end of the first piece cuts is read whole; the last row
  // of a file without a line end is left to the value by value reading.
  TempDir dir;
  constexpr std::size_t kPiece = std::size_t{1} << 20;
  WriteWholeFile("rows.txt", std::string(kPiece - 6, 'x') + "\r\n11 22 33\r\n44 55 66");
  TextFile f("rows.txt");
  f.Reset();
  f.SkipLine();
  uint32_t row[3] = {};
  ASSERT_TRUE(f.SkipToValue());
  ASSERT_TRUE(f.ReadWholeNumberRow(3, row));
  EXPECT_EQ(std::vector<uint32_t>(row, row + 3), (std::vector<uint32_t>{11, 22, 33}));
  ASSERT_TRUE(f.SkipToValue());
  EXPECT_FALSE(f.ReadWholeNumberRow(3, row));
  EXPECT_EQ(f.ReadInt(), 44);
  EXPECT_EQ(f.ReadInt(), 55);
  EXPECT_EQ(f.ReadInt(), 66);
  EXPECT_FALSE(f.SkipToValue());
}

// A file far larger than the memory a reader may take is read as far as it is
// needed: its text is never held whole. The read runs in a child process
// with a limited address space.
TEST(TextFile, AFileLargerThanMemoryIsReadPieceByPiece) {
#ifdef MALVEXA_ADDRESS_SANITIZER
  GTEST_SKIP() << "the address sanitizer needs more address space than the limit leaves";
#else
  TempDir dir;
  std::string head;
  for (int i = 1; i <= 300000; ++i) head += std::to_string(i) + (i % 10 == 0 ? "\r\n" : " ");
  WriteWholeFile("huge.txt", head);
  std::filesystem::resize_file("huge.txt", std::uintmax_t{64} << 30);  // sparse: no disk space taken
  const int code = testing::ExitCodeUnderLimit(RLIMIT_AS, std::uintmax_t{1} << 30, [] {
    try {
      TextFile f("huge.txt");
      f.Reset();
      for (int i = 1; i <= 300000; ++i) {
        if (f.ReadInt() != i) return 1;
      }
      return f.line_number() == 30000 ? 0 : 2;
    } catch (...) {
      return 4;
    }
  });
  EXPECT_EQ(code, 0) << "1: a wrong value; 2: a wrong line; 4: an exception; above 128: a signal";
  std::filesystem::remove("huge.txt");
#endif
}

// A rewound file is read again from its first value and line. A file held
// whole is read again from what was read (a change on disk since is not
// seen); one whose start was passed for good, or one closed, is opened
// afresh, as by Reset.
TEST(TextFile, ARewoundFileIsReadAgainFromItsStart) {
  TempDir dir;
  std::string large;
  for (int i = 1; i <= 300000; ++i) large += std::to_string(i) + "\n";  // about 2 MB
  const struct {
    const char* what;
    std::string text;
    int values_read;
    bool close_first;
    bool reopened;
  } cases[] = {
      {"held whole", "1 2\r\n3\n4\n", 3, false, false},
      {"held whole, read to its end", "1 2\r\n3\n4\n", 4, false, false},
      {"its start passed", large, 250000, false, true},
      {"closed", "1 2\r\n3\n4\n", 2, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteWholeFile("r.txt", c.text);
    TextFile f("r.txt");
    f.Reset();
    for (int k = 1; k <= c.values_read; ++k) ASSERT_EQ(f.ReadInt(), k);
    if (c.close_first) f.Close();
    WriteWholeFile("r.txt", "7 8\n" + c.text);
    f.Rewind();
    EXPECT_EQ(f.line_number(), 1);
    EXPECT_EQ(f.ReadInt(), c.reopened ? 7 : 1);
    EXPECT_EQ(f.ReadInt(), c.reopened ? 8 : 2);
    EXPECT_EQ(f.ReadInt(), c.reopened ? 1 : 3);
    EXPECT_EQ(f.line_number(), 2);
  }
}

// A temporary file is named by the process that writes it, also in a child
// made by fork after the parent wrote one: the two never share a name.
TEST(TextFile, ATemporaryFileIsNamedByItsOwnProcess) {
  TempDir dir;
  const auto temporary_of = [](const std::string& file) {
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
      const std::string name = entry.path().filename().string();
      if (name.starts_with("~" + file + ".")) return name;
    }
    return std::string();
  };
  {
    TextFile parent("a.txt");
    parent.RewriteAtomically();
    EXPECT_TRUE(temporary_of("a.txt").starts_with("~a.txt." + std::to_string(getpid()) + "."));
    parent.Close();
  }
  const pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    try {
      TextFile f("b.txt");
      f.RewriteAtomically();
      const bool own = temporary_of("b.txt").starts_with("~b.txt." + std::to_string(getpid()) + ".");
      f.Close();
      _exit(own ? 0 : 1);
    } catch (...) {
      _exit(2);  // the child never returns into the test runner
    }
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the parent's number; 2: an exception";
}

// A write the file system refuses is an error naming the file, at the write
// that hands the text over or at the close; an atomic rewrite that fails
// leaves the file it was to replace as it was, and no temporary file.
TEST(TextFile, AFailedWriteIsAnErrorAndAnAtomicRewriteKeepsTheOldFile) {
  TempDir dir;
  if (std::filesystem::exists("/dev/full")) {
    const auto expect_write_failure = [](const std::function<void()>& step) {
      try {
        step();
        ADD_FAILURE() << "the write did not fail";
      } catch (const IoError& e) {
        EXPECT_EQ(e.code(), kIoWriteFailed);
        EXPECT_NE(std::string(e.what()).find("/dev/full"), std::string::npos) << e.what();
      }
    };
    {
      TextFile full("/dev/full");
      full.Rewrite();
      full.WriteLn("a line");  // gathered: nothing handed over yet
      expect_write_failure([&] { full.Close(); });
      EXPECT_FALSE(full.IsOpen());
    }
    {
      TextFile full("/dev/full");
      full.Rewrite();
      expect_write_failure([&] { full.Write(std::string(20000, 'x')); });
      expect_write_failure([&] { full.Flush(); });  // and it stays failed
    }
    {
      // A block is handed over at once.
      TextFile full("/dev/full");
      full.Rewrite();
      expect_write_failure([&] { full.WriteBlock("a block"); });
      expect_write_failure([&] { full.WriteLn("more"); });
    }
  }
  // A file may not grow past 100 bytes in a child process: its atomic
  // rewrite fails at the close.
  WriteWholeFile("data.d01", "old\r\n");
  const int code = testing::ExitCodeUnderLimit(RLIMIT_FSIZE, 100, [] {
    try {
      TextFile f("data.d01");
      f.RewriteAtomically();
      f.WriteLn(std::string(200, 'x'));
      f.Close();
      return 1;
    } catch (const IoError& e) {
      return e.code() == kIoWriteFailed ? 0 : 2;
    } catch (...) {
      return 4;
    }
  });
  EXPECT_EQ(code, 0) << "1: no failure; 2: another error; 4: another exception; above 128: a signal";
  EXPECT_EQ(ReadWholeFile("data.d01"), "old\r\n");
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(".")) names.insert(entry.path().filename().string());
  EXPECT_EQ(names, std::set<std::string>{"data.d01"}) << "no temporary file is left behind";
}

// A replaced file keeps the mode of the file it replaces, whatever the
// running user's umask: a project shared by two users stays writable for
// both.
TEST(TextFile, AnAtomicRewriteKeepsTheModeOfTheFileItReplaces) {
  namespace fs = std::filesystem;
  TempDir dir;
  const mode_t kept_umask = ::umask(022);
  const fs::perms modes[] = {fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                 fs::perms::group_write | fs::perms::others_read | fs::perms::others_write,
                             fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read,
                             fs::perms::owner_read | fs::perms::owner_write};
  for (const fs::perms mode : modes) {
    WriteWholeFile("sampson.MO", "old\r\n");
    fs::permissions("sampson.MO", mode);
    TextFile f("sampson.MO");
    f.RewriteAtomically();
    f.WriteLn("new");
    f.Close();
    EXPECT_EQ(ReadWholeFile("sampson.MO"), "new\r\n");
    EXPECT_EQ(fs::status("sampson.MO").permissions(), mode) << static_cast<int>(mode);
  }
  // A new file takes the umask as before.
  TextFile f("sampson.SI");
  f.RewriteAtomically();
  f.Close();
  EXPECT_EQ(fs::status("sampson.SI").permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
  ::umask(kept_umask);
}

// Two programs that replace one file at the same time each write their own
// temporary file: the one that closes last wins, and neither fails (with
// names made by a per-program counter alone, the second truncated the
// first's temporary file and took it away, and the first failed).
TEST(TextFile, AtomicRewritesOfTwoProcessesDoNotShareATemporaryFile) {
  TempDir dir;
  WriteWholeFile("shared.chk", "old\r\n");
  int to_parent[2];
  int to_child[2];
  ASSERT_EQ(pipe(to_parent), 0);
  ASSERT_EQ(pipe(to_child), 0);
  const pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    char go = 0;
    try {
      TextFile f("shared.chk");
      f.RewriteAtomically();
      f.WriteLn("child");
      f.Flush();
      if (write(to_parent[1], "1", 1) != 1 || read(to_child[0], &go, 1) != 1) _exit(3);
      f.Close();
      _exit(0);
    } catch (const IoError&) {
      _exit(1);
    }
  }
  char ready = 0;
  ASSERT_EQ(read(to_parent[0], &ready, 1), 1);
  {
    TextFile f("shared.chk");
    f.RewriteAtomically();
    f.WriteLn("parent");
    EXPECT_NO_THROW(f.Close());
  }
  EXPECT_EQ(ReadWholeFile("shared.chk"), "parent\r\n");
  ASSERT_EQ(write(to_child[1], "1", 1), 1);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the child's rewrite failed";
  EXPECT_EQ(ReadWholeFile("shared.chk"), "child\r\n");
  for (int fd : {to_parent[0], to_parent[1], to_child[0], to_child[1]}) close(fd);
}

// A file the user marked read-only is not replaced by an atomic rewrite
// (which needs no right to write the old file), also by the superuser, and
// the refusal comes before anything is written.
TEST(TextFile, AnAtomicRewriteRespectsAReadOnlyMark) {
  TempDir dir;
  namespace fs = std::filesystem;
  const struct {
    fs::perms mode;
    bool read_only;
  } cases[] = {
      {fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read, true},
      {fs::perms::owner_read, true},
      {fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    WriteWholeFile("sampson.MO", "old\r\n");
    fs::permissions("sampson.MO", c.mode);
    EXPECT_EQ(IsMarkedReadOnly("sampson.MO"), c.read_only);
    TextFile f("sampson.MO");
    if (c.read_only) {
      try {
        f.RewriteAtomically();
        ADD_FAILURE() << "the read-only file was opened for replacing";
      } catch (const IoError& e) {
        EXPECT_EQ(e.code(), kIoAccessDenied);
        EXPECT_NE(std::string(e.what()).find("sampson.MO: the file is marked read-only"), std::string::npos)
            << e.what();
      }
      EXPECT_EQ(ReadWholeFile("sampson.MO"), "old\r\n");
      EXPECT_EQ(fs::status("sampson.MO").permissions(), c.mode);
    } else {
      f.RewriteAtomically();
      f.WriteLn("new");
      f.Close();
      EXPECT_EQ(ReadWholeFile("sampson.MO"), "new\r\n");
    }
    fs::permissions("sampson.MO", fs::perms::owner_all);
    fs::remove("sampson.MO");
  }
  EXPECT_FALSE(IsMarkedReadOnly("absent.MO"));
  fs::create_directory("folder");
  EXPECT_FALSE(IsMarkedReadOnly("folder"));
}

TEST(TextFile, LinesAndFixedWidthNames) {
  TempDir dir;
  WriteWholeFile("l.txt", "3 [three]\r\nA name longer than twelve\nshort\n\nlast");
  TextFile f("l.txt");
  f.Reset();
  EXPECT_EQ(f.ReadInt(), 3);
  f.SkipLine();
  EXPECT_EQ(f.ReadString(12), "A name longe");
  f.SkipLine();
  EXPECT_EQ(f.ReadString(12), "short");
  EXPECT_TRUE(f.Eoln());
  f.SkipLine();
  EXPECT_EQ(f.ReadLine(), "");
  EXPECT_EQ(f.ReadLine(), "last");
  EXPECT_TRUE(f.Eof());
}

TEST(TextFile, CharactersReadLineEndsAsOneNewline) {
  TempDir dir;
  WriteWholeFile("c.txt", "@1\r\nx");
  TextFile f("c.txt");
  f.Reset();
  EXPECT_EQ(f.PeekChar(), '@');
  EXPECT_EQ(f.ReadChar(), '@');
  EXPECT_EQ(f.ReadChar(), '1');
  EXPECT_EQ(f.ReadChar(), '\n');
  EXPECT_EQ(f.ReadChar(), 'x');
  EXPECT_EQ(f.ReadChar(), '\0');
  EXPECT_EQ(f.PeekChar(), -1);
}

TEST(TextFile, WithChecksOffTheFirstFailureIsKeptAndLaterReadsDoNothing) {
  TempDir dir;
  WriteWholeFile("g.txt", "5 x 7\n");
  TextFile f("g.txt");
  f.Reset();
  f.SetIoChecks(false);
  EXPECT_EQ(f.ReadInt(), 5);
  EXPECT_EQ(f.ReadInt(), 0);
  EXPECT_EQ(f.ReadInt(), 0);  // blocked until the result is taken
  std::string detail;
  EXPECT_EQ(f.IoResult(&detail), kIoInvalidNumber);
  EXPECT_NE(detail.find("g.txt, line 1"), std::string::npos) << detail;
  EXPECT_EQ(f.IoResult(&detail), kIoOk);
  EXPECT_EQ(detail, "");
  EXPECT_EQ(f.ReadInt(), 7);
}

TEST(TextFile, MissingFileAndWrongDirection) {
  TempDir dir;
  TextFile missing("none.txt");
  missing.SetIoChecks(false);
  missing.Reset();
  EXPECT_EQ(missing.IoResult(), kIoFileNotFound);

  TextFile w("w.txt");
  w.Rewrite();
  EXPECT_THROW(w.ReadInt(), IoError);
  TextFile closed("c.txt");
  EXPECT_THROW(closed.WriteLn("x"), IoError);
}

TEST(TextFile, APipeOrAFolderIsRefusedWithoutWaitingForAWriter) {
  TempDir dir;
  ASSERT_EQ(::mkfifo("pipe.MO", 0600), 0);
  std::filesystem::create_directory("folder.MO");
  for (const char* name : {"pipe.MO", "folder.MO"}) {
    SCOPED_TRACE(name);
    TextFile f(name);
    f.SetIoChecks(false);
    f.Reset();  // a pipe without a writer would block an open that waits
    EXPECT_EQ(f.IoResult(), kIoAccessDenied);
    EXPECT_FALSE(f.IsOpen());
  }
}

TEST(TextFile, ReadingLeavesNoFileDescriptorOpen) {
  TempDir dir;
  const auto open_descriptors = [] {
    return std::distance(std::filesystem::directory_iterator("/proc/self/fd"), std::filesystem::directory_iterator());
  };
  WriteWholeFile("a.txt", "1 2 3\r\n");
  const auto before = open_descriptors();
  for (int k = 0; k < 300; ++k) {
    TextFile whole("a.txt");  // read to its end, then closed
    whole.Reset();
    whole.ReadLine();
    whole.Close();
    TextFile part("A.TXT");  // found in another case, left at its first number
    part.Reset();
    EXPECT_EQ(part.ReadInt(), 1);
    TextFile twice("a.txt");  // opened again while open
    twice.Reset();
    twice.Reset();
    TextFile missing("none.txt");
    missing.SetIoChecks(false);
    missing.Reset();
  }
  EXPECT_EQ(open_descriptors(), before);
}

TEST(TextFile, CreatingInAMissingDirectoryFails) {
  TempDir dir;
  TextFile f("no/such/dir/x.txt");
  EXPECT_THROW(f.Rewrite(), IoError);
}

TEST(TextFile, NamesThatDifferOnlyInCaseAreOneFile) {
  TempDir dir;
  WriteWholeFile("proj.MO", "5\r\n");
  EXPECT_TRUE(FileExists("proj.mo"));
  EXPECT_EQ(ResolveFileName("proj.mo"), "proj.MO");
  TextFile reader("proj.mo");
  reader.Reset();
  EXPECT_EQ(reader.ReadInt(), 5);
  reader.Close();
  TextFile writer("proj.mo");
  writer.Rewrite();
  writer.WriteLn("6");
  writer.Close();
  EXPECT_FALSE(std::filesystem::exists("proj.mo") && std::filesystem::exists("proj.MO") &&
               !std::filesystem::equivalent("proj.mo", "proj.MO"));
  EXPECT_EQ(ReadWholeFile("proj.MO"), "6\r\n");
  EXPECT_FALSE(FileExists("other.mo"));
  EXPECT_EQ(ResolveFileName("other.mo"), "other.mo");
}

// The folder part of a name is kept as given, whether relative, absolute or
// doubled; only the file's own name is looked up in other letter cases, and
// an atomic rewrite replaces the file found, a folder found is refused.
TEST(TextFile, AnotherLetterCaseIsFoundInTheFileNamesFolder) {
  TempDir dir;
  std::filesystem::create_directory("sub");
  WriteWholeFile("sub/Proj.MO", "5\r\n");
  std::filesystem::create_directory("sub/RUN.CHK");
  const std::string here = std::filesystem::current_path().string();
  const struct {
    std::string asked;
    std::string found;
  } cases[] = {
      {"sub/proj.mo", "sub/Proj.MO"},
      {"sub//PROJ.mo", "sub//Proj.MO"},
      {here + "/sub/proj.mo", here + "/sub/Proj.MO"},
      {"./sub/Proj.MO", "./sub/Proj.MO"},
      {"proj.mo", "proj.mo"},           // not in this folder
      {"sub/other.mo", "sub/other.mo"},  // in no case
      {"sub/", "sub/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.asked);
    EXPECT_EQ(ResolveFileName(c.asked), c.found);
    EXPECT_EQ(FileExists(c.asked), c.found.ends_with("Proj.MO"));
  }
  EXPECT_FALSE(FileExists("sub/run.chk")) << "a folder is no file";

  TextFile writer("sub/proj.mo");
  writer.RewriteAtomically();
  writer.WriteLn("6");
  writer.Close();
  EXPECT_EQ(ReadWholeFile("sub/Proj.MO"), "6\r\n");
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator("sub")) names.insert(entry.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"Proj.MO", "RUN.CHK"})) << "no second file, no temporary file";

  TextFile over_folder("sub/run.chk");
  EXPECT_THROW(over_folder.RewriteAtomically(), IoError);
  EXPECT_TRUE(std::filesystem::is_directory("sub/RUN.CHK"));
}

// While a folder listing lasts, a name in another letter case is looked up
// in the listing, which follows what this process puts in the folder: each
// look-up gives what a fresh look in the folder gives. Once it has ended, a
// file another program made is found again.
TEST(TextFile, AFolderListingFindsWhatAFreshLookFinds) {
  TempDir dir;
  WriteWholeFile("Before.txt", "");
  {
    const FolderListing listing;
    EXPECT_EQ(ResolveFileName("before.TXT"), "Before.txt");  // the folder is listed here
    const struct {
      const char* what;
      std::function<void()> make;
      const char* asked;
      const char* found;
    } cases[] = {
        {"rewritten", [] { TextFile f("Plain.txt"); f.Rewrite(); f.Close(); }, "PLAIN.TXT", "Plain.txt"},
        {"rewritten atomically",
         [] {
           TextFile f("Atomic.MO");
           f.RewriteAtomically();
           f.WriteLn("1");
           f.Close();
         },
         "atomic.mo", "Atomic.MO"},
        {"renamed and noted",
         [] {
           WriteWholeFile("x.tmp", "");
           std::filesystem::rename("x.tmp", "Kept.bak");
           NoteNewFile("Kept.bak");
         },
         "kept.BAK", "Kept.bak"},
        {"listed, then renamed by another program", [] { std::filesystem::rename("Before.txt", "BEFORE.txt"); },
         "before.txt", "BEFORE.txt"},
        {"listed, then removed", [] { std::filesystem::remove("BEFORE.txt"); }, "before.txt", "before.txt"},
        {"in another folder",
         [] {
           std::filesystem::create_directory("sub");
           WriteWholeFile("sub/Deep.txt", "");
         },
         "sub/deep.txt", "sub/Deep.txt"},
        {"back in the first folder", [] { TextFile f("Again.txt"); f.Rewrite(); f.Close(); }, "AGAIN.txt",
         "Again.txt"},
        {"noted in a folder not listed", [] { NoteNewFile("sub/Ghost.txt"); }, "sub/ghost.txt", "sub/ghost.txt"},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      c.make();
      EXPECT_EQ(ResolveFileName(c.asked), c.found);
      EXPECT_EQ(FileExists(c.asked), std::string(c.asked) != c.found);
    }
  }
  WriteWholeFile("Late.txt", "");  // by another program, after the listing
  const FolderListing listing;
  EXPECT_EQ(ResolveFileName("late.txt"), "Late.txt");
}

TEST(TextFile, AtomicRewriteAppearsOnlyWhenClosed) {
  TempDir dir;
  WriteWholeFile("data.d01", "old\r\n");
  {
    TextFile f("data.d01");
    f.RewriteAtomically();
    f.WriteLn("new");
    EXPECT_EQ(ReadWholeFile("data.d01"), "old\r\n");
    f.Close();
  }
  EXPECT_EQ(ReadWholeFile("data.d01"), "new\r\n");
  {
    // Abandoned half way (an exception unwinding): the old file stays.
    TextFile f("data.d01");
    f.RewriteAtomically();
    f.WriteLn("half");
  }
  EXPECT_EQ(ReadWholeFile("data.d01"), "new\r\n");
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    (void)entry;
    ++files;
  }
  EXPECT_EQ(files, 1) << "no temporary file is left behind";
}

TEST(TextFile, AtomicRewriteOverAFolderFailsWhenOpened) {
  TempDir dir;
  std::filesystem::create_directory("run.chk");
  TextFile f("run.chk");
  try {
    f.RewriteAtomically();
    FAIL() << "opened over a folder";
  } catch (const IoError& e) {
    EXPECT_EQ(e.code(), kIoAccessDenied);
    EXPECT_NE(std::string(e.what()).find("run.chk"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(f.IsOpen());
  EXPECT_TRUE(std::filesystem::is_directory("run.chk"));
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    (void)entry;
    ++files;
  }
  EXPECT_EQ(files, 1) << "no temporary file is left behind";
}

}  // namespace
}  // namespace malvexa::platform

namespace malvexa::platform {
namespace {

// Whole numbers are read without the general conversion; every token must
// still give what the general conversion gives, and the same tokens must be
// refused.
TEST(ParseRealToken, GivesWhatTheGeneralConversionGives) {
  const char* tokens[] = {"0", "-0", "7", "+7", "007", "255", "1.23E+0002", "1.50E+0001", "5.00E+0000",
                          "2.55E+0002", "5.00E-0001", "1.23E-0001", "0.00E+0000", "-1.00E+0000", "1.0000",
                          "12.5000", "1e5", "1.5e1", "1E+000002", "1E+1234567", "9007199254740992",
                          "9007199254740993", "123456789012345678901", "1.", ".5", "-.5", "1e", "1e+",
                          "1.e2", "0.000000000000000000001", "1e-400", "1e400", "abc", "1x", "--1", "+-1",
                          "-", "", "0x10", "inf", "nan", "4.9E-324", "1.7976931348623157E+308"};
  for (const char* token : tokens) {
    SCOPED_TRACE(token);
    std::string_view text(token);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    const std::size_t first = (!text.empty() && text.front() == '-') ? 1 : 0;
    const bool starts_well = text.size() > first && (std::isdigit(static_cast<unsigned char>(text[first])) ||
                                                     text[first] == '.');
    double expected = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), expected);
    const bool valid = starts_well && ec == std::errc() && end == text.data() + text.size();
    double value = -1;
    EXPECT_EQ(ParseRealToken(token, value), valid);
    if (valid) {
      EXPECT_EQ(value, expected);
      EXPECT_EQ(std::signbit(value), std::signbit(expected));
    }
  }
}

}  // namespace
}  // namespace malvexa::platform
