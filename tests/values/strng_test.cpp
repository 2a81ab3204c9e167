// Strng: buffers, sharing, trimming, searching, replacing, splitting and views.
#include "values/strng.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace {

// The expected capacities trace the growth rule. Requests of 0, 16 and 24 give capacities of 16,
// 24 and 32. A smaller request, such as 5, leaves 24 untouched, and the text survives each
// reallocation.
TEST(StrngBuffer, AllocateAddsSlackAndNeverShrinks) {
    Strng s;
    s.Allocate(0);
    EXPECT_EQ(s.capacity, 16u);
    EXPECT_STREQ(s.text, "");
    Strng t("abc");
    t.Allocate(16);
    ASSERT_EQ(t.capacity, 24u);
    t.Allocate(5);
    EXPECT_EQ(t.capacity, 24u);
    t.Allocate(24);
    EXPECT_EQ(t.capacity, 32u);
    EXPECT_STREQ(t.text, "abc");
}

// A Strng with capacity 0 points at text it does not own. The copy shares that pointer, the first
// append moves the text into a new buffer, and the outside array stays as it was.
TEST(StrngBuffer, SharedTextIsCopiedOnFirstGrowthAndNeverFreed) {
    char outside[] = "shared";
    Strng a;
    a.text = outside;
    Strng b(a);
    EXPECT_EQ(b.text, outside);
    EXPECT_EQ(b.capacity, 0u);
    b += "!";
    EXPECT_STREQ(b.text, "shared!");
    EXPECT_STREQ(outside, "shared");
    a.Init();  // let go of the outside text without freeing it
}

// Strng(text, pos, count) takes count bytes from pos and gives an empty text when pos reaches the
// end. Strng(text, count) with an unsigned count past the end throws instead of clamping.
TEST(StrngConstruct, NumbersAndCounts) {
    EXPECT_STREQ(Strng(-5).text, "-5");
    EXPECT_STREQ(Strng(-9223372036854775807LL - 1).text, "-9223372036854775808");
    EXPECT_STREQ(Strng(1.5).text, "1.50000000000000000000000000000000");
    EXPECT_STREQ(Strng('x', 3).text, "xxx");
    EXPECT_STREQ(Strng("abcdef", 2, 3).text, "cde");
    EXPECT_STREQ(Strng("abc", 2, 3).text, "");
    EXPECT_STREQ(Strng("abcdef", 2u).text, "ab");
    try {
        Strng("abc", 4u);
        FAIL();
    } catch (const StrngTypeException& e) {
        EXPECT_STREQ(e.message, "access beyond string");
    }
}

// A Strng with no text at all differs from an empty one: getstr throws on it.
TEST(StrngText, GetstrWithoutTextThrows) {
    Strng s;
    try {
        s.getstr();
        FAIL();
    } catch (const StrngTypeException& e) {
        EXPECT_STREQ(e.message, "Invalid  element");
    }
}

}  // namespace

namespace {

// Turns a thrown StrngTypeException into its message, or "(no exception)", so expected errors
// compare as plain strings.
template <class F>
std::string strngError(F f) {
    try {
        f();
    } catch (const StrngTypeException& e) {
        return e.message;
    }
    return "(no exception)";
}

struct TrimCase {
    const char* in;
    int mode;
    const char* out;
};

// From the rows: modes 0 and 1 strip leading blanks and tabs, and mode 2 strips trailing spaces.
// Modes 3 and 4 strip both ends, and mode 6 strips the end including tabs, CR and LF, which mode 3
// leaves in place. Modes 8 and -1 are rejected.
TEST(StrngTrim, ModesTable) {
    const TrimCase cases[] = {
        {"  a b  ", 3, "a b"},   {"  a ", 2, "  a"},  {" a \r\n", 6, " a"}, {"   ", 3, ""},
        {"\t a\t", 1, "a\t"},    {" a ", 0, "a "},    {" a ", 4, "a"},      {" a\r\n", 3, "a\r\n"},
        {"", 3, ""},             {" \t ", 6, ""},
    };
    for (const TrimCase& c : cases) {
        Strng s(c.in);
        s.internal_trim(c.mode);
        EXPECT_STREQ(s.text, c.out) << "in '" << c.in << "' mode " << c.mode;
    }
    Strng s("x");
    EXPECT_EQ(strngError([&] { s.internal_trim(8); }), "invalid trim() argument.");
    EXPECT_EQ(strngError([&] { s.internal_trim(-1); }), "invalid trim() argument.");
    // On these inputs, TrimWhite matches mode 6 and TrimRight matches mode 2.
    Strng w(" a \r\n");
    EXPECT_STREQ(w.TrimWhite().text, " a");
    Strng r("  a ");
    EXPECT_STREQ(r.TrimRight().text, "  a");
}

// chomp removes every trailing CR and LF, not just one line end. chop returns the removed byte as
// a signed char, so 0xC8 comes back as -56, and it returns 0 when there is nothing to remove.
TEST(StrngEdit, ChompChopReverseCase) {
    Strng a("x\r\n\n");
    EXPECT_STREQ(a.chomp().text, "x");
    Strng b("\n");
    EXPECT_STREQ(b.chomp().text, "");
    Strng e("");
    EXPECT_EQ(e.chop(), 0);
    Strng c("ab\xC8");
    EXPECT_EQ(c.chop(), -56);
    EXPECT_STREQ(c.text, "ab");
    Strng r("abc");
    EXPECT_STREQ(r.reverse().text, "cba");
    Strng u("aZ9");
    EXPECT_STREQ(u.upper().text, "AZ9");
    EXPECT_STREQ(u.lower().text, "az9");
    Strng none;
    EXPECT_EQ(strngError([&] { none.lower(); }), "Invalid  element");
    EXPECT_EQ(strngError([&] { none.upper(); }), "Invalid  element");
    EXPECT_EQ(strngError([&] { none.narrow(); }), "Invalid  element");
}

// Indexing is checked against the text length, so an empty or textless Strng rejects even index 0.
// Offset turns a pointer into a position: it gives 0 for null and clamps a pointer past the end to
// the length, so 10 becomes 3.
TEST(StrngAccess, IndexAndOffset) {
    Strng e("");
    EXPECT_EQ(strngError([&] { e[0]; }), "Bad Strng index.");
    Strng none;
    EXPECT_EQ(strngError([&] { none[0]; }), "Bad Strng index.");
    Strng s("abc");
    EXPECT_EQ(*s[2], 'c');
    EXPECT_EQ(strngError([&] { s[3]; }), "Bad Strng index.");
    EXPECT_EQ(s.Offset(nullptr), 0u);
    EXPECT_EQ(s.Offset(s.text + 2), 2u);
    EXPECT_EQ(s.Offset(s.text + 10), 3u);
}

// find starts at the given position and returns -1 for a negative start. An empty needle matches
// only in a non-empty text. find_last_of returns where the whole argument last occurs ("bc" in
// "abcabc" starts at 4), and -1 when the argument is longer than the text.
TEST(StrngSearch, FindAndFindLastOf) {
    Strng s("abcabc");
    EXPECT_EQ(s.find("b", 5), -1);
    EXPECT_EQ(s.find("", 0), 0);
    EXPECT_EQ(s.find("c", 3), 5);
    EXPECT_EQ(s.find("a", -1), -1);
    EXPECT_EQ(Strng("").find("x", 0), -1);
    EXPECT_EQ(Strng("").find("", 0), -1);
    EXPECT_EQ(s.find_last_of("bc"), 4);
    EXPECT_EQ(s.find_last_of("x"), -1);
    EXPECT_EQ(Strng("ab").find_last_of("abc"), -1);
}

// Each match is replaced once and the scan resumes after the inserted text. So replacing "a" with
// "aa" turns "aaa" into six letters instead of looping. An empty pattern changes nothing, and the
// (pos, count, text) form swaps count bytes at pos.
TEST(StrngReplace, EveryOccurrenceWithoutRescanning) {
    Strng s("aaa");
    EXPECT_STREQ(s.replace("a", "aa").text, "aaaaaa");
    Strng t("abc");
    EXPECT_STREQ(t.replace("", "x").text, "abc");
    Strng u("one two one");
    EXPECT_STREQ(u.replace("one", "1").text, "1 two 1");
    Strng v("abcdef");
    EXPECT_STREQ(v.replace(1u, 2u, "XYZ").text, "aXYZdef");
    Strng w("abc");
    EXPECT_STREQ(w.replace("b", Strng("BB")).text, "aBBc");
}

// Leading blanks are skipped, a newline also ends the field, and blanks just before the separator
// leave the field (row "a b ,c"). Exactly one separator is consumed, so the rest keeps its second
// space in " rest of line".
TEST(StrngSplit, FirstFieldAndRest) {
    struct SplitCase {
        const char* in;
        int sep;
        const char* field;
        const char* rest;
    };
    const SplitCase cases[] = {
        {"  get  rest of line", ' ', "get", " rest of line"},
        {"word", ' ', "word", ""},
        {"a b ,c", ',', "a b", "c"},
        {"line\nnext", ' ', "line", "next"},
        {"a\tb", '\t', "a\tb", ""},
        {"", ' ', "", ""},
        {"k=v", '=', "k", "v"},
    };
    for (const SplitCase& c : cases) {
        Strng s(c.in);
        const Strng field = s.split(c.sep);
        EXPECT_STREQ(field.text, c.field) << c.in;
        EXPECT_STREQ(s.text, c.rest) << c.in;
    }
}

// subStr clamps its start to the text length and its length to what remains. Start 10 on "abc"
// becomes 3 with length 0, and UINT_MAX from 1 becomes 2. Assigning to a view replaces its bytes
// even with a longer text, and a view kept after its Strng shrinks throws when assigned.
TEST(StrngView, SubStrClampsAndAssembles) {
    Strng s("abc");
    subStr far(&s, 10, 3);
    EXPECT_EQ(far.pos, 3u);
    EXPECT_EQ(far.len, 0u);
    subStr wide(&s, 1, UINT_MAX);
    EXPECT_EQ(wide.pos, 1u);
    EXPECT_EQ(wide.len, 2u);
    s(1, 1) = "XYZ";
    EXPECT_STREQ(s.text, "aXYZc");
    Strng t("12345");
    t(0, 2) = s(1, 3);
    EXPECT_STREQ(t.text, "XYZ345");
    EXPECT_STREQ(Strng(t(3, 2)).text, "34");
    Strng empty("");
    subStr none(&empty, 2, 2);
    EXPECT_EQ(none.pos, 0u);
    EXPECT_EQ(none.len, 0u);
    Strng shrink("abcdef");
    subStr stale(&shrink, 4, 2);
    shrink = "ab";
    EXPECT_EQ(strngError([&] { stale = "x"; }), "Bad Strng index.");
}

// Left, Mid and Right clamp to the text, and Mid past the end gives an empty text. MakeStr(text,
// n) stops at the text's end. On a textless Strng, Left and Mid throw.
TEST(StrngPieces, LeftMidRightMakeStr) {
    Strng s("abc");
    EXPECT_STREQ(s.Right(10).text, "abc");
    EXPECT_STREQ(s.Right(2).text, "bc");
    EXPECT_STREQ(s.Mid(5, 2).text, "");
    EXPECT_STREQ(s.Mid(1, 5).text, "bc");
    EXPECT_STREQ(s.Left(2).text, "ab");
    EXPECT_STREQ(MakeStr("abc", 10).text, "abc");
    EXPECT_STREQ(MakeStr('z', 2).text, "zz");
    EXPECT_STREQ(MakeStr(nullptr, 0, 2).text, "");
    Strng none;
    EXPECT_EQ(strngError([&] { none.Left(1); }), "Invalid  element");
    EXPECT_EQ(strngError([&] { none.Mid(0, 1); }), "Invalid  element");
}

// Appending its own tail must read those bytes even if the buffer moves. A textless Strng accepts
// += and gains text from it.
TEST(StrngJoin, AppendFillAndOperatorPlus) {
    Strng s("ab");
    s += 'c';
    s += "de";
    s += Strng("f");
    EXPECT_STREQ(s.text, "abcdef");
    s += s.text + 4;  // appending a part of its own text
    EXPECT_STREQ(s.text, "abcdefef");
    Strng a("x");
    EXPECT_STREQ(a.append("hello", 2).text, "xhe");
    // fill replaces the text with count copies of the pattern, and a count of 0 leaves it empty.
    EXPECT_STREQ(a.fill("ab", 3).text, "ababab");
    EXPECT_STREQ(a.fill("ab", 0).text, "");
    EXPECT_STREQ((Strng("a") + 'b').text, "ab");
    EXPECT_STREQ(('a' + Strng("b")).text, "ab");
    EXPECT_STREQ(("a" + Strng("b")).text, "ab");
    EXPECT_STREQ((Strng("a") + "b").text, "ab");
    EXPECT_STREQ((Strng("a") + Strng("b")).text, "ab");
    Strng none;
    none += "x";
    EXPECT_STREQ(none.text, "x");
}

// format replaces the text and appendformat appends to it. The 5000-byte result must come back
// whole.
TEST(StrngFormat, RunTimePrintfRules) {
    Strng s;
    s.format("%5.2f|%d|%s", 2.5, -3, "x");
    EXPECT_STREQ(s.text, " 2.50|-3|x");
    s.appendformat("%03d", 7);
    EXPECT_STREQ(s.text, " 2.50|-3|x007");
    const std::string big(5000, 'q');
    s.format("%s", big.c_str());
    EXPECT_EQ(std::string(s.text), big);
}

// Self-assignment and a pointer into its own text must read the source before the old text is
// replaced. A null pointer or a textless Strng assigns as an empty text, not as no text, and an
// integer assigns its decimal text.
TEST(StrngAssign, SelfAndPiecesOfSelf) {
    Strng s("abcdef");
    s = s;
    EXPECT_STREQ(s.text, "abcdef");
    s = s.text + 2;
    EXPECT_STREQ(s.text, "cdef");
    s = 'z';
    EXPECT_STREQ(s.text, "z");
    s = 12;
    EXPECT_STREQ(s.text, "12");
    s = static_cast<const char*>(nullptr);
    EXPECT_STREQ(s.text, "");
    Strng none;
    s = none;
    EXPECT_STREQ(s.text, "");
}

}  // namespace

namespace {

// Assigning a FILE* reads the whole file from the start, whatever the current position. readline
// reads from the current position, keeps the newline and yields an empty text at end of file.
// readfile on null gives an empty text.
TEST(StrngFiles, ReadfileReadsFromTheStartAndReadlineOneLine) {
    FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    std::fputs("first\nsecond", f);
    Strng whole;
    whole = f;  // from the start, whatever the position
    EXPECT_STREQ(whole.text, "first\nsecond");
    std::rewind(f);
    Strng line;
    line.readline(f);
    EXPECT_STREQ(line.text, "first\n");
    line.readline(f);
    EXPECT_STREQ(line.text, "second");
    line.readline(f);
    EXPECT_STREQ(line.text, "");
    std::fclose(f);
    Strng none;
    none.readfile(nullptr);
    EXPECT_STREQ(none.text, "");
}

// setstr adopts the heap pointer at the same address, and reserve grows the buffer while keeping
// the text. After DeAllocate there is no text and capacity 0, and StrLen answers 0. size() throws
// once the Strng is textless.
TEST(StrngBuffer, SetstrReserveDeAllocate) {
    Strng s("old");
    char* heap = new char[4]{'n', 'e', 'w', '\0'};
    s.setstr(heap);
    EXPECT_EQ(s.text, heap);
    EXPECT_TRUE(s.reserve(100));
    EXPECT_STREQ(s.text, "new");
    EXPECT_GE(s.capacity, 100u);
    s.DeAllocate();
    EXPECT_EQ(s.text, nullptr);
    EXPECT_EQ(s.capacity, 0u);
    EXPECT_EQ(s.StrLen(), 0u);
    s.clear();
    EXPECT_EQ(strngError([&] { s.size(); }), "Invalid  element");
}

}  // namespace
