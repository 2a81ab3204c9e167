// The device built-ins' test fixture: set-up of buffers, drive, back-end, interpreter and module state.
#include "devcmds_fixture.h"

#include "builtins/builtins.h"
#include "device/cmdret.h"
#include "gen/display.h"
#include "platform/platform.h"
#include "state/shell_state.h"

#include <cstdio>

namespace devcmdstest {

namespace {

// The display sink: it appends each piece of display output to captured(), which run() later
// slices.
void capture(const char* text, std::size_t length) { captured().append(text, length); }

// Backs the usercmd row. Both arguments must be data variables, or a VarTypeException is thrown;
// the result is whatever exeCmdList returns for the name and its argument text.
Variant runUserCommand(Stak* args, int) {
    DataVar* name = (*args)[0].scalar();
    DataVar* rest = (*args)[1].scalar();
    if (name == nullptr || rest == nullptr) throw VarTypeException("Not a data variable");
    return exeCmdList(*name, *rest);
}

// The default-constructed Function() ends the table, since AddFunctions is given no row count.
Function consoleRows[] = {
    Function('i', "usercmd", runUserCommand, MPL(2, PT_SCALAR, PT_SCALAR), 0),
    Function(),
};

// One static block of 2 * kBufferSize bytes. The first half is the input buffer and the second
// half the output buffer, so the data pointers stay the same across cases.
std::vector<unsigned char>& bufferMemory() {
    static std::vector<unsigned char> memory(2 * kBufferSize);
    return memory;
}

}  // namespace

std::string& captured() {
    static std::string text;
    return text;
}

// Builds the interpreter on the first call only and never deletes it. Every call resets pInterp to
// it, so the global points at this interpreter even if a case changed it.
Zarn& interpreter() {
    static Zarn* za = [] {
        auto* z = new Zarn;
        z->AddBuiltIns();
        z->AddFunctions(consoleRows);
        z->AddFunctions(tolvopers);
        z->AddVariables(vars);
        z->AddConstants(cons);
        return z;
    }();
    pInterp = za;
    return *za;
}

// Each case starts from zeroed buffers, the plain virtual device, empty histories, a default
// CmdRet, a 2048-byte block size and cleared CDB variables.
void DevcmdsTest::SetUp() {
    std::vector<unsigned char>& memory = bufferMemory();
    std::fill(memory.begin(), memory.end(), 0);
    buffSize = kBufferSize;
    ibuffer = memory.data();
    obuffer = memory.data() + kBufferSize;
    ibuf.Init(ibuffer, kBufferSize);
    obuf.Init(obuffer, kBufferSize);
    // The sink is installed before useDevices, so output written during start-up is captured and
    // then discarded.
    setDisplaySink(capture);
    useDevices("virtual");
    errhistory.clear();
    cmdhistory.clear();
    cs = CmdRet();
    last_size = 0;
    gBlockSize = 2048;
    userCDBsize = 0;
    // Zeroes all sixteen CDB-byte variables, so bytes left by makecdb or cdbN assignments do not
    // carry over into the next case.
    for (Variant* byte : {&uCDB0, &uCDB1, &uCDB2, &uCDB3, &uCDB4, &uCDB5, &uCDB6, &uCDB7, &uCDB8, &uCDB9, &uCDBa,
                          &uCDBb, &uCDBc, &uCDBd, &uCDBe, &uCDBf})
        *byte = 0;
    autoshow = 1;
    showtime = 0;
    scripting = false;
    cmdhash = Variant(HashVar());
    cmdfile = DataVar("");
    interpreter();
    captured().clear();
}

// On failure, the ASSERT_ macros return from this method early. It takes the first adapter that
// has any unit and tries only that adapter's first unit.
void DevcmdsTest::useDevices(const std::string& list, int preference) {
    std::string error;
    ASSERT_TRUE(platform::configureDevices(list, &error)) << error;
    ASSERT_TRUE(cmd.InitIntf(preference));
    bool selected = false;
    for (HostAdapter& adapter : tap->adapters) {
        if (adapter.units.empty()) continue;
        const Unit& first = adapter.units.front();
        selected = tap->SetDevice(first.ha, first.target, 0);
        break;
    }
    ASSERT_TRUE(selected);
    // Makes the script variable lastcdb read the back-end's copy of the last CDB.
    lastcdb.refer(&tap->lastCdb);
    captured().clear();
}

// Clears the error callback and onErrorFunctionIndex, so an on_error handler from one case cannot
// run in the next. Faults are cleared on each virtual drive until virtualDrive returns null.
void DevcmdsTest::TearDown() {
    if (tap != nullptr) tap->errorCallback = nullptr;
    onErrorFunctionIndex = 0;
    delete logger;
    logger = nullptr;
    for (std::size_t i = 0; platform::virtualDrive(i) != nullptr; ++i) platform::virtualDrive(i)->clearFaults();
    setDisplaySink(nullptr);
}

void TransferTest::TearDown() {
    scripting = false;
    gPacketSize = 32;
    gBlockSize = 2048;
    // pointer(0) returns 0 when it moves the data pointer back to the buffer's base.
    EXPECT_EQ(ibuf.pointer(0), 0);
    EXPECT_EQ(obuf.pointer(0), 0);
    DevcmdsTest::TearDown();
}

// Leaves the fault's kind and times at their defaults.
void TransferTest::failBlocks(int opcode, long long firstLba, int key, int asc, long long lastLba) {
    platform::vdrive::Fault f;
    f.opcode = static_cast<std::uint8_t>(opcode);
    f.firstLba = firstLba;
    f.lastLba = lastLba;
    f.key = static_cast<std::uint8_t>(key);
    f.asc = static_cast<std::uint8_t>(asc);
    platform::virtualDrive(0)->addFault(f);
}

// Returns only the part of captured() added after start. Earlier output is left out, and nothing
// is returned if evaluate throws.
std::string DevcmdsTest::run(const std::string& text) {
    const std::size_t start = captured().size();
    evaluate(text);
    return captured().substr(start);
}

Variant DevcmdsTest::evaluate(const std::string& text) { return interpreter().evaluate(DataVar(text.c_str()), false); }

std::string DevcmdsTest::commandFile(const std::string& text, const std::string& name) {
    std::string path = dir.write(name, text);
    cmdfile = DataVar(path.c_str());
    return path;
}

void DevcmdsTest::addSenseFault(int opcode, int key, int asc, int ascq, int times) {
    platform::vdrive::Fault f;
    f.kind = platform::vdrive::Fault::Kind::Sense;
    f.opcode = static_cast<std::uint8_t>(opcode);
    f.key = static_cast<std::uint8_t>(key);
    f.asc = static_cast<std::uint8_t>(asc);
    f.ascq = static_cast<std::uint8_t>(ascq);
    f.times = times;
    platform::virtualDrive(0)->addFault(f);
}

void DevcmdsTest::addTransportFault(int opcode, int times) {
    platform::vdrive::Fault f;
    f.kind = platform::vdrive::Fault::Kind::Transport;
    f.opcode = static_cast<std::uint8_t>(opcode);
    f.times = times;
    platform::virtualDrive(0)->addFault(f);
}

std::vector<int> DevcmdsTest::cdbBytes() {
    std::vector<int> bytes;
    for (int i = 0; i < tap->cdbLength; ++i) bytes.push_back(tap->cdb[i]);
    return bytes;
}

// For READ(10) and WRITE(10), bytes 2 to 5 form the big-endian LBA and bytes 7 to 8 the block
// count. For example, 28 00 00 00 00 10 00 00 01 00 gives "28 16 1".
std::vector<std::string> DevcmdsTest::commandsSent() {
    std::vector<std::string> sent;
    char line[40];
    for (const CmdLog& c : cmdhistory) {
        if (c.cdb[0] == 0x28 || c.cdb[0] == 0x2A)
            std::snprintf(line, sizeof line, "%02x %u %u", c.cdb[0],
                          (c.cdb[2] << 24) | (c.cdb[3] << 16) | (c.cdb[4] << 8) | c.cdb[5], (c.cdb[7] << 8) | c.cdb[8]);
        else
            std::snprintf(line, sizeof line, "%02x", c.cdb[0]);
        sent.emplace_back(line);
    }
    return sent;
}

}  // namespace devcmdstest
