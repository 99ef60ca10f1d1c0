/*
 * Builds a dialog with the product name, version and two web links, and lets the same dialog stand
 * in as the splash window at start-up. Going to splash hides OK, raises the window and puts an
 * event filter on the application; the caller may then wait until a given moment. The filter ends
 * the splash when another dialog shows, and ending it undoes those changes and closes the window.
 * The splash_ flag ties these steps together, and with it a second end does nothing.
 */
#include "shell/session/window/about_box.h"

#include <QApplication>
#include <QDesktopServices>
#include <QEventLoop>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace malvexa::shell {
namespace {

QLabel* LinkLabel(const QString& caption, const char* address, QWidget* parent) {
  auto* label = new QLabel(QStringLiteral("<a href=\"%1\">%2</a>").arg(QLatin1String(address), caption), parent);
  label->setTextInteractionFlags(Qt::TextBrowserInteraction);
  return label;
}

}  // namespace

TAboutBox::TAboutBox(QWidget* parent)
    : QDialog(parent), open_url([](const QUrl& url) { return QDesktopServices::openUrl(url); }) {
  setObjectName(QStringLiteral("TAboutBox"));
  setWindowTitle(QStringLiteral("About"));
  auto* layout = new QVBoxLayout(this);
  // Room around the texts, as a box that stands on its own.
  layout->setContentsMargins(24, 16, 24, 16);
  auto* name = new QLabel(QStringLiteral("Malvexa"), this);
  name->setObjectName(QStringLiteral("ProductName"));
  QFont big = name->font();
  big.setPointSizeF(big.pointSizeF() * 2);
  big.setBold(true);
  name->setFont(big);
  auto* version = new QLabel(QString::fromLatin1(kProgramVersion), this);
  version->setObjectName(QStringLiteral("Version"));
  auto* about = new QLabel(QStringLiteral("An open software system for\nthe advanced statistical analysis of social networks"), this);
  about->setObjectName(QStringLiteral("Comments"));
  about->setAlignment(Qt::AlignHCenter);
  auto* home = LinkLabel(QStringLiteral("Malvexa home page"), kHomePage, this);
  home->setObjectName(QStringLiteral("LHomePage"));
  auto* manual = LinkLabel(QStringLiteral("Malvexa manual"), kManualPage, this);
  manual->setObjectName(QStringLiteral("LManual"));
  for (QLabel* link : {home, manual}) {
    // With external links on, QLabel would open the address itself and emit no linkActivated, so
    // open_url would be passed over.
    link->setOpenExternalLinks(false);
    connect(link, &QLabel::linkActivated, this, [this](const QString& address) {
      if (open_url) open_url(QUrl(address));
    });
  }
  ok_button_ = new QPushButton(QStringLiteral("OK"), this);
  ok_button_->setObjectName(QStringLiteral("OKButton"));
  ok_button_->setDefault(true);
  connect(ok_button_, &QPushButton::clicked, this, &QDialog::accept);
  layout->addWidget(name, 0, Qt::AlignHCenter);
  layout->addWidget(version, 0, Qt::AlignHCenter);
  layout->addSpacing(8);
  layout->addWidget(about, 0, Qt::AlignHCenter);
  layout->addSpacing(8);
  layout->addWidget(home, 0, Qt::AlignHCenter);
  layout->addWidget(manual, 0, Qt::AlignHCenter);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok_button_);
  buttons->addStretch();
  layout->addLayout(buttons);
}

void TAboutBox::ShowAsSplash() {
  splash_ = true;
  // Every dialog that opens meanwhile (the start-up's message, the directory
  // dialog) ends the splash first.
  QApplication::instance()->installEventFilter(this);
  setWindowTitle(QString::fromLatin1(kProgramVersion));
  ok_button_->hide();
  // Changing a window flag hides the widget, so show() has to come after it.
  setWindowFlag(Qt::WindowStaysOnTopHint, true);
  setModal(false);
  show();
  repaint();
  QApplication::processEvents();
}

void TAboutBox::WaitAsSplash(std::chrono::steady_clock::time_point end) {
  // The cast cuts towards zero: 0.9 ms left gives 0 and a moment already past gives 0 or less, and
  // both skip the loop.
  const auto remaining =
      std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
  if (!splash_ || remaining.count() <= 0) return;
  QEventLoop loop;
  QTimer::singleShot(remaining, &loop, &QEventLoop::quit);
  loop.exec(QEventLoop::ExcludeUserInputEvents);
}

void TAboutBox::EndSplash() {
  if (!splash_) return;
  // Cleared first, so that a show event raised by the steps below finds the splash already over.
  splash_ = false;
  QApplication::instance()->removeEventFilter(this);
  ok_button_->show();
  setWindowTitle(QStringLiteral("About"));
  setWindowFlag(Qt::WindowStaysOnTopHint, false);
  close();
}

// The filter gets an event before its receiver does, so the splash is closed before the new dialog
// handles its own show. Dialogs embedded in another window do not count, and the event then goes
// on to the base class.
bool TAboutBox::eventFilter(QObject* watched, QEvent* event) {
  if (splash_ && event->type() == QEvent::Show && watched != this) {
    auto* dialog = qobject_cast<QDialog*>(watched);
    if (dialog != nullptr && dialog->isWindow()) EndSplash();
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace malvexa::shell
