/*
 * Checks how the seven stored settings are written to and read from an INI file, and how the
 * process moves into the stored data directory. Tests that touch the disk begin with a TempDir,
 * which also becomes the current directory, so bare names such as "Malvexa.ini" land inside it and
 * it has to be constructed first. Most of them then fill a Directories, pass it through
 * WriteSettings or ReadSettings, and compare the fields or the exact bytes of the file. Tests that
 * take permissions away first probe whether that has any effect, skip if not, and give the
 * permissions back before they end.
 */
#include "shell/session/settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/test_support/temp_dir.h"
#include "platform/text_file.h"
#include "shell/session/test_support/scripted_prompt.h"

namespace malvexa::shell {
namespace {

namespace fs = std::filesystem;
using malvexa::testing::ReadWholeFile;
using malvexa::testing::TempDir;
using malvexa::testing::WriteWholeFile;

// Gives the seven settings seven different values, so two keys swapped in the reader or writer
// show up as a mismatch. progdir stays at its default because it is not stored in the file.
Directories Filled(const std::string& prefix) {
  Directories dirs;
  dirs.DataDir = prefix + "data";
  dirs.Snsdir = prefix + "sessions";
  dirs.Netdir = prefix + "networks";
  dirs.Actdir = prefix + "actors";
  dirs.Tmpdir = prefix + "temporary";
  dirs.Expdir = prefix + "exports";
  dirs.LastUsed = prefix + "friends.sns";
  return dirs;
}

// EXPECT rather than ASSERT lets one run report all the fields that differ. progdir is left out,
// so a caller that cares about it checks it separately.
void ExpectSameDirectories(const Directories& read, const Directories& written) {
  EXPECT_EQ(read.DataDir, written.DataDir);
  EXPECT_EQ(read.Snsdir, written.Snsdir);
  EXPECT_EQ(read.Netdir, written.Netdir);
  EXPECT_EQ(read.Actdir, written.Actdir);
  EXPECT_EQ(read.Tmpdir, written.Tmpdir);
  EXPECT_EQ(read.Expdir, written.Expdir);
  EXPECT_EQ(read.LastUsed, written.LastUsed);
}

// No file left behind by an atomic rewrite.
bool NoTemporaryFiles(const fs::path& directory) {
  // Looks at the directory's own entries only, not into subdirectories. The iterator skips dot and
  // dot-dot and yields named entries, so front() has a character to read.
  for (const auto& entry : fs::directory_iterator(directory)) {
    if (entry.path().filename().string().front() == '~') return false;
  }
  return true;
}

TEST(SettingsTest, WithoutASettingsFileTheDirectoriesAreEmpty) {
  TempDir dir;
  fs::create_directory("folder.ini");
  // The first name does not exist and the second is a directory, and both must count as no
  // settings file. The stale values show that the reader resets the fields instead of leaving them
  // as they were.
  for (const char* ini : {"Malvexa.ini", "folder.ini"}) {
    Directories dirs = Filled("/stale/");
    dirs.progdir = "/opt/malvexa/";
    EXPECT_FALSE(ReadSettings(dirs, ini)) << ini;
    ExpectSameDirectories(dirs, Directories{});
    EXPECT_EQ(dirs.LastUsed, "Untitled") << ini;
    EXPECT_EQ(dirs.progdir, "/opt/malvexa/") << ini;  // not a setting
  }
}

// Compares the whole file byte for byte, so key order, key spelling and CR LF line ends are all
// fixed here. A new setting changes this text.
TEST(SettingsTest, TheFileHoldsTheSevenKeysInOrder) {
  TempDir dir;
  WriteSettings(Filled("/d/"), kSettingsFileName);
  EXPECT_EQ(ReadWholeFile(kSettingsFileName),
            "[Options]\r\n"
            "DataDir=/d/data\r\n"
            "Snsdir=/d/sessions\r\n"
            "Netdir=/d/networks\r\n"
            "Actdir=/d/actors\r\n"
            "Tmpdir=/d/temporary\r\n"
            "Expdir=/d/exports\r\n"
            "LastUsed=/d/friends.sns\r\n");
  EXPECT_TRUE(NoTemporaryFiles(dir.path()));
}

TEST(SettingsTest, ValuesRoundTripAsTheyStand) {
  TempDir dir;
  Directories written;
  written.DataDir = "C:\\data\\";
  written.Snsdir = "D:\\my files\\sessions\\";
  // The C++ escapes give \\server\share\n with a real backslash before the n, so a reader that
  // decoded escapes would turn the end into a line break.
  written.Netdir = "\\\\server\\share\\n";
  written.Actdir = " leading and trailing ";
  // The value holds an equals sign itself, so only the first one on the line may separate key from
  // value. The semicolon in LastUsed likewise must not start a comment.
  written.Tmpdir = "/tmp/a b/=x";
  written.Expdir = "";
  written.LastUsed = "C:\\s\\friends;2.sns";
  WriteSettings(written, "Malvexa.ini");
  Directories read;
  // False is expected even though the values arrive intact: Expdir is empty, and the result tells
  // whether the directories exist, not whether the file was read.
  EXPECT_FALSE(ReadSettings(read, "Malvexa.ini"));
  ExpectSameDirectories(read, written);
}

TEST(SettingsTest, AWriteKeepsEverythingElseOfTheFile) {
  TempDir dir;
  // LF line ends, the section and keys in other letter cases, a comment.
  WriteWholeFile("Malvexa.ini",
                 "; kept\n"
                 "[Recent]\n"
                 "datadir=not this one\n"
                 "\n"
                 "[options]\n"
                 "lastused=old.sns\n"
                 "Extra=keep me\n"
                 "\n"
                 "[Other]\n"
                 "k=v\n");
  // The section is matched without regard to case and keeps its spelling, while lastused is
  // replaced in place under the writer's own spelling. The six missing keys go after Extra but
  // before the blank line, so they stay in [options]. The datadir in [Recent] belongs to another
  // section and is left alone.
  WriteSettings(Filled("/n/"), "Malvexa.ini");
  EXPECT_EQ(ReadWholeFile("Malvexa.ini"),
            "; kept\r\n"
            "[Recent]\r\n"
            "datadir=not this one\r\n"
            "\r\n"
            "[options]\r\n"
            "LastUsed=/n/friends.sns\r\n"
            "Extra=keep me\r\n"
            "DataDir=/n/data\r\n"
            "Snsdir=/n/sessions\r\n"
            "Netdir=/n/networks\r\n"
            "Actdir=/n/actors\r\n"
            "Tmpdir=/n/temporary\r\n"
            "Expdir=/n/exports\r\n"
            "\r\n"
            "[Other]\r\n"
            "k=v\r\n");
}

TEST(SettingsTest, TheReaderIsTrueOnlyWhenTheSixDirectoriesExist) {
  TempDir dir;
  const std::string here = dir.path().string() + "/";
  const Directories all = Filled(here);
  for (const char* name : {"data", "sessions", "networks", "actors", "temporary", "exports"}) {
    fs::create_directory(name);
  }
  WriteWholeFile("file", "");
  // Keys in another letter case and CR LF line ends are read all the same.
  WriteWholeFile("Malvexa.ini", "[OPTIONS]\r\ndatadir=" + all.DataDir + "/\r\nSNSDIR=" + all.Snsdir +
                                    "\r\nNetdir=" + all.Netdir + "\r\nActdir=" + all.Actdir +
                                    "\r\nTmpdir=" + all.Tmpdir + "\r\nExpdir=" + all.Expdir + "\r\n");
  Directories dirs;
  EXPECT_TRUE(ReadSettings(dirs, "Malvexa.ini"));
  EXPECT_EQ(dirs.DataDir, all.DataDir + "/");
  // The file has no LastUsed key, so the default applies, and its absence does not turn the result
  // false.
  EXPECT_EQ(dirs.LastUsed, "Untitled");

  // Each directory in turn missing, empty or a plain file.
  std::string Directories::*const members[] = {&Directories::DataDir, &Directories::Snsdir,
                                               &Directories::Netdir,  &Directories::Actdir,
                                               &Directories::Tmpdir,  &Directories::Expdir};
  // Six members times three wrong values gives 18 rounds. Each starts from a fresh copy of the
  // good set, so exactly one directory is wrong and a check forgotten for one member fails here.
  for (auto member : members) {
    for (const std::string& wrong : {here + "missing", std::string(), here + "file"}) {
      Directories one_wrong = all;
      one_wrong.*member = wrong;
      WriteSettings(one_wrong, "Malvexa.ini");
      EXPECT_FALSE(ReadSettings(dirs, "Malvexa.ini")) << "'" << wrong << "'";
    }
  }
}

// A key with nothing after the equals sign gives an empty string, whereas a missing key gives
// "Untitled".
TEST(SettingsTest, AnEmptyLastUsedIsPresent) {
  TempDir dir;
  WriteWholeFile("Malvexa.ini", "[Options]\nLastUsed=\n");
  Directories dirs;
  ReadSettings(dirs, "Malvexa.ini");
  EXPECT_EQ(dirs.LastUsed, "");
}

// Either slash counts as a final separator and is not doubled. Otherwise a forward slash is added,
// even to an empty string, which becomes "/".
TEST(SettingsTest, FinalSeparators) {
  struct Case {
    std::string directory;
    std::string with_separator;
  } cases[] = {
      {"/data", "/data/"}, {"/data/", "/data/"}, {"C:\\data\\", "C:\\data\\"}, {"C:", "C:/"}, {"", "/"},
  };
  for (const Case& c : cases) EXPECT_EQ(WithFinalSeparator(c.directory), c.with_separator) << c.directory;
}

TEST(SettingsTest, cddatadirChangesIntoAnExistingDataDirectory) {
  TempDir dir;
  fs::create_directory("data");
  WriteWholeFile("plain", "");
  const fs::path data = fs::canonical("data");
  const std::string here = dir.path().string();
  struct Case {
    std::string data_dir;
    bool warned;
    fs::path current;
  } cases[] = {
      {here + "/data/", false, data},
      {here + "/data", false, data},
      {"data/", false, data},
      {here + "/missing/", true, dir.path()},
      {here + "/plain", true, dir.path()},
      {"C:", true, dir.path()},  // a drive root: not a directory here
      {"d", false, dir.path()},  // fewer than 2 characters: nothing
      {"", false, dir.path()},
  };
  for (const Case& c : cases) {
    // A successful case leaves the process inside data, where the relative "data/" of the third
    // case would no longer resolve, so each case starts again from the temporary directory.
    fs::current_path(dir.path());
    Directories dirs;
    dirs.DataDir = c.data_dir;
    testing::ScriptedPrompt prompt;
    cddatadir(dirs, prompt);
    if (c.warned) {
      // ASSERT stops the test here when no warning came, since the next line reads element 0.
      ASSERT_EQ(prompt.warnings.size(), 1u) << c.data_dir;
      EXPECT_EQ(prompt.warnings[0], "Data directory does not exist");
    } else {
      EXPECT_TRUE(prompt.warnings.empty()) << c.data_dir;
    }
    // Both sides must be in resolved form, as the temporary path may itself pass through a
    // symbolic link.
    EXPECT_EQ(fs::current_path(), fs::canonical(c.current)) << c.data_dir;
  }
}

TEST(SettingsTest, AnUnwritableTargetThrowsAndKeepsWhatWasThere) {
  TempDir dir;
  // The target name is taken by a directory with something in it, which a file cannot replace.
  fs::create_directories("Malvexa.ini/inside");
  EXPECT_THROW(WriteSettings(Filled("/d/"), "Malvexa.ini"), platform::IoError);
  EXPECT_TRUE(fs::is_directory("Malvexa.ini/inside"));
  EXPECT_TRUE(NoTemporaryFiles(dir.path()));
}

TEST(SettingsTest, AReadOnlyDirectoryThrowsAndKeepsTheOldFile) {
  TempDir dir;
  fs::create_directory("ro");
  const std::string old_content = "[Options]\r\nDataDir=/old\r\n";
  WriteWholeFile("ro/Malvexa.ini", old_content);
  // Read and execute without write: the old file can still be opened, but no new entry can be
  // created beside it.
  fs::permissions("ro", fs::perms::owner_read | fs::perms::owner_exec);
  // A privileged user such as root ignores permission bits, and the write would then succeed.
  // Creating a probe file finds that out.
  const bool still_writable = std::ofstream("ro/probe").good();
  if (still_writable) {
    fs::permissions("ro", fs::perms::owner_all);
    GTEST_SKIP() << "permissions do not bind this user";
  }
  EXPECT_THROW(WriteSettings(Filled("/d/"), "ro/Malvexa.ini"), platform::IoError);
  // Runs even if the expectation above failed, because EXPECT_THROW does not leave the test.
  fs::permissions("ro", fs::perms::owner_all);
  EXPECT_EQ(ReadWholeFile("ro/Malvexa.ini"), old_content);
  EXPECT_TRUE(NoTemporaryFiles("ro"));
}

// A settings file that cannot be read starts as a first start does, and is
// never replaced by a file that has lost its other sections.
TEST(SettingsTest, AnUnreadableFileIsReadAsAbsentAndNotReplaced) {
  TempDir dir;
  const std::string old_content = "[Options]\r\nDataDir=/old\r\n[Mine]\r\nk=v\r\n";
  WriteWholeFile("Malvexa.ini", old_content);
  fs::permissions("Malvexa.ini", fs::perms::none);
  if (std::ifstream("Malvexa.ini").good()) GTEST_SKIP() << "permissions do not bind this user";
  Directories dirs = Filled("/stale/");
  EXPECT_FALSE(ReadSettings(dirs, "Malvexa.ini"));
  ExpectSameDirectories(dirs, Directories{});
  // The directory is still writable, so swapping in a new file would be possible. The write must
  // fail because the old content, including [Mine], cannot be read and carried over.
  EXPECT_THROW(WriteSettings(Filled("/d/"), "Malvexa.ini"), platform::IoError);
  fs::permissions("Malvexa.ini", fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(ReadWholeFile("Malvexa.ini"), old_content);
}

TEST(SettingsTest, cddatadirRaisesWhenTheDirectoryCannotBeEntered) {
  TempDir dir;
  fs::create_directory("closed");
  // Read without execute: the directory exists and can be seen as one, but it cannot be entered.
  // That separates this case from a missing directory, which gives a warning instead of an
  // exception.
  fs::permissions("closed", fs::perms::owner_read);
  std::error_code ec;
  fs::current_path("closed", ec);
  if (!ec) {
    // The probe succeeded and so moved the process into closed; step back out before skipping.
    fs::current_path(dir.path());
    fs::permissions("closed", fs::perms::owner_all);
    GTEST_SKIP() << "permissions do not bind this user";
  }
  Directories dirs;
  dirs.DataDir = (dir.path() / "closed/").string();
  testing::ScriptedPrompt prompt;
  EXPECT_THROW(cddatadir(dirs, prompt), platform::IoError);
  EXPECT_TRUE(prompt.warnings.empty());
  EXPECT_EQ(fs::current_path(), dir.path());
  fs::permissions("closed", fs::perms::owner_all);
}

}  // namespace
}  // namespace malvexa::shell
