// A request that fails before a status, as the program's user sees it: the back-end's failure status, the
// command's history entries, and one line on standard error that says why.
#include <gtest/gtest.h>

#include <string>

#include "support/program.h"
#include "support/temp_dir.h"

namespace {

// READ(10) of 2 blocks into 2048 bytes: the drive would send more than the host asked for, which a host adapter
// fails as an overrun.
TEST(TransportFailure, AnOverrunEndsWithTheFailureStatusAndSaysWhy) {
    struct Case {
        const char* option;
        const char* status;
        const char* cause;
    };
    const Case cases[] = {
        {"-cq", "255", "Device command 28h: the host adapter failed the request before a status (the data phase "
                       "did not match)\n"},
        {"-acq", "130", "Device command 28h: host adapter status 0x12: the host adapter failed the request before a "
                        "status (the data phase did not match)\n"},
    };
    testsupport::TempDir dir;
    dir.write("cmds",
              "short : 0x28, 0, 0, 0, 0, 0x10, 0, 0, 2, 0 : r 2048\n"
              "fits : 0x28, 0, 0, 0, 0, 0x10, 0, 0, 1, 0 : r 2048\n");
    for (const Case& c : cases) {
        testsupport::ProgramOptions options;
        options.workDir = dir.path();
        options.env = {{"TOLVO_DEVICES", "virtual:cdrom"}};
        options.input = "autoshow = 1\nloadcmds(\"cmds\")\nshort\nfits\n";
        const auto run = testsupport::runProgram({c.option}, options);
        EXPECT_EQ(run.exitCode, 0) << c.option;
        EXPECT_NE(run.out.find(" ? short\nNo sense data\n" + std::string(c.status) + "\n ? fits\n0\n"), std::string::npos)
            << c.option << ": " << run.out;
        EXPECT_EQ(run.err, c.cause) << c.option;
    }
}

}  // namespace
