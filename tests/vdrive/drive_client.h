// Sends commands to a virtual drive the way the host adapter does, for the virtual drive's tests.
#pragma once

#include "platform/vdrive/virtual_drive.h"

#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

namespace vdrivetest {

using platform::vdrive::Direction;
using platform::vdrive::Outcome;
using Bytes = std::vector<std::uint8_t>;

// Holds what one request gave back: the drive's reply fields plus copies of the host data buffer
// and of the sense bytes the drive reported, so tests can inspect them after the call.
struct Answer {
    Outcome outcome = Outcome::Delivered;
    std::uint8_t status = 0;
    std::uint32_t transferred = 0;
    Bytes data;   // the whole host buffer
    Bytes sense;  // the sense bytes written

    // "GOOD", or the sense as key/ASC/ASCQ ("05/24/00"), or "TRANSPORT" / "TIMEOUT".
    std::string code() const {
        // The outcome is checked before the status, so a transport failure or a timeout reads as
        // such whatever the status byte holds.
        if (outcome == Outcome::TransportFailure) return "TRANSPORT";
        if (outcome == Outcome::Timeout) return "TIMEOUT";
        if (status == 0) return "GOOD";
        // Fixed-format sense keeps the ASC and ASCQ at bytes 12 and 13, so fewer than 14 bytes
        // cannot be decoded.
        if (sense.size() < 14) return "NO SENSE DATA";
        char text[16];
        // The sense key is the low nibble of byte 2. For example, sense[2]=0x05, sense[12]=0x24
        // and sense[13]=0x00 give "05/24/00".
        std::snprintf(text, sizeof text, "%02X/%02X/%02X", sense[2] & 0x0F, sense[12], sense[13]);
        return text;
    }
    std::uint32_t information() const {
        // Reads the big-endian INFORMATION field at sense bytes 3-6 without a size check, so the
        // answer must carry at least seven sense bytes. For example, 00 00 00 96 gives 150.
        return (std::uint32_t{sense[3]} << 24) | (std::uint32_t{sense[4]} << 16) | (std::uint32_t{sense[5]} << 8) | sense[6];
    }
    // Reads a big-endian 16-bit value from the host buffer with no bounds check; the caller keeps
    // at+1 inside data.
    std::uint32_t be16(std::size_t at) const { return (std::uint32_t{data[at]} << 8) | data[at + 1]; }
    // Two adjacent 16-bit reads. For example, bytes 00 03 10 00 give 0x031000.
    std::uint32_t be32(std::size_t at) const { return (be16(at) << 16) | be16(at + 2); }
};

// Builds a Request over a host buffer of exactly length bytes, runs it on the drive and copies the
// reply into an Answer.
inline Answer send(platform::vdrive::VirtualDrive& drive, const Bytes& cdb, Direction direction,
                   std::uint32_t length, const Bytes& out = {}) {
    Answer answer;
    // In and no-data buffers start as 0xEE, so bytes the drive never wrote stand apart from real
    // zeros. Out buffers start as zeros, and the out bytes are copied over them, cut at length.
    answer.data.assign(length, direction == Direction::Out ? 0 : 0xEE);
    if (direction == Direction::Out) std::copy(out.begin(), out.begin() + std::min<std::size_t>(out.size(), length), answer.data.begin());
    std::uint8_t sense[32];
    // Sense starts as 0xCC; only the first reply.senseLength bytes are kept, so the filler never
    // reaches the Answer.
    std::fill(std::begin(sense), std::end(sense), 0xCC);
    platform::vdrive::Request request;
    request.cdb = cdb.data();
    request.cdbLength = int(cdb.size());
    request.direction = direction;
    // The drive writes straight into answer.data, so that vector must not be resized before
    // execute returns.
    request.data = answer.data.data();
    request.length = length;
    request.sense = sense;
    // The drive is offered 24 sense bytes, fewer than the 32-byte array holds.
    request.senseCapacity = 24;
    const platform::vdrive::Reply reply = drive.execute(request);
    answer.outcome = reply.outcome;
    answer.status = reply.status;
    answer.transferred = reply.transferred;
    // Only the sense bytes the reply reports are kept, so an empty sense means the drive wrote
    // none.
    answer.sense.assign(sense, sense + reply.senseLength);
    return answer;
}

inline Answer in(platform::vdrive::VirtualDrive& drive, const Bytes& cdb, std::uint32_t length) {
    return send(drive, cdb, Direction::In, length);
}
inline Answer out(platform::vdrive::VirtualDrive& drive, const Bytes& cdb, const Bytes& data) {
    // The host data length is the size of the out data, so the CDB's own length field can be made
    // to disagree with it.
    return send(drive, cdb, Direction::Out, std::uint32_t(data.size()), data);
}
inline Answer none(platform::vdrive::VirtualDrive& drive, const Bytes& cdb) {
    return send(drive, cdb, Direction::None, 0);
}

// CDBs as the command builder lays them out.
inline Bytes cdb6(std::uint8_t op, std::uint8_t b1 = 0, std::uint8_t b4 = 0) { return {op, b1, 0, 0, b4, 0}; }
// The LBA goes big-endian into bytes 2-5 and the count into bytes 7-8. For example, cdb10(0x28,
// 150, 1) gives 28 00 00 00 00 96 00 00 01 00.
inline Bytes cdb10(std::uint8_t op, std::uint32_t lba, std::uint16_t count, std::uint8_t b1 = 0) {
    return {op, b1, std::uint8_t(lba >> 24), std::uint8_t(lba >> 16), std::uint8_t(lba >> 8), std::uint8_t(lba), 0,
            std::uint8_t(count >> 8), std::uint8_t(count), 0};
}
inline Bytes cdb12(std::uint8_t op) {
    // All bytes after the opcode stay zero for the caller to fill.
    Bytes cdb(12, 0);
    cdb[0] = op;
    return cdb;
}

// The contents of a never-written data block.
inline Bytes patternBlock(std::uint32_t lba, std::uint32_t length = 2048) {
    Bytes block(length);
    // The first four bytes hold the LBA big-endian; each later byte i holds (i + lba) & 0xFF. For
    // example, for LBA 7, byte 4 is 11 and byte 250 is 1.
    block[0] = std::uint8_t(lba >> 24);
    block[1] = std::uint8_t(lba >> 16);
    block[2] = std::uint8_t(lba >> 8);
    block[3] = std::uint8_t(lba);
    for (std::uint32_t i = 4; i < length; ++i) block[i] = std::uint8_t((i + lba) & 0xFF);
    return block;
}

inline platform::vdrive::Config profileConfig(platform::vdrive::Profile profile) {
    // Every field except the profile keeps its Config default.
    platform::vdrive::Config config;
    config.profile = profile;
    return config;
}

// The profile's name as the device set reads it ("dvdram"), for test names.
inline const char* profileName(platform::vdrive::Profile profile) {
    using platform::vdrive::Profile;
    switch (profile) {
    case Profile::None: return "none";
    case Profile::CdRom: return "cdrom";
    case Profile::CdR: return "cdr";
    case Profile::CdRw: return "cdrw";
    case Profile::DvdRam: return "dvdram";
    case Profile::Disk: return "disk";
    }
    // Reached only for a value outside the listed enumerators.
    return "unknown";
}

}  // namespace vdrivetest

namespace platform::vdrive {
// Test parameters of this type print as their name, not as raw bytes.
inline void PrintTo(Profile profile, std::ostream* os) { *os << vdrivetest::profileName(profile); }
}  // namespace platform::vdrive
