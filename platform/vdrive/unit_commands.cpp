// The virtual drive's unit commands: identity, readiness, the tray and lock, events, drive buffer and speeds.
#include "platform/vdrive/drive_state.h"

#include <algorithm>
#include <cstring>

namespace platform::vdrive {

namespace {

// Each identity string is copied by a fixed byte count and not up to its terminator: 8 for the
// vendor, 16 for a product and 4 for the revision. Any new value must keep exactly that many
// characters, padded with spaces.
constexpr char kVendor[] = "TOLVO   ";
constexpr char kRecorderProduct[] = "VIRTUAL RECORDER";
constexpr char kDiskProduct[] = "VIRTUAL DISK    ";
constexpr char kReaderProduct[] = "VIRTUAL READER  ";
constexpr char kRevision[] = "1.00";
constexpr char kSerial[] = "TV0000000001";

// Each table is in descending order. chooseSpeed and getPerformance rely on that: the first entry
// is the fastest and the last is the slowest.
constexpr std::uint32_t kCdReadSpeeds[] = {7056, 5645, 4234, 2822, 1411, 706};
constexpr std::uint32_t kCdWriteSpeeds[] = {4234, 2822, 1411, 706};
constexpr std::uint32_t kDvdReadSpeeds[] = {16620, 11080, 5540, 2770};
constexpr std::uint32_t kDvdWriteSpeeds[] = {2770, 1385};

// The values are the SCSI peripheral device types: 0x00 for a direct-access block device and 0x05
// for an MMC optical drive. A disk medium turns the whole unit into the direct-access kind.
std::uint8_t peripheralType(const Drive& drive) { return drive.medium.isDisk ? 0x00 : 0x05; }

// A disk medium wins over the reader setting. A reader configuration only changes the product name
// when the medium is optical.
const char* productOf(const Drive& drive) {
    if (drive.medium.isDisk) return kDiskProduct;
    return drive.config.reader ? kReaderProduct : kRecorderProduct;
}

// The fastest offered speed not above the one asked for (0xFFFF: the fastest), else the slowest.
std::uint32_t chooseSpeed(std::span<const std::uint32_t> speeds, std::uint32_t asked) {
    // For example, with the CD read table, asking for 3000 returns 2822, asking for 500 returns
    // 706 and asking for 0xFFFF returns 7056.
    if (asked == 0xFFFF) return speeds.front();
    for (std::uint32_t speed : speeds) {
        if (speed <= asked) return speed;
    }
    return speeds.back();
}

void ejectTray(Drive& drive, Command& command) {
    // Either lock refuses the eject with sense 05/53/02 (medium removal prevented). The tray and
    // any play state are then left as they were.
    if (drive.prevent || drive.persistentPrevent) {
        command.fail(0x05, 0x53, 0x02);
        return;
    }
    // A media event is raised only when a closed tray holding a medium opens. Opening an already
    // open tray, or an empty one, leaves any pending event alone.
    if (!drive.trayOpen && drive.medium.profile != Profile::None) drive.mediaEvent = 3;
    drive.trayOpen = true;
    drive.audio = AudioStatus::NoStatus;
    drive.operation = OperationKind::None;
}

void loadTray(Drive& drive) {
    // Closing a closed tray raises no event and no unit attention.
    if (!drive.trayOpen) return;
    drive.trayOpen = false;
    // An empty tray closes silently. With a medium, media event 2 waits for getEventStatus, and
    // with unit attention enabled the next command gets ASC 0x28.
    if (drive.medium.profile != Profile::None) {
        drive.mediaEvent = 2;
        if (drive.config.unitAttention) {
            drive.unitAttention = true;
            drive.unitAttentionAsc = 0x28;
        }
    }
}

}  // namespace

std::span<const std::uint32_t> readSpeeds(const Drive& drive) {
    if (drive.medium.isDvd) return kDvdReadSpeeds;
    return kCdReadSpeeds;
}

std::span<const std::uint32_t> writeSpeeds(const Drive& drive) {
    if (drive.medium.isDvd) return kDvdWriteSpeeds;
    return kCdWriteSpeeds;
}

void testUnitReady(Drive& drive, Command& command) { requireMedium(drive, command); }

void requestSense(Drive& drive, Command& command) {
    // The allocation comes from the one-byte field of the 6-byte CDB. execute trims the 18 sense
    // bytes to it.
    command.allocation = command.cdb[4];
    command.data.resize(18);
    // stateSense also counts this call as a poll of a running long operation, so repeated REQUEST
    // SENSE calls move that operation toward its end.
    senseBytes(stateSense(drive), command.data.data());
}

void inquiry(Drive& drive, Command& command) {
    const std::uint8_t* cdb = command.cdb.data();
    command.allocation = get16(cdb + 3);
    // Byte 1 bit 1 (CmdDt) is always refused and points at byte 1. A page code without EVPD is
    // refused and points at byte 2.
    const bool evpd = (cdb[1] & 0x01) != 0;
    const std::uint8_t page = cdb[2];
    if ((cdb[1] & 0x02) != 0 || (!evpd && page != 0)) {
        command.failField((cdb[1] & 0x02) != 0 ? 1 : 2);
        return;
    }
    Bytes& d = command.data;
    const std::uint8_t type = peripheralType(drive);
    if (!evpd) {
        // The standard data is 36 bytes, or 96 with longInquiry. Byte 4 always holds the size
        // minus 5, so 31 or 91.
        d.assign(drive.config.longInquiry ? 96 : 36, 0);
        d[0] = type;
        // Bit 7 of byte 1 marks removable media. It is set for the optical drive and clear for the
        // fixed disk.
        d[1] = drive.medium.isDisk ? 0x00 : 0x80;
        d[2] = 0x05;
        d[3] = 0x02;
        d[4] = std::uint8_t(d.size() - 5);
        std::memcpy(&d[8], kVendor, 8);
        std::memcpy(&d[16], productOf(drive), 16);
        std::memcpy(&d[32], kRevision, 4);
        return;
    }
    switch (page) {
    case 0x00:
        // The supported-pages page lists three pages (byte 3 = 3): 0x00, 0x80 and 0x83. These are
        // the only pages the switch below answers.
        d = {type, 0x00, 0x00, 0x03, 0x00, 0x80, 0x83};
        break;
    case 0x80: {
        const std::size_t n = sizeof kSerial - 1;
        d.assign(4 + n, 0);
        d[0] = type;
        d[1] = 0x80;
        d[3] = std::uint8_t(n);
        std::memcpy(&d[4], kSerial, n);
        break;
    }
    case 0x83: {
        // One T10 vendor identification descriptor: vendor, product, serial number.
        const std::size_t n = 8 + 16 + sizeof kSerial - 1;
        // Here n is 8 + 16 + 12 = 36, so the reply is 44 bytes. Byte 3 (page length) holds 40,
        // which is the 4-byte descriptor header plus n.
        d.assign(8 + n, 0);
        d[0] = type;
        d[1] = 0x83;
        d[3] = std::uint8_t(4 + n);
        // Byte 4 code set 2 means ASCII. Byte 5 designator type 1 means T10 vendor ID, as the
        // descriptor comment states.
        d[4] = 0x02;
        d[5] = 0x01;
        d[7] = std::uint8_t(n);
        std::memcpy(&d[8], kVendor, 8);
        std::memcpy(&d[16], productOf(drive), 16);
        std::memcpy(&d[32], kSerial, sizeof kSerial - 1);
        break;
    }
    default:
        command.failField(2);
        break;
    }
}

void startStopUnit(Drive& drive, Command& command) {
    const std::uint8_t b = command.cdb[4];
    // The power condition field is the high nibble of byte 4. When it is nonzero, the LoEj and
    // Start bits are ignored entirely.
    if ((b & 0xF0) != 0) return;  // a power condition: nothing to change here
    const bool loadEject = (b & 0x02) != 0, start = (b & 0x01) != 0;
    // The cases go by the LoEj and Start bits: both set loads, LoEj alone ejects, neither stops
    // audio play, and Start alone does nothing.
    if (loadEject && drive.medium.isDisk) {
        command.failField(4);  // a fixed disk has nothing to eject
    } else if (loadEject && !start) {
        ejectTray(drive, command);
    } else if (loadEject) {
        loadTray(drive);
    } else if (!start) {
        drive.audio = AudioStatus::NoStatus;
    }
}

void preventAllow(Drive& drive, Command& command) {
    // Bit 1 picks the persistent lock and bit 0 sets or clears it. The two locks are independent,
    // and each alone blocks ejectTray.
    const std::uint8_t b = command.cdb[4] & 0x03;
    if ((b & 0x02) != 0) {
        drive.persistentPrevent = (b & 0x01) != 0;
    } else {
        drive.prevent = (b & 0x01) != 0;
    }
}

void loadUnload(Drive& drive, Command& command) {
    const std::uint8_t b = command.cdb[4];
    // Byte 8 is the slot. Any slot other than 0 is refused before the load or unload bits are
    // looked at.
    if (command.cdb[8] != 0) {
        command.failField(8);  // no changer: slot 0 only
        return;
    }
    // Without the LoUnlo bit, the command is a no-op that succeeds.
    if ((b & 0x02) == 0) return;
    if ((b & 0x01) != 0) {
        loadTray(drive);
    } else {
        ejectTray(drive, command);
    }
}

void getEventStatus(Drive& drive, Command& command) {
    const std::uint8_t* cdb = command.cdb.data();
    if ((cdb[1] & 0x01) == 0) {
        command.failField(1);  // asynchronous notification is not offered
        return;
    }
    command.allocation = get16(cdb + 7);
    // The reply's supported-classes byte always carries this mask. Class bits the host asks for
    // outside it are dropped before choosing a class.
    constexpr std::uint8_t kSupported = 0x5E;  // operational change, power, external request, media, busy
    const std::uint8_t asked = cdb[4] & kSupported;
    Bytes& d = command.data;
    if (asked == 0) {
        // When no supported class is asked for, only a 4-byte header is sent. It has the NEA bit
        // (0x80) and the supported mask.
        d = {0x00, 0x02, 0x80, kSupported};
        return;
    }
    // A pending media event has priority. Otherwise the lowest asked class bit from 1 upward is
    // chosen: for example, asked 0x14 with no media event gives class 2. The loop ends because
    // asked is nonzero.
    int eventClass = 1;
    if ((asked & 0x10) != 0 && drive.mediaEvent != 0) {
        eventClass = 4;
    } else {
        while ((asked & (1 << eventClass)) == 0) ++eventClass;
    }
    d.assign(8, 0);
    d[1] = 0x06;
    d[2] = std::uint8_t(eventClass);
    d[3] = kSupported;
    if (eventClass == 4) {
        d[4] = std::uint8_t(drive.mediaEvent);
        const bool present = drive.medium.profile != Profile::None;
        // Byte 5 bit 1 means a medium is present and bit 0 means the tray is open. An open tray
        // never reports a medium.
        d[5] = std::uint8_t((present && !drive.trayOpen ? 0x02 : 0x00) | (drive.trayOpen ? 0x01 : 0x00));
        // Reading the media class consumes the event, so a second call reports event 0 until the
        // tray changes again.
        drive.mediaEvent = 0;
    } else if (eventClass == 2) {
        d[5] = 0x01;  // active
    }
}

void mechanismStatus(Drive& drive, Command& command) {
    command.allocation = get16(command.cdb.data() + 8);
    // The play position is brought up to date first, so the head LBA and the playing bit reflect
    // the time of this call.
    updatePlay(drive);
    Bytes& d = command.data;
    d.assign(8, 0);
    d[1] = std::uint8_t((drive.audio == AudioStatus::Playing ? 0x20 : 0x00) | (drive.trayOpen ? 0x10 : 0x00));
    // The current LBA is a 3-byte field. Negative head positions are reported as 0.
    put24(&d[2], std::uint32_t(std::max<std::int64_t>(drive.headLba, 0)));
}

void writeBuffer(Drive& drive, Command& command) {
    const std::uint8_t* cdb = command.cdb.data();
    const std::uint8_t mode = cdb[1] & 0x1F;
    const std::uint32_t offset = get24(cdb + 3), length = get24(cdb + 6);
    // Modes 0 and 1 carry a 4-byte header that is skipped, and mode 2 is data only. For example,
    // mode 0 with offset 0 and length 10 stores 6 bytes at buffer offset 0.
    const std::uint32_t header = mode == 2 ? 0 : 4;
    // A length of 1 to 3 in a header mode cannot hold its header. The end check uses 64 bits so
    // offset + length cannot wrap. The failing field is byte 1 (mode), then byte 2 (buffer ID),
    // otherwise byte 6 (length).
    if (mode > 2 || cdb[2] != 0 || (length > 0 && length < header) ||
        std::uint64_t{offset} + (length > header ? length - header : 0) > kDriveBufferBytes) {
        command.failField(mode > 2 ? 1 : cdb[2] != 0 ? 2 : 6);
        return;
    }
    const std::uint8_t* data = command.takeOut(length);
    // A zero length returns a non-null pointer from takeOut, so this return covers both an empty
    // transfer and a header-only one.
    if (data == nullptr || length <= header) return;
    // The drive buffer gets its memory when it is first written, so that a drive never written costs nothing.
    if (drive.buffer.empty()) drive.buffer.assign(kDriveBufferBytes, 0);
    std::memcpy(&drive.buffer[offset], data + header, length - header);
}

void readBuffer(Drive& drive, Command& command) {
    const std::uint8_t* cdb = command.cdb.data();
    const std::uint8_t mode = cdb[1] & 0x1F;
    const std::uint32_t offset = get24(cdb + 3), length = get24(cdb + 6);
    command.allocation = length;
    Bytes& d = command.data;
    // Only modes 0 to 3 and buffer ID 0 are answered.
    if (cdb[2] != 0 || (mode != 0 && mode != 1 && mode != 2 && mode != 3)) {
        command.failField(cdb[2] != 0 ? 2 : 1);
        return;
    }
    // The mode 3 descriptor is 4 bytes, with the buffer capacity in bytes 1 to 3.
    if (mode == 3) {
        d.assign(4, 0);
        put24(&d[1], kDriveBufferBytes);
        return;
    }
    const std::uint32_t header = mode == 2 ? 0 : 4;
    const std::uint32_t count = length > header ? length - header : 0;
    // The check uses count, not length. For example, mode 0 with length 4 reads nothing and passes
    // at any offset within the buffer size.
    if (std::uint64_t{offset} + count > kDriveBufferBytes) {
        command.failField(3);
        return;
    }
    d.assign(header, 0);
    if (header != 0) put24(&d[1], kDriveBufferBytes);
    // A buffer that was never written reads back as zeros without being allocated.
    if (drive.buffer.empty())
        d.resize(header + count, 0);
    else
        d.insert(d.end(), drive.buffer.begin() + offset, drive.buffer.begin() + offset + count);
}

void readBufferCapacity(Drive& drive, Command& command) {
    command.allocation = get16(command.cdb.data() + 7);
    const bool blocks = (command.cdb[1] & 0x01) != 0;
    Bytes& d = command.data;
    d.assign(12, 0);
    put16(&d[0], 10);
    // Each pending write is counted as one 2048-byte block. The capping keeps the free space from
    // going below zero.
    const std::uint32_t pending = std::min<std::uint32_t>(std::uint32_t(drive.pendingWrites) * 2048, kDriveBufferBytes);
    // The block bit sets byte 3 and reports only the free blocks. In byte mode, bytes 4 to 7 hold
    // the total buffer length and bytes 8 to 11 the free bytes. Byte 0 to 1 holds 10, the bytes
    // after that field.
    if (blocks) {
        d[3] = 0x01;
        put32(&d[8], (kDriveBufferBytes - pending) / 2048);
    } else {
        put32(&d[4], kDriveBufferBytes);
        put32(&d[8], kDriveBufferBytes - pending);
    }
}

void setCdSpeed(Drive& drive, Command& command) {
    drive.readSpeed = chooseSpeed(readSpeeds(drive), get16(command.cdb.data() + 2));
    drive.writeSpeed = chooseSpeed(writeSpeeds(drive), get16(command.cdb.data() + 4));
}

void setStreaming(Drive& drive, Command& command) {
    const std::uint8_t* cdb = command.cdb.data();
    // The parameter list length is in bytes 9 and 10. Byte 8 must be 0 (performance descriptor
    // type).
    const std::uint32_t length = get16(cdb + 9);
    if (cdb[8] != 0) {
        command.failField(8);
        return;
    }
    const std::uint8_t* p = command.takeOut(length);
    if (p == nullptr || length == 0) return;
    // A descriptor shorter than 28 bytes is refused with sense 05/1A/00 (parameter list length
    // error). The data has already been taken from the host.
    if (length < 28) {
        command.fail(0x05, 0x1A, 0x00);
        return;
    }
    // Sizes in kB over times in ms give kB/s.
    const std::uint32_t readTime = get32(p + 16), writeTime = get32(p + 24);
    // A zero time leaves that speed unchanged. For example, a read size of 5645 over 1000 ms asks
    // for 5645 kB/s, which chooseSpeed keeps as 5645.
    if (readTime != 0) {
        drive.readSpeed = chooseSpeed(readSpeeds(drive), std::uint32_t(std::uint64_t{get32(p + 12)} * 1000 / readTime));
    }
    if (writeTime != 0) {
        drive.writeSpeed = chooseSpeed(writeSpeeds(drive), std::uint32_t(std::uint64_t{get32(p + 20)} * 1000 / writeTime));
    }
}

void getPerformance(Drive& drive, Command& command) {
    const std::uint8_t* cdb = command.cdb.data();
    // Byte 10 is the type: 0x00 for performance data and 0x03 for write speed descriptors. Other
    // types are refused before the medium is checked.
    const std::uint8_t type = cdb[10];
    const std::uint32_t maxDescriptors = get16(cdb + 8);
    if (type != 0x00 && type != 0x03) {
        command.failField(10);
        return;
    }
    if (!requireMedium(drive, command)) return;
    // Each descriptor is 16 bytes after an 8-byte header, so the host's descriptor count bounds
    // the reply.
    command.allocation = 8 + 16 * maxDescriptors;
    Bytes& d = command.data;
    d.assign(8, 0);
    const auto last = std::uint32_t(std::max<std::int64_t>(lastRecordedLba(drive.medium), 0));
    // Type 0 sends one descriptor: start LBA 0 with the chosen speed, then the last recorded LBA
    // with the same speed. Byte 4 bit 1 flags write data.
    if (type == 0x00) {
        const bool write = (cdb[1] & 0x04) != 0;
        const std::uint32_t speed = write ? drive.writeSpeed : drive.readSpeed;
        d[4] = write ? 0x02 : 0x00;
        d.resize(24, 0);
        put32(&d[12], speed);
        put32(&d[16], last);
        put32(&d[20], speed);
    } else if (!drive.config.reader) {  // a reader has no write speeds to list
        // There is one descriptor per write speed, each pairing the fastest read speed with that
        // write speed. For example, a CD medium yields four descriptors, 72 bytes in all.
        for (std::uint32_t speed : writeSpeeds(drive)) {
            const std::size_t at = d.size();
            d.resize(at + 16, 0);
            put32(&d[at + 4], last);
            put32(&d[at + 8], readSpeeds(drive).front());
            put32(&d[at + 12], speed);
        }
    }
    // The data length excludes its own 4 bytes. For example, the type 0 reply is 24 bytes, so it
    // holds 20.
    put32(&d[0], std::uint32_t(d.size() - 4));
}

}  // namespace platform::vdrive
