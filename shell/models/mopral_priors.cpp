/*
 * Handles prior class probabilities as rows of text cells, where cell 0 is the vertex number and
 * cells 1 to class_count are the classes. Rows start from the defaults or from the file, are
 * summed and corrected by that same column numbering, and go back to the file as words. The sum
 * drives the correction, so both must see the same class_count.
 */
#include "shell/models/mopral_priors.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/text_file.h"
#include "shell/session/shell_helpers.h"

namespace malvexa::shell {
namespace {

std::string FourDecimals(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.4f", value);
  return text;
}

}  // namespace

std::string MopralPriorFileName(const std::string& session_file) {
  const std::size_t name_start = session_file.find_last_of("\\/:");
  const std::size_t dot = session_file.find_last_of('.');
  // A dot before the last separator belongs to a directory: "a.b/net" has no extension and becomes
  // "a.b/net.pb", while "a/net.dat" becomes "a/net.pb".
  if (dot == std::string::npos || (name_start != std::string::npos && dot < name_start)) {
    return session_file + ".pb";
  }
  return session_file.substr(0, dot) + ".pb";
}

PriorRow DefaultPriorRow(int row, int class_count) {
  PriorRow cells(static_cast<std::size_t>(std::max(class_count, 0)) + 1);
  cells[0] = std::to_string(row);
  // The share below divides by class_count - 1, so it needs two classes or more. A count of zero
  // or less leaves just the vertex number.
  if (class_count <= 1) {
    if (class_count == 1) cells[1] = "1";
    return cells;
  }
  const std::string share = FourDecimals(0.1 / (class_count - 1));
  double written = 0;
  int last = 0;
  for (int column = 1; column <= class_count; ++column) {
    if (column == row) {
      cells[column] = "0.9";
      continue;
    }
    cells[column] = share;
    // Adds up the rounded text, not the exact quotient, so that the rounding error can be
    // measured.
    written += std::stod(share);
    last = column;
  }
  // For row 2 of four classes the share is 0.0333 and three of them make 0.0999, so column 4
  // becomes 0.0334. In row 4 column 3 takes the difference and the 0.9 stays.
  if (last > 0) cells[last] = FourDecimals(std::stod(cells[last]) + 0.1 - written);
  return cells;
}

double PriorRowSum(const PriorRow& row, int class_count) {
  double sum = 0;
  for (int column = 1; column <= class_count; ++column) {
    sum += StrToFloatAny(column < static_cast<int>(row.size()) ? row[column] : std::string());
  }
  return sum;
}

bool CorrectPriorRow(PriorRow& row, int class_count) {
  const double sum = PriorRowSum(row, class_count);
  if (std::fabs(sum - 1) >= 0.01) return false;
  if (class_count >= 1) {
    if (static_cast<int>(row.size()) <= class_count) row.resize(class_count + 1);
    // Cells 0.333, 0.333 and 0.333 sum to 0.999, so the last becomes 0.3340.
    row[class_count] = FourDecimals(StrToFloatAny(row[class_count]) + 1 - sum);
  }
  return true;
}

std::vector<PriorRow> ReadPriorFile(const std::string& file_name) {
  platform::TextFile file(file_name);
  file.Reset();
  std::vector<PriorRow> rows;
  while (!file.Eof()) {
    // One pass over the line: looking each word up from the line's start
    // again made a long line cost the square of its words.
    PriorRow row;
    platform::SplitWords(file.ReadLine(), row);
    rows.push_back(std::move(row));
  }
  file.Close();
  return rows;
}

void WritePriorFile(const std::string& file_name, const std::vector<PriorRow>& rows) {
  platform::TextFile file(file_name);
  file.RewriteAtomically();
  for (const PriorRow& row : rows) {
    std::string line;
    for (const std::string& cell : row) line += cell + " ";
    file.WriteLn(line);
  }
  file.Close();
}

}  // namespace malvexa::shell
