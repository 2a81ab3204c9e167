// The fixture of the window tests: a private X server, a data directory holding a copy of the executable with
// its commandset and scripts folder, and the program started in that server.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/program.h"
#include "support/temp_dir.h"
#include "x_session.h"

namespace windowtest {

// Opens a menu by its mnemonic, moves down to an item and chooses it (the first item is highlighted on opening).
// The item's keys go once the menu is open: on a busy machine the keys that came before the menu had taken the
// keyboard were lost.
inline void choose(WindowProgram& program, const std::string& menu, int down) {
    program.keys("alt+" + menu);
    ASSERT_TRUE(program.waitForMenu()) << "the menu " << menu << " did not open";
    std::string keys;
    for (int k = 0; k < down; ++k) keys += "Down ";
    program.keys(keys + "Return");
}

// Answers a GTK file dialog with a whole path once it has come up, and waits until it has closed. The path goes
// into the dialog's name entry (Alt-N) or its location entry (Ctrl-L), and is read back before Return: keys that
// come before the dialog has put its focus on the entry go elsewhere.
//
// On a busy machine the dialog can drop that Return and stay open. It is never pressed again: the dialog checks
// the path in the background before it closes, a second Return would start that check again, and one that comes
// after it has closed would go to the window below. Instead the dialog's accept button (Save or Open, in its lower
// right corner) is clicked while the dialog stays open, at growing intervals; a click there after the dialog has
// closed meets the bare desktop, which no other window of the program covers.
inline void answerFileDialog(WindowProgram& program, const std::string& path, bool open) {
    const std::string dialog = program.waitForFileDialog();
    ASSERT_FALSE(dialog.empty()) << "no file dialog came up";
    ASSERT_TRUE(program.typeIntoEntry(open ? "ctrl+l ctrl+a" : "alt+n ctrl+a", path))
        << "the file dialog's entry did not take " << path;
    program.keys("Return");
    int interval = 0;
    if (waitUntil(kPatience, [&] {
            if (program.waitUntilClosed(dialog, interval += 5)) return true;
            program.clickFromCorner(dialog, 50, 28);
            return false;
        }))
        return;
    const std::string shot = std::string(TOLVO_ARTEFACT_DIR) + "/file_dialog_left_open.png";
    program.screenshot(shot);
    ADD_FAILURE() << "the file dialog did not take " << path << "; the screen is in " << shot;
}

class ConsoleWindow : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string missing = missingTools();
        if (!missing.empty()) GTEST_SKIP() << "window tests skipped: not installed: " << missing;
        std::string error;
        if (!x.start(error)) GTEST_SKIP() << "window tests skipped: " << error;
        // The executable's folder is the data directory: its commandset and its scripts folder. The window
        // module goes with the executable.
        exe = dir.file("tolvo");
        std::filesystem::copy_file(testsupport::programPath(), exe);
        std::filesystem::copy_file(std::filesystem::path(testsupport::programPath()).parent_path() /
                                       "libtolvo_windows.so",
                                   dir.file("libtolvo_windows.so"));
        std::filesystem::create_directory(dir.file("scripts"));
        dir.write("scripts/hello.zs", "print(\"hello from a script\\n\");\n");
        dir.write("commandset",
                  "tu : 0, 0, 0, 0, 0, 0 : n // test & unit ready\n"
                  "rd1 : 0x28, 0, a, a, a, a, 0, 0, 1, 0 : r 2048 // read one block\n");
    }

    // Starts the program in the X server, from the terminal when one is given, and waits for its window.
    void open(const std::string& devices = "virtual", int terminal = -1) {
        std::vector<std::pair<std::string, std::string>> env{
            {"TOLVO_DEVICES", devices},
            {"ZPATH", dir.file("scripts")},
            {"LSAN_OPTIONS", "suppressions=" TOLVO_LSAN_SUPPRESSIONS ":print_suppressions=0"}};
        env.insert(env.end(), extraEnv.begin(), extraEnv.end());
        program = std::make_unique<WindowProgram>(x, exe, dir.path(), env, terminal);
        ASSERT_TRUE(program->waitForWindow()) << program->err();
    }

    // The window library's and GTK's complaints on standard error fail every test.
    void TearDown() override {
        if (program) expectNoComplaint(program->err());
    }

    static void expectNoComplaint(const std::string& err) {
        for (const char* complaint : {"assertion failed", "-CRITICAL **"})
            EXPECT_EQ(err.find(complaint), std::string::npos) << err;
    }

    void expectNoAssertion() { expectNoComplaint(program->err()); }

    XSession x;
    // Variables that open gives the program besides its own.
    std::vector<std::pair<std::string, std::string>> extraEnv;
    testsupport::TempDir dir;
    std::string exe;
    std::unique_ptr<WindowProgram> program;
};

}  // namespace windowtest
