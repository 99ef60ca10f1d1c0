// Another process that holds a project's lock, as a model program started
// from a script beside the shell would: flock(1) on the lock file, for as
// long as this object lives.
#pragma once

#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

namespace malvexa::shell::testing {

class OtherProgramHolds {
 public:
  // lock_file: "~<project>.lock" beside the project's files.
  explicit OtherProgramHolds(const std::string& lock_file) {
    const QString flock = QStandardPaths::findExecutable(QStringLiteral("flock"));
    if (flock.isEmpty()) return;
    const std::string ready = lock_file + ".ready";
    // flock holds the lock itself (-o: its command does not inherit it), so
    // that the lock ends with it; the command ends when flock has ended, or
    // after a minute.
    process_.start(flock, {QStringLiteral("-o"), QString::fromStdString(lock_file), QStringLiteral("-c"),
                           QStringLiteral("touch '%1'; n=0; while kill -0 $PPID 2>/dev/null && [ $n -lt 600 ]; do "
                                          "sleep 0.1; n=$((n+1)); done")
                               .arg(QString::fromStdString(ready))});
    if (!process_.waitForStarted(-1)) return;
    for (int k = 0; k < 500 && !std::filesystem::exists(ready); ++k) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    holding_ = std::filesystem::remove(ready);
  }
  ~OtherProgramHolds() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.kill();
    process_.waitForFinished(-1);
  }
  OtherProgramHolds(const OtherProgramHolds&) = delete;
  OtherProgramHolds& operator=(const OtherProgramHolds&) = delete;

  bool holding() const { return holding_; }

 private:
  QProcess process_;
  bool holding_ = false;
};

}  // namespace malvexa::shell::testing
