// The virtual drive's CD commands: READ CD and READ HEADER, the sub-channel and audio play.
#include "platform/vdrive/drive_state.h"

#include <algorithm>
#include <cstring>

namespace platform::vdrive {

namespace {

// Values of the expected sector type field in CDB byte 1, bits 2 to 4. readFields rejects 6 and 7.
enum SectorType { AnyType = 0, CdDa = 1, Mode1 = 2, Mode2 = 3, Form1 = 4, Form2 = 5 };

struct ReadCdFields {
    int expected = AnyType;
    // The default asks for user data only.
    std::uint8_t flags = 0x10;
    int c2 = 0;      // 0 none, 1 C2 pointers, 2 C2 pointers and block error bits
    int subchannel = 0;
};

// The fields of READ CD and READ CD MSF; false with 05/24/00 for an invalid combination.
bool readFields(Command& command, ReadCdFields& fields) {
    // Byte 9 holds the field flags: bit 7 sync, bits 5 and 6 the header codes, bit 4 user data,
    // bit 3 EDC and ECC, bits 1 and 2 the C2 choice. The low 3 bits of byte 10 pick the
    // sub-channel.
    fields.expected = (command.cdb[1] >> 2) & 7;
    fields.flags = command.cdb[9];
    fields.c2 = (fields.flags >> 1) & 3;
    fields.subchannel = command.cdb[10] & 7;
    if (fields.expected > Form2) {
        command.failField(1);
    } else if (fields.c2 == 3) {
        command.failField(9);
    } else if (fields.subchannel != 0 && fields.subchannel != 1 && fields.subchannel != 2 && fields.subchannel != 4) {
        command.failField(10);
    }
    // Only the first invalid field is reported.
    return !command.failed;
}

std::uint32_t extraBytes(const ReadCdFields& fields) {
    const std::uint32_t c2 = fields.c2 == 1 ? 294 : fields.c2 == 2 ? 296 : 0;
    // The Q form is 16 bytes; the raw and R-W forms are 96.
    const std::uint32_t sub = fields.subchannel == 2 ? 16 : fields.subchannel == 0 ? 0 : 96;
    return c2 + sub;
}

// The bytes of one block's fields, as MMC lays them: audio is the whole frame or nothing.
std::uint32_t blockBytes(const ReadCdFields& fields, TrackMode mode) {
    std::uint32_t n = 0;
    if (mode == TrackMode::Audio) {
        // Any of the sync, header, user-data or EDC bits makes an audio block the whole 2352-byte
        // frame; none of them makes it zero bytes.
        if ((fields.flags & 0xF8) != 0) n = kCdFrame;
    } else {
        const int headers = (fields.flags >> 5) & 3;
        if ((fields.flags & 0x80) != 0) n += 12;
        // Header code 2 asks only for a sub-header, which a Mode 1 block lacks, so it adds
        // nothing.
        if (headers == 1 || headers == 3) n += 4;
        if ((fields.flags & 0x10) != 0) n += 2048;
        if ((fields.flags & 0x08) != 0) n += 288;
    }
    // Flags 0xF8 give 12 + 4 + 2048 + 288 = 2352. Flags 0x10 with the Q sub-channel give 2048 + 16
    // = 2064.
    return n + extraBytes(fields);
}

// Must append exactly what blockBytes counts, since readCdBlocks stops on the byte count and
// reports that total as the allocation.
void appendBlock(Drive& drive, const ReadCdFields& fields, const Track& track, std::int64_t lba, Bytes& d) {
    std::uint8_t frame[kCdFrame];
    if (track.mode == TrackMode::Audio) {
        readAudioFrame(drive.medium, lba, frame);
        if ((fields.flags & 0xF8) != 0) d.insert(d.end(), frame, frame + kCdFrame);
    } else {
        buildMode1Sector(drive.medium, lba, frame);
        const int headers = (fields.flags >> 5) & 3;
        // Frame offsets: sync 0 to 11, header 12 to 15, user data 16 to 2063, EDC and ECC 2064 to
        // 2351.
        if ((fields.flags & 0x80) != 0) d.insert(d.end(), frame, frame + 12);
        if (headers == 1 || headers == 3) d.insert(d.end(), frame + 12, frame + 16);
        if ((fields.flags & 0x10) != 0) d.insert(d.end(), frame + 16, frame + 2064);
        if ((fields.flags & 0x08) != 0) d.insert(d.end(), frame + 2064, frame + kCdFrame);
    }
    // C2 bytes are all zero, showing no errors.
    if (fields.c2 != 0) d.insert(d.end(), fields.c2 == 1 ? 294 : 296, 0);
    if (fields.subchannel != 0) {
        std::uint8_t q[12];
        buildQ(drive.medium, lba, q);
        if (fields.subchannel == 1) {
            std::uint8_t raw[96];
            buildRawPw(q, raw);
            d.insert(d.end(), raw, raw + 96);
        } else if (fields.subchannel == 2) {
            d.insert(d.end(), q, q + 12);
            // The 12 Q bytes are padded with 4 zeros to the 16 that extraBytes counts.
            d.insert(d.end(), 4, 0);
        } else {
            d.insert(d.end(), 96, 0);
        }
    }
}

bool matchesType(int expected, TrackMode mode) {
    if (expected == AnyType) return true;
    // Data tracks are Mode 1 only. Asking for any Mode 2 form fails on them, and audio matches
    // only CD-DA.
    return mode == TrackMode::Audio ? expected == CdDa : expected == Mode1;
}

void readCdBlocks(Drive& drive, Command& command, const ReadCdFields& fields, std::int64_t lba, std::int64_t blocks) {
    Medium& medium = drive.medium;
    // Check the whole range first, track by track, as the drive would before sending data.
    std::uint64_t total = 0;
    // Block size depends on the track's mode, so the total is summed per track. Two audio blocks
    // and three data blocks with flags 0x10 give 2*2352 + 3*2048 = 10848.
    for (std::int64_t at = lba; at < lba + blocks;) {
        const Track* track = findTrack(medium, at);
        if (track == nullptr || at >= track->end()) {
            command.failAt(0x05, 0x21, 0x00, at);
            return;
        }
        if (!matchesType(fields.expected, track->mode)) {
            command.failAt(0x05, 0x64, 0x00, at);
            return;
        }
        const std::int64_t until = std::min(track->end(), lba + blocks);
        total += std::uint64_t(until - at) * blockBytes(fields, track->mode);
        at = until;
    }
    command.allocation = std::uint32_t(std::min<std::uint64_t>(total, 0xFFFFFFFF));
    Bytes& d = command.data;
    command.dataCut = true;
    // Blocks are made only while the host has room for them and they carry bytes.
    const std::uint64_t wanted = std::min<std::uint64_t>(total, command.hostLength);
    // The last block built may run past hostLength. Flags that give audio blocks no bytes make
    // wanted 0, so nothing is built.
    for (std::int64_t at = lba; at < lba + blocks && d.size() < wanted; ++at) {
        // The first pass showed that every LBA in the range lies on a track, so the pointer is not
        // null here.
        appendBlock(drive, fields, *findTrack(medium, at), at, d);
    }
    drive.headLba = lba + blocks - 1;
    stopAudio(drive);
}

// Seconds below 60 and frames below 75; the minute is not limited.
bool validMsf(const std::uint8_t* p) { return p[1] < 60 && p[2] < 75; }

// The range of a play; false with the sense set when it does not lie on audio tracks.
bool checkPlay(Drive& drive, Command& command, std::int64_t from, std::int64_t count) {
    if (!requireMedium(drive, command)) return false;
    Medium& medium = drive.medium;
    if (!medium.isCd) {
        command.fail(0x05, 0x30, 0x02);
        return false;
    }
    // Taking at least one block makes a zero-length range still check its start.
    for (std::int64_t at = from; at < from + std::max<std::int64_t>(count, 1);) {
        const Track* track = findTrack(medium, at);
        if (track == nullptr || at >= track->end()) {
            command.failAt(0x05, 0x21, 0x00, at);
            return false;
        }
        if (track->mode != TrackMode::Audio) {
            command.failAt(0x05, 0x64, 0x00, at);
            return false;
        }
        at = track->end();
    }
    return true;
}

void startPlay(Drive& drive, std::int64_t from, std::int64_t count) {
    // A zero or negative count leaves the audio status and head as they were.
    if (count <= 0) return;
    drive.audio = AudioStatus::Playing;
    drive.playFrom = from;
    drive.playEnd = from + count;
    drive.playStartMs = drive.now();
    drive.headLba = from;
}

void playRange(Drive& drive, Command& command, std::int64_t from, std::int64_t count) {
    // Brought up to date first, so a start of 0xFFFFFFFF uses the position the play has reached.
    updatePlay(drive);
    // The 32-bit start arrives unsigned in 64 bits, so 0xFFFFFFFF is this marker and never a
    // negative LBA.
    if (from == 0xFFFFFFFF) from = drive.headLba;
    // A zero length starts no play and checks only that the medium is ready.
    if (count == 0) {
        requireMedium(drive, command);
        return;
    }
    if (checkPlay(drive, command, from, count)) startPlay(drive, from, count);
}

// A relative address in a track: LBA (negative in the pre-gap), or 0 M S F of its distance.
void putRelative(std::uint8_t* p, std::int64_t relative, bool msf) {
    if (!msf) {
        put32(p, std::uint32_t(std::int32_t(relative)));
        return;
    }
    // The MSF form is the distance without the 150-block offset, capped at 255:59:74. A relative
    // value of -150, at the start of a two-second pre-gap, gives 00:02:00.
    const std::int64_t v = std::min<std::int64_t>(relative < 0 ? -relative : relative, 256 * 4500 - 1);
    p[0] = 0;
    p[1] = std::uint8_t(v / 4500);
    p[2] = std::uint8_t(v / 75 % 60);
    p[3] = std::uint8_t(v % 75);
}

}  // namespace

void updatePlay(Drive& drive) {
    if (drive.audio != AudioStatus::Playing) return;
    // Clamped at zero so a clock that steps back cannot move the head before playFrom.
    const std::int64_t elapsed = std::max<std::int64_t>(drive.now() - drive.playStartMs, 0);
    // At 75 frames a second, 2000 ms from playFrom 1000 puts the head at 1150.
    const std::int64_t at = drive.playFrom + elapsed * 75 / 1000;
    if (at >= drive.playEnd) {
        drive.audio = AudioStatus::Completed;
        drive.headLba = drive.playEnd - 1;
    } else {
        drive.headLba = at;
    }
}

void readCd(Drive& drive, Command& command) {
    ReadCdFields fields;
    // The field checks come first, so an invalid CDB is reported even with no medium.
    if (!readFields(command, fields) || !requireMedium(drive, command)) return;
    if (!drive.medium.isCd) {
        command.fail(0x05, 0x30, 0x02);
        return;
    }
    // The LBA is sign-extended, so 0xFFFFFF6A reads as -150.
    const auto lba = std::int64_t{std::int32_t(get32(command.cdb.data() + 2))};
    const std::int64_t blocks = get24(command.cdb.data() + 6);
    // Zero replaces the default limit, so a zero-block read answers with no data.
    command.allocation = 0;
    if (blocks > 0) readCdBlocks(drive, command, fields, lba, blocks);
}

void readCdMsf(Drive& drive, Command& command) {
    ReadCdFields fields;
    const std::uint8_t* cdb = command.cdb.data();
    if (!readFields(command, fields)) return;
    const std::int64_t from = fromMsf(cdb[3], cdb[4], cdb[5]), until = fromMsf(cdb[6], cdb[7], cdb[8]);
    // The end address is exclusive: 00:02:00 to 00:02:05 reads LBAs 0 to 4. The pointer names byte
    // 3 for a bad start or a start after the end, and byte 6 otherwise.
    if (!validMsf(cdb + 3) || !validMsf(cdb + 6) || from > until) {
        command.failField(!validMsf(cdb + 3) || from > until ? 3 : 6);
        return;
    }
    if (!requireMedium(drive, command)) return;
    if (!drive.medium.isCd) {
        command.fail(0x05, 0x30, 0x02);
        return;
    }
    command.allocation = 0;
    // Equal addresses read nothing and report no error.
    if (until > from) readCdBlocks(drive, command, fields, from, until - from);
}

void readSubChannel(Drive& drive, Command& command) {
    const std::uint8_t* cdb = command.cdb.data();
    const bool msf = (cdb[1] & 0x02) != 0, subQ = (cdb[2] & 0x40) != 0;
    const std::uint8_t format = cdb[3];
    command.allocation = get16(cdb + 7);
    // The format is checked before readiness, so a bad format fails even with no medium.
    if (subQ && (format < 1 || format > 3)) {
        command.failField(3);
        return;
    }
    if (!requireMedium(drive, command)) return;
    Medium& medium = drive.medium;
    updatePlay(drive);
    Bytes& d = command.data;
    d.assign(4, 0);
    d[1] = std::uint8_t(drive.audio);
    // A completed play is reported once and then goes back to no status.
    if (drive.audio == AudioStatus::Completed) drive.audio = AudioStatus::NoStatus;
    // With the sub-Q bit clear, only the 4-byte header with the audio status is returned.
    if (!subQ) return;
    const Track* here = findTrack(medium, drive.headLba);
    if (format == 1) {
        d.resize(16, 0);
        d[4] = 0x01;
        // 0x10 puts ADR 1 in the high nibble. With no track the control defaults to 0x04 and the
        // track to 1.
        d[5] = std::uint8_t(0x10 | (here != nullptr ? here->control() : 0x04));
        d[6] = std::uint8_t(here != nullptr ? here->number : 1);
        // Index 0 while the head is in the track's pre-gap, 1 after.
        d[7] = std::uint8_t(here != nullptr && drive.headLba < here->start ? 0 : 1);
        putAddress(&d[8], drive.headLba, msf);
        putRelative(&d[12], drive.headLba - (here != nullptr ? here->start : 0), msf);
    } else if (format == 2) {
        d.resize(24, 0);
        d[4] = 0x02;
        if (medium.isCd && !medium.mcn.empty()) {
            d[8] = 0x80;
            std::memcpy(&d[9], medium.mcn.data(), std::min<std::size_t>(medium.mcn.size(), 13));
        }
    } else {
        const Track* track = trackByNumber(medium, cdb[6]);
        // On CD the track must exist. Other media accept only track 1, which has no ISRC.
        if (medium.isCd ? track == nullptr : cdb[6] != 1) {
            command.failField(6);
            return;
        }
        d.resize(24, 0);
        d[4] = 0x03;
        d[5] = std::uint8_t(0x10 | (track != nullptr ? track->control() : 0x04));
        d[6] = cdb[6];
        if (track != nullptr && !track->isrc.empty()) {
            d[8] = 0x80;
            std::memcpy(&d[9], track->isrc.data(), std::min<std::size_t>(track->isrc.size(), 12));
        }
    }
    // The data length excludes the 4-byte header: 12 for format 1, 20 for formats 2 and 3.
    put16(&d[2], std::uint32_t(d.size() - 4));
}

void playAudio10(Drive& drive, Command& command) {
    // Bytes 2 to 5 give the start, where 0xFFFFFFFF means the current position. The 10-byte form
    // has a 16-bit length; the 12-byte form has a 32-bit one.
    playRange(drive, command, get32(command.cdb.data() + 2), get16(command.cdb.data() + 7));
}

void playAudio12(Drive& drive, Command& command) {
    playRange(drive, command, get32(command.cdb.data() + 2), get32(command.cdb.data() + 6));
}

void playAudioMsf(Drive& drive, Command& command) {
    const std::uint8_t* cdb = command.cdb.data();
    updatePlay(drive);
    // FF FF FF as the start means the current head position.
    const bool current = cdb[3] == 0xFF && cdb[4] == 0xFF && cdb[5] == 0xFF;
    if ((!current && !validMsf(cdb + 3)) || !validMsf(cdb + 6)) {
        command.failField(!current && !validMsf(cdb + 3) ? 3 : 6);
        return;
    }
    const std::int64_t from = current ? drive.headLba : fromMsf(cdb[3], cdb[4], cdb[5]);
    const std::int64_t until = fromMsf(cdb[6], cdb[7], cdb[8]);
    if (from > until) {
        command.failField(3);
        return;
    }
    // The end is exclusive, so equal addresses start no play.
    playRange(drive, command, from, until - from);
}

void pauseResume(Drive& drive, Command& command) {
    if (!requireMedium(drive, command)) return;
    updatePlay(drive);
    const bool resume = (command.cdb[8] & 0x01) != 0;
    if (resume && drive.audio == AudioStatus::Paused) {
        // Resuming restarts the clock at the paused block with the blocks that remain.
        startPlay(drive, drive.pausedAt, drive.playEnd - drive.pausedAt);
    } else if (!resume && drive.audio == AudioStatus::Playing) {
        drive.audio = AudioStatus::Paused;
        drive.pausedAt = drive.headLba;
    } else if (drive.audio != AudioStatus::Playing && drive.audio != AudioStatus::Paused) {
        command.fail(0x05, 0x2C, 0x00);
    }
}

void stopPlayScan(Drive& drive, Command& command) {
    if (!requireMedium(drive, command)) return;
    // Brought up to date first, so the head keeps the position the play reached.
    updatePlay(drive);
    stopAudio(drive);
}

void scan(Drive& drive, Command& command) {
    const std::uint8_t* cdb = command.cdb.data();
    // The top two bits of byte 9 pick the address form: 0 is an LBA in bytes 2 to 5, 1 is MSF in
    // bytes 3 to 5, 2 is a track number in byte 5, and 3 is refused.
    const int type = cdb[9] >> 6;
    std::int64_t from = get32(cdb + 2);
    if (type == 1) {
        from = fromMsf(cdb[3], cdb[4], cdb[5]);
    } else if (type == 2) {
        const Track* track = requireMedium(drive, command) ? trackByNumber(drive.medium, cdb[5]) : nullptr;
        if (command.failed) return;
        if (track == nullptr) {
            command.failField(5);
            return;
        }
        from = track->start;
    } else if (type == 3) {
        command.failField(9);
        return;
    }
    const std::int64_t end = leadOutOfLastSession(drive.medium);
    // A scan is played from its start to the last complete session's lead-out. With no complete
    // session that end is 0, so one block is checked and startPlay does nothing.
    if (checkPlay(drive, command, from, std::max<std::int64_t>(end - from, 1))) startPlay(drive, from, end - from);
}

void readHeader(Drive& drive, Command& command) {
    const std::uint8_t* cdb = command.cdb.data();
    command.allocation = get16(cdb + 7);
    if (!requireMedium(drive, command)) return;
    if (!drive.medium.isCd) {
        command.fail(0x05, 0x30, 0x02);
        return;
    }
    // The LBA is sign-extended, as in READ CD.
    const auto lba = std::int64_t{std::int32_t(get32(cdb + 2))};
    const Track* track = findTrack(drive.medium, lba);
    if (track == nullptr || lba >= track->end()) {
        command.failAt(0x05, 0x21, 0x00, lba);
        return;
    }
    command.data.assign(8, 0);
    // Byte 0 is the block's mode, 0 for audio and 1 for Mode 1 data. The MSF bit in byte 1 picks
    // the form of the address at bytes 4 to 7.
    command.data[0] = track->mode == TrackMode::Audio ? 0 : 1;
    putAddress(&command.data[4], lba, (cdb[1] & 0x02) != 0);
}

}  // namespace platform::vdrive
