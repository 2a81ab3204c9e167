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
