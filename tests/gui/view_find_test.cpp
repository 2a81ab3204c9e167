// The buffer view's readings of Go to and Find texts, and its search.
#include "gui/logic/view_find.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A leading "0x" or "0X" reads hex, a leading 0 octal, anything else decimal; reading stops at the
// first character that does not fit and the result wraps to 32 bits, as "0x100000010" gives 16.
TEST(ViewFind, GotoTextsReadAsHexOctalOrDecimalIn32Bits) {
    struct Case {
        const char* text;
        std::int32_t value;
    } cases[] = {
        {"0x10", 16}, {"020", 16},   {"16", 16},  {"0x", 0},     {"0X1a", 26},       {"017", 15},
        {"019", 8},   {"12abc", 12}, {"0.5", 0},  {"0", 0},      {"", 0},            {"  -5", -5},
        {"zz", 0},    {"0x1 0", 16}, {"0xffffffff", -1},         {"0x100000010", 16},  // wraps in 32 bits
    };
    for (const Case& c : cases) EXPECT_EQ(gui::AsciiToLong(c.text), c.value) << c.text;
    // A base of 17 gives 0, while base 16 reads "ff" as 255.
    EXPECT_EQ(gui::axtol("10", 17), 0);
    EXPECT_EQ(gui::axtol("ff", 16), 255);
}

TEST(ViewFind, HexSearchTextsGiveTheirBytes) {
    struct Case {
        const char* text;
        std::string bytes;
    } cases[] = {
        {"41 42", "AB"},      {"4142", "AB"}, {"41  42", "AB"}, {"4 1", std::string("\x04\x01", 2)},
        {"414", "A\x04"},     {"zz", std::string(1, '\0')},    {"", ""},
        {" ff00 ", std::string("\xff\x00", 2)},
    };
    // Spaces only separate digits, two hex digits make a byte and a lone digit makes a byte of its
    // own ("414" gives 'A' and 4); text with no hex digits still yields one zero byte, while empty
    // text yields none.
    for (const Case& c : cases) EXPECT_EQ(gui::HexAsciiToBinaryString(c.text), c.bytes) << c.text;
}

// FindIt gives the first index at or after start where the whole pattern lies inside the extent,
// or -1; an empty pattern matches at start while start is below the extent, and a negative start
// finds nothing.
TEST(ViewFind, FindItSearchesFromStartWithinTheExtent) {
    const unsigned char bytes[] = {'A', 'B', 'A', 'B', 'x'};
    struct Case {
        long extent;
        const char* pattern;
        long start;
        long found;
    } cases[] = {
        {5, "AB", 0, 0}, {5, "AB", 1, 2}, {5, "AB", 3, -1}, {5, "x", 0, 4},
        {4, "x", 0, -1},  // the byte past the extent is not searched
        {4, "BAB", 0, 1}, {4, "ABABx", 0, -1}, {5, "", 2, 2}, {5, "", 5, -1}, {5, "AB", -1, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(gui::FindIt(bytes, c.extent, c.pattern, c.start, static_cast<int>(std::string(c.pattern).size())),
                  c.found)
            << c.pattern << " from " << c.start << " in " << c.extent;
}

}  // namespace
