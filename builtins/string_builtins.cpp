// The string built-ins: cutting, trimming, case changes, searching, substrings, filled texts, and formatting with
// formats that are checked conversion by conversion.
#include "builtins/value_builtins.h"

#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <vector>

#include "builtins/checked_format.h"
#include "builtins/value_args.h"
#include "values/longint.h"
#include "values/ascii.h"

namespace builtins {
namespace {

constexpr const char* kIllegal = "Illegal format specifier";

[[noreturn]] void illegal() { arg::fail(kIllegal); }

// The size of the integer that a length modifier asks for.
enum class Width { Char, Short, Int, Long };

// One parsed conversion: the flags, width and precision as written, the length and the letter.
struct Conversion {
    std::string flags;
    std::string width;
    bool hasPrecision = false;
    std::string precision;  // the digits after the '.'
    Width size = Width::Int;
    bool longDouble = false;
    bool wide = false;  // "l" before c or s
    char letter = 0;
};


// The precision as written in a format: its '.' and digits, or nothing.
std::string precisionOf(Conversion const& c) { return c.hasPrecision ? '.' + c.precision : std::string(); }

// Reads a decimal field of at most kMaxFormatField; a longer one is illegal.
std::string readField(std::string_view f, std::size_t& at) {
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
    if (at < f.size() && f[at] == '*') illegal();
    c.width = readField(f, at);
    if (at < f.size() && f[at] == '.') {
        ++at;
        if (at < f.size() && f[at] == '*') illegal();
        c.hasPrecision = true;
        c.precision = readField(f, at);
    }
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
            case 'l': c.wide = true; ++at; break;  // a 32-bit long, as the scripts' platform had it
            case 'j': case 'z': case 't': case 'q': c.size = Width::Long; ++at; break;
            case 'L': c.longDouble = true; ++at; break;
            default: break;
        }
    }
    if (at >= f.size()) illegal();
    c.letter = f[at];
    return c;
}

// Formats one fully checked conversion of a value, in the "C" locale whatever the
// process locale is.
void append(std::string& out, const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    out += formatC(format, ap);
    va_end(ap);
}

long long asInteger(FormatValue const& v) {
    if (v.kind == FormatValue::Kind::Int) return v.i;
    if (std::isnan(v.d)) return 0;
    if (v.d >= 9.2233720368547758e18) return std::numeric_limits<long long>::max();
    if (v.d <= -9.2233720368547758e18) return std::numeric_limits<long long>::min();
    return static_cast<long long>(v.d);
}

void appendInteger(std::string& out, Conversion const& c, FormatValue const& v) {
    if (v.kind == FormatValue::Kind::Text || c.longDouble) illegal();
    long long i = asInteger(v);
    bool isSigned = c.letter == 'd' || c.letter == 'i';
    std::string format = "%" + c.flags + c.width + precisionOf(c) + "ll" + c.letter;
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
        append(out, format.c_str(), i);
    else
        append(out, format.c_str(), static_cast<unsigned long long>(i));
}

void appendFloat(std::string& out, Conversion const& c, FormatValue const& v) {
    if (v.kind == FormatValue::Kind::Text || c.size != Width::Int) illegal();
    double d = v.kind == FormatValue::Kind::Int ? static_cast<double>(v.i) : v.d;
    append(out, ("%" + c.flags + c.width + precisionOf(c) + c.letter).c_str(), d);
}

void appendChar(std::string& out, Conversion const& c, FormatValue const& v) {
    if (v.kind == FormatValue::Kind::Text || c.wide || c.size != Width::Int || c.hasPrecision) illegal();
    int ch = static_cast<unsigned char>(asInteger(v));
    append(out, ("%" + c.flags + c.width + "c").c_str(), ch);
}

void appendText(std::string& out, Conversion const& c, FormatValue const& v) {
    if (v.kind != FormatValue::Kind::Text || c.wide || c.size != Width::Int) illegal();
    append(out, ("%" + c.flags + c.width + precisionOf(c) + "s").c_str(), v.s.c_str());
}

}  // namespace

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
    std::size_t nul = out.find('\0');
    if (nul != std::string::npos) out.resize(nul);
    return out;
}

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
    std::string out;
    out.reserve(format.size() + 8);
    for (std::size_t at = 0; at < format.size(); ++at) {
        out += format[at];
        if (format[at] != '%' || at + 1 >= format.size()) continue;
        // A literal "%%" is no conversion: its second '%' starts nothing.
        if (format[at + 1] == '%') {
            out += '%';
            ++at;
            continue;
        }
        std::size_t letter = at + 1;
        if (format[letter] == 'l' && letter + 1 < format.size()) ++letter;
        char c = format[letter];
        if ((c == 'd' || c == 'x' || c == 'X') && (letter == at + 1 || format[at + 1] == 'l')) {
            out += "ll";
            out += c;
            at = letter;
        }
    }
    return out;
}

}  // namespace builtins

using namespace builtins;

namespace {

Variant& argAt(Stak* args, std::size_t i) { return (*args)[i]; }

// The text a write-back handler works on: of the pointee for a pointer argument.
std::string subjectText(Variant& a) { return arg::text(arg::target(a)); }

// Stores the new text into the script variable a pointer argument refers to.
void writeBack(Variant& a, std::string const& text) {
    if (arg::isPointer(a)) *a = arg::string(text);
}


}  // namespace

Variant bi_chop(Stak* args, int) {
    Variant& a = argAt(args, 0);
    std::string s = subjectText(a);
    if (s.empty()) return Variant(0);
    int code = static_cast<signed char>(s.back());
    s.pop_back();
    writeBack(a, s);
    return Variant(code);
}

Variant bi_chomp(Stak* args, int) {
    Variant& a = argAt(args, 0);
    std::string s = subjectText(a);
    while (!s.empty() && (s.back() == '\r' || s.back() == '\n')) s.pop_back();
    writeBack(a, s);
    return Variant(arg::string(s));
}

Variant bi_trim(Stak* args, int) {
    Variant& a = argAt(args, 0);
    std::string s = subjectText(a);
    // Script modes: 1 the start, 2 the end, anything else both ends; only a call with exactly two arguments
    // gives a mode at all.
    int mode = args->size() == 2 ? arg::int32(argAt(args, 1)) : 3;
    bool start = mode != 2;
    bool end = mode != 1;
    if (end)
        while (!s.empty() && isBlank(s.back())) s.pop_back();
    if (start) {
        std::size_t n = 0;
        while (n < s.size() && isBlank(s[n])) ++n;
        s.erase(0, n);
    }
    writeBack(a, s);
    return Variant(arg::string(s));
}

Variant bi_casechg(Stak* args, int selector) {
    Variant& a = argAt(args, 0);
    Variant& subject = arg::target(a);
    DataVar copy(arg::scalar(subject));
    char* p = copy.getstr();
    if (selector >= 1 && selector <= 3) {
        if (selector == 1) {
            for (; *p; ++p)
                if (*p >= 'A' && *p <= 'Z') *p = static_cast<char>(*p - 'A' + 'a');
        } else if (selector == 2) {
            for (; *p; ++p)
                if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 'a' + 'A');
        } else {
            while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n' || *p == '\v' || *p == '\f') ++p;
            if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 'a' + 'A');
        }
    }
    if (arg::isPointer(a)) subject = copy;
    return Variant(copy);
}

Variant bi_index(Stak* args, int) {
    std::string s = arg::text(argAt(args, 0));
    std::string sub = arg::text(argAt(args, 1));
    if (args->size() >= 3) arg::text(argAt(args, 2));  // read for its text only; the value is not used
    if (sub.empty()) return Variant(0);
    std::size_t at = arg::find(s, sub);
    return Variant(at == std::string::npos ? -1LL : static_cast<long long>(at));
}

Variant bi_rindex(Stak* args, int) {
    std::string s = arg::text(argAt(args, 0));
    std::string sub = arg::text(argAt(args, 1));
    if (sub.empty()) return Variant(0);
    std::size_t at = arg::findLast(s, sub);
    return Variant(at == std::string::npos ? -1LL : static_cast<long long>(at));
}

Variant bi_substr(Stak* args, int) {
    std::string s = arg::text(argAt(args, 0));
    // Both numbers are taken as unsigned 32-bit values: a negative one is very large.
    unsigned long long start = static_cast<unsigned>(arg::int64(argAt(args, 1)));
    unsigned long long length = static_cast<unsigned>(arg::int64(argAt(args, 2)));
    if (start > s.size()) start = s.size();
    if (length > s.size() - start) length = s.size() - start;
    return Variant(arg::string(std::string_view(s).substr(start, length)));
}

Variant bi_fill(Stak* args, int) {
    std::string unit = " ";
    int n;
    if (args->size() == 1) {
        n = arg::int32(argAt(args, 0));
    } else {
        unit = arg::text(argAt(args, 0));
        n = arg::int32(argAt(args, 1));
    }
    if (n <= 0) return Variant(arg::string(""));
    if (static_cast<std::size_t>(n) < unit.size()) unit.resize(static_cast<std::size_t>(n));
    return Variant(arg::string(unit));
}

Variant bi_char(Stak* args, int) {
    char c = static_cast<char>(static_cast<unsigned char>(arg::int64(argAt(args, 0))));
    return Variant(DataVar(c));
}

namespace {

// The value a format conversion gets from a scalar of type i, f or s.
FormatValue formatValue(DataVar const& v) {
    FormatValue f;
    if (v.type == DT_INT) {
        f.kind = FormatValue::Kind::Int;
        f.i = arg::int64(v);
    } else if (v.type == DT_FLOAT) {
        f.kind = FormatValue::Kind::Float;
        f.d = arg::real(v);
    } else {
        f.kind = FormatValue::Kind::Text;
        f.s = arg::text(v);
    }
    return f;
}

// The line fmt writes for a value of a type it cannot format (a character or nil).
std::string unknownTypeLine(DataVar const& v) {
    std::vector<FormatValue> values(3);
    values[0].i = v.type;
    values[1].kind = FormatValue::Kind::Text;
    values[1].s = arg::text(v);
    values[2].kind = FormatValue::Kind::Float;
    values[2].d = arg::real(v);
    return formatChecked("Unknown type %d  :::  %s ?? %f ??\n", values);
}

// The letter of the format's first conversion that takes a value, or 0; the conversion itself is checked
// when the format is applied.
char firstConversionLetter(std::string_view f) {
    for (std::size_t at = 0; at < f.size(); ++at) {
        if (f[at] != '%') continue;
        if (at + 1 < f.size() && f[at + 1] == '%') {
            ++at;
            continue;
        }
        std::size_t end = f.find_first_not_of("-+ #0123456789.*hlLqjztI", at + 1);
        return end == std::string_view::npos ? 0 : f[end];
    }
    return 0;
}

// A text read from a file or a command that holds a whole number: [blanks][sign]digits, within 64 bits.
bool integerText(std::string const& t, long long& out) {
    std::size_t at = t.find_first_not_of(" \t");
    if (at == std::string::npos) return false;
    const bool negative = t[at] == '-';
    if (t[at] == '+' || t[at] == '-') ++at;
    if (at == t.size()) return false;
    unsigned long long magnitude = 0;
    auto [end, ec] = std::from_chars(t.data() + at, t.data() + t.size(), magnitude);
    if (ec != std::errc() || end != t.data() + t.size()) return false;
    const unsigned long long limit = negative ? 9223372036854775808ULL : 9223372036854775807ULL;
    if (magnitude > limit) return false;
    out = negative ? static_cast<long long>(0ULL - magnitude) : static_cast<long long>(magnitude);
    return true;
}

// A text that holds a decimal fraction: [sign]digits[.digits].
bool floatText(std::string const& t, double& out) {
    std::size_t at = (!t.empty() && (t[0] == '+' || t[0] == '-')) ? 1 : 0;
    const std::size_t digits = t.find_first_not_of("0123456789", at);
    if (digits == at) return false;
    if (digits != std::string::npos) {
        if (t[digits] != '.' || digits + 1 == t.size()) return false;
        if (t.find_first_not_of("0123456789", digits + 1) != std::string::npos) return false;
    }
    auto [end, ec] = std::from_chars(t.data() + at, t.data() + t.size(), out);
    if (ec != std::errc() || end != t.data() + t.size()) return false;
    if (t[0] == '-') out = -out;
    return true;
}

// Texts from getline, STDIN or syscall that hold a number are formatted as that number under the numeric
// conversions; any other text stays a text.
DataVar numberForConversion(DataVar const& value, std::string const& format) {
    if (value.type != DT_STRING) return value;
    const char letter = firstConversionLetter(format);
    const std::string text = arg::text(value);
    long long i = 0;
    double d = 0.0;
    if (std::string_view("diuoxXc").find(letter) != std::string_view::npos && letter != 0 && integerText(text, i))
        return DataVar(i);
    if (letter == 'f' && floatText(text, d)) return DataVar(d);
    return value;
}

}  // namespace

Variant bi_fmt(Stak* args, int) {
    std::string format = arg::text(argAt(args, 0));
    DataVar value = numberForConversion(arg::scalar(argAt(args, 1)), format);
    if (value.type != DT_INT && value.type != DT_FLOAT && value.type != DT_STRING)
        return Variant(arg::string(unknownTypeLine(value)));
    if (value.type == DT_INT) format = widenIntegerConversions(format);
    FormatValue v = formatValue(value);
    return Variant(arg::string(formatChecked(format, std::span<const FormatValue>(&v, 1))));
}

Variant bi_format(Stak* args, int) {
    std::string format = arg::text(argAt(args, 0));
    std::vector<FormatValue> values;
    for (std::size_t i = 1; i < args->size(); ++i) {
        DataVar const& v = arg::scalar(argAt(args, i));
        // Characters and nil values are passed over entirely.
        if (v.type == DT_INT || v.type == DT_FLOAT || v.type == DT_STRING) values.push_back(formatValue(v));
    }
    if (values.empty()) return Variant(0);
    return Variant(arg::string(formatChecked(widenIntegerConversions(format), values)));
}
