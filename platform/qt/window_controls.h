// What the model programs' windows share in their controls: hints that
// appear 100 ms after the mouse comes to rest and stay 10 s, the abort glyph
// of a stop button, and memos whose lines the running job replaces one by
// one.
#pragma once

#include <QFont>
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
// A font for memos whose columns must line up: of the fixed-pitch candidates
// ("Lucida Console" first, as the memos were laid out for it) the first whose
// characters are all equally wide as drawn, whatever pitch the font reports
// (some monospaced families report proportional pitch, some "monospace"
// aliases resolve to proportional fonts). Sized in pixels when pixels > 0,
// else in points.
QFont MonospacedFont(int pixels, int points = 0);
// Every character of `sample` equally wide in `font`.
bool EquallyWideCharacters(const QFont& font, const QString& sample);
// Replaces line `line` (1-based) of a memo, adding empty lines up to it.
void SetMemoLine(QPlainTextEdit* memo, int line, const QString& text);

}  // namespace malvexa
