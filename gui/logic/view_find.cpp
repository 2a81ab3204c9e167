// The buffer view's Go to and Find readings and its search.
#include "gui/logic/view_find.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace gui {

namespace {

// Indexed by digit value, so a digit's position in the string is its value.
constexpr char kDigits[] = "0123456789ABCDEF";

// The digit's value among the first base digits; 0 for any other character.
unsigned digitValue(char c, int base) {
    // Upper-casing lets 'a'..'f' match; only the first base entries are searched, so '9' in base 8
    // gives 0.
    const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (int d = 0; d < base; ++d)
        if (kDigits[d] == upper) return static_cast<unsigned>(d);
    return 0;
}

}  // namespace

std::int32_t axtol(const char* text, int base) {
    // Outside 1..16 the result is 0 without reading the text.
    if (base > 16 || base < 1) return 0;
    std::uint32_t value = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p == ' ') continue;
        // Unsigned 32-bit arithmetic wraps without overflow, and the final cast reads the top bit
        // as the sign.
        value = value * static_cast<std::uint32_t>(base) + digitValue(*p, base);
    }
    return static_cast<std::int32_t>(value);
}

std::int32_t AsciiToLong(const char* text) {
    // strtoll's 64-bit result is cut to 32 bits, so 4294967295 gives -1.
    if (text[0] != '0') return static_cast<std::int32_t>(std::strtoll(text, nullptr, 10));
    if (text[1] == 'x' || text[1] == 'X') return text[2] == '\0' ? 0 : axtol(text + 2, 16);
    if (text[1] == '.') return 0;
    // Any other leading '0' reads the rest as octal, so "0" alone gives 0.
    return axtol(text + 1, 8);
}

std::string HexAsciiToBinaryString(const char* text) {
    std::string bytes;
    const char* p = text;
    while (*p != '\0') {
        if (*p == ' ') {
            ++p;
            continue;
        }
        unsigned value = digitValue(*p++, 16);
        // A second digit is taken only when the next character is neither a blank nor the end.
        if (*p != ' ' && *p != '\0') value = value * 16 + digitValue(*p++, 16);
        bytes += static_cast<char>(value);
    }
    return bytes;
}

long FindIt(const unsigned char* bytes, long extent, const char* pattern, long start, int n) {
    // A start equal to extent fails too, so an empty pattern at the very end finds nothing.
    if (start < 0 || start >= extent || n < 0) return -1;
    // q + n <= extent keeps memcmp inside the extent: with extent 10 and n 4, the last q tried is
    // 6.
    for (long q = start; q + n <= extent; ++q)
        if (std::memcmp(bytes + q, pattern, static_cast<std::size_t>(n)) == 0) return q;
    return -1;
}

}  // namespace gui
