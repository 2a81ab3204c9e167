// Runs the built tolvo executable for black-box tests and captures what it does.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace testsupport {

struct ProgramRun {
    int exitCode = -1;     // the process exit code; -1 when it did not exit normally
    int signal = 0;        // the signal that ended it, 0 when it exited
    std::string out;       // everything written to standard output
    std::string err;       // everything written to standard error
    long peakResidentKib = 0;  // the largest resident set the process had, in KiB
};

struct ProgramOptions {
    std::string input;                                        // fed to standard input, then closed
    std::vector<std::pair<std::string, std::string>> env;     // set (or, with an empty value, replaced) on top of ours
    std::vector<std::string> unsetEnv;                        // removed from the environment
    std::string workDir;                                      // empty: the test's own directory
    int timeoutSeconds = 60;                                  // killed after this long (signal is then SIGKILL)
    unsigned long long addressSpaceLimit = 0;                 // bytes of address space the run may use; 0: no limit
    int userId = -1;  // >= 0: the run drops to this user (its group the same number, no others); needs root
};

// The path of the tolvo executable under test.
std::string programPath();

// True when the executable under test is built with AddressSanitizer, whose shadow memory needs far more
// address space than any memory limit a test would set.
bool programIsSanitized();

// Runs tolvo with the arguments (not counting argv[0]) and waits for it.
// TOLVO_DEVICES defaults to "virtual" so runs never touch a real drive; DISPLAY and WAYLAND_DISPLAY are removed
// (unless options.env sets them), so that the default mode is console mode.
ProgramRun runProgram(const std::vector<std::string>& args, const ProgramOptions& options = {});

}  // namespace testsupport
