#include "platform/format.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <system_error>

namespace malvexa::platform {

namespace {

std::string ToChars(double x, std::chars_format format, int precision) {
  char buffer[512];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, x, format, precision);
  if (ec != std::errc()) return "?";
  return std::string(buffer, end);
}

// "-0.00" and the like: a negative number that rounds to zero prints as zero.
void DropSignOfZero(std::string& text) {
  if (text.empty() || text.front() != '-') return;
  for (std::size_t k = 1; k < text.size(); ++k) {
    if (text[k] != '0' && text[k] != '.') return;
  }
  text.erase(0, 1);
}

}  // namespace

std::string PadLeft(std::string text, int width) {
  if (width > 0 && text.size() < static_cast<std::size_t>(width)) {
    text.insert(0, static_cast<std::size_t>(width) - text.size(), ' ');
  }
  return text;
}

std::string FixedText(double x, int width, int decimals) {
  if (decimals < 0) decimals = 0;
  std::string text;
  if (std::isnan(x)) {
    text = "NAN";
  } else if (std::isinf(x)) {
    text = x > 0 ? "+INF" : "-INF";
  } else {
    text = ToChars(x, std::chars_format::fixed, decimals);
    DropSignOfZero(text);
  }
  return PadLeft(std::move(text), width);
}

std::string IntText(int64_t value, int width) { return PadLeft(std::to_string(value), width); }

std::string DefaultRealText(double x) {
  if (std::isnan(x)) return " NAN";
  if (std::isinf(x)) return x > 0 ? " +INF" : "-INF";
  std::string mantissa_and_exponent = ToChars(std::fabs(x), std::chars_format::scientific, 14);
  const std::size_t e = mantissa_and_exponent.find('e');
  const std::string mantissa = mantissa_and_exponent.substr(0, e);
  const int exponent = std::stoi(mantissa_and_exponent.substr(e + 1));
  char exponent_text[16];
  std::snprintf(exponent_text, sizeof exponent_text, "E%c%04d", exponent < 0 ? '-' : '+', std::abs(exponent));
  return std::string(std::signbit(x) && x != 0 ? "-" : " ") + mantissa + exponent_text;
}

std::string FixedTextSignificant(double x, int decimals) {
  if (std::isnan(x) || std::isinf(x)) return FixedText(x, 0, decimals);
  if (std::fabs(x) >= 1e15) {
    std::string text = ToChars(x, std::chars_format::scientific, 14);
    return text;
  }
  return FixedText(x, 0, decimals);
}

}  // namespace malvexa::platform
