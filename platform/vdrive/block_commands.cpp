// The virtual drive's block commands: capacity, read, write, verify, seek, cache, read-ahead and formatting.
#include "platform/vdrive/drive_state.h"

#include <algorithm>
#include <cstring>

namespace platform::vdrive {

namespace {

// Bytes 2 to 5 of the CDB read as an unsigned 32-bit LBA and widened to 64 bits, so lba + blocks
// cannot overflow. An address such as 0xFFFFFFFF stays a large positive block and fails the range
// checks.
std::int64_t lbaField(const Command& command) { return std::int64_t{get32(command.cdb.data() + 2)}; }

// Checks that blocks [lba, lba + blocks) hold readable user data; false with the sense set.
bool checkReadable(Drive& drive, Command& command, std::int64_t lba, std::int64_t blocks) {
    // A zero-length range passes on CD. On other media it fails only when lba lies past the
    // capacity.
    Medium& medium = drive.medium;
    if (!medium.isCd) {
        if (lba + blocks > medium.capacity) {
            // The information field names the first block out of range. With capacity 1000, lba
            // 990 and 20 blocks it names 1000; with lba 1200 it names 1200.
            command.failAt(0x05, 0x21, 0x00, std::max(lba, medium.capacity));
            return false;
        }
        return true;
    }
    for (std::int64_t at = lba; at < lba + blocks;) {
        const Track* track = findTrack(medium, at);
        // findTrack counts a track's pre-gap, so this catches LBAs between tracks and past the
        // recorded end of an open track.
        if (track == nullptr || at >= track->end()) {
            command.failAt(0x05, 0x21, 0x00, at);
            return false;
        }
        if (track->mode == TrackMode::Audio) {
            command.failAt(0x05, 0x64, 0x00, at);
            return false;
        }
        // A whole track is checked at once; the next lookup lands on the following track or on the
        // gap after it.
        at = track->end();
    }
    return true;
}

// Sets allocation to the full answer but builds only enough blocks to cover hostLength, with
// dataCut set.
void readBlocks(Drive& drive, Command& command, std::int64_t lba, std::int64_t blocks) {
    if (!requireMedium(drive, command)) return;
    const std::uint32_t length = drive.medium.blockLength;
    // The whole answer's length, capped at 32 bits, is set even when fewer blocks are built.
    command.allocation = std::uint32_t(std::min<std::int64_t>(blocks * length, 0xFFFFFFFF));
    // A zero count is not an error. No data is returned and the head does not move.
    if (blocks == 0) return;
    if (!checkReadable(drive, command, lba, blocks)) return;
    // Only the blocks the host has room for are made.
    command.dataCut = true;
    // Rounds up to whole blocks. Host room of 5000 bytes with 2048-byte blocks gives 3 blocks.
    const std::int64_t made = std::min<std::int64_t>(blocks, (std::int64_t{command.hostLength} + length - 1) / length);
    command.data.resize(std::size_t(made * length));
    for (std::int64_t i = 0; i < made; ++i) {
        readUserData(drive.medium, lba + i, command.data.data() + i * length);
    }
    // The head moves to the last block asked for, even when fewer blocks were built.
    drive.headLba = lba + blocks - 1;
    stopAudio(drive);
}

// Checks a write of blocks at lba before its data phase; false with the sense set.
bool checkWritable(Drive& drive, Command& command, std::int64_t lba, std::int64_t blocks) {
    if (!requireMedium(drive, command)) return false;
    const Medium& medium = drive.medium;
    // Pressed or write-protected media refuse a write with 07/27/00.
    if (medium.pressed || medium.writeProtected) {
        command.fail(0x07, 0x27, 0x00);
        return false;
    }
    // On sequential media the capacity is the last possible lead-out, so writeSequential still
    // checks the next writable address.
    if (lba + blocks > medium.capacity) {
        command.failAt(0x05, 0x21, 0x00, std::max(lba, medium.capacity));
        return false;
    }
    return true;
}

void writeBlocks(Drive& drive, Command& command, std::int64_t lba, std::int64_t blocks) {
    // The checks run before the zero-count return, so an empty write to a protected medium still
    // fails.
    if (!checkWritable(drive, command, lba, blocks)) return;
    if (blocks == 0) return;
    if (drive.medium.sequential) {
        writeSequential(drive, command, lba, std::uint32_t(blocks));
        return;
    }
    const std::uint32_t length = drive.medium.blockLength;
    const std::uint64_t bytes = std::uint64_t(blocks) * length;
    // A length past 32 bits cannot have been given by the host, so it is reported as a transport
    // failure.
    if (bytes > 0xFFFFFFFF) {
        command.transportFailure = true;
        return;
    }
    const std::uint8_t* data = command.takeOut(std::uint32_t(bytes));
    // takeOut has already recorded the transport failure when the host gave too few bytes.
    if (data == nullptr) return;
    for (std::int64_t i = 0; i < blocks; ++i) {
        drive.medium.written.store(lba + i, data + i * length, length);
    }
    // The count is capped at 2^30 so the int cannot overflow. SYNCHRONIZE CACHE sets it back to
    // zero.
    drive.pendingWrites = int(std::min<std::int64_t>(drive.pendingWrites + blocks, 1 << 30));
    drive.headLba = lba + blocks - 1;
}

}  // namespace

void readCapacity(Drive& drive, Command& command) {
    if (!requireMedium(drive, command)) return;
    command.data.assign(8, 0);
    // A blank disc, whose last recorded LBA may be below 0, reports 0.
    put32(&command.data[0], std::uint32_t(std::max<std::int64_t>(lastRecordedLba(drive.medium), 0)));
    put32(&command.data[4], drive.medium.blockLength);
}

// The 10-byte form takes a 16-bit block count from bytes 7 and 8, so at most 65535 blocks. The
// 12-byte form takes 32 bits from bytes 6 to 9.
void read10(Drive& drive, Command& command) { readBlocks(drive, command, lbaField(command), get16(command.cdb.data() + 7)); }

void read12(Drive& drive, Command& command) { readBlocks(drive, command, lbaField(command), get32(command.cdb.data() + 6)); }

void write10(Drive& drive, Command& command) { writeBlocks(drive, command, lbaField(command), get16(command.cdb.data() + 7)); }

void write12(Drive& drive, Command& command) { writeBlocks(drive, command, lbaField(command), get32(command.cdb.data() + 6)); }

void writeAndVerify10(Drive& drive, Command& command) {
    // Stores the data like WRITE(10) and does not compare it.
    writeBlocks(drive, command, lbaField(command), get16(command.cdb.data() + 7));
}

void verify10(Drive& drive, Command& command) {
    if (!requireMedium(drive, command)) return;
    const std::int64_t lba = lbaField(command), blocks = get16(command.cdb.data() + 7);
    // When the byte-check bit is clear, this range check is the whole verify.
    if (!checkReadable(drive, command, lba, blocks)) return;
    if ((command.cdb[1] & 0x02) == 0 || blocks == 0) return;
    // Byte check: the data sent must equal the blocks on the medium.
    const std::uint32_t length = drive.medium.blockLength;
    const std::uint8_t* data = command.takeOut(std::uint32_t(blocks) * length);
    if (data == nullptr) return;
    Bytes block(length);
    for (std::int64_t i = 0; i < blocks; ++i) {
        readUserData(drive.medium, lba + i, block.data());
        if (std::memcmp(block.data(), data + i * length, length) != 0) {
            // 0E/1D/00 names the first block that differs; blocks after it are not compared.
            command.failAt(0x0E, 0x1D, 0x00, lba + i);
            return;
        }
    }
}

void seek10(Drive& drive, Command& command) {
    if (!requireMedium(drive, command)) return;
    const std::int64_t lba = lbaField(command);
    // Unlike a read, whose last block may end at the capacity, a seek to the capacity itself
    // fails.
    if (lba >= drive.medium.capacity) {
        command.failAt(0x05, 0x21, 0x00, lba);
        return;
    }
    drive.headLba = lba;
    stopAudio(drive);
}

void synchronizeCache(Drive& drive, Command& command) {
    if (!requireMedium(drive, command)) return;
    // An immediate flush of much data keeps the drive busy writing for a while.
    if ((command.cdb[1] & 0x02) != 0 && drive.pendingWrites > 0) startOperation(drive, OperationKind::LongWrite, 2);
    // The count is cleared whether or not an operation started.
    drive.pendingWrites = 0;
}

void setReadAhead(Drive& drive, Command& command) {
    if (!requireMedium(drive, command)) return;
    const std::int64_t trigger = lbaField(command), ahead = get32(command.cdb.data() + 6);
    // Only checked; no read-ahead state is kept. The trigger is named when both are out of range.
    if (trigger >= drive.medium.capacity || ahead >= drive.medium.capacity) {
        command.failAt(0x05, 0x21, 0x00, trigger >= drive.medium.capacity ? trigger : ahead);
    }
}

void formatUnit(Drive& drive, Command& command) {
    if (!requireMedium(drive, command)) return;
    Medium& medium = drive.medium;
    // Only DVD-RAM and disk media format; others get 05/30/06.
    if (medium.profile != Profile::DvdRam && !medium.isDisk) {
        command.fail(0x05, 0x30, 0x06);
        return;
    }
    if (medium.writeProtected) {
        command.fail(0x07, 0x27, 0x00);
        return;
    }
    bool immediate = false;
    if ((command.cdb[1] & 0x10) != 0) {
        // The parameter list: a 4-byte header, then the descriptor (or defect list) it announces.
        const std::uint8_t* header = command.takeOut(4);
        if (header == nullptr) return;
        const std::uint32_t length = get16(header + 2);
        if (command.takeOut(4 + length) == nullptr) return;
        // The header's immediate bit makes the format an operation lasting 4 polls instead of
        // finishing at once.
        immediate = (header[1] & 0x02) != 0;
    }
    // Dropping every written block returns each LBA to its image or pattern contents.
    medium.written.clear();
    if (immediate) startOperation(drive, OperationKind::Format, 4);
}

void readFormatCapacities(Drive& drive, Command& command) {
    // Readiness is not required; with the tray open or no medium the no-media descriptor is
    // returned.
    command.allocation = get16(command.cdb.data() + 7);
    const Medium& medium = drive.medium;
    Bytes& d = command.data;
    d.assign(12, 0);
    // The list length at byte 3 counts the descriptors after the 4-byte header: 8 for one, 16 for
    // two.
    d[3] = 8;
    std::int64_t blocks = medium.capacity;
    std::uint8_t type = 2;  // formatted
    if (drive.trayOpen || medium.profile == Profile::None) {
        blocks = kDvdRamBlocks;  // the largest medium the drive takes
        type = 3;
    } else if (medium.sequential) {
        type = 1;  // recordable CD: unformatted
    }
    // The current descriptor: block count at bytes 4 to 7, type at byte 8, 24-bit block length at
    // bytes 9 to 11.
    put32(&d[4], std::uint32_t(blocks));
    d[8] = type;
    put24(&d[9], medium.blockLength);
    if (type == 2 && (medium.profile == Profile::DvdRam || medium.isDisk)) {
        // One formattable descriptor: a full format to the same capacity.
        d.resize(20, 0);
        d[3] = 16;
        put32(&d[12], std::uint32_t(blocks));
        put24(&d[17], medium.blockLength);
    }
}

}  // namespace platform::vdrive
