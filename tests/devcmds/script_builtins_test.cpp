// The device tables and the script functions built here, run through the interpreter: on_error with the error
// callback, logging and logfile with the log file's lines, cmdstat and cmderrs.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "devcmds_fixture.h"
#include "state/shell_state.h"

namespace devcmdstest {
namespace {

using ScriptTest = DevcmdsTest;

// Walks vars up to the row whose storage is null, so the table's end is that sentinel row, not a
// count. The expected order gives 23 rows: autoshow and showtime at 0 and 1, cdb0 to cdb15 at 2 to
// 17, so cdb10 is row 12 (uCDBa) and cdb15 is row 17 (uCDBf); pktsize, blksize and endian follow
// at 18 to 20, cmdlist at 21 and lastcdb at 22. Only lastcdb is read-only.
TEST(DeviceTables, VariablesAndConstantsInTheirOrder) {
    std::vector<std::string> names;
    for (const Variable* row = vars; row->storage != nullptr; ++row) {
        names.push_back(row->name.getstr());
        EXPECT_EQ(row->readOnly, names.back() == "lastcdb") << names.back();
    }
    std::vector<std::string> expected = {"autoshow", "showtime"};
    for (int i = 0; i < 16; ++i) expected.push_back("cdb" + std::to_string(i));
    for (const char* n : {"pktsize", "blksize", "endian", "cmdlist", "lastcdb"}) expected.push_back(n);
    EXPECT_EQ(names, expected);
    EXPECT_EQ(vars[0].storage, &autoshow);
    EXPECT_EQ(vars[12].storage, &uCDBa);
    EXPECT_EQ(vars[17].storage, &uCDBf);
    EXPECT_EQ(vars[21].type, DT_HASH);
    EXPECT_EQ(vars[22].type, DT_LIST);

    std::string constants;
    // The constants table ends at the row whose name is empty.
    for (const Constant* row = cons; row->name.getstr()[0] != '\0'; ++row)
        constants += std::string(row->name.getstr()) + "=" + row->value.getstr() + " ";
    // Each name and value is joined as "name=value " with a trailing space, so the expected string
    // ends with a space.
    EXPECT_EQ(constants, "ON=1 OFF=0 on=1 off=0 BIG=0 LITTLE=1 BYTE=1 WORD=2 TRIP=3 QUAD=4 ");
}

// Every row of the function table as "type name selector count kinds", in the table's order.
const char* const kFunctionRows =
    "s ver 0 0\n"
    "v help 0 0\n"
    "v logging 0 1 V\n"
    "v logfile 0 1 V\n"
    "v on_error 0 -1 V\n"
    "v dumperrors 0 -1 V\n"
    "v clearerrors 0 0\n"
    "v saveerrors 0 1 V\n"
    "i showrd 1 -1 V\n"
    "i showwt 0 -1 V\n"
    "i rdbuf 1 1 V\n"
    "i wtbuf 0 1 V\n"
    "v clrrd 1 -1 V\n"
    "v clrwt 0 -1 V\n"
    "v clearrd 1 -1 V\n"
    "v clearwt 0 -1 V\n"
    "v saverd 1 -3 VVV\n"
    "v savewt 0 -3 VVV\n"
    "v hexsaverd 1 -3 VVV\n"
    "v hexsavewt 0 -3 VVV\n"
    "i loadrd 1 -2 VV\n"
    "i loadwt 0 -2 VV\n"
    "i hexloadrd 1 -2 VV\n"
    "i hexloadwt 0 -2 VV\n"
    "v fillrd 1 -2 VV\n"
    "v fillwt 0 -2 VV\n"
    "d getrd 1 2 VV\n"
    "d getwt 0 2 VV\n"
    "v putrd 1 2 VV\n"
    "v putwt 0 2 VV\n"
    "d getval 1 -3 VVV\n"
    "v putval 0 -4 VVVV\n"
    "d getrdval 1 -3 VVV\n"
    "v putwtval 0 -4 VVVV\n"
    "L compare 0 -2 VV\n"
    "v writebuf 0 -2 VV\n"
    "v setptrs 0 -1 V\n"
    "L getptrs 0 0\n"
    "v copy 0 -2 VV\n"
    "v copybuf 0 -2 VV\n"
    "i dev 0 -1 V\n"
    "i device 0 -1 V\n"
    "i devOK 0 0\n"
    "i deviceOK 0 0\n"
    "i rst 0 0\n"
    "i reset 0 0\n"
    "i enwrite 0 1 V\n"
    "i makecdb 0 -1 V\n"
    "i sendcdb 0 -2 VV\n"
    "v showcdb 0 0\n"
    "v clearcdb 0 0\n"
    "i loadcmds 0 1 V\n"
    "i savecmds 0 -1 V\n"
    "v dumpcmds 0 -1 V\n"
    "v clearcmds 0 0\n"
    "i cmd 0 2 LV\n"
    "i rdcmd 0 3 LVV\n"
    "i wtcmd 0 3 LVV\n"
    "i cmdstat 1 0\n"
    "i cmderrs 2 0\n"
    "v scan 0 0\n"
    "v ss 0 0\n"
    "v ds 0 0\n"
    "v getsnsdata 0 0\n"
    "v getsnskey 0 0\n"
    "v getsnsasc 0 0\n"
    "v getsnsascq 0 0\n"
    "v getsnsflags 0 0\n"
    "v getsnsinfo 0 0\n"
    "v getsnscmdspec 0 0\n"
    "i tur 0 0\n"
    "i inq 0 -1 V\n"
    "i rs 0 -1 V\n"
    "i msns 0 -2 VV\n"
    "i msel 0 -2 VV\n"
    "i rddrivebuf 0 -3 VVV\n"
    "i wrdrivebuf 0 -3 VVV\n"
    "i rdbufcap 0 -1 V\n"
    "i seek 0 1 V\n"
    "i read 0 2 VV\n"
    "i write 0 2 VV\n"
    "i rdcap 0 0\n"
    "i setra 0 2 VV\n"
    "i rdfmtcap 0 0\n"
    "i start 0 -1 V\n"
    "i stop 0 -1 V\n"
    "i eject 0 -1 V\n"
    "i prevent 1 -1 V\n"
    "i allow 0 -1 V\n"
    "i getconfig 0 -1 V\n"
    "i rdstruct 0 -1 V\n"
    "i sp 0 -2 VV\n"
    "i seek_msf 0 -3 VVV\n"
    "i playcd 0 2 VV\n"
    "i playcd_msf 1 6 VVVVVV\n"
    "i readcd 0 -2 VV\n"
    "i readcd_msf 0 -6 VVVVVV\n"
    "v rdi 0 0\n"
    "v rti 0 -2 VV\n"
    "v rdsubchan 0 -1 V\n"
    "v rdtoc 0 -1 V\n"
    "v rdtoc_msf 16 -1 V\n"
    "v rdses 1 0\n"
    "v rdses_msf 17 0\n"
    "v rdftoc 18 -1 V\n"
    "v rdftoc_msf 18 -1 V\n"
    "v rdpma 19 0\n"
    "v rdpma_msf 19 0\n"
    "v rdatip 20 0\n"
    "v rdatip_msf 20 0\n"
    "v rdtext 4 -1 V\n"
    "v rdtext_msf 20 -1 V\n"
    "v rdtpa 2 -2 VV\n"
    "v rdtpa_msf 3 -2 VV\n"
    "v closetrack 0 1 V\n"
    "v closesession 1 0\n"
    "v reservetrack 0 1 V\n"
    "i blank 0 -2 VV\n"
    "i erase 0 -2 VV\n"
    "v sync 0 -1 V\n"
    "v reads 0 2 VV\n"
    "v writes 0 2 VV\n"
    "v fileread 0 3 VVV\n"
    "v filewrite 0 2 VV\n"
    "v tagwrite 0 -3 VVV\n"
    "v tagread 0 -3 VVV\n"
    "v search 0 -3 VVV\n";

// Builds one row in the form of kFunctionRows: the type's character, the name, the selector and
// params.count(), then one kind code for each parameter. Count and codes are taken separately, so
// "v on_error 0 -1 V" has count -1 with one code, and a row without parameters, such as "s ver 0
// 0", gets no trailing space.
std::string rowText(const Function& row) {
    std::string text = std::string(1, static_cast<char>(row.type)) + " " + row.name.getstr() + " " +
                       std::to_string(row.selector) + " " + std::to_string(row.params.count());
    if (row.params.size() > 0) text += " ";
    for (int k = 1; k <= row.params.size(); ++k) text += static_cast<char>(row.params.code(k));
    return text + "\n";
}

// A linear walk up to the row with a null handler; it gives nullptr for an unknown name, which is
// why callers assert before they dereference.
const Function* rowNamed(const char* name) {
    for (const Function* row = tolvopers; row->handler != nullptr; ++row)
        if (std::string(row->name.getstr()) == name) return row;
    return nullptr;
}

// Besides the rows themselves, the sentinel that stops both loops must have void type, an empty
// name and selector 0.
TEST(DeviceTables, FunctionRowsKeepTheTableOrder) {
    std::string rows;
    for (const Function* row = tolvopers; row->handler != nullptr; ++row) rows += rowText(*row);
    EXPECT_EQ(rows, kFunctionRows);
    const Function* end = tolvopers;
    while (end->handler != nullptr) ++end;
    EXPECT_EQ(end->type, DT_VOID);
    EXPECT_STREQ(end->name.getstr(), "");
    EXPECT_EQ(end->selector, 0);
}

// Each pair shares one handler although their rows can differ in selector, such as cmdstat 1 and
// cmderrs 2, or prevent 1 and allow 0.
TEST(DeviceTables, NamesOfOneCommandShareOneHandler) {
    const char* const pairs[][2] = {
        {"copy", "copybuf"},       {"dev", "device"},       {"devOK", "deviceOK"},   {"rst", "reset"},
        {"blank", "erase"},        {"clrrd", "clearrd"},    {"clrwt", "clearwt"},    {"showrd", "showwt"},
        {"getval", "getrdval"},    {"putval", "putwtval"},  {"prevent", "allow"},    {"playcd", "playcd_msf"},
        {"closetrack", "closesession"}, {"cmdstat", "cmderrs"}, {"rdtoc", "rdtpa_msf"}, {"loadrd", "loadwt"},
    };
    for (const auto& pair : pairs) {
        ASSERT_NE(rowNamed(pair[0]), nullptr) << pair[0];
        ASSERT_NE(rowNamed(pair[1]), nullptr) << pair[1];
        EXPECT_EQ(rowNamed(pair[0])->handler, rowNamed(pair[1])->handler) << pair[0] << " " << pair[1];
    }
    // start and stop both have selector 0, yet they have different handlers.
    EXPECT_NE(rowNamed("start")->handler, rowNamed("stop")->handler);
}

// The defaults print as 2048, 32, 0 and 0; BIG, LITTLE and QUAD are printed without separators, so
// 0, 1 and 4 show as "014".
TEST_F(ScriptTest, ScriptVariablesReachTheModuleState) {
    EXPECT_EQ(run("print(blksize, \" \", pktsize, \" \", endian, \" \", cdb15, \" \", BIG, LITTLE, QUAD);"),
              "2048 32 0 0 014");
    run("blksize = 512; cdb10 = 7;");
    EXPECT_EQ(gBlockSize.scalar()->toInt32(), 512);
    EXPECT_EQ(uCDBa.scalar()->toInt32(), 7);
    // The module state is put back here, so later tests start from the defaults again.
    gBlockSize = 2048;
    uCDBa = 0;
    cmd.tur();
    // After a TUR, lastcdb holds its six-byte CDB with opcode 0; the two values print together as
    // "06".
    EXPECT_EQ(run("print(lastcdb[0], size(lastcdb));"), "06");
    // A write to the read-only lastcdb reports a variable error and leaves the list as it was,
    // still six entries long.
    EXPECT_EQ(run("lastcdb = mklist(1, 2);"), "\nVariable error: Variable is Read Only\n");
    EXPECT_EQ(run("print(size(lastcdb));"), "6");
}

TEST_F(ScriptTest, CmdstatAndCmderrsReadTheInterface) {
    addSenseFault(0x00, 2, 0x3a, 0, 2);
    cmd.tur();
    cmd.tur();
    cmd.tur();
    // Two of the three TURs fail and the third succeeds, so cmdstat shows 0 and cmderrs shows 2. A
    // second cmderrs then reads 0, so reading the count clears it.
    EXPECT_EQ(run("print(cmdstat(), \" \", cmderrs(), \" \", cmderrs());"), "0 2 0");
    cmd.tur();
    addSenseFault(0x00, 2, 0x3a, 0, 1);
    cmd.tur();
    // cmdstat gives the status of the last command, here 2 from the failing TUR, and the count
    // holds only the one failure since the last read.
    EXPECT_EQ(run("print(cmdstat(), \" \", cmderrs());"), "2 1");
}

TEST_F(ScriptTest, OnErrorRunsTheChosenFunctionOncePerFailedCommand) {
    run("var failures1 = 0; var seen1 = 0; func counter1() { failures1++; seen1 = cmdstat(); }");
    // on_error answers 1 and installs ErrorCallback as the interface's error callback.
    EXPECT_EQ(run("print(on_error(\"counter1\"));"), "1");
    EXPECT_EQ(tap->errorCallback, &ErrorCallback);
    cmd.tur();
    EXPECT_EQ(run("print(failures1);"), "0");
    addSenseFault(0x00, 2, 0x3a, 0, 1);
    cmd.tur();
    // Inside the callback, cmdstat already reports the failed command's status 2.
    EXPECT_EQ(run("print(failures1, \" \", seen1);"), "1 2");
    // A request that fails without a status is tried four times and counts as one failed command.
    addTransportFault(0x00, 4);
    const std::size_t before = cmdhistory.size();
    cmd.tur();
    EXPECT_EQ(cmdhistory.size(), before + 1);
    // The history grows by one entry, not four, and the callback sees status 255 for the failure
    // without a status.
    EXPECT_EQ(run("print(failures1, \" \", seen1);"), "2 255");
}

TEST_F(ScriptTest, CommandsTheFunctionSendsLeaveTheFailedCommandsSense) {
    autoshow = 0;
    run("var inner5 = 0; func probe5() { inner5 = tur(); }");
    run("on_error(\"probe5\");");
    // read returns 2. The callback's own TUR succeeds, which sets cmdstat to 0, but the sense
    // built-ins still report key 5 and ASC 0x21 (33) from the failed read.
    EXPECT_EQ(run("print(read(99999999, 1), \" \", inner5, \" \", cmdstat(), \" \", getsnskey(), \" \", getsnsasc());"),
              "2 0 0 5 33");  // cmdstat: the callback's own tur came last
    // The information field shows the requested LBA: 99999999 is 0x05F5E0FF.
    EXPECT_EQ(run("ss();"), "05f5e0ff info bytes\n  05/21/00  LOGICAL BLOCK ADDRESS OUT OF RANGE\n");
    // Calling on_error without an argument clears the choice, so later tests run no callback.
    run("on_error();");
}

TEST_F(ScriptTest, OnErrorChoosesOnlyScriptFunctionsWithoutParameters) {
    run("var failures2 = 0; func counter2() { failures2++; } func withParameter2(var x) { failures2 += 100; }");
    struct Case {
        const char* call;
        const char* output;
    } cases[] = {
        {"print(on_error(\"failures2\"));", "1"},
        {"print(on_error(\"withParameter2\"));", "1"},
        {"print(on_error(\"cmdstat\"));", "1"},
        {"print(on_error());", "1"},
        {"on_error(\"counter2\"); on_error(\"nosuchname2\");", "\nVariable error: Target of OnError not valid function\n"},
        {"on_error(mklist(1, 2));", "\nVariable error: Not a data variable\n"},
    };
    // For each case the function index stays 0 and a failed command calls nothing. In the fifth
    // case a valid choice followed by an unknown name also clears the earlier choice.
    for (const Case& c : cases) {
        EXPECT_EQ(run(c.call), c.output) << c.call;
        EXPECT_EQ(onErrorFunctionIndex, 0) << c.call;
        addSenseFault(0x00, 2, 0x3a, 0, 1);
        cmd.tur();
        EXPECT_EQ(run("print(failures2);"), "0") << c.call;
    }
    // A script function without parameters is the only kind that sets a nonzero index and runs
    // once per failed command.
    run("on_error(\"counter2\");");
    EXPECT_NE(onErrorFunctionIndex, 0);
    addSenseFault(0x00, 2, 0x3a, 0, 1);
    cmd.tur();
    EXPECT_EQ(run("print(failures2);"), "1");
}

TEST_F(ScriptTest, AnErrorInTheFunctionSurfacesFromTheCommand) {
    commandFile("tur : 0, 0, 0, 0, 0, 0 : n\n");
    LoadCommandFile(false);
    run("func broken3() { nosuchfunction3(); }");
    run("on_error(\"broken3\");");
    addSenseFault(0x00, 2, 0x3a, 0, 1);
    // The callback's error ends the running statement list before the print, and the output names
    // the missing function.
    const std::string out = run("usercmd(\"tur\", \"\"); print(\"not reached\");");
    EXPECT_EQ(out.find("not reached"), std::string::npos);
    EXPECT_NE(out.find("nosuchfunction3"), std::string::npos) << out;
    // No engine is left current after the error, and the next run works normally.
    EXPECT_EQ(pInterp->currentEngine, nullptr);
    EXPECT_EQ(run("print(\"next\");"), "next");
    // A failure outside any run, as from a user command typed at the prompt, throws to the caller.
    addSenseFault(0x00, 2, 0x3a, 0, 1);
    // Here no run is active, so the callback's error surfaces as an exception to the caller, and
    // the engine is again cleared.
    EXPECT_ANY_THROW(exeCmdList(DataVar("tur"), DataVar("")));
    EXPECT_EQ(pInterp->currentEngine, nullptr);
}

TEST_F(ScriptTest, AChoiceMadeInAFinishedScriptRunsNothing) {
    const std::string script = dir.write("chooser.zs", "func passing4() { print(\"ran\"); }\non_error(\"passing4\");\n");
    pInterp->interpret(DataVar(script.c_str()), SI_SCRIPT);
    EXPECT_EQ(captured(), "");
    // The choice outlives the script that made it.
    EXPECT_NE(onErrorFunctionIndex, 0);
    run("var filler4a = 1; var filler4b = 2; var filler4c = 3;");
    addSenseFault(0x00, 2, 0x3a, 0, 1);
    cmd.tur();
    EXPECT_EQ(captured(), "");
    // After more variables are declared, a failed command runs nothing, prints nothing and resets
    // the index to 0.
    EXPECT_EQ(onErrorFunctionIndex, 0);
}

class LogTest : public DevcmdsTest {
protected:
    // Wraps the temporary path in quotes so that it can be used as a script string literal.
    std::string quoted(const std::string& name) { return "\"" + dir.file(name) + "\""; }
};

TEST_F(LogTest, LoggingStartsMarksAndEndsTheLog) {
    run("logfile(" + quoted("one.log") + ");");
    cmd.tur();
    run("logging(1); logging(ON);");
    cmd.tur();
    run("logging(0);");
    cmd.tur();
    // logfile starts the log at once, so the first TUR is logged. Each logging(1) or logging(ON)
    // while the log is on adds a marker line, logging(0) writes the end line, and the TUR after it
    // is not logged.
    EXPECT_EQ(dir.read("one.log"),
              " *** Start Log *** \n00 00 00 00 00 00 \n-- Log Marker --\n-- Log Marker --\n"
              "00 00 00 00 00 00 \n *** End Log *** \n");
    run("logging(1);");
    cmd.tur();
    run("logging(0);");
    // Turning logging on again rewrites the file from its start instead of appending to it.
    EXPECT_EQ(dir.read("one.log"), " *** Start Log *** \n00 00 00 00 00 00 \n *** End Log *** \n");
}

TEST_F(LogTest, ANewNameWaitsForTheNextOpening) {
    // The second name does not replace the log that the first call opened.
    run("logfile(" + quoted("first.log") + "); logfile(" + quoted("second.log") + ");");
    cmd.tur();
    run("logging(0);");
    const std::string first = " *** Start Log *** \n00 00 00 00 00 00 \n *** End Log *** \n";
    EXPECT_EQ(dir.read("first.log"), first);
    // The second name is not opened until logging is next turned on.
    EXPECT_FALSE(std::filesystem::exists(dir.file("second.log")));
    run("logging(1);");
    cmd.tur();
    run("logging(0);");
    // The reopening writes only to the new name and leaves the first file untouched.
    EXPECT_EQ(dir.read("first.log"), first);
    EXPECT_EQ(dir.read("second.log"), first);
}

TEST_F(LogTest, LoggingWithoutALogfileUsesTheDefaultName) {
    const std::filesystem::path here = std::filesystem::current_path();
    // The default file goes to the current directory, so the test switches to the temporary
    // directory and switches back before reading.
    std::filesystem::current_path(dir.path());
    // Turning off a log that was never on returns 0 and creates no file.
    EXPECT_EQ(run("print(logging(0));"), "0");
    EXPECT_FALSE(std::filesystem::exists(dir.file("tolvolog.txt")));
    run("logging(1);");
    cmd.tur();
    run("logging(0);");
    std::filesystem::current_path(here);
    EXPECT_EQ(dir.read("tolvolog.txt"), " *** Start Log *** \n00 00 00 00 00 00 \n *** End Log *** \n");
}

}  // namespace
}  // namespace devcmdstest
