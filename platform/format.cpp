/*
 * Turns numbers into text with std::to_chars, which ignores the locale, and pads on the left with
 * blanks. FixedText and IntText write their digits into a stack buffer and pass a view of it to
 * Padded, while the scientific forms go through ToChars. NaN and infinities are sorted out before
 * any digits are made.
 */
#include "platform/format.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string_view>
#include <system_error>

namespace malvexa::platform {

namespace {

std::string ToChars(double x, std::chars_format format, int precision) {
  char buffer[512];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, x, format, precision);
  // The conversion fails only when the text does not fit the buffer.
  if (ec != std::errc()) return "?";
  return std::string(buffer, end);
}

// The text right-aligned in a field of the width; a longer one is never cut.
std::string Padded(std::string_view text, int width) {
  // Comparing before subtracting keeps the unsigned difference from wrapping: 5 characters in
  // width 8 get 3 blanks, 9 characters get none.
  const std::size_t pad =
      width > 0 && text.size() < static_cast<std::size_t>(width) ? static_cast<std::size_t>(width) - text.size() : 0;
  std::string field;
  field.reserve(pad + text.size());
  return std::move(field.append(pad, ' ').append(text));
}

}  // namespace

std::string PadLeft(std::string text, int width) {
  if (width > 0 && text.size() < static_cast<std::size_t>(width)) {
    text.insert(0, static_cast<std::size_t>(width) - text.size(), ' ');
  }
  return text;
}

// The field is made in one storage: reports hold many thousands of these.
std::string FixedText(double x, int width, int decimals) {
  if (decimals < 0) decimals = 0;
  char buffer[512];
  std::string_view text;
  if (std::isnan(x)) {
    text = "NAN";
  } else if (std::isinf(x)) {
    text = x > 0 ? "+INF" : "-INF";
  } else {
    // The largest double has 309 digits before the point, so the buffer leaves room for about 200
    // decimals; a text that does not fit becomes "?".
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::fixed, decimals);
    text = ec != std::errc() ? std::string_view("?") : std::string_view(buffer, static_cast<std::size_t>(end - buffer));
    // "-0.00" and the like: a negative number that rounds to zero prints as zero.
    if (text.starts_with('-') && text.find_first_not_of("0.", 1) == std::string_view::npos) text.remove_prefix(1);
  }
  return Padded(text, width);
}

std::string IntText(int64_t value, int width) {
  char digits[24];
  const auto written = std::to_chars(digits, digits + sizeof digits, value);
  return Padded(std::string_view(digits, static_cast<std::size_t>(written.ptr - digits)), width);
}

std::string DefaultRealText(double x) {
  if (std::isnan(x)) return " NAN";
  if (std::isinf(x)) return x > 0 ? " +INF" : "-INF";
  // The sign is taken off here and put back at the end, so -1.5 gives "1.50000000000000e+00" and
  // finally "-1.50000000000000E+0000".
  std::string mantissa_and_exponent = ToChars(std::fabs(x), std::chars_format::scientific, 14);
  const std::size_t e = mantissa_and_exponent.find('e');
  const std::string mantissa = mantissa_and_exponent.substr(0, e);
  const int exponent = std::stoi(mantissa_and_exponent.substr(e + 1));
  char exponent_text[16];
  std::snprintf(exponent_text, sizeof exponent_text, "E%c%04d", exponent < 0 ? '-' : '+', std::abs(exponent));
  // Negative zero has its sign bit set but still gets the blank.
  return std::string(std::signbit(x) && x != 0 ? "-" : " ") + mantissa + exponent_text;
}

std::string FixedTextSignificant(double x, int decimals) {
  if (std::isnan(x) || std::isinf(x)) return FixedText(x, 0, decimals);
  // From 1e15 on a number has 16 digits before the point, more than the 15 that the scientific
  // form gives.
  if (std::fabs(x) >= 1e15) {
    std::string text = ToChars(x, std::chars_format::scientific, 14);
    return text;
  }
  return FixedText(x, 0, decimals);
}

}  // namespace malvexa::platform
