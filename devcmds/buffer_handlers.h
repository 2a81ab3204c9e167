// Handlers of the buffer built-ins, the buffer files, the tagged write-and-verify with search, and the file
// transfers with the multi-block commands.
#pragma once

#include "interp/registration.h"

// One byte: rdbuf, wtbuf.
Variant bi_Buffer(Stak* args, int selector);
// showrd, showwt.
Variant bi_ShowBuf(Stak* args, int selector);
// clrrd, clrwt, clearrd, clearwt.
Variant bi_ClearBuf(Stak* args, int selector);
Variant bi_FillBuf(Stak* args, int selector);
Variant bi_GetBuf(Stak* args, int selector);
Variant bi_PutBuf(Stak* args, int selector);
// getval, getrdval: from the read buffer.
Variant bi_GetBufVal(Stak* args, int selector);
// putval, putwtval: into the write buffer.
Variant bi_PutBufVal(Stak* args, int selector);
Variant bi_CompareBuf(Stak* args, int selector);
Variant bi_WriteBuffer(Stak* args, int selector);
// copy, copybuf: read buffer to write buffer.
Variant bi_CopyBuffer(Stak* args, int selector);
Variant bi_SetPointers(Stak* args, int selector);
Variant bi_GetPointers(Stak* args, int selector);

// Buffer files.
Variant bi_SaveBuf(Stak* args, int selector);
Variant bi_HexSaveBuf(Stak* args, int selector);
Variant bi_LoadBuf(Stak* args, int selector);
Variant bi_HexLoadBuf(Stak* args, int selector);

// Tagged write-and-verify and search.
Variant bi_TagWrite(Stak* args, int selector);
Variant bi_TagRead(Stak* args, int selector);
Variant bi_Search(Stak* args, int selector);

// File transfers and multi-block commands.
Variant bi_FileWrite(Stak* args, int selector);
Variant bi_FileRead(Stak* args, int selector);
Variant bi_Writes(Stak* args, int selector);
Variant bi_Reads(Stak* args, int selector);
