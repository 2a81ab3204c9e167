// The buffer viewer's view end to end: the last command's data in bold, hex and ASCII editing, a keyboard
// selection copied and pasted through the scratch pad, and Ctrl-End, read back with the buffer built-ins.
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

    int saves = 0;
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

}  // namespace
