#include "shell/session/program_runner.h"

#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace malvexa::shell {
namespace {

QStringList ToQt(const std::vector<std::string>& arguments) {
  QStringList list;
  for (const std::string& a : arguments) list << QString::fromStdString(a);
  return list;
}

}  // namespace

ProgramResult RunProcess(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& working_directory, const std::string& output_file) {
  QProcess process;
  process.setProgram(QString::fromStdString(program));
  process.setArguments(ToQt(arguments));
  if (!working_directory.empty()) process.setWorkingDirectory(QString::fromStdString(working_directory));
  // The program's output is its own (a console of its own in the original);
  // it reads the shell's standard input, so no pipe is left open.
  if (output_file.empty()) {
    process.setProcessChannelMode(QProcess::ForwardedChannels);
  } else {
    process.setStandardOutputFile(QString::fromStdString(output_file), QIODevice::Truncate);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  }
  process.setInputChannelMode(QProcess::ForwardedInputChannel);
  process.start();
  ProgramResult result;
  if (!process.waitForStarted(-1)) {
    result.message = CannotStartMessage(QFileInfo(QString::fromStdString(program)).fileName().toStdString(), program);
    return result;
  }
  process.waitForFinished(-1);
  result.exit_code = process.exitStatus() == QProcess::CrashExit ? ProgramResult::kCrashed : process.exitCode();
  return result;
}

ProgramResult ProcessRunner::Run(const std::string& program, const std::vector<std::string>& arguments,
                                  const std::string& working_directory) {
  return RunProcess(program, arguments, working_directory);
}

bool ProcessRunner::Start(const std::string& program, const std::vector<std::string>& arguments,
                          const std::string& working_directory) {
  return QProcess::startDetached(QString::fromStdString(program), ToQt(arguments),
                                 QString::fromStdString(working_directory));
}

std::string ProgramPath(const Directories& dirs, const std::string& name) { return dirs.progdir + name; }

bool ProgramExists(const Directories& dirs, const std::string& name) {
  QFileInfo info(QString::fromStdString(ProgramPath(dirs, name)));
  return info.isFile() && info.isExecutable();
}

std::string CannotStartMessage(const std::string& program, const std::string& path) {
  return "Cannot start " + program + " (" + path + ")";
}

}  // namespace malvexa::shell
