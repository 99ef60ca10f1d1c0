// One observation of the dependent network: the three lines of section @2
// (data file name, "nonzero" codes, "missing" codes) and the adjacency matrix
// they name. The first pass reports the codes and reads the file once: it
// finds out whether the network is signed, stores ties, structural and
// missing flags and counts what the second pass reports (degrees, structural
// values and missing data) once the sign of the network is known.
#include <algorithm>
#include <string>
#include <vector>

#include "lib/project/project_attach.h"
#include "lib/project/report_files.h"
#include "platform/format.h"
#include "programs/companions/tavro01/basic_information_reader.h"

namespace malvexa::basic_information {

namespace {

using platform::FixedText;
using platform::IntText;

// The numbers of actors 1..n in three places each, twenty to a line, and a
// line end after the last.
template <typename Number>
void WriteNumbers(Reader& reader, int n, Number number) {
  std::string& line = JoinPieces();
  for (int i = 1; i <= n; ++i) {
    AppendInt(line, number(i), 3);
    if (i % 20 == 0) {
      reader.OutFile.WriteLn(line);
      line.clear();
    }
  }
  if (!line.empty()) reader.OutFile.Write(line);
  reader.OutFile.WriteLn();
}

void WriteList(Reader& reader, const int32_t* values, int n) {
  WriteNumbers(reader, n, [values](int i) { return values[i]; });
}

void WriteActorNumbers(Reader& reader, int n) {
  WriteNumbers(reader, n, [](int i) { return i; });
}

void ReportDegrees(Reader& reader, int h) {
  TextFile& OutFile = reader.OutFile;
  const int n = reader.n;
  WriteLine(OutFile, "For file ", reader.data_name, ", degree distributions are as follows:");
  OutFile.WriteLn("Nodes");
  WriteActorNumbers(reader, n);
  if (reader.spec.SignedNetwork) {
    OutFile.WriteLn("in-degrees positive");
    WriteList(reader, reader.ActorCounts(h, ActorCount::kInPositive), n);
    OutFile.WriteLn("in-degrees negative");
    WriteList(reader, reader.ActorCounts(h, ActorCount::kInNegative), n);
    OutFile.WriteLn("out-degrees positive");
    WriteList(reader, reader.ActorCounts(h, ActorCount::kOutPositive), n);
    OutFile.WriteLn("out-degrees negative");
    WriteList(reader, reader.ActorCounts(h, ActorCount::kOutNegative), n);
  } else {
    OutFile.WriteLn("in-degrees ");
    WriteList(reader, reader.ActorCounts(h, ActorCount::kInPositive), n);
    OutFile.WriteLn("out-degrees ");
    WriteList(reader, reader.ActorCounts(h, ActorCount::kOutPositive), n);
  }
}

void ReportStructuralValues(Reader& reader, const NetworkCounts& counts, int h) {
  ModelSpecification& spec = reader.spec;
  TextFile& OutFile = reader.OutFile;
  const int n = reader.n;
  OutFile.WriteLn("The input file contains codes for structurally determined values:");
  OutFile.WriteLn("  " + IntText(counts.structural_zeros, 4) + " structural zero" +
                  (counts.structural_zeros < 2 ? " was" : "s were") + " found (code " + IntToText(10) + ").");
  OutFile.WriteLn("  " + IntText(counts.structural_ones, 4) + " structural one" +
                  (counts.structural_ones < 2 ? " was" : "s were") + " found (code " + IntToText(11) + ").");
  const std::size_t size = static_cast<std::size_t>(n) + 1;
  spec.ComponentLists.assign(size, std::vector<int32_t>(size, 0));
  int components = 0;
  std::vector<int> component;
  StructuralComponents(spec, components, component, h);
  if (components > 0) {
    OutFile.WriteLn("The structurally free (non-determined) values separate");
    OutFile.WriteLn("the actors into " + IntToText(components) + " component" + (components == 1 ? "." : "s:"));
  }
  if (components > 1) {
    OutFile.WriteLn("component       actors");
    const int width = n / 10 + 1;
    // A large actor count leaves room for less than one actor per line.
    const int per_line = std::max(1, 70 / (width + 1));
    for (int c = 1; c <= components; ++c) {
      const std::vector<int32_t>& members = spec.ComponentLists[static_cast<std::size_t>(c)];
      const int size_of_component = members[0];
      std::string line = IntText(c, 6) + std::string(8, ' ');
      for (int m = 1; m <= size_of_component; ++m) {
        line += " " + IntText(members[static_cast<std::size_t>(m)], width);
        if (m % per_line == 0) {
          OutFile.WriteLn(line);
          line = std::string(14, ' ');
        }
      }
      if (size_of_component == 1) line += " (isolated: meaningless)";
      OutFile.WriteLn(line);
    }
  }
  OutFile.WriteLn();
}

void ReportMissingValues(Reader& reader, const NetworkCounts& counts, int h) {
  TextFile& OutFile = reader.OutFile;
  const int n = reader.n;
  if (counts.missing > 0) {
    OutFile.WriteLn();
    WriteLine(OutFile, "For data file ", reader.data_name, ", number of missing values are ");
    OutFile.Write("Nodes  ");
    WriteActorNumbers(reader, n);
    OutFile.Write("missing in rows    ");
    WriteList(reader, reader.ActorCounts(h, ActorCount::kMissingInRow), n);
    OutFile.Write("missing in columns ");
    WriteList(reader, reader.ActorCounts(h, ActorCount::kMissingInColumn), n);
    const double fraction = static_cast<double>(counts.missing) / (static_cast<double>(n) * (n - 1));
    OutFile.WriteLn("total number of missing data: " + IntToText(counts.missing) +
                    ", corresponding to a fraction of " + FixedText(fraction, 6, 3) + ".");
    OutFile.WriteLn();
  } else {
    if (reader.M == 1) {
      OutFile.WriteLn("No missing data.");
    } else {
      WriteLine(OutFile, "No missing data for observation ", IntToText(h), " (file ", reader.data_name, ").");
    }
    OutFile.WriteLn();
  }
}

// The one reading of the file, in the first pass: whether a negative value
// stands for a tie (a negative missing code, -9 and the like, or any other
// negative value that is no tie code does not make the network signed), the
// tie values, structural values and missing flags, and the counts the
// second pass reports once the sign of the network is known.
// False (after the fatal stop) when the file does not fit the actors; an
// early end is reported by the second pass.
bool ReadNetworkValues(Reader& reader, NetworkCounts& counts, int h) {
  ModelSpecification& spec = reader.spec;
  const int n = reader.n;
  int32_t* const out_positive = reader.ActorCounts(h, ActorCount::kOutPositive);
  int32_t* const in_positive = reader.ActorCounts(h, ActorCount::kInPositive);
  int32_t* const out_negative = reader.ActorCounts(h, ActorCount::kOutNegative);
  int32_t* const in_negative = reader.ActorCounts(h, ActorCount::kInNegative);
  int32_t* const missing_in_row = reader.ActorCounts(h, ActorCount::kMissingInRow);
  int32_t* const missing_in_column = reader.ActorCounts(h, ActorCount::kMissingInColumn);
  // Value x at pair (i, j), as read.
  const auto take = [&](int i, int j, int32_t x) {
    if (i == j) {
      SetTieMissing(i, i, h, true);
      return;
    }
    if (IsNonzeroCode(reader, x)) {
      if (x < 0) spec.SignedNetwork = true;
      const int8_t tie = x >= 1 ? 1 : (x <= -1 ? -1 : 0);
      SetObservedTieValue(i, j, h, tie);
      if (tie > 0) {
        ++out_positive[i];
        ++in_positive[j];
      } else if (tie < 0) {
        ++out_negative[i];
        ++in_negative[j];
      }
    } else if (x == 10) {
      SetTieStructural(i, j, h, true);
      ++counts.structural_zeros;
    } else if (x == 11) {
      SetTieStructural(i, j, h, true);
      ++counts.structural_ones;
      SetObservedTieValue(i, j, h, 1);
      ++out_positive[i];
      ++in_positive[j];
    } else if (x == 7 && h >= 2) {
      SetObservedTieValue(i, j, h, ObservedTieValue(i, j, h - 1));
    }
    if (IsMissingCode(reader, x)) {
      SetTieMissing(i, j, h, true);
      ++missing_in_row[i];
      ++missing_in_column[j];
      ++counts.missing;
    }
  };
  reader.whole_row.resize(static_cast<std::size_t>(n));
  MatrixLines lines(n);
  for (int i = 1; i <= n; ++i) {
    // A row of whole numbers that stands alone on its line, as most files
    // hold them, is read at once, with the same values and lines as value by
    // value.
    if (reader.data.SkipToValue()) {
      const int line = reader.data.line_number();
      if (reader.data.ReadWholeNumberRow(n, reader.whole_row.data())) {
        lines.AddRow(line, n);
        counts.last_line = line;
        const uint32_t* const row = reader.whole_row.data();
        for (int j = 1; j <= n; ++j) take(i, j, static_cast<int32_t>(row[j - 1]));
        continue;
      }
    }
    for (int j = 1; j <= n; ++j) {
      int32_t x = 0;
      const bool present = ReadMatrixInt(reader, lines, x);
      if (present) counts.last_line = reader.data.line_number();
      if (!present && counts.failed_row == 0) {
        counts.failed_row = i;
        counts.failed_column = j;
      }
      take(i, j, x);
    }
  }
  counts.io_result = reader.data.IoResult();
  if (!MatrixFitsActors(reader, lines)) return false;
  reader.data.Close();
  spec.MinTieValue = spec.SignedNetwork ? -1 : 0;
  spec.MaxTieValue = 1;
  return true;
}

// The second pass over observation h's lines: the file was read in the
// first pass, what it held is reported now.
void ReportNetworkFile(Reader& reader, int h) {
  TextFile& OutFile = reader.OutFile;
  const std::string& name = reader.data_name;
  NoteDataFileRead(reader);
  const NetworkCounts& counts = reader.network_counts[static_cast<std::size_t>(h)];
  if (counts.failed_row != 0) {
    WriteLine(OutFile, "IOResult = ", IntToText(counts.io_result));
    WriteLine(OutFile, "Problems with reading file ", name, " starting at element (", IntToText(counts.failed_row),
              ", ", IntToText(counts.failed_column), ") .");
    WriteLine(OutFile, "(This may have to do with the number of actors, given as ", IntToText(reader.n), ".)");
    const std::string where = counts.last_line == 0 ? std::string("it holds no values")
                                                    : "its values end on line " + IntToText(counts.last_line);
    WriteLine(OutFile, "File ", name, ": ", where, ".");
    Stop(reader, "Problems reading file " + name + ": " + where + ".");
    return;
  }
  ReportDegrees(reader, h);
  if (counts.structural_zeros > 0 || counts.structural_ones > 0) ReportStructuralValues(reader, counts, h);
  ReportMissingValues(reader, counts, h);
}

}  // namespace

void readonefile(Reader& reader, int h, int pass) {
  TextFile& OutFile = reader.OutFile;
  const int M = reader.M;
  if (h < 1 || h > M) {
    Stop(reader, "Call readonefile in S_Start with h = " + IntToText(h) + ".");
    return;
  }
  ReadWholeLineInto(reader, reader.data_name);
  const std::string& name = reader.data_name;
  if (pass == 2) {
    // The code lines were read, checked and used in the first pass; the
    // second reports what the file held.
    reader.in.SkipLine();
    reader.in.SkipLine();
    ReportNetworkFile(reader, h);
    return;
  }

  if (M < 2) {
    WriteLine(OutFile, "File ", name, " contains network data.");
  } else {
    WriteLine(OutFile, "File ", name, " contains observation moment ", IntToText(h), ".");
  }
  ReadCodeList(reader, reader.nonzero_codes, "nonzero");
  if (reader.nonzero_codes.empty()) {
    reader.nonzero_codes = {1};
    WriteLine(OutFile, "No valid codes for present ties for file ", name, ".");
    OutFile.WriteLn("! Attention ! - Default dichotomization is used:");
    OutFile.WriteLn("Positive code is 1.");
  }
  OutFile.Write("; ");
  ReadCodeList(reader, reader.missing_codes, "missing");
  OutFile.WriteLn(".");
  if (reader.error) return;

  for (int v = 0; v <= 9; ++v) {
    if (IsNonzeroCode(reader, v) && IsMissingCode(reader, v)) {
      WriteLine(OutFile, "Code ", IntToText(v), " is given as a nonzero and also as a missing code.");
      OutFile.WriteLn("This is meaningless.");
      StopInBasicInformation(reader, LineReadLast(reader), "Duplicate use of codes.");
      return;
    }
  }

  if (!OpenDataFile(reader)) return;
  const std::size_t lists = (static_cast<std::size_t>(M) + 1) * kActorCountKinds;
  const std::size_t list_length = static_cast<std::size_t>(reader.n) + 1;
  if (reader.network_counts.size() != static_cast<std::size_t>(M) + 1) {
    reader.network_counts.assign(static_cast<std::size_t>(M) + 1, NetworkCounts{});
    reader.actor_counts.assign(lists * list_length, 0);
  }
  NetworkCounts& counts = reader.network_counts[static_cast<std::size_t>(h)];
  counts = NetworkCounts{};
  std::fill_n(reader.ActorCounts(h, ActorCount{}), kActorCountKinds * list_length, 0);
  ReadNetworkValues(reader, counts, h);
}

}  // namespace malvexa::basic_information
