// The Run buttons of the pages whose programs are not part of the suite:
// the blockmodelling program mopral, the dyadic model program q7, the
// structural-zero programs xw_sim and xw_enum, the ultrametric-tree program
// tuskel, the network program VarKel and the Java program Drix. Each writes
// the program's input files from the applied session, starts the program
// from the program directory and shows its report on the Results page.
//
// A program that is missing or cannot be started is told ("Cannot start
// <program> (<path>)") after its input files were written; the previous
// output and the model of the last run are then left as they were, and no
// earlier report is shown as this run's result.
#pragma once

#include "shell/models/run_sequence.h"
#include "shell/session/window/shell_window.h"

namespace malvexa::shell {

// Mopral page: needs the page's network; mopral with the project name.
ProgramResult BRun_MOPRALClick(ShellWindow& window, RunHost& host);
// Q7 page: needs a digraph in group 1; the design file and the input file,
// q7 with the project name; its report loaded when it wrote one.
ProgramResult BRun_Q7Click(ShellWindow& window, RunHost& host);
// Varkel page: needs a network; "varkel.dat" in the program directory,
// VarKel run there, its "varkel.out" added to the project's report.
ProgramResult BRunVARKELClick(ShellWindow& window, RunHost& host);
// Tuskel page: needs the page's network; tuskel with the input file's name.
ProgramResult SRunButtonClick(ShellWindow& window, RunHost& host);
// XW page: needs the data file (and the structural zeros in graph mode 4);
// xw_sim, or xw_enum when the page enumerates, with the project name.
ProgramResult BRun_XWClick(ShellWindow& window, RunHost& host);
// Drix page: the input files, then Drix.jar on the Java launcher when
// Drix.jar and drix.dll are in the program directory; a warning names the
// file that is missing. Nothing is shown on the Results page.
ProgramResult BRun_DrixClick(ShellWindow& window, RunHost& host);

// The Java launcher that runs Drix.jar, found on the search path.
inline constexpr const char* kJavaLauncher = "java";

}  // namespace malvexa::shell
