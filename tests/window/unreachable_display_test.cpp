// A display that is named but cannot be opened: the window library is loaded and fails to start, and the program
// goes on as with no display instead of ending in the window library.
#include <gtest/gtest.h>

#include <string>

#include "support/program.h"

namespace {

TEST(UnreachableDisplay, WindowModeFallsBackAndDialogsAnswerAtOnce) {
    testsupport::ProgramOptions options;
    options.env = {{"DISPLAY", ":65000"},  // no server has this number
                   {"LSAN_OPTIONS", "suppressions=" TOLVO_LSAN_SUPPRESSIONS ":print_suppressions=0"}};
    options.input = "println(2);\nquit\n";
    testsupport::ProgramRun window = testsupport::runProgram({"-q"}, options);
    EXPECT_EQ(window.exitCode, 0) << window.err;
    EXPECT_NE(window.out.find(" ? println(2);\n2\n"), std::string::npos) << window.out;
    EXPECT_NE(window.err.find("No window system: running in console mode (-c)\n"), std::string::npos) << window.err;

    testsupport::ProgramRun statement =
        testsupport::runProgram({"-e", "exit(okdlg(\"a\") + yesnodlg(\"b\") + 6);"}, options);
    EXPECT_EQ(statement.exitCode, 7) << statement.err;
    EXPECT_NE(statement.err.find("No window system: the message box answers 1\n"
                                 "No window system: the message box answers 0\n"),
              std::string::npos)
        << statement.err;
}

}  // namespace
