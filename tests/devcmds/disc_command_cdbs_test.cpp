// The CDBs and data lengths the optical, mode page, capacity and drive buffer built-ins send, read back through
// the script variable lastcdb, and the calls they refuse without sending.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devcmds_fixture.h"
#include "state/shell_state.h"

namespace devcmdstest {
namespace {

using DiscCdbTest = DevcmdsTest;

// Reads the script variable lastcdb back as ints, one per list entry and in order. With no list it
// returns an empty vector, which no expected CDB below equals.
std::vector<int> lastCdbList() {
    std::vector<int> bytes;
    ListVar* list = lastcdb.list();
    for (int i = 0; list != nullptr && i < list->count; ++i) bytes.push_back(list->addrs(unsigned(i))->toInt32());
    return bytes;
}

// Pads the given leading bytes with zeros up to length, so cdb({0x5B, 0, 2}, 10) is 0x5B, 0, 2 and
// seven zeros. The comparison in the test therefore also checks the CDB's size, which is 10 or 12
// here.
std::vector<int> cdb(std::initializer_list<int> head, int length) {
    std::vector<int> bytes(head);
    bytes.resize(std::size_t(length), 0);
    return bytes;
}

// One call of the first test: the script text to run, the full CDB expected in lastcdb afterwards,
// and the data length the tap must see.
struct CdbCase {
    const char* call;
    std::vector<int> cdb;
    int transfer;  // the data length asked of the interface (after rounding up to even)
};

// Each call runs on its own and leaves its CDB in lastcdb and its data length in
// tap->transferLength. The table fixes how arguments are packed. For example, rti(1000, 0) puts
// 1000 = 0x03E8 in bytes 4 and 5, and readcd(-150, 0) sends -150 as the 32-bit 0xFFFFFF6A.
// getconfig(7, 65793) keeps 7 & 3 = 3 and the low 16 bits 257 = 0x0101. msns(63, 6) gives 0x80 |
// 0x3F = 0xBF, from 6 & 3 = 2 moved to the top two bits.
TEST_F(DiscCdbTest, EveryCallSendsItsCdbAndLength) {
    // wrdrivebuf(0, 2048) asks 2048 + 4 = 2052 = 0x0804 bytes because the header goes out with the
    // data, and rddrivebuf(0, 4, 11) likewise asks 4 + 4 = 8. A transfer of 0 is expected for
    // playcd, closetrack, blank, setra and sp, and for readcd with a count of 0.
    const CdbCase cases[] = {
        // The READ TOC family: selector = format + 16 for MSF; byte 6 from the argument for formats 0 and 2.
        {"rdtoc(2)", cdb({0x43, 0, 0, 0, 0, 0, 2, 0xFF, 0xFE}, 10), 32766},
        {"rdtoc_msf()", cdb({0x43, 2, 0, 0, 0, 0, 0, 0xFF, 0xFE}, 10), 32766},
        {"rdses()", cdb({0x43, 0, 1, 0, 0, 0, 0, 0xFF, 0xFE}, 10), 32766},
        {"rdses_msf()", cdb({0x43, 2, 1, 0, 0, 0, 0, 0xFF, 0xFE}, 10), 32766},
        {"rdftoc(1)", cdb({0x43, 2, 2, 0, 0, 0, 1, 0xFF, 0xFE}, 10), 32766},
        {"rdftoc_msf(258)", cdb({0x43, 2, 2, 0, 0, 0, 2, 0xFF, 0xFE}, 10), 32766},
        {"rdpma()", cdb({0x43, 2, 3, 0, 0, 0, 0, 0xFF, 0xFE}, 10), 32766},
        {"rdpma_msf()", cdb({0x43, 2, 3, 0, 0, 0, 0, 0xFF, 0xFE}, 10), 32766},
        {"rdatip()", cdb({0x43, 2, 4, 0, 0, 0, 0, 0xFF, 0xFE}, 10), 32766},
        {"rdatip_msf()", cdb({0x43, 2, 4, 0, 0, 0, 0, 0xFF, 0xFE}, 10), 32766},
        {"rdtext(3)", cdb({0x43, 0, 4, 0, 0, 0, 0, 0xFF, 0xFE}, 10), 32766},
        {"rdtext_msf(3)", cdb({0x43, 2, 4, 0, 0, 0, 0, 0xFF, 0xFE}, 10), 32766},
        {"rdtpa(1, 9)", cdb({0x43, 0, 2, 0, 0, 0, 1, 0xFF, 0xFE}, 10), 32766},
        {"rdtpa_msf(1)", cdb({0x43, 0, 3, 0, 0, 0, 0, 0xFF, 0xFE}, 10), 32766},
        // READ SUB-CHANNEL: format 1, track 1, no MSF and SubQ by default; the track goes out for format 3 only.
        {"rdsubchan()", cdb({0x42, 0, 0x40, 1, 0, 0, 0, 0xFF, 0xFE}, 10), 32766},
        {"rdsubchan(3, 5)", cdb({0x42, 0, 0x40, 3, 0, 0, 5, 0xFF, 0xFE}, 10), 32766},
        {"rdsubchan(1, 5, 1, 0)", cdb({0x42, 2, 0, 1, 0, 0, 0, 0xFF, 0xFE}, 10), 32766},
        {"rdsubchan(2)", cdb({0x42, 0, 0x40, 2, 0, 0, 0, 0xFF, 0xFE}, 10), 32766},
        // READ CD: sector type in byte 1, flags in byte 9, sub-channel in byte 10; the length from the block size.
        {"readcd(0)", cdb({0xBE, 0, 0, 0, 0, 0, 0, 0, 1, 0x10}, 12), 2352},
        {"readcd(0, 1, 2)", cdb({0xBE, 0x08, 0, 0, 0, 0, 0, 0, 1, 0x10}, 12), 2048},
        {"readcd(100, 2, 2, 0xF8, 1)", cdb({0xBE, 0x08, 0, 0, 0, 100, 0, 0, 2, 0xF8, 1}, 12), 2 * 2472},
        {"readcd(0, 1, 1, 0x10, 2)", cdb({0xBE, 0x04, 0, 0, 0, 0, 0, 0, 1, 0x10, 2}, 12), 2368},
        {"readcd(0, 1, 1, 0x12, 4)", cdb({0xBE, 0x04, 0, 0, 0, 0, 0, 0, 1, 0x12, 4}, 12), 2352 + 294 + 96},
        {"readcd(0, 3, 5)", cdb({0xBE, 0x14, 0, 0, 0, 0, 0, 0, 3, 0x10}, 12), 3 * 2328},
        {"readcd(-150, 0)", cdb({0xBE, 0, 0xFF, 0xFF, 0xFF, 0x6A, 0, 0, 0, 0x10}, 12), 0},
        {"readcd(4294967295, 2, 2, 255 - 0x80 - 6)", cdb({0xBE, 0x08, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 2, 0x79}, 12),
         2 * (2048 + 8 + 4)},
        {"readcd_msf(0, 2, 0, 0, 3)", cdb({0xB9, 0, 0, 0, 2, 0, 0, 3, 1, 0x10}, 12), 76 * 2352},
        {"readcd_msf(0, 2, 0, 0, 3, 0, 2)", cdb({0xB9, 0x08, 0, 0, 2, 0, 0, 3, 0, 0x10}, 12), 75 * 2048},
        {"readcd_msf(1, 0, 0, 1, 0, 1, 3, 0x10, 2)", cdb({0xB9, 0x0C, 0, 1, 0, 0, 1, 0, 1, 0x10, 2}, 12), 2336 + 16},
        // Audio play.
        {"playcd(100, 75)", cdb({0x45, 0, 0, 0, 0, 100, 0, 0, 75}, 10), 0},
        {"playcd(-150, 65535)", cdb({0x45, 0, 0xFF, 0xFF, 0xFF, 0x6A, 0, 0xFF, 0xFF}, 10), 0},
        {"playcd_msf(0, 2, 0, 5, 0, 0)", cdb({0x47, 0, 0, 0, 2, 0, 5, 0, 0}, 10), 0},
        // Track and disc information.
        {"rti(1)", cdb({0x52, 1, 0, 0, 0, 1, 0, 0xFF, 0xFE}, 10), 65534},
        {"rti(1000, 0)", cdb({0x52, 0, 0, 0, 0x03, 0xE8, 0, 0xFF, 0xFE}, 10), 65534},
        {"rti(2, 2)", cdb({0x52, 1, 0, 0, 0, 2, 0, 0xFF, 0xFE}, 10), 65534},
        {"rdi()", cdb({0x51, 0, 0, 0, 0, 0, 0, 0xFF, 0xFE}, 10), 65534},
        // Recording.
        {"closetrack(1)", cdb({0x5B, 0, 1, 0, 0, 1}, 10), 0},
        {"closetrack(65535)", cdb({0x5B, 0, 1, 0, 0xFF, 0xFF}, 10), 0},
        {"reservetrack(4294967295)", cdb({0x53, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}, 10), 0},
        {"blank(7, 4294967295)", cdb({0xA1, 0x07, 0xFF, 0xFF, 0xFF, 0xFF}, 12), 0},
        {"closesession()", cdb({0x5B, 0, 2}, 10), 0},
        {"reservetrack(1000)", cdb({0x53, 0, 0, 0, 0, 0, 0, 0x03, 0xE8}, 10), 0},
        {"blank(1)", cdb({0xA1, 0x01}, 12), 0},
        {"blank(1, 0, 1)", cdb({0xA1, 0x11}, 12), 0},
        {"erase(1, 300)", cdb({0xA1, 0x01, 0, 0, 0x01, 0x2C}, 12), 0},
        // READ DISC STRUCTURE: what follows the format depends on it.
        {"rdstruct()", cdb({0xAD, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFE}, 12), 65534},
        {"rdstruct(0, 1)", cdb({0xAD, 0, 0, 0, 0, 0, 1, 0, 0xFF, 0xFE}, 12), 65534},
        {"rdstruct(0x10, 1)", cdb({0xAD, 0, 0, 0, 0, 0, 1, 0x10, 0xFF, 0xFE}, 12), 65534},
        {"rdstruct(2, 7)", cdb({0xAD, 0, 0, 0, 0, 0, 0, 2, 0xFF, 0xFE, 0xC0}, 12), 65534},
        {"rdstruct(5, 4660)", cdb({0xAD, 0, 0, 0, 0x12, 0x34, 0, 5, 0xFF, 0xFE}, 12), 65534},
        {"rdstruct(7, 0, 2)", cdb({0xAD, 0, 0, 0, 0, 0, 0, 7, 0xFF, 0xFE, 0x80}, 12), 65534},
        {"rdstruct(7, 5, 2)", cdb({0xAD, 0, 0, 0, 0, 5, 0, 7, 0xFF, 0xFE}, 12), 65534},
        {"rdstruct(0xC0, 1)", cdb({0xAD, 0, 0, 0, 0, 0, 0, 0xC0, 0xFF, 0xFE}, 12), 65534},
        // GET CONFIGURATION: the request type's low two bits as given, the starting feature in bytes 2-3.
        {"getconfig()", cdb({0x46, 0, 0, 0, 0, 0, 0, 0x10, 0}, 10), 4096},
        {"getconfig(2, 30)", cdb({0x46, 2, 0, 30, 0, 0, 0, 0x10, 0}, 10), 4096},
        {"getconfig(7, 65536 + 257)", cdb({0x46, 3, 1, 1, 0, 0, 0, 0x10, 0}, 10), 4096},
        // Mode pages, capacities, read-ahead and speed.
        {"msns(0x2A)", cdb({0x5A, 0, 0x2A, 0, 0, 0, 0, 0xFF, 0xFF}, 10), 65536},
        {"msns(0x2A, 1)", cdb({0x5A, 0, 0x6A, 0, 0, 0, 0, 0xFF, 0xFF}, 10), 65536},
        {"msns(-1)", cdb({0x5A, 0, 0x3F, 0, 0, 0, 0, 0xFF, 0xFF}, 10), 65536},
        {"msns(63, 6)", cdb({0x5A, 0, 0xBF, 0, 0, 0, 0, 0xFF, 0xFF}, 10), 65536},
        {"msel(28, 1)", cdb({0x55, 0x11, 0, 0, 0, 0, 0, 0, 28}, 10), 28},
        {"msel(300)", cdb({0x55, 0x10, 0, 0, 0, 0, 0, 0x01, 0x2C}, 10), 300},
        {"rdfmtcap()", cdb({0x23, 0, 0, 0, 0, 0, 0, 0, 8}, 10), 8},
        {"rdbufcap()", cdb({0x5C, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF}, 10), 65534},
        {"rdbufcap(1)", cdb({0x5C, 1, 0, 0, 0, 0, 0, 0xFF, 0xFF}, 10), 65534},
        {"setra(1000, 2000)", cdb({0xA7, 0, 0, 0, 0x03, 0xE8, 0, 0, 0x07, 0xD0}, 12), 0},
        {"sp(8)", cdb({0xBB, 0, 0x05, 0x83, 0x05, 0x83}, 12), 0},
        {"sp(8, 4)", cdb({0xBB, 0, 0x05, 0x83, 0x02, 0xC2}, 12), 0},
        {"sp(3)", cdb({0xBB, 0, 0x00, 0xB0, 0x00, 0xB0}, 12), 0},
        {"sp(40, 2)", cdb({0xBB, 0, 0x1B, 0x90, 0x01, 0x61}, 12), 0},
        // The drive's buffer: WRITE BUFFER sends the 4-byte header too; READ BUFFER adds it outside mode 2.
        {"wrdrivebuf(0, 2048)", cdb({0x3B, 0, 0, 0, 0, 0, 0, 0x08, 0x04}, 10), 2052},
        {"wrdrivebuf(65536, 16, 3)", cdb({0x3B, 1, 0, 1, 0, 0, 0, 0, 20}, 10), 20},
        {"rddrivebuf(0, 2048)", cdb({0x3C, 2, 0, 0, 0, 0, 0, 0x08, 0}, 10), 2048},
        {"rddrivebuf(0, 2048, 0)", cdb({0x3C, 0, 0, 0, 0, 0, 0, 0x08, 0x04}, 10), 2052},
        {"rddrivebuf(256, 2048, 2)", cdb({0x3C, 2, 0, 0, 1, 0, 0, 0x08, 0}, 10), 2048},
        {"rddrivebuf(0, 4, 11)", cdb({0x3C, 3, 0, 0, 0, 0, 0, 0, 8}, 10), 8},
    };
    // With autoshow at 0 nothing is displayed after a call, so any text on standard output would
    // come from an interface error.
    autoshow = 0;
    for (const CdbCase& c : cases) {
        // Only standard output is captured here; the display text that run returns is ignored.
        const std::string out = standardOutputOf([&] { run(std::string(c.call) + ";"); });
        EXPECT_EQ(out, "") << c.call;
        // lastcdb is compared in full, so a stray byte beyond the expected ones or a CDB of the
        // other size fails too.
        EXPECT_EQ(lastCdbList(), c.cdb) << c.call;
        EXPECT_EQ(tap->transferLength, c.transfer) << c.call;
    }
}

// Each refused call must stop the script with an interface error before anything is sent, leaving
// lastcdb as the sp(8) CDB set up at the start of the iteration.
TEST_F(DiscCdbTest, RefusedCallsSendNothing) {
    struct Refusal {
        const char* call;
        const char* shown;   // through display, before the refusal
        const char* error;   // the interface error on standard output
    };
    // Some refusals first display their own message, given in the shown column, before the
    // interface error. The overflow cases report the value as the script computed it, so 0 -
    // 2147483649 is reported as -2147483649 rather than as a wrapped 32-bit value.
    const Refusal cases[] = {
        {"rdstruct(0, 2)", "", "Layer parameter out of range"},
        {"rdstruct(0xFF, -1)", "", "Layer parameter out of range"},
        {"rdstruct(0x11)", "", "Invalid Format parameter"},
        {"rdstruct(0xFE)", "", "Invalid Format parameter"},
        {"rdstruct(256)", "", "Format parameter out of range"},
        {"rdstruct(-1)", "", "Format parameter out of range"},
        {"rdstruct(4294967296)", "", "Format parameter out of range"},
        {"readcd(0, 1, 7)", "Invalid sector type parameter in ReadCD\n", "READ CD: invalid block size parameters"},
        {"readcd(0, 1, 0, 0x16)", "Invalid subchannel parameter in ReadCD\n", "READ CD: invalid block size parameters"},
        {"readcd(0, 1, 0, 0x10, 3)", "Invalid subchannel parameter in ReadCD\n", "READ CD: invalid block size parameters"},
        {"readcd(0, -1)", "", "READ CD: negative data length -2352"},
        {"readcd_msf(0, 3, 0, 0, 2)", "", "READ CD MSF: the end lies before the start"},
        {"readcd_msf(0, 2, 0, 0, 2, 0, 6)", "Invalid sector type parameter in ReadCD\n",
         "READ CD: invalid block size parameters"},
        {"wrdrivebuf(0, -1)", "", "Negative drive buffer length"},
        {"rddrivebuf(0, -5, 0)", "", "Negative drive buffer length"},
        {"msel(-2)", "", "MODE SELECT: negative data length -2"},
        // A block address, a count or a byte that does not fit its field is refused as typed, never cut.
        {"readcd(4294967306)", "", "cdb value overflow: 4294967306"},
        {"readcd(0 - 2147483649)", "", "cdb value overflow: -2147483649"},
        {"readcd(0, 16777217)", "", "cdb value overflow: 16777217"},
        {"readcd(0, 1, 0, 0x110)", "", "cdb value overflow: 272"},
        {"readcd(0, 1, 4294967298)", "", "cdb value overflow: 4294967298"},
        {"readcd(0, 1, 0, 0x10, 4294967297)", "", "cdb value overflow: 4294967297"},
        {"readcd_msf(0, 2, 0, 0, 3, 0, 4294967298)", "", "cdb value overflow: 4294967298"},
        {"rdstruct(0, 4294967297)", "", "Layer parameter out of range"},
        {"readcd_msf(0, 2, 0, 256, 3)", "", "cdb value overflow: 256"},
        {"readcd_msf(0, -1, 0, 0, 3)", "", "cdb value overflow: -1"},
        {"playcd(4294967296, 1)", "", "cdb value overflow: 4294967296"},
        {"playcd(0, 65536)", "", "cdb value overflow: 65536"},
        {"playcd_msf(0, 2, 0, 5, 0, 256)", "", "cdb value overflow: 256"},
        {"rti(4294967297, 0)", "", "cdb value overflow: 4294967297"},
        {"closetrack(65537)", "", "cdb value overflow: 65537"},
        {"closetrack(-1)", "", "cdb value overflow: -1"},
        {"reservetrack(4294967297)", "", "cdb value overflow: 4294967297"},
        {"reservetrack(-1)", "", "cdb value overflow: -1"},
        {"blank(8)", "", "cdb value overflow: 8"},  // cut to three bits it would be a full blank
        {"erase(9, 300)", "", "cdb value overflow: 9"},
        {"blank(4294967297)", "", "cdb value overflow: 4294967297"},
        {"blank(1, 4294967296)", "", "cdb value overflow: 4294967296"},
        {"setra(4294967297, 0)", "", "cdb value overflow: 4294967297"},
        {"setra(0, 0 - 2147483649)", "", "cdb value overflow: -2147483649"},
        {"rdstruct(5, 4294967296)", "", "cdb value overflow: 4294967296"},
        {"rdstruct(6, 4294967296)", "", "cdb value overflow: 4294967296"},
        {"msel(65536)", "", "cdb value overflow: 65536"},
    };
    for (const Refusal& c : cases) {
        // A known CDB, starting with 0xBB, goes out before every case, so lastcdb would change
        // only if the refused call sent its own.
        run("sp(8);");
        // Marks byte 0 of the read buffer before the call; the mark is checked afterwards for the
        // rdstruct calls, whose refusal must leave the read buffer as it was.
        ibuf.data[0] = 0x5A;
        last_size = 16;
        std::string shown;
        // The print after the call must never run: the error ends the script, so shown holds only
        // what the refused call displayed itself.
        const std::string out = standardOutputOf([&] { shown = run(std::string(c.call) + "; print(\"not reached\");"); });
        // The interface error goes to standard output with a leading space and a trailing newline,
        // apart from the display text collected in shown.
        EXPECT_EQ(out, std::string(" Program Interface error - ") + c.error + "\n") << c.call;
        EXPECT_EQ(shown, c.shown) << c.call;
        EXPECT_EQ(lastCdbList()[0], 0xBB) << c.call << ": nothing sent";
        // Only the rdstruct refusals are checked for the read buffer mark.
        if (std::string(c.call).starts_with("rdstruct")) {
            EXPECT_EQ(ibuf.data[0], 0x5A) << c.call << ": the read buffer is not cleared";
        }
    }
}

// Too many arguments to the drive buffer calls give a format error. The call prints a message and
// returns 0, and the target status becomes 253. The CDB and ms of the previous command, the sp(8)
// one, stay as they were.
TEST_F(DiscCdbTest, FormatErrorsKeepTheLastCommandButItsStatus) {
    run("sp(8);");
    // A copy of the status after sp(8), used to compare the cdb and ms fields that the format
    // errors must leave alone.
    const CmdRet before = cs;
    for (const char* call : {"wrdrivebuf(0, 16, 0, 1)", "rddrivebuf(0, 16, 0, 1, 5)"}) {
        EXPECT_EQ(run(std::string("print(") + call + ");"), "Command format error.\n0") << call;
        EXPECT_EQ(cs.targetStatus, 253) << call;
        EXPECT_EQ(cs.cdb, before.cdb) << call;
        EXPECT_EQ(cs.ms, before.ms) << call;
        EXPECT_EQ(lastCdbList()[0], 0xBB) << call;
    }
    // rdsubchan accepts formats 1 to 3 only. Formats 4, 0 and -1, and a value past 32 bits, print
    // the range message, return 1 and send nothing. rdsubchan(0, 1) fails on its format even with
    // a track given.
    for (const char* call : {"rdsubchan(4)", "rdsubchan(0, 1)", "rdsubchan(-1)", "rdsubchan(4294967297)"}) {
        cs.targetStatus = 0;
        EXPECT_EQ(run(std::string("print(") + call + ");"), "Format specifier out of range\n1") << call;
        EXPECT_EQ(lastCdbList()[0], 0xBB) << call;
    }
}

// The recording calls print their message when autoshow is 2, even with scripting on, and print
// nothing at autoshow 1. Each call runs twice, once with each setting.
TEST_F(DiscCdbTest, MessagesOfTheRecordingCallsShowEvenInScripts) {
    struct Case {
        const char* call;
        const char* message;
    };
    const Case cases[] = {
        {"closetrack(3)", "Closing Track 3\n"},
        {"closesession()", "Closing Session\n"},
        {"reservetrack(300)", "Reserving 300 blocks\n"},
        {"blank(1)", "Erasing....\n"},
        {"erase(1)", "Erasing....\n"},
    };
    for (const Case& c : cases) {
        scripting = true;
        autoshow = 2;
        EXPECT_EQ(run(std::string(c.call) + ";"), c.message) << c.call;
        autoshow = 1;
        EXPECT_EQ(run(std::string(c.call) + ";"), "") << c.call;
    }
    // Leaves scripting off at the end of the test, since the loop turned it on.
    scripting = false;
}

}  // namespace
}  // namespace devcmdstest
