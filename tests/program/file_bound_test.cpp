// The bound of whole-file reads as a script meets it: a regular file larger than the bound is refused from its
// size, before any of it is read, by every reader that takes a whole file.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "support/program.h"
#include "support/temp_dir.h"

namespace {

// The most bytes a whole-file read takes in is 256 MiB.
constexpr off_t kPastTheBound = (off_t{256} << 20) + 1;

TEST(FileBound, ARegularFileLargerThanTheBoundIsRefusedFromItsSize) {
    testsupport::TempDir dir;
    // Sparse: it takes no room on the disk, and reading it would take 256 MiB of memory and far longer than this
    // test runs.
    const std::string big = dir.write("big.zs", "println(\"read\");\n");
    ASSERT_EQ(::truncate(big.c_str(), kPastTheBound), 0);
    const std::string quoted = "\"" + big + "\"";
    // A run's error ends it; an interface error ends only the statement.
    const struct {
        std::string statement;
        std::string out;
    } cases[] = {
        {"print(getfile(" + quoted + "));", "\nVariable error: File too large\n"},
        {"print(hexloadrd(" + quoted + "));", "File too large: " + big + "\n0"},
        {"loadcmds(" + quoted + ");", " Program Interface error - File too large: " + big + "\n"},
        {"call(" + quoted + "); println(\"after\");", "\nFile too large in " + big + ", line 1\nafter\n"},
    };
    for (const auto& c : cases) {
        const testsupport::ProgramRun run = testsupport::runProgram({"-e", c.statement});
        EXPECT_EQ(run.out, c.out) << c.statement;
        EXPECT_EQ(run.exitCode, 0) << c.statement;
    }
    const testsupport::ProgramRun script = testsupport::runProgram({"-f", big});
    EXPECT_EQ(script.out, "\nFile too large in " + big + ", line 1\n");
    testsupport::ProgramOptions console;
    console.input = "loadhistory(" + quoted + ")\n";
    const testsupport::ProgramRun history = testsupport::runProgram({"-cq"}, console);
    EXPECT_EQ(history.out, " ? " + console.input + "\aFile too large: " + big + " \n0\n ?  Quitting...\n");
}

}  // namespace
