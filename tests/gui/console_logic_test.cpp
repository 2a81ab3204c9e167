// The console window's logic that needs no display.
#include "gui/logic/console_logic.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using gui::EnterAction;

// In "first\nsecond line\nlast", "second line" spans 6..16 and its break is at 17. A caret at 8 or
// 6 therefore runs that line, moves the caret to 17 and selects the one-character break 17..18.
// The last line ends at 22 with no break, so nothing is selected there.
TEST(EnterAction, RunsTheCaretsLineAndKeepsTheTextUnchanged) {
    struct Case {
        std::string text;
        long caret;
        std::string line;
        long newCaret;
        bool selectBreak;
    };
    const std::string text = "first\nsecond line\nlast";
    for (const Case& c : std::vector<Case>{
             {text, 8, "second line", 17, true},  // the middle of an earlier line: the whole line
             {text, 6, "second line", 17, true},  // its start
             {text, 0, "first", 5, true},
             {text, 22, "last", 22, false},       // the last line: the control adds the line break
             {"", 0, "", 0, false},               // an empty entry runs nothing
             {"a\n", 2, "", 2, false},            // the empty last line after a line break
         }) {
        // The caret is passed as both ends of the selection, so these cases have an empty
        // selection.
        const EnterAction a = gui::enterAction(c.text, c.caret, c.caret, c.caret);
        EXPECT_EQ(a.line, c.line) << c.caret;
        EXPECT_EQ(a.caret, c.newCaret) << c.caret;
        EXPECT_EQ(a.selectBreak, c.selectBreak) << c.caret;
        // The selected range is always the single character at the new caret, so it is checked
        // only when a break is selected.
        if (c.selectBreak) {
            EXPECT_EQ(a.breakFrom, c.newCaret);
            EXPECT_EQ(a.breakTo, c.newCaret + 1);
        }
    }
}

// Offsets in this text: "one\n" is 0..3, "two\n" 4..7, "three\n" 8..13, "four" starts at 14, and
// the text ends at 23.
TEST(EnterAction, RunsEverySelectedLineEachEndedByALineBreak) {
    const std::string text = "one\ntwo\nthree\nfour\nfive";
    // From inside "two" to column 0 of "four": "four" is left out.
    EnterAction a = gui::enterAction(text, 18, 5, 14);
    EXPECT_EQ(a.line, "two\nthree\n");
    // The caret lands on the break after "three", the last line included, at offset 13.
    EXPECT_EQ(a.caret, 13);
    EXPECT_TRUE(a.selectBreak);
    EXPECT_EQ(a.breakFrom, 13);
    // Three lines and column 0 of a fourth.
    a = gui::enterAction(text, 0, 0, 14);
    EXPECT_EQ(a.line, "one\ntwo\nthree\n");
    // A selection made backwards, ending on the last line.
    a = gui::enterAction(text, 0, 23, 10);
    // The ends 23 and 10 are put in order first. "five" has no break in the text but still gets a
    // trailing "\n" in the result. The caret goes to the text end, where no break can be selected.
    EXPECT_EQ(a.line, "three\nfour\nfive\n");
    EXPECT_EQ(a.caret, 23);
    EXPECT_FALSE(a.selectBreak);
    // Within one line: that line.
    a = gui::enterAction(text, 0, 5, 6);
    EXPECT_EQ(a.line, "two\n");
}

// Leading spaces and tabs are stripped from every line. Only a "q" with nothing after it becomes
// "quit", so "q " is returned as is, trailing space included.
TEST(CommandOfLine, QAloneIsQuitAfterLeadingWhiteSpace) {
    EXPECT_EQ(gui::commandOfLine("q"), "quit");
    EXPECT_EQ(gui::commandOfLine("   q"), "quit");
    EXPECT_EQ(gui::commandOfLine("\tq"), "quit");
    EXPECT_EQ(gui::commandOfLine("q "), "q ");
    EXPECT_EQ(gui::commandOfLine("  1+1"), "1+1");
    EXPECT_EQ(gui::commandOfLine("quit"), "quit");
}

// The label has the form "name  : comment". Every '&' is doubled and tabs become spaces.
// nameFromLabel undoes both: it takes the text before the colon, drops the trailing spaces and
// halves each "&&", which gives back the original name.
TEST(MenuLabels, NameReadBackIsTheNameTheLabelWasBuiltFrom) {
    struct Case {
        std::string name, comment;
    };
    for (const Case& c : std::vector<Case>{{"tu", " test unit ready"},
                                           {"r&w", "read & write"},
                                           {"a&&b", "tab\there"},
                                           {"x", ""},
                                           {"rd10", "a : colon in the comment"}}) {
        const std::string label = gui::userCommandLabel(c.name, c.comment);
        EXPECT_EQ(label.find('\t'), std::string::npos) << label;  // a tab would start an accelerator
        std::string name;
        ASSERT_TRUE(gui::nameFromLabel(label, name)) << label;
        EXPECT_EQ(name, c.name);
    }
    EXPECT_EQ(gui::userCommandLabel("r&w", "a&b\tc"), "r&&w  : a&&b c");
    std::string unit;
    // A device label has the form "unit : description", and the description is treated the same
    // way as a comment.
    ASSERT_TRUE(gui::nameFromLabel(gui::deviceLabel("1.0.0", "TOLVO & CO\tDRIVE"), unit));
    EXPECT_EQ(unit, "1.0.0");
    EXPECT_EQ(gui::deviceLabel("0.0.0", "A&B"), "0.0.0 : A&&B");
}

// Only a colon at index 2 or later counts, so "a: b" is refused. A refused label leaves the output
// string untouched.
TEST(MenuLabels, ALabelWithoutAColonFromIndexTwoNamesNothing) {
    std::string name = "unchanged";
    EXPECT_FALSE(gui::nameFromLabel("no colon", name));
    EXPECT_FALSE(gui::nameFromLabel("a: b", name));
    EXPECT_FALSE(gui::nameFromLabel("???", name));
    EXPECT_EQ(name, "unchanged");
    EXPECT_TRUE(gui::nameFromLabel("ab: c", name));
    EXPECT_EQ(name, "ab");
}

TEST(UserCommandPrompt, SingularAndPlural) {
    // Both forms keep the space before the line break, and the count alone picks "parameter" or
    // "parameters".
    EXPECT_EQ(gui::userCommandPrompt(1), "This command requires 1 parameter, \nfill in below.");
    EXPECT_EQ(gui::userCommandPrompt(2), "This command requires 2 parameters, \nfill in below.");
}

// A 0x or 0X prefix means hex; anything else is read as decimal, even with a leading 0. The value
// is reduced to signed 32 bits: 4294967297 becomes 1, 0xffffffff becomes -1, and 0x123456789 keeps
// 0x23456789. Refused text leaves the value at 777.
TEST(DialogNumber, ReadsDecimalAndHexadecimalAndRefusesTheRest) {
    struct Case {
        std::string text;
        bool accepted;
        long value;
    };
    for (const Case& c : std::vector<Case>{
             {"0x1F", true, 31},
             {"0X1f", true, 31},
             {"4096", true, 4096},
             {"4294967297", true, 1},             // 2^32 + 1: the low 32 bits
             {"0xffffffff", true, -1},            // signed 32 bits
             {"0x123456789", true, 0x23456789},
             {"0", true, 0},
             {"0123", true, 123},                 // a leading 0 is read in decimal, as the dialog offers it
             {"0x1G", false, 0},
             {"12a", false, 0},
             {"-5", false, 0},
             {" 5", false, 0},
             {"0x", false, 0},
             {"", false, 0},
         }) {
        long value = 777;
        EXPECT_EQ(gui::readDialogNumber(c.text, value), c.accepted) << c.text;
        EXPECT_EQ(value, c.accepted ? c.value : 777) << c.text;
    }
}

TEST(TextPane, LineBreakRunsCountOnceAndCarriageReturnsStayInTheLine) {
    // "a\n\n\nb\n" gives two lines: a run of breaks separates once, and the final break opens no
    // empty line.
    EXPECT_EQ(gui::paneLineCount("a\n\n\nb\n"), 2);
    EXPECT_EQ(gui::paneLines("a\n\n\nb\n"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(gui::paneLines("x\r\ny\r\n"), (std::vector<std::string>{"x\r", "y\r"}));
    EXPECT_EQ(gui::paneLines("label 1\nlast label"), (std::vector<std::string>{"label 1", "last label"}));
    EXPECT_EQ(gui::paneLineCount(""), 0);
    EXPECT_TRUE(gui::paneLines("").empty());
}

// Each entry is a label, a flag saying it has a value, and the value. Labels are right-aligned to
// the longest label, valueless ones included: "total" sets the width to 5, giving "    x". Then
// come two spaces, the value and "\n". A valueless last entry is the bare label with no break.
TEST(DialogTable, LabelsAlignRightToTheLongestAndALastLabelAloneEndsWithoutBreak) {
    EXPECT_EQ(gui::dialogTable({{"a", true, "2"}, {"long", true, "2"}}), "   a  2\nlong  2\n");
    EXPECT_EQ(gui::dialogTable({{"x", true, "1"}, {"total", false, ""}}), "    x  1\ntotal");
    EXPECT_EQ(gui::dialogTable({{"only", false, ""}}), "only");
    EXPECT_EQ(gui::dialogTable({{"", true, ""}}), "  \n");
    EXPECT_EQ(gui::dialogTable({}), "");
}

// The entry takes the height divided by 3, rounded down, and the log gets the rest: 301 gives 100
// and 201.
TEST(Layout, TheEntryHasAThirdRoundedDown) {
    EXPECT_EQ(gui::entryHeight(301), 100);  // the log 201
    EXPECT_EQ(gui::entryHeight(2), 0);      // the log 2
    EXPECT_EQ(gui::entryHeight(420), 140);
}

TEST(Title, NamesTheUnitAndTheFirstSixteenBytesOfItsDescription) {
    // "TOLVO   VIRTUAL " is exactly the first 16 characters of the description. A shorter
    // description is taken whole, and the title always ends with a space after ')'.
    EXPECT_EQ(gui::deviceTitle("0.0.0", "TOLVO   VIRTUAL RECORDER1.00"),
              "Tolvo Exerciser: Device 0.0.0 -- (TOLVO   VIRTUAL ) ");
    EXPECT_EQ(gui::deviceTitle("1.2.0", "short"), "Tolvo Exerciser: Device 1.2.0 -- (short) ");
    // Adapter 0, target 10 and adapter 1, target 0 share a number: the title is then not rebuilt.
    EXPECT_EQ(gui::deviceNumber(0, 10, 0), gui::deviceNumber(1, 0, 0));
}

}  // namespace
