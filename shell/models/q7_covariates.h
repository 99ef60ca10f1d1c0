// The Q7 covariate table: one row of five items per actor attribute,
// dyadic covariate and digraph of group 1, built from the applied groups and
// edited page by page by the Q7 model specification dialog. Everything here
// decides on the table alone; the dialog only shows it.
#pragma once

#include <string>

#include "shell/session/model_settings.h"
#include "shell/session/prompt.h"

namespace malvexa::shell {

class Session;

// The three blocks of the table, in row order.
struct Q7RowCounts {
  int AttributeRowCount = 0;
  int DyadicRowCount = 0;
  int DigraphRowCount = 0;
  int Total() const { return AttributeRowCount + DyadicRowCount + DigraphRowCount; }
};

// The rows that applied group 1 calls for, with the data step's titles and
// attribute names. Sets CovariateRows of group 1 in the applied and the
// edited copy (Apply copies the edited one over the applied one). Without
// reset every row keeps its choices and gets its position and name; a table
// shorter than the groups call for is rebuilt as with reset, so that no row
// is read that is not there.
Q7RowCounts BuildCovItems(Session& session, bool reset);

// The kinds of an item (see tCovItem).
enum Q7Kind {
  kQ7Plain = 0,
  kQ7Fixed = 1,
  kQ7Start = 2,
  kQ7Random = 3,
  kQ7Separate = 4,
  kQ7RandomSeparate = 5,
  kQ7Multivariate = 6,
  kQ7TauOnDensityRow = 16,
};

// A pair of digraphs k < m checked or unchecked in the kappa (position 3)
// or tau (position 5) list: both digraph rows note the other's number.
void StoreQ7Pair(tCovMat& table, const Q7RowCounts& counts, int position, int k, int m, bool checked);
// Whether digraph k's item at position (3 or 5) is paired with digraph m.
bool Q7PairChecked(const tCovMat& table, const Q7RowCounts& counts, int position, int k, int m);

// The random effects page's check of an item ("mu" and "rho" alike).
void StoreQ7Random(tCovItem& item, bool checked);
// A separate estimates row: checked with the digraph numbers ("12"), or not.
void StoreQ7Separate(tCovItem& item, bool checked, const std::string& digraphs);
// A kappa row of the advanced page, or a tau row (odd_row: the row named by
// the density item, which enters the tau term on that row).
void StoreQ7Kappa(tCovItem& item, bool checked, const std::string& codes);
void StoreQ7Tau(tCovItem& item, bool odd_row, bool checked, const std::string& codes);
// A fixed (kind 1) or start (kind 2) value row.
void StoreQ7Value(tCovItem& item, int kind, bool checked, const std::string& text);

// The combinations the selection page forbids; each finding in an error box.
// False when one was found.
bool CheckSelections(const tCovMat& table, Prompt& prompt);

}  // namespace malvexa::shell
