// Bytes crossing into the window library's strings and back.
#include "gui/wx/text_bytes.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The string holds byte 1 through 255, then a zero byte and "tail", so an embedded zero must
// neither end the text nor be dropped.
TEST(TextBytes, EveryByteRoundTripsAsOneCharacter) {
    std::string all;
    for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
    all += '\0';
    all += "tail";
    const wxString text = gui::toWx(all);
    EXPECT_EQ(text.length(), all.size());
    // Byte 0xE9 sits at index 0xE8 because the string starts at byte 1; the character's code
    // equals the byte.
    EXPECT_EQ(static_cast<unsigned>(text[0xE9 - 1].GetValue()), 0xE9u);
    EXPECT_EQ(gui::fromWx(text), all);
}

TEST(TextBytes, CharactersBeyondOneByteComeBackAsQuestionMarks) {
    EXPECT_EQ(gui::fromWx(wxString(L"a\u20ACb\u00FF")), "a?b\xFF");
}

TEST(TextBytes, FileNamesKeepTheirBytes) {
    EXPECT_EQ(gui::fileNameBytes(gui::fileNameWx("/tmp/dir/name.zs")), "/tmp/dir/name.zs");
}

}  // namespace
