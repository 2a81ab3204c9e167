// Reading and writing numbers as text, independent of the process locale.
#include "values/longint.h"

#include <locale.h>

#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The "C" locale, made once; uselocale switches only the calling thread.
locale_t cLocale() {
    // Static initialization makes the locale once, even with several threads calling, and it is
    // kept for the life of the process.
    static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return loc;
}

class CLocaleScope {
public:
    // uselocale returns the thread's previous locale. The destructor puts it back, so the switch
    // ends with the scope even when an exception leaves it.
    CLocaleScope() : previous_(uselocale(cLocale())) {}
    ~CLocaleScope() { uselocale(previous_); }
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

private:
    locale_t previous_;
};

const char* skipSpace(const char* p) {
    // A digit or a sign is never white space: the common text starts with one and needs no look-up.
    while (!(*p >= '0' && *p <= '9') && *p != '-' && *p != '+' && std::isspace(static_cast<unsigned char>(*p))) ++p;
    return p;
}

}  // namespace

long long readInt64(const char* text) {
    if (!text) return 0;
    const char* p = skipSpace(text);
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    // The magnitude is gathered unsigned so that the negative extreme, one past LLONG_MAX, can be
    // held before the sign is applied.
    unsigned long long mag = 0;
    bool overflow = false;
    constexpr unsigned long long kTenth = ULLONG_MAX / 10;
    constexpr unsigned kLastDigit = static_cast<unsigned>(ULLONG_MAX % 10);
    for (; *p >= '0' && *p <= '9'; ++p) {
        const unsigned d = static_cast<unsigned>(*p - '0');
        // kTenth and kLastDigit mark the largest value to which one more digit can be added
        // without overflow. Past that point the remaining digits are still consumed but no longer
        // added.
        if (mag > kTenth || (mag == kTenth && d > kLastDigit)) {
            overflow = true;
            continue;
        }
        mag = mag * 10 + d;
    }
    if (negative) {
        if (overflow || mag > static_cast<unsigned long long>(LLONG_MAX) + 1) return LLONG_MIN;
        // Negating in unsigned arithmetic and converting back gives LLONG_MIN for a magnitude of
        // LLONG_MAX + 1.
        return static_cast<long long>(0ULL - mag);
    }
    if (overflow || mag > static_cast<unsigned long long>(LLONG_MAX)) return LLONG_MAX;
    return static_cast<long long>(mag);
}

int readInt32(const char* text) {
    const long long v = readInt64(text);
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
}

double readFloat(const char* text) {
    if (!text) return 0.0;
    const char* start = skipSpace(text);
    const char* p = start;
    if (*p == '+' || *p == '-') ++p;
    const char* digits = p;
    while (*p >= '0' && *p <= '9') ++p;
    bool any = p != digits;
    // The fast path needs a digit run of at most 15 characters with no '.', 'e' or 'E' after it;
    // "123abc" reads 123 here.
    if (any && p - digits <= 15 && *p != '.' && *p != 'e' && *p != 'E') {
        // A whole number of up to 15 digits converts exactly.
        long long whole = 0;
        for (const char* d = digits; d < p; ++d) whole = whole * 10 + (*d - '0');
        const double v = static_cast<double>(whole);
        // The sign comes from the text, so "-0" reads as negative zero.
        return *start == '-' ? -v : v;
    }
    if (*p == '.') {
        const char* frac = ++p;
        while (*p >= '0' && *p <= '9') ++p;
        // A lone "." or "-." holds no digits and reads 0.
        any = any || p != frac;
    }
    if (!any) return 0.0;
    // The exponent counts only when a digit follows it or its optional sign, so "2e" and "2e+"
    // both read as 2.
    if (*p == 'e' || *p == 'E') {
        const char* e = p + 1;
        if (*e == '+' || *e == '-') ++e;
        if (*e >= '0' && *e <= '9') {
            while (*e >= '0' && *e <= '9') ++e;
            p = e;
        }
    }
    // The decimal prefix, correctly rounded (as strtod rounds it) and independent of the locale.
    double value = 0;
    // from_chars does not accept a leading '+', so the sign is stripped here and applied to the
    // result.
    const char* unsigned_start = *start == '+' || *start == '-' ? start + 1 : start;
    const auto parsed = std::from_chars(unsigned_start, p, value, std::chars_format::general);
    // The whole prefix must be consumed. Anything else, out-of-range values included, goes on to
    // strtod.
    if (parsed.ec == std::errc() && parsed.ptr == p) return *start == '-' ? -value : value;
    // Out of range: strtod's overflow and underflow results, under the "C" locale.
    const std::string number(start, p);
    // The scope makes strtod read '.' as the decimal point, whatever the process locale is.
    CLocaleScope scope;
    return std::strtod(number.c_str(), nullptr);
}

unsigned writeInt64Text(char* out, long long v) {
    // Two digits at a time from a table, written from the end of a scratch buffer.
    static constexpr char kPairs[] =
        "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
        "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
        "8081828384858687888990919293949596979899";
    // The scratch buffer holds the 19 digits of the largest magnitude plus a sign.
    char scratch[kInt64TextMax];
    char* p = scratch + sizeof scratch;
    // The magnitude is taken in unsigned arithmetic so that LLONG_MIN does not overflow when
    // negated.
    unsigned long long mag = v < 0 ? 0ull - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
    while (mag >= 100) {
        // The index is doubled because each table entry spans two characters; 1234 writes the pair
        // for 34 first, then the pair for 12.
        const unsigned pair = static_cast<unsigned>(mag % 100) * 2;
        mag /= 100;
        *--p = kPairs[pair + 1];
        *--p = kPairs[pair];
    }
    if (mag >= 10) {
        const unsigned pair = static_cast<unsigned>(mag) * 2;
        *--p = kPairs[pair + 1];
        *--p = kPairs[pair];
    } else {
        *--p = static_cast<char>('0' + mag);
    }
    if (v < 0) *--p = '-';
    // This is the length written from the end of the scratch buffer; no NUL is added.
    const unsigned n = static_cast<unsigned>(scratch + sizeof scratch - p);
    std::memcpy(out, p, n);
    return n;
}

unsigned writeFloatText(char* out, double v) {
    constexpr unsigned kWidth = 20;
    // Fixed notation with precision 32 matches "%.32f", and the result must fit in kFloatTextMax
    // bytes.
    const auto res = std::to_chars(out, out + kFloatTextMax, v, std::chars_format::fixed, 32);
    unsigned n = 1;
    if (res.ec == std::errc())
        n = static_cast<unsigned>(res.ptr - out);
    else
        out[0] = '0';
    // Left padding to 20 characters matches the "%20" width. It affects short texts such as "inf"
    // (17 spaces first) or the "0" written on failure, because a finite value with 32 decimals is
    // longer already.
    if (n < kWidth) {
        // memmove is used because the source and destination overlap.
        std::memmove(out + kWidth - n, out, n);
        std::memset(out, ' ', kWidth - n);
        n = kWidth;
    }
    return n;
}

std::string int64Text(long long v) {
    char buf[kInt64TextMax];
    return std::string(buf, writeInt64Text(buf, v));
}

std::string floatText(double v) {
    char buf[kFloatTextMax];
    return std::string(buf, writeFloatText(buf, v));
}

std::string formatC(const char* fmt, va_list ap) {
    if (!fmt) return std::string();
    CLocaleScope scope;
    va_list measure;
    // The measuring call consumes its va_list, so it works on a copy and leaves ap for the writing
    // call.
    va_copy(measure, ap);
    const int n = std::vsnprintf(nullptr, 0, fmt, measure);
    va_end(measure);
    // An empty result or a formatting error gives an empty string.
    if (n <= 0) return std::string();
    // The extra byte is for the NUL that vsnprintf writes; the resize drops it.
    std::string out(static_cast<std::size_t>(n) + 1, '\0');
    std::vsnprintf(out.data(), out.size(), fmt, ap);
    out.resize(static_cast<std::size_t>(n));
    return out;
}
