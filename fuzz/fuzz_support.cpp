#include "fuzz/fuzz_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <string_view>
#include <system_error>
#include <vector>

#include "lib/model/model_core_globals.h"
#include "lib/project/data_arrays.h"
#include "lib/project/generator_slots.h"
#include "lib/project/model_definition.h"
#include "lib/project/project_attach.h"
#include "lib/project/test_support/fixture_project.h"
#include "platform/text_file.h"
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

// Whether the file in the scratch directory (the current one) holds
// exactly text. One read of a byte more than the text shows a longer file;
// a read cut short only makes the file be written again.
bool Holds(const char* name, const std::string& text) {
  const int fd = ::open(name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  static std::string held;  // kept between inputs: no allocation per file
  held.resize(text.size() + 1);
  const ssize_t got = ::read(fd, held.data(), held.size());
  ::close(fd);
  return got == static_cast<ssize_t>(text.size()) && std::memcmp(held.data(), text.data(), text.size()) == 0;
}

void Write(const std::string& name, const std::string& text) {
  const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  std::size_t put = 0;
  while (put < text.size()) {
    const ssize_t n = ::write(fd, text.data() + put, text.size() - put);
    if (n <= 0) break;
    put += static_cast<std::size_t>(n);
  }
  ::close(fd);
}

}  // namespace

void EnterScratchDirectory() {
  if (scratch.empty()) {
    // Every input writes and reads a project: in memory, where the system
    // has a file system there, that costs a fraction of a disk's journal.
    std::string pattern = "/dev/shm/malvexa-fuzz-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
      pattern = (std::filesystem::temp_directory_path() / "malvexa-fuzz-XXXXXX").string();
      if (mkdtemp(pattern.data()) == nullptr) std::abort();
    }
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

namespace {

// What this process last wrote into the scratch directory, and the names
// something else touched since: a file whose name no event named still holds
// what was written, so it need not be read to be compared. Events come from
// inotify; without it (or after its queue overflowed) the directory is
// scanned and every file compared.
// A name that events reported since the last input, once however many
// events name it, and whether the last of them removed it (a removal or a
// rename away): such a name needs no removal of its own.
struct TouchedName {
  std::string name;
  bool gone = false;
};

// Beyond this many names an input's events cost more to sort out than a
// scan of the directory.
constexpr std::size_t kMostTouchedNames = 256;

struct ScratchRecord {
  int events = -1;  // the inotify descriptor; -1 before the first input, -2 when there is none
  bool known = false;  // written is the directory's content, but for the names touched
  FileSet written;
  // The first touched_count are the names of this input; all of them keep
  // their storage between inputs, so that a name costs no allocation.
  std::vector<TouchedName> touched;
  std::size_t touched_count = 0;
};

ScratchRecord record;

void RemoveEntry(const std::string& name) {
  if (::unlink(name.c_str()) == 0 || errno == ENOENT) return;
  std::error_code ignored;
  std::filesystem::remove_all(scratch / name, ignored);
}

// Notes a name an event reported: a file written, appended to and renamed
// away is named by a dozen events, and removing it a dozen times cost more
// than the rest of the refresh.
void NoteTouched(std::string_view name, uint32_t mask) {
  const bool gone = (mask & (IN_DELETE | IN_MOVED_FROM)) != 0;
  // Most events name the file the one before named (made, written, closed
  // and renamed away in a row): it is looked at first.
  for (std::size_t k = record.touched_count; k-- > 0;) {
    if (record.touched[k].name == name) {
      record.touched[k].gone = gone;
      return;
    }
  }
  if (record.touched_count == kMostTouchedNames) {
    record.known = false;
    return;
  }
  if (record.touched_count == record.touched.size()) record.touched.emplace_back();
  TouchedName& slot = record.touched[record.touched_count++];
  slot.name.assign(name);
  slot.gone = gone;
}

// Reads the events that are waiting: the names they report are noted (when
// note_names), an overflow or a lost watch makes the record unknown.
void TakeEvents(bool note_names) {
  alignas(inotify_event) char buffer[16384];
  while (true) {
    const ssize_t got = ::read(record.events, buffer, sizeof buffer);
    if (got <= 0) {
      if (got < 0 && errno == EINTR) continue;
      return;  // EAGAIN: nothing more waits
    }
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      if ((event->mask & (IN_Q_OVERFLOW | IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) != 0) record.known = false;
      // The name is padded with NULs to the event's length.
      if (note_names && event->len > 0) NoteTouched(event->name, event->mask);
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
}

// Every entry of the directory compared with what it should hold: a file
// that holds it is left as it is, and one that differs is written over.
// Removing and creating every file of the project was most of what an input
// cost. The entries' types come with their names, so a file costs no look of
// its own.
void ScanAndReplace(const FileSet& base, const FileSet& changes) {
  const auto wanted_text = [&](std::string_view name) -> const std::string* {
    if (const auto change = changes.find(name); change != changes.end()) return &change->second;
    if (const auto kept = base.find(name); kept != base.end()) return &kept->second;
    return nullptr;
  };
  static std::vector<const std::string*> in_place;  // their texts; kept between inputs
  in_place.clear();
  DIR* const directory = ::opendir(".");
  if (directory == nullptr) std::abort();
  while (const dirent* entry = ::readdir(directory)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    const std::string* const wanted = wanted_text(name);
    if (entry->d_type == DT_REG && wanted != nullptr) {
      if (Holds(entry->d_name, *wanted)) in_place.push_back(wanted);
    } else if (entry->d_type != DT_REG || ::unlink(entry->d_name) != 0) {
      std::error_code ignored;
      std::filesystem::remove_all(scratch / entry->d_name, ignored);
    }
  }
  ::closedir(directory);
  const auto write_unless_in_place = [](const std::string& name, const std::string& text) {
    if (std::find(in_place.begin(), in_place.end(), &text) == in_place.end()) Write(name, text);
  };
  for (const auto& [name, text] : changes) write_unless_in_place(name, text);
  for (const auto& [name, text] : base) {
    if (!changes.contains(name)) write_unless_in_place(name, text);
  }
}

// Brings the directory from what the record says it holds to the wanted
// files: the entries an event named are removed, and so are the files
// written before that are no longer wanted; a wanted file is written unless
// it still holds its text.
void ReplaceKnown(const FileSet& base, const FileSet& changes) {
  for (std::size_t k = 0; k < record.touched_count; ++k) {
    const TouchedName& touched = record.touched[k];
    if (!touched.gone) RemoveEntry(touched.name);
    if (const auto held = record.written.find(touched.name); held != record.written.end()) record.written.erase(held);
  }
  for (auto file = record.written.begin(); file != record.written.end();) {
    if (changes.contains(file->first) || base.contains(file->first)) {
      ++file;
    } else {
      RemoveEntry(file->first);
      file = record.written.erase(file);
    }
  }
  const auto put = [](const std::string& name, const std::string& text) {
    const auto held = record.written.find(name);
    if (held != record.written.end() && held->second == text) return;
    Write(name, text);
    if (held != record.written.end()) {
      held->second = text;  // the old text's storage is reused
    } else {
      record.written.emplace(name, text);
    }
  };
  for (const auto& [name, text] : changes) put(name, text);
  for (const auto& [name, text] : base) {
    if (!changes.contains(name)) put(name, text);
  }
}

}  // namespace

void ReplaceScratchFiles(const FileSet& base, const FileSet& changes) {
  EnterScratchDirectory();
  if (record.events == -1) {
    record.events = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    constexpr uint32_t kChanges = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_CREATE | IN_DELETE | IN_MOVED_FROM |
                                  IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;
    if (record.events >= 0 && ::inotify_add_watch(record.events, scratch.c_str(), kChanges) < 0) {
      ::close(record.events);
      record.events = -2;
    }
    // Without events every input scans the directory.
    if (record.events < 0) record.events = -2;
  }
  record.touched_count = 0;
  if (record.events >= 0) TakeEvents(true);
  if (record.known && record.events >= 0) {
    ReplaceKnown(base, changes);
  } else {
    ScanAndReplace(base, changes);
    if (record.events >= 0) {
      // The record is the wanted files from now on.
      record.written.clear();
      for (const auto& [name, text] : changes) record.written.emplace(name, text);
      for (const auto& [name, text] : base) record.written.emplace(name, text);  // changes' own are kept
      record.known = true;
    }
  }
  // What this function did itself is known: its own events are dropped.
  if (record.events >= 0) TakeEvents(false);
}

void ResetProgramState() {
  DataArrays.reset();
  ProjectGlobals.reset();
  ModelCore.reset();
  Generators().reset();
}

FileSet SplitBundle(const uint8_t* data, std::size_t size, const std::string& default_name) {
  constexpr std::size_t kMostFiles = 12;
  constexpr std::string_view kMarker = "#file ";
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // The start of the first line at or after from (a line's start) that
  // begins with the marker. A file's text is taken whole, not line by line:
  // an input of many lines cost as much to split as to read.
  const auto next_marker = [&](std::size_t from) {
    if (text.substr(from).starts_with(kMarker)) return from;
    const std::size_t found = text.find("\n#file ", from);
    return found == std::string_view::npos ? found : found + 1;
  };
  FileSet files;
  std::string name = default_name;
  std::size_t body = 0;
  while (true) {
    const std::size_t marker = next_marker(body);
    const std::size_t end = marker == std::string_view::npos ? text.size() : marker;
    if (GoodName(name) && files.size() < kMostFiles) files[name].assign(text.substr(body, end - body));
    if (marker == std::string_view::npos) break;
    std::size_t line_end = text.find('\n', marker);
    line_end = line_end == std::string_view::npos ? text.size() : line_end + 1;
    name.assign(text.substr(marker + kMarker.size(), line_end - marker - kMarker.size()));
    while (!name.empty() && (name.back() == '\n' || name.back() == '\r' || name.back() == ' ')) name.pop_back();
    body = line_end;
  }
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
      if (platform::ReadFileBytes(entry.path().string(), made[entry.path().filename().string()]) != platform::kIoOk) {
        std::abort();
      }
    }
    return made;
  }();
  return files;
}

const ReadDefinition& TemplateDefinition() {
  static ReadDefinition read;
  static const bool made = [] {
    ReplaceScratchFiles(TemplateProject());
    ResetProgramState();
    {
      TextFile OutFile;
      TextFile LogFile;
      bool error = false;
      OpenProject(read.spec, kProject, OutFile, LogFile, true, false);
      if (!ReadModelDefinitionFile(read.spec, error, OutFile, LogFile) || error) std::abort();
      read.globals = ProjectGlobals;
    }
    ResetProgramState();
    return true;
  }();
  static_cast<void>(made);
  return read;
}

}  // namespace malvexa::fuzzing
