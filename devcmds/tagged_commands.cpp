// Tagged write-and-verify over a block range, and the search of blocks for a byte string.
#include "devcmds/handlers.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "devcmds/block_fields.h"
#include "devcmds/buffer_bytes.h"
#include "devcmds/device_frame.h"
#include "devcmds/handler_args.h"
#include "devcmds/series_break.h"
#include "gen/display.h"

using devcmds::int64Arg;
using devcmds::intArg;
using devcmds::rangeFails;
using devcmds::settingInt;

namespace {

constexpr long long kTagReadPacket = 16;
constexpr int kSearchEnd = 512;

// The settings and arguments both tagged built-ins take: lba, count [, packet], with the texts the count and the
// packet were given as.
struct TagRange {
    long long lba = 0;
    long long count = 0;
    long long packet = 0;
    int blockSize = 0;
    std::string countTyped;
    std::string packetTyped;
};

// `packetSetting` gives the packet when the call names none: a setting variable, or null for `defaultPacket`.
TagRange tagRange(Stak* args, Variant* packetSetting, long long defaultPacket) {
    TagRange range;
    range.lba = devcmds::addressArg((*args)[0]);
    range.count = int64Arg((*args)[1]);
    range.countTyped = devcmds::textArg((*args)[1]);
    if (args->size() >= 3) {
        range.packet = int64Arg((*args)[2]);
        range.packetTyped = devcmds::textArg((*args)[2]);
    } else if (packetSetting != nullptr) {
        range.packet = settingInt(*packetSetting);
        range.packetTyped = devcmds::textArg(*packetSetting);
    } else {
        range.packet = defaultPacket;
        range.packetTyped = std::to_string(defaultPacket);
    }
    range.blockSize = settingInt(gBlockSize);
    return range;
}

// A range of blocks in packets only ends when packet and block size are positive; its blocks and each packet's
// count must fit their fields.
void requireSendableRange(const TagRange& range) {
    if (range.count <= 0) return;
    if (range.packet <= 0 || range.blockSize <= 0) interfaceError("Packet size and block size must be 1 or more");
    devcmds::requireSeriesEnds(static_cast<std::uint32_t>(range.lba), range.count, range.countTyped);
    devcmds::packetCountField(range.packet, range.packetTyped, range.count, range.countTyped);
}

// Whether a packet failed (a target status that is not 0): its report printed, unless a break gave its request up
// (the series then ends as a user break).
bool driveErrorEnds(devcmds::SeriesBreak& breaks, const TagRange& range, long long firstLba, const char* what) {
    if (cs.targetStatus == 0) return false;
    breaks.endIfBreakTaken();
    display("Drive Error. \n %s\n", cs.GetSense());
    display("  0x%x LB not %s, Last LBA = 0x%x\n", static_cast<unsigned>(range.packet + 1), what,
            static_cast<unsigned>(firstLba));
    return true;
}

}  // namespace

// tagwrite(lba, count [, packet]): 0 when every packet was written, 2 at the first that failed; 2 also when the
// packet does not fit the write buffer (the range check's report printed, nothing sent), since nothing was written.
Variant bi_TagWrite(Stak* args, int) {
    const TagRange range = tagRange(args, &gPacketSize, 0);
    if (rangeFails(obuf, devcmds::blockBytes(range.packet, range.blockSize), 0)) return Variant(2);
    requireSendableRange(range);
    devcmds::SeriesBreak breaks;
    const bool sent =
        devcmds::sendPackets(breaks, range.lba, range.count, range.packet, [&](long long first, long long n) {
            const int blocks = static_cast<int>(n);
            devcmds::buildTagPattern(obuf.data, blocks, range.blockSize, first);
            devcmds::keep([&] { return cmd.write10(obuf.data, static_cast<long>(first), blocks, range.blockSize); });
            return !driveErrorEnds(breaks, range, first, "written");
        });
    if (!sent) return Variant(2);
    if (range.count > 0) breaks.poll();
    devcmds::synccache(0);
    return Variant(0);
}

// tagread(lba, count [, packet]): 0 when every packet reads back as its pattern, 1 at the first difference (both
// buffers keep that packet), 2 at a failed read, and 2 when the packet does not fit the buffers (the range check's
// report printed, nothing read or verified).
Variant bi_TagRead(Stak* args, int) {
    const TagRange range = tagRange(args, nullptr, kTagReadPacket);
    const long long packetBytes = devcmds::blockBytes(range.packet, range.blockSize);
    if (rangeFails(obuf, packetBytes, 0) || rangeFails(ibuf, packetBytes, 0)) return Variant(2);
    requireSendableRange(range);
    devcmds::SeriesBreak breaks;
    int result = 0;
    devcmds::sendPackets(breaks, range.lba, range.count, range.packet, [&](long long first, long long n) {
        const int blocks = static_cast<int>(n);
        const long long bytes = n * range.blockSize;
        devcmds::buildTagPattern(obuf.data, blocks, range.blockSize, first);
        // A read that brings nothing must not compare equal to what an earlier packet left here.
        std::memset(ibuf.data, 0, static_cast<std::size_t>(bytes));
        devcmds::keep([&] { return cmd.read10(ibuf.data, static_cast<long>(first), blocks, range.blockSize); });
        if (driveErrorEnds(breaks, range, first, "read")) {
            result = 2;
            return false;
        }
        const long long arrived = std::clamp<long long>(cs.bytes, 0, bytes);
        long long at = devcmds::firstDifference(obuf.data, ibuf.data, arrived, false);
        if (at < 0 && arrived < bytes) at = arrived;  // the first byte the device did not send
        if (at < 0) return true;
        display("Compare error! lba = %d offset = %d\n   see buffers\n", static_cast<int>(at / range.blockSize),
                static_cast<int>(at % range.blockSize));
        result = 1;
        return false;
    });
    return Variant(result);
}

// search(lba, text [, offset [, end]]): 1 at the first block holding the text (shown from the match to the end of
// the block), 0 when none of the blocks lba to end - 1 holds it. The reads' results go neither into cs nor into a
// display, but a block whose read failed is not compared: what the buffer holds then came from an earlier command.
Variant bi_Search(Stak* args, int) {
    const std::size_t n = args->size();
    const long long lba = devcmds::addressArg((*args)[0]);
    const DataVar& text = devcmds::scalarArg((*args)[1]);
    const std::string pattern(text.getstr(), text.length());
    const int offset = n >= 3 ? intArg((*args)[2]) : -1;
    const long long end = n >= 4 ? int64Arg((*args)[3]) : kSearchEnd;
    const int blockSize = settingInt(gBlockSize);
    if (end <= lba) return Variant(0);
    devcmds::requireSeriesEnds(static_cast<std::uint32_t>(lba), end - lba, n >= 4 ? devcmds::textArg((*args)[3]) : "");
    if (blockSize <= 0) interfaceError("Block size must be 1 or more");
    devcmds::requireInterface();
    const bool anywhere = offset < 0 || offset > blockSize;
    const long long length = static_cast<long long>(pattern.size());
    devcmds::SeriesBreak breaks;
    bool found = false;
    devcmds::sendPackets(breaks, lba, end - lba, 1, [&](long long block, long long) {
        if (cmd.read10(ibuf.data, static_cast<long>(block), 1, blockSize).targetStatus != 0) return true;
        // A comparison may run past the block into the bytes after it, but never past the end of the buffer.
        const long long room = ibuf.space;
        const auto matchesAt = [&](long long position) {
            return position + length <= room &&
                   std::memcmp(ibuf.data + position, pattern.data(), static_cast<std::size_t>(length)) == 0;
        };
        long long at = -1;
        if (!anywhere) {
            if (matchesAt(offset)) at = offset;
        } else {
            for (long long position = 0; position < blockSize && position + length <= room; ++position)
                if (matchesAt(position)) {
                    at = position;
                    break;
                }
        }
        if (at < 0) return true;
        const long long shown = std::min<long long>(blockSize, room) - at;
        showbuffer(RD, static_cast<int>(at), static_cast<int>(std::max<long long>(shown, 0)));
        found = true;
        return false;
    });
    return Variant(found ? 1 : 0);
}
