// The device built-in tables, the module state they bind to, the interface-error report and argument readings.
#include "devcmds/devcmds.h"

#include "devcmds/handler_args.h"
#include "devcmds/handlers.h"
#include "gen/display.h"
#include "state/shell_state.h"

// Storage for the module state declared in devcmds.h. The starting values are what a script sees
// before start-up or a handler changes them. cmdfile is empty, so no command list is read until
// start-up names the file.
DataVar cmdfile("");
// An empty hash, so the "Not a hash variable." check of LoadCommandFile and SaveCommandFile passes
// from the start.
Variant cmdhash(DT_HASH);
CmdRet cs;
// Zero means clearFilled zeroes nothing before the first data-in command or buffer operation.
int last_size = 0;
Variant gBlockSize(2048);
Variant gPacketSize(32);
// Zero is the value of the constant BIG below, so the starting byte order reads as BIG.
Variant gEndian(0);
// An integer, not a list, until start-up makes it refer to the interface's last CDB bytes.
Variant lastcdb(0);
// Registered in vars below as cdb0 ... cdb15. The last six, uCDBa ... uCDBf, bind to the decimal
// names cdb10 ... cdb15.
Variant uCDB0(0), uCDB1(0), uCDB2(0), uCDB3(0), uCDB4(0), uCDB5(0), uCDB6(0), uCDB7(0);
Variant uCDB8(0), uCDB9(0), uCDBa(0), uCDBb(0), uCDBc(0), uCDBd(0), uCDBe(0), uCDBf(0);
// Zero is the "none chosen" value: ErrorCallback returns at once, and bi_OnErrorFn resets to it
// before each new choice.
int onErrorFunctionIndex = 0;
// Zero until makecdb runs, so showcdb prints no bytes before then.
int userCDBsize = 0;

namespace {

// Short names that keep the MPL parameter lists readable: V for a scalar parameter and L for a
// list parameter. L appears only as the first parameter of cmd, rdcmd and wtcmd. The rows with a
// negative count belong to handlers that read their later arguments through optionalInt or a size
// check; examples are on_error with no argument and msns without a page control.
constexpr int V = PT_SCALAR;
constexpr int L = PT_LIST;

}  // namespace

// One row a line: return type, script name, handler, parameter set, selector, in the table's own order.
Function tolvopers[] = {
    Function('s', "ver", bi_Version, MPL(0), 0),
    Function('v', "help", bi_Help, MPL(0), 0),
    Function('v', "logging", bi_Logging, MPL(1, V), 0),
    Function('v', "logfile", bi_setLogFile, MPL(1, V), 0),
    Function('v', "on_error", bi_OnErrorFn, MPL(-1, V), 0),
    Function('v', "dumperrors", bi_dumpErrors, MPL(-1, V), 0),
    Function('v', "clearerrors", bi_clearErrors, MPL(0), 0),
    Function('v', "saveerrors", bi_saveErrors, MPL(1, V), 0),
    Function('i', "showrd", bi_ShowBuf, MPL(-1, V), RD),
    Function('i', "showwt", bi_ShowBuf, MPL(-1, V), WT),
    Function('i', "rdbuf", bi_Buffer, MPL(1, V), RD),
    Function('i', "wtbuf", bi_Buffer, MPL(1, V), WT),
    Function('v', "clrrd", bi_ClearBuf, MPL(-1, V), RD),
    Function('v', "clrwt", bi_ClearBuf, MPL(-1, V), WT),
    Function('v', "clearrd", bi_ClearBuf, MPL(-1, V), RD),
    Function('v', "clearwt", bi_ClearBuf, MPL(-1, V), WT),
    Function('v', "saverd", bi_SaveBuf, MPL(-3, V, V, V), RD),
    Function('v', "savewt", bi_SaveBuf, MPL(-3, V, V, V), WT),
    Function('v', "hexsaverd", bi_HexSaveBuf, MPL(-3, V, V, V), RD),
    Function('v', "hexsavewt", bi_HexSaveBuf, MPL(-3, V, V, V), WT),
    Function('i', "loadrd", bi_LoadBuf, MPL(-2, V, V), RD),
    Function('i', "loadwt", bi_LoadBuf, MPL(-2, V, V), WT),
    Function('i', "hexloadrd", bi_HexLoadBuf, MPL(-2, V, V), RD),
    Function('i', "hexloadwt", bi_HexLoadBuf, MPL(-2, V, V), WT),
    Function('v', "fillrd", bi_FillBuf, MPL(-2, V, V), RD),
    Function('v', "fillwt", bi_FillBuf, MPL(-2, V, V), WT),
    Function('d', "getrd", bi_GetBuf, MPL(2, V, V), RD),
    Function('d', "getwt", bi_GetBuf, MPL(2, V, V), WT),
    Function('v', "putrd", bi_PutBuf, MPL(2, V, V), RD),
    Function('v', "putwt", bi_PutBuf, MPL(2, V, V), WT),
    Function('d', "getval", bi_GetBufVal, MPL(-3, V, V, V), RD),
    Function('v', "putval", bi_PutBufVal, MPL(-4, V, V, V, V), WT),
    Function('d', "getrdval", bi_GetBufVal, MPL(-3, V, V, V), RD),
    Function('v', "putwtval", bi_PutBufVal, MPL(-4, V, V, V, V), WT),
    Function('L', "compare", bi_CompareBuf, MPL(-2, V, V), 0),
    Function('v', "writebuf", bi_WriteBuffer, MPL(-2, V, V), 0),
    Function('v', "setptrs", bi_SetPointers, MPL(-1, V), 0),
    Function('L', "getptrs", bi_GetPointers, MPL(0), 0),
    Function('v', "copy", bi_CopyBuffer, MPL(-2, V, V), 0),
    Function('v', "copybuf", bi_CopyBuffer, MPL(-2, V, V), 0),
    Function('i', "dev", bi_SetDevice, MPL(-1, V), 0),
    Function('i', "device", bi_SetDevice, MPL(-1, V), 0),
    Function('i', "devOK", bi_ValidDevice, MPL(0), 0),
    Function('i', "deviceOK", bi_ValidDevice, MPL(0), 0),
    Function('i', "rst", bi_ResetDevice, MPL(0), 0),
    Function('i', "reset", bi_ResetDevice, MPL(0), 0),
    Function('i', "enwrite", bi_EnWrite, MPL(1, V), 0),
    Function('i', "makecdb", bi_MakeCDB, MPL(-1, V), 0),
    Function('i', "sendcdb", bi_SendCDB, MPL(-2, V, V), 0),
    Function('v', "showcdb", bi_ShowCDB, MPL(0), 0),
    Function('v', "clearcdb", bi_ClearCDB, MPL(0), 0),
    Function('i', "loadcmds", bi_LoadCmds, MPL(1, V), 0),
    Function('i', "savecmds", bi_SaveCmds, MPL(-1, V), 0),
    Function('v', "dumpcmds", bi_dumpCmds, MPL(-1, V), 0),
    Function('v', "clearcmds", bi_clearCmds, MPL(0), 0),
    Function('i', "cmd", bi_Command, MPL(2, L, V), 0),
    Function('i', "rdcmd", bi_ReadCmd, MPL(3, L, V, V), 0),
    Function('i', "wtcmd", bi_WriteCmd, MPL(3, L, V, V), 0),
    Function('i', "cmdstat", bi_CmdStat, MPL(0), 1),
    Function('i', "cmderrs", bi_CmdStat, MPL(0), 2),
    Function('v', "scan", bi_ScanBus, MPL(0), 0),
    Function('v', "ss", bi_ShowSense, MPL(0), 0),
    Function('v', "ds", bi_DumpSense, MPL(0), 0),
    Function('v', "getsnsdata", bi_GetSenseData, MPL(0), 0),
    Function('v', "getsnskey", bi_GetSenseKey, MPL(0), 0),
    Function('v', "getsnsasc", bi_GetSenseAsc, MPL(0), 0),
    Function('v', "getsnsascq", bi_GetSenseAscq, MPL(0), 0),
    Function('v', "getsnsflags", bi_GetSenseFlags, MPL(0), 0),
    Function('v', "getsnsinfo", bi_GetSenseInfo, MPL(0), 0),
    Function('v', "getsnscmdspec", bi_GetSenseCmdSpecific, MPL(0), 0),
    Function('i', "tur", bi_TUR, MPL(0), 0),
    Function('i', "inq", bi_Inquiry, MPL(-1, V), 0),
    Function('i', "rs", bi_ReqSense, MPL(-1, V), 0),
    Function('i', "msns", bi_ModeSense, MPL(-2, V, V), 0),
    Function('i', "msel", bi_ModeSelect, MPL(-2, V, V), 0),
    Function('i', "rddrivebuf", bi_ReadDriveBuffer, MPL(-3, V, V, V), 0),
    Function('i', "wrdrivebuf", bi_WriteDriveBuffer, MPL(-3, V, V, V), 0),
    Function('i', "rdbufcap", bi_RdBufCap, MPL(-1, V), 0),
    Function('i', "seek", bi_LogSeek, MPL(1, V), 0),
    Function('i', "read", bi_Read, MPL(2, V, V), 0),
    Function('i', "write", bi_Write, MPL(2, V, V), 0),
    Function('i', "rdcap", bi_RdCap, MPL(0), 0),
    Function('i', "setra", bi_SetRA, MPL(2, V, V), 0),
    Function('i', "rdfmtcap", bi_RdFmtCap, MPL(0), 0),
    Function('i', "start", bi_Start, MPL(-1, V), 0),
    Function('i', "stop", bi_Stop, MPL(-1, V), 0),
    Function('i', "eject", bi_Eject, MPL(-1, V), 0),
    Function('i', "prevent", bi_PrevAllow, MPL(-1, V), 1),
    Function('i', "allow", bi_PrevAllow, MPL(-1, V), 0),
    Function('i', "getconfig", bi_GetConfig, MPL(-1, V), 0),
    Function('i', "rdstruct", bi_RdStruct, MPL(-1, V), 0),
    Function('i', "sp", bi_Speed, MPL(-2, V, V), 0),
    Function('i', "seek_msf", bi_MsfSeek, MPL(-3, V, V, V), 0),
    Function('i', "playcd", bi_PlayCD, MPL(2, V, V), 0),
    Function('i', "playcd_msf", bi_PlayCD, MPL(6, V, V, V, V, V, V), 1),
    Function('i', "readcd", bi_ReadCD, MPL(-2, V, V), 0),
    Function('i', "readcd_msf", bi_ReadCD_MSF, MPL(-6, V, V, V, V, V, V), 0),
    Function('v', "rdi", bi_ReadDiscInfo, MPL(0), 0),
    Function('v', "rti", bi_ReadTrackInfo, MPL(-2, V, V), 0),
    Function('v', "rdsubchan", bi_ReadSubChan, MPL(-1, V), 0),
    Function('v', "rdtoc", bi_ReadTOC, MPL(-1, V), 0),
    Function('v', "rdtoc_msf", bi_ReadTOC, MPL(-1, V), 16),
    Function('v', "rdses", bi_ReadTOC, MPL(0), 1),
    Function('v', "rdses_msf", bi_ReadTOC, MPL(0), 17),
    Function('v', "rdftoc", bi_ReadTOC, MPL(-1, V), 18),
    Function('v', "rdftoc_msf", bi_ReadTOC, MPL(-1, V), 18),
    Function('v', "rdpma", bi_ReadTOC, MPL(0), 19),
    Function('v', "rdpma_msf", bi_ReadTOC, MPL(0), 19),
    Function('v', "rdatip", bi_ReadTOC, MPL(0), 20),
    Function('v', "rdatip_msf", bi_ReadTOC, MPL(0), 20),
    Function('v', "rdtext", bi_ReadTOC, MPL(-1, V), 4),
    Function('v', "rdtext_msf", bi_ReadTOC, MPL(-1, V), 20),
    Function('v', "rdtpa", bi_ReadTOC, MPL(-2, V, V), 2),
    Function('v', "rdtpa_msf", bi_ReadTOC, MPL(-2, V, V), 3),
    Function('v', "closetrack", bi_Close, MPL(1, V), 0),
    Function('v', "closesession", bi_Close, MPL(0), 1),
    Function('v', "reservetrack", bi_ReserveTrack, MPL(1, V), 0),
    Function('i', "blank", bi_Blank, MPL(-2, V, V), 0),
    Function('i', "erase", bi_Blank, MPL(-2, V, V), 0),
    Function('v', "sync", bi_SyncCache, MPL(-1, V), 0),
    Function('v', "reads", bi_Reads, MPL(2, V, V), 0),
    Function('v', "writes", bi_Writes, MPL(2, V, V), 0),
    Function('v', "fileread", bi_FileRead, MPL(3, V, V, V), 0),
    Function('v', "filewrite", bi_FileWrite, MPL(2, V, V), 0),
    Function('v', "tagwrite", bi_TagWrite, MPL(-3, V, V, V), 0),
    Function('v', "tagread", bi_TagRead, MPL(-3, V, V, V), 0),
    Function('v', "search", bi_Search, MPL(-3, V, V, V), 0),
    Function(),
};

// The last field is true only for lastcdb, the read-only variable. autoshow and showtime bind to
// storage that is not defined in this file. The 'H' row exposes cmdhash itself as cmdlist, so a
// script that edits cmdlist edits the table that exeCmdList and SaveCommandFile use. The final
// row, with null storage and an empty name, ends the table.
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

// ON/OFF and on/off give the same values in both cases. BIG and LITTLE are 0 and 1, matching the
// values gEndian can hold. BYTE ... QUAD number 1 to 4. The last row, with an empty name, ends the
// table.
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

// Never returns. The throw leaves the handler at the point of the call, so nothing after it runs.
// In keep, that means cs keeps the previous result, and the device layer's refusal text becomes
// the reason printed.
void interfaceError(const char* reason) {
    // A notice on standard output, after anything display has written there, so the order on screen is kept.
    notice(stdout, " Program Interface error - %s\n", reason);
    throw ui_error();
}

namespace devcmds {

// Every argument reader below goes through this one. A nil or textless argument is therefore
// handled by the same NilRule::textless rule whether it is read as text, as 64 bits or as 32 bits.
DataVar const& scalarArg(Variant& value) { return readScalar(value, NilRule::textless); }

std::string textArg(Variant& value) { return scalarArg(value).getstr(); }

// The full 64-bit reading, for lengths that must not lose their high bits. nonNegativeLength of
// the drive buffer handlers uses it so that a length past 32 bits is refused or checked whole.
long long int64Arg(Variant& value) { return scalarArg(value).toInt64(); }

int intArg(Variant& value) { return scalarArg(value).toInt32(); }

// An argument past the end of the stack gives the fallback without reading anything, while a
// present argument is always read. For example, sp(8) has one argument, so optionalInt(args, 1,
// read) returns 8 and the write speed equals the read speed.
int optionalInt(Stak* args, std::size_t index, int fallback) {
    return index < args->size() ? intArg((*args)[index]) : fallback;
}

// Reads a setting variable such as autoshow or showtime by the same rule as a script argument.
int settingInt(Variant& setting) { return intArg(setting); }

}  // namespace devcmds
