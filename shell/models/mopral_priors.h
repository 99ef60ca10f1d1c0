// The prior class probabilities of Mopral's identification by probabilities:
// the default rows of the identification grid, the row check and correction,
// and the prior-probability file beside the session (one line per vertex:
// its vertex number, then its probability of each class, every word
// followed by one blank).
#pragma once

#include <string>
#include <vector>

namespace malvexa::shell {

using PriorRow = std::vector<std::string>;

// The session file's name with its extension replaced by ".pb".
std::string MopralPriorFileName(const std::string& session_file);

// The default row of vertex `row` (from 1) for class_count classes (the
// columns 0 to class_count): the vertex number, 0.9 for its own class and
// the remaining 0.1 spread over the other classes with 4 decimals, the last
// one written taking up the rounding. With a single class there is nothing
// to spread over: that class gets 1.
PriorRow DefaultPriorRow(int row, int class_count);

// The sum of the class columns 1 to class_count ("." or "," as decimal
// separator); throws ConversionError for a cell that is no number.
double PriorRowSum(const PriorRow& row, int class_count);
// A row whose sum is within 0.01 of 1 is made to sum to 1 by its last class
// column (4 decimals) and passes; any other row is refused and left as it is.
bool CorrectPriorRow(PriorRow& row, int class_count);

// The file's lines as rows of blank-separated words; throws
// platform::IoError when it cannot be read.
std::vector<PriorRow> ReadPriorFile(const std::string& file_name);
// Writes the rows, replacing the file in one step; throws platform::IoError
// when it cannot be written (the old file then stays).
void WritePriorFile(const std::string& file_name, const std::vector<PriorRow>& rows);

}  // namespace malvexa::shell
