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
inline void choose(WindowProgram& program, const std::string& menu, int down) {
    program.keys("alt+" + menu);
    pause(300);
    for (int k = 0; k < down; ++k) program.keys("Down");
    pause(200);
    program.keys("Return");
}

// Answers a GTK file dialog with a whole path, once it has come up (a loaded machine is slow to show it).
inline void answerFileDialog(WindowProgram& program, const std::string& path, bool open) {
    program.waitForOtherWindow();
    pause(1500);
    program.keys(open ? "ctrl+l" : "ctrl+a");
    pause(300);
    program.type(path);
    pause(300);
    program.keys("Return");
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

    // Starts the program in the X server and waits for its window.
    void open(const std::string& devices = "virtual") {
        program = std::make_unique<WindowProgram>(
            x, exe, dir.path(),
            std::vector<std::pair<std::string, std::string>>{
                {"TOLVO_DEVICES", devices},
                {"ZPATH", dir.file("scripts")},
                {"LSAN_OPTIONS", "suppressions=" TOLVO_LSAN_SUPPRESSIONS ":print_suppressions=0"}});
        ASSERT_TRUE(program->waitForWindow()) << program->err();
    }

    void expectNoAssertion() {
        EXPECT_EQ(program->err().find("assertion failed"), std::string::npos) << program->err();
    }

    XSession x;
    testsupport::TempDir dir;
    std::string exe;
    std::unique_ptr<WindowProgram> program;
};

}  // namespace windowtest
