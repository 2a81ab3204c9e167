// The value built-ins called directly with argument vectors: strings, lists and hashes, conversions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builtins/value_builtins.h"
#include "handler_call.h"

using systest::bytesOf;
using systest::call;
using systest::errorOf;
using systest::intOf;
using systest::textOf;

namespace {

// Pushes each value's scalar, as in the print tests.
ListVar listOf(std::initializer_list<Variant> items) {
    ListVar l;
    for (Variant const& v : items) l.push(*v.scalar());
    return l;
}

// The elements' texts joined by '|', so a whole list compares in one expectation.
std::string elements(Variant const& v) {
    // A value that is not a list gives a marker text, so a wrong type shows up as a failed
    // comparison.
    ListVar* l = v.list();
    if (l == nullptr) return "<not a list>";
    std::string out;
    // Walks the linked items from the head, taking each element's text by its size so that
    // embedded NULs are kept.
    for (ListItem* it = l->head; it; it = it->next) {
        if (it != l->head) out += '|';
        out += std::string(it->getstr(), it->size());
    }
    return out;
}

// The value holds exactly s.size() bytes, NULs and high bytes included.
Variant bytesValue(std::string const& s) { return Variant(DataVar(BinArray{s.data(), static_cast<unsigned>(s.size())})); }

}  // namespace

TEST(StringHandlers, ChopReturnsSignedCodeAndWritesBackThroughPointer) {
    // chop returns the removed last byte as a signed char, so 0xE9 comes back as 233 - 256 = -23.
    // An empty text gives 0.
    EXPECT_EQ(intOf(call(bi_chop, {Variant("abc")})), 99);
    EXPECT_EQ(intOf(call(bi_chop, {Variant("")})), 0);
    EXPECT_EQ(intOf(call(bi_chop, {Variant("x\xE9")})), -23);
    Variant var("abc");
    // Through a pointer, the shortened text is also written back into var.
    EXPECT_EQ(intOf(call(bi_chop, {Variant(&var)})), 99);
    EXPECT_EQ(textOf(var), "ab");
}

TEST(StringHandlers, ChompAndTrimCutTheirRuns) {
    // chomp removes the whole trailing run of CR and LF, not just one line end, and a line end in
    // the middle stays.
    EXPECT_EQ(textOf(call(bi_chomp, {Variant("line\r\n\r\n")})), "line");
    EXPECT_EQ(textOf(call(bi_chomp, {Variant("\n\n")})), "");
    EXPECT_EQ(textOf(call(bi_chomp, {Variant("a\nb")})), "a\nb");
    // Going by these cases, mode 1 trims only the left and mode 2 only the right, while 7 and -1
    // trim both. A blank-only text becomes empty, and in "\t a\n" the tab and space go but the
    // final newline stays.
    struct Case { const char* text; int mode; const char* want; } cases[] = {
        {"  a b  ", 0, "a b"}, {"  a  ", 1, "a  "}, {"  a  ", 2, "  a"}, {"  a  ", 7, "a"},
        {"\t a\n", 0, "a\n"}, {"   ", 1, ""}, {"   ", 2, ""}, {"   ", 3, ""}, {"  a  ", -1, "a"},
    };
    for (auto const& c : cases) {
        // Mode 0 stands for calling with the text alone, so it checks the one-argument form and
        // not a literal 0.
        Variant got = c.mode == 0 ? call(bi_trim, {Variant(c.text)}) : call(bi_trim, {Variant(c.text), Variant(c.mode)});
        EXPECT_EQ(textOf(got), c.want) << '"' << c.text << "\" mode " << c.mode;
    }
    // With three arguments both ends are trimmed whatever the second says.
    EXPECT_EQ(textOf(call(bi_trim, {Variant("  a  "), Variant(1), Variant(0)})), "a");
    // Through a pointer, the trimmed text replaces the variable's value.
    Variant var("  x  ");
    call(bi_trim, {Variant(&var)});
    EXPECT_EQ(textOf(var), "x");
}

TEST(StringHandlers, CaseChangesKeepThePointeesType) {
    // The third argument to call is the selector, matching the table: tolower 1, toupper 2, tocaps
    // 3, narrow 4.
    EXPECT_EQ(textOf(call(bi_casechg, {Variant("AbC")}, 1)), "abc");
    EXPECT_EQ(textOf(call(bi_casechg, {Variant("AbC")}, 2)), "ABC");
    // Mode 3 raises the first letter even after leading blanks, and leaves '1abc', whose first
    // character is a digit, unchanged. Mode 4 leaves 'MiXed' as it was.
    EXPECT_EQ(textOf(call(bi_casechg, {Variant("  hello world")}, 3)), "  Hello world");
    EXPECT_EQ(textOf(call(bi_casechg, {Variant("1abc")}, 3)), "1abc");
    EXPECT_EQ(textOf(call(bi_casechg, {Variant("MiXed")}, 4)), "MiXed");
    // Only the bytes before the first NUL change.
    EXPECT_EQ(bytesOf(call(bi_casechg, {bytesValue(std::string("a\0b", 3))}, 2)), std::string("A\0b", 3));
    // Changing the case of an integer through a pointer leaves it an integer.
    Variant number(42);
    call(bi_casechg, {Variant(&number)}, 2);
    EXPECT_EQ(number.typeLetter(), DT_INT);
    EXPECT_EQ(errorOf([] { call(bi_casechg, {Variant(listOf({Variant(1)}))}, 1); }), "Not a data variable");
    // A pointer whose pointee is itself a pointer is refused with the same message a list gets.
    Variant inner("x");
    Variant outer(&inner);
    EXPECT_EQ(errorOf([&] { call(bi_casechg, {Variant(&outer)}, 1); }), "Not a data variable");
}

TEST(StringHandlers, IndexRindexAndSubstr) {
    // Positions start at 0 and -1 means absent. An empty needle is found at 0 by both index and
    // rindex.
    EXPECT_EQ(intOf(call(bi_index, {Variant("hello"), Variant("l")})), 2);
    EXPECT_EQ(intOf(call(bi_rindex, {Variant("hello"), Variant("l")})), 3);
    EXPECT_EQ(intOf(call(bi_index, {Variant("hello"), Variant("")})), 0);
    EXPECT_EQ(intOf(call(bi_rindex, {Variant("hello"), Variant("")})), 0);
    EXPECT_EQ(intOf(call(bi_index, {Variant("lo"), Variant("hello")})), -1);
    EXPECT_EQ(intOf(call(bi_rindex, {Variant("lo"), Variant("hello")})), -1);
    EXPECT_EQ(intOf(call(bi_index, {Variant("hello"), Variant("l"), Variant(4)})), 2);
    EXPECT_EQ(intOf(call(bi_index, {Variant("abcab"), Variant("cab")})), 2);
    EXPECT_EQ(intOf(call(bi_rindex, {Variant("abab"), Variant("ab")})), 2);
    // Overlapping and repeated texts, where a search that skips ahead goes wrong.
    EXPECT_EQ(intOf(call(bi_index, {Variant("aaab"), Variant("aab")})), 1);
    // rindex of 'aa' in 'aaaa' is 2, the last of the overlapping matches at 0, 1 and 2.
    EXPECT_EQ(intOf(call(bi_rindex, {Variant("aaaa"), Variant("aa")})), 2);
    EXPECT_EQ(intOf(call(bi_rindex, {Variant("abc"), Variant("abc")})), 0);
    EXPECT_EQ(intOf(call(bi_rindex, {Variant("xabcx"), Variant("x")})), 4);
    // Long runs of one letter ended by another: the search takes linear time, not quadratic.
    std::string run(1 << 20, 'a');
    std::string needle = std::string(1 << 19, 'a') + 'b';
    EXPECT_EQ(intOf(call(bi_index, {Variant(run.c_str()), Variant(needle.c_str())})), -1);
    EXPECT_EQ(intOf(call(bi_rindex, {Variant(run.c_str()), Variant(needle.c_str())})), -1);
    // split searches the same way: the long needle, used as the separator, never occurs in the
    // run, so the whole text is one piece.
    EXPECT_EQ(call(bi_split, {Variant(needle.c_str()), Variant(run.c_str())}).list()->count, 1);
    // Adding 'b' puts the only match at the end, starting at (2^20 + 1) - (2^19 + 1) = 2^19.
    EXPECT_EQ(intOf(call(bi_index, {Variant((run + 'b').c_str()), Variant(needle.c_str())})), 1 << 19);
    // A start past the end, or a negative start, gives empty. A length of -1 takes the rest, so
    // (2, -1) gives 'llo'. A length past the end is cut short, so (3, 10) gives 'lo'.
    struct Case { long long start, length; const char* want; } cases[] = {
        {1, 3, "ell"}, {3, 10, "lo"}, {9, 2, ""}, {2, -1, "llo"}, {-1, 2, ""}, {0, 0, ""},
    };
    for (auto const& c : cases)
        EXPECT_EQ(textOf(call(bi_substr, {Variant("hello"), Variant(c.start), Variant(c.length)})), c.want)
            << c.start << ", " << c.length;
}

TEST(StringHandlers, FillAndChr) {
    EXPECT_EQ(textOf(call(bi_fill, {Variant(5)})), " ");
    EXPECT_EQ(textOf(call(bi_fill, {Variant(0)})), "");
    // With a text and a count, fill cuts the text to the count but never pads it: 'ab' stays at 5,
    // 'abcdef' becomes 'ab' at 2, and a negative count empties it.
    EXPECT_EQ(textOf(call(bi_fill, {Variant("ab"), Variant(5)})), "ab");
    EXPECT_EQ(textOf(call(bi_fill, {Variant("abcdef"), Variant(2)})), "ab");
    EXPECT_EQ(textOf(call(bi_fill, {Variant("abcdef"), Variant(-3)})), "");
    // 4294967298 is 2^32 + 2, so the count is taken from its low 32 bits as 2.
    EXPECT_EQ(textOf(call(bi_fill, {Variant("abcdef"), Variant(4294967298LL)})), "ab");
    EXPECT_EQ(textOf(call(bi_char, {Variant(65)})), "A");
    // chr keeps only the low byte: 321 is 256 + 65, giving 'A'.
    EXPECT_EQ(textOf(call(bi_char, {Variant(321)})), "A");
    // chr(0) is a one-byte char value holding a NUL, not an empty text.
    Variant nul = call(bi_char, {Variant(0)});
    EXPECT_EQ(bytesOf(nul), std::string(1, '\0'));
    EXPECT_EQ(nul.typeLetter(), DT_CHAR);
}

TEST(StringHandlers, FmtFormatsOneValueByItsType) {
    // A plain '%d' prints 4294967296 in full, and '%X' of -1 gives 16 hex digits, so those
    // integers are printed at 64 bits. '%5d' of 4294967297 (2^32 + 1) prints 1, the low 32 bits.
    struct Case { const char* format; Variant value; const char* want; } cases[] = {
        {"%04x", Variant(255), "00ff"},
        {"%d", Variant(4294967296LL), "4294967296"},
        {"%5.2f", Variant(3.14159), " 3.14"},
        {"[%s]", Variant("ab"), "[ab]"},
        {"%X", Variant(-1), "FFFFFFFFFFFFFFFF"},
        {"%5d", Variant(4294967297LL), "    1"},  // not rewritten: the low 32 bits
        {"%d%%", Variant(50), "50%"},
        {"%d%%d", Variant(5), "5%d"},  // a literal "%%" is not widened into a conversion
        {"%ld", Variant(5000000000LL), "5000000000"},
        {"%lld", Variant(-5000000000LL), "-5000000000"},
        {"%.1f", Variant(2), "2.0"},  // an integer given to a float conversion is converted
    };
    for (auto const& c : cases) {
        Variant value = c.value;
        EXPECT_EQ(textOf(call(bi_fmt, {Variant(c.format), value})), c.want) << c.format;
    }
    // A value of a type fmt cannot format gives the same diagnostic text print writes, returned as
    // the result rather than raised as an error.
    EXPECT_EQ(textOf(call(bi_fmt, {Variant("%d"), Variant(DT_NIL)})), "Unknown type 100  :::   ?? 0.000000 ??\n");
    // A char given to '%d' also comes back in that diagnostic form, with the character shown.
    EXPECT_EQ(textOf(call(bi_fmt, {Variant("%d"), Variant(DataVar('A'))})),
              "Unknown type 99  :::  A ?? 0.000000 ??\n");
    // A long result is whole.
    EXPECT_EQ(textOf(call(bi_fmt, {Variant("%s"), Variant(std::string(2000, 'z').c_str())})).size(), 2000u);
}

TEST(StringHandlers, FmtFormatsNumericTextsAsNumbers) {
    // A numeric text is converted to the conversion's own type first. '%o' of '8' gives '10', '%c'
    // of '65' gives 'A', and '%X' of '-1' is 64-bit like an integer.
    struct Case { const char* format; const char* text; const char* want; } cases[] = {
        {"%d", "12", "12"},
        {"%5i", " \t-7", "   -7"},
        {"%u", "+3", "3"},
        {"%o", "8", "10"},
        {"%x", "255", "ff"},
        {"%X", "-1", "FFFFFFFFFFFFFFFF"},  // widened as an integer value is
        {"%d", "-9223372036854775808", "-9223372036854775808"},
        {"%c", "65", "A"},
        {"%.2f", "-2.5", "-2.50"},
        {"%f", "3", "3.000000"},
        {"[%s]", "12", "[12]"},
    };
    for (auto const& c : cases)
        EXPECT_EQ(textOf(call(bi_fmt, {Variant(c.format), Variant(c.text)})), c.want) << c.format << " " << c.text;
    // The accepted number form is strict. Leading blanks are allowed only for integers. There is
    // no trailing blank, no bare sign, no hex prefix, and no value past the range
    // (9223372036854775808 is 2^63). Floats may have no point without a digit on both sides and no
    // exponent.
    struct Bad { const char* format; const char* text; } refused[] = {
        {"%d", "12 "}, {"%d", "1.5"}, {"%d", "-"}, {"%d", ""}, {"%d", "0x10"},
        {"%d", "9223372036854775808"}, {"%f", " 1.5"}, {"%f", "1."}, {"%f", ".5"}, {"%f", "1e3"},
    };
    for (auto const& c : refused)
        EXPECT_EQ(errorOf([&] { call(bi_fmt, {Variant(c.format), Variant(c.text)}); }), "Illegal format specifier")
            << c.format << " '" << c.text << "'";
    // format does not convert numeric texts: '12' for '%d' is refused there, while fmt accepts it.
    EXPECT_EQ(errorOf([] { call(bi_format, {Variant("%d"), Variant("12")}); }), "Illegal format specifier");
}

TEST(StringHandlers, FormatTakesValuesInOrder) {
    EXPECT_EQ(textOf(call(bi_format, {Variant("%d-%s"), Variant(7), Variant("x")})), "7-x");
    // A format without conversions, and a char for '%d', both give the integer 0. Values beyond
    // the conversions are ignored, so only 1 is printed.
    EXPECT_EQ(intOf(call(bi_format, {Variant("abc")})), 0);
    EXPECT_EQ(intOf(call(bi_format, {Variant("%d"), Variant(DataVar('c'))})), 0);
    EXPECT_EQ(textOf(call(bi_format, {Variant("%d"), Variant(1), Variant(2), Variant(3)})), "1");
    // 1 << 40 prints in full, so each '%d' in format is printed at 64 bits as well.
    EXPECT_EQ(textOf(call(bi_format, {Variant("%d %d"), Variant(1LL << 40), Variant(-2)})), "1099511627776 -2");
    EXPECT_EQ(errorOf([] { call(bi_format, {Variant("%d"), Variant(listOf({Variant(1)}))}); }), "Not a data variable");
}

TEST(StringHandlers, FormatsThatCannotBeMatchedAreRefused) {
    // Each bad format must be refused with one message by both fmt and format: a conversion with
    // no value, a value of the wrong kind, '%n', an unknown letter, a '*' width, a huge width, and
    // a format that ends after '%'.
    struct Case { const char* format; Variant value; } cases[] = {
        {"%d %d", Variant(1)},     // a conversion without a value
        {"%d", Variant("abc")},    // a text for an integer conversion
        {"%s", Variant(5)},        // a number for a text conversion
        {"%n", Variant(5)},
        {"%k", Variant(5)},        // an unknown letter
        {"%*d", Variant(5)},
        {"%999999999d", Variant(5)},
        {"abc%", Variant(5)},      // the format ends inside a conversion
    };
    for (auto const& c : cases) {
        Variant value = c.value;
        EXPECT_EQ(errorOf([&] { call(bi_fmt, {Variant(c.format), value}); }), "Illegal format specifier") << c.format;
        EXPECT_EQ(errorOf([&] { call(bi_format, {Variant(c.format), value}); }), "Illegal format specifier")
            << c.format;
    }
}

TEST(ListHandlers, CombineTakesScalarsAndListElements) {
    // Scalars become one element each and a list's elements are spliced in, while the nil adds
    // nothing. That gives four elements, 1, 'a', 'b' and 2.5, with an int first and a float last.
    Variant got = call(bi_combine, {Variant(1), Variant(listOf({Variant("a"), Variant("b")})), Variant(2.5),
                                    Variant(DT_NIL)});
    ListVar* l = got.list();
    ASSERT_NE(l, nullptr);
    ASSERT_EQ(l->count, 4);
    EXPECT_EQ(l->head->type, DT_INT);
    EXPECT_EQ(l->tail->type, DT_FLOAT);
    EXPECT_EQ(call(bi_combine, {}).list()->count, 0);
    Variant x(1);
    // A pointer argument is refused with the type conversion message.
    EXPECT_EQ(errorOf([&] { call(bi_combine, {Variant(&x)}); }), "Cannot set ParamType from this DataType");
}

TEST(ListHandlers, PushAndPopWriteBackOnlyThroughPointers) {
    Variant list(listOf({Variant(1), Variant(2)}));
    // push on a plain list returns a longer list and leaves the argument as it was. Only through
    // &list does the variable itself grow.
    EXPECT_EQ(elements(call(bi_push, {list, Variant(3)})), "1|2|3");
    EXPECT_EQ(elements(list), "1|2");
    EXPECT_EQ(elements(call(bi_push, {Variant(&list), Variant(3)})), "1|2|3");
    EXPECT_EQ(elements(list), "1|2|3");
    // Pushing a hash adds nothing, so the result still has three elements.
    EXPECT_EQ(elements(call(bi_push, {list, Variant(DT_HASH)})), "1|2|3");
    Variant popped = call(bi_pop, {Variant(&list)});
    EXPECT_EQ(textOf(popped), "3");
    EXPECT_EQ(popped.typeLetter(), DT_INT);
    EXPECT_EQ(elements(list), "1|2");
    Variant empty(DT_LIST);
    // pop on an empty list gives an empty string value, not an error.
    Variant none = call(bi_pop, {empty});
    EXPECT_EQ(textOf(none), "");
    EXPECT_EQ(none.typeLetter(), DT_STRING);
    Variant number(5);
    EXPECT_EQ(errorOf([&] { call(bi_push, {Variant(&number), Variant(1)}); }), "Not a list variable");
    EXPECT_EQ(errorOf([&] { call(bi_pop, {Variant(&number)}); }), "Not a list variable");
}

TEST(ListHandlers, FrontAndRearCountAndPad) {
    Variant abc(listOf({Variant("a"), Variant("b"), Variant("c")}));
    // With no count, front gives one element. A count past the length pads with empty elements, so
    // 5 gives a|b|c plus two empties. With 1 and a third argument of 9, all three come back.
    EXPECT_EQ(elements(call(bi_front, {abc})), "a");
    EXPECT_EQ(elements(call(bi_front, {abc, Variant(2)})), "a|b");
    EXPECT_EQ(elements(call(bi_front, {abc, Variant(5)})), "a|b|c||");
    EXPECT_EQ(elements(call(bi_front, {abc, Variant(0)})), "");
    EXPECT_EQ(elements(call(bi_front, {abc, Variant(1), Variant(9)})), "a|b|c");
    // rear takes from the end in reverse order, so a count of 2 gives c then b.
    EXPECT_EQ(elements(call(bi_rear, {abc, Variant(2)})), "c|b");
    EXPECT_EQ(errorOf([&] { call(bi_front, {Variant(&abc)}); }), "Not a list variable");
    EXPECT_EQ(errorOf([&] { call(bi_front, {abc, Variant(DT_LIST)}); }), "Not a data variable");
    // A huge count is refused rather than filling memory.
    EXPECT_EQ(errorOf([&] { call(bi_rear, {abc, Variant(2000000000)}); }), "Count too large for a list");
    // The count is an int: the low 32 bits of the value.
    EXPECT_EQ(elements(call(bi_front, {abc, Variant(4294967298LL)})), "a|b");
}

TEST(ListHandlers, SortJoinSplit) {
    Variant mixed(listOf({Variant("10"), Variant("9"), Variant("b"), Variant("B"), Variant("a")}));
    // sort compares bytes. Digits come before capitals and capitals before lower case, and '10'
    // precedes '9' because '1' is below '9'.
    EXPECT_EQ(elements(call(bi_sort, {mixed})), "10|9|B|a|b");
    // The separator comes first, then any mix of scalars and lists. The empty list adds no piece
    // while the nil adds an empty one, which gives the trailing comma.
    Variant got = call(bi_join, {Variant(","), Variant("x"), Variant(DT_LIST),
                                 Variant(listOf({Variant("y"), Variant("z")})), Variant(DT_NIL)});
    EXPECT_EQ(textOf(got), "x,y,z,");
    EXPECT_EQ(textOf(call(bi_join, {Variant(",")})), "");
    // Empty pieces at the start and between separators are kept, but a trailing separator adds no
    // final piece: 'a,,b,' gives a, empty, b.
    struct Case { const char* sep; const char* text; const char* want; } cases[] = {
        {",", "a,,b,", "a||b"}, {",", ",a", "|a"}, {",", "", ""}, {",", "abc", "abc"}, {"--", "a--b--c", "a|b|c"},
    };
    for (auto const& c : cases) EXPECT_EQ(elements(call(bi_split, {Variant(c.sep), Variant(c.text)})), c.want);
    EXPECT_EQ(call(bi_split, {Variant(","), Variant("")}).list()->count, 0);
    // An empty separator is bounded: 99998 empty pieces, then the whole text.
    Variant pieces = call(bi_split, {Variant(""), Variant("ab")});
    EXPECT_EQ(pieces.list()->count, 99999);
    EXPECT_EQ(std::string(pieces.list()->tail->getstr()), "ab");
}

TEST(ListHandlers, ClearKeysAndLength) {
    Variant five(5);
    // Through a pointer, clear sets a scalar to 0. On a plain list, it returns an emptied list and
    // leaves the argument with its one element.
    EXPECT_EQ(intOf(call(bi_clear, {Variant(&five)})), 0);
    EXPECT_EQ(intOf(five), 0);
    Variant list(listOf({Variant(1)}));
    EXPECT_EQ(call(bi_clear, {list}).list()->count, 0);
    EXPECT_EQ(list.list()->count, 1);
    call(bi_clear, {Variant(&list)});
    EXPECT_EQ(list.list()->count, 0);
    HashVar h;
    // FindIt on a key that is absent adds it, giving a hash of two, and keys lists b before a, in
    // the order they were added.
    h.FindIt(DataVar("b"));
    h.FindIt(DataVar("a"));
    Variant hash(h);
    EXPECT_EQ(elements(call(bi_keys, {hash})), "b|a");
    EXPECT_EQ(intOf(call(bi_size, {hash})), 2);
    call(bi_clear, {Variant(&hash)});
    EXPECT_EQ(hash.hash()->count, 0);
    EXPECT_EQ(intOf(call(bi_length, {Variant(listOf({Variant(1), Variant(2), Variant(3)}))})), 3);
    // length counts bytes, NULs included: 5 for 'ab\0cd'.
    EXPECT_EQ(intOf(call(bi_length, {bytesValue(std::string("ab\0cd", 5))})), 5);
    EXPECT_EQ(intOf(call(bi_length, {Variant(1.5)})), 34);
    // length and keys both refuse a pointer instead of following it.
    EXPECT_EQ(errorOf([&] { call(bi_length, {Variant(&five)}); }), "Not a data variable");
    EXPECT_EQ(errorOf([&] { call(bi_keys, {Variant(&hash)}); }), "Not a hash variable.");
}

TEST(ConversionHandlers, TypeTestsLookAtTheLetterOnly) {
    Variant five(5);
    Variant ptr(&five);
    Variant ptrptr(&ptr);
    Variant list(DT_LIST);
    // Only the argument's own type letter counts. A pointer to an int is not an int, a pointer to
    // a pointer is not a pointer to an int, and a nil is not a string.
    struct Case { BuiltinHandler handler; Variant arg; int want; } cases[] = {
        {bi_isInt, Variant(5), 1}, {bi_isInt, Variant("5"), 0}, {bi_isInt, ptr, 0},
        {bi_isPtrtoInt, ptr, 1}, {bi_isPtrtoInt, Variant(5), 0}, {bi_isPtrtoInt, ptrptr, 0},
        {bi_isPtr, Variant(&list), 1}, {bi_isStr, Variant("5"), 1}, {bi_isFlt, Variant(1.5), 1},
        {bi_isChr, Variant(DataVar('x')), 1}, {bi_isStr, Variant(DT_NIL), 0}, {bi_isPtrtoStr, ptr, 0},
    };
    for (auto const& c : cases) {
        Variant arg = c.arg;
        EXPECT_EQ(intOf(call(c.handler, {arg})), c.want);
    }
}

TEST(ConversionHandlers, NumbersStringsAndHex) {
    // int reads a leading decimal number and stops at the first other character: '12abc' gives 12,
    // '-7.9' gives -7, and '0x10' stops at the 'x', giving 0.
    EXPECT_EQ(intOf(call(bi_int, {Variant("12abc")})), 12);
    EXPECT_EQ(intOf(call(bi_int, {Variant("-7.9")})), -7);
    EXPECT_EQ(intOf(call(bi_int, {Variant("0x10")})), 0);
    EXPECT_DOUBLE_EQ(call(bi_flt, {Variant("2.5x")}).scalar()->toFloat(), 2.5);
    EXPECT_EQ(textOf(call(bi_str, {Variant(42)})), "42");
    EXPECT_EQ(errorOf([] { call(bi_str, {Variant(DT_LIST)}); }), "Not a data variable");
    EXPECT_EQ(textOf(call(bi_hex, {Variant(255)})), "ff");
    // -1 gives all 16 hex digits. A text gives the integer 0, and inside a list each element is
    // converted on its own, so 'a' becomes 0.
    EXPECT_EQ(textOf(call(bi_hex, {Variant(-1)})), "ffffffffffffffff");
    EXPECT_EQ(intOf(call(bi_hex, {Variant("255")})), 0);
    EXPECT_EQ(elements(call(bi_hex, {Variant(listOf({Variant(10), Variant("a"), Variant(11)}))})), "a|0|b");
    Variant sixteen(16);
    Variant p1(&sixteen);
    Variant p2(&p1);
    // hex follows two levels of pointer to reach 16, unlike the case change, which refuses a
    // pointer to a pointer.
    EXPECT_EQ(textOf(call(bi_hex, {p2})), "10");
}

TEST(ConversionHandlers, BtoiTakesSignedBytesInEitherOrder) {
    Variant one(1);
    Variant zero(0);
    // Each byte is signed and added at its place. With no order argument, the first byte is
    // lowest: 1 + 2*256 = 513. With a pointer to 1, the first byte is highest: 1*256 + 2 = 258.
    // '\xFF\x00' gives -1 + 0 = -1, and '\x01\x80' with 1 gives 256 - 128 = 128. A pointer to 0
    // keeps the default order. A count of 0, -1, 3 or 5 for two bytes gives 0.
    struct Case { std::string bytes; long long n; Variant* order; long long want; } cases[] = {
        {std::string("\x01\x02", 2), 2, nullptr, 513}, {std::string("\x01\x02", 2), 2, &one, 258},
        {std::string("\xFF\x00", 2), 2, nullptr, -1},  {std::string("\x01\x80", 2), 2, &one, 128},
        {std::string("\x01\x02", 2), 2, &zero, 513},   {std::string("\x01\x02", 2), 5, nullptr, 0},
        {std::string("\x01\x02", 2), 3, nullptr, 0},   {std::string("\x01\x02", 2), 0, nullptr, 0},
        {std::string("\x01\x02", 2), -1, nullptr, 0},
    };
    for (auto const& c : cases) {
        Variant got = c.order ? call(bi_btoi, {bytesValue(c.bytes), Variant(c.n), Variant(c.order)})
                              : call(bi_btoi, {bytesValue(c.bytes), Variant(c.n)});
        EXPECT_EQ(intOf(got), c.want) << c.n;
    }
    // A plain 1 as the order is refused; the order must be given through a pointer.
    EXPECT_EQ(errorOf([] { call(bi_btoi, {Variant("ab"), Variant(2), Variant(1)}); }), "Not a pointer.");
}

TEST(ConversionHandlers, SqrtRefusesNegatives) {
    EXPECT_DOUBLE_EQ(call(bi_sqrt, {Variant(16)}).scalar()->toFloat(), 4.0);
    EXPECT_DOUBLE_EQ(call(bi_sqrt, {Variant(0)}).scalar()->toFloat(), 0.0);
    // An integer above 2^31 is taken whole before the root is found.
    EXPECT_NEAR(call(bi_sqrt, {Variant(3000000000LL)}).scalar()->toFloat(), 54772.2557505, 1e-6);
    // Negative ints and negative floats are both refused, while 0 is allowed.
    EXPECT_EQ(errorOf([] { call(bi_sqrt, {Variant(-4)}); }), "SQRT of negative number");
    EXPECT_EQ(errorOf([] { call(bi_sqrt, {Variant(-0.5)}); }), "SQRT of negative number");
    EXPECT_EQ(errorOf([] { call(bi_sqrt, {Variant(DT_LIST)}); }), "Not a data variable");
}
