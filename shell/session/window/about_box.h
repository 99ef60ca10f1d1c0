// The about box, also the splash window while the shell starts.
#pragma once

#include <QDialog>
#include <QPushButton>

#include <chrono>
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
  // Keeps the splash up until end with the event loop running, so that it
  // is painted and repainted while it shows; the user's input waits until
  // the main window is up. Returns at once when the splash has ended.
  void WaitAsSplash(std::chrono::steady_clock::time_point end);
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
