// The basic device commands, device selection and the raw commands on the virtual drive: the CDBs they send, the
// data they move, what they show and what they return.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "devcmds_fixture.h"
#include "state/shell_state.h"

namespace devcmdstest {
namespace {

// The bytes of the script variable lastcdb, as the interpreter reads it, in hexadecimal.
std::string lastCdbText() {
    Variant value = interpreter().evaluate(DataVar("lastcdb;"), false);
    ListVar* list = value.list();
    if (list == nullptr) return "<not a list>";
    std::string text;
    char byte[8];
    for (ListItem* it = list->head; it != nullptr; it = it->next) {
        std::snprintf(byte, sizeof byte, "%s%02x", text.empty() ? "" : " ", it->toInt32());
        text += byte;
    }
    return text;
}

class DeviceCommandTest : public DevcmdsTest {
protected:
    // The integer value of the statement's result.
    long long value(const std::string& statement) { return evaluate(statement).scalar()->toInt64(); }
    // Runs the statement; returns what it wrote to standard output (the interface errors), display aside.
    std::string stdoutOf(const std::string& statement) {
        return standardOutputOf([&] { evaluate(statement); });
    }
};

TEST_F(DeviceCommandTest, EachCommandSendsItsCdb) {
    struct Case {
        const char* statement;
        const char* cdb;
    } cases[] = {
        {"tur();", "00 00 00 00 00 00"},
        {"seek(300);", "2b 00 00 00 01 2c 00 00 00 00"},
        {"seek_msf(1, 2);", "2b 00 00 00 12 2a 00 00 00 00"},
        {"seek_msf(0, 2, 0);", "2b 00 00 00 00 96 00 00 00 00"},
        {"seek_msf(256, 2, 3);", "2b 00 00 00 00 99 00 00 00 00"},
        {"prevent();", "1e 00 00 00 01 00"},
        {"prevent(0);", "1e 00 00 00 03 00"},
        {"allow(0);", "1e 00 00 00 02 00"},
        {"allow(1);", "1e 00 00 00 00 00"},
        {"start();", "1b 00 00 00 03 00"},
        {"stop(1);", "1b 01 00 00 00 00"},
        {"eject(1);", "1b 01 00 00 02 00"},
        {"sp(4, 8);", "bb 00 02 c2 05 83 00 00 00 00 00 00"},
        {"sync();", "35 00 00 00 00 00 00 00 00 00"},
        {"sync(1);", "35 02 00 00 00 00 00 00 00 00"},
        {"inq();", "12 00 00 00 ff 00"},
        {"inq(0);", "12 00 00 00 00 00"},
        {"inq(1);", "12 00 00 00 05 00"},
        {"inq(4);", "12 00 00 00 05 00"},
        {"inq(36);", "12 00 00 00 24 00"},
        {"inq(255);", "12 00 00 00 ff 00"},
        {"inq(\"0x10\");", "12 00 00 00 00 00"},
        {"rs();", "03 00 00 00 12 00"},
        {"rs(100);", "03 00 00 00 12 00"},
        {"rs(5);", "03 00 00 00 08 00"},
        {"rdcap();", "25 00 00 00 00 00 00 00 00 00"},
        {"read(16, 1);", "28 00 00 00 00 10 00 00 01 00"},
        {"read(0x10203, 0x102);", "28 00 00 01 02 03 00 01 02 00"},
        {"write(5, 2);", "2a 00 00 00 00 05 00 00 02 00"},
        {"makecdb(18, 0, 0, 0, 36, 0); sendcdb(6, 36);", "12 00 00 00 24 00"},
        {"clearcdb(); makecdb(300, 1); sendcdb(10);", "2c 01 00 00 00 00 00 00 00 00"},
        {"cmd(mklist(0, 1, 2, 3, 4, 5), 10);", "00 01 02 03 04 05 00 00 00 00"},
        {"rdcmd(mklist(0x28, 0, 0, 0, 0, 7, 0, 0, 1, 0), 10, -2048);", "28 00 00 00 00 07 00 00 01 00"},
        {"wtcmd(mklist(0x2a, 0, 0, 0, 0, 7, 0, 0, 1, 0), 10, 2048);", "2a 00 00 00 00 07 00 00 01 00"},
        {"cmd(mklist(0xbb, 0, 1, 0x61, 0xffff, 256, 0, 0, 0, 0, 0, 0x1ff), 12);",
         "bb 00 01 61 ff 00 00 00 00 00 00 ff"},
    };
    for (const Case& c : cases) {
        run(c.statement);
        EXPECT_EQ(lastCdbText(), c.cdb) << c.statement;
    }
}

TEST_F(DeviceCommandTest, DataLengthsAndDirectionsOfTheRawCommands) {
    struct Case {
        const char* statement;
        int transfer;  // bytes the back-end moved
    } cases[] = {
        {"rdcmd(mklist(0x28, 0, 0, 0, 0, 0, 0, 0, 1, 0), 10, -2048);", 2048},
        {"rdcmd(mklist(0x28, 0, 0, 0, 0, 0, 0, 0, 1, 0), 10, 2048);", 2048},
        {"wtcmd(mklist(0x2a, 0, 0, 0, 0, 0, 0, 0, 1, 0), 10, -2048);", 2048},
        {"wtcmd(mklist(0x2a, 0, 0, 0, 0, 0, 0, 0, 1, 0), 10, 2048);", 2048},
        {"makecdb(0x2a, 0, 0, 0, 0, 0, 0, 0, 1, 0); sendcdb(10, -2048);", 2048},
        {"makecdb(0x28, 0, 0, 0, 0, 0, 0, 0, 1, 0); sendcdb(10, 2048);", 2048},
    };
    for (const Case& c : cases) {
        last_size = 77;
        EXPECT_EQ(value(c.statement), 0) << c.statement;
        EXPECT_EQ(tap->transferLength, c.transfer) << c.statement;
        EXPECT_EQ(last_size, std::string(c.statement).find("0x28") != std::string::npos ? 256 : 77) << c.statement;
    }
    // rdcmd without data: nothing moves and last_size follows the asked length.
    EXPECT_EQ(value("rdcmd(mklist(0, 0, 0, 0, 0, 0), 6, 0);"), 0);
    EXPECT_EQ(tap->transferLength, 0);
    EXPECT_EQ(last_size, 0);
    EXPECT_EQ(value("makecdb(18, 0, 0, 0, 36, 0); sendcdb(6, 36);"), 0);
    EXPECT_EQ(last_size, 36);
}

TEST_F(DeviceCommandTest, WrongCdbLengthsAndNegativeLengthsSendNothing) {
    struct Case {
        const char* statement;
        const char* error;
    } cases[] = {
        {"sendcdb(0);", "CDB length 0 is outside 1 to 16 bytes"},
        {"sendcdb(17, 36);", "CDB length 17 is outside 1 to 16 bytes"},
        {"sendcdb(4294967302);", "CDB length 4294967302 is outside 1 to 16 bytes"},
        {"cmd(mklist(0, 0, 0, 0, 0, 0), 4294967302);", "CDB length 4294967302 is outside 1 to 16 bytes"},
        {"cmd(mklist(0, 0, 0, 0, 0, 0), 0);", "CDB length 0 is outside 1 to 16 bytes"},
        {"rdcmd(mklist(0x12, 0, 0, 0, 36, 0), 20, 36);", "CDB length 20 is outside 1 to 16 bytes"},
        {"wtcmd(mklist(0x2a), -1, 512);", "CDB length -1 is outside 1 to 16 bytes"},
        {"cmd(mklist(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0), 16);", "More than 16 CDB bytes: 17"},
        {"inq(-1);", "Negative allocation length: -1"},
        {"rs(-8);", "Negative allocation length: -8"},
        {"read(0, -1);", "Negative transfer length: -2048"},
        {"write(0, -2);", "Negative transfer length: -4096"},
        {"blksize = -512; read(0, 1);", "Negative transfer length: -512"},
        // Blocks beyond the buffer's end from its data pointer: the data phase would be cut short of the CDB.
        {"write(0, 513);", "Transfer size exceeds buffer end: 1050624 bytes"},
        {"blksize = 4096; read(0, 257);", "Transfer size exceeds buffer end: 1052672 bytes"},
        {"setptrs(0, 2048); write(0, 512);", "Transfer size exceeds buffer end: 1048576 bytes"},
    };
    for (const Case& c : cases) {
        gBlockSize = 2048;
        const std::size_t sent = cmdhistory.size();
        const std::string shown = captured();
        const std::string out = stdoutOf(c.statement);
        EXPECT_EQ(out, std::string(" Program Interface error - ") + c.error + "\n") << c.statement;
        EXPECT_EQ(cmdhistory.size(), sent) << c.statement;
        EXPECT_EQ(captured(), shown) << c.statement;
    }
    run("setptrs();");
    EXPECT_EQ(value("write(0, 512);"), 0);  // the whole buffer
}

// A data phase the script sizes is sent whole or not at all: with both data pointers 8 bytes before the buffers'
// ends, every data out and every data in of a length the script gives is refused, and a length is judged on its
// whole 64-bit value (4294965248 is not taken for -2048, 0x100000800 not for 2048).
TEST_F(DeviceCommandTest, ADataPhaseLargerThanTheRoomLeftIsNeverSent) {
    commandFile(
        "wr10 : 0x2a, 0, 0, 0, 0, a, 0, 0, 1, 0 : w 2048\n"
        "rd10 : 0x28, 0, 0, 0, 0, a, 0, 0, 1, 0 : r 2048\n"
        "wrhex : 0x2a, 0, 0, 0, 0, 0, 0, 0, 1, 0 : w 0x100000800\n"
        "wroct : 0x2a, 0, 0, 0, 0, 0, 0, 0, 1, 0 : w 040000004000\n"
        "rdhex : 0x28, 0, 0, 0, 0, 0, 0, 0, 1, 0 : r 0x100000800\n"
        "wrfits : 0x2a, 0, 0, 0, 0, 0, 0, 0, 0, 0 : w 8\n");
    LoadCommandFile(true);
    const std::string nearEnd =
        "setptrs(" + std::to_string(kBufferSize - 8) + ", " + std::to_string(kBufferSize - 8) + "); ";
    struct Case {
        std::string statement;
        const char* bytes;
    } cases[] = {
        {"write(5, 1);", "2048"},
        {"read(5, 1);", "2048"},
        {"wtcmd(mklist(0x2a, 0, 0, 0, 0, 5, 0, 0, 1, 0), 10, 2048);", "2048"},
        {"wtcmd(mklist(0x2a, 0, 0, 0, 0, 5, 0, 0, 1, 0), 10, -2048);", "2048"},
        {"rdcmd(mklist(0x28, 0, 0, 0, 0, 5, 0, 0, 1, 0), 10, 2048);", "2048"},
        {"makecdb(0x2a, 0, 0, 0, 0, 5, 0, 0, 1, 0); sendcdb(10, -2048);", "2048"},
        {"makecdb(0x28, 0, 0, 0, 0, 5, 0, 0, 1, 0); sendcdb(10, 2048);", "2048"},
        {"makecdb(0x2a, 0, 0, 0, 0, 5, 0, 0, 1, 0); sendcdb(10, 4294965248);", "4294965248"},
        {"makecdb(0x2a, 0, 0, 0, 0, 5, 0, 0, 1, 0); sendcdb(10, 0 - 4294969344);", "4294969344"},
        {"wtcmd(mklist(0x2a, 0, 0, 0, 0, 5, 0, 0, 1, 0), 10, 4294967304);", "4294967304"},
        {"rdcmd(mklist(0x28, 0, 0, 0, 0, 5, 0, 0, 1, 0), 10, 0 - 4294967304);", "4294967304"},
        {"usercmd(\"wr10\", \"5\");", "2048"},
        {"usercmd(\"rd10\", \"5\");", "2048"},
        {"usercmd(\"wrhex\", \"\");", "4294969344"},
        {"usercmd(\"wroct\", \"\");", "4294969344"},
        {"usercmd(\"rdhex\", \"\");", "4294969344"},
        {"msel(4096);", "4096"},
        {"setptrs(0, " + std::to_string(kBufferSize - 4096) + "); wrdrivebuf(0, 4096);", "4100"},
        {"rddrivebuf(0, 4096);", "4096"},
        {"rddrivebuf(0, 4294967296);", "4294967296"},
    };
    for (const Case& c : cases) {
        gBlockSize = 2048;
        const std::size_t sent = cmdhistory.size();
        const std::string out = stdoutOf(nearEnd + c.statement);
        EXPECT_EQ(out,
                  std::string(" Program Interface error - Transfer size exceeds buffer end: ") + c.bytes + " bytes\n")
            << c.statement;
        EXPECT_EQ(cmdhistory.size(), sent) << c.statement << ": nothing sent";
    }
    // The whole buffer, and what fits the room left, still go out; a length of the command list's own and the
    // built-ins' allocation lengths are cut to the room, as before.
    run("setptrs();");
    EXPECT_EQ(value("makecdb(0x2a, 0, 0, 0, 0, 5, 0, 0, 1, 0); sendcdb(10, -2048);"), 0);
    EXPECT_EQ(cs.bytes, 2048);
    run(nearEnd);
    EXPECT_EQ(value("usercmd(\"wrfits\", \"\");"), 0);
    EXPECT_EQ(tap->transferLength, 8);
    EXPECT_EQ(value("inq();"), 0);
    EXPECT_EQ(cdbBytes().front(), 0x12);
    EXPECT_EQ(tap->transferLength, 8) << "INQUIRY's own allocation length, capped at the room";
    run("setptrs();");
}

TEST_F(DeviceCommandTest, InquiryAndRequestSenseAlwaysSucceedAndMarkTheAnswer) {
    EXPECT_EQ(value("inq();"), 0);
    EXPECT_EQ(last_size, 36);  // additional length 31
    EXPECT_EQ(std::string(reinterpret_cast<char*>(ibuf.data) + 8, 8), "TOLVO   ");
    EXPECT_EQ(ibuf.data[0] & 0x1F, 5);
    EXPECT_EQ(cs.bytes, 36);

    // A failed INQUIRY returns 0 and shows nothing; the length comes from the cleared buffer.
    addSenseFault(0x12, 5, 0x24, 0, 1);
    EXPECT_EQ(run("print(inq());"), "0");
    EXPECT_EQ(cs.targetStatus, 0);
    EXPECT_EQ(last_size, 36);
    EXPECT_EQ(tap->status, 2);

    EXPECT_EQ(value("rs();"), 0);
    EXPECT_EQ(ibuf.data[0], 0x70);
    EXPECT_EQ(last_size, std::min(ibuf.data[7] + 8, 18));
    addSenseFault(0x03, 5, 0x24, 0, 1);
    EXPECT_EQ(run("print(rs(8));"), "0");
    EXPECT_EQ(cs.targetStatus, 0);

    useDevices("virtual:dvdram::long");
    EXPECT_EQ(value("inq();"), 0);
    EXPECT_EQ(last_size, 96);
    // Only last_size bytes were cleared before the next INQUIRY of 5 bytes.
    ibuf.data[100] = 0xEE;
    EXPECT_EQ(value("inq(5);"), 0);
    EXPECT_EQ(ibuf.data[100], 0xEE);
    EXPECT_EQ(ibuf.data[8], 0);
    EXPECT_EQ(last_size, 96);

    // With the data pointer two bytes before the buffer's end, the length bytes lie beyond it and are not read:
    // the write buffer's bytes that follow give no length.
    ASSERT_EQ(ibuf.pointer(kBufferSize - 2), 0);
    obuffer[2] = 200;
    obuffer[5] = 9;
    EXPECT_EQ(value("inq();"), 0);
    EXPECT_EQ(last_size, 36);
    EXPECT_EQ(value("rs();"), 0);
    EXPECT_EQ(last_size, 8);
    ASSERT_EQ(ibuf.pointer(0), 0);
}

TEST_F(DeviceCommandTest, WriteThenReadGivesTheSameBytes) {
    for (int i = 0; i < 3 * 2048; ++i) obuf.data[i] = static_cast<unsigned char>(i * 7 + 3);
    last_size = 40;
    EXPECT_EQ(value("write(100, 3);"), 0);
    EXPECT_EQ(last_size, 40);
    EXPECT_EQ(value("read(100, 3);"), 0);
    EXPECT_EQ(std::memcmp(ibuf.data, obuf.data, 3 * 2048), 0);
    EXPECT_EQ(last_size, 256);
    EXPECT_EQ(tap->transferLength, 3 * 2048);

    run("blksize = 512;");
    EXPECT_EQ(value("read(0, 1);"), 255) << "the drive's 2048-byte block overruns a 512-byte transfer";
    EXPECT_EQ(tap->transferLength, 512);
}

TEST_F(DeviceCommandTest, ReadCapacityOfAnImageGivenToTheDrive) {
    const int blocks = 300;
    std::string image(static_cast<std::size_t>(blocks) * 2048, '\0');
    image.replace(16 * 2048, 6, "\x01" "CD001");
    const std::string path = dir.write("disc.iso", image);
    useDevices("virtual:dvdram:" + path);
    EXPECT_EQ(value("rdcap();"), 0);
    EXPECT_EQ(last_size, 8);
    const unsigned last =
        static_cast<unsigned>(ibuf.data[0]) << 24 | ibuf.data[1] << 16 | ibuf.data[2] << 8 | ibuf.data[3];
    EXPECT_EQ(last, static_cast<unsigned>(blocks - 1));
    EXPECT_EQ(ibuf.data[6], 0x08);
    EXPECT_EQ(value("read(16, 1);"), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(ibuf.data) + 1, 5), "CD001");
}

TEST_F(DeviceCommandTest, ResultsAndQuirksOfTheBasicCommands) {
    // tur shows a failure at the prompt whatever autoshow says, but not inside a script.
    autoshow = 0;
    addSenseFault(0x00, 2, 0x3a, 0, 1);
    EXPECT_EQ(run("print(tur());"), "  02/3a/00  MEDIUM NOT PRESENT\n2");
    scripting = true;
    addSenseFault(0x00, 2, 0x3a, 0, 1);
    EXPECT_EQ(run("print(tur());"), "2");
    scripting = false;
    autoshow = 1;
    showtime = 1;
    EXPECT_EQ(run("print(tur());"), "0");  // never the time

    // sync returns 0 even when the drive fails it, after showing the sense.
    showtime = 0;
    addSenseFault(0x35, 3, 0x0c, 0, 1);
    EXPECT_EQ(run("print(sync());").rfind("  03/0c/00  ", 0), 0u);
    EXPECT_EQ(cs.targetStatus, 2);
    EXPECT_EQ(captured().back(), '0');

    // seek_msf with four arguments sends nothing and returns 1.
    const std::size_t sent = cmdhistory.size();
    EXPECT_EQ(value("seek_msf(1, 2, 3, 4);"), 1);
    EXPECT_EQ(cmdhistory.size(), sent);

    // A failed read whose sense was shown marks only the sense's length.
    addSenseFault(0x28, 3, 0x11, 0, 1);
    EXPECT_EQ(value("read(0, 1);"), 2);
    EXPECT_EQ(last_size, 18);
    autoshow = 0;
    addSenseFault(0x28, 3, 0x11, 0, 1);
    EXPECT_EQ(run("print(read(0, 1));"), "2");
    EXPECT_EQ(last_size, 256);
}

// Every combination of the shell settings against the outcomes of a READ(10) of one block: good, CHECK CONDITION,
// and a transport failure that ends with the pass-through back-end's pseudo status.
TEST_F(DeviceCommandTest, AfterCommandDisplayOfARead) {
    // A medium error on a command with an address carries that address as its information.
    const std::string sense = "00000000 info bytes\n  03/11/00  UNRECOVERED READ ERROR\n";
    const std::string dumpStart = "00000000:  ";
    for (int show : {0, 1, 2}) {
        for (bool inScript : {false, true}) {
            for (int status : {0, 2, 255}) {
                for (int time : {0, 1}) {
                    autoshow = show;
                    showtime = time;
                    if (status == 2) addSenseFault(0x28, 3, 0x11, 0, 1);
                    if (status == 255) addTransportFault(0x28, 4);
                    scripting = inScript;
                    const std::string out = run("read(0, 1);");
                    scripting = false;
                    const std::string where = std::to_string(show) + "/" + std::to_string(inScript) + "/" +
                                              std::to_string(status) + "/" + std::to_string(time);
                    EXPECT_EQ(cs.targetStatus, status) << where;
                    const bool quiet = show == 0 || inScript;
                    int marked = 256;
                    if (quiet) {
                        EXPECT_EQ(out, "") << where;
                    } else if (status == 2) {
                        EXPECT_EQ(out, sense) << where;
                        marked = 18;
                    } else if (status == 255) {
                        // The pseudo status carries no sense of its own.
                        EXPECT_EQ(out, "No sense data\n") << where;
                        marked = 0;
                    } else {
                        const std::string timeLine = time ? " execution time = " : "";
                        EXPECT_EQ(out.substr(0, timeLine.size()), timeLine) << where;
                        const std::size_t dump = out.find(dumpStart);
                        EXPECT_EQ(dump != std::string::npos, show >= 2) << where << out;
                        if (show >= 2) EXPECT_EQ(out.size() - dump, 16u * 77 + 50) << where;
                    }
                    EXPECT_EQ(last_size, marked) << where;
                }
            }
        }
    }
}

TEST_F(DeviceCommandTest, InterfaceErrorsGoToStandardOutputAndEndTheRun) {
    const std::string out = stdoutOf("read(0, -1); print(\"not reached\");");
    EXPECT_EQ(out, " Program Interface error - Negative transfer length: -2048\n");
    EXPECT_EQ(captured(), "");
}

// The ASPI back-end's pseudo statuses: device 0,0 refuses writes until enwrite, a transport failure gives 130.
TEST_F(DeviceCommandTest, AspiPseudoStatusesReachTheResults) {
    useDevices("virtual", 'b');
    run("var failed = 0; func count() { failed++; } on_error(\"count\");");
    captured().clear();
    EXPECT_EQ(run("print(write(0, 1));"), "Enable writing for device 0,0\n" "Enable writing for device 0,0\n"
                                          "Enable writing for device 0,0\n" "Enable writing for device 0,0\n134");
    EXPECT_EQ(value("failed;"), 1);
    EXPECT_EQ(value("enwrite(1);"), 0);
    EXPECT_EQ(value("write(0, 1);"), 0);
    EXPECT_EQ(value("enwrite(0); failed;"), 1);
    addTransportFault(0x28, 4);
    last_size = 99;
    EXPECT_EQ(run("print(read(0, 1));"), "No sense data\n130");
    EXPECT_EQ(last_size, 0);
    EXPECT_EQ(value("cmdstat();"), 130);
    EXPECT_EQ(value("failed;"), 2);
}

TEST_F(DeviceCommandTest, APseudoStatusIsAFailureEndToEnd) {
    const std::string log = dir.file("retries.log");
    run("var failed = 0; func count() { failed++; tur(); } on_error(\"count\"); logfile(\"" + log + "\");");
    autoshow = 0;
    addTransportFault(0x28, 4);
    EXPECT_EQ(value("read(7, 1);"), 255);
    run("logging(0);");
    const std::string line = "28 00 00 00 00 07 00 00 01 00 \n";
    EXPECT_EQ(dir.read("retries.log"), " *** Start Log *** \n" + line + line + line + line + "00 00 00 00 00 00 \n"
                                       " *** End Log *** \n");
    EXPECT_EQ(value("failed;"), 1);
    ASSERT_FALSE(errhistory.empty());
    EXPECT_EQ(errhistory.back().cdb[0], 0x28);
    EXPECT_EQ(value("cmdstat();"), 0);  // the callback's own tur came last
    // The callback's own failing command does not run it again.
    addSenseFault(0x00, 2, 0x3a, 0, 2);
    EXPECT_EQ(value("tur();"), 2);
    EXPECT_EQ(value("failed;"), 2);
}

TEST_F(DeviceCommandTest, SelectsUnitsAndFollowsTheirBlockSize) {
    useDevices("virtual,virtual:cdrom,virtual:disk");
    EXPECT_EQ(run("print(dev());"), "\nHA=0, TGT=0, LUN=0  DevType=CD [TOLVO   VIRTUAL RECORDER1.00]0");
    EXPECT_EQ(value("dev(2);"), 1);
    EXPECT_EQ(value("blksize;"), 512);
    EXPECT_EQ(tap->unit.name, "2.0.0");
    EXPECT_EQ(run("print(dev());"), "\nHA=2, TGT=0, LUN=0  DevType=Disk drive [TOLVO   VIRTUAL DISK    1.00]0");
    EXPECT_EQ(value("read(1, 1);"), 0);
    EXPECT_EQ(tap->transferLength, 512);
    // A unit that does not exist: the previous one stays selected, blksize too.
    EXPECT_EQ(value("dev(5);"), 0);
    EXPECT_EQ(tap->unit.name, "2.0.0");
    EXPECT_EQ(value("blksize;"), 512);
    // Nor does one whose number no int holds: 4294967297 is not taken for 1.
    EXPECT_EQ(value("dev(4294967297) + dev(1, 4294967296);"), 0);
    EXPECT_EQ(tap->unit.name, "2.0.0");
    EXPECT_EQ(value("dev(1, 0, 7);"), 1);
    EXPECT_EQ(tap->unit.name, "1.0.0");
    EXPECT_EQ(value("blksize;"), 2048);
    EXPECT_EQ(value("devOK() + deviceOK();"), 2);
    EXPECT_EQ(stdoutOf("dev(1, 2, 3, 4);"), " Program Interface error - Incorrect number of parameters.\n");
    EXPECT_EQ(tap->unit.name, "1.0.0");
    EXPECT_EQ(value("device(0);"), 1);
    EXPECT_EQ(tap->unit.name, "0.0.0");

    tap->unit.type = 255;
    EXPECT_EQ(value("devOK();"), 0);
    tap->unit.type = 8;
    tap->unit.ha = 9;  // no such adapter record: not ATAPI
    EXPECT_EQ(run("print(dev());"), "\nHA=9, TGT=0, LUN=0  DevType=8 [TOLVO   VIRTUAL RECORDER1.00]0");
}

TEST_F(DeviceCommandTest, CdbVariablesOfMakecdbShowcdbAndClearcdb) {
    EXPECT_EQ(run("print(makecdb());"), "0");
    EXPECT_EQ(run("showcdb();"), "CDB size = 0\n\n");
    EXPECT_EQ(run("print(makecdb(300, \"0x10\", 18.9, 7));"), "4");
    EXPECT_EQ(run("print(cdb0, \" \", cdb1, \" \", cdb2);"), "44 0 18");
    EXPECT_EQ(run("showcdb();"), "2C 00 12 07 \n");
    EXPECT_EQ(run("print(makecdb(1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20));"), "20");
    EXPECT_EQ(run("showcdb();"), "01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 \n");
    run("clearcdb(); cdb3 = 511;");
    EXPECT_EQ(userCDBsize, 20);
    EXPECT_EQ(run("showcdb();"), "00 00 00 FF 00 00 00 00 00 00 00 00 00 00 00 00 \n");
    EXPECT_EQ(run("var bytes = mklist(0); cmd(&bytes, 6);"), "\nVariable error: Not a list variable\n");
}

TEST_F(DeviceCommandTest, AnUnknownOperationCodeFailsWithItsSense) {
    EXPECT_EQ(run("print(cmd(mklist(0xff, 0, 0, 0, 0, 0), 6));"), "  05/20/00  INVALID COMMAND OPERATION CODE\n2");
    autoshow = 0;
    EXPECT_EQ(run("print(cmd(mklist(0xff, 0, 0, 0, 0, 0), 6));"), "2");
}

}  // namespace
}  // namespace devcmdstest
