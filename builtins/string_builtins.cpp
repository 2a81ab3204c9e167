// The string built-ins: cutting, trimming, case changes, searching, substrings, filled texts and formatting.
#include "builtins/value_builtins.h"

#include <vector>

#include "builtins/checked_format.h"
#include "builtins/value_args.h"

using namespace builtins;

namespace {

Variant& argAt(Stak* args, std::size_t i) { return (*args)[i]; }

// The text a write-back handler works on: of the pointee for a pointer argument.
std::string subjectText(Variant& a) { return arg::text(arg::target(a)); }

// Stores the new text into the script variable a pointer argument refers to.
void writeBack(Variant& a, std::string const& text) {
    if (arg::isPointer(a)) *a = arg::string(text);
}

bool isBlankOrTab(char c) { return c == ' ' || c == '\t'; }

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
        while (!s.empty() && isBlankOrTab(s.back())) s.pop_back();
    if (start) {
        std::size_t n = 0;
        while (n < s.size() && isBlankOrTab(s[n])) ++n;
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
    if (s.size() < sub.size()) return Variant(-1);
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != sub[0]) continue;
        if (s.size() - i < sub.size()) return Variant(-1);
        if (s.compare(i, sub.size(), sub) == 0) return Variant(static_cast<long long>(i));
    }
    return Variant(-1);
}

Variant bi_rindex(Stak* args, int) {
    std::string s = arg::text(argAt(args, 0));
    std::string sub = arg::text(argAt(args, 1));
    if (sub.empty()) return Variant(0);
    if (s.size() < sub.size()) return Variant(-1);
    for (std::size_t i = s.size() - sub.size() + 1; i-- > 0;)
        if (s.compare(i, sub.size(), sub) == 0) return Variant(static_cast<long long>(i));
    return Variant(-1);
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
    long long n;
    if (args->size() == 1) {
        n = arg::int64(argAt(args, 0));
    } else {
        unit = arg::text(argAt(args, 0));
        n = arg::int64(argAt(args, 1));
    }
    if (n <= 0) return Variant(arg::string(""));
    if (static_cast<unsigned long long>(n) < unit.size()) unit.resize(static_cast<std::size_t>(n));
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

}  // namespace

Variant bi_fmt(Stak* args, int) {
    std::string format = arg::text(argAt(args, 0));
    DataVar value(arg::scalar(argAt(args, 1)));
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
