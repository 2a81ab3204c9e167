// Formats that scripts write, checked conversion by conversion against the values they get.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace builtins {

// One value handed to a script's format: a 64-bit integer, a float or a text.
struct FormatValue {
    enum class Kind { Int, Float, Text };
    Kind kind = Kind::Int;
    long long i = 0;
    double d = 0.0;
    std::string s;
};

// Widths and precisions above this make the conversion illegal, so no format asks for unbounded output.
inline constexpr long kMaxFormatField = 100000;

// Formats with printf conventions, one conversion at a time into a growing text, the values taken in order.
// A numeric value matches the integer, character and float conversions (converted between integer and float
// as needed); a text matches only "%s". A conversion without a value left, one whose value does not match,
// "%n", "*" widths and unknown letters throw VarTypeException "Illegal format specifier". Values left over
// are not used. The result is cut at a NUL that "%c" produced, as a C text would be.
std::string formatChecked(std::string_view format, std::span<const FormatValue> values);

// Checks a format that goes to the program's own printf engine with one float (the print format FMT):
// every conversion that takes an argument must be one that the engine reads as a number (d i u o x X b c f),
// and at most one such conversion may appear; otherwise VarTypeException "Illegal format specifier".
void checkFloatFormat(std::string_view format);

// In a copy of the format: "%d" and "%ld" become "%lld", "%x" and "%lx" become "%llx", "%X" and "%lX" become
// "%llX", so that those conversions take the whole 64-bit value; a literal "%%" is left alone.
std::string widenIntegerConversions(std::string format);

}  // namespace builtins
