// Test fixture of the device built-ins: buffers, a virtual drive behind the pass-through back-end, one interpreter
// with the general and the device tables registered, and captured display output.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devcmds/devcmds.h"
#include "platform/vdrive/virtual_drive.h"
#include "support/temp_dir.h"

namespace devcmdstest {

inline constexpr int kBufferSize = 1 << 20;

// Everything display wrote since the fixture's set-up (or the last clearOutput).
std::string& captured();

// The one interpreter: the general built-ins, a row `usercmd(name, args)` that runs exeCmdList as the console
// does with a typed line, then tolvopers, vars and cons, in start-up's order.
Zarn& interpreter();

class DevcmdsTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Makes the device set the list names (TOLVO_DEVICES form), creates the back-end (preference 'b': ASPI first)
    // and selects the first unit, as start-up does.
    void useDevices(const std::string& list, int preference = 0);

    // Runs the text as statements through Zarn::evaluate; returns what display wrote meanwhile.
    std::string run(const std::string& text);
    // The same, returning the run's value.
    Variant evaluate(const std::string& text);

    // Writes a command-list file into the temporary folder and makes it cmdfile.
    std::string commandFile(const std::string& text, const std::string& name = "commandset");

    static void addSenseFault(int opcode, int key, int asc, int ascq, int times = -1);
    static void addTransportFault(int opcode, int times = -1);

    // The CDB bytes the back-end holds for the last command, as many as its CDB length.
    static std::vector<int> cdbBytes();
    // Each command of the history as "opcode lba blocks" (WRITE/READ(10)) or "opcode".
    static std::vector<std::string> commandsSent();

    testsupport::TempDir dir;
};

// The fixture of the transfer suites: each case must leave both buffers' data pointers at their base, and the
// settings a case may change (scripting, the packet and the block size) are put back.
class TransferTest : public DevcmdsTest {
protected:
    void TearDown() override;

    // A sense fault for the operation code on the blocks firstLba to lastLba (-1: no end).
    static void failBlocks(int opcode, long long firstLba, int key, int asc, long long lastLba = -1);
};

// Runs `body` with standard output captured; returns what it wrote there.
template <class Body>
std::string standardOutputOf(Body body) {
    testing::internal::CaptureStdout();
    try {
        body();
    } catch (...) {
        testing::internal::GetCapturedStdout();
        throw;
    }
    return testing::internal::GetCapturedStdout();
}

}  // namespace devcmdstest
