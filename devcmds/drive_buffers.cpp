// The drive's own buffer memory: wrdrivebuf (WRITE BUFFER) and rddrivebuf (READ BUFFER).
#include <algorithm>

#include "devcmds/command_fields.h"
#include "devcmds/device_frame.h"
#include "devcmds/handler_args.h"
#include "devcmds/handlers.h"
#include "gen/display.h"

namespace {

// WRITE BUFFER sends a 4-byte header from write-buffer byte 12, then the data the script put from byte 16 on.
constexpr int kHeaderAt = 12;
constexpr int kHeaderLength = 4;
constexpr int kDataMode = 2;
constexpr int kFormatErrorStatus = 253;

// Both handlers take at most three arguments; more is refused without sending, leaving cs but its status.
bool refusedFormat(Stak* args) {
    if (args->size() < 4) return false;
    display("Command format error.\n");
    cs.targetStatus = kFormatErrorStatus;
    return true;
}

// The length argument, read whole: a length past 32 bits is never taken for its low bits.
long long nonNegativeLength(Stak* args) {
    const long long length = devcmds::int64Arg((*args)[1]);
    if (length < 0) interfaceError("Negative drive buffer length");
    return length;
}

CDB bufferCdb(unsigned char opcode, int mode, unsigned offset, long long length) {
    CDB cdb;
    cdb[0] = opcode;
    cdb[1] = static_cast<unsigned char>(mode);
    devcmds::putField(cdb, 3, 3, offset);
    devcmds::putField(cdb, 6, 3, static_cast<unsigned long long>(length));
    return cdb;
}

}  // namespace

// wrdrivebuf(offset, length[, mode]): WRITE BUFFER of length bytes after the header, mode 0 or (odd mode) 1.
Variant bi_WriteDriveBuffer(Stak* args, int) {
    if (refusedFormat(args)) return Variant(0);
    const unsigned offset = static_cast<unsigned>(devcmds::intArg((*args)[0]));
    const long long length = nonNegativeLength(args) + static_cast<long long>(kHeaderLength);
    const int mode = devcmds::optionalInt(args, 2, 0) & 1;
    if (obuf.space < kHeaderAt + kHeaderLength) interfaceError("No room in the write buffer for the drive buffer header");
    devcmds::requireRoom(obuf, static_cast<unsigned long long>(length), kHeaderAt);
    std::fill(obuf.data + kHeaderAt, obuf.data + kHeaderAt + kHeaderLength, 0);
    const CDB cdb = bufferCdb(0x3B, mode, offset, length);
    return devcmds::sendNoData([&] { return tap->command(obuf.data + kHeaderAt, -static_cast<long>(length), 10, &cdb); });
}

// rddrivebuf(offset, length[, mode]): READ BUFFER of length bytes in data mode 2, or in another mode with room for
// the 4-byte header.
Variant bi_ReadDriveBuffer(Stak* args, int) {
    if (refusedFormat(args)) return Variant(0);
    const unsigned offset = static_cast<unsigned>(devcmds::intArg((*args)[0]));
    long long transfer = nonNegativeLength(args);
    int mode = kDataMode;
    if (args->size() > 2 && devcmds::intArg((*args)[2]) != kDataMode) {
        mode = devcmds::intArg((*args)[2]) & 7;
        transfer += kHeaderLength;
    }
    devcmds::requireRoom(ibuf, static_cast<unsigned long long>(transfer));
    const CDB cdb = bufferCdb(0x3C, mode, offset, transfer);
    return devcmds::sendDataIn([&] { return tap->command(ibuf.data, static_cast<long>(transfer), 10, &cdb); },
                               static_cast<int>(std::min<long long>(transfer, 256)));
}
