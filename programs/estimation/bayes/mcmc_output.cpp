#include "programs/estimation/bayes/mcmc_output.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <system_error>
#include <string>
#include <vector>

#include "lib/project/matrix_files.h"
#include "lib/project/numerics.h"
#include "platform/format.h"

namespace malvexa {

using platform::FixedText;
using platform::IntText;
using platform::TextFile;

namespace {

// --- Writing ---------------------------------------------------------------

void Create(TextFile& file, const std::string& name, const char* opening) {
  file.Assign(name);
  file.RewriteAtomically();
  file.Write(opening);
}

void WriteBlankAndReal(TextFile& file, double x, int width, int decimals) {
  file.Write(" ");
  file.Write(FixedText(x, width, decimals));
}

// Ends a Matlab line inside a matrix row: the row goes on on the next line.
constexpr const char* kContinuation = "...";

// One long row of values, each a blank and (14:10); a line end is put before
// a value once the row's running count, 15 a value, has reached 950, so
// that no line holds more than 64 values. The broken line ends in " ...",
// so that Matlab reads the whole row as one row of the matrix; a line end
// alone would end the row there.
class LongRow {
 public:
  explicit LongRow(TextFile& file) : file_(file) {}
  void Put(double x) {
    if (count_ >= 950) {
      file_.Write(" ");
      file_.WriteLn(kContinuation);
      count_ = 0;
    }
    WriteBlankAndReal(file_, x, 14, 10);
    count_ += 15;
  }

 private:
  TextFile& file_;
  int count_ = 0;
};

// --- Closing ---------------------------------------------------------------

enum class Closing { kData, kPlot, kPlotWithSummary };

void Close(TextFile& file, Closing closing, const std::string& title, const std::string& ylabel) {
  if (!file.IsOpen()) return;
  // Every trace ends its matrix, so that Matlab reads the file; only the
  // one-column traces plot it at once.
  file.WriteLn("]");
  if (closing != Closing::kData) file.WriteLn("plot(x)");
  if (closing == Closing::kPlotWithSummary) {
    for (const char* line :
         {"z = sort(x)", "mean(x)", "std(x)", "%i = round(j * 0.025)", "%z(i)", "%i = round(j * 0.975)", "%z(i)"}) {
      file.WriteLn(line);
    }
  }
  file.WriteLn("title('" + title + "')");
  file.WriteLn("xlabel('iteration number')");
  file.WriteLn("ylabel('" + ylabel + "')");
  file.Close();
}

// --- Reading a trace back ------------------------------------------------------

void SkipBlanks(TextFile& file) {
  while (file.PeekChar() == ' ' || file.PeekChar() == '\t') file.ReadChar();
}

// The next character can begin a number (the closing text of a trace
// cannot).
bool AtNumber(const TextFile& file) {
  const int c = file.PeekChar();
  return c == '-' || c == '+' || c == '.' || (c >= 0 && std::isdigit(c) != 0);
}

// A word that can be a number as the traces write it (the closing text of a
// trace cannot).
bool AtNumberText(const std::string& word) {
  const char c = word.empty() ? '\0' : word.front();
  return c == '-' || c == '+' || c == '.' || std::isdigit(static_cast<unsigned char>(c)) != 0;
}

// Opens the trace and passes its opening (" x = [" or "x = [ ").
void OpenTrace(TextFile& file, const std::string& name) {
  file.Assign(name);
  file.Reset();
  for (int c = 0; c < 6 && !file.Eoln(); ++c) file.ReadChar();
}

// At most `lines` lines, each all the values on it; reading stops at the
// closing text or the end of the file.
std::vector<std::vector<double>> ReadTrace(const std::string& name, int lines) {
  TextFile file;
  OpenTrace(file, name);
  std::vector<std::vector<double>> rows;
  for (int t = 1; t <= lines; ++t) {
    SkipBlanks(file);
    if (!AtNumber(file)) break;
    std::vector<double>& row = rows.emplace_back();
    while (!file.Eoln()) {
      row.push_back(file.ReadReal());
      SkipBlanks(file);
    }
    file.SkipLine();
  }
  file.Close();
  return rows;
}

// At most `lines` rows of valuesPerLine values each, whatever the line
// breaks: a row may go on over several lines, each broken line ending in
// " ..." (the rest of such a line is not read); the rest of the line that
// completes a row (" ;") is passed. Reading stops at the closing text or the
// end of the file; an incomplete last row is left out.
std::vector<std::vector<double>> ReadWideTrace(const std::string& name, int lines, int valuesPerLine) {
  TextFile file;
  OpenTrace(file, name);
  std::vector<std::vector<double>> rows;
  std::vector<double> row;
  std::vector<std::string> words;
  bool closed = false;
  while (!closed && static_cast<int>(rows.size()) < lines && !file.Eof()) {
    const std::string text = file.ReadLine();
    platform::SplitWords(text, words);
    for (const std::string& word : words) {
      if (word == kContinuation) break;
      double value = 0;
      const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
      if (ec != std::errc() || end != word.data() + word.size() || !AtNumberText(word)) {
        closed = true;
        break;
      }
      row.push_back(value);
      if (static_cast<int>(row.size()) == valuesPerLine) {
        rows.push_back(row);
        row.clear();
        break;
      }
    }
  }
  file.Close();
  return rows;
}

// Every line to the .g file (" 1 " and its values), every step-th to the
// .m file; step 1 up to 1000 lines, else lines / 1000.
template <class WriteValues>
void WriteThinned(const std::string& name, int lines, const std::vector<std::vector<double>>& rows,
                  const WriteValues& writeValues, const char* rowEnd) {
  const int step = lines < 1001 ? 1 : lines / 1000;
  TextFile matlab(name + ".m");
  TextFile data(name + ".g");
  matlab.RewriteAtomically();
  data.RewriteAtomically();
  matlab.Write(" x = [");
  int counter = 0;
  for (const std::vector<double>& row : rows) {
    data.Write(" 1 ");
    writeValues(data, row, false);
    data.WriteLn();
    if (++counter == step) {
      counter = 0;
      writeValues(matlab, row, true);
      matlab.WriteLn(rowEnd);
    }
  }
  matlab.WriteLn("]");
  matlab.Close();
  data.Close();
}

}  // namespace

void OpenTraceFiles(bool randomEffects, bool bayesian, bool maxlike, TraceFiles& files, const std::string& project) {
  Create(files.Theta, project + "Theta.m", "x = [ ");
  if (randomEffects) {
    Create(files.RE, project + "RE.m", " x = [");
    Create(files.ADLL, "ADLL.m", " x = [");
    Create(files.ARRE, "ARRE.m", " x = [");
    Create(files.ARCovRe, "ARCovRe.m", " x = [");
    Create(files.ARE, "ARE.m", " x = [");
    Create(files.ACovRE, "ACovRE.m", " x = [");
    Create(files.SLRCovRE, "SLRCovRE.m", " x = [");
  }
  if (bayesian || maxlike) Create(files.ARPATH, "ARPATH.m", " x = [");
  if (bayesian) {
    Create(files.ARTheta, "ARTheta.m", " x = [");
    Create(files.ATheta, "ATheta.m", " x = [");
  }
}

void WriteTraceLines(int phaseCode, bool maxlike, int p, TraceFiles& files, const TraceAccumulators& accumulators,
                     bool bayesian, const rrarray& b, int n, const TPMatrix& Sigma, int k, bool randomEffects,
                     const TPVector& theta) {
  if (phaseCode >= 20 && phaseCode <= 29 && maxlike) {
    WriteVec(files.Theta, p, theta);
    if (randomEffects) WriteLowerTriangleRun(k, files.CovRE, Sigma);
  }
  if (phaseCode >= 30 && phaseCode <= 39) {
    WriteVec(files.Theta, p, theta);
    if (randomEffects) {
      LongRow row(files.RE);
      for (int i = 1; i <= n; ++i) {
        for (int j = 1; j <= k; ++j) row.Put(b[i][j]);
      }
      files.RE.WriteLn();
      if (bayesian) {
        WriteLowerTriangleRun(k, files.CovRE, Sigma);
        if (k > 1) {
          TPMatrix copy = Sigma;
          TPVector roots;
          TPMatrix vectors;
          int rotations = 0;
          JACOBI(k, copy, roots, vectors, rotations);
          double smallest = roots[1];
          for (int j = 2; j <= k; ++j) smallest = std::min(smallest, roots[j]);
          WriteRealLine(files.SLRCovRE, smallest);
        }
      }
    }
  }
  if (randomEffects) {
    WriteRealLine(files.ARRE, accumulators.AcceptRateSum);
    WriteRealLine(files.ADLL, accumulators.LogLikelihoodSum);
    WriteRealLine(files.ARCovRe, accumulators.CovarianceDraws);
  }
  if (files.ARPATH.IsOpen()) WriteRealLine(files.ARPATH, accumulators.PathAcceptances);
  WriteTwoRealsIf(bayesian, files.ARTheta, accumulators.RateUpdates, accumulators.ParameterAcceptances);
}

void FinishTraceFiles(TraceFiles& files) {
  Close(files.Theta, Closing::kData, "Trace plot of parameter estimates (rate and non-rate parameter)", "estimates");
  Close(files.RE, Closing::kData, "Trace plot of actor-dependent random effect(s)", "value of random effect(s)");
  Close(files.CovRE, Closing::kPlot, "Trace plot of covariance matrix of random effects", "value of (co)variance(s)");
  Close(files.ADLL, Closing::kPlotWithSummary,
        "Trace plot of augmented-data log-likelihood (up to proportionality constant)",
        "value of augmented-data log-likelihood");
  Close(files.ARPATH, Closing::kPlot, "Trace plot of acceptance rates of the M-H algorithm to sample paths",
        "value of acceptance rate");
  Close(files.ARRE, Closing::kPlot, "Trace plot of acceptance rates of the M-H algorithm to sample random effects",
        "value of acceptance rate");
  Close(files.ARCovRe, Closing::kPlot,
        "Trace plot of acceptance rates of the M-H algorithm to sample covariance matrices", "value of acceptance rate");
  Close(files.ARTheta, Closing::kData, "Trace plot of parameter acceptance rates (rate and non-rate parameter)",
        "acceptance rates");
  Close(files.ATheta, Closing::kData,
        "Trace plot of MCMC sample lag 1 autocorrelation: rate and non-rate parameter vector (acceptance rate, see "
        "file)",
        "value of MCMC sample lag 1 autocorrelations");
  Close(files.ARE, Closing::kData,
        "Trace plot of MCMC sample lag 1 autocorrelation: random effects (acceptance rate, see file)",
        "value of MCMC sample lag 1 autocorrelation");
  Close(files.ACovRE, Closing::kData,
        "Trace plot of MCMC sample lag 1 autocorrelation: covariance matrix of random effects (acceptance rate, see "
        "file)",
        "value of MCMC sample lag 1 autocorrelation");
  Close(files.SLRCovRE, Closing::kData,
        "Trace plot of smallest latent root of covariance matrix of actor-dependent random effect(s)",
        "value of smallest latent root");
}

void WriteTracePlots(bool bayesian, int lines, int actorValues, const std::string& project) {
  const std::string xlabel = "'iteration number'";
  if (bayesian) {
    ThinTraceFile(project, "Theta", lines, "'Trace plot of parameter estimates (rate and non-rate parameter)'", xlabel,
                  "'estimates'");
  }
  if (actorValues > 0) {
    ThinWideTraceFile(project, "RE", lines, actorValues, "'Trace plot of actor-dependent random effect(s)'", xlabel,
                      "'value of random effect(s)'");
  }
  if (bayesian && actorValues > 0) {
    ThinTraceFile(project, "CovRE", lines, "'Trace plot of covariance matrix of random effects'", xlabel,
                  "'value of (co)variance'");
  }
}

void ThinTraceFile(const std::string& project, const std::string& source, int lines, const std::string& title,
                   const std::string& xlabel, const std::string& ylabel) {
  const std::string name = project + source;
  const std::vector<std::vector<double>> rows = ReadTrace(name + ".m", lines);
  WriteThinned(
      name, lines, rows,
      [](TextFile& file, const std::vector<double>& row, bool) {
        for (double x : row) WriteBlankAndReal(file, x, 10, 10);
      },
      "");
  WriteGnuplotScript(name, title, ylabel, xlabel);
}

void ThinWideTraceFile(const std::string& project, const std::string& source, int lines, int valuesPerLine,
                       const std::string& title, const std::string& xlabel, const std::string& ylabel) {
  const std::string name = project + source;
  const std::vector<std::vector<double>> rows = ReadWideTrace(name + ".m", lines, valuesPerLine);
  WriteThinned(
      name, lines, rows,
      [](TextFile& file, const std::vector<double>& row, bool matlab) {
        // gnuplot takes a data line as it is, however long: a broken row
        // would plot its continuation as an iteration of its own.
        if (!matlab) {
          for (double x : row) WriteBlankAndReal(file, x, 14, 10);
          return;
        }
        LongRow long_row(file);
        for (double x : row) long_row.Put(x);
      },
      " ;");
  WriteGnuplotScript(name, title, ylabel, xlabel);
}

void WriteGnuplotScript(const std::string& name, const std::string& title, const std::string& ylabel,
                        const std::string& xlabel) {
  TextFile file(name + ".gnu");
  file.RewriteAtomically();
  file.WriteLn("#set terminal latex");
  file.WriteLn("#set output " + name + ".fig");
  file.WriteLn("set nokey");
  file.WriteLn("set nogrid");
  file.WriteLn("set noautoscale");
  file.WriteLn("#no zeroaxis");
  file.WriteLn("#set xrange [xmin: xmax]");
  file.WriteLn("#set yrange [0: ymax]");
  file.WriteLn("#set title " + title);
  file.WriteLn("set xlabel " + xlabel);
  file.WriteLn("set ylabel " + ylabel);
  file.WriteLn("#set xtics autofreq");
  file.WriteLn("#set ytics autofreq");
  file.WriteLn("#set format x \"%.1f\"");
  file.WriteLn("#set format y \"%.1f\"");
  file.WriteLn("plot '" + name + ".g' using 2 with lines");
  file.Close();
}

namespace {

// The posterior odds in a column of 12 after two blanks: six decimals while
// they fit, fewer for large odds, the exponent form beyond, so that no value
// runs into the column before it.
std::string OddsText(double probability) {
  constexpr int kWidth = 12;
  if (probability >= 1) return "  " + std::string(kWidth - 8, ' ') + "infinite";
  const double odds = probability / (1 - probability);
  for (int decimals = 6; decimals >= 0; --decimals) {
    const std::string text = FixedText(odds, kWidth, decimals);
    if (static_cast<int>(text.size()) <= kWidth) return "  " + text;
  }
  char text[32];
  std::snprintf(text, sizeof text, "%*.*e", kWidth, kWidth - 7, odds);
  return "  " + std::string(text);
}

}  // namespace

void EmpiricalBayesReport(bool randomEffects, TextFile& out, int n, const rrarray& probabilityErrors,
                          const rrarray& probabilities, const rrarray& estimateErrors, const rrarray& estimates,
                          int k) {
  if (!randomEffects) return;
  TextFile rehat("rehat.m");
  rehat.RewriteAtomically();
  rehat.Write(" x = [");
  out.WriteLn("@3");
  out.WriteLn("(Empirical) Bayes (EB) estimates of actor-dependent random effects");
  out.WriteLn("------------------------------------------------------------------");
  out.WriteLn();
  out.WriteLn("In turn: actor ID, EB, posterior probability <positive>, posterior odds <positive>, prediction "
              "<positive>.");
  out.WriteLn("Monte Carlo s.e. within parentheses.");
  out.WriteLn();
  for (int i = 1; i <= n; ++i) {
    out.Write(" " + IntText(i, 6));
    for (int j = 1; j <= k; ++j) {
      const double estimate = estimates[i][j];
      const double probability = probabilities[i][j];
      out.Write("  " + FixedText(estimate, 10, 6) + "  (" + FixedText(estimateErrors[i][j], 7, 6) + ")");
      out.Write(FixedText(probability, 10, 6) + "  (" + FixedText(probabilityErrors[i][j], 7, 6) + ")");
      out.Write(OddsText(probability));
      out.Write(probability > 0.5 ? "     yes  " : "      no  ");
      WriteBlankAndReal(rehat, estimate, 10, 10);
    }
    rehat.WriteLn();
    out.WriteLn();
    out.WriteLn();
  }
  out.WriteLn();
  out.WriteLn("Column average(s):");
  out.WriteLn();
  for (int j = 1; j <= k; ++j) {
    long double total = 0;
    for (int i = 1; i <= n; ++i) total += estimates[i][j];
    out.Write(FixedText(n > 0 ? static_cast<double>(total / n) : 0.0, 10, 6));
  }
  out.WriteLn();
  out.WriteLn();
  rehat.WriteLn("]");
  rehat.Close();
}

void MatlabFilesNote(bool maxlike, TextFile& log, bool randomEffects, bool bayesian, const std::string& project) {
  const bool any = maxlike || randomEffects || bayesian;
  if (any) {
    log.WriteLn();
    log.WriteLn("P L E A S E   N O T E: Tavro generated Matlab source files");
    log.WriteLn();
  }
  // The names are those of the files the run writes.
  if (maxlike) {
    if (randomEffects) {
      log.WriteLn("ADLL.m   trace plot: Augmented-Data Log-Likelihood (cannot be used in Likelihood Ratio test)");
    }
    log.WriteLn(project + "Theta.m   trace plot: estimates of fixed effects (parameter coordinates)");
  }
  if (randomEffects) {
    log.WriteLn(project + "RE.m   trace plot: actor-dependent random effects");
    log.WriteLn(project + "CovRE.m   trace plot: covariance matrix of actor-dependent random effects");
    if (bayesian) {
      log.WriteLn("SLRCovRE.m   trace plot: smallest latent root of covariance matrix of actor-dependent random "
                  "effects");
    }
  }
  if (any) {
    log.WriteLn("...as well as numerous files containing acceptance rates, autocorrelations (and so on) corresponding "
                "to subchains");
  }
  if (maxlike) {
    log.WriteLn();
    log.WriteLn("all stored in the current directory.");
    log.WriteLn();
  }
  log.WriteLn("End of file...");
}

}  // namespace malvexa
