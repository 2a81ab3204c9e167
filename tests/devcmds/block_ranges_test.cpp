// Block addresses and counts of the read and write built-ins and their series: values that do not fit the
// 32-bit address or the 16-bit count field are refused before anything is sent, never cut; and a series of
// commands ends at a user break between two commands.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "devcmds_fixture.h"
#include "device/intf.h"
#include "interp/zarn.h"
#include "platform/vdrive/virtual_drive.h"
#include "state/shell_state.h"

namespace devcmdstest {
namespace {

class BlockRangeTest : public TransferTest {
protected:
    static std::string quoted(const std::string& path) { return "\"" + path + "\""; }
    static unsigned lbaOf(const unsigned char* c) {
        return static_cast<unsigned>(c[2]) << 24 | c[3] << 16 | c[4] << 8 | c[5];
    }
    // Runs the statement; returns what it wrote to standard output (the interface errors), display aside.
    std::string stdoutOf(const std::string& statement) {
        return standardOutputOf([&] { evaluate(statement); });
    }
};

TEST_F(BlockRangeTest, AddressesAndCountsThatDoNotFitAreRefusedBeforeAnythingIsSent) {
    const std::string keep = dir.write("keep", std::string(3000, 'k'));
    const std::string five = dir.write("five.bin", std::string(5000, 'f'));
    struct Case {
        std::string statement;
        const char* typed;
    } cases[] = {
        {"fillwt(18, 0, 2048); write(4294967302, 1);", "4294967302"},
        {"read(4294967312, 1);", "4294967312"},
        {"read(\"-2147483649\", 1);", "-2147483649"},
        {"seek(4294967296);", "4294967296"},
        {"write(14, 65537);", "65537"},
        {"read(16, 65536);", "65536"},
        {"read(0 - 4294967295, 1);", "-4294967295"},
        {"reads(4294967296, 1);", "4294967296"},
        // A series must end at the last address: start + blocks - 1 < 2^32, a negative start taken as 2^32 + v.
        {"pktsize = 1; writes(4294967295, 3);", "3"},
        {"reads(-1, 2);", "2"},
        {"tagwrite(4294967294, 4, 1);", "4"},
        {"tagread(-3, 4, 1);", "4"},
        {"tagwrite(4294967296, 1);", "4294967296"},
        {"search(0, \"zz\", -1, 4294967297);", "4294967297"},
        {"search(4294967297, \"zz\");", "4294967297"},
        {"filewrite(" + quoted(five) + ", 4294967305);", "4294967305"},
        {"filewrite(" + quoted(five) + ", 4294967295);", "4294967295"},  // its one full packet has 32 blocks
        {"fileread(" + quoted(keep) + ", 4294967296, 10);", "4294967296"},
        {"fileread(" + quoted(keep) + ", 1, 9223372036854775807);", "9223372036854775807"},
        {"fileread(" + quoted(keep) + ", -2, 4097);", "4097"},
        // The count of one command of a series: the packet, or the blocks that remain when fewer.
        {"blksize = 8; tagread(0, 100000, 70000);", "70000"},
        {"blksize = 8; pktsize = 70000; writes(0, 65536);", "65536"},
        {"blksize = 8; pktsize = 65536; reads(0, 70000);", "65536"},
    };
    for (const Case& c : cases) {
        gBlockSize = 2048;
        gPacketSize = 32;
        std::memset(tap->cdb, 0xEE, 16);
        const std::size_t sent = cmdhistory.size();
        EXPECT_EQ(stdoutOf(c.statement), std::string(" Program Interface error - cdb value overflow: ") + c.typed + "\n")
            << c.statement;
        EXPECT_EQ(cmdhistory.size(), sent) << c.statement;
        EXPECT_EQ(tap->cdb[0], 0xEE) << c.statement;  // nothing started either
    }
    EXPECT_EQ(dir.read("keep"), std::string(3000, 'k'));
}

TEST_F(BlockRangeTest, AddressesAtTheEndsOfTheirFieldAreSentAsTheyStand) {
    struct Case {
        const char* statement;
        std::vector<std::string> sent;
    } cases[] = {
        {"read(-1, 0);", {"28 4294967295 0"}},
        {"read(\"-2147483648\", 0);", {"28 2147483648 0"}},
        {"read(4294967295, 0);", {"28 4294967295 0"}},
        {"reads(-1, 1);", {"28 4294967295 1"}},
        {"pktsize = 2; reads(4294967293, 3);", {"28 4294967293 2", "28 4294967295 1"}},
        {"search(4294967295, \"zz\", -1, 4294967296);", {"28 4294967295 1"}},
        // An end not above the start, taken as unsigned, reads nothing.
        {"search(2147483648, \"zz\");", {}},
        {"search(-1, \"zz\");", {}},
    };
    for (const Case& c : cases) {
        gPacketSize = 32;
        cmdhistory.clear();
        EXPECT_EQ(stdoutOf(c.statement), "") << c.statement;
        EXPECT_EQ(commandsSent(), c.sent) << c.statement;
    }
    EXPECT_EQ(stdoutOf("print(seek(4294967295), seek(-1));"), "");
    EXPECT_EQ(cdbBytes(), (std::vector<int>{0x2B, 0, 0xff, 0xff, 0xff, 0xff, 0, 0, 0, 0}));
}

// A packet of a file transfer is held to what one command's count holds, whatever the block size leaves room for.
TEST_F(BlockRangeTest, FileTransferPacketsStayWithinTheCountField) {
    gBlockSize = 2;
    gPacketSize = 100000;
    const std::string source = dir.write("packets.bin", std::string(300000, 'p'));
    run("filewrite(" + quoted(source) + ", 0);");
    EXPECT_EQ(tap->cdb[0], 0x2A);
    EXPECT_EQ((tap->cdb[7] << 8) | tap->cdb[8], 65535);
    run("fileread(" + quoted(dir.file("packets.copy")) + ", 0, 300000);");
    EXPECT_EQ(tap->cdb[0], 0x28);
    EXPECT_EQ((tap->cdb[7] << 8) | tap->cdb[8], 65535);
}

// The break poll answers once the last command built reaches the block `breakAt`.
unsigned breakAt = 0;
bool breakAtBlock() {
    const unsigned char* c = tap->cdb;
    return (c[0] == 0x28 || c[0] == 0x2A) &&
           (static_cast<unsigned>(c[2]) << 24 | c[3] << 16 | c[4] << 8 | c[5]) >= breakAt;
}

TEST_F(BlockRangeTest, ASeriesEndsAtAUserBreakBetweenTwoCommands) {
    const std::string source = dir.write("series.bin", std::string(5 * 4096, 's'));
    const std::string copy = dir.write("series.copy", "old");
    struct Case {
        std::string statement;
        std::vector<std::string> sent;  // for the file transfers: the last command started
    } cases[] = {
        {"search(0, \"zz\", -1, 2147483647);", {"28 0 1", "28 1 1", "28 2 1"}},
        {"pktsize = 1; reads(0, 400);", {"28 0 1", "28 1 1", "28 2 1"}},
        {"pktsize = 1; writes(0, 400);", {"2a 0 1", "2a 1 1", "2a 2 1"}},
        {"tagwrite(0, 1000, 1);", {"2a 0 1", "2a 1 1", "2a 2 1"}},
        {"tagread(0, 1000, 1);", {"28 0 1", "28 1 1", "28 2 1"}},
        {"pktsize = 2; filewrite(" + quoted(source) + ", 0);", {"2a 2 2"}},
        {"fileread(" + quoted(copy) + ", 0, 20000000);", {}},
    };
    breakAt = 2;
    for (const Case& c : cases) {
        gPacketSize = 32;
        cmdhistory.clear();
        std::memset(tap->cdb, 0, 16);
        interp::userBreakHook = breakAtBlock;
        const std::string shown = run(c.statement + " print(\"not reached\");");
        interp::userBreakHook = nullptr;
        EXPECT_EQ(shown, "User Break: line 1\n") << c.statement;
        if (c.statement.find("file") == std::string::npos) {
            EXPECT_EQ(commandsSent(), c.sent) << c.statement;  // no closing SYNCHRONIZE CACHE either
        } else if (c.statement.find("filewrite") != std::string::npos) {
            const unsigned char* cdb = tap->cdb;
            EXPECT_EQ(lbaOf(cdb), 2u) << c.statement;
            EXPECT_TRUE(commandsSent().empty()) << c.statement;
        }
    }
    // fileread stops after the packet it finished: the file holds the packets read, none other was started.
    EXPECT_EQ(lbaOf(tap->cdb), 128u);
    EXPECT_EQ(dir.read("series.copy").size(), 2u * 128 * 2048);
    // The device answers the next command at once: no request was left behind.
    EXPECT_EQ(run("print(tur());"), "0");
}

// The device layer's own poll takes a break while a request waits and gives the request up; the series then ends
// too instead of going on with the next command, as a user break and without a drive error's report.
TEST_F(BlockRangeTest, ABreakThatGivesUpARequestEndsTheSeries) {
    useDevices("virtual", 'b');
    tap->enwrite = true;  // the ASPI back-end's guard of device 0,0
    const std::string source = dir.write("held.bin", std::string(3 * 4096, 'h'));
    struct Case {
        int opcode;
        long long heldLba;  // the request the drive never answers
        std::string statement;
        std::vector<std::string> sent;
    } cases[] = {
        {0x28, 1, "search(0, \"zz\", -1, 100);", {"28 0 1", "28 1 1"}},
        {0x2A, 1, "tagwrite(0, 3, 1);", {"2a 0 1", "2a 1 1"}},
        {0x2A, 2, "pktsize = 2; filewrite(" + quoted(source) + ", 0);", {}},  // its packets enter no history
    };
    for (const Case& c : cases) {
        platform::vdrive::Fault unanswered;
        unanswered.kind = platform::vdrive::Fault::Kind::Timeout;
        unanswered.opcode = static_cast<std::uint8_t>(c.opcode);
        unanswered.firstLba = unanswered.lastLba = c.heldLba;
        platform::virtualDrive(0)->addFault(unanswered);
        cmdhistory.clear();
        device::userBreakHook = [] { return true; };
        const std::string shown = run(c.statement + " print(\"not reached\");");
        device::userBreakHook = nullptr;
        EXPECT_EQ(shown, "User Break: line 1\n") << c.statement;
        EXPECT_EQ(commandsSent(), c.sent) << c.statement;
        platform::virtualDrive(0)->clearFaults();
    }
    EXPECT_EQ(lbaOf(tap->cdb), 2u);  // filewrite's second packet, the one given up
    useDevices("virtual");
}

}  // namespace
}  // namespace devcmdstest
