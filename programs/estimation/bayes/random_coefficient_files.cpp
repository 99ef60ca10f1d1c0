/*
 * Reads and writes the plain text files that hold start values for the random coefficients and two
 * parameter tables, prints two reports, and builds the sampler's start state. Input passes through
 * one path: a file becomes numbered lines of words, the words become checked reals, and a local
 * table replaces the caller's only when the whole file has passed. Faults in these files come back
 * as a failure text, which the public functions hand to ErrorStop while setting the error flag.
 * The start-up reads or draws the coefficients first, because their covariance matrix, its inverse
 * and the log-densities are derived from them in that order.
 */
#include "programs/estimation/bayes/random_coefficient_files.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "lib/project/data_arrays.h"
#include "lib/project/matrices.h"
#include "lib/project/project_attach.h"
#include "lib/project/report_files.h"
#include "platform/format.h"
#include "platform/text_file.h"

namespace malvexa {

namespace {

using platform::FixedText;
using platform::IntText;
using platform::SplitWords;

// --- Reading the plain number files --------------------------------------------

// One line that holds something: its number in the file (from 1) and its
// blank-separated words.
struct WordLine {
  int number = 0;
  std::vector<std::string> words;
};

std::string Where(const std::string& file, int line) { return file + ", line " + IntToText(line) + ": "; }

std::string ValueCount(std::size_t count) {
  return IntToText(static_cast<int64_t>(count)) + (count == 1 ? " value" : " values");
}

// Every line of the file that is not blank, and the number of its last line.
// A blank line holds no value in any of these files and is passed over, as
// the readers of the model programs skip line ends between numbers.
bool ReadWordLines(const std::string& name, std::vector<WordLine>& lines, int& lastLine, std::string& failure) {
  lines.clear();
  lastLine = 0;
  TextFile file(name);
  // With checks off, a failing Reset is picked up through IoResult below and becomes a message for
  // the caller.
  file.SetIoChecks(false);
  file.Reset();
  std::string detail;
  if (file.IoResult(&detail) != platform::kIoOk) {
    failure = detail + ".";
    return false;
  }
  WordLine line;
  while (!file.Eof()) {
    const std::string text = file.ReadLine();
    ++lastLine;
    SplitWords(text, line.words);
    if (line.words.empty()) continue;
    line.number = lastLine;
    lines.push_back(line);
  }
  file.Close();
  return true;
}

// A real in plain decimal notation (an exponent allowed), as the project's
// readers take it: no "inf", "nan" or hexadecimal forms.
bool ParseReal(const std::string& file, int line, const std::string& word, double& value, std::string& failure) {
  std::string_view text = word;
  // std::from_chars does not accept a leading plus sign, so it is taken off first; "+0.5" then
  // reads as 0.5.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  const std::size_t first_digit = (!text.empty() && text.front() == '-') ? 1 : 0;
  // std::from_chars would accept "inf" and "nan"; asking for a digit or a point after the optional
  // minus keeps them out. A hexadecimal form such as "0x1F" passes here, but the conversion stops
  // at the "x" and the end test below refuses it.
  const bool starts_well = text.size() > first_digit &&
      (std::isdigit(static_cast<unsigned char>(text[first_digit])) || text[first_digit] == '.');
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
  // The word is a well-formed number that a double cannot hold, such as 1e999. It gets its own
  // message, and must be tested before the general case below, which would call it not a number.
  if (starts_well && ec == std::errc::result_out_of_range && end == text.data() + text.size()) {
    failure = Where(file, line) + "\"" + word + "\" lies outside the range of reals.";
    return false;
  }
  // The conversion has to use up the whole word: "1.5abc" converts to 1.5 but stops before the
  // "a", and is refused.
  if (!starts_well || ec != std::errc() || end != text.data() + text.size()) {
    failure = Where(file, line) + "\"" + word + "\" is not a number.";
    return false;
  }
  return true;
}

// A real that a start value may be: within kLargestStartValue.
bool ParseStartValue(const std::string& file, int line, const std::string& word, double& value,
                     std::string& failure) {
  // Reads into a local, so that value keeps its old content when the number turns out to be beyond
  // the bound.
  double read = 0;
  if (!ParseReal(file, line, word, read, failure)) return false;
  // The bound itself is allowed: 700 and -700 pass, 700.5 does not.
  if (std::fabs(read) > kLargestStartValue) {
    failure = Where(file, line) + "\"" + word + "\" lies outside the range of start values, " +
              FixedText(-kLargestStartValue, 0, 0) + " to " + FixedText(kLargestStartValue, 0, 0) + ".";
    return false;
  }
  value = read;
  return true;
}

// Converts a whole line without the bound on start values, which suits matrix entries. On failure
// values may be partly filled, so the caller must not use it.
bool ParseWords(const std::string& file, const WordLine& line, std::vector<double>& values, std::string& failure) {
  values.resize(line.words.size());
  for (std::size_t w = 0; w < line.words.size(); ++w) {
    if (!ParseReal(file, line.number, line.words[w], values[w], failure)) return false;
  }
  return true;
}

// The single way out for errors in this code. It does not leave the calling function, so each
// caller has to return straight after it.
void Stop(ModelSpecification& spec, const std::string& message, bool& error, TextFile& OutFile, TextFile& LogFile) {
  ErrorStop(spec, message, OutFile, LogFile);
  error = true;
}

// The rows of RE.in into b, exactly n lines of exactly k values.
bool ParseRandomEffects(int n, int k, rrarray& b, std::string& failure) {
  const std::string file = kRandomEffectsFileName;
  std::vector<WordLine> lines;
  int lastLine = 0;
  if (!ReadWordLines(file, lines, lastLine, failure)) return false;
  // Rows are collected here and moved into b at the end, so a fault in the last row still leaves b
  // untouched.
  rrarray table;
  AllocDMat(table, n, k);
  std::vector<double> values;
  for (std::size_t r = 0; r < lines.size(); ++r) {
    const WordLine& line = lines[r];
    // r counts from 0, so r equal to n is already row n + 1. The test must come before the store
    // into table, which has no row for it.
    if (static_cast<int>(r) >= n) {
      failure = Where(file, line.number) + "more rows than the " + IntToText(n) + " actors.";
      return false;
    }
    if (line.words.size() != static_cast<std::size_t>(k)) {
      failure = Where(file, line.number) + ValueCount(line.words.size()) + " where " + IntToText(k) +
                " are needed, one for each random coefficient.";
      return false;
    }
    values.resize(line.words.size());
    for (std::size_t w = 0; w < line.words.size(); ++w) {
      if (!ParseStartValue(file, line.number, line.words[w], values[w], failure)) return false;
    }
    // Words count from 0, while the table's rows and columns count from 1: the first word of the
    // first row goes to table[1][1].
    for (int c = 1; c <= k; ++c) table[r + 1][c] = values[static_cast<std::size_t>(c) - 1];
  }
  if (static_cast<int>(lines.size()) < n) {
    failure = Where(file, lastLine + 1) + "the row of actor " + IntToText(static_cast<int64_t>(lines.size()) + 1) +
              " is missing; " + IntToText(n) + " rows are needed, one for each actor.";
    return false;
  }
  b = std::move(table);
  return true;
}

}  // namespace

int ReadActorCount(const ModelSpecification& spec) { return spec.NumberOfActors; }

void ReadRandomEffects(ModelSpecification& spec, int n, int k, rrarray& b, const StandardNormalRows& draw,
                       bool& error, TextFile& OutFile, TextFile& LogFile) {
  error = false;
  // Only an absent file leads to draws. A file that exists but is empty goes to the parser, which
  // for n of at least 1 reports the row of actor 1 as missing.
  if (!platform::FileExists(kRandomEffectsFileName)) {
    AllocDMat(b, n, k);
    draw(n, k, b);
    return;
  }
  std::string failure;
  if (!ParseRandomEffects(n, k, b, failure)) Stop(spec, failure, error, OutFile, LogFile);
}

void WriteRandomEffects(ModelSpecification& spec, int n, int k, const rrarray& b, bool& error, TextFile& OutFile,
                        TextFile& LogFile) {
  error = false;
  // What is written must be read again as start values.
  for (int i = 1; i <= n; ++i) {
    for (int c = 1; c <= k; ++c) {
      // The whole table is checked before the file is opened, so a bad value for the last actor
      // cannot leave a half-written file. isfinite also catches NaN, and picks the wording of the
      // message below.
      if (std::isfinite(b[i][c]) && std::fabs(b[i][c]) <= kLargestStartValue) continue;
      const std::string which = std::string(kRandomEffectsFileName) + " is not rewritten: the random coefficient " +
                                IntToText(c) + " of actor " + IntToText(i);
      Stop(spec,
           std::isfinite(b[i][c]) ? which + ", " + FixedText(b[i][c], 0, 6) +
                                        ", lies outside the range of start values, " +
                                        FixedText(-kLargestStartValue, 0, 0) + " to " +
                                        FixedText(kLargestStartValue, 0, 0) + "."
                                  : which + " is not a finite number.",
           error, OutFile, LogFile);
      return;
    }
  }
  TextFile file(kRandomEffectsFileName);
  // Errors do not interrupt the writing; the result is asked for once, after Close, and reported
  // there.
  file.SetIoChecks(false);
  file.RewriteAtomically();
  std::string line;
  for (int i = 1; i <= n; ++i) {
    line.clear();
    for (int c = 1; c <= k; ++c) {
      // Six decimals are kept, so a value read back may differ from b beyond the sixth. The bound
      // of 700 limits the text to 11 characters: -250.5 becomes "-250.500000", which fills the
      // field and needs the extra blank below.
      const std::string value = FixedText(b[i][c], 11, 6);
      // A value that fills its 11 columns would run into the one before it,
      // and the file could not be read again.
      if (c > 1 && value.front() != ' ') line += ' ';
      line += value;
    }
    file.WriteLn(line);
  }
  file.Close();
  std::string detail;
  if (file.IoResult(&detail) != platform::kIoOk) Stop(spec, detail + ".", error, OutFile, LogFile);
}

void ReadFEE(ModelSpecification& spec, TPVector& theta, bool& error, TextFile& OutFile, TextFile& LogFile) {
  error = false;
  const std::string file = kFeeFileName;
  if (!platform::FileExists(file)) {
    theta = TPVector{};
    theta[1] = 1;
    return;
  }
  std::vector<WordLine> lines;
  int lastLine = 0;
  std::string failure;
  if (!ReadWordLines(file, lines, lastLine, failure)) return Stop(spec, failure, error, OutFile, LogFile);
  // Starting from the caller's theta keeps the entries that the file does not reach: three values
  // replace theta[1] to theta[3] and leave the rest.
  TPVector read = theta;
  for (std::size_t r = 0; r < lines.size(); ++r) {
    const WordLine& line = lines[r];
    // Must precede the parse below, which writes to entry r + 1 of a vector that ends at pmax.
    if (static_cast<int>(r) >= pmax) {
      return Stop(spec, Where(file, line.number) + "more than " + IntToText(pmax) + " values.", error, OutFile,
                  LogFile);
    }
    // One value a line; the rest of the line is not read.
    if (!ParseStartValue(file, line.number, line.words.front(), read[static_cast<int>(r) + 1], failure)) {
      return Stop(spec, failure, error, OutFile, LogFile);
    }
  }
  theta = read;
}

void ReadCovTheta(ModelSpecification& spec, TPMatrix& A, bool& error, TextFile& OutFile, TextFile& LogFile) {
  error = false;
  const std::string file = kCovThetaFileName;
  if (!platform::FileExists(file)) {
    MatIdentity(pmax, A);
    return;
  }
  std::vector<WordLine> lines;
  int lastLine = 0;
  std::string failure;
  if (!ReadWordLines(file, lines, lastLine, failure)) return Stop(spec, failure, error, OutFile, LogFile);
  // A file with no values leaves A as it is, without an error; the first row used below would not
  // exist.
  if (lines.empty()) return;
  // The first row gives the order of the matrix.
  const std::size_t order = lines.front().words.size();
  if (order > static_cast<std::size_t>(pmax)) {
    return Stop(spec, Where(file, lines.front().number) + "more than " + IntToText(pmax) + " values.", error, OutFile,
                LogFile);
  }
  // Works on a copy of A, so entries outside the file's block survive: a 2 x 2 file leaves A[3][3]
  // unchanged.
  TPMatrix read = A;
  std::vector<double> values;
  for (std::size_t r = 0; r < lines.size(); ++r) {
    const WordLine& line = lines[r];
    if (r >= order) {
      return Stop(spec,
                  Where(file, line.number) + "more rows than the " + IntToText(static_cast<int64_t>(order)) +
                      " columns of the matrix.",
                  error, OutFile, LogFile);
    }
    if (line.words.size() != order) {
      return Stop(spec,
                  Where(file, line.number) + ValueCount(line.words.size()) + " where " +
                      IntToText(static_cast<int64_t>(order)) + " are needed, as in the first row.",
                  error, OutFile, LogFile);
    }
    if (!ParseWords(file, line, values, failure)) return Stop(spec, failure, error, OutFile, LogFile);
    for (std::size_t c = 0; c < order; ++c) read[static_cast<int>(r) + 1][static_cast<int>(c) + 1] = values[c];
  }
  // Too many rows were refused above, so only a shortage is left. A first row of 3 values followed
  // by one more row gives "row 3 of the 3 x 3 matrix is missing".
  if (lines.size() < order) {
    return Stop(spec,
                Where(file, lastLine + 1) + "row " + IntToText(static_cast<int64_t>(lines.size()) + 1) + " of the " +
                    IntToText(static_cast<int64_t>(order)) + " x " + IntToText(static_cast<int64_t>(order)) +
                    " matrix is missing.",
                error, OutFile, LogFile);
  }
  A = read;
}

void ObservedChangeReport(bool wanted, int n, int M, TextFile& OutFile) {
  if (!wanted || M < 2) return;
  const auto& nets = DataArrays.ObservedNets;
  // Indices start at 1, so each extent must exceed the largest index used: 3 waves need a first
  // extent of at least 4.
  if (nets.extent(0) <= M || nets.extent(1) <= n || nets.extent(2) <= n) {
    throw std::out_of_range("ObservedChangeReport: the observed networks do not hold " + IntToText(M) +
                            " waves of " + IntToText(n) + " actors");
  }
  for (int m = 1; m < M; ++m) {
    OutFile.WriteLn();
    OutFile.WriteLn("Period between panel " + IntToText(m) + " and " + IntToText(m + 1) + ":");
    OutFile.WriteLn("-----------------------------");
    OutFile.WriteLn();
    OutFile.WriteLn("Observed amount of change (actor-wise):");
    OutFile.WriteLn();
    OutFile.WriteLn("                 actor              change        change in outdegree    proportion created ties");
    OutFile.WriteLn();
    for (int i = 1; i <= n; ++i) {
      int changed = 0;
      int outdegreeChange = 0;
      int created = 0;
      for (int j = 1; j <= n; ++j) {
        // An actor has no tie to itself, so the diagonal is left out of the counts.
        if (j == i) continue;
        const int before = ObservedTie(i, j, m) ? 1 : 0;
        const int after = ObservedTie(i, j, m + 1) ? 1 : 0;
        // Is 1 for a created tie, -1 for a dissolved one and 0 for no change. An actor with 3
        // created and 1 dissolved gets change 4, outdegree change 2 and proportion 0.75.
        const int difference = after - before;
        if (difference != 0) ++changed;
        outdegreeChange += difference;
        if (difference == 1) ++created;
      }
      // An actor without changes gets 0 instead of a division by zero; the cast prevents integer
      // division.
      const double proportion = changed > 0 ? static_cast<double>(created) / changed : 0.0;
      OutFile.WriteLn(IntText(i, 20) + IntText(changed, 20) + IntText(outdegreeChange, 20) +
                      FixedText(proportion, 20, 2));
    }
    OutFile.WriteLn();
  }
}

void RandomPartReport(ModelSpecification& spec, bool randomEffects, const ParameterFlags& randomFlags, int k, int n,
                      rrarray& firstTable, rrarray& secondTable, TextFile& covarianceTrace, bool& error,
                      TextFile& OutFile, TextFile& LogFile) {
  error = false;
  if (!randomEffects) return;
  WriteHeading(2, OutFile, "Model specification: random part");
  OutFile.WriteLn("The following coefficients are modeled as actor-dependent random coefficients:");
  OutFile.WriteLn();
  for (int position = 1; position <= pmax; ++position) {
    if (randomFlags[position]) OutFile.WriteLn(spec.ParameterNames[position]);
  }
  OutFile.WriteLn();

  // The caller's setting is remembered, since the trace file stays in use after this function. It
  // is put back before the result is tested, so the error return restores it too.
  const bool checks = covarianceTrace.io_checks();
  covarianceTrace.Assign(spec.ProjectName + "CovRE.m");
  covarianceTrace.SetIoChecks(false);
  covarianceTrace.RewriteAtomically();
  // Opens a matrix whose bracket is not closed here; the file is also left open for the caller.
  covarianceTrace.Write(" x = [ ");
  std::string detail;
  const int result = covarianceTrace.IoResult(&detail);
  covarianceTrace.SetIoChecks(checks);
  if (result != platform::kIoOk) return Stop(spec, detail + ".", error, OutFile, LogFile);

  // Reached only once the trace file has been opened, so a failure there leaves both tables as
  // they were.
  AllocDMat(firstTable, n, k);
  AllocDMat(secondTable, n, k);

  if (spec.CompositionChange) {
    OutFile.WriteLn("N O T E:  actor-dependent random coefficients can be used in the presence of");
    OutFile.WriteLn("- missing values");
    OutFile.WriteLn("- structural values");
    OutFile.WriteLn("- actor sets with changing composition.");
    OutFile.WriteLn("But in the last case, estimation problems may arise when some actors are absent most of the time.");
  }

  if (platform::FileExists(kScaleFileName)) {
    std::error_code ec;
    // The overload with an error code does not throw; ec is not examined, so a file that cannot be
    // removed does not stop the run.
    std::filesystem::remove(platform::ResolveFileName(kScaleFileName), ec);
  }
}

void InitialiseRandomEffects(ModelSpecification& spec, bool& done, bool bayesian, bool randomEffects, int n, int k,
                             const RandomEffectsServices& services, RandomEffectsStart& start, TextFile& report,
                             bool& error, TextFile& OutFile, TextFile& LogFile) {
  error = false;
  // A failed start-up leaves done false, so a later call starts again from the priors.
  if (done) return;
  if (bayesian) {
    services.ThetaPrior(report, error);
    if (error) return;
  }
  if (randomEffects) {
    if (bayesian) {
      services.SigmaPrior(report, error);
      if (error) return;
    }
    ReadRandomEffects(spec, n, k, start.b, services.DrawStandardNormalRows, error, OutFile, LogFile);
    if (error) return;
    // Copied only after the read has succeeded, so both tables begin with the same values.
    start.current = start.b;
    // Clears the full matrix, so that nothing from an earlier attempt remains outside the k x k
    // block.
    start.Sigma = TPMatrix{};
    services.SampleCovariance(n, k, start.b, start.Sigma);
    // The inverse from the triangular factor for every order, so that no
    // entry is left from before and a failed factorisation is never used.
    TPMatrix factor;
    TPMatrix factorInverse;
    double determinant = 0;
    // MatCholesky returning true counts as failure, and the negated comparison also rejects a
    // determinant that is NaN. Equal columns in b show the singular case: with variance 1 the
    // matrix holds only ones, and the second squared pivot is 1 - 1 = 0. Rounding can leave a tiny
    // positive pivot instead, hence the relative test that follows.
    bool failed = MatCholesky(k, factor, start.Sigma, determinant) || !(determinant > 0);
    // A pivot that is only rounding left of its variance: singular in fact.
    for (int j = 1; j <= k && !failed; ++j) failed = !(factor[j][j] * factor[j][j] > 1e-12 * start.Sigma[j][j]);
    // The short circuit keeps a rejected factor from being inverted.
    failed = failed || InvertTriangular(k, factor, factorInverse);
    if (failed) {
      // The hint about the file is given only when the file exists, since otherwise the start
      // values were drawn. At this stop b, current and Sigma already hold the new values, while
      // the precision and what depends on it do not.
      const bool fromFile = platform::FileExists(kRandomEffectsFileName);
      return Stop(spec,
                  "The covariance matrix of the start values of the random coefficients is not positive definite." +
                      std::string(fromFile ? " Check the start values in " + std::string(kRandomEffectsFileName) + "."
                                           : ""),
                  error, OutFile, LogFile);
    }
    start.precision = TPMatrix{};
    // If Sigma = L L', its inverse is the cross product of the inverted L with itself. For k = 1
    // and Sigma = 4 the factor is 2, its inverse 0.5 and the precision 0.25.
    MatCrossProduct(k, start.precision, factorInverse);
    // Needs the precision just computed, so it cannot move above the inversion.
    services.ActorNormalLogDensities(start.priorLogDensities, n, k, start.precision, start.b);
    AllocDMat(start.accumulator, n, k);
  }
  // Set last, and also when neither Bayesian estimation nor random coefficients asked for any
  // work.
  done = true;
}

}  // namespace malvexa
