// The shell run as a program with a display that is named but cannot be
// opened: it needs its windows, so it ends with the reason rather than with
// Qt's abort (exit code 134).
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
  const int status = std::system((std::string("env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u XDG_RUNTIME_DIR "
                                               "DISPLAY=:93 '") +
                                  MALVEXA_PROGRAM + "' > /dev/null 2> '" + errors.string() + "' < /dev/null")
                                     .c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  std::ifstream in(errors);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "malvexa: the display :93 cannot be opened; the desktop program needs one.\n");
  std::filesystem::remove(errors);
}

}  // namespace
