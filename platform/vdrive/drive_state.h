// The virtual drive's state and the helpers its command handlers share (private to platform/vdrive).
#pragma once

#include "platform/vdrive/virtual_drive.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace platform::vdrive {

using Bytes = std::vector<std::uint8_t>;

// The image file behind a medium, kept open for the drive's life. It is opened close-on-exec so that commands run
// by system, syscall or back-ticks do not inherit it.
class ImageFile {
public:
    ImageFile() = default;
    ImageFile(const ImageFile&) = delete;
    ImageFile& operator=(const ImageFile&) = delete;
    ImageFile(ImageFile&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    ImageFile& operator=(ImageFile&& other) noexcept;
    ~ImageFile() { close(); }

    // False when the file cannot be opened for reading.
    [[nodiscard]] bool open(const std::string& path);
    bool isOpen() const { return fd_ >= 0; }
    // The file's size in bytes, -1 when it cannot be read.
    std::int64_t size() const;
    // Reads up to n bytes at offset; the count read (0 at end of file or on a failure).
    std::size_t readAt(std::int64_t offset, std::uint8_t* out, std::size_t n) const;
    void close();

private:
    int fd_ = -1;
};

// The user data of the written blocks. They go to an unlinked sparse temporary file, made at the first write, so that
// the drive's memory stays the same however much is written: block `lba` has the slot at lba x the slot size, a
// 4-byte length (0: never written) and then its bytes. The slot size is chosen by the first block stored in the empty
// file: room for a 512-byte block on a disk, for a CD frame otherwise. A block the file cannot take (no file could be
// made, the file system is full, a block larger than its slot) is kept in memory instead.
class WrittenBlocks {
public:
    static constexpr std::uint32_t kLargestBlock = 2352;  // a CD frame

    WrittenBlocks() = default;
    WrittenBlocks(const WrittenBlocks&) = delete;
    WrittenBlocks& operator=(const WrittenBlocks&) = delete;
    WrittenBlocks(WrittenBlocks&& other) noexcept;
    WrittenBlocks& operator=(WrittenBlocks&& other) noexcept;
    ~WrittenBlocks();

    // Makes the temporary file now rather than at the first write, so that the drive holds the same descriptors
    // however it is used. False when none can be made (the blocks are then kept in memory).
    bool openFile();
    // Stores a block of `length` bytes (at most kLargestBlock), replacing what it held.
    void store(std::int64_t lba, const std::uint8_t* data, std::uint32_t length);
    // Copies up to n bytes of the block into out; the block's stored length, 0 when it was never written.
    std::uint32_t read(std::int64_t lba, std::uint8_t* out, std::uint32_t n) const;
    // Forgets the blocks from `from` up to, not including, `until`.
    void erase(std::int64_t from, std::int64_t until);
    void clear();
    bool empty() const { return count_ == 0 && memory_.empty(); }

private:
    static constexpr std::uint32_t kSmallBlock = 512;
    void closeFile();

    int fd_ = -1;
    bool fileFailed_ = false;        // no file could be made: the blocks stay in memory
    std::int64_t slotBytes_ = 0;     // 4 + the largest block a slot holds
    std::int64_t count_ = 0;         // stores into the file since it was last emptied (0: nothing to look for)
    std::int64_t lowest_ = 0;        // the range of the LBAs stored in the file
    std::int64_t highest_ = -1;
    std::unordered_map<std::int64_t, Bytes> memory_;  // blocks the file could not take
};

// ---------------------------------------------------------------- sizes of the media

inline constexpr std::int64_t kDvdRamBlocks = 2295104;     // a 4.7 GB DVD-RAM
inline constexpr std::int64_t kDiskBlocks = 262144;        // 128 MiB of 512-byte blocks
inline constexpr std::int64_t kCdRLeadOutMax = 359849;     // ATIP last lead-out start 79:59:74
inline constexpr std::int64_t kCdRwLeadOutMax = 332850;    // ATIP last lead-out start 74:00:00
inline constexpr std::int64_t kPregap = 150;               // two seconds before a following track
inline constexpr std::uint32_t kDriveBufferBytes = 2u * 1024u * 1024u;
inline constexpr std::uint32_t kCdFrame = 2352;

// ---------------------------------------------------------------- big-endian fields

inline std::uint32_t get16(const std::uint8_t* p) { return (std::uint32_t{p[0]} << 8) | p[1]; }
inline std::uint32_t get24(const std::uint8_t* p) { return (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2]; }
inline std::uint32_t get32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}
inline void put16(std::uint8_t* p, std::uint32_t v) { p[0] = std::uint8_t(v >> 8); p[1] = std::uint8_t(v); }
inline void put24(std::uint8_t* p, std::uint32_t v) {
    p[0] = std::uint8_t(v >> 16); p[1] = std::uint8_t(v >> 8); p[2] = std::uint8_t(v);
}
inline void put32(std::uint8_t* p, std::uint32_t v) {
    p[0] = std::uint8_t(v >> 24); p[1] = std::uint8_t(v >> 16); p[2] = std::uint8_t(v >> 8); p[3] = std::uint8_t(v);
}

// Minute, second, frame of an LBA (the 150-block offset added), binary or BCD.
struct Msf {
    int m = 0, s = 0, f = 0;
};
Msf toMsf(std::int64_t lba);
std::int64_t fromMsf(int m, int s, int f);  // the LBA of an absolute MSF address
inline std::uint8_t bcd(int v) { return std::uint8_t(((v / 10) << 4) | (v % 10)); }
// The 4-byte address of a TOC or sub-channel field: LBA, or 0 M S F.
void putAddress(std::uint8_t* p, std::int64_t lba, bool msf);
// The ATIP start of the lead-in of the recordable media (97:26:66).
inline constexpr Msf kAtipLeadIn = {97, 26, 66};

// ---------------------------------------------------------------- the medium

enum class TrackMode { Data, Audio };

struct Track {
    int number = 1;
    int session = 1;
    std::int64_t start = 0;
    std::int64_t pregap = 0;     // blocks before start that belong to the track (index 0)
    std::int64_t length = 0;     // blocks from start: recorded size when closed, room when open
    std::int64_t recorded = 0;   // blocks written from start (an open track on recordable media)
    std::int64_t simulated = 0;  // blocks test-written after the recorded ones
    TrackMode mode = TrackMode::Data;
    bool closed = true;          // complete
    bool invisible = false;      // the open track that takes the rest of an appendable disc
    bool reserved = false;       // reserved with a fixed size
    std::string isrc;

    std::int64_t end() const { return start + (closed ? length : recorded); }  // first LBA past the data
    std::int64_t nextWritable() const { return start + recorded; }
    std::int64_t freeBlocks() const { return closed ? 0 : length - recorded; }
    std::uint8_t control() const { return mode == TrackMode::Audio ? 0x00 : (closed ? 0x04 : 0x05); }
};

struct Session {
    int number = 1;
    bool complete = true;
    std::int64_t leadOut = 0;    // start of its lead-out when complete
};

struct Medium {
    Profile profile = Profile::None;
    std::uint32_t blockLength = 2048;
    std::int64_t capacity = 0;          // addressable blocks (the last possible lead-out on CD)
    bool isCd = false;
    bool isDvd = false;
    bool isDisk = false;
    bool sequential = false;            // CD-R/RW: written track by track at the next writable address
    bool erasable = false;
    bool pressed = false;
    bool writeProtected = false;
    bool finalized = false;
    std::vector<Track> tracks;          // CD media, in order
    std::vector<Session> sessions;
    std::string mcn;
    WrittenBlocks written;              // user data of written blocks
    ImageFile image;
    std::int64_t imageBlocks = 0;
    std::string error;                  // why the configured medium could not be made
};

// Builds the medium of a configuration (contents deterministic, image opened).
void buildMedium(Medium& medium, const Config& config);

// The track holding an LBA (its pre-gap included), or null.
Track* findTrack(Medium& medium, std::int64_t lba);
Track* trackByNumber(Medium& medium, int number);
// The last LBA that holds data (0 on a blank disc).
std::int64_t lastRecordedLba(const Medium& medium);
// The first block of the lead-out of the last complete session, or 0.
std::int64_t leadOutOfLastSession(const Medium& medium);

// The 2048 (or 512) bytes of user data of a data block, written, from the image, or the pattern.
void readUserData(Medium& medium, std::int64_t lba, std::uint8_t* out);
// The 2352 bytes of an audio frame: written ones, or the fixed waveform.
void readAudioFrame(Medium& medium, std::int64_t lba, std::uint8_t* out);
// A full raw Mode-1 sector: sync, header, user data, EDC, ECC.
void buildMode1Sector(Medium& medium, std::int64_t lba, std::uint8_t* out);
// The 12 bytes of the Q sub-channel of a frame (mode-1 position, CRC), and raw P-W from it.
void buildQ(Medium& medium, std::int64_t lba, std::uint8_t* out);
void buildRawPw(const std::uint8_t* q, std::uint8_t* out);

// ---------------------------------------------------------------- drive state

enum class AudioStatus : std::uint8_t { Playing = 0x11, Paused = 0x12, Completed = 0x13, NoStatus = 0x15 };

enum class OperationKind { None, Blank, Close, Format, LongWrite };

struct Drive {
    Config config;
    Medium medium;
    bool trayOpen = false;
    bool prevent = false;
    bool persistentPrevent = false;
    bool unitAttention = false;          // pending
    std::uint8_t unitAttentionAsc = 0x29;
    int mediaEvent = 0;                  // GET EVENT STATUS media event code waiting to be reported

    OperationKind operation = OperationKind::None;  // an immediate operation in progress
    int operationPolls = 0;              // commands that still see it in progress
    int operationTotal = 0;

    std::int64_t headLba = 0;            // the last position read, sought or played
    AudioStatus audio = AudioStatus::NoStatus;
    std::int64_t playFrom = 0, playEnd = 0;  // [from, end) of the play
    std::int64_t playStartMs = 0;
    std::int64_t pausedAt = 0;
    std::int64_t (*clock)() = nullptr;

    std::uint32_t readSpeed = 0, writeSpeed = 0;   // kB/s
    int pendingWrites = 0;               // blocks written since the last SYNCHRONIZE CACHE
    Bytes buffer;                        // the drive buffer of WRITE/READ BUFFER; empty (all zero) until written
    int grantedAgid = -1;                // the AGID of a key exchange, or -1
    bool cueSheetSent = false;           // session-at-once writing may begin

    struct PageValues {
        Bytes current, saved;
    };
    std::map<std::uint8_t, PageValues> pages;
    std::vector<Fault> faults;

    std::int64_t now() const;
};

// ---------------------------------------------------------------- one command

struct Sense {
    std::uint8_t key = 0, asc = 0, ascq = 0;
    bool valid = false;
    bool deferred = false;
    std::uint32_t information = 0;
    bool progress = false;
    std::uint16_t fraction = 0;
    bool fieldPointer = false;           // the sense-key specific bytes point at a CDB byte
    std::uint16_t field = 0;
};

struct Command {
    std::array<std::uint8_t, 16> cdb{};
    int cdbLength = 0;
    Direction hostDirection = Direction::None;
    std::uint32_t hostLength = 0;
    const std::uint8_t* out = nullptr;   // data-out bytes (hostLength of them)

    Bytes data;                          // the data-in answer
    std::uint32_t allocation = 0xFFFFFFFF;  // the CDB's limit on the data-in answer
    bool dataCut = false;                // data holds only the start of an answer of `allocation` bytes
    std::uint32_t consumed = 0;          // data-out bytes taken
    bool failed = false;
    bool transportFailure = false;
    Sense sense;

    void fail(std::uint8_t key, std::uint8_t asc, std::uint8_t ascq);
    void failAt(std::uint8_t key, std::uint8_t asc, std::uint8_t ascq, std::int64_t lba);
    // 05/24/00 INVALID FIELD IN CDB, with the field pointer at the CDB byte.
    void failField(int cdbByte);
    // The data-out bytes a command needs (never null for 0); null, and a transport failure,
    // when the host gave fewer.
    const std::uint8_t* takeOut(std::uint32_t needed);
};

using Handler = void (*)(Drive&, Command&);

// cdb_checks.cpp: what the drive refuses before a command's own handler runs.
// The operation codes a reader does not have: recording and the drive buffer commands.
bool readerLacks(std::uint8_t opcode);
// A set NACA, link or reserved bit of the control byte (the last byte of the opcode's group length), or a set
// reserved bit of the command's own fields: false with 05/24/00 pointing at the byte.
bool checkReservedBits(Command& command, int groupLength);

// The 18 bytes of fixed-format sense.
void senseBytes(const Sense& sense, std::uint8_t* out);
// The sense the drive's state reports to REQUEST SENSE and TEST UNIT READY (key 0 when ready).
Sense stateSense(Drive& drive);
// The speeds the drive offers for the medium, fastest first, in kB/s.
std::span<const std::uint32_t> readSpeeds(const Drive& drive);
std::span<const std::uint32_t> writeSpeeds(const Drive& drive);

// Readiness of the medium: false with the sense set (no medium, tray open, operation in progress).
bool requireMedium(Drive& drive, Command& command);
// Brings an audio play up to the clock: the head position, or completion at its end.
void updatePlay(Drive& drive);
// Ends a play or pause, as moving the head elsewhere does.
inline void stopAudio(Drive& drive) {
    if (drive.audio == AudioStatus::Playing || drive.audio == AudioStatus::Paused) drive.audio = AudioStatus::NoStatus;
}
void startOperation(Drive& drive, OperationKind kind, int polls);

// Handlers, by the file that holds them.
// unit_commands.cpp
void testUnitReady(Drive&, Command&);
void requestSense(Drive&, Command&);
void inquiry(Drive&, Command&);
void startStopUnit(Drive&, Command&);
void preventAllow(Drive&, Command&);
void loadUnload(Drive&, Command&);
void getEventStatus(Drive&, Command&);
void mechanismStatus(Drive&, Command&);
void writeBuffer(Drive&, Command&);
void readBuffer(Drive&, Command&);
void readBufferCapacity(Drive&, Command&);
void setCdSpeed(Drive&, Command&);
void setStreaming(Drive&, Command&);
void getPerformance(Drive&, Command&);
// block_commands.cpp
void readCapacity(Drive&, Command&);
void read10(Drive&, Command&);
void read12(Drive&, Command&);
void write10(Drive&, Command&);
void write12(Drive&, Command&);
void writeAndVerify10(Drive&, Command&);
void verify10(Drive&, Command&);
void seek10(Drive&, Command&);
void synchronizeCache(Drive&, Command&);
void setReadAhead(Drive&, Command&);
void formatUnit(Drive&, Command&);
void readFormatCapacities(Drive&, Command&);
// mode_pages.cpp
void modeSense10(Drive&, Command&);
void modeSelect10(Drive&, Command&);
void resetModePages(Drive& drive);
const Bytes& currentPage(const Drive& drive, std::uint8_t code);
std::uint32_t writeBlockLength(const Drive& drive);  // from the write parameters page
// cd_commands.cpp
void readCd(Drive&, Command&);
void readCdMsf(Drive&, Command&);
void readSubChannel(Drive&, Command&);
void playAudio10(Drive&, Command&);
void playAudio12(Drive&, Command&);
void playAudioMsf(Drive&, Command&);
void pauseResume(Drive&, Command&);
void stopPlayScan(Drive&, Command&);
void scan(Drive&, Command&);
void readHeader(Drive&, Command&);
// media.cpp
void readToc(Drive&, Command&);
// recording_commands.cpp
void readTrackInformation(Drive&, Command&);
void readDiscInformation(Drive&, Command&);
void closeTrackSession(Drive&, Command&);
void reserveTrack(Drive&, Command&);
void blank(Drive&, Command&);
void sendCueSheet(Drive&, Command&);
// Stores blocks on sequential (CD) media at the next writable address, taking the data-out
// bytes; the sense is set when the address or the disc does not allow it.
void writeSequential(Drive& drive, Command& command, std::int64_t lba, std::uint32_t blocks);
// dvd_commands.cpp
void readDiscStructure(Drive&, Command&);
void getConfiguration(Drive&, Command&);
void reportKey(Drive&, Command&);
void sendKey(Drive&, Command&);
std::uint16_t currentProfile(const Drive& drive);

}  // namespace platform::vdrive
