// Reading and writing numbers as text, independent of the process locale: 64-bit integers and decimal floats.
#pragma once

#include <cstdarg>
#include <string>

// The integer reading (in place of the run-time library's _atoi64 and atoll): leading white space, an optional sign, decimal digits, stopping at the first other
// character; no digits give 0; a value beyond 64 bits saturates at the extreme. A null text reads 0.
long long readInt64(const char* text);
// The 32-bit reading of a 32-bit run-time library (atol): as readInt64, saturating at the 32-bit extremes.
int readInt32(const char* text);
// The float reading (in place of atof, which follows the process locale), decimal only: white space, sign, digits, an optional fraction and exponent; "0x10",
// "inf" and "nan" read as far as their decimal prefix goes (0). Overflow gives +-HUGE_VAL. A null text reads 0.
double readFloat(const char* text);

// Decimal text of a 64-bit integer.
std::string int64Text(long long v);
// "%20.32f" of the value, independent of the locale: at least 20 characters, 32 decimals, correctly rounded.
std::string floatText(double v);

// The same texts written into a caller's buffer of at least the size given, without a NUL; they return the length.
constexpr unsigned kInt64TextMax = 24;
constexpr unsigned kFloatTextMax = 512;
unsigned writeInt64Text(char* out, long long v);
unsigned writeFloatText(char* out, double v);

// Runs vsnprintf-style formatting with the "C" locale, so a decimal comma locale changes nothing.
std::string formatC(const char* fmt, va_list ap);
