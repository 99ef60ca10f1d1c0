/*
 * Before a project's definition, specification and report are replaced, this code copies them
 * under a shared number, and after a failed run it drops the copies that turned out to be
 * unneeded. KeepProjectFiles has to run while the old files are still in place;
 * SettleCopiesAfterFailure then takes its result and rewrites it. That result holds two parallel
 * lists, entry k of the copies belonging to entry k of the originals, and made_now tells new
 * copies from an earlier set that is reused. Two text functions turn the same result into messages
 * for the user.
 */
#include "shell/models/tavro_project_copies.h"

#include <cctype>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <utility>

#include "platform/text_file.h"
#include "shell/models/run_sequence.h"
#include "shell/session/shell_helpers.h"

namespace malvexa::shell {
namespace fs = std::filesystem;

namespace {

constexpr int kMaxGenerations = 10000;

std::string Extension(const std::string& file) { return fs::path(file).extension().string(); }

std::string LowerCase(std::string text) {
  // The cast to unsigned char matters: tolower is undefined for a negative char, which a non-ASCII
  // letter in a file name can give.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The bytes of a file, its report's date-time lines left out: a report
// written again on the same data differs from the last only in them.
bool ReadComparable(const std::string& file, std::string& text) {
  std::string bytes;
  if (platform::ReadFileBytes(file, bytes) != platform::kIoOk) return false;
  constexpr std::string_view kDateLine = "Date and time:";
  text.clear();
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find('\n', start);
    // The newline stays part of its line, so files that differ only in a final newline still count
    // as different.
    end = end == std::string::npos ? bytes.size() : end + 1;
    const std::string_view line(bytes.data() + start, end - start);
    if (line.substr(0, kDateLine.size()) != kDateLine) text.append(line);
    start = end;
  }
  return true;
}

// A file that cannot be read equals nothing, so a failed read never makes a copy look superfluous.
bool SameContent(const std::string& a, const std::string& b) {
  std::string text_a, text_b;
  return ReadComparable(a, text_a) && ReadComparable(b, text_b) && text_a == text_b;
}

// "a", "a and b", "a, b and c".
std::string Listed(const std::vector<std::string>& items) {
  std::string text;
  for (std::size_t k = 0; k < items.size(); ++k) {
    if (k > 0) text += k + 1 == items.size() ? " and " : ", ";
    text += items[k];
  }
  return text;
}

}  // namespace

KeptProjectFiles KeepProjectFiles(const Directories& dirs, const std::string& project) {
  KeptProjectFiles kept;
  for (const char* extension : {".MO", ".SI", ".out"}) {
    const std::string file = platform::ResolveFileName(DataDirFile(dirs, project + extension));
    std::error_code ec;
    if (fs::is_regular_file(file, ec)) kept.originals.push_back(file);
  }
  if (kept.originals.empty()) return kept;

  // The copy takes its extension as the original spells it: generation 2 of "p.mo" is
  // "p-previous-2.mo".
  const auto copy_name = [&](int generation, const std::string& original) {
    return DataDirFile(dirs, project + "-previous-" + std::to_string(generation) + Extension(original));
  };
  int generation = 1;
  for (; generation <= kMaxGenerations; ++generation) {
    bool free = true;
    for (const std::string& original : kept.originals) {
      std::error_code ec;
      // One number serves the whole set, so a single existing copy rules it out: with p.MO and
      // p.out to keep, a lone p-previous-1.out moves both to 2. A check that fails counts as
      // taken, so that nothing is overwritten.
      if (fs::exists(platform::ResolveFileName(copy_name(generation, original)), ec) || ec) free = false;
    }
    if (free) break;
  }
  if (generation > kMaxGenerations) {
    throw ShellError("The project " + project + " already has " + std::to_string(kMaxGenerations) +
                     " kept copies; remove some of the files " + project + "-previous-* first.");
  }

  // The last set keeps these very files: another would only be clutter.
  if (generation > 1) {
    bool same = true;
    // All three kinds are compared, not just the originals found: if only p.MO exists now but set
    // 1 also holds a report, the sets differ and a new one is made.
    for (const char* extension : {".MO", ".SI", ".out"}) {
      std::string original;
      for (const std::string& file : kept.originals) {
        if (LowerCase(Extension(file)) == LowerCase(extension)) original = file;
      }
      std::error_code ec;
      const std::string last = platform::ResolveFileName(copy_name(generation - 1, project + extension));
      const bool last_exists = fs::is_regular_file(last, ec);
      if (original.empty() ? last_exists : !last_exists || !SameContent(original, last)) same = false;
    }
    if (same) {
      for (const std::string& original : kept.originals) {
        kept.copies.push_back(platform::ResolveFileName(copy_name(generation - 1, original)));
      }
      kept.made_now = false;
      return kept;
    }
  }

  for (const std::string& original : kept.originals) {
    const std::string copy = copy_name(generation, original);
    // The final name appears only once the copy is complete. A ".partial" left by an interruption
    // does not occupy a number and is overwritten by the next attempt.
    const std::string partial = copy + ".partial";
    std::error_code ec;
    fs::copy_file(original, partial, fs::copy_options::overwrite_existing, ec);
    if (!ec) fs::rename(partial, copy, ec);
    if (ec) {
      std::error_code ignored;
      fs::remove(partial, ignored);
      // A set is kept whole or not at all: if the third copy fails, the first two are removed
      // before the error is thrown.
      for (const std::string& made : kept.copies) fs::remove(made, ignored);
      throw ShellError("The project " + project + " was not initialised again: its file " + original +
                       " could not be kept as " + copy + ". " + ec.message());
    }
    kept.copies.push_back(copy);
  }
  return kept;
}

std::string KeptProjectFilesLine(const std::string& project, const KeptProjectFiles& kept) {
  if (kept.copies.empty()) return {};
  std::vector<std::string> kinds;
  for (const std::string& original : kept.originals) {
    const std::string extension = LowerCase(Extension(original));
    // Only three extensions reach this point, so whatever is neither report nor specification is
    // the model definition.
    kinds.push_back(extension == ".out" ? "report" : extension == ".si" ? "simulation specification" : "model definition");
  }
  return "The project " + project + " was initialised again: its " + Listed(kinds) + (kinds.size() > 1 ? " were" : " was") +
         " replaced; the previous ones " + (kept.made_now ? "are" : "were already") + " kept as " +
         KeptCopiesText(kept) + ".";
}

std::string KeptCopiesText(const KeptProjectFiles& kept) {
  if (kept.copies.empty()) return {};
  std::vector<std::string> names;
  for (const std::string& copy : kept.copies) names.push_back(fs::path(copy).filename().string());
  // The copies all lie in the data directory, so the first one's folder is named for the whole
  // list.
  return Listed(names) + " in " + fs::path(kept.copies.front()).parent_path().string();
}

void SettleCopiesAfterFailure(const Directories& dirs, const std::string& project, KeptProjectFiles& kept) {
  std::string report;
  const std::string report_file = platform::ResolveFileName(DataDirFile(dirs, project + ".out"));
  std::error_code ec;
  if (fs::is_regular_file(report_file, ec)) platform::ReadFileBytes(report_file, report);

  // A report byte for byte as it was before the run is not this run's (a
  // run refused at its start writes none): the copies it names are older
  // ones, and none of them keeps what this run replaced.
  bool report_written = true;
  for (std::size_t k = 0; k < kept.copies.size(); ++k) {
    std::string before;
    // Compared byte for byte, unlike SameContent: a report that differs only in its date line was
    // written by this run.
    if (LowerCase(Extension(kept.originals[k])) == ".out" &&
        platform::ReadFileBytes(kept.copies[k], before) == platform::kIoOk && before == report) {
      report_written = false;
    }
  }

  // tavro01's own copies: those its report of this run names and that are
  // there.
  KeptProjectFiles own;
  for (const char* extension : {".MO", ".SI", ".out"}) {
    const std::string name = project + extension + ".bak";
    const std::string file = platform::ResolveFileName(DataDirFile(dirs, name));
    if (report_written && report.find(name) != std::string::npos && fs::is_regular_file(file, ec)) {
      own.copies.push_back(file);
      own.originals.push_back(platform::ResolveFileName(DataDirFile(dirs, project + extension)));
    }
  }

  // A copy is needed unless the file it copies is still in place as it was,
  // or tavro01 keeps the same; one made for this run that is not needed goes.
  KeptProjectFiles needed;
  needed.made_now = kept.made_now;
  for (std::size_t k = 0; k < kept.copies.size(); ++k) {
    const std::string& copy = kept.copies[k];
    const std::string extension = LowerCase(Extension(kept.originals[k]));
    // An original that was deleted or changed fails this test, and its copy stays unless a ".bak"
    // of the same kind holds the same content.
    bool repeated = fs::is_regular_file(kept.originals[k], ec) && SameContent(copy, kept.originals[k]);
    for (std::size_t o = 0; o < own.copies.size() && !repeated; ++o) {
      repeated = LowerCase(Extension(own.originals[o])) == extension && SameContent(copy, own.copies[o]);
    }
    if (!repeated) {
      needed.copies.push_back(copy);
      needed.originals.push_back(kept.originals[k]);
    } else if (kept.made_now) {
      fs::remove(copy, ec);
    }
  }
  // Both lists grow in the same order, which keeps each copy at the index of its original.
  needed.copies.insert(needed.copies.end(), own.copies.begin(), own.copies.end());
  needed.originals.insert(needed.originals.end(), own.originals.begin(), own.originals.end());
  kept = std::move(needed);
}

}  // namespace malvexa::shell
