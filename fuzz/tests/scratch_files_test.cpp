// The scratch directory of the fuzz targets: whatever an input's run did to
// it, the next input finds exactly the files it asked for.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>

#include "fuzz/fuzz_support.h"

namespace malvexa::fuzzing {
namespace {

namespace fs = std::filesystem;

void Put(const std::string& name, const std::string& text) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out << text;
}

// Every entry of the current directory with its text; a folder shows as
// "<folder>", a file nobody may write as "<read-only>" before its text.
std::map<std::string, std::string> Entries() {
  std::map<std::string, std::string> found;
  for (const auto& entry : fs::directory_iterator(".")) {
    const std::string name = entry.path().filename().string();
    if (entry.is_directory()) {
      found[name] = "<folder>";
      continue;
    }
    std::ifstream in(name, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if ((fs::status(name).permissions() & fs::perms::owner_write) == fs::perms::none) text = "<read-only>" + text;
    found[name] = text;
  }
  return found;
}

std::map<std::string, std::string> Expected(const FileSet& base, const FileSet& changes) {
  std::map<std::string, std::string> expected(changes.begin(), changes.end());
  for (const auto& [name, text] : base) expected.emplace(name, text);
  return expected;
}

const FileSet kBase = {{"p.MO", "model 1\n"}, {"p.d01", "0 1\n1 0\n"}, {"p.SI", "simulation\n"}};

// What a run may do to the directory between two inputs. Changes of the
// same length in the same instant are there because a look at sizes and
// times would miss them.
TEST(ScratchFiles, TheNextInputFindsExactlyItsFiles) {
  const struct {
    const char* what;
    std::function<void()> run;
  } cases[] = {
      {"nothing", [] {}},
      {"a byte changed, same length", [] { Put("p.d01", "0 1\n1 1\n"); }},
      {"the input's own file changed", [] { Put("input.txt", "INPUT"); }},
      {"a file made longer", [] { Put("p.MO", "model 1\nmore\n"); }},
      {"a file emptied", [] { Put("p.SI", ""); }},
      {"a file removed", [] { std::remove("p.MO"); }},
      {"a new file", [] { Put("p.out", "report\n"); }},
      {"a file in another letter case", [] { Put("P.mo", "model 2\n"); }},
      {"a folder with a file in it",
       [] {
         fs::create_directory("sub");
         Put("sub/x", "x");
       }},
      {"a file put in place by a rename",
       [] {
         Put("~p.MO.tmp", "model 9\n");
         fs::rename("~p.MO.tmp", "p.MO");
       }},
      {"a file renamed away", [] { fs::rename("p.SI", "p.si.bak"); }},
      {"a file made read-only", [] { fs::permissions("p.d01", fs::perms::owner_read | fs::perms::group_read); }},
      {"a file replaced by a folder",
       [] {
         std::remove("p.SI");
         fs::create_directory("p.SI");
       }},
      {"a file removed and made again",
       [] {
         std::remove("p.MO");
         Put("p.MO", "model 3\n");
       }},
      {"a new file removed and made again",
       [] {
         Put("p.out", "report 1\n");
         std::remove("p.out");
         Put("p.out", "report 2\n");
       }},
      {"a new file renamed away and back",
       [] {
         Put("p.log", "log\n");
         fs::rename("p.log", "p.log.old");
         fs::rename("p.log.old", "p.log");
       }},
      {"a file put in place by renames again and again",
       [] {
         for (int k = 0; k < 5; ++k) {
           Put("~p.SI.tmp", "simulation " + std::to_string(k) + "\n");
           fs::rename("~p.SI.tmp", "p.SI");
         }
       }},
  };
  const FileSet changes = {{"input.txt", "input"}};
  for (const auto& c : cases) {
    ReplaceScratchFiles(kBase, changes);
    ASSERT_EQ(Entries(), Expected(kBase, changes)) << c.what << ", before";
    c.run();
    ReplaceScratchFiles(kBase, changes);
    EXPECT_EQ(Entries(), Expected(kBase, changes)) << c.what;
  }
}

// From one input to the next the wanted files differ: a file of the last
// input goes, a changed text (of the same length) is written, a new one is
// added, and the files of the base come back from an input's changes.
TEST(ScratchFiles, EachInputsFilesReplaceTheLastOnes) {
  const FileSet steps[] = {
      {{"a.txt", "aaaa"}, {"b.txt", "bbbb"}},
      {{"a.txt", "AAAA"}},
      {{"c.txt", "c"}, {"p.MO", "model X\n"}},
      {},
      {{"a.txt", "aaaa"}, {"b.txt", "bbbb"}},
  };
  int step = 0;
  for (const FileSet& changes : steps) {
    ReplaceScratchFiles(kBase, changes);
    EXPECT_EQ(Entries(), Expected(kBase, changes)) << "step " << step;
    ++step;
  }
  ReplaceScratchFiles({});
  EXPECT_TRUE(Entries().empty());
}

// A run that leaves hundreds of files behind: the next input finds none of
// them.
TEST(ScratchFiles, ManyFilesOfARunAreAllCleared) {
  ReplaceScratchFiles(kBase);
  for (int k = 0; k < 500; ++k) Put("f" + std::to_string(k), std::string(static_cast<std::size_t>(k), 'z'));
  Put("p.MO", "model 2\n");
  ReplaceScratchFiles(kBase);
  EXPECT_EQ(Entries(), Expected(kBase, {}));
}

}  // namespace
}  // namespace malvexa::fuzzing
