// File transfers between a file and consecutive blocks, alternating two halves of a buffer so that the device
// works on one packet while the file is read into or written from the other; and block ranges in packets.
#include "devcmds/handlers.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "devcmds/block_fields.h"
#include "devcmds/buffer_bytes.h"
#include "devcmds/device_frame.h"
#include "devcmds/handler_args.h"
#include "devcmds/series_break.h"
#include "device/transfer_packet.h"
#include "gen/display.h"
#include "interp/zarn.h"
#include "state/shell_state.h"
#include "values/fileaccess.h"

using devcmds::int64Arg;
using devcmds::settingInt;
using devcmds::textArg;

namespace {

using File = OwnedFile;

// Blocks per packet of a file transfer, as the device layer sizes it, and at most what a command's count field
// holds.
long long transferPacket(long long wanted, const Buffer& buffer, int blockSize) {
    return std::min(device::filePacketBlocks(wanted, buffer, blockSize), devcmds::kBlockCountEnd - 1);
}

constexpr int kRequestCompleted = 1;

// Whether a started packet failed: a non-zero target status, a request that failed without one (the started path
// turns no transport failure into a pseudo status), or fewer bytes moved than the packet holds.
bool packetFailed(const CmdRet& result, long long packetBytes) {
    return result.targetStatus != 0 || result.status != kRequestCompleted || result.bytes < packetBytes;
}

// The pieces of `piece` bytes that `bytes` takes, the last one rounded up (without overflow for any 64-bit count).
long long piecesFor(long long bytes, long long piece) { return bytes / piece + (bytes % piece != 0 ? 1 : 0); }

// Reads the next piece of the file into a half; a piece shorter than the half is followed by zero bytes.
long long readHalf(std::FILE* file, unsigned char* half, long long want, long long halfBytes) {
    const long long got = devcmds::readBytes(file, half, want);
    std::memset(half + got, 0, static_cast<std::size_t>(halfBytes - got));
    return got;
}

}  // namespace

// filewrite(name, lba): the file's size when all of it was written, the bytes up to and with a failed packet
// otherwise; every packet is a full one, the part of the last beyond the end of the file sent as zero bytes.
Variant bi_FileWrite(Stak* args, int) {
    const std::string name = textArg((*args)[0]);
    const std::uint32_t start = devcmds::addressArg((*args)[1]);
    long long lba = start;
    devcmds::requireInterface();
    File file(std::fopen(name.c_str(), "rb"));
    const long long size = file ? devcmds::regularFileSize(name) : -1;
    if (size < 0) {
        display("Could not open file %s\n", name.c_str());
        return Variant(0);
    }
    const int blockSize = settingInt(gBlockSize);
    const long long packet = transferPacket(settingInt(gPacketSize), obuf, blockSize);
    if (packet <= 0) return Variant(0);
    const long long halfBytes = packet * blockSize;
    if (size > 0) devcmds::requireSeriesEnds(start, piecesFor(size, halfBytes) * packet, textArg((*args)[1]));
    unsigned char* halves[2] = {obuf.base, obuf.base + halfBytes};

    long long fromFile = readHalf(file.get(), halves[0], std::min(halfBytes, size), halfBytes);
    long long remaining = size;
    long long completed = 0;  // the bytes of the packets the device has taken
    int current = 0;
    devcmds::SeriesBreak breaks;
    while (remaining > 0) {
        // Between two packets none is outstanding: a break here leaves no request behind.
        if (completed > 0) breaks.poll();
        cmd.start_write10(halves[current], static_cast<long>(lba), static_cast<int>(packet), blockSize);
        lba += packet;
        remaining -= std::min(halfBytes, remaining);
        if (remaining > 0)
            fromFile += readHalf(file.get(), halves[1 - current], std::min(halfBytes, remaining), halfBytes);
        cs = tap->finish_command();
        if (packetFailed(cs, halfBytes)) {
            // Only the packets the device took count as written.
            const long long written = std::min(size, completed);
            display("Early Drive Error termination:\n %s\n", cs.GetSense());
            display("  %lld bytes not written, Last LBA = 0x%x\n", size - written, static_cast<unsigned>(lba));
            breaks.endIfRequestGivenUp();
            return Variant(written);
        }
        completed += halfBytes;
        current = 1 - current;
    }
    file.reset();
    if (size > 0) breaks.poll();
    devcmds::synccache(0);
    last_size = static_cast<int>(std::min<long long>(size, INT_MAX));
    if (!scripting) display("%lld bytes written\n", fromFile);
    return Variant(size);
}

// fileread(name, lba, bytes): the bytes written to the file, exactly `bytes` when all went well; a failed packet
// ends the transfer before the next one starts or the file is written. The file is emptied only once the first
// packet has arrived, so a transfer that fails at once leaves an existing file as it was.
Variant bi_FileRead(Stak* args, int) {
    const std::string name = textArg((*args)[0]);
    const std::uint32_t start = devcmds::addressArg((*args)[1]);
    long long lba = start;
    const long long total = int64Arg((*args)[2]);
    if (total < 0) interfaceError("Cannot read negative number of bytes");
    if (total == 0) return Variant(0);
    devcmds::requireInterface();
    const int blockSize = settingInt(gBlockSize);
    if (blockSize > 0) devcmds::requireSeriesEnds(start, piecesFor(total, blockSize), textArg((*args)[2]));
    File file(openFileInPlace(name.c_str()));
    if (!file && errno == EINTR) interp::raiseUserBreak();  // ESC while a FIFO waited for its reader
    if (!file) return Variant(0);
    const long long packet = blockSize > 0 ? transferPacket(piecesFor(total, blockSize), ibuf, blockSize) : 0;
    if (packet <= 0) return Variant(0);
    const long long halfBytes = packet * blockSize;
    unsigned char* halves[2] = {ibuf.base, ibuf.base + halfBytes};

    long long remaining = total;
    long long written = 0;
    bool emptied = false;
    devcmds::SeriesBreak breaks;
    long long packetBlocks = packet;
    int current = 0;
    cmd.start_read10(halves[current], static_cast<long>(lba), static_cast<int>(packetBlocks), blockSize);
    for (;;) {
        cs = tap->finish_command();
        const long long brings = std::min(packetBlocks * blockSize, remaining);
        if (packetFailed(cs, brings)) {
            display("Drive Error. \n");
            display("  %lld bytes not read, Last LBA = 0x%x\n", total - written, static_cast<unsigned>(lba));
            breaks.endIfRequestGivenUp();
            return Variant(written);
        }
        if (!emptied) {
            if (!emptyRegularFile(file.get())) {
                display("Could not write file %s\n", name.c_str());
                return Variant(0);
            }
            emptied = true;
        }
        lba += packetBlocks;
        remaining -= brings;
        const int finished = current;
        current = 1 - current;
        // A break is taken between packets: the one just finished still goes to the file, no other is started.
        const bool more = remaining > 0 && !breaks.requested();
        if (more) {
            packetBlocks = remaining >= halfBytes ? packet : piecesFor(remaining, blockSize);
            cmd.start_read10(halves[current], static_cast<long>(lba), static_cast<int>(packetBlocks), blockSize);
        }
        const std::size_t put = std::fwrite(halves[finished], 1, static_cast<std::size_t>(brings), file.get());
        written += static_cast<long long>(put);
        if (put != static_cast<std::size_t>(brings)) {
            // The file takes no more: collect the packet already started so no request is left behind.
            if (more) tap->finish_command();
            display("Could not write file %s\n", name.c_str());
            return Variant(written);
        }
        if (remaining <= 0) break;
        if (!more) {
            file.reset();
            breaks.end();
        }
    }
    if (std::fclose(file.release()) != 0) display("Could not write file %s\n", name.c_str());
    return Variant(written);
}

namespace {

// The arguments and settings of writes and reads, checked against the buffer's room from its data pointer and
// against the fields of their commands.
struct BlockSeries {
    long long lba = 0;
    long long count = 0;
    long long packet = 0;
    int blockSize = 0;
    bool fits = false;
};

BlockSeries blockSeries(Stak* args, const Buffer& buffer) {
    BlockSeries series;
    series.lba = devcmds::addressArg((*args)[0]);
    series.count = int64Arg((*args)[1]);
    series.packet = settingInt(gPacketSize);
    series.blockSize = settingInt(gBlockSize);
    if (devcmds::blockBytes(series.count, series.blockSize) > buffer.space ||
        devcmds::blockBytes(series.packet, series.blockSize) > buffer.space) {
        display("Transfer size exceeds buffer end.\n");
        return series;
    }
    if (series.count > 0) {
        if (series.packet <= 0 || series.blockSize <= 0) interfaceError("Packet size and block size must be 1 or more");
        const std::string countTyped = textArg((*args)[1]);
        devcmds::requireSeriesEnds(static_cast<std::uint32_t>(series.lba), series.count, countTyped);
        devcmds::packetCountField(series.packet, textArg(gPacketSize), series.count, countTyped);
    }
    series.fits = true;
    return series;
}

// Sends count blocks in packets of pktsize, then one packet of what remains; every result goes into cs and the
// series goes on after a failure.
template <class Send>
void sendSeries(const BlockSeries& series, devcmds::SeriesBreak& breaks, unsigned char* data, Send send) {
    long long lba = series.lba;
    long long remaining = series.count;
    const long long packetBytes = series.packet * series.blockSize;
    while (remaining > 0) {
        if (remaining < series.count) breaks.poll();
        const long long blocks = std::min(series.packet, remaining);
        devcmds::keep([&] { return send(data, static_cast<long>(lba), static_cast<int>(blocks), series.blockSize); });
        data += packetBytes;
        lba += blocks;
        remaining -= blocks;
    }
}

}  // namespace

// writes(lba, count): the number of blocks sent, 0 when they do not fit the write buffer from its data pointer.
Variant bi_Writes(Stak* args, int) {
    const BlockSeries series = blockSeries(args, obuf);
    if (!series.fits) return Variant(0);
    devcmds::SeriesBreak breaks;
    sendSeries(series, breaks, obuf.data, [](unsigned char* data, long lba, int blocks, int blockSize) {
        return cmd.write10(data, lba, blocks, blockSize);
    });
    if (series.count > 0) breaks.poll();
    devcmds::synccache(0);
    return Variant(std::max(series.count, 0LL));
}

// reads(lba, count): the number of blocks asked for, 0 when they do not fit the read buffer from its data pointer.
Variant bi_Reads(Stak* args, int) {
    const BlockSeries series = blockSeries(args, ibuf);
    if (!series.fits) return Variant(0);
    devcmds::SeriesBreak breaks;
    sendSeries(series, breaks, ibuf.data, [](unsigned char* data, long lba, int blocks, int blockSize) {
        return cmd.read10(data, lba, blocks, blockSize);
    });
    return Variant(std::max(series.count, 0LL));
}
