// Character classes and trimming of the value library.
#include "values/ascii.h"

#include <gtest/gtest.h>

namespace {

TEST(Ascii, BytesAboveAsciiBelongToNoClass) {
    // Each byte 128..255 is passed as a char, and every class test must still say no. The byte
    // must come back from toLowerAscii unchanged.
    for (int c = 128; c < 256; ++c) {
        const char byte = static_cast<char>(c);  // negative where char is signed
        EXPECT_FALSE(isLetter(byte) || isDigit(byte) || isWhite(byte) || isHexDigit(byte)) << c;
        EXPECT_EQ(toLowerAscii(byte), byte) << c;
    }
}

TEST(Ascii, TrimDropsOnlyTheGivenClass) {
    struct Case {
        const char* text;
        bool (*drop)(int);
        const char* trimmed;
        const char* start;
    } cases[] = {
        {" \t\r\n\v\fa b\f\v\n\r\t ", isWhite, "a b", "a b\f\v\n\r\t "},
        {" \ta\n\t ", isBlank, "a\n", "a\n\t "},
        {"\n a", isBlank, "\n a", "\n a"},
        {" \t ", isWhite, "", ""},
        {"", isWhite, "", ""},
    };
    // trimStart drops only leading characters of the class. The third case shows that isBlank does
    // not take '\n', so a leading newline stops the trim at once. All-dropped and empty texts both
    // give "".
    for (const Case& c : cases) {
        EXPECT_EQ(trim(c.text, c.drop), c.trimmed) << '"' << c.text << '"';
        EXPECT_EQ(trimStart(c.text, c.drop), c.start) << '"' << c.text << '"';
    }
}

}  // namespace
