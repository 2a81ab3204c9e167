// The handlers of the device built-in table tolvopers, grouped by the file that defines them. Each takes the
// argument vector and the row's selector and returns the result.
#pragma once

#include "interp/registration.h"

// Version, tips, log, histories, status, bus scan and sense (sense_and_history.cpp, log_and_status.cpp).
Variant bi_Version(Stak* args, int selector);
Variant bi_Help(Stak* args, int selector);
Variant bi_Logging(Stak* args, int selector);
Variant bi_setLogFile(Stak* args, int selector);
Variant bi_dumpErrors(Stak* args, int selector);
Variant bi_clearErrors(Stak* args, int selector);
Variant bi_saveErrors(Stak* args, int selector);
Variant bi_dumpCmds(Stak* args, int selector);
Variant bi_clearCmds(Stak* args, int selector);
Variant bi_CmdStat(Stak* args, int selector);  // 1 cmdstat, 2 cmderrs
Variant bi_ScanBus(Stak* args, int selector);
Variant bi_ShowSense(Stak* args, int selector);
Variant bi_DumpSense(Stak* args, int selector);
Variant bi_GetSenseData(Stak* args, int selector);
Variant bi_GetSenseKey(Stak* args, int selector);
Variant bi_GetSenseAsc(Stak* args, int selector);
Variant bi_GetSenseAscq(Stak* args, int selector);
Variant bi_GetSenseFlags(Stak* args, int selector);
Variant bi_GetSenseInfo(Stak* args, int selector);
Variant bi_GetSenseCmdSpecific(Stak* args, int selector);
Variant bi_ResetDevice(Stak* args, int selector);

// The error callback's choice (error_callback.cpp).
Variant bi_OnErrorFn(Stak* args, int selector);

// User command lists (command_lists.cpp).
Variant bi_LoadCmds(Stak* args, int selector);
Variant bi_SaveCmds(Stak* args, int selector);

// Buffer built-ins and buffer files; the selector is an RDWT value where a row pair shares a handler.
Variant bi_ShowBuf(Stak* args, int selector);
Variant bi_Buffer(Stak* args, int selector);
Variant bi_ClearBuf(Stak* args, int selector);
Variant bi_SaveBuf(Stak* args, int selector);
Variant bi_HexSaveBuf(Stak* args, int selector);
Variant bi_LoadBuf(Stak* args, int selector);
Variant bi_HexLoadBuf(Stak* args, int selector);
Variant bi_FillBuf(Stak* args, int selector);
Variant bi_GetBuf(Stak* args, int selector);
Variant bi_PutBuf(Stak* args, int selector);
Variant bi_GetBufVal(Stak* args, int selector);
Variant bi_PutBufVal(Stak* args, int selector);
Variant bi_CompareBuf(Stak* args, int selector);
Variant bi_WriteBuffer(Stak* args, int selector);
Variant bi_SetPointers(Stak* args, int selector);
Variant bi_GetPointers(Stak* args, int selector);
Variant bi_CopyBuffer(Stak* args, int selector);

// Device selection and raw commands (selection_and_raw.cpp).
Variant bi_SetDevice(Stak* args, int selector);
Variant bi_ValidDevice(Stak* args, int selector);
Variant bi_EnWrite(Stak* args, int selector);
Variant bi_MakeCDB(Stak* args, int selector);
Variant bi_SendCDB(Stak* args, int selector);
Variant bi_ShowCDB(Stak* args, int selector);
Variant bi_ClearCDB(Stak* args, int selector);
Variant bi_Command(Stak* args, int selector);
Variant bi_ReadCmd(Stak* args, int selector);
Variant bi_WriteCmd(Stak* args, int selector);

// Basic device commands (basic_commands.cpp).
Variant bi_TUR(Stak* args, int selector);
Variant bi_Inquiry(Stak* args, int selector);
Variant bi_ReqSense(Stak* args, int selector);
Variant bi_RdCap(Stak* args, int selector);
Variant bi_Read(Stak* args, int selector);
Variant bi_Write(Stak* args, int selector);
Variant bi_LogSeek(Stak* args, int selector);
Variant bi_MsfSeek(Stak* args, int selector);
Variant bi_SyncCache(Stak* args, int selector);
Variant bi_Start(Stak* args, int selector);
Variant bi_Stop(Stak* args, int selector);
Variant bi_Eject(Stak* args, int selector);
Variant bi_PrevAllow(Stak* args, int selector);  // 1 prevent, 0 allow

// Mode pages, capacities and drive buffers.
Variant bi_ModeSense(Stak* args, int selector);
Variant bi_ModeSelect(Stak* args, int selector);
Variant bi_RdFmtCap(Stak* args, int selector);
Variant bi_RdBufCap(Stak* args, int selector);
Variant bi_SetRA(Stak* args, int selector);
Variant bi_Speed(Stak* args, int selector);
Variant bi_WriteDriveBuffer(Stak* args, int selector);
Variant bi_ReadDriveBuffer(Stak* args, int selector);

// Optical disc commands.
Variant bi_ReadSubChan(Stak* args, int selector);
Variant bi_ReadCD(Stak* args, int selector);
Variant bi_ReadCD_MSF(Stak* args, int selector);
Variant bi_PlayCD(Stak* args, int selector);  // 0 playcd, 1 playcd_msf
Variant bi_ReadTrackInfo(Stak* args, int selector);
Variant bi_ReadDiscInfo(Stak* args, int selector);
Variant bi_ReadTOC(Stak* args, int selector);  // the READ TOC format, plus 16 for the MSF bit
Variant bi_Close(Stak* args, int selector);    // 0 closetrack, 1 closesession
Variant bi_ReserveTrack(Stak* args, int selector);
Variant bi_Blank(Stak* args, int selector);
Variant bi_RdStruct(Stak* args, int selector);
Variant bi_GetConfig(Stak* args, int selector);

// Tagged write-and-verify and search.
Variant bi_TagWrite(Stak* args, int selector);
Variant bi_TagRead(Stak* args, int selector);
Variant bi_Search(Stak* args, int selector);

// File transfers and multi-block commands.
Variant bi_FileWrite(Stak* args, int selector);
Variant bi_FileRead(Stak* args, int selector);
Variant bi_Writes(Stak* args, int selector);
Variant bi_Reads(Stak* args, int selector);

// Operations of the basic commands that other handlers share.
namespace devcmds {
// SEEK(10) to the block: result in cs, the no-data display, the target status.
Variant seek(long lba);
// SYNCHRONIZE CACHE(10) of the whole cache, with IMMED when `immediate` is not 0: result in cs, the no-data
// display, the target status. Callers that need the outcome read cs.
Variant synccache(int immediate);
// START STOP UNIT with byte 4 = mode & 3: result in cs, nothing shown, the target status.
int StartStop(int mode, int immediate);
}  // namespace devcmds
