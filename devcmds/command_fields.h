// Argument, CDB field and answer header readings shared by the disc, mode page and drive buffer handlers.
#pragma once

#include "devcmds/devcmds.h"
#include "devcmds/handler_args.h"

namespace devcmds {

// Writes the low `width` bytes of value into the CDB from byte `at`, most significant first.
inline void putField(CDB& cdb, int at, int width, unsigned long long value) {
    for (int i = 0; i < width; ++i) cdb[at + i] = static_cast<unsigned char>(value >> (8 * (width - 1 - i)));
}

// The shown length a big-endian header field gives: the field of `width` bytes at `at` in the read buffer, plus
// `extra`, at most 256. The field is read only when the command succeeded and brought it into the buffer (the
// `received` bytes, within the buffer's room); otherwise the length is `failure`.
inline int lengthFromHeader(int received, int at, int width, unsigned extra, int failure) {
    const int end = at + width;
    if (cs.targetStatus != 0 || received < end || ibuf.space < end) return failure;
    unsigned long long value = 0;
    for (int i = at; i < end; ++i) value = value << 8 | ibuf.data[i];
    value += extra;
    return value < 256 ? static_cast<int>(value) : 256;
}

// The same for the result kept in cs.
inline int lengthFromHeader(int at, int width, unsigned extra, int failure) {
    return lengthFromHeader(cs.bytes, at, width, extra, failure);
}

}  // namespace devcmds
