// The virtual drive's front: the command table, checks every command passes, fault injection and sense.
#include "platform/vdrive/virtual_drive.h"

#include "platform/vdrive/drive_state.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>

namespace platform::vdrive {

namespace {

struct CommandEntry {
    std::uint8_t opcode;
    // The direction is checked against the host's when both name one.
    Direction direction;   // the direction of the data phase, when there is one
    Handler handler;
    bool mmcOnly;          // not answered by the direct-access disk
    bool noUnitAttention;  // never reports a pending unit attention
};

// One row per operation code answered, in ascending order.
constexpr CommandEntry kCommands[] = {
    {0x00, Direction::None, testUnitReady, false, false},
    {0x03, Direction::In, requestSense, false, true},
    {0x04, Direction::Out, formatUnit, false, false},
    {0x12, Direction::In, inquiry, false, true},
    {0x1B, Direction::None, startStopUnit, false, false},
    {0x1E, Direction::None, preventAllow, false, false},
    {0x23, Direction::In, readFormatCapacities, false, false},
    {0x25, Direction::In, readCapacity, false, false},
    {0x28, Direction::In, read10, false, false},
    {0x2A, Direction::Out, write10, false, false},
    {0x2B, Direction::None, seek10, false, false},
    {0x2E, Direction::Out, writeAndVerify10, false, false},
    {0x2F, Direction::Out, verify10, false, false},
    {0x35, Direction::None, synchronizeCache, false, false},
    {0x3B, Direction::Out, writeBuffer, false, false},
    {0x3C, Direction::In, readBuffer, false, false},
    {0x42, Direction::In, readSubChannel, true, false},
    {0x43, Direction::In, readToc, true, false},
    {0x44, Direction::In, readHeader, true, false},
    {0x45, Direction::None, playAudio10, true, false},
    {0x46, Direction::In, getConfiguration, true, true},
    {0x47, Direction::None, playAudioMsf, true, false},
    {0x4A, Direction::In, getEventStatus, true, true},
    {0x4B, Direction::None, pauseResume, true, false},
    {0x4E, Direction::None, stopPlayScan, true, false},
    {0x51, Direction::In, readDiscInformation, true, false},
    {0x52, Direction::In, readTrackInformation, true, false},
    {0x53, Direction::None, reserveTrack, true, false},
    {0x55, Direction::Out, modeSelect10, false, false},
    {0x5A, Direction::In, modeSense10, false, false},
    {0x5B, Direction::None, closeTrackSession, true, false},
    {0x5C, Direction::In, readBufferCapacity, true, false},
    {0x5D, Direction::Out, sendCueSheet, true, false},
    {0xA1, Direction::None, blank, true, false},
    {0xA3, Direction::Out, sendKey, true, false},
    {0xA4, Direction::In, reportKey, true, false},
    {0xA5, Direction::None, playAudio12, true, false},
    {0xA6, Direction::None, loadUnload, true, false},
    {0xA7, Direction::None, setReadAhead, true, false},
    {0xA8, Direction::In, read12, false, false},
    {0xAA, Direction::Out, write12, false, false},
    {0xAC, Direction::In, getPerformance, true, false},
    {0xAD, Direction::In, readDiscStructure, true, false},
    {0xB6, Direction::Out, setStreaming, true, false},
    {0xB9, Direction::In, readCdMsf, true, false},
    {0xBA, Direction::None, scan, true, false},
    {0xBB, Direction::None, setCdSpeed, true, false},
    {0xBD, Direction::In, mechanismStatus, true, false},
    {0xBE, Direction::In, readCd, true, false},
};

// The search is linear over the table, so the row order does not affect lookup.
const CommandEntry* findCommand(std::uint8_t opcode) {
    for (const CommandEntry& entry : kCommands) {
        if (entry.opcode == opcode) return &entry;
    }
    return nullptr;
}

// The CDB length an operation code's group calls for.
int groupLength(std::uint8_t opcode) {
    // The group is the top three bits of the operation code. For example, 0xA8 >> 5 = 5 needs 12
    // bytes, and 0x28 >> 5 = 1 needs 10. execute refuses shorter CDBs and hands this length to
    // checkReservedBits.
    switch (opcode >> 5) {
    case 0: return 6;
    case 1:
    case 2: return 10;
    case 4: return 16;
    case 5: return 12;
    default: return 10;
    }
}

struct Range {
    // The default count of 1 makes a bare LBA cover one block.
    std::int64_t first = 0, count = 1;
};

std::int64_t msfLba(const std::uint8_t* p) { return fromMsf(p[0], p[1], p[2]); }

// The blocks a command addresses, for matching faults by LBA.
std::optional<Range> addressRange(const std::uint8_t* cdb) {
    // Bytes 2 to 5 are read as a signed 32-bit LBA, so values above 0x7FFFFFFF become negative.
    const auto lba = std::int64_t{std::int32_t(get32(cdb + 2))};
    switch (cdb[0]) {
    // READ(10), WRITE(10), WRITE AND VERIFY(10), VERIFY(10) and PLAY AUDIO(10) take a two-byte
    // count from bytes 7 and 8. The 12-byte forms take four bytes from byte 6, and READ CD takes
    // three.
    case 0x28: case 0x2A: case 0x2E: case 0x2F: case 0x45: return Range{lba, get16(cdb + 7)};
    case 0xA8: case 0xAA: case 0xA5: return Range{lba, get32(cdb + 6)};
    case 0xBE: return Range{lba, get24(cdb + 6)};
    case 0x2B: case 0xA7: case 0x44: return Range{lba, 1};
    // The MSF forms use their start and end addresses instead of the LBA. For example, a start of
    // 00:02:00 and an end of 00:03:00 give a count of 75 blocks.
    case 0xB9: case 0x47: return Range{msfLba(cdb + 3), msfLba(cdb + 6) - msfLba(cdb + 3)};
    default: return std::nullopt;
    }
}

std::int64_t steadyMilliseconds() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// The sense is built even when there is nowhere to put it. At most 18 bytes are copied, and the
// returned count becomes the reply's sense length.
std::uint32_t writeSense(const Sense& sense, const Request& request) {
    std::uint8_t bytes[18];
    senseBytes(sense, bytes);
    if (request.sense == nullptr) return 0;
    const std::uint32_t n = std::min<std::uint32_t>(sizeof bytes, request.senseCapacity);
    std::memcpy(request.sense, bytes, n);
    return n;
}

}  // namespace

// ---------------------------------------------------------------- shared helpers

void senseBytes(const Sense& sense, std::uint8_t* out) {
    std::memset(out, 0, 18);
    // Fixed format sense: 0x70 is current and 0x71 deferred. Bit 7 marks the information field
    // (bytes 3 to 6) as valid, and byte 7 holds the 10 bytes that follow, for 18 in all.
    out[0] = std::uint8_t((sense.deferred ? 0x71 : 0x70) | (sense.valid ? 0x80 : 0x00));
    out[2] = sense.key;
    put32(out + 3, sense.information);
    out[7] = 10;
    out[12] = sense.asc;
    out[13] = sense.ascq;
    // Progress and the field pointer share bytes 15 to 17, and progress wins. 0x80 is SKSV alone,
    // and 0xC0 adds the bit that places the field in the CDB.
    if (sense.progress) {
        out[15] = 0x80;
        put16(out + 16, sense.fraction);
    } else if (sense.fieldPointer) {
        out[15] = 0xC0;  // SKSV, in the CDB
        put16(out + 16, sense.field);
    }
}

void Command::fail(std::uint8_t key, std::uint8_t asc, std::uint8_t ascq) {
    failed = true;
    // The sense is cleared first so that flags from an earlier failure, such as valid or
    // fieldPointer, do not carry over.
    sense = Sense{};
    sense.key = key;
    sense.asc = asc;
    sense.ascq = ascq;
}

void Command::failAt(std::uint8_t key, std::uint8_t asc, std::uint8_t ascq, std::int64_t lba) {
    fail(key, asc, ascq);
    sense.valid = true;
    // The LBA is truncated to 32 bits.
    sense.information = std::uint32_t(lba);
}

void Command::failField(int cdbByte) {
    fail(0x05, 0x24, 0x00);
    // The field is the CDB byte index, with no bit pointer.
    sense.fieldPointer = true;
    sense.field = std::uint16_t(cdbByte);
}

const std::uint8_t* Command::takeOut(std::uint32_t needed) {
    static const std::uint8_t kNothing = 0;
    // A zero-length request gets a non-null pointer to a static byte, so callers can tell "nothing
    // needed" from failure.
    if (needed == 0) return &kNothing;
    // Asking for more than the host sent, or against its direction, marks a transport failure.
    // execute then returns that outcome whatever the handler does next.
    if (hostDirection != Direction::Out || hostLength < needed || out == nullptr) {
        transportFailure = true;
        return nullptr;
    }
    consumed = needed;
    return out;
}

// An injected clock is used when one is set. setClock with a null pointer goes back to the steady
// clock.
std::int64_t Drive::now() const { return clock != nullptr ? clock() : steadyMilliseconds(); }

void startOperation(Drive& drive, OperationKind kind, int polls) {
    drive.operation = kind;
    drive.operationPolls = polls;
    drive.operationTotal = polls;
}

// This call changes state: each call made while an operation runs uses up one poll. An operation
// outranks an open tray, which outranks a missing medium. Sense key 0 means ready.
Sense stateSense(Drive& drive) {
    Sense sense;
    if (drive.operation != OperationKind::None) {
        // Each command that finds the operation running brings it one step nearer its end.
        const int done = drive.operationTotal - drive.operationPolls;
        sense.key = 0x02;
        sense.asc = 0x04;
        sense.ascq = drive.operation == OperationKind::LongWrite ? 0x08 : 0x07;
        sense.progress = true;
        // For example, with 4 polls the fractions are 0, 13107, 26214 and 39321, and the operation
        // ends on the fourth call. Dividing by total + 1 keeps the value below 65536.
        sense.fraction = std::uint16_t(65536 * done / (drive.operationTotal + 1));
        if (--drive.operationPolls <= 0) drive.operation = OperationKind::None;
    } else if (drive.trayOpen) {
        sense.key = 0x02;
        sense.asc = 0x3A;
        sense.ascq = 0x02;
    } else if (drive.medium.profile == Profile::None) {
        sense.key = 0x02;
        sense.asc = 0x3A;
        sense.ascq = 0x01;
    }
    return sense;
}

// On failure, the command's sense is exactly stateSense's result, including any progress fraction.
bool requireMedium(Drive& drive, Command& command) {
    const Sense sense = stateSense(drive);
    if (sense.key == 0) return true;
    command.failed = true;
    command.sense = sense;
    return false;
}

// ---------------------------------------------------------------- VirtualDrive

struct VirtualDrive::State {
    // The mutex guards the drive. Each call that changes or reads the drive's running state takes
    // it for its whole length.
    std::mutex mutex;
    Drive drive;
};

VirtualDrive::VirtualDrive(const Config& config) : state_(std::make_unique<State>()) {
    Drive& drive = state_->drive;
    drive.config = config;
    buildMedium(drive.medium, config);
    resetModePages(drive);
    drive.readSpeed = readSpeeds(drive).front();
    drive.writeSpeed = writeSpeeds(drive).front();
    // A pending unit attention at start-up carries ASC 0x29 (power on or reset).
    drive.unitAttention = config.unitAttention;
    drive.unitAttentionAsc = 0x29;
}

VirtualDrive::~VirtualDrive() = default;

void VirtualDrive::loadMedium(const Config& config) {
    std::lock_guard lock(state_->mutex);
    Drive& drive = state_->drive;
    const bool wasDisk = drive.medium.isDisk, wasReader = drive.config.reader;
    drive.config = config;
    drive.medium = Medium{};
    buildMedium(drive.medium, config);
    // Mode pages are rebuilt only when the kind of device changes (disk or not, reader or not).
    // Pages changed by MODE SELECT survive a swap between media of the same kind.
    if (drive.medium.isDisk != wasDisk || config.reader != wasReader) resetModePages(drive);
    drive.readSpeed = readSpeeds(drive).front();
    drive.writeSpeed = writeSpeeds(drive).front();
    drive.trayOpen = false;
    drive.operation = OperationKind::None;
    drive.audio = AudioStatus::NoStatus;
    drive.headLba = 0;
    drive.pendingWrites = 0;
    drive.grantedAgid = -1;
    drive.cueSheetSent = false;
    // The drive stays closed with the new medium. A new-media event and, if enabled, a unit
    // attention with ASC 0x28 follow. The locks, faults and drive buffer are left as they were.
    drive.mediaEvent = 2;
    drive.unitAttention = config.unitAttention;
    drive.unitAttentionAsc = 0x28;
}

void VirtualDrive::reset() {
    std::lock_guard lock(state_->mutex);
    Drive& drive = state_->drive;
    drive.audio = AudioStatus::NoStatus;
    drive.operation = OperationKind::None;
    drive.prevent = false;
    drive.grantedAgid = -1;
    // Current mode page values go back to the saved ones. The medium, the tray and the persistent
    // lock are not touched.
    for (auto& [code, values] : drive.pages) values.current = values.saved;
    if (drive.config.unitAttention) {
        drive.unitAttention = true;
        drive.unitAttentionAsc = 0x29;
    }
}

const Config& VirtualDrive::config() const { return state_->drive.config; }

const std::string& VirtualDrive::mediumError() const { return state_->drive.medium.error; }

void VirtualDrive::setClock(std::int64_t (*nowMilliseconds)()) {
    std::lock_guard lock(state_->mutex);
    state_->drive.clock = nowMilliseconds;
}

void VirtualDrive::addFault(const Fault& fault) {
    std::lock_guard lock(state_->mutex);
    state_->drive.faults.push_back(fault);
}

void VirtualDrive::clearFaults() {
    std::lock_guard lock(state_->mutex);
    state_->drive.faults.clear();
}

namespace {

// The first injected fault that the command meets, used up by one: the reply it gives the command, or none when
// no fault matches (a fault matches its operation code, or any, and when it names blocks, a command that
// addresses one of them).
std::optional<Reply> applyFault(Drive& drive, Command& command, const Request& request) {
    const std::uint8_t opcode = command.cdb[0];
    Reply reply;
    for (Fault& fault : drive.faults) {
        // A times value of 0 means the fault is used up. Negative values are never decremented, so
        // such a fault fires on every match.
        if (fault.times == 0 || (!fault.matchAnyOpcode && fault.opcode != opcode)) continue;
        std::optional<Range> range;
        // A negative firstLba means the fault ignores blocks. A fault with blocks never matches a
        // command that addresses none.
        if (fault.firstLba >= 0) {
            range = addressRange(command.cdb.data());
            if (!range) continue;
            // A zero count still covers its first block. A negative lastLba leaves the range open
            // at the top. For example, a fault from 100 open-ended meets READ(10) at 90 for 20
            // blocks, since block 109 is at least 100.
            const std::int64_t last = range->first + std::max<std::int64_t>(range->count, 1) - 1;
            const std::int64_t faultLast = fault.lastLba < 0 ? INT64_MAX : fault.lastLba;
            if (last < fault.firstLba || range->first > faultLast) continue;
        }
        if (fault.times > 0) --fault.times;
        if (fault.kind == Fault::Kind::Transport) {
            reply.outcome = Outcome::TransportFailure;
            return reply;
        }
        if (fault.kind == Fault::Kind::Timeout) {
            reply.outcome = Outcome::Timeout;
            return reply;
        }
        if (!range && fault.key == 0x03) range = addressRange(command.cdb.data());  // medium errors name the block
        if (range) {
            // The reported block is the later of the command's start and the fault's start. In the
            // example above, that is 100.
            command.failAt(fault.key, fault.asc, fault.ascq, std::max(range->first, fault.firstLba));
        } else {
            command.fail(fault.key, fault.asc, fault.ascq);
        }
        command.sense.deferred = fault.deferred;
        reply.status = 0x02;
        reply.senseLength = writeSense(command.sense, request);
        return reply;
    }
    return std::nullopt;
}

}  // namespace

Reply VirtualDrive::execute(const Request& request) {
    std::lock_guard lock(state_->mutex);
    Drive& drive = state_->drive;
    Reply reply;
    if (request.cdb == nullptr || request.cdbLength < 1 || request.cdbLength > 16 ||
        (request.length > 0 && request.data == nullptr && request.direction != Direction::None)) {
        reply.outcome = Outcome::TransportFailure;
        return reply;
    }

    Command command;
    std::memcpy(command.cdb.data(), request.cdb, std::size_t(request.cdbLength));
    command.cdbLength = request.cdbLength;
    command.hostDirection = request.length == 0 ? Direction::None : request.direction;
    command.hostLength = command.hostDirection == Direction::None ? 0 : request.length;
    command.out = command.hostDirection == Direction::Out ? request.data : nullptr;
    const std::uint8_t opcode = command.cdb[0];

    const CommandEntry* entry = findCommand(opcode);
    // A disk medium hides MMC-only commands, and a reader hides what readerLacks names. Both then
    // answer as unknown opcodes.
    if (entry != nullptr && entry->mmcOnly && drive.medium.isDisk) entry = nullptr;
    if (entry != nullptr && drive.config.reader && readerLacks(opcode)) entry = nullptr;

    // Injected faults come first: they stand for what the drive or the bus did to this command.
    if (std::optional<Reply> faulted = applyFault(drive, command, request)) return *faulted;

    // An unknown opcode, or a CDB shorter than its group needs, gets sense 05/20/00 (invalid
    // command operation code).
    if (entry == nullptr || request.cdbLength < groupLength(opcode)) {
        command.fail(0x05, 0x20, 0x00);
    } else if (command.hostDirection != Direction::None && entry->direction != Direction::None &&
               command.hostDirection != entry->direction) {
        // A real host adapter cannot move data against the drive's direction.
        reply.outcome = Outcome::TransportFailure;
        return reply;
    } else if (drive.unitAttention && !entry->noUnitAttention) {
        // The unit attention is reported once, in place of running the command. The command after
        // it runs normally.
        drive.unitAttention = false;
        command.fail(0x06, drive.unitAttentionAsc, 0x00);
    } else if (checkReservedBits(command, groupLength(opcode))) {
        entry->handler(drive, command);
    }

    if (command.transportFailure) {
        reply.outcome = Outcome::TransportFailure;
        return reply;
    }
    if (command.failed) {
        reply.status = 0x02;
        reply.senseLength = writeSense(command.sense, request);
        return reply;
    }
    // A drive that would send more than the host asked for (also when it asked for nothing) overruns the host
    // adapter, which fails the request before any status.
    const std::size_t answer =
        command.dataCut ? command.allocation : std::min<std::size_t>(command.data.size(), command.allocation);
    // For example, 96 bytes of INQUIRY data with an allocation of 96 against a 36-byte host buffer
    // fail here, while an allocation of 36 sends 36. dataCut makes the allocation count even when
    // the data is shorter.
    if (command.hostDirection != Direction::Out && answer > command.hostLength) {
        reply.outcome = Outcome::TransportFailure;
        return reply;
    }
    if (command.hostDirection == Direction::In) {
        const auto n = std::uint32_t(std::min<std::size_t>(
            {command.data.size(), std::size_t{command.allocation}, std::size_t{command.hostLength}}));
        // The copy is bounded by the data size, the allocation and the host length.
        if (n > 0) std::memcpy(request.data, command.data.data(), n);
        reply.transferred = n;
    } else if (command.hostDirection == Direction::Out) {
        // Out transfers report only what the handler took through takeOut, which may be less than
        // the host offered.
        reply.transferred = command.consumed;
    }
    return reply;
}

bool parseProfile(const std::string& name, Profile& profile) {
    static constexpr struct {
        const char* name;
        Profile profile;
    } kNames[] = {
        {"none", Profile::None},     {"cdrom", Profile::CdRom},   {"cdr", Profile::CdR},
        {"cdrw", Profile::CdRw},     {"dvdram", Profile::DvdRam}, {"disk", Profile::Disk},
    };
    // Names match exactly and case-sensitively. On no match, profile is left unchanged and false
    // is returned.
    for (const auto& entry : kNames) {
        if (name == entry.name) {
            profile = entry.profile;
            return true;
        }
    }
    return false;
}

}  // namespace platform::vdrive
