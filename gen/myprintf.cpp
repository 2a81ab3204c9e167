// The program's own printf engine: flags, padding and conversions by its own rules, over typed arguments.
#include "gen/myprintf.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

// ------------------------------------------------------------------ arguments

const PrintfArg* PrintfArgs::take() {
    if (next_ >= args_.size()) return nullptr;
    return &args_[next_++];
}

static long long saturatedInt64(double d) {
    if (std::isnan(d)) return 0;
    if (d >= 9223372036854775807.0) return std::numeric_limits<long long>::max();
    if (d <= -9223372036854775808.0) return std::numeric_limits<long long>::min();
    return static_cast<long long>(d);
}

long long PrintfArgs::nextInt64() {
    const PrintfArg* a = take();
    if (!a) return 0;
    switch (a->kind) {
    case PrintfArg::Kind::Int:
    case PrintfArg::Kind::Unsigned: return a->i;
    case PrintfArg::Kind::Double: return saturatedInt64(a->d);
    case PrintfArg::Kind::Pointer: return static_cast<long long>(reinterpret_cast<std::uintptr_t>(a->p));
    case PrintfArg::Kind::Text: return 0;
    }
    return 0;
}

int PrintfArgs::nextInt() {
    // The low 32 bits, as a 32-bit argument slot would hold them.
    return static_cast<int>(static_cast<std::uint32_t>(static_cast<unsigned long long>(nextInt64())));
}

double PrintfArgs::nextDouble() {
    const PrintfArg* a = take();
    if (!a) return 0.0;
    switch (a->kind) {
    case PrintfArg::Kind::Double: return a->d;
    case PrintfArg::Kind::Int: return static_cast<double>(a->i);
    case PrintfArg::Kind::Unsigned: return static_cast<double>(static_cast<unsigned long long>(a->i));
    default: return 0.0;
    }
}

const char* PrintfArgs::nextText() {
    const PrintfArg* a = take();
    if (!a || a->kind != PrintfArg::Kind::Text) return "";
    return a->s ? a->s : "(null)";
}

std::uintptr_t PrintfArgs::nextPointer() {
    const PrintfArg* a = take();
    if (!a) return 0;
    if (a->kind == PrintfArg::Kind::Pointer || a->kind == PrintfArg::Kind::Text)
        return reinterpret_cast<std::uintptr_t>(a->kind == PrintfArg::Kind::Text ? static_cast<const void*>(a->s) : a->p);
    if (a->kind == PrintfArg::Kind::Int || a->kind == PrintfArg::Kind::Unsigned)
        return static_cast<std::uintptr_t>(a->i);
    return 0;
}

// ------------------------------------------------------------------ conversions

namespace {

struct Flags {
    bool zero = false, plus = false, minus = false, space = false, alt = false;
    int width = 0, precision = 0;
    bool h = false, l = false, ll = false;
};

void pad(std::string& out, long count, char c) {
    if (count > 0) out.append(static_cast<std::size_t>(count), c);
}

// Leading and trailing padding around a conversion's text, n being its counted length.
void emitPadded(std::string& out, const Flags& f, long n, const std::string& text) {
    const long w = f.width, p = f.precision;
    if (p == 0 && !f.minus) {
        pad(out, w - n, f.zero ? '0' : ' ');
    } else {
        if (!f.minus) pad(out, w - p, ' ');
        pad(out, p - n, '0');
    }
    out += text;
    if (f.minus) pad(out, p != 0 ? w - p : w - n, ' ');
}

std::string plainDigits(unsigned long long v, unsigned base, bool upper) {
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    char buf[72];
    int i = 0;
    do {
        buf[i++] = digits[v % base];
        v /= base;
    } while (v != 0);
    std::string s;
    while (i > 0) s += buf[--i];
    return s;
}

// Digits in base 2, 8 or 16; a negative value in the two's complement form: the digits of its one's complement,
// each replaced by (base - 1 - digit), filled on the left with the highest digit to minDigits.
std::string radixDigits(long long v, unsigned base, bool upper, std::size_t minDigits) {
    if (v >= 0) return plainDigits(static_cast<unsigned long long>(v), base, upper);
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string s = plainDigits(static_cast<unsigned long long>(~v), base, upper);
    for (char& c : s) {
        const char* at = std::strchr(digits, c);
        c = digits[base - 1 - static_cast<unsigned>(at - digits)];
    }
    if (s.size() < minDigits) s.insert(0, minDigits - s.size(), digits[base - 1]);
    return s;
}

// The number of decimal digits of a 32-bit value taken as signed; 0 for the value 0.
long countDigits32(std::uint32_t low) {
    long long v = static_cast<std::int32_t>(low);
    if (v < 0) v = -v;
    long n = 0;
    while (v != 0) {
        v /= 10;
        ++n;
    }
    return n;
}

void signStep(std::string& out, Flags& f, bool positive) {
    if (!positive) return;
    if (f.plus) {
        out += '+';
        --f.width;
    } else if (f.space) {
        out += ' ';
        --f.width;
    }
}

// %f of a non-negative finite value: the integer part, '.', six fraction digits, all truncated. The digits come
// from the shortest decimal text that reads back as the value, so 2.3 gives 2.300000 and not 2.299999.
std::string fixedText(double v, std::uint32_t& low32) {
    char buf[400];
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    std::string t(buf, res.ec == std::errc() ? res.ptr : buf);
    const std::size_t dot = t.find('.');
    std::string ip = t.substr(0, dot);
    std::string frac = dot == std::string::npos ? std::string() : t.substr(dot + 1);
    if (ip.empty()) ip = "0";
    frac.resize(6, '0');
    const double whole = std::trunc(v);
    low32 = static_cast<std::uint32_t>(static_cast<unsigned long long>(std::fmod(whole, 4294967296.0)));
    return ip + "." + frac;
}

void convertFloat(std::string& out, Flags& f, double v) {
    signStep(out, f, v > 0);
    if (std::isnan(v)) {
        emitPadded(out, f, 3, "nan");
        return;
    }
    // The '-' belongs to the text, so it follows the leading padding and stays beside the digits.
    const char* sign = "";
    if (v < 0) {
        sign = "-";
        v = -v;
    }
    if (std::isinf(v)) {
        emitPadded(out, f, 3, std::string(sign) + "inf");
        return;
    }
    std::uint32_t low32 = 0;
    std::string text = sign + fixedText(v, low32);
    long n;  // with a precision the cut text counts its '-', without one the sign is not counted
    if (f.precision != 0) {
        const std::size_t keep = text.find('.') + 1 + static_cast<std::size_t>(f.precision);
        if (keep < text.size()) text.resize(keep);
        n = static_cast<long>(text.size());
        f.precision = 0;
    } else {
        n = 1 + countDigits32(low32) + 6;
    }
    emitPadded(out, f, n, text);
}

void convertDecimal(std::string& out, Flags& f, long long v) {
    signStep(out, f, v > 0);
    const unsigned long long mag = v < 0 ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
    std::string text = (v < 0 ? "-" : "") + plainDigits(mag, 10, false);
    emitPadded(out, f, countDigits32(static_cast<std::uint32_t>(static_cast<unsigned long long>(v))), text);
}

// Reads a decimal number of at most 31 digits, saturating at the width cap.
int readNumber(const char*& p) {
    long long v = 0;
    for (int digits = 0; digits < 31 && *p >= '0' && *p <= '9'; ++digits, ++p) {
        if (v <= kPrintfMaxWidth) v = v * 10 + (*p - '0');
    }
    return static_cast<int>(v > kPrintfMaxWidth ? kPrintfMaxWidth : v);
}

int capped(int v) {
    if (v > kPrintfMaxWidth) return kPrintfMaxWidth;
    if (v < -kPrintfMaxWidth) return -kPrintfMaxWidth;
    return v;
}

}  // namespace

// Reads the flags, the size prefixes, the width and the precision of a conversion from p on (a '*' takes its
// number from the arguments); p is left at the conversion letter.
static Flags readConversion(const char*& p, PrintfArgs& args) {
    Flags f;
    for (;;) {
        switch (*p) {
        case '0': f.zero = true; ++p; continue;
        case '+': f.plus = true; ++p; continue;
        case '-': f.minus = true; ++p; continue;
        case ' ': f.space = true; ++p; continue;
        case '#': f.alt = true; ++p; continue;
        case 'h': f.h = true; ++p; continue;
        case 'l':
            if (p[1] == 'l') {
                f.ll = true;
                p += 2;
            } else {
                f.l = true;
                ++p;
            }
            continue;
        case 'I':
            if (p[1] == '6' && p[2] == '4') {
                f.ll = true;
                p += 3;
            } else {
                ++p;
            }
            continue;
        default: break;
        }
        break;
    }
    if (*p >= '1' && *p <= '9') {
        f.width = readNumber(p);
    } else if (*p == '*') {
        f.width = capped(args.nextInt());
        ++p;
    }
    if (*p == '.') {
        ++p;
        if (*p >= '0' && *p <= '9') {
            f.precision = readNumber(p);
        } else if (*p == '*') {
            f.precision = capped(args.nextInt());
            ++p;
        }
    }
    return f;
}

// Writes one conversion with its argument; a letter that is no conversion writes nothing and takes no argument.
static void convert(std::string& out, char conv, Flags& f, PrintfArgs& args) {
    switch (conv) {
    case 'd':
    case 'i':
        convertDecimal(out, f, f.ll ? args.nextInt64() : args.nextInt());
        break;
    case 'u': {
        const std::uint32_t v = static_cast<std::uint32_t>(static_cast<unsigned long long>(
            f.ll ? args.nextInt64() : static_cast<long long>(args.nextInt())));
        const std::string text = plainDigits(v, 10, false);
        emitPadded(out, f, static_cast<long>(text.size()), text);
        break;
    }
    case 'o': {
        const bool wide = f.ll && !f.h;
        const long long v = wide ? args.nextInt64() : args.nextInt();
        const std::string digits = radixDigits(v, 8, false, 8);  // only %llx fills to 16 digits
        emitPadded(out, f, static_cast<long>(digits.size()), (f.alt ? "0" : "") + digits);
        break;
    }
    case 'x':
    case 'X': {
        const bool wide = f.ll && !f.h;
        const long long v = wide ? args.nextInt64() : args.nextInt();
        const std::string digits = radixDigits(v, 16, conv == 'X', wide ? 16 : 8);
        long n = static_cast<long>(digits.size());
        f.zero = true;
        if (f.alt) {
            out += conv == 'X' ? "0X" : "0x";
            n += 2;
            if (f.precision != 0) f.precision += 2;
        }
        emitPadded(out, f, n, digits);
        break;
    }
    case 'p': {
        const std::string digits = plainDigits(args.nextPointer(), 16, false);
        f.width = 8;
        f.zero = true;
        emitPadded(out, f, static_cast<long>(digits.size()), digits);
        break;
    }
    case 'b': {
        const std::string digits = radixDigits(args.nextInt(), 2, false, 8);
        emitPadded(out, f, static_cast<long>(digits.size()), digits);
        break;
    }
    case 'c':
        emitPadded(out, f, 1, std::string(1, static_cast<char>(args.nextInt())));
        break;
    case 's': {
        const std::string text = args.nextText();
        emitPadded(out, f, static_cast<long>(text.size()), text);
        break;
    }
    case 'f':
        convertFloat(out, f, args.nextDouble());
        break;
    case '%':
    case '\'':
        out += conv;
        break;
    default:
        break;  // not a conversion: no output, no argument
    }
}

// One element: a plain character, or '%' and one conversion. Returns the last format character consumed.
static const char* parseElement(std::string& out, const char* fmt, PrintfArgs& args) {
    if (*fmt != '%') {
        out += *fmt;
        return fmt;
    }
    const char* p = fmt + 1;
    Flags f = readConversion(p, args);
    if (*p == '\0') return p - 1;  // the format ends inside the conversion
    convert(out, *p, f, args);
    return p;
}

void printf_format(std::string& out, const char* format, PrintfArgs& args) {
    if (!format) return;
    for (const char* p = format; *p; ++p) p = parseElement(out, p, args);
}

// ------------------------------------------------------------------ process-wide result

static std::string& engineResult() {
    static std::string result;
    return result;
}

void printf_init() { engineResult().clear(); }

const char* printf_parse(const char* format, PrintfArgs& args) { return parseElement(engineResult(), format, args); }

const char* printf_result() { return engineResult().c_str(); }

const char* mysprintf_args(const char* format, std::span<const PrintfArg> args) {
    printf_init();
    PrintfArgs cursor(args);
    printf_format(engineResult(), format, cursor);
    return printf_result();
}

int myprintf_args(const char* format, std::span<const PrintfArg> args) {
    const char* text = mysprintf_args(format, args);
    int count = 0;
    for (; text[count]; ++count) std::putchar(text[count]);
    return count;
}

const char* fmtxx(const char* format) {
    static char fmtbuf[512];
    static const char tooLong[] = "Format string too long\n";
    if (!format) format = "";
    if (std::strlen(format) > 500) return tooLong;
    std::size_t o = 0;
    for (const char* p = format; *p;) {
        const bool rewrite = std::strncmp(p, "%ll", 3) == 0;
        const char* piece = rewrite ? "%I64" : p;
        const std::size_t len = rewrite ? 4 : 1;
        if (o + len >= sizeof fmtbuf) return tooLong;
        std::memcpy(fmtbuf + o, piece, len);
        o += len;
        p += rewrite ? 3 : 1;
    }
    fmtbuf[o] = '\0';
    return fmtbuf;
}
