// Sections @3, @4 and @5: the files of the dependent behaviour variables, the
// constant actor covariates and the exogenous changing actor covariates. Each
// file holds one line per actor; the values go into the observed data arrays
// with their missing flags, are checked and reported, and the covariates are
// centred (behaviour variables are not).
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

// Nearest integer, halves to the even one, as text without padding.
std::string RoundedText(double x) { return FixedText(std::nearbyint(x), 0, 0); }

// The header of a table of waves or periods: label, the numbers in 9
// columns, "       overall".
void WriteNumberHeader(TextFile& file, const char* label, int last) {
  // The label comes first and the numbers follow, so the label's width fixes how far the numbers
  // stand from the left edge. With last = 0 or less the loop adds nothing and the header is just
  // the label and the overall column.
  std::string& header = JoinPieces(label);
  for (int m = 1; m <= last; ++m) header += IntText(m, 9);
  file.WriteLn(header.append("       overall"));
}

// One line per actor with the values of changing variable `variable` at
// columns 1..columns (observations or periods): a missing code is flagged
// and stored as 0, any_missing set; a valid value is stored, summed into its
// column's ChangingCovarMeans, counted and passed to valid(x). False after
// the fatal stop at a file that ends too early.
template <typename Valid>
bool ReadChangingValues(Reader& reader, int variable, int columns, const MissingCode& code, const std::string& name,
                        bool& any_missing, Valid valid) {
  TextFile& OutFile = reader.OutFile;
  // One flag for the whole file: NoteRestOfLine sets it at the first line with surplus numbers, so
  // a file with an extra column gives one warning instead of one per actor.
  bool warned = false;
  for (int i = 1; i <= reader.n; ++i) {
    for (int c = 1; c <= columns; ++c) {
      double x = 0;
      // The first value of an actor may be looked for across blank lines. The later ones must
      // stand on the same line, because ReadDataRealOnLine throws at a short line instead of
      // borrowing from the next actor. Both set x to 0 when the file has ended.
      const bool present = c == 1 ? ReadDataReal(reader, x) : ReadDataRealOnLine(reader, x, columns);
      // The code is compared exactly after conversion, so with code -9 the texts -9 and -9.0 are
      // missing while -9.5 is an ordinary value.
      if (x == static_cast<double>(code.value)) {
        SetChangingCovarMissing(i, variable, c, true);
        // The stored 0 can't be told from an observed 0, so later passes must ask
        // ChangingCovarMissing before they use the cell.
        DataArrays.ChangingCovars(i, variable, c) = 0;
        any_missing = true;
      } else {
        DataArrays.ChangingCovars(i, variable, c) = x;
        // During reading this array holds sums, not means. The caller must have cleared it and
        // observed_counts beforehand, and divides once the variable files are read.
        DataArrays.ChangingCovarMeans(variable, c) += x;
        ++reader.observed_counts[variable][c];
        valid(x);
      }
      // Any value read past the end is refused, the last one included.
      if (!present) {
        OutFile.WriteLn();
        WriteLine(OutFile, "Unexpected end of file ", reader.data_name, " after line ", IntToText(i), ", observation ",
                  IntToText(c), ":");
        OutFile.WriteLn("either the number of actors is too small, or");
        WriteLine(OutFile, "the number of observations for each actor on ", name, " does not equal ",
                  IntToText(columns), ",");
        WriteLine(OutFile, "i.e., the number of columns in ", reader.data_name, " is not equal to ", IntToText(columns),
                  ".");
        Stop(reader, "Unexpected end of file " + reader.data_name);
        return false;
      }
    }
    // This has to run before SkipLine: it examines what is left of the actor's line and stops in
    // front of the line end, which SkipLine then passes.
    NoteRestOfLine(reader, columns, warned);
    reader.data.SkipLine();
  }
  NoteLinesAfterActors(reader);
  reader.data.Close();
  return true;
}

}  // namespace

// Values go to rows 1..B of the changing variables, with one column per wave. Names go to slots
// 1..B for now; ReadConstantCovariates later moves them up behind the constant covariates. The
// sums gathered by ReadChangingValues become wave means only in the last table, so the steps can't
// be reordered. Any failure leaves reader.error set, and ReadAllSections tests it.
void ReadBehaviorVariables(Reader& reader) {
  ModelSpecification& spec = reader.spec;
  TextFile& OutFile = reader.OutFile;
  const int n = reader.n;
  const int M = reader.M;
  const int B = reader.B;

  WriteHeading(2, OutFile, "Reading dependent actor variables.");
  if (!FindSection(reader, 3, "dependent actor variables")) return;
  for (int v = 1; v <= B; ++v) {
    for (int m = 0; m <= M; ++m) {
      // ReadChangingValues only adds, so the sums and counts must start at zero. Column 0 is
      // cleared as well, though the values themselves go to columns 1..M.
      DataArrays.ChangingCovarMeans(v, m) = 0;
      reader.observed_counts[v][m] = 0;
    }
  }

  bool any_missing = false;
  for (int v = 1; v <= B; ++v) {
    // The start values are the ends of the allowed range, reversed. If no valid value is read they
    // stay at 255 and 0, so the test minimum >= maximum also refuses a variable that is missing
    // throughout.
    double minimum = 255;
    double maximum = 0;
    WriteText(OutFile, IntToText(v), OrdinalSuffix(v), " dependent actor variable named ");
    ReadWholeLineInto(reader, reader.data_name);
    // The basic information file gives three lines per variable: data file name, missing code,
    // variable name. They are taken in that order before the data file is opened.
    const MissingCode code = ReadMissingCodeLine(reader);
    // No constant covariate is known yet: the behaviour names come first.
    spec.VariableNames[v] = ReadNameLine(reader, "behavior-", v);
    const std::string& name = spec.VariableNames[v];
    WriteLine(OutFile, UpperCase(name), " read from file ", reader.data_name, ".");
    ReportMissingCode(reader, code);
    if (!OpenDataFile(reader)) return;

    const auto widen = [&](double x) {
      if (x < minimum) minimum = x;
      if (x > maximum) maximum = x;
    };
    if (!ReadChangingValues(reader, v, M, code, name, any_missing, widen)) return;
    // Rounding serves the printed text alone, and the tests below use the raw extremes. A maximum
    // of 255.4 is shown as 255 and is still refused.
    WriteLine(OutFile, "Minimum and maximum rounded values are ", RoundedText(minimum), " and ", RoundedText(maximum),
              ".");
    // The three tests all run before the stop, so the report names each reason. Values 300 and 300
    // fail on the maximum alone, since minimum stays at 255; values 5 and 5 fail as constant.
    bool incorrect = false;
    if (minimum < 0) {
      OutFile.WriteLn("Negative minima not allowed for dependent actor variables.");
      incorrect = true;
    }
    if (maximum > 255) {
      OutFile.WriteLn("Maxima more than 255 not allowed for dependent actor variables.");
      incorrect = true;
    }
    if (minimum >= maximum) {
      OutFile.WriteLn("Dependent actor variables must not be constant.");
      incorrect = true;
    }
    if (incorrect) {
      StopInDataFile(reader, "Incorrect dependent actor variable.");
      return;
    }
    OutFile.WriteLn();
  }

  WriteLine(OutFile, "A total of ", IntToText(B), " dependent actor variable", Plural(B, "s.", "."));
  OutFile.WriteLn();
  OutFile.WriteLn("Number of missing cases per observation:");
  WriteNumberHeader(OutFile, " observation ", M);
  for (int v = 1; v <= B; ++v) {
    std::string& line = JoinPieces(PadText(spec.VariableNames[v], 16));
    int64_t observed = 0;
    for (int m = 1; m <= M; ++m) {
      // The array counts observed values, so missing ones are the difference: 50 actors with 47
      // observed values give 3.
      line.append(IntText(n - reader.observed_counts[v][m], 6)).append("   ");
      observed += reader.observed_counts[v][m];
    }
    // The product is formed in 64 bits to keep a large number of actors times waves from
    // overflowing. With n = 50, M = 3 and 144 observed values, 6 of 150 are missing.
    const int64_t missing = int64_t{n} * M - observed;
    line.append(IntText(missing, 7)).append("      (").append(FixedText(Percentage(missing, int64_t{n} * M), 4, 1));
    OutFile.WriteLn(line.append(" %)"));
  }

  OutFile.WriteLn();
  WriteLine(OutFile, "Means per observation", any_missing ? " (missings not counted):" : ":");
  WriteNumberHeader(OutFile, " observation ", M);
  for (int v = 1; v <= B; ++v) {
    std::string& line = JoinPieces(PadText(spec.VariableNames[v], 16));
    // Total and observed run over the waves so that the overall mean weighs each value equally.
    // Wave sums 10 over 5 values and 12 over 3 give 22 / 8 = 2.75, whereas averaging the wave
    // means 2 and 4 would give 3.
    double total = 0;
    int64_t observed = 0;
    for (int m = 1; m <= M; ++m) {
      const double sum = DataArrays.ChangingCovarMeans(v, m);
      const int32_t count = reader.observed_counts[v][m];
      total += sum;
      observed += count;
      // A wave without any observed value has no mean; it shows as "---".
      if (count > 0) {
        // The sum is replaced by the mean in the same cell, so this loop may run just once per
        // reading. The total above had to take the sum first.
        DataArrays.ChangingCovarMeans(v, m) = sum / count;
        line.append(FixedText(DataArrays.ChangingCovarMeans(v, m), 8, 3)).append(" ");
      } else {
        DataArrays.ChangingCovarMeans(v, m) = 0;
        line += "     --- ";
      }
    }
    line += "  ";
    if (observed > 0) {
      line += FixedText(total / static_cast<double>(observed), 8, 3);
    } else {
      line += "     ---";
    }
    OutFile.WriteLn(line);
  }
  OutFile.WriteLn();
}

// K counts the covariates of the files already finished, and the variables of the current file
// take numbers K + 1 and up in the names, values, sums and counts alike. Centring waits until the
// last file is read and the tables are written, since it needs the final means.
void ReadConstantCovariates(Reader& reader) {
  ModelSpecification& spec = reader.spec;
  TextFile& OutFile = reader.OutFile;
  TextFile& LogFile = reader.LogFile;
  const int n = reader.n;
  const int B = reader.B;

  WriteHeading(2, OutFile, "Reading constant actor covariates.");
  int number = 0;
  // The section test matches the one in FindSection, with an added empty line in the log after a
  // wrong section.
  if (!NextBasicSection(reader, number)) return;
  if (number != 4) {
    OutFile.WriteLn("Unexpected section encountered: @" + IntToText(number) +
                    " instead of @4 (constant actor covariates).");
    StopInBasicInformation(reader, LineReadLast(reader), "Unexpected section.");
    LogFile.WriteLn();
    return;
  }

  // Both arrays are indexed by covariate number from 1. The test against nzmax further down, made
  // before values are stored, keeps the index within them.
  double sums[nzmax + 1] = {};
  int64_t counts[nzmax + 1] = {};
  int K = 0;
  for (int file = 1; file <= reader.F; ++file) {
    LogFile.WriteLn("Constant actor covariate:");
    ReadWholeLineInto(reader, reader.data_name);
    const std::string& file_name = reader.data_name;

    // The count line; a missing-code line in its place stands for a file of
    // one variable.
    const int count_line = reader.in.line_number();
    // The line number was noted before this read, because reading moves the counter on and
    // messages must name the count line itself.
    const std::string line = ReadWholeLine(reader);
    // The comparison with the end of the line works because ReadWholeLine has already removed
    // trailing blanks. A line such as "-9 [code for missing]" is thus taken as a code, and count
    // keeps its start value of 1.
    const bool bypassed = line.ends_with("[code for missing]");
    int64_t count = 1;
    MissingCode first_code;
    if (bypassed) {
      first_code = MissingCodeOf(reader, line, count_line);
      WriteLine(OutFile, "Malvexa error bypassed when reading covariate data file named \"", file_name, "\"");
    } else {
      bool too_large = false;
      // LeadingInteger returns false without digits and sets too_large beyond the 32-bit range.
      // Both cases end in CannotRead, which throws, so count is a usable number after this block.
      if (!LeadingInteger(line, count, too_large) || too_large) {
        CannotRead(reader.in, count_line,
                   "the number of variables of covariate data file " + file_name + " was expected, found \"" + line +
                       "\"");
      }
    }

    // A count of 0 passes both range tests: the loops over variables then store nothing, and K
    // stays as it was.
    if (count < 0) {
      OutFile.WriteLn("Basic information file says that ");
      OutFile.WriteLn("covariate data file " + file_name + " has " + IntToText(count) + " variables.");
      OutFile.WriteLn("This is not allowed.");
      StopInBasicInformation(reader, count_line, "Negative number of variables in section @4.");
      return;
    }
    // The limit belongs to the array codes below, whose 21 places serve indexes 1..20. Raising one
    // requires raising the other.
    if (count >= 21) {
      OutFile.WriteLn("Basic information file says that ");
      OutFile.WriteLn("covariate data file " + file_name + " has " + IntToText(count) + " variables.");
      OutFile.WriteLn("This is too many.");
      StopInBasicInformation(reader, count_line, "Too many individual covariates.");
      return;
    }
    // Checked before the names and values of the file take their places.
    if (K + count + B > nzmax) {
      OutFile.WriteLn("Cumulative number of individual covariates exceeds " + IntToText(nzmax));
      OutFile.WriteLn("in file " + file_name + ".");
      OutFile.WriteLn("Work with less individual covariates or recompile TAVRO");
      OutFile.WriteLn("with nzmax in S_Dat at a higher value.");
      StopInBasicInformation(reader, count_line, "Too many individual covariates");
      return;
    }

    WriteLine(OutFile, "Covariate data file ", file_name, " with ", IntToText(count), " variables, named:");
    const int variables = static_cast<int>(count);
    // Fewer than 21 variables, as checked above.
    MissingCode codes[21];
    // The code and name lines of all variables of this file stand together in the basic
    // information file, so they are read as a block before the data file is opened.
    for (int v = 1; v <= variables; ++v) {
      const int k = K + v;
      codes[v] = (bypassed && v == 1) ? first_code : ReadMissingCodeLine(reader);
      // The behaviour variables move up to make room.
      for (int b = k + B - 1; b >= k; --b) spec.VariableNames[b + 1] = spec.VariableNames[b];
      // The shift runs from the highest slot down so that no name is overwritten before it is
      // copied. With K = 2, B = 2 and v = 1, k is 3: slot 4 moves to 5, then 3 to 4, and slot 3 is
      // free for the new name.
      spec.VariableNames[k] = ReadNameLine(reader, "attribute-", k);
    }
    for (int v = 1; v <= variables; ++v) {
      const MissingCode& code = codes[v];
      std::string& line = JoinPieces(PadText(UpperCase(spec.VariableNames[K + v]), 12), " (code for missing data is ");
      if (code.value != -9) {
        line.append(IntToText(code.value)).append(")");
      } else {
        line.append("not given, TAVRO will treat scores of -9 as missing data)");
      }
      OutFile.WriteLn(line.append(v == variables ? "." : ","));
    }

    if (!OpenDataFile(reader)) return;
    bool warned = false;
    for (int i = 1; i <= n; ++i) {
      for (int v = 1; v <= variables; ++v) {
        const int k = K + v;
        double x = 0;
        const bool present = v == 1 ? ReadDataReal(reader, x) : ReadDataRealOnLine(reader, x, variables);
        // Each variable has its own missing code, so a number that means missing in one column may
        // be an ordinary value in the next.
        if (x == static_cast<double>(codes[v].value)) {
          SetConstCovarMissing(i, k, true);
          DataArrays.ConstCovars(i, k) = 0;
        } else {
          DataArrays.ConstCovars(i, k) = x;
          sums[k] += x;
          ++counts[k];
        }
        if (!present) {
          WriteLine(OutFile, "Unexpected end of file ", file_name, " after line ", IntToText(i), ", variable ",
                    IntToText(v), ", each line giving ", IntToText(variables), " variables.");
          Stop(reader, "Unexpected end of file " + file_name);
          return;
        }
      }
      NoteRestOfLine(reader, variables, warned);
      reader.data.SkipLine();
    }
    NoteLinesAfterActors(reader);
    reader.data.Close();
    // K advances only here, because K + v addresses the current file's variables throughout the
    // round.
    K += variables;
  }

  // From here on the behaviour names start at slot K + 1, and ReadChangingCovariates uses this
  // count to place its own names after them.
  spec.ConstantCovariates = K;
  if (K < 1) return;
  OutFile.WriteLn();
  WriteLine(OutFile, "A total of ", IntToText(K), " non-changing individual covariate", Plural(K, "s.", "."));
  OutFile.WriteLn();
  OutFile.WriteLn("Number of missing cases:");
  bool any_missing = false;
  for (int k = 1; k <= K; ++k) {
    const int64_t missing = n - counts[k];
    if (missing > 0) any_missing = true;
    WriteLine(OutFile, PadText(spec.VariableNames[k], 13), IntText(missing, 4), "   (",
              FixedText(Percentage(missing, n), 4, 1), " %)");
  }
  for (int k = 1; k <= K; ++k) {
    ValidValues range;
    for (int i = 1; i <= n; ++i) {
      if (!ConstCovarMissing(i, k)) range.Add(DataArrays.ConstCovars(i, k));
    }
    // A covariate with a single distinct value becomes 0 for every actor after centring, apart
    // from rounding, so it can't explain anything. This is a warning and reading goes on.
    if (range.minimum == range.maximum) {
      OutFile.WriteLn();
      OutFile.WriteLn("Warning: Valid scores have range zero on variable " + UpperCase(spec.VariableNames[k]));
      OutFile.WriteLn("DO NOT INCLUDE THIS NON-INFORMATIVE COVARIATE IN THE DATA SPECIFICATION!");
    }
    if (range.count == 0) {
      OutFile.WriteLn();
      OutFile.WriteLn("WARNING: No valid scores on variable " + UpperCase(spec.VariableNames[k]));
      OutFile.WriteLn("DO NOT INCLUDE THIS NON-INFORMATIVE COVARIATE IN THE DATA SPECIFICATION!");
    }
  }
  OutFile.WriteLn();
  WriteLine(OutFile, "Means of covariates", any_missing ? " (missings not counted):" : ":");
  double means[nzmax + 1] = {};
  for (int k = 1; k <= K; ++k) {
    if (counts[k] > 0) {
      means[k] = sums[k] / static_cast<double>(counts[k]);
      WriteLine(OutFile, PadText(spec.VariableNames[k], 13), FixedText(means[k], 7, 3), " ");
    } else {
      WriteLine(OutFile, PadText(spec.VariableNames[k], 16), "--- ");
    }
  }
  for (int k = 1; k <= K; ++k) {
    for (int i = 1; i <= n; ++i) {
      // Missing cells keep their 0, which after centring equals the covariate's mean. Values 2 and
      // 4 and one missing give mean 3 and are stored as -1, 1 and 0.
      if (!ConstCovarMissing(i, k)) DataArrays.ConstCovars(i, k) -= means[k];
    }
  }
  OutFile.WriteLn();
  WriteLine(OutFile, "The mean value", Plural(K, "s are ", " is "), "subtracted from the covariate",
            Plural(K, "s.", "."));
  OutFile.WriteLn();
}

// Covariate o has two numbers: its values, flags, sums and counts use row B + o, while its name
// uses slot ConstantCovariates + B + o. Section @4 must therefore be finished first. Each
// covariate has M - 1 columns, one per period between waves.
void ReadChangingCovariates(Reader& reader) {
  ModelSpecification& spec = reader.spec;
  TextFile& OutFile = reader.OutFile;
  const int n = reader.n;
  const int M = reader.M;
  const int B = reader.B;
  const int V = reader.V;

  WriteHeading(2, OutFile, "Reading exogenous changing actor covariates.");
  if (!FindSection(reader, 5, "exogenous changing actor covariates")) return;
  for (int o = 1; o <= V; ++o) {
    for (int p = 0; p <= M; ++p) {
      DataArrays.ChangingCovarMeans(B + o, p) = 0;
      reader.observed_counts[B + o][p] = 0;
    }
  }

  bool any_missing = false;
  double totals[nzmax + 1] = {};
  for (int o = 1; o <= V; ++o) {
    reader.LogFile.WriteLn("Changing actor covariate:");
    ReadWholeLineInto(reader, reader.data_name);
    if (!OpenDataFile(reader)) return;
    // With 3 constant covariates and 2 behaviour variables, the first changing covariate has its
    // name in slot 6 and its values in row 3.
    const int index = spec.ConstantCovariates + B + o;
    // Section @1 could compare just B + V with nzmax, because the number of constant covariates
    // was unknown then. The full sum is tested here, before the name is stored.
    if (index > nzmax) {
      OutFile.WriteLn("Cumulative number of individual variables exceeds " + IntToText(nzmax));
      OutFile.WriteLn("in file " + reader.data_name + ".");
      OutFile.WriteLn("Work with less individual variables or recompile TAVRO");
      OutFile.WriteLn("with nzmax in S_Dat at a higher value.");
      Stop(reader, "Too many individual variables");
      return;
    }
    OutFile.Write("Exogenous changing covariate named ");
    const MissingCode code = ReadMissingCodeLine(reader);
    spec.VariableNames[index] = ReadNameLine(reader, "attribute-", index);
    const std::string& name = spec.VariableNames[index];
    WriteLine(OutFile, UpperCase(name), " read from file ", reader.data_name, ".");
    ReportMissingCode(reader, code);

    // ReadChangingValues keeps sums per period; this adds the sum over the periods, needed for the
    // overall mean after the period sums have been overwritten.
    const auto add = [&](double x) { totals[o] += x; };
    if (!ReadChangingValues(reader, B + o, M - 1, code, name, any_missing, add)) return;
  }

  const int A = spec.ConstantCovariates;
  // ReadGeneralInformation refuses fewer than 3 waves when there are changing covariates, and
  // fewer than 3 actors, so this is at least 3 x 2 = 6 and can serve as the base of a percentage.
  const int64_t positions = int64_t{n} * (M - 1);
  OutFile.WriteLn();
  WriteLine(OutFile, "A total of ", IntToText(V), " exogenous changing actor covariate", Plural(V, "s.", "."));
  OutFile.WriteLn();
  OutFile.WriteLn("Number of missing cases per period:");
  WriteNumberHeader(OutFile, " period   ", M - 1);
  int64_t observed[nzmax + 1] = {};
  for (int o = 1; o <= V; ++o) {
    std::string& line = JoinPieces(PadText(spec.VariableNames[A + B + o], 13));
    for (int p = 1; p <= M - 1; ++p) {
      line.append(IntText(n - reader.observed_counts[B + o][p], 6)).append("   ");
      observed[o] += reader.observed_counts[B + o][p];
    }
    const int64_t missing = positions - observed[o];
    line.append(IntText(missing, 7)).append("      (").append(FixedText(Percentage(missing, positions), 4, 1));
    OutFile.WriteLn(line.append(" %)"));
  }
  OutFile.WriteLn();

  bool warned = false;
  for (int o = 1; o <= V; ++o) {
    const std::string upper = UpperCase(spec.VariableNames[A + B + o]);
    for (int p = 1; p <= M - 1; ++p) {
      // A new range is started for each period, so a covariate that varies overall but is constant
      // within one period is still reported for that period.
      ValidValues range;
      for (int i = 1; i <= n; ++i) {
        if (!ChangingCovarMissing(i, B + o, p)) range.Add(DataArrays.ChangingCovars(i, B + o, p));
      }
      if (range.minimum == range.maximum) {
        WriteLine(OutFile, "WARNING: Valid scores have range zero in period ", IntToText(p), " on variable ", upper);
        warned = true;
      }
      if (range.count == 0) {
        WriteLine(OutFile, "WARNING: No valid scores in period ", IntToText(p), " on variable ", upper);
        warned = true;
      }
    }
  }
  if (warned) OutFile.WriteLn();
  WriteLine(OutFile, "Means per period", any_missing ? " (missings not counted):" : ":");
  WriteNumberHeader(OutFile, " period   ", M - 1);
  double overall[nzmax + 1] = {};
  for (int o = 1; o <= V; ++o) {
    std::string& line = JoinPieces(PadText(spec.VariableNames[A + B + o], 13));
    for (int p = 1; p <= M - 1; ++p) {
      const int32_t count = reader.observed_counts[B + o][p];
      if (count > 0) {
        // As with the behaviour variables, the sum turns into the mean in place. These period
        // means stay on the original scale; the centring below doesn't touch them.
        DataArrays.ChangingCovarMeans(B + o, p) /= count;
        line.append(FixedText(DataArrays.ChangingCovarMeans(B + o, p), 8, 3)).append(" ");
      } else {
        DataArrays.ChangingCovarMeans(B + o, p) = 0;
        line += "    ---  ";
      }
    }
    line += "  ";
    // A covariate without any valid value has no mean; it shows as "---".
    if (observed[o] > 0) {
      overall[o] = totals[o] / static_cast<double>(observed[o]);
      line += FixedText(overall[o], 8, 3);
    } else {
      line += "     ---";
    }
    OutFile.WriteLn(line);
  }
  for (int o = 1; o <= V; ++o) {
    for (int i = 1; i <= n; ++i) {
      for (int p = 1; p <= M - 1; ++p) {
        // One overall mean is subtracted in all periods, which preserves differences between them.
        // With equal counts and period means 2 and 4, the overall mean is 3 and the centred
        // periods average -1 and 1.
        if (!ChangingCovarMissing(i, B + o, p)) DataArrays.ChangingCovars(i, B + o, p) -= overall[o];
      }
    }
  }
  OutFile.WriteLn();
  WriteLine(OutFile, "The overall mean value", Plural(V, "s are ", " is "), "subtracted from the covariate",
            Plural(V, "s.", "."));
  OutFile.WriteLn();
}

}  // namespace malvexa::basic_information
