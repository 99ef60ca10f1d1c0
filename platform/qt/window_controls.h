// What the model programs' windows share in their controls: hints that
// appear 100 ms after the mouse comes to rest and stay 10 s, the abort glyph
// of a stop button, and memos whose lines the running job replaces one by
// one.
#pragma once

#include <QIcon>
#include <QString>

class QPlainTextEdit;
class QWidget;

namespace malvexa {

// Once per application: hints appear 100 ms after the mouse comes to rest.
void SetApplicationHintTiming();
// The hint of a control, shown for 10 s.
void SetControlHint(QWidget* widget, const QString& hint);
// The abort glyph of a stop button: a red cross, drawn here so that it looks
// the same under every style and theme.
QIcon AbortGlyph();
// Replaces line `line` (1-based) of a memo, adding empty lines up to it.
void SetMemoLine(QPlainTextEdit* memo, int line, const QString& text);

}  // namespace malvexa
