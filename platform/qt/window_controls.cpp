/*
 * Gives the windows' controls their shared behaviour through Qt: hint delays through an
 * application-wide style, icon drawing through a painter, and memo edits through text cursors on
 * the document. The functions keep no state of their own between calls; the hint delay lives in
 * the installed style and the rest in the widget passed in. MonospacedFont relies on
 * EquallyWideCharacters, which measures a font instead of asking it for its pitch.
 */
#include "platform/qt/window_controls.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetricsF>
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
  // A second call finds the proxy installed and stops, so proxies don't pile up.
  if (dynamic_cast<HintTimingStyle*>(QApplication::style()) != nullptr) return;
  // The proxy takes ownership of its base style, so it gets a fresh instance created by name, not
  // the style the application is using.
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
  // The selection ends before the block separator, so insertText replaces this line's text and
  // leaves the following lines where they are.
  cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
  cursor.insertText(text);
}

bool EquallyWideCharacters(const QFont& font, const QString& sample) {
  const QFontMetricsF metrics(font);
  if (sample.isEmpty()) return true;
  const qreal width = metrics.horizontalAdvance(sample.at(0));
  for (const QChar c : sample) {
    if (qAbs(metrics.horizontalAdvance(c) - width) > 0.01) return false;
  }
  // Characters that all measure zero would pass the comparison above, yet such a font draws
  // nothing usable.
  return width > 0;
}

QFont MonospacedFont(int pixels, int points) {
  // Narrow and wide letters, digits, signs and the blank: what the memos show.
  static const QString sample = QStringLiteral("iIlW m.0123456789-+ |");
  // With neither size positive the candidate keeps its own size.
  const auto sized = [&](QFont font) {
    if (pixels > 0) {
      font.setPixelSize(pixels);
    } else if (points > 0) {
      font.setPointSize(points);
    }
    return font;
  };
  QList<QFont> candidates;
  QFont lucida(QStringLiteral("Lucida Console"));
  lucida.setStyleHint(QFont::TypeWriter);
  candidates.append(lucida);
  candidates.append(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  for (const char* family : {"DejaVu Sans Mono", "Liberation Mono", "Noto Mono", "Noto Sans Mono", "Courier New",
                             "Courier", "Nimbus Mono PS", "monospace"}) {
    QFont font(QString::fromLatin1(family));
    font.setStyleHint(QFont::TypeWriter);
    candidates.append(font);
  }
  for (const QString& family : QFontDatabase::families()) {
    if (QFontDatabase::isFixedPitch(family)) candidates.append(QFont(family));
  }
  // Each candidate is measured at its final size, because advances depend on it, and the first
  // match wins, so the order of the list is the order of preference.
  for (const QFont& candidate : candidates) {
    const QFont font = sized(candidate);
    if (EquallyWideCharacters(font, sample)) return font;
  }
  // No font on this machine draws them equally wide: the system's own.
  return sized(QFontDatabase::systemFont(QFontDatabase::FixedFont));
}

}  // namespace malvexa
