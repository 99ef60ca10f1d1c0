// The bundle format in which one input carries several files.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"

namespace malvexa::fuzzing {
namespace {

// The default name is fixed to first.dat, so text before the first marker shows up under it. With
// a marker at offset 0 that text is empty, yet first.dat is still made.
FileSet Split(const std::string& text) {
  return SplitBundle(reinterpret_cast<const uint8_t*>(text.data()), text.size(), "first.dat");
}

TEST(Bundle, SplitsIntoTheFilesItNames) {
  const struct {
    const char* what;
    std::string text;
    // The whole set expected, the empty files too: a file too many fails the case just as a
    // missing one does.
    FileSet files;
  } cases[] = {
      {"empty", "", {{"first.dat", ""}}},
      {"no marker", "1 2\n3 4", {{"first.dat", "1 2\n3 4"}}},
      {"a marker first", "#file a.dat\n1\n", {{"first.dat", ""}, {"a.dat", "1\n"}}},
      {"text, then two files",
       "0\n#file a.dat\n1\n2\n#file b.dat\n3",
       {{"first.dat", "0\n"}, {"a.dat", "1\n2\n"}, {"b.dat", "3"}}},
      {"name ends in CR LF and blanks", "#file a.dat \r\nx\r\n", {{"first.dat", ""}, {"a.dat", "x\r\n"}}},
      {"a marker that ends the input", "x\n#file a.dat", {{"first.dat", "x\n"}, {"a.dat", ""}}},
      {"two markers in a row", "#file a.dat\n#file b.dat\ny\n", {{"first.dat", ""}, {"a.dat", ""}, {"b.dat", "y\n"}}},
      {"a marker inside a line is text", "x #file a.dat\n", {{"first.dat", "x #file a.dat\n"}}},
      {"a marker without its blank is text", "#filea.dat\n#file\n", {{"first.dat", "#filea.dat\n#file\n"}}},
      {"a bad name drops its file", "x\n#file ../a\n1\n#file b\n2\n", {{"first.dat", "x\n"}, {"b", "2\n"}}},
      {"an empty name drops its file", "#file \n1\n", {{"first.dat", ""}}},
      {"a name given again: the last text", "#file a\n1\n#file a\n2\n", {{"first.dat", ""}, {"a", "2\n"}}},
  };
  // EXPECT_EQ lets the remaining cases run after a mismatch, and what tells which one failed.
  for (const auto& c : cases) EXPECT_EQ(Split(c.text), c.files) << c.what;
}

TEST(Bundle, KeepsAtMostTwelveFiles) {
  std::string text = "0\n";
  // Twenty named files after the default one make 21 candidates, well past the limit.
  for (int k = 1; k <= 20; ++k) text += "#file f" + std::to_string(k) + "\n" + std::to_string(k) + "\n";
  const FileSet files = Split(text);
  ASSERT_EQ(files.size(), 12u);
  EXPECT_EQ(files.at("first.dat"), "0\n");
  // first.dat counts towards the limit, so f1 to f11 fill the other eleven places and f11 is the
  // last one kept.
  EXPECT_EQ(files.at("f11"), "11\n");
  // The set already holds twelve files when the text of f12 is reached, so it is dropped and the
  // earlier files stay.
  EXPECT_FALSE(files.contains("f12"));
}

}  // namespace
}  // namespace malvexa::fuzzing
