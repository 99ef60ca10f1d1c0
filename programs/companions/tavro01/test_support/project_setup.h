// What the tests of the model programs share to set up a project: the reset
// of the library's and the model core's state between runs, example projects
// initialised by tavro01 in-process and edited through the project's own
// reader and writers. Each program passes the reset of its own globals too.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "lib/model/model_core_globals.h"
#include "lib/model/model_workspace.h"
#include "lib/model/revise_definition.h"
#include "lib/project/data_arrays.h"
#include "lib/project/generator_slots.h"
#include "lib/project/model_definition.h"
#include "lib/project/project_files.h"
#include "lib/project/simulation_specification.h"
#include "platform/command_line.h"
#include "platform/test_support/program_runs.h"
#include "platform/test_support/text_lines.h"
#include "programs/companions/tavro01/run.h"

namespace malvexa::testing {

// A program's reset of everything a fresh run of it starts with.
using ProgramStateReset = void (*)();

// The state of the library and the model core that every program starts
// with; a program's own globals are reset beside it.
inline void ResetLibraryState() {
  DataArrays.reset();
  ProjectGlobals.reset();
  ModelCore.reset();
  Generators().reset();
}

inline bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Initialises project `name` from its raw files in the current directory
// with tavro01, run in-process; the command line is `program`'s again after.
inline void RunTavro01(const std::string& name, const char* program) {
  const char* argv[] = {"tavro01", name.c_str()};
  platform::SetCommandLine(2, argv);
  RunProjectInitialisation();
  const char* own[] = {program};
  platform::SetCommandLine(1, own);
}

// Copies an example's raw files and initialises the project with tavro01.
inline void InitialiseExample(const std::string& name, const char* program, ProgramStateReset reset) {
  CopyExample(name);
  reset();
  RunTavro01(name, program);
  reset();
}

// Reads the project, brings its definition into the form in which the
// model programs write it back (as tavro04 does), lets edit change the record
// and writes the model definition and simulation specification again.
inline void EditProject(const std::string& name, const std::function<void(ModelSpecification&)>& edit,
                        ProgramStateReset reset) {
  reset();
  auto spec = std::make_unique<ModelSpecification>();
  TextFile out;
  TextFile log;
  bool error = false;
  AttachProject(*spec, name, error, out, log, true, false);
  ASSERT_FALSE(error) << ReadWholeFile(name + ".out");
  // A first revision that repairs values stops there; the second completes.
  ReviseDefinition(*spec, error, out, log);
  ReviseDefinition(*spec, error, out, log);
  ASSERT_FALSE(error) << ReadWholeFile(name + ".out");
  edit(*spec);
  WriteModelDefinition(*spec, log);
  WriteSimulationSpecification(*spec, log);
  FreeModel(*spec);
  out.Close();
  log.Close();
  reset();
}

}  // namespace malvexa::testing
