// The files that maximum-likelihood and Bayesian estimation leave in the
// current directory for plotting: Matlab traces of the sampled quantities
// (opened before the estimation, one line per sampling run, closed with
// their plot commands), the thinned main traces with their gnuplot data and
// command files, the empirical Bayes estimates of the random coefficients
// (report and rehat.m), and the note in the log that lists the files.
//
// Every Matlab and gnuplot file is replaced in one step when it is closed,
// so an earlier run's file stays whole until the new one is complete.
#pragma once

#include <string>

#include "lib/project/matrix_types.h"
#include "platform/text_file.h"

namespace malvexa {

// The trace files of a run; <project> is the project name.
struct TraceFiles {
  platform::TextFile Theta;     // <project>Theta.m: parameter vector
  platform::TextFile RE;        // <project>RE.m: random coefficients
  platform::TextFile CovRE;     // <project>CovRE.m: their covariance (opened by the random-part report)
  platform::TextFile ADLL;      // augmented-data log-likelihood
  platform::TextFile ARPATH;    // acceptance of the chain steps
  platform::TextFile ARRE;      // acceptance of the random-coefficient updates
  platform::TextFile ARCovRe;   // draws of the covariance matrix
  platform::TextFile ARTheta;   // rate updates and parameter acceptances
  platform::TextFile ATheta;    // lag 1 autocorrelations of the parameter samples
  platform::TextFile ARE;       // ... of the random-coefficient samples
  platform::TextFile ACovRE;    // ... of the covariance samples
  platform::TextFile SLRCovRE;  // smallest latent root of the covariance matrix
};

// The sampler's accumulators that the trace lines carry, averaged over the
// sampling cycles of one run.
struct TraceAccumulators {
  double AcceptRateSum = 0;          // acceptance rates of the random-coefficient updates
  double LogLikelihoodSum = 0;       // complete-data log-likelihood found by those updates
  double PathAcceptances = 0;        // accepted chain steps (the accumulator after LogLikelihoodSum)
  double CovarianceDraws = 0;        // updates of the covariance matrix
  double RateUpdates = 0;            // rate updates (the first after CovarianceDraws)
  double ParameterAcceptances = 0;   // accepted parameter updates (the second after it)
};

// Creates the trace files of the estimation and writes their openings:
// <project>Theta.m always; ARPATH.m with Bayesian estimation or maximum
// likelihood; ARTheta.m and ATheta.m with Bayesian estimation; <project>RE.m,
// ADLL.m, ARRE.m, ARCovRe.m, ARE.m, ACovRE.m and SLRCovRE.m with random
// coefficients.
void OpenTraceFiles(bool randomEffects, bool bayesian, bool maxlike, TraceFiles& files, const std::string& project);

// The lines of one sampling run: the parameter vector (phase codes 20..29
// with maximum likelihood, and 30..39), the random coefficients b (n x k)
// and Sigma (k x k) as their phase and flags call for, and the accumulators.
// The n x k coefficients are one row of <project>RE.m, broken after every
// 64 values with " ..." at the end of the broken line.
void WriteTraceLines(int phaseCode, bool maxlike, int p, TraceFiles& files, const TraceAccumulators& accumulators,
                     bool bayesian, const rrarray& b, int n, const TPMatrix& Sigma, int k, bool randomEffects,
                     const TPVector& theta);

// Completes every open trace file with its closing bracket, plot commands,
// title and labels, and closes it.
void FinishTraceFiles(TraceFiles& files);

// At the end of a Bayesian run: the main traces thinned to at most 1000
// lines with their gnuplot files (parameters; with actorValues = n x k > 0
// also the random coefficients and their covariance).
void WriteTracePlots(bool bayesian, int lines, int actorValues, const std::string& project);

// Rereads <project><source>.m (at most `lines` lines of values after its
// 6-character opening; a shorter trace is taken as it is), writes every line
// to <project><source>.g for gnuplot, keeps every step-th line in the .m file
// (step 1 up to 1000 lines, else lines / 1000) and writes the gnuplot script.
void ThinTraceFile(const std::string& project, const std::string& source, int lines, const std::string& title,
                   const std::string& xlabel, const std::string& ylabel);

// The same for a trace of valuesPerLine values a line, which the source may
// break over several lines. In the .m file a row longer than 64 values is
// broken the same way, each broken line ending in " ..." so that it stays
// one row; the .g file has each row on one line.
void ThinWideTraceFile(const std::string& project, const std::string& source, int lines, int valuesPerLine,
                       const std::string& title, const std::string& xlabel, const std::string& ylabel);

// name + ".gnu": plots column 2 of name + ".g".
void WriteGnuplotScript(const std::string& name, const std::string& title, const std::string& ylabel,
                        const std::string& xlabel);

// The empirical Bayes estimates of the random coefficients (n x k) with
// their posterior probabilities of being positive, each with its Monte Carlo
// standard error, in the output file and as rehat.m; nothing without random
// coefficients. The caller then rewrites RE.in with the estimates.
void EmpiricalBayesReport(bool randomEffects, platform::TextFile& out, int n, const rrarray& probabilityErrors,
                          const rrarray& probabilities, const rrarray& estimateErrors, const rrarray& estimates,
                          int k);

// The note at the end of the log that lists the Matlab files of the run.
void MatlabFilesNote(bool maxlike, platform::TextFile& log, bool randomEffects, bool bayesian,
                     const std::string& project);

}  // namespace malvexa
