// The shell run as a program with a display that is named but cannot be
// opened, or with none: it needs its windows, so it ends with the reason
// rather than with Qt's abort (exit code 134) or invisibly.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

TEST(ShellProgram, ADisplayThatCannotBeOpenedEndsWithTheReason) {
  if (std::filesystem::exists("/tmp/.X11-unix/X93")) GTEST_SKIP() << "a display :93 exists on this machine";
  const std::filesystem::path errors = std::filesystem::temp_directory_path() /
                                           ("malvexa-display-test-" + std::to_string(::getpid()) + ".txt");
  // With a platform named by the user as well (Qt alone aborted then), and
  // without any display, where the shell ran invisibly until killed.
  const struct {
    const char* environment;
    const char* said;
  } cases[] = {
      {"-u QT_QPA_PLATFORM DISPLAY=:93", "malvexa: the display :93 cannot be opened; the desktop program needs one.\n"},
      {"DISPLAY=:93 QT_QPA_PLATFORM=xcb", "malvexa: the display :93 cannot be opened; the desktop program needs one.\n"},
      {"-u DISPLAY QT_QPA_PLATFORM='wayland;xcb'",
       "malvexa: the display of platform wayland;xcb cannot be opened; the desktop program needs one.\n"},
      {"-u DISPLAY -u QT_QPA_PLATFORM",
       "malvexa: no display is set (neither DISPLAY nor WAYLAND_DISPLAY); the desktop program needs one.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.environment);
    const int status = std::system((std::string("env -u WAYLAND_DISPLAY -u XDG_RUNTIME_DIR ") + c.environment +
                                    " timeout 60 '" + MALVEXA_PROGRAM + "' > /dev/null 2> '" + errors.string() +
                                    "' < /dev/null")
                                       .c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    std::ifstream in(errors);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, c.said);
  }
  std::filesystem::remove(errors);
}

}  // namespace
