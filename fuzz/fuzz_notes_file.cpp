// The notes beside a session file (".nts"), read when the notes window
// opens and written when the session is saved: once written, they read
// back as they were written.
#include <string>

#include "fuzz/fuzz_support.h"
#include "fuzz/shell_checks.h"
#include "platform/text_file.h"
#include "shell/session/session.h"
#include "shell/session/shell_helpers.h"
#include "shell/session/test_support/scripted_prompt.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace malvexa;
  constexpr const char* kTarget = "fuzz_notes_file";
  fuzzing::ReplaceScratchFiles({{"s.nts", std::string(reinterpret_cast<const char*>(data), size)}});
  shell::Directories dirs;
  shell::testing::ScriptedPrompt prompt;
  shell::Session session(dirs, prompt);
  session.SessionFile = "s.sns";
  try {
    const std::string notes = session.ReadNotes();
    session.WriteNotes(notes);
    const std::string once = session.ReadNotes();
    session.WriteNotes(once);
    if (session.ReadNotes() != once) fuzzing::Broken(kTarget, "written notes read back otherwise");
  } catch (const platform::IoError& e) {
    fuzzing::Broken(kTarget, std::string("the notes cannot be read or written: ") + e.what());
  }
  return 0;
}
