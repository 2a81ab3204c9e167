// The fixture of the window tests: a private X server, a data directory holding a copy of the executable with
// its commandset and scripts folder, and the program started in that server.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/program.h"
#include "support/temp_dir.h"
#include "x_session.h"

namespace windowtest {

inline void pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Opens a menu by its mnemonic, moves down to an item and chooses it (the first item is highlighted on opening).
// The keys go in one run: the toolkit hands each key to the menu once the one before has opened it.
inline void choose(WindowProgram& program, const std::string& menu, int down) {
    std::string keys = "alt+" + menu;
    for (int k = 0; k < down; ++k) keys += " Down";
    program.keys(keys + " Return");
}

// Answers a GTK file dialog with a whole path once it has come up, and waits until it has closed. The dialog
// completes a typed path as it comes, and a Return that meets the completion is taken by it: Return is pressed
// again while the dialog is still open and active (a Return after it has closed would go to the window below).
inline void answerFileDialog(WindowProgram& program, const std::string& path, bool open) {
    const std::string dialog = program.waitForFileDialog();
    ASSERT_FALSE(dialog.empty()) << "no file dialog came up";
    program.keys(open ? "ctrl+l" : "ctrl+a");
    program.type(path);
    for (int attempt = 0; attempt < 20 && !program.waitWhileActive(dialog, 0); ++attempt) {
        program.keys("Return");
        if (program.waitWhileActive(dialog, 1)) return;
    }
    if (program.waitWhileActive(dialog, 0)) return;
    ADD_FAILURE() << "the file dialog did not take " << path;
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
        program = std::make_unique<WindowProgram>(
            x, exe, dir.path(),
            std::vector<std::pair<std::string, std::string>>{
                {"TOLVO_DEVICES", devices},
                {"ZPATH", dir.file("scripts")},
                {"LSAN_OPTIONS", "suppressions=" TOLVO_LSAN_SUPPRESSIONS ":print_suppressions=0"}},
            terminal);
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
    testsupport::TempDir dir;
    std::string exe;
    std::unique_ptr<WindowProgram> program;
};

}  // namespace windowtest
