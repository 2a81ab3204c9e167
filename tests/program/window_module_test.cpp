// The window module: runs that show no window load no window library, and a program whose module is missing says
// why once and goes on as with no display.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/program.h"
#include "support/temp_dir.h"

namespace {

using testsupport::ProgramOptions;
using testsupport::ProgramRun;
using testsupport::runProgram;

// LD_DEBUG=files has the dynamic loader name every object it loads on standard error.
TEST(WindowModule, RunsWithoutWindowsLoadNoWindowLibrary) {
    ProgramOptions options;
    options.env = {{"LD_DEBUG", "files"}};
    options.input = "println(3);\nquit\n";
    for (const auto& args : {std::vector<std::string>{"-e", "println(okdlg(\"x\"));"}, {"-cq"}, {"-q"}}) {
        ProgramRun run = runProgram(args, options);
        EXPECT_EQ(run.exitCode, 0) << args[0] << run.out;
        EXPECT_NE(run.err.find("file=libstdc++"), std::string::npos) << args[0] << ": no loader trace";
        for (const char* library : {"libtolvo_windows", "libwx_", "libgtk"})
            EXPECT_EQ(run.err.find(library), std::string::npos) << args[0] << " loaded " << library;
    }
}

TEST(WindowModule, WithoutItWindowModeFallsBackAndDialogsAnswerAtOnce) {
    testsupport::TempDir dir;
    const std::string exe = dir.file("tolvo");
    std::filesystem::copy_file(testsupport::programPath(), exe);
    ProgramOptions options;
    options.env = {{"DISPLAY", ":97"}};  // named but never opened: the module is looked for first
    options.input = "println(2);\nquit\n";
    setenv("TOLVO_EXE_OVERRIDE", exe.c_str(), 1);
    ProgramRun window = runProgram({"-q"}, options);
    ProgramRun statement = runProgram({"-e", "println(okdlg(\"a\"), yesnodlg(\"b\"), getbufcursor());"}, options);
    unsetenv("TOLVO_EXE_OVERRIDE");

    const std::string missing = "Cannot load the window module: " + dir.file("libtolvo_windows.so") +
                                ": cannot open shared object file: No such file or directory\n";
    EXPECT_EQ(window.exitCode, 0);
    EXPECT_EQ(window.err, missing + "No window system: running in console mode (-c)\n");
    EXPECT_NE(window.out.find(" ? println(2);\n2\n"), std::string::npos) << window.out;
    EXPECT_EQ(statement.out, "100\n");
    EXPECT_EQ(statement.err, missing +
                                 "No window system: the message box answers 1\n"
                                 "No window system: the message box answers 0\n");
}

}  // namespace
