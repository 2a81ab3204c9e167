// The printing built-ins called directly, with display captured: FS, VS and FMT, and show's raw bytes.
#include <gtest/gtest.h>

#include <string>

#include "builtins/builtins.h"
#include "builtins/value_builtins.h"
#include "gen/display.h"
#include "handler_call.h"

using systest::call;
using systest::errorOf;
using systest::textOf;

namespace {

// Collects every byte the display sink receives. SetUp empties it, and the tests clear it between
// calls so that each expectation sees the output of one call only.
std::string captured;
// Only the one-piece test sets this back to zero, and no other case reads it.
int pieces = 0;  // the sink's calls

// Appends by the given length rather than up to a NUL, so the exact bytes handed to the sink are
// kept, and counts one piece per call.
void capture(const char* text, std::size_t length) {
    captured.append(text, length);
    ++pieces;
}

// Captures display's output and restores the print variables for each case.
class PrintHandlers : public ::testing::Test {
protected:
    // Output from display goes into captured for the whole case.
    void SetUp() override {
        captured.clear();
        setDisplaySink(capture);
    }
    // bi_FS, bi_VS and bi_FMT are globals shared by every case. Here they go back to empty
    // separators and '%8.4f', the same starting values the table test expects, even after a case
    // whose expectations failed.
    void TearDown() override {
        setDisplaySink(nullptr);
        bi_FS = "";
        bi_VS = "";
        bi_FMT = "%8.4f";
    }
};

// Pushes the scalar of each given value in order, so every item is expected to hold a scalar.
ListVar listOf(std::initializer_list<Variant> items) {
    ListVar l;
    for (Variant const& v : items) l.push(*v.scalar());
    return l;
}

}  // namespace

// With VS set to ', ', the second call gives '57, 8'. The list's 5 is followed at once by 7, and
// ', ' appears only between the scalar arguments 7 and 8.
TEST_F(PrintHandlers, VsGoesBetweenScalarsOnly) {
    bi_VS = ", ";
    call(bi_print, {Variant(1), Variant("a"), Variant(2)});
    EXPECT_EQ(captured, "1, a, 2");
    captured.clear();
    call(bi_print, {Variant(listOf({Variant(5)})), Variant(7), Variant(8)});
    EXPECT_EQ(captured, "57, 8");
    captured.clear();
    bi_VS = "";
    call(bi_print, {Variant(1), Variant("a"), Variant(2)});
    EXPECT_EQ(captured, "1a2");
}

// FS joins the elements inside each list, but nothing goes between the two lists. So {1,2,3} then
// {4,5} gives '1-2-3' followed directly by '4-5'.
TEST_F(PrintHandlers, FsGoesBetweenListElements) {
    bi_FS = "-";
    call(bi_print, {Variant(listOf({Variant(1), Variant(2), Variant(3)})), Variant(listOf({Variant(4), Variant(5)}))});
    EXPECT_EQ(captured, "1-2-34-5");
    captured.clear();
    // A list whose first element is empty prints nothing at all.
    call(bi_print, {Variant(listOf({Variant(""), Variant("x")})), Variant(DT_LIST)});
    EXPECT_EQ(captured, "");
}

// The default FMT '%8.4f' widens 2.25 to eight characters, which gives two leading blanks.
TEST_F(PrintHandlers, FloatsUseFmtAndOtherTypesTheirOwnForm) {
    call(bi_print, {Variant(2.25)});
    EXPECT_EQ(captured, "  2.2500");
    captured.clear();
    bi_FMT = "%.1f";
    call(bi_print, {Variant(2.25)});
    // Only the first two characters are compared, so how the tie 2.25 rounds at one decimal does
    // not matter.
    EXPECT_EQ(captured.substr(0, 2), "2.");
    captured.clear();
    // A value of a type print has no form for comes out as a fixed diagnostic text that ends in a
    // newline.
    call(bi_print, {Variant(DT_NIL)});
    EXPECT_EQ(captured, "Unknown type 100  :::   ?? 0.000000 ??\n");
    captured.clear();
    // A value past 32 bits prints in full, so integers are not cut down to an int on this path.
    call(bi_print, {Variant(-9000000000LL)});
    EXPECT_EQ(captured, "-9000000000");
}

// Each bad setting is tried on a float because that is the only time FMT is read. '%s' has the
// wrong conversion letter and '%f %d' has two conversions, and both get the same message.
TEST_F(PrintHandlers, BadPrintVariablesFailWhenNeeded) {
    bi_FMT = "%s";
    EXPECT_EQ(errorOf([] { call(bi_print, {Variant(1.5)}); }), "Illegal format specifier");
    bi_FMT = "%f %d";
    EXPECT_EQ(errorOf([] { call(bi_print, {Variant(1.5)}); }), "Illegal format specifier");
    // A list in FMT fails on its type before any format check is made.
    bi_FMT = listOf({Variant(1)});
    EXPECT_EQ(errorOf([] { call(bi_print, {Variant(1.5)}); }), "Not a data variable");
    // FMT is read only for a float.
    EXPECT_EQ(errorOf([] { call(bi_print, {Variant(1)}); }), "");
    // A list in VS is found only when a separator is needed, which is after the first value has
    // already gone out, so captured keeps '1'.
    bi_VS = listOf({Variant(1)});
    captured.clear();
    EXPECT_EQ(errorOf([] { call(bi_print, {Variant(1), Variant(2)}); }), "Not a data variable");
    EXPECT_EQ(captured, "1");
}

// With no arguments, println returns an empty text and writes only the newline.
TEST_F(PrintHandlers, PrintlnEndsTheLine) {
    EXPECT_EQ(textOf(call(bi_println, {})), "");
    EXPECT_EQ(captured, "\n");
    captured.clear();
    call(bi_println, {Variant("x")});
    EXPECT_EQ(captured, "x\n");
}

// A tab is masked as '.', and several texts given to one show are written back to back with a
// single line end.
TEST_F(PrintHandlers, ShowMasksUnprintableBytes) {
    call(bi_show, {Variant("A\tB")});
    EXPECT_EQ(captured, "A.B\n");
    captured.clear();
    call(bi_show, {Variant("ab"), Variant("cd")});
    EXPECT_EQ(captured, "abcd\n");
    captured.clear();
    // The explicit length of 5 keeps the NUL inside the value. In the output, 0xE9 and the NUL are
    // masked as '.' while 0x7F passes through.
    std::string raw("\xE9\x7F" "a\0b", 5);
    call(bi_show, {Variant(DataVar(BinArray{raw.data(), 5}))});
    EXPECT_EQ(captured, ".\x7F" "a.b\n");
    captured.clear();
    // A list argument is reported in the output itself, and show's own line end follows it, hence
    // the two newlines.
    call(bi_show, {Variant(DT_LIST)});
    EXPECT_EQ(captured, "Can only show scalar values\n\n");
    captured.clear();
    // With no arguments, show returns 0 and writes nothing, not even a newline.
    EXPECT_EQ(systest::intOf(call(bi_show, {})), 0);
    EXPECT_EQ(captured, "");
}

// Each call hands its whole text on at once: one write of the output, however many pieces it is made of.
TEST_F(PrintHandlers, EachCallReachesTheOutputAsOnePiece) {
    bi_FS = ", ";
    // once resets both the text and the piece counter, runs one call, then checks the text and
    // that the sink was called exactly once; the text is added to the failure message to name the
    // call.
    const auto once = [](auto run, const char* text) {
        captured.clear();
        pieces = 0;
        run();
        EXPECT_EQ(captured, text);
        EXPECT_EQ(pieces, 1) << text;
    };
    once([] { call(bi_println, {Variant("log line "), Variant(7), Variant(" of 9")}); }, "log line 7 of 9\n");
    // FS ', ' goes between the elements, and the float element still goes through FMT: 2.5 becomes
    // '  2.5000', so ', ' plus that gives ',   2.5000'.
    once([] { call(bi_print, {Variant(listOf({Variant(1), Variant(2.5), Variant("x")}))}); }, "1,   2.5000, x");
    const auto showMixed = [] { call(bi_show, {Variant("a\tb"), Variant(DT_LIST), Variant("c")}); };
    // A show whose middle argument is refused still arrives as one write, with the refusal message
    // between the two texts.
    once(showMixed, "a.bCan only show scalar values\nc\n");
}
