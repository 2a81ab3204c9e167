// ASCII character classes and trimming: the program reads scripts, command texts and option texts byte by byte
// in the C locale, so a byte above 127 belongs to no class.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// A blank or a tab.
constexpr bool isBlank(int c) { return c == ' ' || c == '\t'; }
// The six white-space characters of the C locale: blank, tab, line feed, carriage return, vertical tab, form feed.
constexpr bool isWhite(int c) { return isBlank(c) || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
constexpr bool isDigit(int c) { return c >= '0' && c <= '9'; }
constexpr bool isOctalDigit(int c) { return c >= '0' && c <= '7'; }
constexpr bool isHexDigit(int c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// The value of a hexadecimal digit (letters in either case), -1 for any other byte.
constexpr int hexDigitValue(int c) {
    if (isDigit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
constexpr bool isLetter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
constexpr bool isLetterOrDigit(int c) { return isLetter(c) || isDigit(c); }
// The letter in lower case; any other byte unchanged.
constexpr char toLowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The text without the leading and trailing characters of the class (white space unless told otherwise).
std::string trim(std::string_view text, bool (*drop)(int) = isWhite);
// The text without its leading characters of the class.
std::string trimStart(std::string_view text, bool (*drop)(int) = isWhite);

// The value of a whole run of digits of the radix (8, 10 or 16, letters in either case): false when the run is
// empty, holds any other character, or its value does not fit 64 bits.
bool readDigitRun(std::string_view digits, unsigned radix, std::uint64_t& value);
