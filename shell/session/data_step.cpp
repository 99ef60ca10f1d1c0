#include "shell/session/data_step.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "platform/text_file.h"
#include "shell/session/session.h"
#include "shell/session/session_file_lines.h"
#include "shell/session/shell_helpers.h"
#include "shell/session/transformed_copies.h"

namespace malvexa::shell {
namespace {

const SeparatorSet kBlankOrTab(" \t");

bool SameAttributes(const TActorfile& a, const TActorfile& b) {
  if (a.Title != b.Title || a.FileName != b.FileName || a.AttributeCount != b.AttributeCount) return false;
  if (a.Attributes.size() != b.Attributes.size()) return false;
  for (std::size_t k = 0; k < a.Attributes.size(); ++k) {
    if (a.Attributes[k].Name != b.Attributes[k].Name ||
        a.Attributes[k].Description != b.Attributes[k].Description) {
      return false;
    }
  }
  return true;
}

bool SameCopy(const DataStepCopy& a, const DataStepCopy& b) {
  if (a.ActorCount != b.ActorCount || a.Networks.size() != b.Networks.size() ||
      a.Actorfiles.size() != b.Actorfiles.size()) {
    return false;
  }
  for (std::size_t k = 0; k < a.Networks.size(); ++k) {
    if (a.Networks[k].Title != b.Networks[k].Title || a.Networks[k].FileName != b.Networks[k].FileName) return false;
  }
  for (std::size_t k = 0; k < a.Actorfiles.size(); ++k) {
    if (!SameAttributes(a.Actorfiles[k], b.Actorfiles[k])) return false;
  }
  return true;
}

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// The full paths of file names in capitals, as the Add buttons compare a
// chosen file with every file listed. Taking paths apart costs more than the
// rest of an Add together, so a bare file name, the usual case, is joined to
// the current folder, asked for once per Add; the result is the same.
class ExpandedUpperNames {
 public:
  std::string operator()(const std::string& name) {
    if (IsBareName(name)) {
      if (!folder_asked_) AskFolder();
      if (!folder_.empty()) return folder_ + Upper(name);
    }
    std::error_code ec;
    std::filesystem::path full = std::filesystem::absolute(name, ec);
    return Upper(ec ? name : full.lexically_normal().string());
  }

 private:
  static bool IsBareName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
  }
  // The folder in capitals with one separator at its end; empty when it
  // cannot be asked for (every name then takes the long way).
  void AskFolder() {
    folder_asked_ = true;
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::current_path(ec);
    if (ec || folder.empty()) return;
    folder_ = Upper(folder.lexically_normal().string());
    if (folder_.back() != '/') folder_ += '/';
  }

  bool folder_asked_ = false;
  std::string folder_;
};

// The attribute description file: the file name with the extension ".var".
std::string VarFileName(const std::string& file_name) {
  std::size_t name_start = file_name.find_last_of("\\/:");
  name_start = name_start == std::string::npos ? 0 : name_start + 1;
  std::size_t dot = file_name.find_last_of('.');
  if (dot == std::string::npos || dot < name_start) return file_name + ".var";
  return file_name.substr(0, dot) + ".var";
}

// A new row's title: the stem and the row's number, or, when a row kept
// after a removal holds that title, the next number that no row holds, so
// that Apply never finds the default title twice.
template <typename Files>
std::string UnusedTitle(const std::string& stem, const Files& files, int number) {
  for (;; ++number) {
    const std::string title = stem + std::to_string(number);
    if (std::none_of(files.begin(), files.end(), [&](const auto& file) { return file.Title == title; })) return title;
  }
}

// The attributes of an actor attribute file whose first data line has
// columns columns (0 for a file that is not there): names and descriptions
// from its ".var" file, numbered ones where it has none.
void SetAttributes(TActorfile& file, int columns) {
  file.Attributes.clear();
  file.AttributeCount = columns;
  if (columns <= 0) return;
  file.Attributes.resize(columns);
  std::vector<std::string> descriptions;
  const std::string var_name = VarFileName(file.FileName);
  if (platform::FileExists(var_name)) {
    for (std::string& line : ReadFileLines(var_name)) {
      if (!line.empty() && line.front() == '$') continue;
      descriptions.push_back(std::move(line));
    }
  }
  for (int k = 0; k < columns; ++k) {
    TVarType& attribute = file.Attributes[k];
    if (k < static_cast<int>(descriptions.size())) {
      attribute.Name = TabField(descriptions[k], 1);
      attribute.Description = TabField(descriptions[k], 2);
    } else {
      attribute.Name = "Attribute" + std::to_string(k + 1);
      attribute.Description = "Description " + std::to_string(k + 1);
    }
  }
}

// Columns of the first data line without the cut at 1000.
int UncutColumnCount(const std::string& file_name) {
  std::string first_line;
  int count = CountDataColumns(file_name, '$', &first_line);
  if (count < 1000) return count;
  return WordCount(first_line, kBlankOrTab);
}

}  // namespace

void TStep1::Initialise() {
  Applied = DataStepCopy{};
  Previous = DataStepCopy{};
  Revert();
}

void TStep1::TakeEdits() {
  Edited.ActorCount = Edited.Networks.empty() ? 0 : CountDataColumns(Edited.Networks.front().FileName, '$');
  const int files = Edited.ActorfileCount();
  if (Edited.CurrentActorfile < 1 || Edited.CurrentActorfile > files) Edited.CurrentActorfile = 1;
}

bool TStep1::Apply() {
  if (session_.ActivePage == StepPageKind::kData) {
    const auto& networks = Edited.Networks;
    for (std::size_t k = 0; k < networks.size(); ++k) {
      if (networks[k].Title.empty()) {
        session_.prompt.Warn("The networktitle of network " + std::to_string(k + 1) +
                             " is empty. Networktitles must not be empty.");
        return false;
      }
    }
    for (std::size_t k = 0; k < networks.size(); ++k) {
      for (std::size_t j = k + 1; j < networks.size(); ++j) {
        if (networks[k].Title == networks[j].Title) {
          session_.prompt.Warn("The networktitle \"" + networks[k].Title +
                               "\" occurs more than once. Networktitles must be unique.");
          return false;
        }
      }
    }
    const auto& files = Edited.Actorfiles;
    for (std::size_t k = 0; k < files.size(); ++k) {
      for (std::size_t j = k + 1; j < files.size(); ++j) {
        if (files[k].Title == files[j].Title) {
          session_.prompt.Warn("The actorfiletitle \"" + files[k].Title +
                               "\" occurs more than once. Actorfiletitles must be unique.");
          return false;
        }
      }
    }
    for (const TActorfile& file : files) {
      for (std::size_t k = 0; k < file.Attributes.size(); ++k) {
        for (std::size_t j = k + 1; j < file.Attributes.size(); ++j) {
          if (file.Attributes[k].Name == file.Attributes[j].Name) {
            session_.prompt.Warn("The actor attribute \"" + file.Attributes[k].Name + "\" in the actorfile \"" +
                                 file.Title + "\" occurs more than once. Actor attributes must be unique.");
            return false;
          }
        }
      }
    }
  }
  // The other steps follow the data only when it changed: following it
  // reverts their pages, which would drop their pending edits at every save.
  const bool changed = !SameCopy(Applied, Edited);
  if (changed) Previous = Applied;
  Applied = Edited;
  Applied.CurrentActorfile = 1;
  BuildTree();
  if (changed) {
    session_.step2.SyncWithData();
    session_.step3.SyncWithData();
    session_.step4.SyncWithData();
    Previous = Applied;
  }
  return true;
}

void TStep1::Revert() {
  const int current = Edited.CurrentActorfile;
  Edited = Applied;
  Edited.CurrentActorfile = current >= 1 && current <= Edited.ActorfileCount() ? current : 1;
  session_.ShowEdited(1);
  BuildTree();
}

void TStep1::BuildTree() {
  // The nodes there are written over, with their storage: the tree is built
  // again at every apply and revert, mostly as it was.
  TreeNode& networks = session_.tree.data_networks;
  networks.children.resize(Applied.Networks.size());
  for (std::size_t k = 0; k < Applied.Networks.size(); ++k) {
    TreeNode& node = networks.children[k];
    node.text.assign(FileNameView(Applied.Networks[k].FileName));
    node.children.clear();
  }
  TreeNode& files = session_.tree.data_actorfiles;
  files.children.resize(Applied.Actorfiles.size());
  for (std::size_t k = 0; k < Applied.Actorfiles.size(); ++k) {
    const TActorfile& file = Applied.Actorfiles[k];
    TreeNode& node = files.children[k];
    node.text.assign(FileNameView(file.FileName));
    node.children.resize(file.Attributes.size());
    for (std::size_t j = 0; j < file.Attributes.size(); ++j) {
      node.children[j].text = file.Attributes[j].Name;
      node.children[j].children.clear();
    }
  }
  session_.TreeChanged();
}

int TStep1::NetworkIndex(const std::string& title) const {
  for (std::size_t k = 0; k < Applied.Networks.size(); ++k) {
    if (Applied.Networks[k].Title == title) return static_cast<int>(k) + 1;
  }
  return -1;
}

int TStep1::ActorfileIndex(const std::string& title) const {
  for (std::size_t k = 0; k < Applied.Actorfiles.size(); ++k) {
    if (Applied.Actorfiles[k].Title == title) return static_cast<int>(k) + 1;
  }
  return -1;
}

int TStep1::NetworkFileIndex(const std::string& name) const {
  for (std::size_t k = 0; k < Edited.Networks.size(); ++k) {
    if (FileNamePart(Edited.Networks[k].FileName) == name) return static_cast<int>(k) + 1;
  }
  return -1;
}

int TStep1::ActorfileFileIndex(const std::string& name) const {
  for (std::size_t k = 0; k < Edited.Actorfiles.size(); ++k) {
    if (FileNamePart(Edited.Actorfiles[k].FileName) == name) return static_cast<int>(k) + 1;
  }
  return -1;
}

void TStep1::DeleteActorfile(int index) {
  if (index < 1 || index > Edited.ActorfileCount()) return;
  Edited.Actorfiles.erase(Edited.Actorfiles.begin() + (index - 1));
  TakeEdits();
}

void TStep1::SetAttributeName(int file_index, int attribute_index, const std::string& text) {
  if (file_index < 1 || file_index > Edited.ActorfileCount()) return;
  auto& attributes = Edited.Actorfiles[file_index - 1].Attributes;
  if (attribute_index < 1 || attribute_index > static_cast<int>(attributes.size())) return;
  attributes[attribute_index - 1].Name = text;
}

void TStep1::SetAttributeDescription(int file_index, int attribute_index, const std::string& text) {
  if (file_index < 1 || file_index > Edited.ActorfileCount()) return;
  auto& attributes = Edited.Actorfiles[file_index - 1].Attributes;
  if (attribute_index < 1 || attribute_index > static_cast<int>(attributes.size())) return;
  attributes[attribute_index - 1].Description = text;
}

void TStep1::ReadAttributes(int file_index) {
  if (file_index < 1 || file_index > Edited.ActorfileCount()) return;
  TActorfile& file = Edited.Actorfiles[file_index - 1];
  SetAttributes(file, platform::FileExists(file.FileName) ? CountDataColumns(file.FileName, '$') : 0);
}

bool TStep1::AddNetworkFile(const std::string& path) {
  if (Edited.NetworkCount() >= kMaxNetworks) {
    session_.prompt.Warn("A session holds at most " + std::to_string(kMaxNetworks) + " networks.");
    return false;
  }
  // One check, the one the transformed copies make before every run, so
  // that a file added here is never refused there.
  constexpr std::string_view kNotAdded = "the file is not added";
  int actors = 0;
  if (const std::string refusal = NetworkFileRefusal(path, kNotAdded, actors); !refusal.empty()) {
    session_.prompt.Warn(refusal);
    return false;
  }
  // Networks analysed together are observed on the same actors; a network
  // of another size (a group of its own for the dyadic model) is the
  // user's choice, asked for.
  if (!Edited.Networks.empty() && Edited.ActorCount > 0 && actors != Edited.ActorCount) {
    const TDatafile& first = Edited.Networks.front();
    if (session_.prompt.Ask("The network file " + path + " has " + std::to_string(actors) +
                                " actors, the session's networks " + std::to_string(Edited.ActorCount) + " (" +
                                first.Title + ", file " + first.FileName +
                                "). Networks analysed together must have the same actors. Add it all the same?",
                            Buttons::kYesNo) != Answer::kYes) {
      return false;
    }
  }
  ExpandedUpperNames expanded;
  const std::string chosen = Edited.Networks.empty() ? std::string() : expanded(path);
  for (const TDatafile& network : Edited.Networks) {
    if (expanded(network.FileName) == chosen) {
      if (session_.prompt.Ask(path + " is already in the list of networks. Continue?", Buttons::kYesNo) !=
          Answer::kYes) {
        return false;
      }
      break;
    }
  }
  Edited.Networks.push_back(TDatafile{UnusedTitle("Network", Edited.Networks, Edited.NetworkCount() + 1), path});
  // The actor count comes from the first network file: only a first
  // network changes it, and reading that file again at every Add cost as
  // much as the rest of the Add.
  if (Edited.NetworkCount() == 1) TakeEdits();
  return true;
}

bool TStep1::AddActorfile(const std::string& path) {
  if (Edited.ActorfileCount() >= kMaxActorfiles) {
    session_.prompt.Warn("A session holds at most " + std::to_string(kMaxActorfiles) +
                         " actor attribute files.");
    return false;
  }
  // Counted once, for this check and for the attributes (a file that is not
  // there has none).
  const int columns = UncutColumnCount(path);
  if (columns > kMaxAttributes) {
    session_.prompt.Warn("The actor attribute file " + path + " has more than " +
                         std::to_string(kMaxAttributes) + " attributes.");
    return false;
  }
  // The check the copies and the model programs would make later, made now:
  // a file that does not fit the session's actors is not added.
  // (A file that is not there is added without attributes, as before.)
  if (const std::string refusal = platform::FileExists(path)
                                      ? ActorFileRefusal(path, columns, Edited.ActorCount, "the file is not added")
                                      : std::string();
      !refusal.empty()) {
    session_.prompt.Warn(refusal);
    return false;
  }
  ExpandedUpperNames expanded;
  const std::string chosen = Edited.Actorfiles.empty() ? std::string() : expanded(path);
  for (const TActorfile& file : Edited.Actorfiles) {
    if (expanded(file.FileName) == chosen) {
      if (session_.prompt.Ask(path + " is already in the list of actor attribute files. Continue?",
                              Buttons::kYesNo) != Answer::kYes) {
        return false;
      }
      break;
    }
  }
  const int n = Edited.ActorfileCount() + 1;
  TActorfile file;
  file.Title = UnusedTitle("File", Edited.Actorfiles, n);
  file.FileName = path;
  Edited.Actorfiles.push_back(std::move(file));
  Edited.CurrentActorfile = n;
  SetAttributes(Edited.Actorfiles.back(), columns);
  // No network changed, so the actor count stands; the file just chosen is
  // the current one.
  return true;
}

void TStep1::WriteSection(const std::string& file_name) {
  Apply();
  platform::TextFile file(file_name);
  file.Rewrite();
  file.WriteLn(kSessionVersion);
  file.WriteLn("[STEP1]");
  // Lines of two fields are written in pieces: joining them first made a
  // string for every line of a file with many attributes.
  file.WriteLn(std::to_string(Applied.NetworkCount()));
  for (const TDatafile& network : Applied.Networks) file.Write(network.Title).Write("\t").WriteLn(network.FileName);
  file.WriteLn(std::to_string(Applied.ActorCount));
  file.WriteLn(std::to_string(Applied.ActorfileCount()));
  static const TVarType kUnnamed;
  for (const TActorfile& actorfile : Applied.Actorfiles) {
    file.Write(actorfile.Title).Write("\t").WriteLn(actorfile.FileName);
    file.WriteLn(std::to_string(actorfile.AttributeCount));
    for (int k = 0; k < actorfile.AttributeCount; ++k) {
      const TVarType& attribute = k < static_cast<int>(actorfile.Attributes.size()) ? actorfile.Attributes[k]
                                                                                   : kUnnamed;
      file.Write(attribute.Name).Write("\t").WriteLn(attribute.Description);
    }
  }
  file.Close();
}

namespace {

// A count line of the section, refused outside lowest .. limit with the file
// and the line named: every later loop over the count relies on the bound.
int CountLine(SessionLines& lines, int lowest, int limit, const char* what) {
  const int count = lines.NextInt();
  if (count < lowest || count > limit) {
    throw ShellError("The session file " + lines.file_name() + " lists " + std::to_string(count) + " " + what +
                     " in line " + std::to_string(lines.line_number()) + "; at most " + std::to_string(limit) +
                     " are allowed.");
  }
  return count;
}

}  // namespace

void TStep1::ReadSection(const std::string& file_name) {
  SessionLines lines(file_name);
  session_.SessionVersion = lines.Next();
  lines.Skip();
  DataStepCopy read;
  const int networks = CountLine(lines, 0, kMaxNetworks, "networks");
  for (int k = 0; k < networks; ++k) {
    const std::string line = lines.Next();
    read.Networks.push_back(TDatafile{TabField(line, 1), TabField(line, 2)});
  }
  // -1: the first network's first line holds a foreign character.
  read.ActorCount = CountLine(lines, -1, kMaxActors, "actors");
  const int files = CountLine(lines, 0, kMaxActorfiles, "actor attribute files");
  for (int k = 0; k < files; ++k) {
    const std::string line = lines.Next();
    TActorfile file;
    file.Title = TabField(line, 1);
    file.FileName = TabField(line, 2);
    file.AttributeCount = lines.NextInt();
    if (file.AttributeCount < -1 || file.AttributeCount > kMaxAttributes) {
      throw ShellError("The session file lists " + std::to_string(file.AttributeCount) +
                       " attributes for one actor attribute file; at most " + std::to_string(kMaxAttributes) +
                       " are allowed.");
    }
    for (int j = 0; j < file.AttributeCount; ++j) {
      const std::string attribute = lines.Next();
      file.Attributes.push_back(TVarType{TabField(attribute, 1), TabField(attribute, 2)});
    }
    read.Actorfiles.push_back(std::move(file));
  }
  Applied = std::move(read);
  Previous = Applied;
  Revert();
}

}  // namespace malvexa::shell
