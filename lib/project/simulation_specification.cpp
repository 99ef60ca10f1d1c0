#include "lib/project/simulation_specification.h"

#include <algorithm>

#include "lib/project/definition_reader.h"
#include "lib/project/model_definition.h"
#include "lib/project/parameter_tables.h"
#include "lib/project/project_attach.h"
#include "lib/project/report_files.h"
#include "lib/project/statistic_names.h"

namespace malvexa {

namespace {

// Statistics that are reported whatever the flags say: the network's period
// statistics, and for the behaviour variables their period statistics and
// the one after them. Counted once per reading, not once per statistic.
struct AlwaysSelectedWhenRead {
  AlwaysSelectedWhenRead() = default;  // for a file without statistics: nothing is counted
  explicit AlwaysSelectedWhenRead(const ModelSpecification& spec)
      : M(spec.NumberOfWaves),
        S(NetworkStatisticsCount(spec)),
        behavior_periods(spec.BehaviorVariables * (spec.NumberOfWaves - 1)) {}
  bool operator()(int i) const {
    return i <= M || (i > S && i <= S + behavior_periods) || i == S + behavior_periods + 1;
  }
  int M = 0;
  int S = 0;
  int behavior_periods = 0;
};

}  // namespace

void WriteSimulationSpecification(ModelSpecification& spec, TextFile& LogFile) {
  const std::string& P = spec.ProjectName;
  const int M = spec.NumberOfWaves;
  const int B = spec.BehaviorVariables;
  const int S = NetworkStatisticsCount(spec);
  LogFile.Write("Write definition file ").Write(P).WriteLn(".SI .");
  StatisticNames(spec);
  StatisticSelectionFlags selected{};
  SelectionFlags(spec, selected);
  // Forced statistics are set only where the table has them: with one
  // observation these indices can lie past its end.
  const auto force = [&](int k) {
    if (k >= 1 && k <= ccmax) selected[k] = true;
  };
  for (int k = 1; k <= M; ++k) force(k);
  for (int k = S + 1; k <= S + B * (M - 1); ++k) force(k);
  for (int k = 0; k < B; ++k) force(S + BehaviorRateEffectCount(spec) * B + 22 * k + 1);

  const int T = std::min(TotalStatisticsCount(spec), ccmax);
  // A specification that the user changed since the run read it is kept, as
  // a model definition is: this run's is written beside it.
  TextFile f(TargetUnlessEdited(P + ".SI", "simulation specification", ProjectGlobals.SimulationRead,
                                ProjectGlobals.SimulationAsRead, ProjectGlobals.SimulationWrittenAside));
  if (!ProjectGlobals.SimulationWrittenAside.empty()) LogFile.WriteLn(ProjectGlobals.SimulationWrittenAside);
  ProjectGlobals.SimulationRead = false;
  f.RewriteAtomically();
  WriteDefinitionFileHeader(f, "simulation specification file " + P + ".SI");
  f.WriteLn("@1 [statistics that can be generated]");
  f.Write(IntToText(T)).WriteLn(" [number of these statistics :]");
  f.WriteLn("[each statistic is given in two rows]");
  f.WriteLn("[first row contains label of the statistic,]");
  f.WriteLn("[second row contains flag for inclusion]");
  for (int k = 1; k <= T; ++k) {
    f.WriteLn(spec.StatisticLabels[k]);
    f.WriteLn(selected[k] ? "1" : "0");
  }
  f.WriteLn();
  f.WriteLn("@2 [options : ]");
  f.Write(IntToText(spec.NumberOfSimulations)).WriteLn("   [Default number of simulations for straight simulation]");
  // 0 on this line keeps the inclusion flags of the statistics listed
  // earlier in this file. The shell reads and writes the line as it stands.
  f.WriteLn(std::string(spec.IncludeParameterStatistics ? "1" : "0") +
            "   [include statistics for model parameters; 1=yes, 0=as listed above]");
  f.Close();
}

void ReadSimulationSpecification(ModelSpecification& spec, bool& error, TextFile& OutFile, TextFile& LogFile) {
  const std::string name = spec.ProjectName + ".SI";
  TextFile file(name);
  ReadContext c{spec, error, OutFile, LogFile, file, name, "simulation specification file"};
  // The file is opened without a look first; only a failed open asks
  // whether it is there, to tell a missing file from an unreadable one.
  try {
    file.Reset();
  } catch (const platform::IoError&) {
    if (platform::FileExists(name)) throw;
    LogFile.WriteLn("File " + name + " in TAVRO 2 format is not found.");
    c.FileFatal("No file specifying statistics for simulation.");
    return;
  }
  file.SetIoChecks(false);
  if (!c.ExpectSection(1, "@1 (statistics).")) return;
  DefinitionReader r(file);
  const int count = r.Int();
  r.Skip(3);
  const std::string statistics_section = "Error in reading statistics specification (section @1. of " + name + " file).";
  if (!c.GroupRead(statistics_section)) return;
  if (!c.CountFits(count, 0, "@1", "statistics")) return;
  int selected = 0;
  const AlwaysSelectedWhenRead always_selected = count > 0 ? AlwaysSelectedWhenRead(spec) : AlwaysSelectedWhenRead();
  for (int i = 1; i <= count; ++i) {
    r.TextInto(spec.StatisticLabels[i], kEffectLabelLength);
    const int flag = r.Int();
    if ((flag == 1 || always_selected(i)) && selected < pmax) {
      spec.StatisticsList[++selected] = static_cast<uint16_t>(i);
    }
  }
  if (!c.GroupRead(statistics_section)) return;
  spec.NumberOfStatistics = selected;
  for (int k = selected + 1; k <= pmax; ++k) spec.StatisticsList[k] = 0;

  if (!c.ExpectSection(2, "@2 (options).")) return;
  spec.NumberOfSimulations = r.Int();
  const int include = r.Int();
  if (!c.GroupRead("Error in reading simulation options (section @2. of " + name + " file).")) return;
  if (spec.NumberOfSimulations < 0) spec.NumberOfSimulations = 10;
  spec.IncludeParameterStatistics = include >= 1;
  file.Close();
  ProjectGlobals.SimulationRead =
      platform::ReadFileBytes(file.name(), ProjectGlobals.SimulationAsRead) == platform::kIoOk;
  LogFile.WriteLn("File " + name + " was read.");
}

}  // namespace malvexa
