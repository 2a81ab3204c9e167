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

// The file a filewrite sends, read piece by piece into the halves of the write buffer.
class SourcePieces {
public:
    explicit SourcePieces(std::FILE* file) : file_(file) {}

    // Reads the next `want` bytes of the file into a half of `halfBytes` bytes, the rest of the half set to zero
    // bytes. False when the file gave fewer than `want` (it ended early or a read failed): no byte of that half may
    // be sent.
    bool read(unsigned char* half, long long want, long long halfBytes) {
        const devcmds::BytesRead piece = devcmds::readBytes(file_, half, want);
        std::memset(half + piece.got, 0, static_cast<std::size_t>(halfBytes - piece.got));
        read_ += piece.got;
        error_ = piece.error;
        return piece.got == want;
    }
    // The bytes read from the file so far.
    long long bytesRead() const { return read_; }
    // Says why the last piece came short: the system's reason, or where the file ended.
    void reportShort(const std::string& name) const {
        const std::string reason =
            error_ != 0 ? std::strerror(error_) : "it ended after " + std::to_string(read_) + " bytes";
        display("Could not read file %s: %s\n", name.c_str(), reason.c_str());
    }

private:
    std::FILE* file_;
    long long read_ = 0;
    int error_ = 0;
};

// Says that the file a transfer wrote did not take its bytes; the result, `written`, the transfer gives.
Variant couldNotWrite(const std::string& name, long long written) {
    display("Could not write file %s\n", name.c_str());
    return Variant(written);
}

// Closes a file a transfer wrote; false, with "Could not write file" printed, when the close fails.
bool closeWritten(File& file, const std::string& name) {
    if (closeFile(file.release()) == 0) return true;
    couldNotWrite(name, 0);
    return false;
}

}  // namespace

// filewrite(name, lba): the file's size when all of it was written, otherwise the bytes of the packets the device
// took before the one that failed; every packet is a full one, the part of the last beyond the end of the file sent
// as zero bytes. Only a regular file is sent: any other (a FIFO, a device, a directory) is refused before it is
// opened, so that no open waits for a writer. Only bytes the file gave are sent: when the file ends early (cut
// while it is sent) or a read of it fails, the packet it was read for is not sent, the one the device works on is
// finished, and the packets sent are made to reach the medium; the result then counts those packets alone.
Variant bi_FileWrite(Stak* args, int) {
    const std::string name = textArg((*args)[0]);
    const std::uint32_t start = devcmds::addressArg((*args)[1]);
    devcmds::requireInterface();
    const long long size = devcmds::regularFileSize(name);
    File file(size >= 0 ? openInputFile(name.c_str(), "rb") : nullptr);
    if (!file) {
        display("Could not open file %s\n", name.c_str());
        return Variant(0);
    }
    const int blockSize = settingInt(gBlockSize);
    const long long packet = transferPacket(settingInt(gPacketSize), obuf, blockSize);
    if (packet <= 0) return Variant(0);
    const long long halfBytes = packet * blockSize;
    // Every packet is a full one: the blocks of the pieces of the file.
    const long long blocks = piecesFor(size, halfBytes) * packet;
    if (size > 0) devcmds::requireSeriesEnds(start, blocks, textArg((*args)[1]));
    unsigned char* halves[2] = {obuf.base, obuf.base + halfBytes};

    SourcePieces source(file.get());
    bool wholePiece = source.read(halves[0], std::min(halfBytes, size), halfBytes);
    long long remaining = size;
    long long completed = 0;  // the bytes of the packets the device has taken
    bool driveFailed = false;
    int current = 0;
    devcmds::SeriesBreak breaks;
    auto sendPacket = [&](long long lba, long long) {
        cmd.start_write10(halves[current], static_cast<long>(lba), static_cast<int>(packet), blockSize);
        remaining -= std::min(halfBytes, remaining);
        if (remaining > 0) wholePiece = source.read(halves[1 - current], std::min(halfBytes, remaining), halfBytes);
        cs = tap->finish_command();
        if (packetFailed(cs, halfBytes)) {
            breaks.endIfBreakTaken();
            display("Early Drive Error termination:\n %s\n", cs.GetSense());
            display("  %lld bytes not written, Last LBA = 0x%x\n", size - std::min(size, completed),
                    static_cast<unsigned>(lba + packet));
            driveFailed = true;
            return false;
        }
        completed += halfBytes;
        current = 1 - current;
        return wholePiece;  // the next packet goes only when the file gave all of it
    };
    const bool sent = wholePiece && devcmds::sendPackets(breaks, start, blocks, packet, sendPacket);
    // Only the packets the device took count as written.
    if (driveFailed) return Variant(std::min(size, completed));
    if (!sent) source.reportShort(name);
    file.reset();
    if (sent && size > 0) breaks.poll();
    devcmds::synccache(0);
    if (!sent) return Variant(completed);
    last_size = static_cast<int>(std::min<long long>(size, INT_MAX));
    if (!scripting) display("%lld bytes written\n", source.bytesRead());
    return Variant(size);
}

namespace {

// The reads of a fileread: packets of `packet` blocks, the last one what remains of the bytes asked for, each
// started into one of the read buffer's two halves in turn while the file is written from the other.
class ReadPackets {
public:
    ReadPackets(long long lba, long long total, long long packet, int blockSize)
        : lba_(lba),
          remaining_(total),
          packet_(packet),
          blockSize_(blockSize),
          blocks_(packet),
          halves_{ibuf.base, ibuf.base + packet * blockSize} {}

    // Starts the next packet into the current half.
    void start() const {
        cmd.start_read10(halves_[current_], static_cast<long>(lba_), static_cast<int>(blocks_), blockSize_);
    }
    // Collects the started packet into cs: the bytes of it the file takes, or -1 when it failed.
    long long finish() const {
        cs = tap->finish_command();
        const long long brings = std::min(blocks_ * blockSize_, remaining_);
        return packetFailed(cs, brings) ? -1 : brings;
    }
    // Moves past the packet finished, which brought `brings` bytes: the half that holds them. The next packet goes
    // into the other half, with `packet` blocks or the blocks of the bytes that remain when fewer.
    const unsigned char* next(long long brings) {
        const unsigned char* finished = halves_[current_];
        lba_ += blocks_;
        remaining_ -= brings;
        current_ = 1 - current_;
        blocks_ = remaining_ >= packet_ * blockSize_ ? packet_ : piecesFor(remaining_, blockSize_);
        return finished;
    }
    bool done() const { return remaining_ <= 0; }
    // The first block of the packet started last.
    long long lba() const { return lba_; }

private:
    long long lba_;
    long long remaining_;  // the bytes not yet read
    const long long packet_;
    const int blockSize_;
    long long blocks_;  // of the packet started last
    unsigned char* const halves_[2];
    int current_ = 0;
};

// Reads the packets into the file, each written from its half while the next one is read into the other: the
// result of fileread.
Variant readIntoFile(ReadPackets& reads, File& file, const std::string& name, long long total) {
    long long written = 0;
    devcmds::SeriesBreak breaks;
    reads.start();
    for (;;) {
        const long long brings = reads.finish();
        if (brings < 0) {
            breaks.endIfBreakTaken();
            display("Drive Error. \n");
            display("  %lld bytes not read, Last LBA = 0x%x\n", total - written, static_cast<unsigned>(reads.lba()));
            return Variant(written);
        }
        if (written == 0 && !emptyRegularFile(file.get())) return couldNotWrite(name, 0);
        const unsigned char* finished = reads.next(brings);
        // A break is taken between packets: the one just finished still goes to the file, no other is started.
        const bool more = !reads.done() && !breaks.requested();
        if (more) reads.start();
        if (!devcmds::writeBytes(file.get(), finished, brings)) {
            // The file takes no more: collect the packet already started so no request is left behind.
            if (more) tap->finish_command();
            return couldNotWrite(name, written);
        }
        written += brings;
        if (reads.done()) break;
        if (!more) {
            closeWritten(file, name);
            breaks.end();
        }
    }
    // A file whose close fails may not hold what was written to it: no byte of it is vouched for.
    const bool closed = closeWritten(file, name);
    breaks.endIfBreakTaken();  // one taken while the last packet was read
    return Variant(closed ? written : 0);
}

}  // namespace

// fileread(name, lba, bytes): the bytes written to the file, exactly `bytes` when all went well; a failed packet
// ends the transfer before the next one starts or the file is written. The file is emptied only once the first
// packet has arrived, so a transfer that fails at once leaves an existing file as it was. Each packet goes to the
// system at once, not through the stream's buffer, and counts only when the system took all of it; a close that
// fails makes the result 0.
Variant bi_FileRead(Stak* args, int) {
    const std::string name = textArg((*args)[0]);
    const std::uint32_t start = devcmds::addressArg((*args)[1]);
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

    ReadPackets reads(start, total, packet, blockSize);
    return readIntoFile(reads, file, name, total);
}

namespace {

// The arguments and settings of writes and reads, checked against the buffer's room from its data pointer and
// against the fields of their commands.
struct BlockSeries {
    long long lba = 0;
    long long count = 0;
    long long packet = 0;
    int blockSize = 0;
    bool fits = false;  // the blocks and a packet of them fit the buffer from its data pointer
};

// Reads and checks a series. One that does not fit the buffer from its data pointer is told with "Transfer size
// exceeds buffer end." before any other check, and nothing of it is sent; scripts take its result, 0, and go on.
BlockSeries blockSeries(Stak* args, const Buffer& buffer) {
    BlockSeries series;
    int64Arg((*args)[0]);  // a list or hash as the address is refused before anything else
    series.count = int64Arg((*args)[1]);
    series.packet = settingInt(gPacketSize);
    series.blockSize = settingInt(gBlockSize);
    // The products are held at the extremes of 64 bits, so no count wraps into one that fits.
    if (devcmds::blockBytes(series.count, series.blockSize) > buffer.space ||
        devcmds::blockBytes(series.packet, series.blockSize) > buffer.space) {
        display("Transfer size exceeds buffer end.\n");
        return series;
    }
    series.lba = devcmds::addressArg((*args)[0]);
    if (series.count > 0) {
        if (series.packet <= 0 || series.blockSize <= 0) interfaceError("Packet size and block size must be 1 or more");
        const std::string countTyped = textArg((*args)[1]);
        devcmds::requireSeriesEnds(static_cast<std::uint32_t>(series.lba), series.count, countTyped);
        devcmds::packetCountField(series.packet, textArg(gPacketSize), series.count, countTyped);
    }
    series.fits = true;
    return series;
}

// Sends count blocks in packets of pktsize, then one packet of what remains, each from or into its own stretch
// after `data`; every result goes into cs and the series goes on after a failure.
template <class Send>
void sendSeries(const BlockSeries& series, devcmds::SeriesBreak& breaks, unsigned char* data, Send send) {
    devcmds::sendPackets(breaks, series.lba, series.count, series.packet, [&](long long lba, long long blocks) {
        unsigned char* at = data + (lba - series.lba) * series.blockSize;
        devcmds::keep([&] { return send(at, static_cast<long>(lba), static_cast<int>(blocks), series.blockSize); });
        return true;
    });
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
