// Sections @6, @7 and @8: the files of the constant dyadic covariates, of the
// exogenous changing dyadic covariates (one file per period), and the file
// with the times at which actors join or leave the network.
#include <cmath>
#include <string>
#include <vector>

#include "lib/project/data_arrays.h"
#include "lib/project/project_attach.h"
#include "lib/project/report_files.h"
#include "platform/format.h"
#include "programs/companions/tavro01/basic_information_reader.h"

namespace malvexa::basic_information {

namespace {

using platform::FixedText;
using platform::IntText;

// The value x of pair (i, j) checked: a whole number 0..255, or missing when
// its integer part is the missing code. False after the fatal stop.
bool CheckDyadValue(Reader& reader, int i, int j, const MissingCode& code, double x, double& value, bool& missing) {
  TextFile& OutFile = reader.OutFile;
  const std::string& name = reader.data_name;
  const double v = std::trunc(x);
  if (v == static_cast<double>(code.value)) {
    missing = true;
    value = 0;
    return true;
  }
  bool wrong = false;
  if (std::fabs(x - v) > 1e-6) {
    OutFile.WriteLn("Value " + IntToText(j) + " on line " + IntToText(i) + " of file " + name + " has value " +
                    FixedText(x, 20, 6) + " .");
    wrong = true;
  }
  if (v < 0 || v > 255) {
    OutFile.WriteLn("Value " + IntToText(j) + " on line " + IntToText(i) + " of file " + name + " has value " +
                    FixedText(v, 0, 0) + ".");
    wrong = true;
  }
  if (wrong) {
    OutFile.WriteLn("However, for dyadic covariates only integer values from 0 to 255 are allowed.");
    OutFile.WriteLn("Please use another dyadic covariate file!");
    Stop(reader, ErrorInFile(name, i, "Wrong value for dyadic covariate"));
    return false;
  }
  missing = false;
  value = v;
  return true;
}

// The value of pair (i, j) read and checked. False after the fatal stop.
bool ReadDyadValue(Reader& reader, MatrixLines& lines, int i, int j, const MissingCode& code, double& value,
                   bool& missing) {
  TextFile& OutFile = reader.OutFile;
  const std::string& name = reader.data_name;
  double x = 0;
  // A short file would give zeros for the pairs it lacks.
  if (!ReadMatrixReal(reader, lines, x)) {
    // A row short of its values names its own line.
    if (!MatrixFitsActors(reader, lines)) return false;
    OutFile.WriteLn();
    OutFile.WriteLn("Unexpected end of file " + name + " at value " + IntToText(j) + " on line " + IntToText(i) + ".");
    OutFile.WriteLn("The file must hold " + IntToText(reader.n) + " lines of " + IntToText(reader.n) + " values.");
    Stop(reader, "Unexpected end of file " + name + " at line " + IntToText(i) + ".");
    return false;
  }
  return CheckDyadValue(reader, i, j, code, x, value, missing);
}

// One row's values, pair (i, j) at j, and the storage of the row read whole.
struct DyadRow {
  explicit DyadRow(int n)
      : values(static_cast<std::size_t>(n) + 1), missing(static_cast<std::size_t>(n) + 1),
        whole(static_cast<std::size_t>(n)) {}
  std::vector<double> values;
  std::vector<char> missing;
  std::vector<uint32_t> whole;
};

// Row i: the number of its values read and checked into row, all n of them,
// or fewer after the fatal stop (which releases the data arrays). A row of whole numbers that stands alone on
// its line, as most files hold them, is read at once, with the same values
// and lines as value by value.
int ReadDyadRow(Reader& reader, MatrixLines& lines, int i, const MissingCode& code, DyadRow& row) {
  const int n = reader.n;
  TextFile& data = reader.data;
  if (data.SkipToValue()) {
    const int line = data.line_number();
    if (data.ReadWholeNumberRow(n, row.whole.data())) {
      lines.AddRow(line, n);
      for (int j = 1; j <= n; ++j) {
        const uint32_t x = row.whole[static_cast<std::size_t>(j - 1)];
        double& value = row.values[static_cast<std::size_t>(j)];
        char& missing = row.missing[static_cast<std::size_t>(j)];
        if (x == code.value) {
          missing = 1;
          value = 0;
        } else if (x <= 255) {
          missing = 0;
          value = x;
        } else {
          bool is_missing = false;
          if (!CheckDyadValue(reader, i, j, code, x, value, is_missing)) return j - 1;
          missing = is_missing ? 1 : 0;
        }
      }
      return n;
    }
  }
  for (int j = 1; j <= n; ++j) {
    bool is_missing = false;
    if (!ReadDyadValue(reader, lines, i, j, code, row.values[static_cast<std::size_t>(j)], is_missing)) return j - 1;
    row.missing[static_cast<std::size_t>(j)] = is_missing ? 1 : 0;
  }
  return n;
}

void ReportMissingPairs(Reader& reader, const std::vector<ValidValues>& summaries, int first, int count,
                        int64_t pairs) {
  TextFile& OutFile = reader.OutFile;
  OutFile.WriteLn("Number of tie variables with missing data:");
  for (int k = 1; k <= count; ++k) {
    const int64_t missing = pairs - summaries[k].count;
    WriteLine(OutFile, PadText(reader.spec.DyadicNames[first + k], 13), IntText(missing, 6), "   (",
              FixedText(Percentage(missing, pairs), 4, 1), " %)");
  }
  OutFile.WriteLn();
}

// Range warnings, and the means kept in DyadicMeans.
void ReportWarningsAndMeans(Reader& reader, const std::vector<ValidValues>& summaries, int first, int count) {
  TextFile& OutFile = reader.OutFile;
  ModelSpecification& spec = reader.spec;
  for (int k = 1; k <= count; ++k) {
    const std::string upper = UpperCase(spec.DyadicNames[first + k]);
    const ValidValues& summary = summaries[k];
    if (summary.minimum == summary.maximum) {
      OutFile.WriteLn("WARNING: Valid scores have range zero on dyadic variable " + upper);
      OutFile.WriteLn("DO NOT INCLUDE THIS NON-INFORMATIVE COVARIATE IN THE DATA SPECIFICATION!");
      OutFile.WriteLn();
    }
    if (summary.count > 0) {
      spec.DyadicMeans[first + k] = summary.sum / static_cast<double>(summary.count);
    } else {
      OutFile.WriteLn("WARNING: No valid scores on dyadic variable " + upper);
      OutFile.WriteLn("DO NOT INCLUDE THIS NON-INFORMATIVE COVARIATE IN THE DATA SPECIFICATION!");
      OutFile.WriteLn();
    }
  }
}

void WriteMeans(Reader& reader, const std::vector<ValidValues>& summaries, int first, int count, int64_t pairs,
                const std::string& title) {
  TextFile& OutFile = reader.OutFile;
  bool any_missing = false;
  for (int k = 1; k <= count; ++k) {
    if (summaries[k].count < pairs) any_missing = true;
  }
  WriteLine(OutFile, title, any_missing ? " (missings not counted):" : ":");
  for (int k = 1; k <= count; ++k) {
    const std::string name = PadText(reader.spec.DyadicNames[first + k], 12);
    if (summaries[k].count > 0) {
      WriteLine(OutFile, name, FixedText(reader.spec.DyadicMeans[first + k], 8, 3));
    } else {
      WriteLine(OutFile, name, "    ---");
    }
  }
  OutFile.WriteLn();
}

}  // namespace

void ReadConstantDyadicCovariates(Reader& reader) {
  ModelSpecification& spec = reader.spec;
  TextFile& OutFile = reader.OutFile;
  const int n = reader.n;
  const int Z = reader.Z;

  WriteHeading(2, OutFile, "Reading constant dyadic covariates.");
  if (!FindSection(reader, 6, "constant dyadic covariates")) return;
  std::vector<ValidValues> summaries(static_cast<std::size_t>(Z) + 1);
  for (int k = 1; k <= Z; ++k) {
    spec.DyadicMeans[k] = 0;
    reader.LogFile.WriteLn("Constant dyadic covariate:");
    ReadWholeLineInto(reader, reader.data_name);
    if (!OpenDataFile(reader)) return;
    const MissingCode code = ReadMissingCodeLine(reader);
    spec.DyadicNames[k] = ReadNameLine(reader, "dyad-cov-", k);
    WriteLine(OutFile, "Constant dyadic covariate named ", UpperCase(spec.DyadicNames[k]), " read from file ",
              reader.data_name, ".");
    ReportMissingCode(reader, code);
    MatrixLines lines(n);
    DyadRow row(n);
    for (int i = 1; i <= n; ++i) {
      // A row short of its values ends with the fatal stop, which releases
      // the data arrays.
      if (ReadDyadRow(reader, lines, i, code, row) < n) return;
      for (int j = 1; j <= n; ++j) {
        const double value = row.values[static_cast<std::size_t>(j)];
        const bool missing = row.missing[static_cast<std::size_t>(j)] != 0;
        DataArrays.ConstDyads(i, j, k) = value;
        SetConstDyadMissing(i, j, k, missing);
        if (!missing && i != j) summaries[k].Add(value);
      }
    }
    if (!MatrixFitsActors(reader, lines)) return;
    reader.data.Close();
  }

  const int64_t pairs = int64_t{n} * (n - 1);
  OutFile.WriteLn();
  WriteLine(OutFile, "A total of ", IntToText(Z), " constant dyadic covariate", Plural(Z, "s.", "."));
  OutFile.WriteLn();
  ReportMissingPairs(reader, summaries, 0, Z, pairs);
  ReportWarningsAndMeans(reader, summaries, 0, Z);
  WriteMeans(reader, summaries, 0, Z, pairs, "Means of covariates");
  WriteLine(OutFile, Plural(Z, "These mean values are ", "This mean value is "), "subtracted from the dyadic covariate",
            Plural(Z, "s.", "."));
  OutFile.WriteLn();
}

void ReadChangingDyadicCovariates(Reader& reader) {
  ModelSpecification& spec = reader.spec;
  TextFile& OutFile = reader.OutFile;
  const int n = reader.n;
  const int M = reader.M;
  const int Z = reader.Z;
  const int Zc = reader.Zc;

  WriteHeading(2, OutFile, "Reading exogenous changing dyadic covariates.");
  if (!FindSection(reader, 7, "exogenous changing dyadic covariates")) return;
  std::vector<ValidValues> summaries(static_cast<std::size_t>(Zc) + 1);
  for (int k = 1; k <= Zc; ++k) {
    spec.DyadicMeans[Z + k] = 0;
    WriteLine(OutFile, "Reading the ", IntToText(k), OrdinalSuffix(k), " exogenous changing dyadic covariate:");
    reader.LogFile.WriteLn("Changing dyadic covariate:");
    for (int p = 1; p <= M - 1; ++p) {
      ReadWholeLineInto(reader, reader.data_name);
      reader.in.SkipLine();
      const MissingCode code = ReadMissingCodeLine(reader);
      if (!OpenDataFile(reader)) return;
      WriteLine(OutFile, "File ", reader.data_name, " contains covariate for period ", IntToText(p), ".");
      ReportMissingCode(reader, code);
      MatrixLines lines(n);
      DyadRow row(n);
      const SparseFlagPlanes& planes = DataArrays.ChangingDyadMissingFlags;
      const std::size_t plane = planes.Plane(k - 1, p - 1);
      for (int i = 1; i <= n; ++i) {
        if (ReadDyadRow(reader, lines, i, code, row) < n) return;
        // The row's place in the table, found once; the summary is kept
        // here while the row is added to it, in the same order.
        uint8_t* const values = &DataArrays.ChangingDyads(k - 1, p - 1, i, 0);
        ValidValues summary = summaries[static_cast<std::size_t>(k)];
        for (int j = 1; j <= n; ++j) {
          if (row.missing[static_cast<std::size_t>(j)] != 0) {
            SetChangingDyadMissing(i, j, k, p, true);
            continue;
          }
          const double value = row.values[static_cast<std::size_t>(j)];
          values[j] = static_cast<uint8_t>(value);
          // A period holds flags only from its first missing value on.
          if (planes.PlaneWords(plane) != nullptr) SetChangingDyadMissing(i, j, k, p, false);
          if (i != j) summary.Add(value);
        }
        summaries[static_cast<std::size_t>(k)] = summary;
      }
      if (!MatrixFitsActors(reader, lines)) return;
      reader.data.Close();
    }
    spec.DyadicNames[Z + k] = ReadNameLine(reader, "dyad-cov-", Z + k);
    WriteLine(OutFile, "Name of this covariate : ", spec.DyadicNames[Z + k], ".");
    OutFile.WriteLn();
  }

  const int64_t pairs = int64_t{M - 1} * n * (n - 1);
  reader.LogFile.WriteLn();
  WriteLine(OutFile, "A total of ", IntToText(Zc), " changing dyadic covariate", Plural(Zc, "s.", "."));
  OutFile.WriteLn();
  ReportMissingPairs(reader, summaries, Z, Zc, pairs);
  ReportWarningsAndMeans(reader, summaries, Z, Zc);
  WriteMeans(reader, summaries, Z, Zc, pairs, "Global means of covariates");
  WriteLine(OutFile, Plural(Zc, "These global mean values are ", "This global mean value is "),
            "subtracted from the dyadic covariate", Plural(Zc, "s.", "."));
  OutFile.WriteLn();
}

void ReadCompositionChange(Reader& reader) {
  TextFile& OutFile = reader.OutFile;
  const int n = reader.n;
  const int M = reader.M;

  WriteHeading(2, OutFile, "Reading file with times of composition change.");
  if (!FindSection(reader, 8, "network composition change")) return;
  // Periods 0..M. A join in period M, after the last observation, is refused
  // (its leave time is in the same period or earlier).
  std::vector<int> joins(static_cast<std::size_t>(M) + 1, 0);
  std::vector<int> leaves(static_cast<std::size_t>(M) + 1, 0);
  reader.LogFile.WriteLn("File with times of composition change.");
  ReadWholeLineInto(reader, reader.data_name);
  if (!OpenDataFile(reader)) return;
  const std::string& name = reader.data_name;
  WriteLine(OutFile, "File with times of composition change ", name, ".");

  bool warned = false;
  for (int a = 1; a <= n; ++a) {
    bool wrong = false;
    // The first reason the actor's times are refused goes into the stop as
    // well, so that a box or a script that shows only the stop gives it.
    std::string reason;
    const auto refuse = [&](const std::string& line) {
      OutFile.WriteLn(line);
      if (!wrong) reason = line;
      wrong = true;
    };
    double values[2] = {0, 0};
    for (int side = 0; side < 2; ++side) {
      const bool joining = side == 0;
      int32_t period = 0;
      double time = 0;
      // The first value may follow blank lines; the other three stand on
      // the actor's line, or the line is short of them.
      const bool present = (side == 0 ? ReadDataInt(reader, period) : ReadDataIntOnLine(reader, period, 4)) &&
                           ReadDataRealOnLine(reader, time, 4);
      // A short file would give every later actor the times 0.
      if (!present) {
        OutFile.WriteLn("Unexpected end of file " + name + " at line " + IntToText(a) + ".");
        OutFile.WriteLn("The file must hold " + IntToText(n) + " lines of four numbers.");
        Stop(reader, "Unexpected end of file " + name + " at line " + IntToText(a) + ".");
        return;
      }
      if (time == 0) time = 0.0001;
      if (time == 1) time = 0.9999;
      values[side] = period + time;
      if (period < 0 || period > M) {
        refuse("Actor " + IntToText(a) + " in file " + name + " wants to " +
               (joining ? "join in period " : "leave in period ") + IntToText(period) + ".");
        OutFile.WriteLn("This is not an existing period; periods range from 0 to " + IntToText(M) + ".");
      }
      if (time < 0 || time > 1) {
        refuse("Actor " + IntToText(a) + " in file " + name + " wants to " +
               (joining ? "join at time " : "leave at time ") + FixedText(time, 4, 2) + ".");
        OutFile.WriteLn(std::string("This is an incorrect time point; ") + (joining ? "joining" : "leaving") +
                        " times range from 0.0 to 1.0.");
      }
    }
    const double join = values[0];
    const double leave = values[1];
    DataArrays.CompositionTimes[static_cast<std::size_t>(a)] = CompositionTime{join, leave};
    if (std::trunc(join) == std::trunc(leave)) {
      refuse("Actor " + IntToText(a) + " joins and leaves in the same period (period " +
             FixedText(std::trunc(join), 0, 0) + ").");
      OutFile.WriteLn("This is not allowed.");
    } else if (join > leave) {
      // An actor cannot leave before it has joined.
      refuse("Actor " + IntToText(a) + " leaves the network at time " + FixedText(leave, 4, 2) +
             ", before joining it at time " + FixedText(join, 4, 2) + ".");
      OutFile.WriteLn("This is not allowed.");
    }
    if (wrong) {
      OutFile.WriteLn("Please use another file with times of composition change.");
      StopInDataFile(reader, "Wrong values for times of composition change: " + reason);
      return;
    }
    if (join > 1) {
      WriteLine(OutFile, "Actor ", IntToText(a), " joins network at time ", FixedText(join, 4, 2), ".");
      ++joins[static_cast<std::size_t>(std::trunc(join))];
    }
    if (leave < M) {
      WriteLine(OutFile, "Actor ", IntToText(a), " leaves network at time ", FixedText(leave, 4, 2), ".");
      ++leaves[static_cast<std::size_t>(std::trunc(leave))];
    }
    NoteRestOfLine(reader, 4, warned);
    reader.data.SkipLine();
  }
  NoteLinesAfterActors(reader);
  reader.data.Close();
  OutFile.WriteLn();
  for (int p = 1; p <= M - 1; ++p) {
    const int joined = joins[static_cast<std::size_t>(p)];
    const int left = leaves[static_cast<std::size_t>(p)];
    WriteLine(OutFile, "In period ", IntToText(p), ", ", IntToText(joined), joined == 1 ? " actor " : " actors ",
              "joined and ", IntToText(left), left == 1 ? " actor " : " actors ", "left the network.");
  }
  OutFile.WriteLn();
}

}  // namespace malvexa::basic_information
