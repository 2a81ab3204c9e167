// The commands every block device answers: TEST UNIT READY, INQUIRY, REQUEST SENSE, READ CAPACITY, READ and
// WRITE(10), SEEK, SYNCHRONIZE CACHE, START STOP UNIT and PREVENT ALLOW MEDIUM REMOVAL.
#include <algorithm>
#include <cstdint>
#include <string>

#include "devcmds/block_fields.h"
#include "devcmds/buffer_bytes.h"
#include "devcmds/device_frame.h"
#include "devcmds/handler_args.h"
#include "devcmds/handlers.h"
#include "state/shell_state.h"

namespace {

using devcmds::intArg;

constexpr int kShownByRead = 256;
constexpr int kCapacityLength = 8;

unsigned char byteOf(long long value, int shift) { return static_cast<unsigned char>(value >> shift); }

// An allocation length given to inq or rs: a negative one would turn the data phase around.
void requireAllocationLength(int length) {
    if (length < 0) interfaceError(("Negative allocation length: " + std::to_string(length)).c_str());
}

// The block count argument of read or write: a negative data length would turn the data phase around, a count
// must fit the command's 16-bit field, and its blocks must fit the buffer from its data pointer: the device layer
// would cut the data phase short of what the CDB names, and a drive may write part of a cut WRITE.
int blockCountArg(Variant& value, int blockSize, const Buffer& buffer) {
    const long long blocks = devcmds::int64Arg(value);
    const long long bytes = devcmds::blockBytes(blocks, blockSize);
    if (bytes < 0) interfaceError(("Negative transfer length: " + std::to_string(bytes)).c_str());
    const int count = devcmds::blockCountField(blocks, devcmds::textArg(value));
    devcmds::requireRoom(buffer, static_cast<unsigned long long>(bytes));
    return count;
}

// A byte of the answer's header in the read buffer, 0 where the buffer ends before it (its data pointer moved near
// the end): never a byte past the buffer.
int headerByte(int at) { return ibuf.space > at ? ibuf.data[at] : 0; }

Variant startStopShown(int mode, Stak* args) {
    devcmds::StartStop(mode, devcmds::optionalInt(args, 0, 0));
    noDataDisplay();
    return devcmds::targetStatus();
}

}  // namespace

Variant devcmds::seek(long lba) {
    return sendNoData([&] {
        return tap->command(nullptr, 0, 10,
                            {0x2B, 0, byteOf(lba, 24), byteOf(lba, 16), byteOf(lba, 8), byteOf(lba, 0)});
    });
}

Variant devcmds::synccache(int immediate) {
    return sendNoData([&] { return tap->command(nullptr, 0, 10, {0x35, immediate != 0 ? 0x02 : 0}); });
}

int devcmds::StartStop(int mode, int immediate) {
    keep([&] { return tap->command(nullptr, 0, 6, {0x1B, immediate != 0 ? 0x01 : 0, 0, 0, mode & 3}); });
    return cs.targetStatus;
}

Variant bi_TUR(Stak*, int) {
    devcmds::keep([] { return cmd.tur(); });
    // A drive that is not ready is worth seeing at the prompt whatever autoshow says.
    if (!scripting && cs.targetStatus != 0) cs.PrintSense();
    return devcmds::targetStatus();
}

Variant bi_Inquiry(Stak* args, int) {
    int length = devcmds::optionalInt(args, 0, 255);
    if (length >= 1 && length <= 4) length = 5;
    requireAllocationLength(length);
    devcmds::clearFilled();
    devcmds::keep([&] { return cmd.inquiry(ibuf.data, length); });
    const int additional = headerByte(4);
    const int shown = additional == 0 ? 36 : std::min(additional + 5, 256);
    // INQUIRY counts as successful whatever the device answered: its sense is never shown.
    cs.targetStatus = 0;
    dataInDisplay(shown);
    return Variant(0);
}

Variant bi_ReqSense(Stak* args, int) {
    int length = devcmds::optionalInt(args, 0, 18);
    if (length >= 1 && length <= 7) length = 8;
    if (length > 18) length = 18;
    requireAllocationLength(length);
    last_size = length;
    devcmds::clearFilled();
    devcmds::keep([&] { return cmd.request_sense(ibuf.data, length); });
    const int shown = std::min(headerByte(7) + 8, 18);
    cs.targetStatus = 0;
    dataInDisplay(shown);
    return Variant(0);
}

Variant bi_RdCap(Stak*, int) {
    return devcmds::sendDataIn([] { return tap->command(ibuf.data, kCapacityLength, 10, {0x25}); }, kCapacityLength);
}

Variant bi_Read(Stak* args, int) {
    const int blockSize = devcmds::settingInt(gBlockSize);
    const std::uint32_t lba = devcmds::addressArg((*args)[0]);
    const int blocks = blockCountArg((*args)[1], blockSize, ibuf);
    return devcmds::sendDataIn([&] { return cmd.read10(ibuf.data, lba, blocks, blockSize); }, kShownByRead);
}

Variant bi_Write(Stak* args, int) {
    const int blockSize = devcmds::settingInt(gBlockSize);
    const std::uint32_t lba = devcmds::addressArg((*args)[0]);
    const int blocks = blockCountArg((*args)[1], blockSize, obuf);
    return devcmds::sendNoData([&] { return cmd.write10(obuf.data, lba, blocks, blockSize); });
}

Variant bi_LogSeek(Stak* args, int) { return devcmds::seek(devcmds::addressArg((*args)[0])); }

Variant bi_MsfSeek(Stak* args, int) {
    if (args->size() >= 4) return Variant(1);
    const int minute = intArg((*args)[0]) & 0xFF;
    const int second = intArg((*args)[1]) & 0xFF;
    const int frame = devcmds::optionalInt(args, 2, 0) & 0xFF;
    // No 150-block offset: seek_msf(0, 2, 0) seeks block 150.
    return devcmds::seek((minute * 60L + second) * 75 + frame);
}

Variant bi_SyncCache(Stak* args, int) {
    devcmds::synccache(devcmds::optionalInt(args, 0, 0));
    return Variant(0);
}

Variant bi_Start(Stak* args, int) { return startStopShown(3, args); }
Variant bi_Stop(Stak* args, int) { return startStopShown(0, args); }
Variant bi_Eject(Stak* args, int) { return startStopShown(2, args); }

Variant bi_PrevAllow(Stak* args, int selector) {
    const bool persistent = !args->empty() && intArg((*args)[0]) == 0;
    const int control = selector | (persistent ? 0x02 : 0);
    return devcmds::sendNoData([&] { return tap->command(nullptr, 0, 6, {0x1E, 0, 0, 0, control}); });
}
