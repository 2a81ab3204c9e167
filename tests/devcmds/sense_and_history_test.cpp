// The sense, history and status built-ins on the virtual drive: the sense of the last command, the two histories
// and the error-list file, rst, ver and scan.
#include <gtest/gtest.h>

#include <string>

#include "devcmds_fixture.h"
#include "state/shell_state.h"

namespace devcmdstest {
namespace {

using SenseTest = DevcmdsTest;

// The nine built-ins that read the sense data of the last command.
const char* const kSenseBuiltins[] = {"ss", "ds", "getsnsdata", "getsnskey", "getsnsasc", "getsnsascq",
                                      "getsnsflags", "getsnsinfo", "getsnscmdspec"};

TEST_F(SenseTest, SenseBuiltinsWantACommandFirst) {
    for (int pass = 0; pass < 2; ++pass) {
        for (const char* name : kSenseBuiltins) {
            // With no command sent, each built-in prints the hint and returns 0.
            EXPECT_EQ(run(std::string("print(") + name + "());"), "Run a command first.\n0") << name;
        }
        // The second pass shows that rst brings back the state before any command.
        run("tur(); rst();");  // rst forgets the command again
    }
    // reset is rst under another name and returns 0.
    EXPECT_EQ(run("print(reset());"), "0");
}

TEST_F(SenseTest, SenseBuiltinsReadTheLastCommandsSense) {
    run("cmd(mklist(0xff, 0, 0, 0, 0, 0), 6);");
    captured().clear();
    // Opcode 0xFF is rejected with sense key 5 and ASC 0x20.
    EXPECT_EQ(run("ss();"), "  05/20/00  INVALID COMMAND OPERATION CODE\n");
    // Byte 7 holds the additional length 0x0a, so 8 + 10 = 18 bytes are shown.
    EXPECT_EQ(run("ds();"), "70 00 05 00 00 00 00 0a 00 00 00 00 20 00 00 00 00 00 \n");
    EXPECT_EQ(run("print(join(\",\", getsnsdata()));"), "112,0,5,0,0,0,0,10,0,0,0,0,32,0,0,0,0,0");
    EXPECT_EQ(run("print(getsnskey(), \" \", getsnsasc(), \" \", getsnsascq(), \" \", getsnsflags());"), "5 32 0 0");
    // The built-ins read the sense area as it is now; the information fields are unsigned.
    for (int i = 3; i <= 6; ++i) cs.sense[i] = 0xFF;
    cs.sense[2] = 0xE3;
    cs.sense[8] = 0x80;
    cs.sense[11] = 0x01;
    // Bytes 3 to 6 set to FF give 4294967295 and bytes 8 to 11 give 0x80000001 = 2147483649, both
    // unsigned. Byte 2 0xE3 splits into key 3 and flags 0xE0 = 224.
    EXPECT_EQ(run("print(getsnsinfo(), \" \", getsnscmdspec(), \" \", getsnskey(), \" \", getsnsflags());"),
              "4294967295 2147483649 3 224");
    // The count of sense bytes never passes the sense area that the back-end keeps.
    cs.sense[7] = 0xFF;
    // Byte 7 at 0xFF would claim 8 + 255 = 263 bytes, but the size stays at cs.senseArea.
    EXPECT_EQ(evaluate("size(getsnsdata());").scalar()->toInt32(), cs.senseArea);
}

TEST_F(SenseTest, HistoriesPrintTheirEntriesInTheirFormats) {
    errhistory.clear();
    cmdhistory.clear();
    autoshow = 0;
    for (int length : {6, 10, 12, 16})
        run("cmd(mklist(0xff, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15), " + std::to_string(length) + ");");
    run("tur();");
    // Only the CDB length's bytes were sent; an error entry holds the first 12 of them.
    const std::string errorCdb = "ff 01 02 03 04 05 06 07 08 09 0a 0b ";
    const std::string errorLine = "Unit: 0.0.0  CDB=" + errorCdb + "   05/20/00 \n";
    // The four 0xFF commands fail and the TUR does not. Bytes beyond each CDB's length show as 00,
    // and the 12- and 16-byte CDBs give the same error line.
    EXPECT_EQ(run("dumperrors();"), "Unit: 0.0.0  CDB=ff 01 02 03 04 05 00 00 00 00 00 00    05/20/00 \n"
                                    "Unit: 0.0.0  CDB=ff 01 02 03 04 05 06 07 08 09 00 00    05/20/00 \n" +
                                        errorLine + errorLine);
    // The command history shows up to 16 bytes and pads the unused ones with three blanks each: a
    // six-byte CDB leaves 10 × 3 = 30 spaces. The successful TUR shows 00/00/00.
    EXPECT_EQ(run("dumpcmds();"),
              "Unit: 0.0.0  CDB=ff 01 02 03 04 05 " + std::string(30, ' ') + "   05/20/00 \n"
              "Unit: 0.0.0  CDB=ff 01 02 03 04 05 06 07 08 09 " + std::string(18, ' ') + "   05/20/00 \n"
              "Unit: 0.0.0  CDB=ff 01 02 03 04 05 06 07 08 09 0a 0b " + std::string(12, ' ') + "   05/20/00 \n"
              "Unit: 0.0.0  CDB=ff 01 02 03 04 05 06 07 08 09 0a 0b 00 00 00 00    05/20/00 \n"
              "Unit: 0.0.0  CDB=00 00 00 00 00 00 " + std::string(30, ' ') + "   00/00/00 \n");
    // A count of zero or less prints nothing, a count above the size prints all entries, and 1
    // prints only the newest.
    EXPECT_EQ(run("dumperrors(0); dumperrors(-3); dumpcmds(0);"), "");
    EXPECT_EQ(run("dumperrors(1000);"), run("dumperrors();"));
    EXPECT_EQ(run("dumperrors(1);"), errorLine);
    EXPECT_EQ(run("dumpcmds(1);"), "Unit: 0.0.0  CDB=00 00 00 00 00 00 " + std::string(30, ' ') + "   00/00/00 \n");

    // An entry with information shows it after the codes.
    errhistory.back().info = 0x2a;
    // The information field is printed as four hex digits after the codes.
    EXPECT_EQ(run("dumperrors(1);"), "Unit: 0.0.0  CDB=" + errorCdb + "   05/20/00 002a\n");

    run("clearerrors(); clearcmds();");
    EXPECT_EQ(run("dumperrors(); dumpcmds();"), "");
}

TEST_F(SenseTest, SaveerrorsWritesTheErrorList) {
    errhistory.clear();
    autoshow = 0;
    const std::string empty = dir.file("empty.txt");
    // With no errors the file is created empty, and the call returns 0.
    EXPECT_EQ(run("print(saveerrors(\"" + empty + "\"));"), "0");
    EXPECT_EQ(dir.read("empty.txt"), "");
    run("cmd(mklist(0xff, 1, 2), 10); read(0x12345, 1);");
    errhistory.front().info = 0;
    const std::string path = dir.file("errors.txt");
    EXPECT_EQ(run("print(saveerrors(\"" + path + "\"));"), "0");
    EXPECT_EQ(dir.read("errors.txt"), "CDB = ff 01 02 00 00 00 00 00 00 00 00 00    05/20/00 \n");
    addSenseFault(0x28, 3, 0x11, 0, 1);
    run("read(0x12345, 1);");
    run("saveerrors(\"" + path + "\");");
    // Each save rewrites the whole list, and the failed read's entry ends with its LBA 12345 in
    // hex.
    EXPECT_EQ(dir.read("errors.txt"), "CDB = ff 01 02 00 00 00 00 00 00 00 00 00    05/20/00 \n"
                                      "CDB = 28 00 00 01 23 45 00 00 01 00 00 00    03/11/00 12345\n");
    // An unopenable path prints the message and returns 1.
    EXPECT_EQ(run("print(saveerrors(\"" + dir.file("no/such/dir/file") + "\"));"), "Cannot open filename\n1");
}

TEST_F(SenseTest, VersionAndScan) {
    EXPECT_EQ(run("print(ver());"), "Version 2.52");
    // The virtual drive is listed as unit 0.0.0 with device type 5 and its inquiry strings; scan
    // returns 1.
    EXPECT_EQ(run("print(scan());"), "\n\nHost Adaptor 0: SCSI ID: 7, Name: SPTI\n"
                                     "  0.0.0 [virtual:0]  Type 5 [TOLVO   VIRTUAL RECORDER1.00]\n1");
}

}  // namespace
}  // namespace devcmdstest
