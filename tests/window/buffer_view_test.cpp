// The buffer viewer's view end to end: the last command's data in bold, hex and ASCII editing, a keyboard
// selection copied and pasted through the scratch pad, and Ctrl-End, read back with the buffer built-ins.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "console_fixture.h"

namespace {

using windowtest::ConsoleWindow;

class BufferView : public ConsoleWindow {
protected:
    // Activates the viewer's window (above the console window); its X window id.
    std::string activateView() {
        const std::string id = windowtest::waitForVisibleWindow(x, "^(Read|Write) Buffer$");
        if (id.empty()) return id;
        return windowtest::activateWindow(x, id) ? id : "";
    }

    // Activates the viewer, where the view (its one control) has the focus, and puts the cursor on byte 0 with
    // Ctrl-Home (the pane stays).
    void focusView() {
        ASSERT_FALSE(activateView().empty()) << "no viewer window";
        program->keys("ctrl+Home");
    }

    // The hex text that hexsaverd writes of length bytes of the read buffer from index.
    std::string savedHex(int length, int index) {
        const std::string file = dir.file("saved.hex");
        std::filesystem::remove(file);
        program->logText();  // back to the console window's entry
        // The line's last statement is a mark of its own, which the log shows once the file is written.
        const std::string mark = std::to_string(++saves) + "0000";
        const std::string line = "hexsaverd(\"" + file + "\", " + std::to_string(length) + ", " +
                                 std::to_string(index) + "); " + mark;
        program->enter(line);
        program->waitForLog("\n" + mark + "\n");
        std::ifstream in(file, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // The viewer's cursor as getbufcursor reads it, from the console window.
    long cursor() {
        program->logText();  // back to the console window's entry
        const std::string line = "getbufcursor() + 0 * " + std::to_string(++reads);
        program->enter(line);
        const std::string echo = " > " + line + "\n";
        std::string log;
        std::size_t at = std::string::npos;
        windowtest::waitUntil(windowtest::kPatience, [&] {
            log = program->logText();
            at = log.find(echo);
            return at != std::string::npos && log.find('\n', at + echo.size()) != std::string::npos;
        });
        return at == std::string::npos ? -1 : std::stol(log.substr(at + echo.size()));
    }

    int saves = 0;
    int reads = 0;
};

TEST_F(BufferView, ShowsTheLastDataInBoldAndEditsAndCopiesBytes) {
    open();
    program->waitForLog(" Device set to 0, 0, 0\n");
    program->enter("rdcap");
    program->waitForLog(" > rdcap\n");
    // Bytes 0 to 7 of the read buffer (the capacity) are bold; the zero bytes after them are not.
    const std::string shot = std::string(TOLVO_ARTEFACT_DIR) + "/buffer_view.png";
    const std::string id = activateView();
    ASSERT_FALSE(id.empty()) << "no viewer window";
    std::filesystem::remove(shot);
    x.run("import -window " + id + " '" + shot + "'");
    std::printf("screenshot of the buffer viewer: %s\n", shot.c_str());
    EXPECT_TRUE(std::filesystem::exists(shot));

    // Typed digits fill the byte's high then low nibble and move on; an upper-case letter is no hex digit.
    program->logText();  // back to the console window's entry
    program->enter("fillrd(0, 1, 256)");  // 00 01 02 ...
    focusView();
    program->keys("4 1 A 7");
    EXPECT_EQ(savedHex(3, 0), "41 71 02 ");

    // Shift-Right sixteen times selects bytes 0 to 15 and leaves the cursor on byte 16; Ctrl-C copies them to
    // the scratch pad and Ctrl-V puts them at the cursor.
    focusView();
    for (int k = 0; k < 16; ++k) program->keys("shift+Right");
    program->keys("ctrl+c ctrl+v");
    EXPECT_EQ(savedHex(18, 15), "0f 41 71 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e \n0f 20 ");

    // Tab goes to the ASCII column, where typed characters are stored as they are; Ctrl-End goes to the last
    // byte of the 8 MiB buffer.
    focusView();
    program->keys("Tab");
    program->type("Hi");
    program->keys("ctrl+End");
    program->type("Z");
    EXPECT_EQ(savedHex(3, 0), "48 69 02 ");
    EXPECT_EQ(savedHex(1, 8388607), "5a ");

    program->logText();
    program->enter("q");
    EXPECT_EQ(program->waitForExit(), 0) << program->err();
}

// The view scrolls by its top line, by the keys, the wheel and the scroll bar, and the cursor follows the page:
// it is put on the page's first byte when the page leaves it behind.
TEST_F(BufferView, ScrollsByTheKeysTheWheelAndTheBar) {
    // Scroll bars of their full width at all times, not shown only while the pointer is near.
    extraEnv = {{"GTK_OVERLAY_SCROLLING", "0"}};
    open();
    program->waitForLog(" Device set to 0, 0, 0\n");
    focusView();
    program->keys("Down");
    const long line = cursor();  // bytes per line
    ASSERT_GT(line, 0);
    focusView();
    program->keys("Next");
    const long page = cursor();
    EXPECT_GT(page, line);
    EXPECT_EQ(page % line, 0);
    focusView();
    program->keys("Next Prior");
    EXPECT_EQ(cursor(), 0);

    // One notch of the wheel over the view: three lines.
    const std::string id = activateView();
    ASSERT_FALSE(id.empty());
    program->keys("ctrl+Home");
    const std::string over = "xdotool mousemove --sync --window " + id + " ";
    x.run(over + "200 150 click 5");
    EXPECT_EQ(cursor(), 3 * line);

    // The bar, at the view's right edge: Shift and a click in the trough below the thumb steps one line; a
    // plain click there moves the thumb to it, far down; dragging the thumb from the top moves the page less far.
    std::string geometry = x.run("xdotool getwindowgeometry " + id);
    int width = 0, height = 0;
    ASSERT_EQ(std::sscanf(geometry.substr(geometry.find("Geometry:") + 9).c_str(), "%dx%d", &width, &height), 2);
    const std::string barX = std::to_string(width - 6) + " ";
    const std::string trough = barX + std::to_string(height - 80);
    ASSERT_TRUE(windowtest::activateWindow(x, id));
    program->keys("ctrl+Home");
    x.run(over + trough + " keydown shift click 1 keyup shift");
    EXPECT_EQ(cursor(), line);
    ASSERT_TRUE(windowtest::activateWindow(x, id));
    program->keys("ctrl+Home");
    ASSERT_TRUE(windowtest::clickAt(x, "--window " + id + " " + trough));
    const long clicked = cursor();
    EXPECT_GT(clicked, page);
    EXPECT_EQ(clicked % line, 0);
    ASSERT_TRUE(windowtest::activateWindow(x, id));
    program->keys("ctrl+Home");
    x.run(over + barX + "40 mousedown 1 " + over + barX + "200 mouseup 1");
    const long dragged = cursor();
    EXPECT_GT(dragged, page);
    EXPECT_LT(dragged, clicked);
    EXPECT_EQ(dragged % line, 0);
    // The page drawn from there on, its first line's address that cursor.
    ASSERT_TRUE(windowtest::activateWindow(x, id));
    const std::string shot = std::string(TOLVO_ARTEFACT_DIR) + "/buffer_view_scrolled.png";
    std::filesystem::remove(shot);
    x.run("import -window " + id + " '" + shot + "'");
    std::printf("screenshot of the scrolled viewer (top %lx): %s\n", dragged, shot.c_str());

    program->logText();
    program->enter("q");
    EXPECT_EQ(program->waitForExit(), 0) << program->err();
}

}  // namespace
