// Mode pages, format and buffer capacities, read-ahead and speed: msns, msel, rdfmtcap, rdbufcap, setra, sp.
#include <cstdint>

#include "devcmds/block_fields.h"
#include "devcmds/command_fields.h"
#include "devcmds/device_frame.h"
#include "devcmds/handlers.h"

namespace {

constexpr int kModeSenseLength = 65535;
constexpr int kBufferCapacityAsked = 65534;  // asked of the interface; the CDB carries 0xFFFF
constexpr int kFormatCapacityLength = 8;

}  // namespace

// msns(page[, pc]): MODE SENSE(10) of one page (63 all pages) under a page control into the read buffer.
Variant bi_ModeSense(Stak* args, int) {
    const int page = devcmds::intArg((*args)[0]) & 0x3F;
    const int control = devcmds::optionalInt(args, 1, 0) & 3;
    int received = 0;
    devcmds::clearFilled();
    devcmds::keep([&] { return cmd.mode_sense10(ibuf.data, page, kModeSenseLength, control, &received); });
    // The result counts the bytes the mode data length claims; only those that came are shown.
    dataInDisplay(devcmds::lengthFromHeader(received, 0, 2, 2, 256), received);
    return devcmds::targetStatus();
}

// msel(length[, save]): MODE SELECT(10) of the parameter list at the start of the write buffer.
Variant bi_ModeSelect(Stak* args, int) {
    const int length = devcmds::countFieldArg((*args)[0], 2);
    const bool save = devcmds::optionalInt(args, 1, 0) != 0;
    // The builder clears the list's mode data length, the first two bytes, before sending.
    if (obuf.space < 2) interfaceError("No room in the write buffer for a mode parameter list");
    if (length > 0) devcmds::requireRoom(obuf, static_cast<unsigned long long>(length));
    return devcmds::sendNoData([&] { return cmd.mode_select10(obuf.data, length, save); });
}

// rdfmtcap(): READ FORMAT CAPACITIES, the list header and the first descriptor.
Variant bi_RdFmtCap(Stak*, int) {
    CDB cdb;
    cdb[0] = 0x23;
    devcmds::putField(cdb, 7, 2, kFormatCapacityLength);
    return devcmds::sendDataIn([&] { return tap->command(ibuf.data, kFormatCapacityLength, 10, &cdb); },
                               [] { return devcmds::lengthFromHeader(3, 1, 0, kFormatCapacityLength); });
}

// rdbufcap([block]): READ BUFFER CAPACITY, in bytes or (block not 0) in blocks.
Variant bi_RdBufCap(Stak* args, int) {
    CDB cdb;
    cdb[0] = 0x5C;
    cdb[1] = devcmds::optionalInt(args, 0, 0) != 0 ? 1 : 0;
    devcmds::putField(cdb, 7, 2, 0xFFFF);
    return devcmds::sendDataIn([&] { return tap->command(ibuf.data, kBufferCapacityAsked, 10, &cdb); }, 256);
}

// setra(trigger, readAhead): SET READ AHEAD.
Variant bi_SetRA(Stak* args, int) {
    const std::uint32_t trigger = devcmds::addressArg((*args)[0]);
    const std::uint32_t ahead = devcmds::addressArg((*args)[1]);
    CDB cdb;
    cdb[0] = 0xA7;
    devcmds::putField(cdb, 2, 4, trigger);
    devcmds::putField(cdb, 6, 4, ahead);
    return devcmds::sendNoData([&] { return tap->command(12, &cdb); });
}

// sp(read[, write]): SET CD SPEED with x-factors; the write speed defaults to the read speed.
Variant bi_Speed(Stak* args, int) {
    const int read = devcmds::intArg((*args)[0]);
    const int write = devcmds::optionalInt(args, 1, read);
    return devcmds::sendNoData([&] { return cmd.cdspeed(read, write); });
}
