// The shell state: printing of interactive results, the hexadecimal conversion and number words.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gen/display.h"
#include "state/shell_state.h"

namespace {

// Everything the display sink has received since the last clear. printed() clears it before each
// pr call, so each check sees only the text of one result.
std::string captured;
int pieces = 0;  // the sink's calls

// The sink that SetUp installs. It appends exactly `length` bytes, so the text need not end in a
// NUL. It also counts its calls, so a test can check that a result arrived in a single write.
void capture(const char* text, std::size_t length) {
    captured.append(text, length);
    ++pieces;
}

class ResultPrinting : public ::testing::Test {
protected:
    void SetUp() override {
        captured.clear();
        setDisplaySink(capture);
    }
    void TearDown() override {
        // The default sink and autoshow are put back so that later tests, including those outside
        // this fixture, start from the usual values.
        setDisplaySink(nullptr);
        autoshow = 1;
    }
    std::string printed(Variant v) {
        captured.clear();
        pr(v);
        return captured;
    }
};

ListVar listOf(std::initializer_list<Variant> items) {
    ListVar l;
    // Each item must hold a scalar, because scalar() is dereferenced without a check.
    for (Variant const& v : items) l.push(*v.scalar());
    return l;
}

// A chain of `levels` pointers ending at the integer 5; the handles live in `chain`.
Variant& pointerChain(std::vector<Variant>& chain, int levels) {
    // All levels+1 slots are reserved first, so the vector never reallocates and each address
    // taken with &chain.back() stays valid. For example, levels 2 gives [5, &5, &&5] and returns
    // the last entry.
    chain.reserve(static_cast<std::size_t>(levels) + 1);
    chain.emplace_back(5);
    for (int k = 0; k < levels; ++k) chain.emplace_back(&chain.back());
    return chain.back();
}

std::string arrows(int n) {
    std::string s;
    for (int k = 0; k < n; ++k) s += "->";
    return s;
}

}  // namespace

TEST(ShellState, StartValues) {
    EXPECT_EQ(autoshow.scalar()->toInt64(), 1);
    EXPECT_EQ(showtime.scalar()->toInt64(), 0);
    EXPECT_EQ(lastResult.scalar()->toInt64(), 0);
    EXPECT_STREQ(progRev.scalar()->getstr(), "2.52");
    EXPECT_FALSE(scripting);
    EXPECT_FALSE(windowing);
    // CloseApp sets the global bDone. The old value is put back so the flag does not leak into
    // other tests.
    bool before = bDone;
    CloseApp();
    EXPECT_TRUE(bDone);
    bDone = before;
}

TEST_F(ResultPrinting, ScalarsListsAndHashes) {
    EXPECT_EQ(printed(Variant(42)), "42\n");
    EXPECT_EQ(printed(Variant("text")), "text\n");
    EXPECT_EQ(printed(Variant(1.5)), "1.500000\n");
    EXPECT_EQ(printed(Variant(listOf({Variant(1), Variant(2), Variant(3)}))), "1, 2, 3\n");
    // Nil and char data both fall through to the same refusal text.
    EXPECT_EQ(printed(Variant(DT_NIL)), "cannot print result\n");
    EXPECT_EQ(printed(Variant(DataVar('c'))), "cannot print result\n");
    HashVar h;
    h.FindIt(DataVar("a"))->value = DataVar(1);
    h.FindIt(DataVar("b"))->value = DataVar("x");
    // Each hash entry prints as "key => value" on its own line, and a blank line follows the last
    // entry.
    EXPECT_EQ(printed(Variant(h)), "a => 1\nb => x\n\n");
}

// A result's display is one write of the output, however many pieces it is made of.
TEST_F(ResultPrinting, AResultReachesTheOutputAsOnePiece) {
    HashVar h;
    h.FindIt(DataVar("a"))->value = DataVar(1);
    h.FindIt(DataVar("b"))->value = listOf({Variant(2), Variant(3)});
    pieces = 0;
    EXPECT_EQ(printed(Variant(h)), "a => 1\nb => 2, 3\n\n");
    // pieces was zeroed just before the call, so 1 means the list nested in the hash was not
    // written out on its own.
    EXPECT_EQ(pieces, 1);
}

TEST_F(ResultPrinting, NothingAtAllWhenAutoshowIsOff) {
    autoshow = 0;
    EXPECT_EQ(printed(Variant(42)), "");
    // Only the low 32 bits count.
    autoshow = 4294967296LL;
    // 4294967296 is 1 << 32. Its low 32 bits are all zero, so it counts as off even though the
    // full value is nonzero.
    EXPECT_EQ(printed(Variant(42)), "");
}

TEST_F(ResultPrinting, PointerChains) {
    std::vector<Variant> two, eleven, twelve;
    EXPECT_EQ(printed(pointerChain(two, 2)), "->->5\n");
    EXPECT_EQ(printed(pointerChain(eleven, 11)), arrows(11) + "5\n");
    // Eleven levels still reach the target, with one arrow per level. Twelve levels print the
    // arrows and then the refusal instead of the value.
    EXPECT_EQ(printed(pointerChain(twelve, 12)), arrows(12) + "pointer chain too long\n");
}

TEST(HexConversion, IntegersListsAndTheRest) {
    Variant v255(255), vm1(-1), list(listOf({Variant(10), Variant("a")})), hash(DT_HASH), text("255");
    EXPECT_STREQ(hx(v255).scalar()->getstr(), "ff");
    // -1 shows as 16 hex digits: its full 64-bit two's complement.
    EXPECT_STREQ(hx(vm1).scalar()->getstr(), "ffffffffffffffff");
    Variant l = hx(list);
    ASSERT_NE(l.list(), nullptr);
    // Each list item is converted: 10 becomes its hex digit "a", stored as a string, and the
    // string item "a" becomes "0".
    EXPECT_STREQ(l.list()->head->getstr(), "a");
    EXPECT_EQ(l.list()->head->type, DT_STRING);
    EXPECT_STREQ(l.list()->tail->getstr(), "0");
    // A hash gives 0, and so does a string, even the numeric-looking "255".
    EXPECT_EQ(hx(hash).scalar()->toInt64(), 0);
    EXPECT_EQ(hx(text).scalar()->toInt64(), 0);
    std::vector<Variant> eleven, twelve;
    EXPECT_STREQ(hx(pointerChain(eleven, 11)).scalar()->getstr(), "5");
    // Past eleven levels, hx gives -1 instead of following the chain.
    EXPECT_EQ(hx(pointerChain(twelve, 12)).scalar()->toInt64(), -1);
}

TEST(NumberWords, HexAndOctalBecomeDecimal) {
    struct Case { const char* word; const char* want; } cases[] = {
        {"0x1F", "31"}, {"017", "15"}, {"0xFFFFFFFF", "-1"}, {"0X10", "16"}, {"0", "0"}, {"12", "12"},
        {"abc", "abc"}, {"  0x10", "16"}, {"0xg1", "1"}, {"089", "0"}, {"0x", "0"}, {"0a", "0a"},
    };
    // A word with a 0x or 0X prefix or a leading 0, after any leading spaces, becomes its decimal
    // value; other words such as "abc" or "0a" stay as they are. 0xFFFFFFFF gives -1, so the value
    // wraps to a signed 32-bit number, and "089" gives 0.
    for (auto const& c : cases) EXPECT_STREQ(EvalParam(DataVar(c.word)).getstr(), c.want) << c.word;
}
