// The Tavro project's simulation specification (project name + ".si") as
// the simulation settings dialog shows it: the statistics a simulation can
// produce with their inclusion flags, the default number of simulations and
// whether the statistics of the model parameters are included. Read from
// and written back into the file that tavro01 and tavro04 write, then
// tavro04 makes the project consistent again.
#pragma once

#include <string>
#include <vector>

#include "shell/session/program_runner.h"
#include "shell/session/settings.h"

namespace malvexa::shell {

struct SimulationStatistic {
  std::string label;
  bool included = false;
};

struct TavroSimulationSpecification {
  std::vector<SimulationStatistic> statistics;
  int simulations = 0;  // default number of simulations for straight simulation
  bool include_parameter_statistics = false;

  bool operator==(const TavroSimulationSpecification&) const = default;
};

inline bool operator==(const SimulationStatistic& a, const SimulationStatistic& b) {
  return a.label == b.label && a.included == b.included;
}

// The lines before the statistics, copied unchanged when the file is
// rewritten.
inline constexpr int kSimulationHeaderLines = 10;

// project + ".si" in the current directory, found whatever the case of its
// extension (tavro01 writes ".SI").
std::string SimulationSpecificationFile(const std::string& project);

// Reads the file into spec, which receives what was read before a failure:
// a missing file throws platform::IoError (nothing read), a default-number
// line that does not begin with an integer throws ConversionError after the
// statistics were read.
void ReadTavroSimulationSpecification(const std::string& project, TavroSimulationSpecification& spec);

// Rewrites the file: its first ten lines as they are, then spec. The new
// file is written completely to "~" + project + ".si" and then put in the
// old one's place in one step, under the old one's name; when anything
// fails the old file stays whole and platform::IoError or ShellError is
// thrown.
void WriteTavroSimulationSpecification(const std::string& project, const TavroSimulationSpecification& spec);

// Rewrites the file, holding the project (ShellError when a program holds
// it: nothing is written), and runs tavro04 on the project in the data
// directory; the caller tells its result. A program that cannot be started
// gives ProgramResult::kCannotStart with the runner's message.
ProgramResult SaveTavroSimulationSpecification(const std::string& project, const TavroSimulationSpecification& spec,
                                               const Directories& dirs, ProgramRunner& runner);

}  // namespace malvexa::shell
