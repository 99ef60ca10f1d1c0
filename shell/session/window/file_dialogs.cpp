/*
 * Turns a set of FileDialogOptions into a Qt file dialog, runs it modally and hands back the
 * chosen path with the platform's separators. Both public calls go through Run, which differs for
 * them in one flag, save. MakeFileDialog does the translation with QtFilter and DefaultSuffix and
 * adds an event filter that recentres the dialog over its window. Nothing chosen, for whatever
 * reason, comes back as an empty optional.
 */
#include "shell/session/window/file_dialogs.h"

#include <QDir>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QStringList>

#include "platform/qt/window_user_interface.h"

namespace malvexa::shell {

// The parts are read in pairs of name and patterns; a last part without a partner is dropped. An
// empty filter splits into one empty part, so the result is empty too.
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
  // For "*.sns;*.dat" the first section is "*.sns"; the loop below then strips "*" and "." and
  // leaves "sns".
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

namespace {

// Qt's own file dialog settles its size only after it is placed, and so
// ends off the middle of its window: once shown and settled it is placed
// again, over the middle of the window.
class CentreWhenShown : public QObject {
 public:
  CentreWhenShown(QWidget* dialog, QWidget* window) : QObject(dialog), window_(window) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show && window_) {
      // The zero timer waits until the event loop runs again, when the size has settled. With this
      // as its context the call is dropped if the dialog, which owns the filter, goes first.
      QTimer::singleShot(0, this, [this, dialog = static_cast<QWidget*>(watched)] {
        if (!window_) return;
        const QRect over = window_->frameGeometry();
        dialog->move(over.center() - QPoint(dialog->frameGeometry().width() / 2, dialog->frameGeometry().height() / 2));
      });
    }
    return false;
  }

 private:
  // Becomes null when the window is destroyed, which the delayed call tests before it moves the
  // dialog.
  QPointer<QWidget> window_;
};

}  // namespace

std::unique_ptr<QFileDialog> MakeFileDialog(const FileDialogOptions& options, bool save, QWidget* parent) {
  // As a message box: the child of the window, which Qt and a window manager
  // centre it on, enabled again when the window is busy.
  QWidget* window = parent ? parent->window() : nullptr;
  auto dialog = std::make_unique<QFileDialog>(window, QString::fromStdString(options.caption),
                                              QString::fromStdString(options.directory), QtFilter(options.filter));
  if (window && !window->isEnabled()) dialog->setEnabled(true);
  if (window) dialog->installEventFilter(new CentreWhenShown(dialog.get(), window));
  dialog->setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  // Saving must accept a name that does not exist yet, so must_exist counts for opening alone.
  dialog->setFileMode(save || !options.must_exist ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  dialog->setDefaultSuffix(DefaultSuffix(options.default_extension));
  dialog->setOption(QFileDialog::DontConfirmOverwrite, !options.confirm_overwrite);
  if (!options.file_name.empty()) dialog->selectFile(QString::fromStdString(options.file_name));
  return dialog;
}

std::optional<std::string> DialogFileChooser::Run(const FileDialogOptions& options, bool save) {
  if (UnattendedPlatform()) return std::nullopt;
  const std::unique_ptr<QFileDialog> dialog = MakeFileDialog(options, save, parent_);
  if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty()) return std::nullopt;
  return QDir::toNativeSeparators(dialog->selectedFiles().front()).toStdString();
}

}  // namespace malvexa::shell
