/*
 * Builds and edits the table of covariate items for the first Q7 group, with one row per covariate
 * or digraph and five positions per row. Rows stand in a fixed order of attributes, dyadic
 * covariates and digraphs, and the row counts from BuildCovItems let the pair methods find a
 * digraph's row. The table must therefore be built before pairs are stored, and the counts must
 * come from the same applied data. The Store methods turn a checked or cleared box into an item's
 * Kind, Value and Combinations, and CheckSelections then looks for choices that exclude each
 * other.
 */
#include "shell/models/q7_covariates.h"

#include <algorithm>
#include <array>
#include <vector>

#include "shell/session/session.h"

namespace malvexa::shell {
namespace {

using RowNames = std::array<std::string, 5>;

RowNames Same(const std::string& name) { return {name, name, name, name, name}; }

// Returns null when no applied file has the title; the callers then add no rows for it, so names
// and counts stay in step.
const TActorfile* FindActorfile(const DataStepCopy& data, const std::string& title) {
  for (const TActorfile& file : data.Actorfiles) {
    if (file.Title == title) return &file;
  }
  return nullptr;
}

// The names of every row the applied groups call for, in table order.
std::vector<RowNames> RowNamesOf(const Session& session, Q7RowCounts& counts) {
  const TModelSettings& applied = session.step4.Applied;
  const DataStepCopy& data = session.step1.Applied;
  std::vector<RowNames> rows;
  if (applied.Q7Groups.empty()) return rows;
  const TQ7Group& group = applied.Q7Groups.front();

  for (const std::string& title : group.AttributeFiles) {
    const TActorfile* file = FindActorfile(data, title);
    if (file == nullptr) continue;
    for (const TVarType& attribute : file->Attributes) {
      const std::string name = title + " - " + attribute.Name;
      // The five names follow the positions: sender, receiver, density difference, density
      // absolute difference and reciprocity absolute difference, as CheckSelections reads them.
      rows.push_back({name, name, name + " (diff.)", name + " (abs. diff)", name + " (abs. diff)"});
      ++counts.AttributeRowCount;
    }
  }
  for (const std::string& title : group.Covariates) {
    rows.push_back(Same(title));
    ++counts.DyadicRowCount;
  }
  // The attributes of the extra file count as dyadic rows, so they must be added before the
  // digraphs for the row arithmetic to hold.
  if (!applied.Q7ExtraAttributeFile.empty()) {
    if (const TActorfile* file = FindActorfile(data, applied.Q7ExtraAttributeFile)) {
      for (const TVarType& attribute : file->Attributes) {
        rows.push_back(Same(applied.Q7ExtraAttributeFile + " - " + attribute.Name));
        ++counts.DyadicRowCount;
      }
    }
  }
  for (const std::string& title : group.Digraphs) {
    rows.push_back(Same(title));
    ++counts.DigraphRowCount;
  }
  return rows;
}

// Digraph and position count from 1. With two attribute rows and one dyadic row, digraph 2 is at
// index 2 + 1 + 2 - 1 = 4. An index outside the table throws std::out_of_range.
tCovItem& DigraphItem(tCovMat& table, const Q7RowCounts& counts, int digraph, int position) {
  return table.at(counts.AttributeRowCount + counts.DyadicRowCount + digraph - 1).at(position - 1);
}

void RemoveFirst(std::string& value, char digit) {
  const std::size_t at = value.find(digit);
  if (at != std::string::npos) value.erase(at, 1);
}

}  // namespace

// Takes the rows from the applied settings but fills the edited table. Names and positions are
// refreshed on each call, while the user's choices survive unless the table is reset. A table with
// more rows than needed is kept, and its surplus rows are not touched.
Q7RowCounts BuildCovItems(Session& session, bool reset) {
  TModelSettings& applied = session.step4.Applied;
  TModelSettings& edited = session.step4.Edited;
  Q7RowCounts counts;
  const std::vector<RowNames> names = RowNamesOf(session, counts);
  const int rows = static_cast<int>(names.size());
  if (!applied.Q7Groups.empty()) applied.Q7Groups.front().CovariateRows = rows;
  if (!edited.Q7Groups.empty()) edited.Q7Groups.front().CovariateRows = rows;

  tCovMat& table = edited.Q7Covariates;
  // A table left from other data cannot be matched row by row: it starts anew.
  if (static_cast<int>(table.size()) < rows) reset = true;
  if (reset) table.assign(rows, tCovRow{});

  for (int r = 0; r < rows; ++r) {
    const bool digraph_row = r >= counts.AttributeRowCount + counts.DyadicRowCount;
    for (int p = 1; p <= 5; ++p) {
      tCovItem& item = table[r][p - 1];
      item.Position = p;
      item.Name = names[r][p - 1];
      if (reset) {
        // Position 3 of a digraph row starts with 2, which CheckSelections does not take as
        // selected because it tests for 1.
        item.Selected = digraph_row && p == 3 ? 2 : 0;
        item.Kind = kQ7Plain;
        item.Value = "0";
        item.Combinations.clear();
      }
    }
  }
  return counts;
}

// Keeps the pair symmetric: checking 1 and 3 turns Value "0" into "3" for digraph 1 and "1" for
// digraph 3, and clearing it brings back "0" and the plain kind. Each digraph is one character in
// Value, so k and m must lie in 1 to 9.
void StoreQ7Pair(tCovMat& table, const Q7RowCounts& counts, int position, int k, int m, bool checked) {
  for (auto [self, other] : {std::pair{k, m}, std::pair{m, k}}) {
    tCovItem& item = DigraphItem(table, counts, self, position);
    const char digit = static_cast<char>('0' + other);
    if (checked) {
      item.Kind = kQ7Separate;
      // "0" stands for an empty list and must go before a digraph is added.
      item.Value.erase(std::remove(item.Value.begin(), item.Value.end(), '0'), item.Value.end());
      if (item.Value.find(digit) == std::string::npos) item.Value += digit;
    } else {
      RemoveFirst(item.Value, digit);
      if (item.Value.empty()) {
        item.Value = "0";
        item.Kind = kQ7Plain;
      }
    }
  }
}

// Reading k's row is enough because StoreQ7Pair writes both. A row outside the table counts as
// unchecked instead of throwing, and digits in Value count only under the separate kind.
bool Q7PairChecked(const tCovMat& table, const Q7RowCounts& counts, int position, int k, int m) {
  const int row = counts.AttributeRowCount + counts.DyadicRowCount + k - 1;
  if (row < 0 || row >= static_cast<int>(table.size())) return false;
  const tCovItem& item = table[row][position - 1];
  return item.Kind == kQ7Separate && item.Value.find(static_cast<char>('0' + m)) != std::string::npos;
}

// Random and separate can hold together as one combined kind, so each box adds or removes its own
// half. Clearing leaves other kinds alone, but checking replaces them.
void StoreQ7Random(tCovItem& item, bool checked) {
  if (checked) {
    item.Kind = item.Kind == kQ7Separate || item.Kind == kQ7RandomSeparate ? kQ7RandomSeparate : kQ7Random;
  } else if (item.Kind == kQ7RandomSeparate) {
    item.Kind = kQ7Separate;
  } else if (item.Kind == kQ7Random) {
    item.Kind = kQ7Plain;
  }
}

void StoreQ7Separate(tCovItem& item, bool checked, const std::string& digraphs) {
  if (checked) {
    item.Kind = item.Kind == kQ7Random || item.Kind == kQ7RandomSeparate ? kQ7RandomSeparate : kQ7Separate;
    item.Value = digraphs.empty() ? "0" : digraphs;
    return;
  }
  if (item.Kind == kQ7Separate) item.Kind = kQ7Plain;
  if (item.Kind == kQ7RandomSeparate) item.Kind = kQ7Random;
  // Must follow the two lines above, which remove the separate half of the kind. Any other kind
  // keeps its Value.
  if (item.Kind == kQ7Plain || item.Kind == kQ7Random) item.Value = "0";
}

void StoreQ7Kappa(tCovItem& item, bool checked, const std::string& codes) {
  if (checked) {
    // An item that already has another kind keeps it and just carries the codes.
    if (item.Kind == kQ7Plain) item.Kind = kQ7Multivariate;
    item.Combinations = codes;
  } else {
    if (item.Kind == kQ7Multivariate) item.Kind = kQ7Plain;
    item.Combinations.clear();
  }
}

void StoreQ7Tau(tCovItem& item, bool odd_row, bool checked, const std::string& codes) {
  if (checked) {
    item.Kind = odd_row ? kQ7TauOnDensityRow : kQ7Multivariate;
    // Clearing later acts only if the item still has the kind set here for this sort of row, so
    // codes stored under another kind survive.
    item.Combinations = codes;
  } else if (item.Kind == (odd_row ? kQ7TauOnDensityRow : kQ7Multivariate)) {
    item.Kind = kQ7Plain;
    item.Combinations.clear();
  }
}

void StoreQ7Value(tCovItem& item, int kind, bool checked, const std::string& text) {
  if (checked) {
    item.Kind = kind;
    item.Value = text;
  } else if (item.Kind == kind) {
    item.Kind = kQ7Plain;
    item.Value = "0";
  }
}

bool CheckSelections(const tCovMat& table, Prompt& prompt) {
  for (const tCovRow& row : table) {
    if (row[0].Selected == 1 && row[1].Selected == 1 && row[2].Selected == 1) {
      prompt.Warn(row[0].Name + ": sender, receiver and density difference may not be selected together");
      return false;
    }
  }
  // Reached when no row has the three-way conflict. One row can give up to three warnings before
  // the check stops, and later rows are not examined until that row passes.
  for (const tCovRow& row : table) {
    bool failed = false;
    if (row[2].Selected == 1 && row[2].Kind == kQ7Multivariate) {
      prompt.Warn(row[2].Name + ": density difference and kappa may not be selected together");
      failed = true;
    }
    if (row[3].Selected == 1 && row[3].Kind == kQ7Multivariate) {
      prompt.Warn(row[3].Name + ": density abs difference and kappa may not be selected together");
      failed = true;
    }
    if (row[4].Selected == 1 && (row[4].Kind == kQ7Multivariate || row[4].Kind == kQ7TauOnDensityRow)) {
      prompt.Warn(row[4].Name + ": reciprocity abs. difference and tau may not be selected together");
      failed = true;
    }
    if (failed) return false;
  }
  return true;
}

}  // namespace malvexa::shell
