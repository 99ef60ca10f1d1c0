// The estimation's start files, read as a run reads them: the prior
// matrices (PriorTheta.in, PriorSigma.in) and the random coefficients' start
// values (RE.in) by the coefficients' start-up, the parameters' start values
// (FEE.dat) and the proposals' covariance matrix (CovTheta.dat) by the
// sampler's. The input is a bundle of these files (see SplitBundle; the text
// before the first "#file" line is FEE.dat). A file "orders", when given,
// holds the number of parameters, of random coefficients and of actors.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>

#include "fuzz/fuzz_support.h"
#include "lib/project/matrices.h"
#include "lib/project/project_attach.h"
#include "platform/text_file.h"
#include "programs/estimation/bayes/mcmc_sampler.h"
#include "programs/estimation/bayes/priors.h"
#include "programs/estimation/bayes/random_coefficient_files.h"
#include "programs/estimation/sampling/sampling_cycle.h"

namespace {

using namespace malvexa;

struct Orders {
  int parameters = 4;
  int coefficients = 2;
  int actors = 5;
};

// The orders a run could have: at least one parameter and coefficient, at
// most as many as a model holds, and a few actors more than coefficients.
Orders ReadOrders(const fuzzing::FileSet& files) {
  Orders orders;
  const auto given = files.find("orders");
  if (given == files.end()) return orders;
  std::istringstream in(given->second);
  long long p = orders.parameters;
  long long k = orders.coefficients;
  long long n = orders.actors;
  in >> p >> k >> n;
  orders.parameters = static_cast<int>(std::clamp<long long>(p, 1, pmax));
  orders.coefficients = static_cast<int>(std::clamp<long long>(k, 1, orders.parameters));
  orders.actors = static_cast<int>(std::clamp<long long>(n, 2, 100));
  return orders;
}

// A start value table without RE.in: fixed values, so that an input reads
// the same every time.
void FixedRows(int n, int k, rrarray& b) {
  AllocDMat(b, n, k);
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= k; ++j) b[i][j] = ((i * 7 + j * 3) % 11 - 5) / 3.0;
  }
}

// A step that failed must say why, never fail silently.
void RequireReason(bool error, const std::string& message) {
  if (error && message.empty() && ProjectGlobals.LastErrorMessage.empty()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace malvexa;
  static const std::set<std::string> kStartFiles = {kPriorThetaFile, kPriorSigmaFile, kRandomEffectsFileName,
                                                    kFeeFileName, kCovThetaFileName, "orders"};
  fuzzing::FileSet files;
  for (auto& [name, text] : fuzzing::SplitBundle(data, size, kFeeFileName)) {
    if (kStartFiles.contains(name)) files[name] = std::move(text);
  }
  const Orders orders = ReadOrders(files);
  files.erase("orders");
  fuzzing::ReplaceScratchFiles(files);
  fuzzing::ResetProgramState();
  BayesSampler.reset();
  {
    ModelSpecification& spec = RecordMadeAnew();
    spec.ProjectName = fuzzing::kProject;
    TextFile OutFile(std::string(fuzzing::kProject) + ".out");
    TextFile LogFile(std::string(fuzzing::kProject) + ".log");
    try {
      OutFile.Rewrite();
      LogFile.Rewrite();
      const int p = orders.parameters;
      const int k = orders.coefficients;
      const int n = orders.actors;

      // The coefficients' start-up of a Bayesian run: both priors, then RE.in.
      std::string message;
      double shape = 0;
      double rate = 0;
      TPMatrix precision;
      int df = 0;
      TPMatrix inverseScale;
      RandomEffectsServices services;
      services.ThetaPrior = [&](TextFile& report, bool& failed) {
        ThetaPrior(shape, rate, p, report, precision, failed, message);
      };
      services.SigmaPrior = [&](TextFile& report, bool& failed) {
        SigmaPrior(df, k, inverseScale, report, failed, message);
      };
      services.DrawStandardNormalRows = FixedRows;
      services.SampleCovariance = [](int rows, int columns, const rrarray& table, TPMatrix& covariance) {
        SampleCovariance(rows, columns, table, false, covariance);
      };
      services.ActorNormalLogDensities = [](R_Ar& out, int rows, int columns, const TPMatrix& m,
                                            const rrarray& table) { ActorNormalLogDensities(out, rows, columns, m, table); };
      RandomEffectsStart start;
      bool done = false;
      bool error = false;
      InitialiseRandomEffects(spec, done, true, true, n, k, services, start, OutFile, error, OutFile, LogFile);
      RequireReason(error, message);

      // The sampler's start: FEE.dat and CovTheta.dat, whatever became of
      // the files before.
      ProjectGlobals.FatalErrorOccurred = false;
      ProjectGlobals.LastErrorMessage.clear();
      TPVector theta;
      InitialiseSamplerState(spec, theta, p, error, OutFile, LogFile);
      RequireReason(error, "");
    } catch (const platform::IoError&) {
      // A read failure ends the program with its message: a normal outcome.
    }
    FreeProjectData(spec);
  }
  BayesSampler.reset();
  fuzzing::ResetProgramState();
  return 0;
}
