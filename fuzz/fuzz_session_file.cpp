// The shell's session file, read into a fresh session as opening it does.
#include <string>

#include "fuzz/fuzz_support.h"
#include "platform/text_file.h"
#include "shell/session/session.h"
#include "shell/session/shell_helpers.h"
#include "shell/session/test_support/scripted_prompt.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace malvexa;
  std::string text(reinterpret_cast<const char*>(data), size);
  // A session names data files; a fuzzed name must not reach a device or
  // a file outside the scratch directory, so no path separators.
  for (char& c : text) {
    if (c == '/' || c == '\\') c = '_';
  }
  fuzzing::ReplaceScratchFiles({{"s.sns", text}});
  shell::Directories dirs;
  shell::testing::ScriptedPrompt prompt;
  shell::Session session(dirs, prompt);
  session.InitialiseSteps();
  try {
    session.ReadSession("s.sns");
    session.WriteSession("");
  } catch (const shell::ConversionError&) {
  } catch (const shell::ShellError&) {
  } catch (const platform::IoError&) {
  }
  return 0;
}
