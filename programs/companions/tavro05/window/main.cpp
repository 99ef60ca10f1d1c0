// tavro05 <project>: simulates a project's model many times in a window that
// shows the progress and offers to interrupt the runs.
#include <QApplication>

#include <exception>
#include <iostream>
#include <string>

#include "lib/project/model_specification.h"
#include "lib/project/project_attach.h"
#include "lib/project/report_files.h"
#include "platform/command_line.h"
#include "platform/interrupt_cleanup.h"
#include "platform/project_lock.h"
#include "platform/qt/window_user_interface.h"
#include "platform/text_file.h"
#include "platform/user_interface.h"
#include "programs/companions/tavro05/simulation_window.h"
#include "programs/companions/tavro05/window/simulation_form.h"

int main(int argc, char** argv) {
  // A run stopped by SIGINT or SIGTERM leaves no temporary file of its
  // rewrites behind; it still ends by the signal (exit code 130, 143).
  malvexa::platform::RemoveTemporaryFilesOnInterrupt("tavro05");
  // Without a display, or with one that cannot be opened, the program still
  // runs, unattended, on Qt's offscreen platform.
  malvexa::ChooseWindowPlatform();
  malvexa::QuietRuntimeDirectoryNote();
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("tavro05"));
  if (const std::string display = malvexa::UnopenedDisplay(); !display.empty()) {
    std::cerr << "tavro05: the display " << display << " cannot be opened; the program runs without windows."
              << std::endl;
  }
  // After Qt has taken its own options out, the first argument is the project.
  malvexa::platform::SetCommandLine(argc, argv);
  // One program at a time writes a project's files.
  {
    std::string refusal;
    std::string notice;
    if (!malvexa::platform::BeginProjectRun(malvexa::ProjectNameOrDefault(), {}, refusal, &notice)) {
      std::cerr << "tavro05: " << refusal << std::endl;
      return 2;
    }
    if (!notice.empty()) std::cerr << "tavro05: warning: " << notice << std::endl;
  }

  malvexa::WindowUserInterface user_interface(malvexa::UnattendedPlatform());
  malvexa::platform::InstallUserInterface(&user_interface);
  int exit_code = 0;
  bool simulated = false;
  {
    malvexa::TSimForm form(malvexa::GetProjectName());
    form.show();
    QApplication::exec();
    simulated = form.JobSimulated();
    try {
      if (const std::exception_ptr failure = form.JobFailure()) std::rethrow_exception(failure);
    } catch (const malvexa::platform::IoError& e) {
      user_interface.ShowMessage(std::string("tavro05: ") + e.what());
      exit_code = 2;
    } catch (const std::exception& e) {
      user_interface.ShowMessage(std::string("tavro05: ") + e.what());
      exit_code = 3;
    } catch (...) {
      user_interface.ShowMessage("tavro05: unknown error");
      exit_code = 3;
    }
  }
  malvexa::platform::InstallUserInterface(nullptr);
  malvexa::platform::ReleaseProject();
  if (exit_code != 0) return exit_code;
  // A fatal error or a refused model was reported in the report files; the
  // exit code lets a script or the shell tell it from a success, and a file
  // that could not be read from what the files hold.
  if (malvexa::ProjectGlobals.FatalErrorOccurred) return malvexa::FatalErrorExitCode();
  if (!simulated) {
    const std::string project = malvexa::GetProjectName();
    if (!malvexa::Simulation.RunError.empty()) {
      std::cerr << "tavro05: the simulations of project " << project
                << " ended in an error and gave no results: " << malvexa::Simulation.RunError << " See " << project
                << ".out." << std::endl;
    } else {
      std::cerr << "tavro05: nothing was simulated: the model of project " << project << " was refused; see "
                << project << ".out." << std::endl;
    }
    return 1;
  }
  return 0;
}
