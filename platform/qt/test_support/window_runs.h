// What the tests of the programs' windows share: running a window until it
// has closed itself, and a modal question answered by one of its buttons.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>

namespace malvexa::testing {

// Shows the form and runs the event loop until the window has closed itself;
// `tick` is called every few milliseconds meanwhile, also while the runs
// process their messages and while a modal dialog is open. False when the
// window was still open after a generous wait.
template <typename Form>
bool RunUntilClosed(Form& form, const std::function<void()>& tick = {}) {
  QEventLoop loop;
  QTimer poll;
  poll.setInterval(2);
  bool timed_out = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (tick) tick();
    if (!form.isVisible()) {
      loop.quit();
    } else if (std::chrono::steady_clock::now() > deadline) {
      timed_out = true;
      loop.quit();
    }
  });
  poll.start();
  form.show();
  loop.exec();
  return !timed_out && !form.isVisible();
}

// The text and the buttons of the modal question a click opened.
struct ModalQuestion {
  QString text;
  QMessageBox::StandardButtons buttons;
};

// Clicks `button` and answers the message box it opens with `answer`.
inline ModalQuestion ClickAndAnswer(QAbstractButton* button, QMessageBox::StandardButton answer) {
  ModalQuestion question;
  QTimer answering;
  answering.setInterval(2);
  QObject::connect(&answering, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || !question.text.isEmpty()) return;
    question.text = box->text();
    question.buttons = box->standardButtons();
    box->button(answer)->click();
  });
  answering.start();
  button->click();
  answering.stop();
  return question;
}

}  // namespace malvexa::testing
