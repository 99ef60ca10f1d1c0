#include "fuzz/fuzz_support.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string_view>

#include "lib/model/model_core_globals.h"
#include "lib/project/data_arrays.h"
#include "lib/project/generator_slots.h"
#include "lib/project/test_support/fixture_project.h"
#include "platform/user_interface.h"

namespace malvexa::fuzzing {
namespace {

// Messages of a fatal stop are a normal outcome here; thousands of them on
// standard error would only hide the fuzzer's own output.
class QuietUserInterface : public platform::UserInterface {
 public:
  void ProcessMessages() override {}
  void ShowMessage(std::string_view) override {}
  bool AskYesNo(std::string_view) override { return false; }
};

QuietUserInterface quiet;
std::filesystem::path scratch;

bool GoodName(const std::string& name) {
  if (name.empty() || name.size() > 40 || name == "." || name == "..") return false;
  for (const char c : name) {
    const bool good = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                      c == '_' || c == '-';
    if (!good) return false;
  }
  return true;
}

std::string ReadFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

void EnterScratchDirectory() {
  if (scratch.empty()) {
    std::string pattern = (std::filesystem::temp_directory_path() / "malvexa-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    scratch = pattern;
    // The directory goes when the process ends normally.
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(scratch, ignored);
    });
  }
  std::filesystem::current_path(scratch);
  platform::InstallUserInterface(&quiet);
}

void ReplaceScratchFiles(const FileSet& files) {
  EnterScratchDirectory();
  for (const auto& entry : std::filesystem::directory_iterator(scratch)) {
    std::error_code ignored;
    std::filesystem::remove_all(entry.path(), ignored);
  }
  for (const auto& [name, text] : files) {
    std::ofstream out(scratch / name, std::ios::binary);
    out << text;
  }
}

void ResetProgramState() {
  DataArrays.reset();
  ProjectGlobals.reset();
  ModelCore.reset();
  Generators().reset();
}

FileSet SplitBundle(const uint8_t* data, std::size_t size, const std::string& default_name) {
  constexpr std::size_t kMostFiles = 12;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  FileSet files;
  std::string name = default_name;
  std::string body;
  const auto keep = [&] {
    if (GoodName(name) && files.size() < kMostFiles) files[name] = body;
    body.clear();
  };
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    end = end == std::string_view::npos ? text.size() : end + 1;
    const std::string_view line = text.substr(start, end - start);
    if (line.starts_with("#file ")) {
      keep();
      name = std::string(line.substr(6));
      while (!name.empty() && (name.back() == '\n' || name.back() == '\r' || name.back() == ' ')) name.pop_back();
    } else {
      body.append(line);
    }
    start = end;
  }
  keep();
  return files;
}

const FileSet& TemplateProject() {
  static const FileSet files = [] {
    EnterScratchDirectory();
    ReplaceScratchFiles({});
    ResetProgramState();
    testing::WriteFixtureProject(kProject);
    ResetProgramState();
    FileSet made;
    for (const auto& entry : std::filesystem::directory_iterator(scratch)) {
      made[entry.path().filename().string()] = ReadFile(entry.path());
    }
    return made;
  }();
  return files;
}

}  // namespace malvexa::fuzzing
