// Mouse, key and wheel events delivered as a user's would be, for the grid
// tests: presses and releases go to the widget under the point.
#pragma once

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWidget>

namespace malvexa::shell::testing {

inline void MousePress(QWidget* widget, QPoint point, Qt::MouseButton button = Qt::LeftButton) {
  QMouseEvent event(QEvent::MouseButtonPress, point, widget->mapToGlobal(point), button, button, Qt::NoModifier);
  QApplication::sendEvent(widget, &event);
}

inline void MouseRelease(QWidget* widget, QPoint point, Qt::MouseButton button = Qt::LeftButton) {
  QMouseEvent event(QEvent::MouseButtonRelease, point, widget->mapToGlobal(point), button, Qt::NoButton,
                    Qt::NoModifier);
  QApplication::sendEvent(widget, &event);
}

inline void MouseClick(QWidget* widget, QPoint point, Qt::MouseButton button = Qt::LeftButton) {
  MousePress(widget, point, button);
  MouseRelease(widget, point, button);
}

inline void KeyPress(QWidget* widget, int key, const QString& text = QString()) {
  QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, text);
  QApplication::sendEvent(widget, &event);
}

inline void KeyRelease(QWidget* widget, int key, const QString& text = QString()) {
  QKeyEvent event(QEvent::KeyRelease, key, Qt::NoModifier, text);
  QApplication::sendEvent(widget, &event);
}

inline void KeyClick(QWidget* widget, int key, const QString& text = QString()) {
  KeyPress(widget, key, text);
  KeyRelease(widget, key, text);
}

// One notch of the wheel: negative steps turn it toward the user (down).
inline void Wheel(QWidget* widget, int steps) {
  const QPoint point(widget->width() / 2, widget->height() / 2);
  QWheelEvent event(point, widget->mapToGlobal(point), QPoint(), QPoint(0, 120 * steps), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(widget, &event);
}

}  // namespace malvexa::shell::testing
