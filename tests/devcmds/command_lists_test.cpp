// User command lists: the command-list file's reader and writer, the runner on the virtual drive, loadcmds and
// savecmds.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "devcmds_fixture.h"
#include "state/shell_state.h"
#include "values/fileaccess.h"

namespace devcmdstest {
namespace {

// The texts of an entry's items, the parameter count included.
std::vector<std::string> entryOf(const char* name) {
    // Looks the name up in the command table. A missing name or a non-list value gives
    // {"<missing>"}, so a failed comparison shows a readable value.
    HashItem* item = cmdhash.hash()->Exists(DataVar(name));
    if (item == nullptr || item->value.list() == nullptr) return {"<missing>"};
    std::vector<std::string> texts;
    for (ListItem* it = item->value.list()->head; it != nullptr; it = it->next) texts.push_back(it->getstr());
    return texts;
}

std::vector<std::string> tableKeys() {
    std::vector<std::string> keys;
    // Keys come in the order the hash links its items. The tests below expect that to be the order
    // of first definition.
    for (HashItem* it = cmdhash.hash()->head; it != nullptr; it = it->next) keys.push_back(it->getstr());
    return keys;
}

// Every entry of the table, one line each.
std::string tableText() {
    std::string text;
    for (const std::string& key : tableKeys()) {
        text += key + " =";
        for (const std::string& item : entryOf(key.c_str())) text += " [" + item + "]";
        text += "\n";
    }
    return text;
}

// Each line reads name : elements : direction // comment. The letters a and b mark parameter
// bytes. The direction is r, w, n, x or blank, with an optional length: "r 0x800" is 2048 bytes
// in. In apart, a and A take the high and low byte of one argument, as its test in
// ArgumentsFillTheirFieldsMostSignificantFirst shows.
const char* const kCommands =
    "rd10 : 0x28, 0, a, a, a, a, 0, b, b, 0 : r 0x800 // read\n"
    "wr10 : 0x2a, 0, a, a, a, a, 0, b, b, 0 : w 0x800 // write\n"
    "eject2 : 0x1b, 0, 0, 0, 2, 0 : n\n"
    "tur_x : 0, 0, 0, 0, 0, 0 : x\n"
    "tur_blank : 0, 0, 0, 0, 0, 0 :   \n"
    "inq_all : 0x12, 0, 0, 0, 0xff, 0 : r\n"
    "out12 : 0x55, 0x10, 0, 0, 0, 0, 0, 0, 12, 0 : w 12\n"
    "apart : 0, a, 0, A, 0, 0 : n\n";

class CommandListTest : public DevcmdsTest {
protected:
    void loadCommands() {
        commandFile(kCommands);
        // false means a missing file is passed over silently, while true makes it an interface
        // error; see AMissingFileIsPassedOverOrReported.
        LoadCommandFile(false);
    }

    // Runs a user command that must raise an interface error; returns what it wrote to standard output.
    std::string interfaceErrorOf(const char* name, const char* args) {
        // The error text is written to standard output before ui_error is thrown. The capture
        // returns that text for the caller to compare.
        return standardOutputOf([&] { EXPECT_THROW(exeCmdList(DataVar(name), DataVar(args)), ui_error); });
    }

    int send(const char* name, const char* args) {
        Variant status = exeCmdList(DataVar(name), DataVar(args));
        // The returned status is 0 for a good command and 2 for the failed read in
        // AFailedReadShowsItsSenseAsAutoshowAsks.
        return status.scalar()->toInt32();
    }
};

TEST_F(CommandListTest, ReadsALineIntoCommentCountElementsAndDirection) {
    loadCommands();
    // An entry is a list: the comment, which keeps its leading blank, then the parameter count,
    // each element as written, and the direction text, which keeps the blank before "//".
    EXPECT_EQ(entryOf("rd10"), (std::vector<std::string>{" read", "2", "0x28", "0", "a", "a", "a", "a", "0", "b", "b",
                                                         "0", "r 0x800 "}));
    EXPECT_EQ(cmdhash.hash()->Exists(DataVar("rd10"))->value.list()->head->next->type, DT_INT);
    EXPECT_EQ(entryOf("eject2"), (std::vector<std::string>{"", "0", "0x1b", "0", "0", "0", "2", "0", "n"}));
    // apart counts one parameter, although its bytes a and A are apart.
    EXPECT_EQ(entryOf("apart"), (std::vector<std::string>{"", "1", "0", "a", "0", "A", "0", "0", "n"}));
    EXPECT_EQ(entryOf("tur_blank").back(), "");
}

TEST_F(CommandListTest, PassesOverLinesOutsideTheFormat) {
    commandFile(
        "// a comment : 0x00 : n\n"
        "   : 0x00 : n\n"
        "\t \t: 0x00 : n\n"
        "twofields : 0x00\n"
        "endsafter : 0x00 :\n"
        "a//b : 0x00 : n\n"
        "long : 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16 : n\n"
        "commented : 0x00 : n // first : ignored\n"
        "plain : 0x00 : n\n"
        "sixteen : 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 : n\n"
        "gaps : 1,, 2, : r 4\n"
        "dos : 0x00 : n // written with CR LF\r\n"
        "\n");
    // The lines passed over are a line starting with "//", a blank name, fewer than three fields,
    // an empty direction, a name holding "//" and more than 16 elements. Sixteen elements load.
    LoadCommandFile(false);
    EXPECT_EQ(tableKeys(), (std::vector<std::string>{"commented", "plain", "sixteen", "gaps", "dos"}));
    // Only the first "//" starts the comment, so the colon after it belongs to the comment text.
    EXPECT_EQ(entryOf("commented").front(), " first ");
    EXPECT_EQ(entryOf("plain").front(), "");
    EXPECT_EQ(entryOf("gaps"), (std::vector<std::string>{"", "0", "1", "", "2", "", "r 4"}));  // "2, " ends in a blank piece
    // The carriage return is dropped from the end of a CR LF line.
    EXPECT_EQ(entryOf("dos").front(), " written with CR LF");
}

TEST_F(CommandListTest, LaterDefinitionsReplaceInPlaceAndOthersStay) {
    commandFile("one : 1 : n\ntwo : 2 : n\none : 3 : n // again\n", "first");
    LoadCommandFile(false);
    EXPECT_EQ(tableKeys(), (std::vector<std::string>{"one", "two"}));
    // A name defined twice keeps its first place in the table and takes the later line's contents.
    EXPECT_EQ(entryOf("one"), (std::vector<std::string>{" again", "0", "3", "n "}));

    commandFile("three : 4 : n\ntwo : 5 : w\n", "second");
    // A second load adds and replaces entries without clearing the ones it does not name.
    LoadCommandFile(false);
    EXPECT_EQ(tableKeys(), (std::vector<std::string>{"one", "two", "three"}));
    EXPECT_EQ(entryOf("two"), (std::vector<std::string>{"", "0", "5", "w"}));
    EXPECT_EQ(entryOf("one"), (std::vector<std::string>{" again", "0", "3", "n "}));
}

TEST_F(CommandListTest, AMissingFileIsPassedOverOrReported) {
    loadCommands();
    const std::string before = tableText();
    cmdfile = DataVar(dir.file("missing").c_str());
    EXPECT_EQ(standardOutputOf([] { LoadCommandFile(false); }), "");
    EXPECT_EQ(standardOutputOf([] { EXPECT_THROW(LoadCommandFile(true), ui_error); }),
              " Program Interface error - File not found: " + dir.file("missing") + "\n");
    EXPECT_EQ(tableText(), before);
}

TEST_F(CommandListTest, AFileThatNeverEndsIsRefusedAndTheTableKept) {
    loadCommands();
    const std::string before = tableText();
    cmdfile = DataVar("/dev/zero");
    setWholeFileLimitForTesting(1 << 16);
    EXPECT_EQ(standardOutputOf([] { EXPECT_THROW(LoadCommandFile(true), ui_error); }),
              " Program Interface error - File too large: /dev/zero\n");
    setWholeFileLimitForTesting(0);
    EXPECT_EQ(tableText(), before);
}

TEST_F(CommandListTest, LoaderRunnerAndWriterNeedAHash) {
    commandFile(kCommands);
    cmdhash = Variant(5);
    try {
        LoadCommandFile(false);
        ADD_FAILURE() << "no error";
    } catch (const VarTypeException& e) {
        EXPECT_STREQ(e.message, "Not a hash variable.");
    }
    EXPECT_THROW(exeCmdList(DataVar("rd10"), DataVar("16 1")), VarTypeException);
    cmdfile = DataVar(dir.file("saved").c_str());
    EXPECT_THROW(SaveCommandFile(), VarTypeException);
    EXPECT_FALSE(std::filesystem::exists(dir.file("saved")));
    cmdfile = DataVar(dir.file("missing").c_str());
    // The missing file is passed over before the table's type is checked, so this load raises
    // nothing.
    EXPECT_NO_THROW(LoadCommandFile(false));
}

TEST_F(CommandListTest, WritesOneLinePerEntryThatLoadsBack) {
    commandFile(
        "rd10 : 0x28, 0, a, a, a, a, 0, b, b, 0 : r 0x800 // read\n"
        "eject2 : 0x1b, 0, 0, 0, 2, 0 : n\n"
        "gaps : 1,, 2 :  w 4  // two // slashes\n");
    LoadCommandFile(false);
    const std::string loaded = tableText();
    cmdfile = DataVar(dir.file("saved").c_str());
    SaveCommandFile();
    // The writer joins elements with ", " (an empty element becomes "1, , 2") and drops the
    // direction's leading blanks. When there is a comment it writes "//" then the comment, so "w 4
    // " plus " two // slashes" gives the line shown.
    EXPECT_EQ(dir.read("saved"),
              "rd10 : 0x28, 0, a, a, a, a, 0, b, b, 0 : r 0x800 // read\n"
              "eject2 : 0x1b, 0, 0, 0, 2, 0 : n\n"
              "gaps : 1, , 2 : w 4  // two // slashes\n");
    cmdhash = Variant(HashVar());
    LoadCommandFile(false);
    EXPECT_EQ(tableText(), loaded);
}

// The table takes the first 9999 lines of a file, each as its own line; loadcmds says how many more there were,
// start-up and the window's load dialog (no report) say nothing.
TEST_F(CommandListTest, LinesPastTheLimitAreNotLoadedAndLoadcmdsSaysHowMany) {
    std::string text;
    for (int i = 0; i < 30000; ++i) text += "c" + std::to_string(i) + " : 0, 0, 0, 0, 0, 0 : n\n";
    const std::string file = commandFile(text);
    // Only loadcmds reports the lines past the limit; this load prints nothing and captures
    // nothing.
    EXPECT_EQ(standardOutputOf([] { LoadCommandFile(false); }), "");
    EXPECT_EQ(captured(), "");
    ASSERT_EQ(tableKeys().size(), 9999u);
    EXPECT_EQ(tableKeys().back(), "c9998");
    EXPECT_EQ(entryOf("c9998").back(), "n");
    cmdhash = Variant(HashVar());
    EXPECT_EQ(run("print(loadcmds(\"" + file + "\"));"),
              "20001 lines not loaded (a command list holds at most 9999 lines)\n0");
    EXPECT_EQ(tableKeys().size(), 9999u);

    // Saved and loaded again, the table stays as it is, one line an entry.
    EXPECT_EQ(run("print(savecmds(\"" + dir.file("saved") + "\"));"), "0");
    const std::string saved = dir.read("saved");
    // The saved file is exactly the first 9999 lines of the input.
    EXPECT_EQ(saved, text.substr(0, text.find("c9999 ")));
    const std::string loaded = tableText();
    cmdhash = Variant(HashVar());
    EXPECT_EQ(run("print(loadcmds(\"" + dir.file("saved") + "\"));"), "0");
    EXPECT_EQ(tableText(), loaded);
}

// A text a script put into an entry may hold line feeds; the saved entry still takes one line.
TEST_F(CommandListTest, AnEntryWithLineFeedsIsSavedOnOneLine) {
    run("cmdlist[\"two\"] = mklist(\" a\\nb\", 0, \"0\\n\", \"n\\n\");");
    cmdfile = DataVar(dir.file("saved").c_str());
    SaveCommandFile();
    // Each line feed becomes a blank. The element "0\n" gives "0 ", hence two blanks before the
    // colon, and the comment " a\nb" gives " a b".
    EXPECT_EQ(dir.read("saved"), "two : 0  : n // a b\n");
}

TEST_F(CommandListTest, ScriptsLoadAndSaveThroughCmdfile) {
    const std::string first = commandFile(kCommands, "first");
    cmdfile = DataVar("");
    const std::string saved = dir.file("saved");
    EXPECT_EQ(run("print(loadcmds(\"" + first + "\"));"), "0");
    // loadcmds stores the name it was given in cmdfile, and savecmds does the same.
    EXPECT_STREQ(cmdfile.getstr(), first.c_str());
    const std::string loaded = tableText();
    EXPECT_EQ(run("print(savecmds(\"" + saved + "\"));"), "0");
    EXPECT_STREQ(cmdfile.getstr(), saved.c_str());
    cmdhash = Variant(HashVar());
    // savecmds() with no name writes to cmdfile, which is the file just loaded.
    EXPECT_EQ(run("loadcmds(\"" + saved + "\"); savecmds(); print(size(keys(cmdlist)));"), "8");
    EXPECT_EQ(tableText(), loaded);
    std::string written = kCommands;
    written.replace(written.find(":   \n"), 5, ": \n");  // the direction text is kept without its leading blanks
    EXPECT_EQ(dir.read("saved"), written);
}

TEST_F(CommandListTest, LoadcmdsOfAMissingFileEndsTheRunAndKeepsTheName) {
    loadCommands();
    const std::string before = tableText();
    const std::string missing = dir.file("missing");
    std::string shown;
    const std::string out =
        standardOutputOf([&] { shown = run("loadcmds(\"" + missing + "\"); print(\"not reached\");"); });
    EXPECT_EQ(out, " Program Interface error - File not found: " + missing + "\n");
    EXPECT_EQ(shown, "");
    EXPECT_EQ(tableText(), before);
    // The failed loadcmds still leaves its name in cmdfile, while the table is untouched.
    EXPECT_STREQ(cmdfile.getstr(), missing.c_str());
}

TEST_F(CommandListTest, WritesAndReadsBackABlock) {
    loadCommands();
    for (int i = 0; i < 2048; ++i) obuf.data[i] = static_cast<unsigned char>(i * 7 + 3);
    EXPECT_EQ(send("wr10", "16 1"), 0);
    // Parameter a fills bytes 2 to 5 with 16, most significant first, and b fills bytes 7 and 8
    // with 1.
    EXPECT_EQ(cdbBytes(), (std::vector<int>{0x2a, 0, 0, 0, 0, 0x10, 0, 0, 1, 0}));
    EXPECT_EQ(tap->transferLength, 2048);
    EXPECT_EQ(last_size, 0);  // data out leaves it

    // "0x10" is hex and "01" is 1, so the bytes match the decimal call above.
    EXPECT_EQ(send("rd10", "0x10 01"), 0);
    EXPECT_EQ(cdbBytes(), (std::vector<int>{0x28, 0, 0, 0, 0, 0x10, 0, 0, 1, 0}));
    EXPECT_EQ(tap->transferLength, 2048);
    EXPECT_EQ(last_size, 2048);
    EXPECT_EQ(std::memcmp(ibuf.data, obuf.data, 2048), 0);
    EXPECT_EQ(cs.targetStatus, 0);
    EXPECT_EQ(captured(), "");  // autoshow 1, no time asked for
}

TEST_F(CommandListTest, ArgumentsFillTheirFieldsMostSignificantFirst) {
    loadCommands();
    struct Case {
        const char* args;
        std::vector<int> cdb;
    } cases[] = {
        {"268435456 1", {0x28, 0, 0x10, 0, 0, 0, 0, 0, 1, 0}},
        {"4294967295 0xffff", {0x28, 0, 0xff, 0xff, 0xff, 0xff, 0, 0xff, 0xff, 0}},
        {"-1 0", {0x28, 0, 0xff, 0xff, 0xff, 0xff, 0, 0, 0, 0}},
        {"020 0x0", {0x28, 0, 0, 0, 0, 0x10, 0, 0, 0, 0}},
        {"-2147483648 0X1F", {0x28, 0, 0x80, 0, 0, 0, 0, 0, 0x1f, 0}},
        {"+16 00", {0x28, 0, 0, 0, 0, 0x10, 0, 0, 0, 0}},
        {"0 -0", {0x28, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        send("rd10", c.args);
        EXPECT_EQ(cdbBytes(), c.cdb) << c.args;
    }
    send("apart", "0x1234");
    // The one argument 0x1234 fills a and A, high byte first, around the fixed zero between them.
    EXPECT_EQ(cdbBytes(), (std::vector<int>{0, 0x12, 0, 0x34, 0, 0}));
}

TEST_F(CommandListTest, WrongArgumentsSendNothing) {
    loadCommands();
    struct Case {
        const char* args;
        std::string message;
    } cases[] = {
        {"16", "Parameter count mismatch"},
        {"16 1 2", "Parameter count mismatch"},
        {"", "Parameter count mismatch"},
        {"16  1", "Parameter count mismatch"},
        {"16 65536", "cdb value overflow: 65536"},
        {"1 0x10000", "cdb value overflow: 0x10000"},
        // A value of 2^32 or more never wraps into a small address.
        {"4294967296 1", "cdb value overflow: 4294967296"},
        {"0x100000000 1", "cdb value overflow: 0x100000000"},
        {"99999999999999999999 1", "cdb value overflow: 99999999999999999999"},
        {"0x10000000000000000 1", "cdb value overflow: 0x10000000000000000"},
        {"-9223372036854775809 1", "cdb value overflow: -9223372036854775809"},
        {"1 -1", "cdb value overflow: -1"},  // unsigned 32 bits overflow a 2-byte field
        // Below -2^31 a negative value would wrap into a small address.
        {"-4294967293 1", "cdb value overflow: -4294967293"},
        {"-2147483649 1", "cdb value overflow: -2147483649"},
        // A piece is wholly a number or none: no digits read up to the first other character.
        {"8abc 1", "cdb value overflow: 8abc"},
        {"1e1 1", "cdb value overflow: 1e1"},
        {"08 1", "cdb value overflow: 08"},
        {"0x 1", "cdb value overflow: 0x"},
        {"0x1g 1", "cdb value overflow: 0x1g"},
        {"-0x10 1", "cdb value overflow: -0x10"},
        {"16 +", "cdb value overflow: +"},
        {"16 1.5", "cdb value overflow: 1.5"},
    };
    for (const Case& c : cases) {
        // The history size is taken before each call so the check after it shows that nothing was
        // sent.
        const std::size_t sent = cmdhistory.size();
        EXPECT_EQ(interfaceErrorOf("rd10", c.args), " Program Interface error - " + c.message + "\n") << c.args;
        EXPECT_EQ(cmdhistory.size(), sent) << c.args;
    }
    EXPECT_EQ(interfaceErrorOf("apart", "1 2"), " Program Interface error - Parameter count mismatch\n");
}

TEST_F(CommandListTest, DirectionTextGivesDirectionAndLength) {
    loadCommands();
    struct Case {
        const char* name;
        const char* args;
        int length;
        std::vector<int> cdb;
    } cases[] = {
        {"eject2", "ignored words 1 2", 0, {0x1b, 0, 0, 0, 2, 0}},
        {"tur_x", "", 0, {0, 0, 0, 0, 0, 0}},
        {"tur_blank", "", 0, {0, 0, 0, 0, 0, 0}},
        {"inq_all", "", 65536, {0x12, 0, 0, 0, 0xff, 0}},
        {"out12", "", 12, {0x55, 0x10, 0, 0, 0, 0, 0, 0, 12, 0}},
    };
    for (const Case& c : cases) {
        send(c.name, c.args);
        EXPECT_EQ(cdbBytes(), c.cdb) << c.name;
        EXPECT_EQ(tap->transferLength, c.length) << c.name;
    }
    // last_size keeps inq_all's 65536 because out12, sent after it, moves data out.
    EXPECT_EQ(last_size, 65536);  // the data-in command's length; the data-out command left it
}

TEST_F(CommandListTest, ClearsTheMarkedStretchOfTheReadBufferFirst) {
    loadCommands();
    std::memset(ibuf.data, 0xAA, 200);
    last_size = 100;
    // Before sending, the runner clears the first last_size bytes of the read buffer: here 100, so
    // index 99 is 0 and index 100 keeps 0xAA. A command with no data in leaves last_size at 100.
    EXPECT_EQ(send("tur_x", ""), 0);
    EXPECT_EQ(ibuf.data[99], 0);
    EXPECT_EQ(ibuf.data[100], 0xAA);
    EXPECT_EQ(last_size, 100);
}

TEST_F(CommandListTest, AFailedReadShowsItsSenseAsAutoshowAsks) {
    loadCommands();
    addSenseFault(0x28, 3, 0x11, 0);
    // The fault stays in place, so both sends fail with status 2. At the autoshow level in force
    // the sense is shown and last_size becomes the sense length.
    EXPECT_EQ(send("rd10", "16 1"), 2);
    EXPECT_NE(captured(), "");
    EXPECT_EQ(last_size, 18);  // the sense length

    captured().clear();
    autoshow = 0;
    EXPECT_EQ(send("rd10", "16 1"), 2);
    EXPECT_EQ(captured(), "");
    // With autoshow 0 nothing is shown, and last_size is the read's 2048 bytes instead of the
    // sense length.
    EXPECT_EQ(last_size, 2048);
}

TEST_F(CommandListTest, AGoodReadIsDumpedAtAutoshowTwo) {
    loadCommands();
    autoshow = 2;
    EXPECT_EQ(send("rd10", "16 1"), 0);
    const std::string& out = captured();
    EXPECT_EQ(out.rfind("00000000:  ", 0), 0u);
    // 2048 bytes make 128 rows, from 00000000 to 000007f0; no row starts at 00000800.
    EXPECT_NE(out.find("\r\n000007f0:  "), std::string::npos);
    EXPECT_EQ(out.find("00000800:  "), std::string::npos);
}

TEST_F(CommandListTest, AnEntryChangedBetweenRunsIsSentAsItNowStands) {
    loadCommands();
    send("rd10", "16 1");
    // Through cmdlist: the operation code, a parameter element made a fixed one, and the direction text.
    run("cmdlist[\"rd10\"][2] = \"0x88\"; cmdlist[\"rd10\"][9] = \"7\"; cmdlist[\"rd10\"][12] = \"r 0x1000\";");
    send("rd10", "16 1");
    EXPECT_EQ(cdbBytes(), (std::vector<int>{0x88, 0, 0, 0, 0, 0x10, 0, 7, 1, 0}));
    EXPECT_EQ(tap->transferLength, 4096);
    // Setting the element back to "b" makes the field two bytes again, because each run reads the
    // entry as it now stands.
    run("cmdlist[\"rd10\"][9] = \"b\";");
    send("rd10", "16 1");
    EXPECT_EQ(cdbBytes(), (std::vector<int>{0x88, 0, 0, 0, 0, 0x10, 0, 0, 1, 0}));
    // Another command between two runs of one.
    send("eject2", "");
    send("rd10", "16 2");
    EXPECT_EQ(cdbBytes(), (std::vector<int>{0x88, 0, 0, 0, 0, 0x10, 0, 0, 2, 0}));
    EXPECT_EQ(interfaceErrorOf("rd10", "16"), " Program Interface error - Parameter count mismatch\n");
}

TEST_F(CommandListTest, EntriesAScriptSpoiledAreRefused) {
    loadCommands();
    cmdhash.hash()->FindIt(DataVar("bad"))->value = DataVar(5);
    EXPECT_EQ(interfaceErrorOf("bad", ""), " Program Interface error - Not a command list entry: bad\n");
    EXPECT_EQ(interfaceErrorOf("nosuch", ""), " Program Interface error - Unknown command: nosuch\n");
    ListVar empty;
    empty.push(DataVar(""));
    empty.push(DataVar(0));
    empty.push(DataVar("n"));
    cmdhash.hash()->FindIt(DataVar("nobytes"))->value = empty;
    // An entry with a comment, a count and a direction but no elements has a CDB of length 0 and
    // is refused.
    EXPECT_EQ(interfaceErrorOf("nobytes", ""), " Program Interface error - CDB length 0 is outside 1 to 16 bytes\n");
    ListVar reversed;
    reversed.push(DataVar(""));
    reversed.push(DataVar(0));
    reversed.push(DataVar(0));
    reversed.push(DataVar("r -5"));
    cmdhash.hash()->FindIt(DataVar("negative"))->value = reversed;
    EXPECT_EQ(interfaceErrorOf("negative", ""), " Program Interface error - Negative data length: -5\n");
}

TEST_F(CommandListTest, ATypedUserCommandRunsThroughTheInterpreter) {
    loadCommands();
    // lastcdb holds the ten bytes sent: byte 0 is 0x28 (40) and byte 5 is the 16.
    EXPECT_EQ(run("print(usercmd(\"rd10\", \"16 1\"), \" \", lastcdb[0], \" \", lastcdb[5], \" \", size(lastcdb));"),
              "0 40 16 10");
    std::string shown;
    const std::string out = standardOutputOf([&] { shown = run("usercmd(\"rd10\", \"16\"); print(\"not reached\");"); });
    EXPECT_EQ(out, " Program Interface error - Parameter count mismatch\n");
    EXPECT_EQ(shown, "");  // the run ends without a further report
}

TEST(CdbBytes, TakeTheLowByteOfEachElementsNumber) {
    ListVar list;
    for (const char* text : {"40", "0x28", "300", "-1", "7.9"}) list.push(DataVar(text));
    CDB cdb;
    // Each byte is the low byte of its element's number. 300 gives 44, -1 gives 255 and 7.9 gives
    // 7. The sixth byte, past the five elements, reads 0.
    SetCDB(cdb, list);
    EXPECT_EQ(std::vector<int>(cdb.bytes, cdb.bytes + 6), (std::vector<int>{40, 0, 44, 255, 7, 0}));

    ListVar field;
    // The field starts at index 1 and is three bytes wide. 0x0102 fills it 0, 1, 2 and the list
    // grows to four items.
    loadcdb(field, DataVar("0x0102"), 3, 1);
    ASSERT_EQ(field.count, 4);
    EXPECT_EQ(std::vector<int>({field(1).toInt32(), field(2).toInt32(), field(3).toInt32()}),
              (std::vector<int>{0, 1, 2}));
    ListVar wide;
    // A six-byte field puts 0x01020304 in its low four bytes, with zeros above.
    loadcdb(wide, DataVar("0x01020304"), 6, 0);
    EXPECT_EQ(std::vector<int>({wide(0).toInt32(), wide(1).toInt32(), wide(2).toInt32(), wide(5).toInt32()}),
              (std::vector<int>{0, 0, 1, 4}));

    // Fields wider than four bytes take values beyond 32 bits; a negative value stays unsigned 32 bits.
    struct Wide {
        const char* piece;
        int width;
        std::vector<int> bytes;
    } wideCases[] = {
        {"4294967296", 6, {0, 1, 0, 0, 0, 0}},
        {"0x0102030405060708", 8, {1, 2, 3, 4, 5, 6, 7, 8}},
        {"18446744073709551615", 8, {255, 255, 255, 255, 255, 255, 255, 255}},
        {"-1", 6, {0, 0, 255, 255, 255, 255}},
        {"-2147483648", 4, {0x80, 0, 0, 0}},
    };
    for (const Wide& c : wideCases) {
        ListVar bytes;
        loadcdb(bytes, DataVar(c.piece), c.width, 0);
        std::vector<int> got;
        for (int k = 0; k < c.width; ++k) got.push_back(bytes(static_cast<unsigned>(k)).toInt32());
        EXPECT_EQ(got, c.bytes) << c.piece;
    }
}

}  // namespace
}  // namespace devcmdstest
