// Rows of the device table whose handlers are still to come: each refuses with an interface error. A block is
// deleted as its handlers are written in their own files.
#include <string>

#include "devcmds/devcmds.h"
#include "devcmds/handlers.h"

namespace {

[[noreturn]] Variant notAvailable(const char* handler) {
    interfaceError((std::string(handler) + " not available").c_str());
}

}  // namespace

// Sense, status and history built-ins, basic device commands, device selection and raw commands (i14).
Variant bi_Version(Stak*, int) { notAvailable("bi_Version"); }
Variant bi_Help(Stak*, int) { notAvailable("bi_Help"); }
Variant bi_dumpErrors(Stak*, int) { notAvailable("bi_dumpErrors"); }
Variant bi_clearErrors(Stak*, int) { notAvailable("bi_clearErrors"); }
Variant bi_saveErrors(Stak*, int) { notAvailable("bi_saveErrors"); }
Variant bi_dumpCmds(Stak*, int) { notAvailable("bi_dumpCmds"); }
Variant bi_clearCmds(Stak*, int) { notAvailable("bi_clearCmds"); }
Variant bi_ScanBus(Stak*, int) { notAvailable("bi_ScanBus"); }
Variant bi_ShowSense(Stak*, int) { notAvailable("bi_ShowSense"); }
Variant bi_DumpSense(Stak*, int) { notAvailable("bi_DumpSense"); }
Variant bi_GetSenseData(Stak*, int) { notAvailable("bi_GetSenseData"); }
Variant bi_GetSenseKey(Stak*, int) { notAvailable("bi_GetSenseKey"); }
Variant bi_GetSenseAsc(Stak*, int) { notAvailable("bi_GetSenseAsc"); }
Variant bi_GetSenseAscq(Stak*, int) { notAvailable("bi_GetSenseAscq"); }
Variant bi_GetSenseFlags(Stak*, int) { notAvailable("bi_GetSenseFlags"); }
Variant bi_GetSenseInfo(Stak*, int) { notAvailable("bi_GetSenseInfo"); }
Variant bi_GetSenseCmdSpecific(Stak*, int) { notAvailable("bi_GetSenseCmdSpecific"); }
Variant bi_ResetDevice(Stak*, int) { notAvailable("bi_ResetDevice"); }
Variant bi_TUR(Stak*, int) { notAvailable("bi_TUR"); }
Variant bi_Inquiry(Stak*, int) { notAvailable("bi_Inquiry"); }
Variant bi_ReqSense(Stak*, int) { notAvailable("bi_ReqSense"); }
Variant bi_RdCap(Stak*, int) { notAvailable("bi_RdCap"); }
Variant bi_Read(Stak*, int) { notAvailable("bi_Read"); }
Variant bi_Write(Stak*, int) { notAvailable("bi_Write"); }
Variant bi_LogSeek(Stak*, int) { notAvailable("bi_LogSeek"); }
Variant bi_MsfSeek(Stak*, int) { notAvailable("bi_MsfSeek"); }
Variant bi_SyncCache(Stak*, int) { notAvailable("bi_SyncCache"); }
Variant bi_Start(Stak*, int) { notAvailable("bi_Start"); }
Variant bi_Stop(Stak*, int) { notAvailable("bi_Stop"); }
Variant bi_Eject(Stak*, int) { notAvailable("bi_Eject"); }
Variant bi_PrevAllow(Stak*, int) { notAvailable("bi_PrevAllow"); }
Variant bi_SetDevice(Stak*, int) { notAvailable("bi_SetDevice"); }
Variant bi_ValidDevice(Stak*, int) { notAvailable("bi_ValidDevice"); }
Variant bi_EnWrite(Stak*, int) { notAvailable("bi_EnWrite"); }
Variant bi_MakeCDB(Stak*, int) { notAvailable("bi_MakeCDB"); }
Variant bi_SendCDB(Stak*, int) { notAvailable("bi_SendCDB"); }
Variant bi_ShowCDB(Stak*, int) { notAvailable("bi_ShowCDB"); }
Variant bi_ClearCDB(Stak*, int) { notAvailable("bi_ClearCDB"); }
Variant bi_Command(Stak*, int) { notAvailable("bi_Command"); }
Variant bi_ReadCmd(Stak*, int) { notAvailable("bi_ReadCmd"); }
Variant bi_WriteCmd(Stak*, int) { notAvailable("bi_WriteCmd"); }

// Buffer built-ins and buffer files; tagged write-and-verify and search; file transfers and multi-block commands (i16).
Variant bi_ShowBuf(Stak*, int) { notAvailable("bi_ShowBuf"); }
Variant bi_Buffer(Stak*, int) { notAvailable("bi_Buffer"); }
Variant bi_ClearBuf(Stak*, int) { notAvailable("bi_ClearBuf"); }
Variant bi_SaveBuf(Stak*, int) { notAvailable("bi_SaveBuf"); }
Variant bi_HexSaveBuf(Stak*, int) { notAvailable("bi_HexSaveBuf"); }
Variant bi_LoadBuf(Stak*, int) { notAvailable("bi_LoadBuf"); }
Variant bi_HexLoadBuf(Stak*, int) { notAvailable("bi_HexLoadBuf"); }
Variant bi_FillBuf(Stak*, int) { notAvailable("bi_FillBuf"); }
Variant bi_GetBuf(Stak*, int) { notAvailable("bi_GetBuf"); }
Variant bi_PutBuf(Stak*, int) { notAvailable("bi_PutBuf"); }
Variant bi_GetBufVal(Stak*, int) { notAvailable("bi_GetBufVal"); }
Variant bi_PutBufVal(Stak*, int) { notAvailable("bi_PutBufVal"); }
Variant bi_CompareBuf(Stak*, int) { notAvailable("bi_CompareBuf"); }
Variant bi_WriteBuffer(Stak*, int) { notAvailable("bi_WriteBuffer"); }
Variant bi_SetPointers(Stak*, int) { notAvailable("bi_SetPointers"); }
Variant bi_GetPointers(Stak*, int) { notAvailable("bi_GetPointers"); }
Variant bi_CopyBuffer(Stak*, int) { notAvailable("bi_CopyBuffer"); }
Variant bi_TagWrite(Stak*, int) { notAvailable("bi_TagWrite"); }
Variant bi_TagRead(Stak*, int) { notAvailable("bi_TagRead"); }
Variant bi_Search(Stak*, int) { notAvailable("bi_Search"); }
Variant bi_FileWrite(Stak*, int) { notAvailable("bi_FileWrite"); }
Variant bi_FileRead(Stak*, int) { notAvailable("bi_FileRead"); }
Variant bi_Writes(Stak*, int) { notAvailable("bi_Writes"); }
Variant bi_Reads(Stak*, int) { notAvailable("bi_Reads"); }
