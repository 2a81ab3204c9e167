// The device built-in tables, the module state they bind to, the interface-error report and argument readings.
#include "devcmds/devcmds.h"

#include <cstdio>

#include "devcmds/handler_args.h"
#include "shell/shell_state.h"

DataVar cmdfile("");
Variant cmdhash(DT_HASH);
CmdRet cs;
int last_size = 0;
Variant gBlockSize(2048);
Variant gPacketSize(32);
Variant gEndian(0);
Variant lastcdb(0);
Variant uCDB0(0), uCDB1(0), uCDB2(0), uCDB3(0), uCDB4(0), uCDB5(0), uCDB6(0), uCDB7(0);
Variant uCDB8(0), uCDB9(0), uCDBa(0), uCDBb(0), uCDBc(0), uCDBd(0), uCDBe(0), uCDBf(0);
int onErrorFunctionIndex = 0;

namespace {

constexpr int V = PT_SCALAR;

}  // namespace

// One row a line: return type, script name, handler, parameter set, selector, in the table's own order. The rows
// of the device commands, the buffer built-ins and the other utilities take their places among these.
Function tolvopers[] = {
    Function('v', "logging", bi_Logging, MPL(1, V), 0),
    Function('v', "logfile", bi_setLogFile, MPL(1, V), 0),
    Function('v', "on_error", bi_OnErrorFn, MPL(-1, V), 0),
    Function('i', "loadcmds", bi_LoadCmds, MPL(1, V), 0),
    Function('i', "savecmds", bi_SaveCmds, MPL(-1, V), 0),
    Function('i', "cmdstat", bi_CmdStat, MPL(0), 1),
    Function('i', "cmderrs", bi_CmdStat, MPL(0), 2),
    Function(),
};

Variable vars[] = {
    Variable('i', "autoshow", &autoshow, false),
    Variable('i', "showtime", &showtime, false),
    Variable('i', "cdb0", &uCDB0, false),
    Variable('i', "cdb1", &uCDB1, false),
    Variable('i', "cdb2", &uCDB2, false),
    Variable('i', "cdb3", &uCDB3, false),
    Variable('i', "cdb4", &uCDB4, false),
    Variable('i', "cdb5", &uCDB5, false),
    Variable('i', "cdb6", &uCDB6, false),
    Variable('i', "cdb7", &uCDB7, false),
    Variable('i', "cdb8", &uCDB8, false),
    Variable('i', "cdb9", &uCDB9, false),
    Variable('i', "cdb10", &uCDBa, false),
    Variable('i', "cdb11", &uCDBb, false),
    Variable('i', "cdb12", &uCDBc, false),
    Variable('i', "cdb13", &uCDBd, false),
    Variable('i', "cdb14", &uCDBe, false),
    Variable('i', "cdb15", &uCDBf, false),
    Variable('i', "pktsize", &gPacketSize, false),
    Variable('i', "blksize", &gBlockSize, false),
    Variable('i', "endian", &gEndian, false),
    Variable('H', "cmdlist", &cmdhash, false),
    Variable('L', "lastcdb", &lastcdb, true),
    Variable(static_cast<DataType>(0), "", nullptr, false),
};

Constant cons[] = {
    Constant('i', "ON", DataVar(1)),
    Constant('i', "OFF", DataVar(0)),
    Constant('i', "on", DataVar(1)),
    Constant('i', "off", DataVar(0)),
    Constant('i', "BIG", DataVar(0)),
    Constant('i', "LITTLE", DataVar(1)),
    Constant('i', "BYTE", DataVar(1)),
    Constant('i', "WORD", DataVar(2)),
    Constant('i', "TRIP", DataVar(3)),
    Constant('i', "QUAD", DataVar(4)),
    Constant(static_cast<DataType>(0), "", DataVar(0)),
};

void interfaceError(const char* reason) {
    // Straight to standard output, after anything display has written there, so the order on screen is kept.
    std::fflush(stdout);
    std::printf(" Program Interface error - %s\n", reason);
    std::fflush(stdout);
    throw ui_error();
}

namespace devcmds {

DataVar& scalarArg(Variant& value) {
    DataVar* scalar = value.scalar();
    if (scalar == nullptr || !isScalarType(scalar->type)) throw VarTypeException("Not a data variable");
    return *scalar;
}

std::string textArg(Variant& value) { return scalarArg(value).getstr(); }

int intArg(Variant& value) { return scalarArg(value).toInt32(); }

long long wideArg(Variant& value) { return scalarArg(value).toInt64(); }

int settingInt(Variant& setting) { return intArg(setting); }

}  // namespace devcmds
