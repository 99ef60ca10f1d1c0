// What the files of the main window share: the texts of its questions,
// small file-name helpers and the guard of its handlers. Only the main
// window's own files include it.
#pragma once

#include "shell/app/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFile>
#include <QFontDatabase>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenuBar>
#include <QPageLayout>
#include <QPrintDialog>
#include <QPrinter>
#include <QScrollBar>
#include <QSplitter>
#include <QStatusBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QToolBar>
#include <QTreeWidgetItemIterator>
#include <QUrl>
#include <QVBoxLayout>

#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/qt/window_text.h"
#include "platform/qt/window_user_interface.h"
#include "platform/text_file.h"
#include "shell/models/exports.h"
#include "shell/models/outside_runs.h"
#include "shell/models/q7_covariates.h"
#include "shell/models/results_tree.h"
#include "shell/models/window/examination_form.h"
#include "shell/models/window/model_page.h"
#include "shell/models/window/mopral_dialogs.h"
#include "shell/models/window/q7_data_dialog.h"
#include "shell/models/window/q7_model_dialog.h"
#include "shell/models/window/tavro_data_dialog.h"
#include "shell/models/window/tavro_model_dialog.h"
#include "shell/models/window/tavro_simulation_dialog.h"
#include "shell/models/window/tuskel_dialogs.h"
#include "shell/models/window/xw_dialogs.h"
#include "shell/session/shell_helpers.h"
#include "shell/session/transformed_copies.h"
#include "shell/session/window/about_box.h"
#include "shell/session/window/busy_guard.h"
#include "shell/session/window/data_page.h"
#include "shell/session/window/directory_dialogs.h"
#include "shell/session/window/network_view.h"
#include "shell/session/window/notes_form.h"
#include "shell/session/window/range_form.h"
#include "shell/session/window/selection_page.h"
#include "shell/session/window/transformation_page.h"
#include "shell/session/window/widget_prompt.h"


namespace malvexa::shell {
namespace fs = std::filesystem;
namespace main_window_parts {

// Filters are pairs of a description and a pattern, all separated by a bar; a new entry needs both
// parts.
inline constexpr const char* kSessionFilter = "Malvexa Session|*.sns";
inline constexpr const char* kDataFilter = "Data files|*.dat|Text files|*.txt|All files|*.*";
inline constexpr const char* kApplyQuestion = "Apply changes?";
inline constexpr const char* kSaveQuestion = "This session has been changed. Save session?";
inline constexpr const char* kHelpNotAvailable = "Help not available";
// The name of a dynamic property that holds a help number, as ResetSession sets it on BHelp.
// Setter and reader must use the same key.
inline constexpr const char* kHelpContext = "helpContext";

inline QString Q(const std::string& text) { return FromFileText(text); }

// True for a regular file only, so a directory's name gives false. With the error code a path that
// cannot be examined also gives false instead of throwing.
inline bool Exists(const std::string& name) {
  std::error_code ec;
  return !name.empty() && fs::is_regular_file(name, ec);
}

// The directory of a file, absolute, with a final separator.
inline std::string DirectoryWithSeparator(const std::string& file_name) {
  std::error_code ec;
  // A relative name is taken from the current directory: with /home/u current, a/../b/x.sns gives
  // the directory /home/u/b. Normalising works on the text alone and does not resolve symbolic
  // links.
  fs::path full = fs::absolute(file_name, ec);
  // When no absolute path can be formed, the name is used as it was given.
  if (ec) full = file_name;
  return WithFinalSeparator(full.lexically_normal().parent_path().string());
}

inline std::string EndingWithSeparator(const std::string& directory) {
  // An empty directory stays empty, because a separator alone would name the root.
  return directory.empty() ? directory : WithFinalSeparator(directory);
}

// The settings that opening and saving have in common. The caller adds its own: must_exist to
// open, confirm_overwrite and a file name to save.
inline FileDialogOptions SessionDialog(const Directories& dirs, const std::string& caption) {
  FileDialogOptions options;
  options.caption = caption;
  options.directory = dirs.Snsdir;
  options.filter = kSessionFilter;
  options.default_extension = "sns";
  return options;
}

// Clears a flag when the handler that set it ends, on every path.
class FlagScope {
 public:
  // The flag is held by reference and must outlive the scope. The end sets it to false, not to its
  // earlier value, so an inner scope on the same flag would clear it too early; SaveSessionAs
  // therefore tests the flag before it makes one.
  explicit FlagScope(bool& flag) : flag_(flag) { flag_ = true; }
  ~FlagScope() { flag_ = false; }
  // A copy would clear the flag when the first of the two ends, while the handler is still
  // running.
  FlagScope(const FlagScope&) = delete;
  FlagScope& operator=(const FlagScope&) = delete;

 private:
  bool& flag_;
};

}  // namespace main_window_parts

// Wraps the handlers connected to Qt signals, since an exception must not pass through Qt's event
// loop. It is a template defined in the header so that each file of the window can pass its own
// lambdas.
template <class F>
void TMainForm::Guarded(F&& handler) {
  try {
    // A throw skips the rest of the handler but undoes nothing: what it changed before stays
    // changed, unless the handler restores it itself.
    handler();
  } catch (const std::exception& e) {
    prompt_.Warn(e.what());
  } catch (...) {
    // Something thrown that is not a std::exception carries no text to show.
    prompt_.Warn("Unknown error");
  }
}

}  // namespace malvexa::shell
