// Black-box checks of the built program's simplest paths.
#include <gtest/gtest.h>

#include "support/program.h"

using testsupport::runProgram;

TEST(ProgramVersion, PrintsRevisionAndBuildDate) {
    auto run = runProgram({"-v"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out.rfind("Version 2.52  --  ", 0), 0u) << run.out;
}
