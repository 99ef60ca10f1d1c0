// tavro07 <project>: estimates a project's model in a window that shows the
// progress and offers to stop or steer the estimation.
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
#include "programs/estimation/estimation_job.h"
#include "programs/estimation/window/estimation_form.h"

int main(int argc, char** argv) {
  // Without a display, or with one that cannot be opened, the program still
  // runs, unattended, on Qt's offscreen platform.
  malvexa::ChooseWindowPlatform();
  // A first SIGINT or SIGTERM stops the run as the Stop button does: it
  // ends at its next safe point with the report of what was done, and the
  // program then ends by that signal (exit code 130, 143). A second one ends
  // it at once. Either way no temporary file of a report or trace file is
  // left behind.
  malvexa::platform::StopAtSafePointOnFirstInterrupt();
  malvexa::QuietRuntimeDirectoryNote();
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("tavro07"));
  if (const std::string display = malvexa::UnopenedDisplay(); !display.empty()) {
    std::cerr << "tavro07: the display " << display << " cannot be opened; the program runs without windows."
              << std::endl;
  }
  // After Qt has taken its own options out, the first argument is the project.
  malvexa::platform::SetCommandLine(argc, argv);
  // One program at a time writes a project, and a definition that the user
  // marked read-only is not replaced: said before anything is estimated.
  {
    std::string refusal;
    std::string notice;
    if (!malvexa::platform::BeginProjectRun(malvexa::ProjectNameOrDefault(), {".MO"}, refusal, &notice)) {
      std::cerr << "tavro07: " << refusal << std::endl;
      return 2;
    }
    if (!notice.empty()) std::cerr << "tavro07: warning: " << notice << std::endl;
  }

  const bool unattended = malvexa::UnattendedPlatform();
  malvexa::WindowUserInterface user_interface(unattended);
  malvexa::platform::InstallUserInterface(&user_interface);
  int exit_code = 0;
  {
    malvexa::TEstForm form(
        malvexa::GetProjectName(),
        [](const std::string& project_name, malvexa::EstimationWindow& window) {
          const malvexa::EstimationJobResult result = malvexa::RunEstimationJob(project_name, window);
          for (const std::string& line : result.notices) std::cerr << "tavro07: " << line << std::endl;
          return result.end;
        },
        unattended);
    form.show();
    QApplication::exec();
    try {
      if (const std::exception_ptr failure = form.JobFailure()) std::rethrow_exception(failure);
      exit_code = malvexa::ExitCodeOf(form.JobEnd());
      // A project file that could not be read has a code of its own.
      if (exit_code == 1 && malvexa::ProjectGlobals.FatalErrorOccurred) exit_code = malvexa::FatalErrorExitCode();
    } catch (const malvexa::platform::IoError& e) {
      user_interface.ShowMessage(std::string("tavro07: ") + e.what());
      exit_code = 2;
    } catch (const std::exception& e) {
      user_interface.ShowMessage(std::string("tavro07: ") + e.what());
      exit_code = 3;
    } catch (...) {
      user_interface.ShowMessage("tavro07: unknown error");
      exit_code = 3;
    }
  }
  malvexa::platform::InstallUserInterface(nullptr);
  malvexa::platform::ReleaseProject();
  malvexa::platform::EndByInterruptSignal();
  return exit_code;
}
