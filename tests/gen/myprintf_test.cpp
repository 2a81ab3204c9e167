// The printf engine: padding rules, conversions, truncating %f, malformed formats and fmtxx.
#include "gen/myprintf.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Wraps the arguments in a PrintfArgs cursor and formats into a fresh string, so every case starts
// from empty output. The empty default lets formats with no conversions be tested too.
std::string fmt(const char* format, std::vector<PrintfArg> args = {}) {
    std::string out;
    PrintfArgs cursor(args);
    printf_format(out, format, cursor);
    return out;
}

// Each brace-list element builds a PrintfArg from a literal of its own type, so the argument's
// kind comes from the literal: 42 is an Int, "abc" is Text, 2.5 is a Double.
struct Case {
    const char* format;
    std::vector<PrintfArg> args;
    const char* expected;
};

// The format and its arguments, so that cases of one format have distinct names.
void PrintTo(const Case& c, std::ostream* os) {
    *os << '"' << c.format << '"';
    for (const PrintfArg& a : c.args) {
        *os << ' ';
        switch (a.kind) {
        case PrintfArg::Kind::Int: *os << a.i; break;
        // An Unsigned value is held in the same field i as an Int, so it is cast back to print
        // without a sign.
        case PrintfArg::Kind::Unsigned: *os << static_cast<unsigned long long>(a.i); break;
        case PrintfArg::Kind::Double: *os << a.d; break;
        // Streaming a null char pointer is undefined behaviour, so a null Text prints as "null".
        case PrintfArg::Kind::Text: *os << (a.s ? a.s : "null"); break;
        case PrintfArg::Kind::Pointer: *os << "ptr"; break;
        }
    }
}

class EngineCases : public ::testing::TestWithParam<Case> {};

TEST_P(EngineCases, FormatsEachCase) {
    const Case& c = GetParam();
    EXPECT_EQ(fmt(c.format, c.args), c.expected) << "format: " << c.format;
}

// Unlike the standard printf: "%5d" of -42 gives six characters, because the width does not count
// the sign. A width pads hex with zeros, as in "%4x" giving "00ff". "%.5s" zero-pads text. Plain
// "%d" keeps only the low 32 bits, so 2^33 prints 0. "%f" truncates rather than rounds, so
// 3.1415926 gives 3.141592.
INSTANTIATE_TEST_SUITE_P(Conversions, EngineCases, ::testing::Values(
    Case{"%5d", {42}, "   42"},
    Case{"%5d", {-42}, "   -42"},
    Case{"%05d", {-42}, "000-42"},
    Case{"%-5d|", {42}, "42   |"},
    Case{"%+d %+d", {5, -5}, "+5 -5"},
    Case{"% d", {5}, " 5"},
    Case{"%.5d", {42}, "00042"},
    Case{"%d", {0}, "0"},
    Case{"%lld", {-9223372036854775807LL - 1}, "-9223372036854775808"},
    Case{"%I64d", {1LL << 33}, "8589934592"},
    Case{"%d", {1LL << 33}, "0"},
    Case{"%4x", {255}, "00ff"},
    Case{"%#x", {255}, "0xff"},
    Case{"%#6x", {255}, "0x00ff"},
    Case{"%x", {-1}, "ffffffff"},
    Case{"%llx", {-1LL}, "ffffffffffffffff"},
    Case{"%X", {10}, "A"},
    Case{"%x", {-2147483647 - 1}, "80000000"},
    Case{"%o", {8}, "10"},
    Case{"%#o", {8}, "010"},
    Case{"%o", {-8}, "77777770"},
    Case{"%llo", {-1LL}, "77777777"},
    Case{"%b", {5}, "101"},
    Case{"%b", {-2}, "11111110"},
    Case{"%.5s", {"abc"}, "00abc"},
    Case{"%8s", {"abc"}, "     abc"},
    Case{"%-5s|", {"ab"}, "ab   |"},
    Case{"%s", {static_cast<const char*>(nullptr)}, "(null)"},
    Case{"%6u", {12345}, " 12345"},
    Case{"%u", {-1}, "4294967295"},
    Case{"%c%c", {'o', 'k'}, "ok"},
    Case{"%f", {3.1415926}, "3.141592"},
    Case{"%.2f", {3.1415926}, "3.14"},
    Case{"%f", {0.5}, "0.500000"},
    Case{"%f", {-2.25}, "-2.250000"},
    Case{"%8.4f", {-2.25}, " -2.2500"},   // the cut text counts its '-'
    Case{"%10f", {-2.25}, "  -2.250000"},  // without a precision the sign is not counted
    Case{"%-10f|", {-2.25}, "-2.250000  |"},
    Case{"%8f", {-0.5}, " -0.500000"},
    Case{"%8.4f", {2.3}, "  2.3000"},
    Case{"%8.4f", {3.14159}, "  3.1415"},
    Case{"%f", {1267650600228229401496703205376.0}, "1267650600228229401496703205376.000000"},
    Case{"%f", {1.0 / 0.0}, "inf"},
    Case{"%f", {-1.0 / 0.0}, "-inf"},
    Case{"%f", {0.0 / 0.0}, "nan"},
    Case{"%*d", {4, 7}, "   7"},
    Case{"%.*f", {1, 2.75}, "2.7"},
    Case{"100%% %'", {}, "100% '"},
    Case{"%p", {reinterpret_cast<void*>(0xabc)}, "00000abc"}));

// In "%5ld" the 'l' after the width ends the element with no output, and the 'd' that follows is
// then copied as plain text.
INSTANTIATE_TEST_SUITE_P(Malformed, EngineCases, ::testing::Values(
    Case{"%5ld", {42}, "d"},        // a length modifier after the width ends the element
    Case{"%q%d", {7}, "7"},         // an unknown conversion consumes nothing
    Case{"abc%", {}, "abc"},
    Case{"abc%5", {}, "abc"},
    Case{"abc%-", {}, "abc"},
    Case{"%d %d %s", {1}, "1 0 "},  // more conversions than arguments
    Case{"%s", {42}, ""}));         // a conversion of the wrong kind

// The width is clamped to kPrintfMaxWidth whether it comes from a run of digits too long for any
// integer or from a '*' argument. A '*' precision is clamped to the same limit.
TEST(Engine, AbsurdWidthsAreCapped) {
    EXPECT_EQ(fmt("%99999999999999999999999999999d", {1}).size(), static_cast<std::size_t>(kPrintfMaxWidth));
    EXPECT_EQ(fmt("%*d", {2000000000, 1}).size(), static_cast<std::size_t>(kPrintfMaxWidth));
    EXPECT_EQ(fmt("%.*d", {2000000000, 1}).size(), static_cast<std::size_t>(kPrintfMaxWidth));
}

// printf_init clears the result that printf_parse appends to. Each printf_parse call handles one
// element and returns its last character, and the loop's ++p steps past it. For "a%db" that is
// 'a', then "%d" taking the 5, then 'b', so the cursor consumes exactly one argument.
TEST(Engine, ParseStepsOneElementAtATime) {
    const char* format = "a%db";
    std::vector<PrintfArg> args{5};
    PrintfArgs cursor(args);
    printf_init();
    for (const char* p = format; *p; ++p) p = printf_parse(p, cursor);
    EXPECT_STREQ(printf_result(), "a5b");
    EXPECT_EQ(cursor.consumed(), 1u);
}

// The result is read after the call returns, so mysprintf must return text that outlives the call.
TEST(Engine, MysprintfReturnsTheResult) { EXPECT_STREQ(mysprintf("%s-%d", "x", 3), "x-3"); }

// fmtxx rewrites each "ll" as "I64" and leaves a single 'l' alone. Its input may be at most 500
// characters: 500 passes and 501 is refused. The rewritten text is limited as well: 166 copies of
// "%ll" are only 498 characters, but each grows by one, and the result is refused.
TEST(Fmtxx, RewritesLongLongPrefix) {
    EXPECT_STREQ(fmtxx("%lld and %llx"), "%I64d and %I64x");
    EXPECT_STREQ(fmtxx("%ld"), "%ld");
    EXPECT_STREQ(fmtxx(std::string(501, 'a').c_str()), "Format string too long\n");
    EXPECT_STREQ(fmtxx(std::string(500, 'a').c_str()), std::string(500, 'a').c_str());
    std::string grows;
    for (int i = 0; i < 166; ++i) grows += "%ll";  // 498 characters that would grow to 664
    EXPECT_STREQ(fmtxx(grows.c_str()), "Format string too long\n");
}

}  // namespace
