/*
 * Keeps the recodings, missing-value texts and symmetry choices for networks and attributes in two
 * copies: setters change Edited, while the tree and the session file are built from Applied. Apply
 * moves edits into Applied and Revert overwrites them from it. Entries are matched to the data
 * step by position alone, so Applied is fitted to session_.step1.Applied on start, after data
 * changes and after reading, and the data step must be up to date before any of these run. Callers
 * count rows, files and attributes from 1, while the vectors count from 0.
 */
#include "shell/session/transformation_step.h"

#include <algorithm>

#include "platform/text_file.h"
#include "shell/session/session.h"
#include "shell/session/session_file_lines.h"
#include "shell/session/shell_helpers.h"

namespace malvexa::shell {
namespace {

// Network and Attribute return references, so the answer for an index out of range has to be an
// object that outlives the call.
const TTransformation kResetEntry{};

const char* SymmetryName(int symmetry) {
  switch (symmetry) {
    case 1: return "to Maximum";
    case 2: return "to Minimum";
    case 3: return "Transpose";
    default: return "";
  }
}

// Entries exist for the first kMaxTransformedAttributes attributes of a file.
int EntryCount(const TActorfile& file) {
  return std::clamp(file.AttributeCount, 0, kMaxTransformedAttributes);
}

// The copy's entries take the shape of the data step's applied copy: new
// positions get reset entries, positions beyond the counts are dropped.
void FitToData(TransformationCopy& copy, const DataStepCopy& data) {
  copy.NetworkTransformations.resize(data.Networks.size());
  copy.AttributeTransformations.resize(data.Actorfiles.size());
  for (std::size_t k = 0; k < data.Actorfiles.size(); ++k) {
    copy.AttributeTransformations[k].resize(EntryCount(data.Actorfiles[k]));
  }
}

std::string RecodeText(const TRecode& recode) {
  return FloatToStrPoint(recode.FromValue) + " - " + FloatToStrPoint(recode.ToValue) + " -> " +
         FloatToStrPoint(recode.NewValue);
}

void CheckRecodeCount(std::size_t count) {
  if (count > static_cast<std::size_t>(kMaxRecodes)) {
    throw ShellError("At most " + std::to_string(kMaxRecodes) + " recodings can be given.");
  }
}

// Writes the count first, because ReadRecodeLines needs to know how many lines follow. A recoding
// of 1 to 3 into 0 puts 1, 3 and 0 in tab fields 2, 3 and 4, after the word in field 1.
void WriteTransformationLines(platform::TextFile& file, const TTransformation& entry) {
  file.WriteLn(std::to_string(entry.RecodeCount()));
  for (const TRecode& recode : entry.Recodes) {
    file.WriteLn("recode\t" + FloatToStrPoint(recode.FromValue) + "\t" + FloatToStrPoint(recode.ToValue) + "\t" +
                 FloatToStrPoint(recode.NewValue));
  }
}

// Checks the count before any recode line is read, so a damaged number cannot make the reader run
// on through the lines that follow.
int RecodeCountLine(SessionLines& lines) {
  const int count = lines.NextInt();
  if (count < 0 || count > kMaxRecodes) {
    throw ShellError("The session file gives " + std::to_string(count) + " recodings for one entry; at most " +
                     std::to_string(kMaxRecodes) + " are allowed.");
  }
  return count;
}

void ReadRecodeLines(SessionLines& lines, int count, TTransformation& entry) {
  entry.Recodes.clear();
  for (int r = 0; r < count; ++r) {
    const std::string line = lines.Next();
    entry.Recodes.push_back(TRecode{StrToFloatAny(TabField(line, 2)), StrToFloatAny(TabField(line, 3)),
                                    StrToFloatAny(TabField(line, 4))});
  }
}

// Tells whether the section has the layout that WriteSection produces. The match is exact and any
// other version text selects the older layout in ReadSection, so a further version with this
// layout has to be listed here.
bool CurrentStep2Layout(const std::string& version) {
  return version == "[Malvexa 1.3]" || version == "[Malvexa 1.4]" || version == "[Malvexa 1.5]" ||
         version == "[Malvexa 1.6]" || version == "[Malvexa 1.7]";
}

}  // namespace

// An index outside 1 to NetworkCount() yields the reset entry instead of an error, so callers may
// ask for a row without checking it first.
const TTransformation& TransformationCopy::Network(int index) const {
  if (index < 1 || index > NetworkCount()) return kResetEntry;
  return NetworkTransformations[index - 1];
}

const TTransformation& TransformationCopy::Attribute(int file_index, int attribute_index) const {
  if (file_index < 1 || file_index > ActorfileCount()) return kResetEntry;
  const auto& file = AttributeTransformations[file_index - 1];
  if (attribute_index < 1 || attribute_index > static_cast<int>(file.size())) return kResetEntry;
  return file[attribute_index - 1];
}

void TStep2::Initialise() {
  FitToData(Applied, session_.step1.Applied);
  Revert();
}

// Replaces Applied as a whole, then rebuilds the tree, which shows applied values only.
void TStep2::Apply() {
  Applied = Edited;
  BuildTree();
}

// Drops all edits that were not applied. Edited is set before ShowEdited so that the new values
// are there when the session is told to show them.
void TStep2::Revert() {
  Edited = Applied;
  session_.ShowEdited(2);
  BuildTree();
}

// Rebuilds the five branches from nothing, so no node of a removed file or cleared entry stays
// behind. File names come from the data step and values from Applied, joined by position; the
// loops stop at the shorter of the two.
void TStep2::BuildTree() {
  SessionTree& tree = session_.tree;
  tree.symmetry.children.clear();
  tree.network_recodings.children.clear();
  tree.network_missings.children.clear();
  tree.actor_recodings.children.clear();
  tree.actor_missings.children.clear();
  const DataStepCopy& data = session_.step1.Applied;
  for (int k = 1; k <= Applied.NetworkCount() && k <= data.NetworkCount(); ++k) {
    const TTransformation& entry = Applied.Network(k);
    const std::string name = FileNamePart(data.Networks[k - 1].FileName);
    if (entry.Symmetry > 0) tree.symmetry.Add(name + ": " + SymmetryName(entry.Symmetry));
    if (!entry.Missings.empty()) tree.network_missings.Add(name + ": " + entry.Missings);
    if (entry.RecodeCount() > 0) {
      TreeNode& node = tree.network_recodings.Add(name);
      for (const TRecode& recode : entry.Recodes) node.Add(RecodeText(recode));
    }
  }
  for (int i = 1; i <= Applied.ActorfileCount() && i <= data.ActorfileCount(); ++i) {
    const TActorfile& file = data.Actorfiles[i - 1];
    const std::string name = FileNamePart(file.FileName);
    // Both nodes are built aside and attached only if some attribute added a child, so a file
    // without recodings or missings does not appear as an empty branch.
    TreeNode recodings{name, {}};
    TreeNode missings{name, {}};
    // Entries are capped by EntryCount while the list of names is not, so the smaller size keeps
    // both lookups in range.
    const int attributes = std::min(static_cast<int>(file.Attributes.size()),
                                    static_cast<int>(Applied.AttributeTransformations[i - 1].size()));
    for (int j = 1; j <= attributes; ++j) {
      const TTransformation& entry = Applied.Attribute(i, j);
      const std::string& attribute = file.Attributes[j - 1].Name;
      if (entry.RecodeCount() > 0) {
        TreeNode& node = recodings.Add(attribute);
        for (const TRecode& recode : entry.Recodes) node.Add(RecodeText(recode));
      }
      if (!entry.Missings.empty()) missings.Add(attribute + ": " + entry.Missings);
    }
    if (!recodings.children.empty()) tree.actor_recodings.children.push_back(std::move(recodings));
    if (!missings.children.empty()) tree.actor_missings.children.push_back(std::move(missings));
  }
  session_.TreeChanged();
}

// Must run after the data step has applied its change and while data.Previous still holds the
// earlier files, since the old rows are looked up by name in the new data. Ends in Revert, so
// edits not yet applied are lost.
void TStep2::SyncWithData() {
  const TStep1& data = session_.step1;
  // The rows the page still shows are those of the data as it was applied
  // before; an entry whose file left the data step goes, later ones move up.
  const auto& old_networks = data.Previous.Networks;
  // Goes from the last row to the first so that an erase does not shift rows still to be checked.
  // With old files A, B, C and B removed, row 2 is erased and the entry of C moves from position 3
  // to 2.
  for (int row = std::min(Applied.NetworkCount(), static_cast<int>(old_networks.size())); row >= 1; --row) {
    if (data.NetworkFileIndex(FileNamePart(old_networks[row - 1].FileName)) == -1) {
      Applied.NetworkTransformations.erase(Applied.NetworkTransformations.begin() + (row - 1));
    }
  }
  const auto& old_files = data.Previous.Actorfiles;
  for (int row = std::min(Applied.ActorfileCount(), static_cast<int>(old_files.size())); row >= 1; --row) {
    if (data.ActorfileFileIndex(FileNamePart(old_files[row - 1].FileName)) == -1) {
      Applied.AttributeTransformations.erase(Applied.AttributeTransformations.begin() + (row - 1));
    }
  }
  // After the erasures this adds reset entries at the end for new files and adjusts the attribute
  // counts.
  FitToData(Applied, data.Applied);
  Revert();
}

namespace {

// Calls visit for each selected row that has an entry. Rows count from 1, and a row left over from
// a longer list is skipped.
template <typename Visit>
void ForSelected(const std::vector<int>& rows, std::vector<TTransformation>& entries, Visit visit) {
  for (int row : rows) {
    if (row >= 1 && row <= static_cast<int>(entries.size())) visit(entries[row - 1]);
  }
}

}  // namespace

void TStep2::SetNetworkRecodings(const std::vector<TRecode>& recodes) {
  // Checked before any entry is touched, so a list that is too long throws and leaves Edited as it
  // was.
  CheckRecodeCount(recodes.size());
  ForSelected(SelectedNetworkRows, Edited.NetworkTransformations, [&](TTransformation& e) { e.Recodes = recodes; });
}

// With several rows selected, the first one stands for all; the setter writes to every selected
// row.
std::vector<TRecode> TStep2::GetNetworkRecodings() const {
  return SelectedNetworkRows.empty() ? std::vector<TRecode>{} : Edited.Network(SelectedNetworkRows.front()).Recodes;
}

int TStep2::GetNetworkRecodingCount() const { return static_cast<int>(GetNetworkRecodings().size()); }

void TStep2::SetAttributeRecodings(const std::vector<TRecode>& recodes) {
  CheckRecodeCount(recodes.size());
  if (SelectedActorfile < 1 || SelectedActorfile > Edited.ActorfileCount()) return;
  ForSelected(SelectedAttributes, Edited.AttributeTransformations[SelectedActorfile - 1],
              [&](TTransformation& e) { e.Recodes = recodes; });
}

// Reads the focused attribute, whereas the setter writes to all selected ones. With no valid file
// or focus the reset entry supplies the result.
std::vector<TRecode> TStep2::GetAttributeRecodings() const {
  return Edited.Attribute(SelectedActorfile, FocusedAttribute).Recodes;
}

int TStep2::GetAttributeRecodingCount() const { return Edited.Attribute(SelectedActorfile, FocusedAttribute).RecodeCount(); }

std::string TStep2::GetNetworkMissings() const {
  return SelectedNetworkRows.empty() ? std::string() : Edited.Network(SelectedNetworkRows.front()).Missings;
}

void TStep2::SetNetworkMissings(const std::string& text) {
  ForSelected(SelectedNetworkRows, Edited.NetworkTransformations, [&](TTransformation& e) { e.Missings = text; });
}

int TStep2::GetSelectedSymmetry() const {
  return SelectedNetworkRows.empty() ? 0 : Edited.Network(SelectedNetworkRows.front()).Symmetry;
}

// Changes the first selected row, the same one GetSelectedSymmetry reads.
void TStep2::SetSymmetry(int symmetry) {
  if (SelectedNetworkRows.empty()) return;
  const int row = SelectedNetworkRows.front();
  if (row >= 1 && row <= Edited.NetworkCount()) Edited.NetworkTransformations[row - 1].Symmetry = symmetry;
}

int TStep2::GetSymmetry(int index) const { return Edited.Network(index).Symmetry; }

std::string TStep2::GetAttributeMissings() const { return Edited.Attribute(SelectedActorfile, FocusedAttribute).Missings; }

void TStep2::SetAttributeMissings(const std::string& text) {
  if (SelectedActorfile < 1 || SelectedActorfile > Edited.ActorfileCount()) return;
  ForSelected(SelectedAttributes, Edited.AttributeTransformations[SelectedActorfile - 1],
              [&](TTransformation& e) { e.Missings = text; });
}

// Accepts the text only if it converts to a number, and stores it with a decimal point: "1,5"
// becomes "1.5". Empty or unreadable text returns false and changes nothing. Otherwise the result
// tells whether the text of the focused attribute is now different.
bool TStep2::TakeAttributeMissingText(const std::string& box_text) {
  if (box_text.empty()) return false;
  std::string text = box_text;
  std::replace(text.begin(), text.end(), ',', '.');
  try {
    StrToFloatAny(text);
  } catch (const ConversionError&) {
    return false;
  }
  const std::string before = GetAttributeMissings();
  SetAttributeMissings(text);
  return GetAttributeMissings() != before;
}

// Applies pending edits first, so saving also makes them current. Counts come from the data step,
// and Applied supplies reset entries where it has none. The number of attributes per file is not
// written; ReadSection takes it from the data step.
void TStep2::WriteSection(const std::string& file_name) {
  Apply();
  const DataStepCopy& data = session_.step1.Applied;
  platform::TextFile file(file_name);
  file.Append();
  file.WriteLn("[STEP2]");
  file.WriteLn(std::to_string(data.NetworkCount()));
  for (int k = 1; k <= data.NetworkCount(); ++k) {
    const TTransformation& entry = Applied.Network(k);
    // The empty second field is where the older layout keeps its list of values; missings and
    // symmetry stay in fields 3 and 4 for both layouts.
    file.WriteLn("transformations\t\t" + entry.Missings + "\t" + std::to_string(entry.Symmetry));
    WriteTransformationLines(file, entry);
  }
  file.WriteLn(std::to_string(data.ActorfileCount()));
  for (int i = 1; i <= data.ActorfileCount(); ++i) {
    const int attributes = EntryCount(data.Actorfiles[i - 1]);
    for (int j = 1; j <= attributes; ++j) {
      const TTransformation& entry = Applied.Attribute(i, j);
      WriteTransformationLines(file, entry);
      file.WriteLn("missings\t" + entry.Missings);
    }
  }
  file.Close();
}

// Needs SessionVersion and the data step to be read already, as they decide the layout and the
// number of attribute entries. Everything is collected in a local copy, so an error halfway leaves
// Applied and Edited unchanged.
void TStep2::ReadSection(const std::string& file_name) {
  SessionLines lines(file_name);
  if (!lines.SkipPast("[STEP2]")) {
    // Reset entries for the data just read, as a new session has them.
    FitToData(Applied, session_.step1.Applied);
    Revert();
    return;
  }
  const bool current = CurrentStep2Layout(session_.SessionVersion);
  const DataStepCopy& data = session_.step1.Applied;
  TransformationCopy read;
  const int networks = lines.NextInt();
  if (networks < 0 || networks > kMaxNetworks) {
    throw ShellError("The session file gives transformations of " + std::to_string(networks) +
                     " networks; at most " + std::to_string(kMaxNetworks) + " are allowed.");
  }
  static const SeparatorSet kListSeparators(" ,;");
  for (int k = 0; k < networks; ++k) {
    // In the older layout one extra line stands before the line of each network.
    if (!current) lines.Skip();
    const std::string line = lines.Next();
    TTransformation entry;
    entry.Missings = TabField(line, 3);
    // A missing or unreadable symmetry field counts as 0, which BuildTree leaves out of the tree.
    if (!TryStrToInt(TabField(line, 4), entry.Symmetry)) entry.Symmetry = 0;
    if (current) {
      ReadRecodeLines(lines, RecodeCountLine(lines), entry);
    } else {
      const std::string list = TabField(line, 2);
      const int count = WordCount(list, kListSeparators);
      CheckRecodeCount(static_cast<std::size_t>(count));
      for (int w = 1; w <= count; ++w) {
        // Older files list single whole numbers, each recoded to 1. The list "2;4" becomes the
        // ranges 2 to 2 and 4 to 4, both with new value 1.
        const double v = StrToInt(ExtractWord(w, list, kListSeparators));
        entry.Recodes.push_back(TRecode{v, v, 1});
      }
    }
    read.NetworkTransformations.push_back(std::move(entry));
  }
  const int files = lines.NextInt();
  if (files < 0 || files > kMaxActorfiles) {
    throw ShellError("The session file gives transformations of " + std::to_string(files) +
                     " actor attribute files; at most " + std::to_string(kMaxActorfiles) + " are allowed.");
  }
  for (int i = 0; i < files; ++i) {
    std::vector<TTransformation> entries;
    // The older layout has two lines per file, which are passed over. The empty list is later
    // filled with reset entries by FitToData.
    if (!current) {
      lines.Skip();
      lines.Skip();
    } else {
      const int attributes = i < data.ActorfileCount() ? EntryCount(data.Actorfiles[i]) : 0;
      for (int j = 0; j < attributes; ++j) {
        TTransformation entry;
        ReadRecodeLines(lines, RecodeCountLine(lines), entry);
        entry.Missings = TabField(lines.Next(), 2);
        entries.push_back(std::move(entry));
      }
    }
    read.AttributeTransformations.push_back(std::move(entries));
  }
  // Brings the counts given in the file into line with the data before the copy becomes Applied;
  // Revert then hands the same values to Edited.
  FitToData(read, data);
  Applied = std::move(read);
  Revert();
}

}  // namespace malvexa::shell
