// Number formats of the reports and project files, independent of the locale:
// the decimal point is always ".".
#pragma once

#include <cstdint>
#include <string>

namespace malvexa::platform {

// x:w:d — fixed point with d decimals, right-aligned in w columns; wider when
// the number needs more, never cut. A value that rounds to zero has no sign.
std::string FixedText(double x, int width, int decimals);

// i:w — a decimal integer right-aligned in w columns, never cut.
std::string IntText(int64_t value, int width = 0);

// Right-aligns text in width columns (never cuts).
std::string PadLeft(std::string text, int width);

// A real written without a width: scientific notation with 15 significant
// digits and a four-digit exponent, a leading blank for values that are not
// negative (" 2.50000000000000E+0000").
std::string DefaultRealText(double x);

// Fixed point with d decimals and no padding, as a general-purpose float to
// text conversion with at most 15 significant digits (scientific notation
// beyond that).
std::string FixedTextSignificant(double x, int decimals);

}  // namespace malvexa::platform
