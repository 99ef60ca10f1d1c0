/*
 * Converts between bytes and QString with one table for 0x80..0x9F, indexed when reading and
 * searched when writing. FromFileText tries UTF-8 and falls back to FromWindowsText; ToFileText
 * lets the flag of ToWindowsText choose the encoding.
 */
#include "platform/qt/window_text.h"

#include <QStringDecoder>

#include <algorithm>
#include <array>

namespace malvexa {

namespace {

// Windows-1252 differs from Latin-1 only in 0x80..0x9F; the five bytes that
// it leaves undefined are shown as the replacement character.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};

}  // namespace

QString FromWindowsText(std::string_view text) {
  QString result;
  result.reserve(static_cast<qsizetype>(text.size()));
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    result.append(byte >= 0x80 && byte <= 0x9F ? QChar(kHighControls[byte - 0x80]) : QChar(byte));
  }
  return result;
}

QString FromFileText(std::string_view text) {
  const bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  // Plain ASCII reads the same in both encodings and skips the decoder. A lone 0xD7 before a blank
  // is invalid UTF-8 and so ends up as Windows-1252.
  if (!ascii) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = utf8(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
    // The error state is meaningful only after the conversion to QString above has run the
    // decoder.
    if (!utf8.hasError()) return decoded;
  }
  return FromWindowsText(text);
}

std::string ToWindowsText(const QString& text, bool* complete) {
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(text.size()));
  if (complete) *complete = true;
  // This walks UTF-16 units, so a character beyond U+FFFF yields two question marks.
  for (const QChar c : text) {
    const char16_t code = c.unicode();
    if (code < 0x80 || (code >= 0xA0 && code <= 0xFF)) {
      bytes.push_back(static_cast<char>(code));
      continue;
    }
    const auto* found = std::find(kHighControls.begin(), kHighControls.end(), code);
    // The table holds 0xFFFD for undefined bytes; without this test the search would match it and
    // write 0x81.
    if (code == 0xFFFD || found == kHighControls.end()) {
      bytes.push_back('?');
      if (complete) *complete = false;
      continue;
    }
    // U+20AC at index 0 becomes 0x80, U+0178 at index 31 becomes 0x9F.
    bytes.push_back(static_cast<char>(0x80 + (found - kHighControls.begin())));
  }
  return bytes;
}

std::string ToFileText(const QString& text) {
  bool complete = true;
  std::string bytes = ToWindowsText(text, &complete);
  return complete ? bytes : text.toStdString();
}

}  // namespace malvexa
