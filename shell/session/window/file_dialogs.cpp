#include "shell/session/window/file_dialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QStringList>

#include "platform/qt/window_user_interface.h"

namespace malvexa::shell {

QString QtFilter(const std::string& filter) {
  const QStringList parts = QString::fromStdString(filter).split(QLatin1Char('|'));
  QStringList filters;
  for (qsizetype k = 0; k + 1 < parts.size(); k += 2) {
    QStringList patterns = parts[k + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (QString& pattern : patterns) pattern = pattern.trimmed();
    filters << parts[k] + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
  }
  return filters.join(QStringLiteral(";;"));
}

QString DefaultSuffix(const std::string& default_extension) {
  QString suffix = QString::fromStdString(default_extension).section(QLatin1Char(';'), 0, 0).trimmed();
  while (suffix.startsWith(QLatin1Char('*')) || suffix.startsWith(QLatin1Char('.'))) suffix.remove(0, 1);
  return suffix;
}

std::optional<std::string> DialogFileChooser::OpenFileName(const FileDialogOptions& options) {
  return Run(options, false);
}

std::optional<std::string> DialogFileChooser::SaveFileName(const FileDialogOptions& options) {
  return Run(options, true);
}

std::optional<std::string> DialogFileChooser::Run(const FileDialogOptions& options, bool save) {
  if (UnattendedPlatform()) return std::nullopt;
  QFileDialog dialog(parent_ && parent_->isEnabled() ? parent_ : nullptr, QString::fromStdString(options.caption), QString::fromStdString(options.directory),
                     QtFilter(options.filter));
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(save || !options.must_exist ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  dialog.setDefaultSuffix(DefaultSuffix(options.default_extension));
  dialog.setOption(QFileDialog::DontConfirmOverwrite, !options.confirm_overwrite);
  if (!options.file_name.empty()) dialog.selectFile(QString::fromStdString(options.file_name));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return QDir::toNativeSeparators(dialog.selectedFiles().front()).toStdString();
}

}  // namespace malvexa::shell
