// The buffer view's readings of typed texts and its search, without a display: the address of Go to, the bytes
// of a hex search text, and the search over the shown bytes.
#pragma once

#include <cstdint>
#include <string>

namespace gui {

// The number in a Go to text: hexadecimal after "0x" or "0X", octal after any other leading '0', otherwise
// decimal as the C library reads it (leading white space and a sign allowed, stopping at the first non-digit).
// "0x" alone and a text beginning "0." give 0. The value is 32 bits on purpose: a text above 0x7fffffff wraps
// to a negative address, which Go to ignores.
std::int32_t AsciiToLong(const char* text);

// The text's digits in the base (at most 16; above it the result is 0), upper- or lower-case, blanks passed
// over, every character that is not a digit of the base counting as the digit 0; 32-bit arithmetic that wraps.
std::int32_t axtol(const char* text, int base);

// The bytes a hex search text stands for: blanks passed over, two digits to a byte unless a blank or the end
// follows the first, any character that is not a hex digit counting as 0 ("41 42", "4142" -> 41 42; "4 1" ->
// 04 01; "414" -> 41 04).
std::string HexAsciiToBinaryString(const char* text);

// The first index q from start on at which the n pattern bytes stand within the first extent bytes (q + n <=
// extent); -1 when there is none, or when start lies outside the extent. An empty pattern matches at start.
long FindIt(const unsigned char* bytes, long extent, const char* pattern, long start, int n);

}  // namespace gui
