// In-place C text routines: trimming, case, the hexadecimal reader, insertion and case-insensitive comparison.
#include "values/strutils.h"

#include <cctype>
#include <cstdint>
#include <cstring>

// Leading blanks and tabs are removed by moving the rest, NUL included, to the front; trailing
// ones are then overwritten with NULs. For example "  ab\t" becomes "ab". A null s is returned as
// is.
char* strtrim(char* s) {
    if (!s) return s;
    char* p = s;
    while (*p == ' ' || *p == '\t') ++p;
    if (p != s) std::memmove(s, p, std::strlen(p) + 1);
    std::size_t n = std::strlen(s);
    while (n > 0 && (s[n - 1] == ' ' || s[n - 1] == '\t')) s[--n] = '\0';
    return s;
}

char* strupper(char* s) {
    if (!s) return s;
    for (char* p = s; *p; ++p) *p = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
    return s;
}

char* strlower(char* s) {
    if (!s) return s;
    for (char* p = s; *p; ++p) *p = static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
    return s;
}

int ahtoi(char* s) {
    if (!s) return 0;
    // Trimming and upper-casing happen in the caller's buffer, so s is changed even though only a
    // number is wanted.
    strupper(strtrim(s));
    static const char digits[] = "0123456789ABCDEF";
    std::uint32_t v = 0;
    // For example "  1f" trims to "1F" and reads as 1*16+15 = 31. "1G" reads as 16. Each digit
    // shifts the value left by four bits, so digits past the eighth push the oldest ones out of
    // the 32 bits.
    for (const char* p = s; *p; ++p) {
        const char* at = std::strchr(digits, *p);
        v = v * 16 + (at ? static_cast<std::uint32_t>(at - digits) : 0);
    }
    return static_cast<int>(v);
}

char* strins(char* ins, char* s, int pos) {
    if (!ins || !s) return s;
    const std::size_t n = std::strlen(s), k = std::strlen(ins);
    // A negative pos inserts at the front. A pos past the length appends.
    const std::size_t at = pos < 0 ? 0 : (static_cast<std::size_t>(pos) > n ? n : static_cast<std::size_t>(pos));
    // The tail, with its NUL, moves k bytes to the right before ins is copied in. For example ins
    // "X" into "abc" at 1 gives "aXbc".
    std::memmove(s + at + k, s + at, n - at + 1);
    std::memcpy(s + at, ins, k);
    return s;
}

char* stratp(char* dir, char* name) {
    if (!dir) return dir;
    strtrim(dir);
    if (!*dir) return dir;
    const std::size_t n = std::strlen(dir);
    // For example dir "C:\a " with name "f" becomes "C:\a\f".
    if (dir[n - 1] != '\\') std::strcat(dir, "\\");
    if (name) std::strcat(dir, name);
    return dir;
}

void printHex(FILE* f, int v) {
    if (!f) return;
    // Values 0 to 15 get two leading blanks and larger ones one. For example 10 prints "  A" and
    // 255 prints " FF". A negative value prints as its unsigned bit pattern.
    std::fprintf(f, v >= 0 && v < 16 ? "  %X" : " %X", static_cast<unsigned>(v));
}

int strcmpf(const char* a, const char* b) {
    const std::size_t la = a ? std::strlen(a) : 0, lb = b ? std::strlen(b) : 0;
    // A null text counts as length 0. Length decides before any character, so "b" is below "aa".
    if (la != lb) return la > lb ? 1 : -1;
    for (std::size_t i = 0; i < la; ++i) {
        const int ca = std::tolower(static_cast<unsigned char>(a[i]));
        const int cb = std::tolower(static_cast<unsigned char>(b[i]));
        if (ca != cb) return ca > cb ? 1 : -1;
    }
    return 0;
}

int strncmpf(const char* a, const char* b, int n) {
    // Unlike strcmpf, this compares by character for up to n positions and stops at a shared NUL.
    // A null text is below a non-null one, and two nulls are equal.
    if (!a || !b) return a == b ? 0 : (a ? 1 : -1);
    for (int i = 0; i < n; ++i) {
        const int ca = std::tolower(static_cast<unsigned char>(a[i]));
        const int cb = std::tolower(static_cast<unsigned char>(b[i]));
        if (ca != cb) return ca > cb ? 1 : -1;
        if (ca == 0) break;
    }
    return 0;
}
