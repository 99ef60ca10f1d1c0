/*
 * Checks, applies, shows and stores the choice of the actors that take part. The step holds two
 * copies: Edited is the pending input, and Apply carries it into Applied once its checks pass,
 * while Revert copies Applied back over it. The tree and the session file are written from
 * Applied, so input that was refused appears in neither. Reading a session file and following a
 * change in the data both end in Revert, which leaves the two copies equal.
 */
#include "shell/session/selection_step.h"

#include <exception>

#include "platform/text_file.h"
#include "shell/session/session.h"
#include "shell/session/session_file_lines.h"
#include "shell/session/shell_helpers.h"
#include "shell/session/transformed_copies.h"

namespace malvexa::shell {
namespace {

// Compares fields of the other kinds too, so a leftover range text that differs counts as a change
// even under an attribute selection.
bool SameSelection(const SelectionCopy& a, const SelectionCopy& b) {
  return a.SelectionKind == b.SelectionKind && a.RangeText == b.RangeText && a.CalcNetwork == b.CalcNetwork &&
         a.CalcVariable == b.CalcVariable && a.CalcCriterion == b.CalcCriterion &&
         a.AttribFileTitle == b.AttribFileTitle && a.AttribFileName == b.AttribFileName &&
         a.AttribIndex == b.AttribIndex && a.AttribCriterion == b.AttribCriterion;
}

// What a selection that keeps no actor asked for, in the user's words.
std::string NobodyKept(const SelectionCopy& selection, const TStep1& data) {
  const std::string of_all = "None of the " + std::to_string(data.Applied.ActorCount) + " actors ";
  switch (selection.SelectionKind) {
    case 1:
      return "The range " + selection.RangeText + " selects none of the " +
             std::to_string(data.Applied.ActorCount) + " actors.";
    case 2:
      return of_all + "has an " + std::string(selection.CalcVariable == 1 ? "outdegree" : "indegree") + " in " +
             selection.CalcNetwork + " that meets the criterion " + selection.CalcCriterion + ".";
    // Kind 3 lands here; Apply doesn't ask for a text for kind 0. The attribute's number stands in
    // the message unless the file and the index lead to a name: index 2 reads Attributes[1].
    default: {
      std::string attribute = "attribute " + std::to_string(selection.AttribIndex);
      const int file = data.ActorfileIndex(selection.AttribFileTitle);
      if (file > 0 && selection.AttribIndex >= 1 &&
          selection.AttribIndex <= static_cast<int>(data.Applied.Actorfiles[file - 1].Attributes.size())) {
        attribute = data.Applied.Actorfiles[file - 1].Attributes[selection.AttribIndex - 1].Name;
      }
      return of_all + "has a value of " + attribute + " (" + selection.AttribFileTitle +
             ") that is not missing and meets the criterion " + selection.AttribCriterion + ".";
    }
  }
}

}  // namespace

void TStep3::Initialise() {
  Applied = SelectionCopy{};
  Edited = SelectionCopy{};
  session_.ShowEdited(3);
  BuildTree();
}

// Only the fields of the chosen kind are checked. On a refusal Applied ends as it was and Edited
// keeps the input, so the user can correct it.
bool TStep3::Apply() {
  Prompt& prompt = session_.prompt;
  const TStep1& data = session_.step1;
  const SelectionCopy before = Applied;
  bool ok = true;
  switch (Edited.SelectionKind) {
    case 1: {
      std::string range = Edited.RangeText;
      std::string reason;
      // Works on a local copy, so a refused range stays in Edited as typed. An empty result is
      // refused too, with the bare message when no reason came back.
      if (!NormaliseRange(range, &reason) || range.empty()) {
        prompt.Warn(reason.empty() ? "Range syntax error" : "Range syntax error: " + reason + ".");
        ok = false;
      } else {
        Edited.RangeText = range;
      }
      break;
    }
    case 2:
      if (data.NetworkIndex(Edited.CalcNetwork) == -1) {
        prompt.Warn("An networkfile should be selected");
        ok = false;
      } else if (Edited.CalcCriterion.empty()) {
        prompt.Warn("Criterion should be specified");
        ok = false;
      } else if (!CriterionSyntaxOk(Edited.CalcCriterion)) {
        prompt.Warn("Criterion syntax error: " + Edited.CalcCriterion);
        ok = false;
      }
      break;
    case 3: {
      const int file = data.ActorfileIndex(Edited.AttribFileTitle);
      if (file == -1) {
        prompt.Warn("An actorfile should be selected");
        ok = false;
        break;
      }
      const TActorfile& actorfile = data.Applied.Actorfiles[file - 1];
      // The title is what was chosen; the file name is derived from it here, because BuildTree and
      // SyncWithData look the file up by name.
      Edited.AttribFileName = FileNamePart(actorfile.FileName);
      if (Edited.AttribIndex < 1 || Edited.AttribIndex > static_cast<int>(actorfile.Attributes.size())) {
        prompt.Warn("An attribute should be selected");
        ok = false;
      } else if (Edited.AttribCriterion.empty()) {
        prompt.Warn("Criterion should be specified");
        ok = false;
      } else if (!CriterionSyntaxOk(Edited.AttribCriterion)) {
        prompt.Warn("Criterion syntax error: " + Edited.AttribCriterion);
        ok = false;
      }
      break;
    }
    default:
      break;
  }
  if (ok) {
    // KeptActorCount takes the session and no selection, so the new one is put into Applied before
    // the count, and this copy restores the old one if nobody is kept.
    const SelectionCopy kept_before = Applied;
    Applied.SelectionKind = Edited.SelectionKind;
    if (Edited.SelectionKind == 3) {
      // The range and calculated-variable fields keep what was applied.
      Applied.AttribFileTitle = Edited.AttribFileTitle;
      Applied.AttribFileName = Edited.AttribFileName;
      Applied.AttribIndex = Edited.AttribIndex;
      Applied.AttribCriterion = Edited.AttribCriterion;
    } else {
      Applied.RangeText = Edited.RangeText;
      Applied.CalcNetwork = Edited.CalcNetwork;
      Applied.CalcVariable = Edited.CalcVariable;
      Applied.CalcCriterion = Edited.CalcCriterion;
      // Without this the file of an earlier attribute selection would stay in the session file
      // beside a range or a calculated variable.
      Applied.AttribFileTitle.clear();
      Applied.AttribFileName.clear();
      Applied.AttribCriterion.clear();
      Applied.AttribIndex = -1;
    }
    // A selection that keeps nobody would write empty copies that every
    // run then refuses: it is refused here, where it was given. A data file
    // that does not read is told when the copies are written.
    int kept = 1;
    // Stays 1 when nothing is counted (all actors, no actors yet, or an exception), so only a real
    // count of 0 refuses the selection.
    if (Applied.SelectionKind != 0 && data.Applied.ActorCount > 0) {
      try {
        kept = KeptActorCount(session_);
      } catch (const std::exception&) {
      }
    }
    if (kept == 0) {
      const std::string reason = NobodyKept(Applied, data);
      Applied = kept_before;
      prompt.Warn(reason + " Choose a selection that keeps at least one actor.");
      ok = false;
    }
  }
  if (ok) {
    // Following a new selection reverts the model page; only when something
    // changed, so that a save keeps the model step's pending edits.
    if (!SameSelection(before, Applied)) session_.step4.SyncWithData();
  }
  BuildTree();
  return ok;
}

void TStep3::Revert() {
  Edited = Applied;
  session_.ShowEdited(3);
  BuildTree();
}

// Rebuilds the branch from nothing, so repeated calls add no duplicates, and tells the session
// last, when the nodes are complete.
void TStep3::BuildTree() {
  TreeNode& node = session_.tree.selection;
  node.children.clear();
  switch (Applied.SelectionKind) {
    case 0:
      node.Add("Select all");
      break;
    case 1:
      node.Add("by Range: " + Applied.RangeText);
      break;
    case 2: {
      TreeNode& calc = node.Add("by Calculated variable");
      calc.Add("Network: " + Applied.CalcNetwork);
      calc.Add(std::string("Variable: ") + (Applied.CalcVariable == 1 ? "outdegree" : "indegree"));
      calc.Add("Criterion: " + Applied.CalcCriterion);
      break;
    }
    case 3: {
      TreeNode& attrib = node.Add("by Attribute");
      attrib.Add("Attribute file: " + Applied.AttribFileTitle);
      std::string name;
      // Searches the data step's Edited files, where Apply uses its Applied ones. If the file or
      // the index isn't found, the name stays empty and the node is still shown.
      const int file = session_.step1.ActorfileFileIndex(Applied.AttribFileName);
      if (file != -1) {
        const auto& attributes = session_.step1.Edited.Actorfiles[file - 1].Attributes;
        if (Applied.AttribIndex >= 1 && Applied.AttribIndex <= static_cast<int>(attributes.size())) {
          name = attributes[Applied.AttribIndex - 1].Name;
        }
      }
      attrib.Add("Attribute: " + name);
      attrib.Add("Criterion: " + Applied.AttribCriterion);
      break;
    }
    default:
      break;
  }
  session_.TreeChanged();
}

void TStep3::SyncWithData() {
  const bool attribute_selection = Applied.SelectionKind == 3 || Edited.SelectionKind == 3;
  // An attribute selection can't outlive its file: once the name is gone from the data step, the
  // selection falls back to all actors. The Revert below runs in either case and drops pending
  // edits.
  if (attribute_selection && session_.step1.ActorfileFileIndex(Applied.AttribFileName) == -1) {
    Applied.AttribFileTitle.clear();
    Applied.SelectionKind = 0;
  }
  Revert();
}

void TStep3::WriteSection(const std::string& file_name) {
  // Pending edits are applied first so that they are saved. If they are refused, the section holds
  // the selection applied last.
  Apply();
  platform::TextFile file(file_name);
  file.Append();
  file.WriteLn("[step3]");
  file.WriteLn(std::to_string(Applied.SelectionKind));
  file.WriteLn("range\t" + Applied.RangeText);
  file.WriteLn("calc\t" + Applied.CalcNetwork + "\t" + std::to_string(Applied.CalcVariable) + "\t" +
               Applied.CalcCriterion);
  file.WriteLn("attrib\t" + Applied.AttribFileTitle + "\t" + Applied.AttribFileName + "\t" +
               std::to_string(Applied.AttribIndex) + "\t" + Applied.AttribCriterion);
  file.Close();
}

// Takes the lines by position, so their order must match WriteSection. Without the section both
// copies stay untouched.
void TStep3::ReadSection(const std::string& file_name) {
  SessionLines lines(file_name);
  if (!lines.SkipPast("[step3]")) return;
  SelectionCopy read;
  read.SelectionKind = lines.NextInt();
  read.RangeText = TabField(lines.Next(), 2);
  const std::string calc = lines.Next();
  // Field 1 is the line's label, so values start at 2: in calc, friends, 1, parted by tabs, field
  // 2 is the network friends and field 3 makes the variable outdegree.
  read.CalcNetwork = TabField(calc, 2);
  read.CalcVariable = StrToInt(TabField(calc, 3));
  read.CalcCriterion = TabField(calc, 4);
  const std::string attrib = lines.Next();
  read.AttribFileTitle = TabField(attrib, 2);
  read.AttribFileName = TabField(attrib, 3);
  read.AttribIndex = StrToInt(TabField(attrib, 4));
  read.AttribCriterion = TabField(attrib, 5);
  // Set in one go after the last line is read; the values meet the checks at the next Apply.
  Applied = read;
  Revert();
}

}  // namespace malvexa::shell
