// Formats that scripts write, checked conversion by conversion against the values they get.
#include "builtins/checked_format.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>

#include "builtins/value_args.h"

namespace builtins {
namespace {

constexpr const char* kIllegal = "Illegal format specifier";

// Every rejection goes through here, with the same message.
[[noreturn]] void illegal() { arg::fail(kIllegal); }

// The size of the integer that a length modifier asks for.
enum class Width { Char, Short, Int, Long };

// One parsed conversion: the flags, width and precision as written, the length and the letter.
struct Conversion {
    // Flags are kept in the order written so they can be copied back unchanged into the spec given
    // to snprintf.
    std::string flags;
    std::string width;
    std::string precision;  // with its '.', empty when none
    Width size = Width::Int;
    // Set by 'L'; integers reject it, while floats accept it but are still formatted as double.
    bool longDouble = false;
    bool wide = false;  // "l" before c or s
    char letter = 0;
};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Reads a decimal field of at most kMaxFormatField; a longer one is illegal.
std::string readField(std::string_view f, std::size_t& at) {
    // The limit is checked after each digit, so a long run of digits fails before `value` can
    // overflow. No digits gives an empty field.
    std::size_t start = at;
    long value = 0;
    while (at < f.size() && isDigit(f[at])) {
        value = value * 10 + (f[at] - '0');
        if (value > kMaxFormatField) illegal();
        ++at;
    }
    return std::string(f.substr(start, at - start));
}

// Parses the conversion that starts after the '%' at `at`; leaves `at` on its letter.
Conversion parse(std::string_view f, std::size_t& at) {
    Conversion c;
    while (at < f.size() && (f[at] == '-' || f[at] == '+' || f[at] == ' ' || f[at] == '#' || f[at] == '0'))
        c.flags += f[at++];
    // A '*' width or precision would make snprintf read an argument it is never given, so it is
    // rejected.
    if (at < f.size() && f[at] == '*') illegal();
    c.width = readField(f, at);
    if (at < f.size() && f[at] == '.') {
        ++at;
        if (at < f.size() && f[at] == '*') illegal();
        c.precision = "." + readField(f, at);
    }
    // The three- and two-letter modifiers are tried first, so "%hhd" is not read as 'h' followed
    // by the letter 'h'.
    if (f.compare(at, 3, "I64") == 0) {
        c.size = Width::Long;
        at += 3;
    } else if (f.compare(at, 2, "hh") == 0) {
        c.size = Width::Char;
        at += 2;
    } else if (f.compare(at, 2, "ll") == 0) {
        c.size = Width::Long;
        at += 2;
    } else if (at < f.size()) {
        switch (f[at]) {
            case 'h': c.size = Width::Short; ++at; break;
            // 'l' leaves the size at Int, so "%ld" is narrowed to 32 bits like "%d".
            case 'l': c.wide = true; ++at; break;  // a 32-bit long, as the scripts' platform had it
            case 'j': case 'z': case 't': case 'q': c.size = Width::Long; ++at; break;
            case 'L': c.longDouble = true; ++at; break;
            default: break;
        }
    }
    // A format ending right after '%' or a modifier, such as "abc%5", has no letter and is
    // illegal.
    if (at >= f.size()) illegal();
    c.letter = f[at];
    return c;
}

// Formats one conversion of a value whose specification is fully checked.
template <class T>
void append(std::string& out, const std::string& spec, T value) {
    // A first pass with a null buffer measures the length, and the buffer grows by n + 1 for
    // snprintf's terminator, which is then trimmed. For example, "%5d" of 42 gives n = 5.
    int n = std::snprintf(nullptr, 0, spec.c_str(), value);
    if (n < 0) illegal();
    std::size_t old = out.size();
    out.resize(old + static_cast<std::size_t>(n) + 1);
    std::snprintf(out.data() + old, static_cast<std::size_t>(n) + 1, spec.c_str(), value);
    out.resize(old + static_cast<std::size_t>(n));
}

long long asInteger(FormatValue const& v) {
    if (v.kind == FormatValue::Kind::Int) return v.i;
    // NaN becomes 0. Doubles at or beyond ±2^63 clamp to the long long limits; the rest truncate
    // toward zero.
    if (std::isnan(v.d)) return 0;
    if (v.d >= 9.2233720368547758e18) return std::numeric_limits<long long>::max();
    if (v.d <= -9.2233720368547758e18) return std::numeric_limits<long long>::min();
    return static_cast<long long>(v.d);
}

void appendInteger(std::string& out, Conversion const& c, FormatValue const& v) {
    if (v.kind == FormatValue::Kind::Text || c.longDouble) illegal();
    long long i = asInteger(v);
    bool isSigned = c.letter == 'd' || c.letter == 'i';
    // snprintf always gets an "ll" conversion, and the narrowing is done here. For example, "%hhd"
    // of 300 gives 44, "%hhu" of -1 gives 255, and "%x" of -1 gives ffffffff.
    std::string spec = "%" + c.flags + c.width + c.precision + "ll" + c.letter;
    switch (c.size) {
        case Width::Char:
            i = isSigned ? static_cast<long long>(static_cast<std::int8_t>(i)) : static_cast<std::uint8_t>(i);
            break;
        case Width::Short:
            i = isSigned ? static_cast<long long>(static_cast<std::int16_t>(i)) : static_cast<std::uint16_t>(i);
            break;
        case Width::Int:
            i = isSigned ? static_cast<long long>(static_cast<std::int32_t>(i)) : static_cast<std::uint32_t>(i);
            break;
        case Width::Long:
            break;
    }
    if (isSigned)
        append(out, spec, i);
    else
        append(out, spec, static_cast<unsigned long long>(i));
}

void appendFloat(std::string& out, Conversion const& c, FormatValue const& v) {
    if (v.kind == FormatValue::Kind::Text || c.size != Width::Int) illegal();
    // Integers are widened, so "%f" of 3 gives 3.000000. The spec drops any length modifier, so
    // "%Lf" and "%lf" both format a double.
    double d = v.kind == FormatValue::Kind::Int ? static_cast<double>(v.i) : v.d;
    append(out, "%" + c.flags + c.width + c.precision + c.letter, d);
}

void appendChar(std::string& out, Conversion const& c, FormatValue const& v) {
    if (v.kind == FormatValue::Kind::Text || c.wide || c.size != Width::Int || !c.precision.empty()) illegal();
    // Only the low byte is kept: 321 prints as 'A' (321 − 256 = 65).
    int ch = static_cast<unsigned char>(asInteger(v));
    append(out, "%" + c.flags + c.width + "c", ch);
}

void appendText(std::string& out, Conversion const& c, FormatValue const& v) {
    if (v.kind != FormatValue::Kind::Text || c.wide || c.size != Width::Int) illegal();
    // A precision limits how many characters of the text are copied.
    append(out, "%" + c.flags + c.width + c.precision + "s", v.s.c_str());
}

}  // namespace

// Literal characters are copied, "%%" becomes '%', and each conversion consumes the next value in
// order. Running out of values is illegal, while values left over are ignored.
std::string formatChecked(std::string_view format, std::span<const FormatValue> values) {
    std::string out;
    std::size_t next = 0;
    for (std::size_t at = 0; at < format.size(); ++at) {
        if (format[at] != '%') {
            out += format[at];
            continue;
        }
        ++at;
        if (at < format.size() && format[at] == '%') {
            out += '%';
            continue;
        }
        Conversion c = parse(format, at);
        if (next >= values.size()) illegal();
        FormatValue const& v = values[next++];
        switch (c.letter) {
            case 'd': case 'i': case 'u': case 'o': case 'x': case 'X':
                appendInteger(out, c, v);
                break;
            case 'e': case 'E': case 'f': case 'F': case 'g': case 'G': case 'a': case 'A':
                appendFloat(out, c, v);
                break;
            case 'c':
                appendChar(out, c, v);
                break;
            case 's':
                appendText(out, c, v);
                break;
            default:
                illegal();
        }
    }
    // "%c" of 0 writes a NUL into `out`; the result is cut at the first NUL.
    std::size_t nul = out.find('\0');
    if (nul != std::string::npos) out.resize(nul);
    return out;
}

// Only validates: it produces no output and accepts at most one value-taking conversion from the
// listed letters. "%%" and "%'" are skipped, and the characters after "%'" are treated as literal
// text.
void checkFloatFormat(std::string_view format) {
    int taken = 0;
    for (std::size_t at = 0; at < format.size(); ++at) {
        if (format[at] != '%') continue;
        ++at;
        if (at < format.size() && (format[at] == '%' || format[at] == '\'')) continue;
        Conversion c = parse(format, at);
        switch (c.letter) {
            case 'd': case 'i': case 'u': case 'o': case 'x': case 'X': case 'b': case 'c': case 'f':
                if (++taken > 1) illegal();
                break;
            default:
                illegal();
        }
    }
}

std::string widenIntegerConversions(std::string format) {
    auto replaceAll = [&format](std::string_view from, std::string_view to) {
        // The search resumes after the inserted text, so "%lld" is never widened again. Only bare
        // conversions change: "%5d" stays as it is.
        for (std::size_t at = format.find(from); at != std::string::npos; at = format.find(from, at + to.size()))
            format.replace(at, from.size(), to);
    };
    replaceAll("%d", "%lld");
    replaceAll("%ld", "%lld");
    replaceAll("%x", "%llx");
    replaceAll("%lx", "%llx");
    replaceAll("%X", "%llX");
    replaceAll("%lX", "%llX");
    return format;
}

}  // namespace builtins
