// Which releases of ESC break the running line in the windows.
#include "gui/logic/escape_key.h"

#include <gtest/gtest.h>

namespace {

TEST(EscapeKey, OnlyAReleaseOfAPressNoDialogTookBreaksARunningLine) {
    struct Case {
        const char* name;
        bool pressInDialog, dialogEndedHeld, releaseInDialog, lineRunning, breaks;
    } cases[] = {
        {"pressed and released in the console while a line runs", false, false, false, true, true},
        {"no line runs", false, false, false, false, false},
        {"a dialog took the press and closed on it", true, false, false, true, false},
        {"a dialog closed on the press, the key still held", true, true, false, true, false},
        {"released while a dialog is up", false, false, true, true, false},
        {"held from the console into a dialog that returned", false, true, false, true, false},
    };
    for (const Case& c : cases) {
        gui::EscapeKey key;
        key.pressed(c.pressInDialog);
        if (c.dialogEndedHeld) key.dialogEnded(true);
        EXPECT_EQ(key.released(c.releaseInDialog, c.lineRunning), c.breaks) << c.name;
    }
}

TEST(EscapeKey, NothingOutlivesTheRelease) {
    gui::EscapeKey key;
    // A release with no press seen (a toolkit dialog took it), twice.
    EXPECT_FALSE(key.released(false, true));
    EXPECT_FALSE(key.released(false, true));
    // Two presses a dialog took, then a press of the windows: only the last release breaks.
    key.pressed(true);
    EXPECT_FALSE(key.released(false, true));
    key.pressed(true);
    EXPECT_FALSE(key.released(false, true));
    key.pressed(false);
    EXPECT_TRUE(key.released(false, true));
    EXPECT_FALSE(key.released(false, true));
    // A press that broke nothing, as no line ran, is gone for the next line.
    key.pressed(false);
    EXPECT_FALSE(key.released(false, false));
    EXPECT_FALSE(key.released(false, true));
}

TEST(EscapeKey, TheRepeatsOfAHeldKeyStayWithItsPress) {
    gui::EscapeKey key;
    // A dialog closed on the press; the repeats come to the console window below it.
    key.pressed(true);
    key.dialogEnded(true);
    key.pressed(false);
    key.pressed(false);
    EXPECT_FALSE(key.released(false, true));
    // A press of the dialog's whose release went elsewhere: once the key is up at the dialog's end, the next
    // press is the windows' own.
    key.pressed(true);
    key.dialogEnded(false);
    key.pressed(false);
    EXPECT_TRUE(key.released(false, true));
}

// A press whose release went to another program's window: when the program's window becomes active again, or a
// line starts, the key is found up and the press is over; found down, it is still the press it was.
TEST(EscapeKey, AKeyFoundUpEndsAPressWhoseReleaseWentElsewhere) {
    for (const bool inDialog : {true, false}) {
        gui::EscapeKey key;
        key.pressed(inDialog);
        if (inDialog) key.dialogEnded(true);  // the box closed on the press
        key.settle(false);
        key.pressed(false);
        EXPECT_TRUE(key.released(false, true)) << inDialog;
    }
    // Still held as the console window comes back: the box's press stays its own, and its repeats with it.
    gui::EscapeKey key;
    key.pressed(true);
    key.dialogEnded(true);
    key.settle(true);
    key.pressed(false);
    EXPECT_FALSE(key.released(false, true));
    // A press of the windows held as a line starts is the windows' still.
    key.pressed(false);
    key.settle(true);
    EXPECT_TRUE(key.released(false, true));
}

}  // namespace
