// Texts of the project files between the files and the windows.
#include <gtest/gtest.h>

#include <QString>

#include "platform/qt/window_text.h"

namespace malvexa {
namespace {

// The texts of the project files: Windows-1252 as the programs write them,
// UTF-8 when a file holds it; back into a file as Windows-1252 whenever it
// has the characters, so that the programs read their own labels again.
TEST(FileText, ReadAndWrittenTheSameWayEverywhere) {
  struct Case {
    const char* bytes;
    char16_t shown[4];
    const char* written;
  };
  const Case cases[] = {
      {"a \xD7 b", {u'a', u' ', 0x00D7, u' '}, "a \xD7 b"},   // the programs' multiplication sign
      {"a \xC3\x97 b", {u'a', u' ', 0x00D7, u' '}, "a \xD7 b"},  // the same sign in UTF-8
      {"\x80\x96", {0x20AC, 0x2013, 0, 0}, "\x80\x96"},
      {"\xE4\xB8\xAD", {0x4E2D, 0, 0, 0}, "\xE4\xB8\xAD"},  // no byte in Windows-1252: UTF-8 stays
      {"plain", {u'p', u'l', u'a', u'i'}, "plain"},
  };
  for (const Case& c : cases) {
    const QString shown = FromFileText(c.bytes);
    for (int k = 0; k < 4 && c.shown[k] != 0; ++k) EXPECT_EQ(shown.at(k).unicode(), c.shown[k]) << c.bytes;
    EXPECT_EQ(ToFileText(shown), c.written) << c.bytes;
  }
}

}  // namespace
}  // namespace malvexa
