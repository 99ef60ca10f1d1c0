#include "platform/qt/window_controls.h"

#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace malvexa {

namespace {

constexpr int kHintPause = 100;
constexpr int kHintHidePause = 10000;

class HintTimingStyle : public QProxyStyle {
 public:
  using QProxyStyle::QProxyStyle;
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returnData) const override {
    if (hint == SH_ToolTip_WakeUpDelay) return kHintPause;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
  }
};

}  // namespace

void SetApplicationHintTiming() {
  if (dynamic_cast<HintTimingStyle*>(QApplication::style()) != nullptr) return;
  QApplication::setStyle(new HintTimingStyle(QStyleFactory::create(QApplication::style()->name())));
}

void SetControlHint(QWidget* widget, const QString& hint) {
  widget->setToolTip(hint);
  widget->setToolTipDuration(kHintHidePause);
}

QIcon AbortGlyph() {
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(QColor(200, 0, 0), 3, Qt::SolidLine, Qt::RoundCap));
  painter.drawLine(QPointF(3.5, 3.5), QPointF(12.5, 12.5));
  painter.drawLine(QPointF(12.5, 3.5), QPointF(3.5, 12.5));
  return QIcon(pixmap);
}

void SetMemoLine(QPlainTextEdit* memo, int line, const QString& text) {
  if (line < 1) return;
  QTextDocument* document = memo->document();
  while (document->blockCount() < line) {
    QTextCursor end(document);
    end.movePosition(QTextCursor::End);
    end.insertBlock();
  }
  QTextCursor cursor(document->findBlockByNumber(line - 1));
  cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
  cursor.insertText(text);
}

}  // namespace malvexa
