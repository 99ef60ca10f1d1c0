// Taking hold of a project and letting go of it: naming it and opening its
// report files, sizing and releasing its arrays, deriving the data summaries
// every later routine relies on, the actor components of structurally fixed
// pairs, and the fatal stop.
#pragma once

#include <string>
#include <vector>

#include "lib/project/model_specification.h"

namespace malvexa {

void OpenProject(ModelSpecification& spec, const std::string& name, TextFile& OutFile, TextFile& LogFile,
                 bool append_if_exists, bool new_analysis);
void AllocateProjectData(ModelSpecification& spec, int actors, int changing_variables,
                         int changing_dyadic_covariates, int waves);
// As above, but the dyadic covariate table holds only the project's own
// constant and changing dyadic covariates (their counts in the model record
// must be set), and when memory runs out the fatal stop names the array that
// could not be allocated, and error is set.
void AllocateProjectData(ModelSpecification& spec, int actors, int changing_variables,
                         int changing_dyadic_covariates, int waves, bool& error, TextFile& OutFile,
                         TextFile& LogFile);
// Safe to call again: a second call finds nothing to release.
void FreeProjectData(ModelSpecification& spec);
void PrepareData(ModelSpecification& spec, TextFile& OutFile);

// The fatal stop: the message into both report files, the project data
// released, one message to the user. It returns; the caller sets its error
// flag and unwinds.
void ErrorStop(ModelSpecification& spec, const std::string& message, TextFile& OutFile, TextFile& LogFile);

// The fatal stop for a file that is missing or cannot be read: the stop
// says what is wrong with the file, not with what it holds.
void FileErrorStop(ModelSpecification& spec, const std::string& message, TextFile& OutFile, TextFile& LogFile);

// The exit code of a program whose run ended in a fatal stop: 2 when a file
// could not be read, 1 when what the files hold cannot be used.
int FatalErrorExitCode();

// Components of actors linked by pairs that are not fixed in both directions
// at wave w; component[i] (1..n) and spec.ComponentLists receive them.
void StructuralComponents(ModelSpecification& spec, int& count, std::vector<int>& component, int w);

void ClampProportion(double& x);
struct DyadMoments {
  double mean = 0;
  double variance = 0;
};
// Number of mutual dyads when 2m + s ties lie in a dyads and each mutual dyad
// has weight e^x.
DyadMoments MutualDyadMoments(int dyads, int mutual, int asymmetric, double x);
double ReciprocityParameter(int dyads, int mutual, int asymmetric, int count, double x0);

// A fatal message as said of a file: "Error in <file>, line <line>: <message>"
// (without the line when line is 0). A message that names the file already
// is kept as it is.
std::string ErrorInFile(const std::string& file, int line, const std::string& message);

}  // namespace malvexa
