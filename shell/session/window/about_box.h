// The about box, also the splash window while the shell starts.
#pragma once

#include <QDialog>
#include <QPushButton>

#include <functional>

class QUrl;

namespace malvexa::shell {

inline constexpr const char* kProgramVersion = "Malvexa 1.7";
inline constexpr const char* kHomePage = "https://malvexa.org/";
inline constexpr const char* kManualPage = "https://malvexa.org/manual/";

class TAboutBox : public QDialog {
 public:
  explicit TAboutBox(QWidget* parent = nullptr);

  // As splash: caption "Malvexa 1.7", no OK button, on top of other windows
  // until it ends or a dialog opens: the splash never covers a dialog.
  void ShowAsSplash();
  // Back to the about box: caption "About", OK shown.
  void EndSplash();
  bool ShowingAsSplash() const { return splash_; }

  // Opens a web page; tests put their own in its place.
  std::function<bool(const QUrl&)> open_url;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPushButton* ok_button_;
  bool splash_ = false;
};

}  // namespace malvexa::shell
