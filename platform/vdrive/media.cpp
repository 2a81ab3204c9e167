// The media of the virtual drive: their layouts, contents, raw CD sector fields and READ TOC/PMA/ATIP.
#include "platform/vdrive/drive_state.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <limits>

namespace platform::vdrive {

namespace {

// Size of the data track on the built-in pressed CD that has no image; the two audio tracks after
// it take kCdRomAudioBlocks each, one minute apiece at 75 blocks a second.
constexpr std::int64_t kCdRomDataBlocks = 12000;
constexpr std::int64_t kCdRomAudioBlocks = 4500;
// Length of track 1 on a CD-RW built without an image.
constexpr std::int64_t kCdRwDataBlocks = 30000;
// Lead-out, next lead-in and pre-gap between the first session and the next one.
constexpr std::int64_t kFirstSessionGap = 6750 + 4500 + kPregap;

// Sets imageBlocks and returns true, or fills medium.error, leaves the image closed and returns
// false; buildMedium then turns the profile to None.
bool openImage(Medium& medium, const std::string& path, std::uint32_t blockLength) {
    // A directory opens as a stream but has no size to read.
    std::error_code failure;
    if (std::filesystem::is_directory(path, failure)) {
        medium.error = "cannot read the image file " + path;
        return false;
    }
    if (!medium.image.open(path)) {
        medium.error = "cannot read the image file " + path;
        return false;
    }
    const std::int64_t size = medium.image.size();
    // Rejects a size for which size + blockLength - 1 at the rounding step would overflow int64.
    if (size < 0 || size > std::numeric_limits<std::int64_t>::max() - blockLength) {
        medium.error = "cannot read the image file " + path;
        medium.image.close();
        return false;
    }
    // A negative size was already rejected, so this catches only a zero-length file.
    if (size <= 0) {
        medium.error = "the image file " + path + " is empty";
        medium.image.close();
        return false;
    }
    // Rounds up, so a partial last block still counts: 5000 bytes at 2048 give (5000 + 2047) /
    // 2048 = 3 blocks, and readUserData zero-fills the missing tail of the third.
    medium.imageBlocks = (size + blockLength - 1) / blockLength;
    return true;
}

// A track fully recorded over its whole length (recorded = length), as on pressed or already
// written media.
Track dataTrack(int number, int session, std::int64_t start, std::int64_t length) {
    Track track;
    track.number = number;
    track.session = session;
    track.start = start;
    track.length = length;
    track.recorded = length;
    return track;
}

// An open, invisible track from start up to the end of the disc, the writable area of an
// appendable session; only a track not at LBA 0 gets a pre-gap.
Track invisibleTrack(int number, int session, std::int64_t start, std::int64_t capacity) {
    Track track;
    track.number = number;
    track.session = session;
    track.start = start;
    track.pregap = start == 0 ? 0 : kPregap;
    track.length = capacity - start;
    track.closed = false;
    track.invisible = true;
    return track;
}

// A pressed CD from an image holds that image alone, as one data track.
void makeImageCdRom(Medium& medium, std::int64_t dataBlocks) {
    medium.isCd = true;
    medium.pressed = true;
    medium.finalized = true;
    medium.tracks.push_back(dataTrack(1, 1, 0, dataBlocks));
    medium.sessions.push_back(Session{1, true, dataBlocks});
    medium.capacity = dataBlocks;
}

// The pressed mixed-mode CD the profile holds without an image: a data track and two audio tracks.
void makeCdRom(Medium& medium, std::int64_t dataBlocks) {
    medium.isCd = true;
    medium.pressed = true;
    medium.finalized = true;
    medium.mcn = "1234567890128";
    medium.tracks.push_back(dataTrack(1, 1, 0, dataBlocks));
    // Track 2 starts kPregap blocks after track 1 ends and records that gap as its pre-gap, so
    // findTrack and buildQ map the gap blocks to track 2 with index 0.
    Track second = dataTrack(2, 1, dataBlocks + kPregap, kCdRomAudioBlocks);
    second.pregap = kPregap;
    second.mode = TrackMode::Audio;
    second.isrc = "USTLV2600002";
    // Track 3 follows track 2 directly, with no extra gap added here.
    Track third = dataTrack(3, 1, second.start + kCdRomAudioBlocks, kCdRomAudioBlocks);
    third.mode = TrackMode::Audio;
    third.isrc = "USTLV2600003";
    medium.tracks.push_back(second);
    medium.tracks.push_back(third);
    medium.sessions.push_back(Session{1, true, third.end()});
    medium.capacity = third.end();
}

// Builds an appendable CD-RW: a complete first session holding track 1, then, if room remains, an
// open session 2 whose invisible track starts kFirstSessionGap blocks after track 1.
void makeCdRw(Medium& medium, std::int64_t dataBlocks) {
    medium.isCd = true;
    medium.sequential = true;
    medium.erasable = true;
    medium.capacity = kCdRwLeadOutMax;
    medium.tracks.push_back(dataTrack(1, 1, 0, dataBlocks));
    medium.sessions.push_back(Session{1, true, dataBlocks});
    // The next session's program area must start before the last possible lead-out; if it would
    // not, the disc is marked finalized and stays single-session.
    if (dataBlocks + kFirstSessionGap >= medium.capacity) {
        medium.finalized = true;  // an image that fills the disc leaves no room for another session
        return;
    }
    medium.tracks.push_back(invisibleTrack(2, 2, dataBlocks + kFirstSessionGap, medium.capacity));
    // The open session has no lead-out yet, so its leadOut is 0 and tocTracks leaves its track
    // out.
    medium.sessions.push_back(Session{2, false, 0});
}

// The most data blocks an image may give track 1 of a CD: its lead-out must stay
// within the disc (CD-RW) or within the MSF addresses 99:59:74 (the pressed disc).
std::int64_t cdImageLimit(Profile profile) {
    if (profile == Profile::CdRw) return kCdRwLeadOutMax;
    // fromMsf(99, 59, 74) = 99·4500 + 59·75 + 74 − 150 = 449849 blocks.
    return fromMsf(99, 59, 74);
}

// Writes a block count as BCD minutes, seconds and frames without the 150-block offset that toMsf
// adds; minutes wrap at 100. For example 4575 gives 01:01:00.
void msfOfCount(std::int64_t v, std::uint8_t* p) {
    p[0] = bcd(int(v / 4500 % 100));
    p[1] = bcd(int(v / 75 % 60));
    p[2] = bcd(int(v % 75));
}

// CRC-16 with polynomial 0x1021, initial value 0, most significant bit first, returned inverted;
// buildQ stores it in the last two bytes of the Q subchannel.
std::uint16_t crc16(const std::uint8_t* p, int n) {
    std::uint16_t crc = 0;
    for (int i = 0; i < n; ++i) {
        crc = std::uint16_t(crc ^ (p[i] << 8));
        for (int bit = 0; bit < 8; ++bit) {
            crc = std::uint16_t((crc & 0x8000) != 0 ? (crc << 1) ^ 0x1021 : crc << 1);
        }
    }
    return std::uint16_t(~crc);
}

// ---------------------------------------------------------------- EDC and ECC of a Mode-1 sector

struct EccTables {
    // forward[i] is i multiplied by 2 in GF(2^8) with polynomial 0x11D; backward maps i XOR 2i
    // (that is, 3i) back to i, undoing multiplication by 3.
    std::uint8_t forward[256];
    std::uint8_t backward[256];
    // Byte table of the reflected CRC that computeEdc runs, built with polynomial 0xD8018001.
    std::uint32_t edc[256];
    EccTables() {
        for (std::uint32_t i = 0; i < 256; ++i) {
            const std::uint32_t j = (i << 1) ^ ((i & 0x80) != 0 ? 0x11D : 0);
            forward[i] = std::uint8_t(j);
            backward[i ^ j] = std::uint8_t(i);
            std::uint32_t e = i;
            for (int k = 0; k < 8; ++k) e = (e >> 1) ^ ((e & 1) != 0 ? 0xD8018001u : 0);
            edc[i] = e;
        }
    }
};

// The tables are built once, on the first call, and shared by every later sector.
const EccTables& eccTables() {
    static const EccTables tables;
    return tables;
}

// Table-driven reflected CRC with initial value 0 and no final inversion.
std::uint32_t computeEdc(const std::uint8_t* p, std::size_t n) {
    const EccTables& t = eccTables();
    std::uint32_t edc = 0;
    for (std::size_t i = 0; i < n; ++i) edc = (edc >> 8) ^ t.edc[(edc ^ p[i]) & 0xFF];
    return edc;
}

// One Reed-Solomon product code pass (P or Q parity) over the sector from its header on.
void computeEccBlock(const std::uint8_t* src, std::uint32_t majorCount, std::uint32_t minorCount,
                     std::uint32_t majorMult, std::uint32_t minorInc, std::uint8_t* dest) {
    const EccTables& t = eccTables();
    // The walk wraps modulo size. For the P pass this is 86·24 = 2064 bytes (header and user data
    // with EDC); for the Q pass it is 52·43 = 2236 bytes, which also takes in the 172 P-parity
    // bytes.
    const std::uint32_t size = majorCount * minorCount;
    for (std::uint32_t major = 0; major < majorCount; ++major) {
        // Bytes are taken in pairs, so even and odd majors start in adjacent bytes. P (majorMult
        // 2) gives starts 0, 1, 2, 3…; Q (majorMult 86) gives 0, 1, 86, 87….
        std::uint32_t index = (major >> 1) * majorMult + (major & 1);
        std::uint8_t a = 0, b = 0;
        for (std::uint32_t minor = 0; minor < minorCount; ++minor) {
            const std::uint8_t value = src[index];
            index += minorInc;
            if (index >= size) index -= size;
            a ^= value;
            b ^= value;
            // a accumulates a weighted sum by repeated doubling, Horner style; b is the plain XOR
            // of the same bytes.
            a = t.forward[a];
        }
        // Solves the two check equations for the pair of parity bytes: a becomes the first one,
        // and a ^ b is stored majorCount bytes later as the second.
        a = t.backward[t.forward[a] ^ b];
        dest[major] = a;
        dest[major + majorCount] = std::uint8_t(a ^ b);
    }
}

// ---------------------------------------------------------------- READ TOC/PMA/ATIP

std::vector<const Track*> tocTracks(const Medium& medium) {
    std::vector<const Track*> tracks;
    for (const Track& track : medium.tracks) {
        for (const Session& session : medium.sessions) {
            if (session.number == track.session && session.complete) tracks.push_back(&track);
        }
    }
    return tracks;
}

// Returns 0 when no session is complete.
int firstCompleteSession(const Medium& medium) {
    for (const Session& session : medium.sessions) {
        if (session.complete) return session.number;
    }
    return 0;
}

// Takes the last complete session in list order; 0 when there is none.
int lastCompleteSession(const Medium& medium) {
    int last = 0;
    for (const Session& session : medium.sessions) {
        if (session.complete) last = session.number;
    }
    return last;
}

// Appends one 8-byte TOC descriptor: ADR 1 with the control nibble, the track number, and the
// address as a 32-bit LBA or an MSF.
void appendTocEntry(Bytes& d, std::uint8_t control, int number, std::int64_t lba, bool msf) {
    const std::size_t at = d.size();
    d.resize(at + 8, 0);
    d[at + 1] = std::uint8_t(0x10 | control);
    d[at + 2] = std::uint8_t(number);
    putAddress(&d[at + 4], lba, msf);
}

// An 11-byte Q entry of the lead-in or the PMA; ADR 1 (position) unless given, 5 for the B0/C0 pointers.
void appendRawEntry(Bytes& d, int session, std::uint8_t control, std::uint8_t point, Msf time, Msf pointTime,
                    std::uint8_t adr = 1) {
    const std::size_t at = d.size();
    d.resize(at + 11, 0);
    d[at] = std::uint8_t(session);
    d[at + 1] = std::uint8_t((adr << 4) | control);
    d[at + 3] = point;
    // The times are stored exactly as given: fullToc passes binary MSF values, while pma converts
    // to BCD first.
    d[at + 4] = std::uint8_t(time.m);
    d[at + 5] = std::uint8_t(time.s);
    d[at + 6] = std::uint8_t(time.f);
    d[at + 8] = std::uint8_t(pointTime.m);
    d[at + 9] = std::uint8_t(pointTime.s);
    d[at + 10] = std::uint8_t(pointTime.f);
}

void formattedToc(Drive& drive, Command& command, bool msf) {
    Medium& medium = drive.medium;
    const std::vector<const Track*> tracks = tocTracks(medium);
    if (tracks.empty()) {
        command.failField(2);
        return;
    }
    // The first and last track numbers of the header are those of the first and last listed
    // tracks.
    const int first = tracks.front()->number, last = tracks.back()->number;
    // Byte 6 names the first track to list; 0 means track 1, and 0xAA asks for the lead-out
    // descriptor alone. With tracks 1 to 3 and a start of 2, the reply lists tracks 2 and 3, then
    // 0xAA.
    const int start = command.cdb[6] == 0 ? 1 : command.cdb[6];
    if (start > last && start != 0xAA) {
        command.failField(6);
        return;
    }
    Bytes& d = command.data;
    d.assign(4, 0);
    d[2] = std::uint8_t(first);
    d[3] = std::uint8_t(last);
    for (const Track* track : tracks) {
        if (track->number >= start && start != 0xAA) appendTocEntry(d, track->control(), track->number, track->start, msf);
    }
    // The lead-out descriptor takes the control of the last track and the lead-out of the last
    // complete session.
    appendTocEntry(d, tracks.back()->control(), 0xAA, leadOutOfLastSession(medium), msf);
}

void sessionInfo(Drive& drive, Command& command, bool msf) {
    Medium& medium = drive.medium;
    const int lastSession = lastCompleteSession(medium);
    const Track* firstOfLast = nullptr;
    for (const Track* track : tocTracks(medium)) {
        // Keeps the first track, in list order, that belongs to the last complete session.
        if (track->session == lastSession && firstOfLast == nullptr) firstOfLast = track;
    }
    if (firstOfLast == nullptr) {
        command.failField(2);
        return;
    }
    Bytes& d = command.data;
    d.assign(4, 0);
    d[2] = std::uint8_t(firstCompleteSession(medium));
    d[3] = std::uint8_t(lastSession);
    appendTocEntry(d, firstOfLast->control(), firstOfLast->number, firstOfLast->start, msf);
}

void fullToc(Drive& drive, Command& command) {
    Medium& medium = drive.medium;
    const int lastSession = lastCompleteSession(medium);
    // Byte 6 is the first session to report; 0 is taken as 1.
    const int from = std::max<int>(command.cdb[6], 1);
    if (!medium.isCd || lastSession == 0 || from > lastSession) {
        // Field byte 2 is blamed when there is nothing to report at all, and byte 6 when the
        // requested session is beyond the last one.
        command.failField(!medium.isCd || lastSession == 0 ? 2 : 6);
        return;
    }
    Bytes& d = command.data;
    d.assign(4, 0);
    d[2] = std::uint8_t(firstCompleteSession(medium));
    d[3] = std::uint8_t(lastSession);
    const std::vector<const Track*> tracks = tocTracks(medium);
    for (const Session& session : medium.sessions) {
        if (!session.complete || session.number < from) continue;
        std::vector<const Track*> own;
        for (const Track* track : tracks) {
            if (track->session == session.number) own.push_back(track);
        }
        if (own.empty()) continue;
        const std::uint8_t firstControl = own.front()->control();
        // Each session starts with points A0 (first track number), A1 (last track number) and A2
        // (lead-out start), then one entry per track with its start.
        appendRawEntry(d, session.number, firstControl, 0xA0, {}, Msf{own.front()->number, 0x00, 0});
        appendRawEntry(d, session.number, own.back()->control(), 0xA1, {}, Msf{own.back()->number, 0, 0});
        appendRawEntry(d, session.number, own.back()->control(), 0xA2, {}, toMsf(session.leadOut));
        for (const Track* track : own) {
            appendRawEntry(d, session.number, track->control(), std::uint8_t(track->number), {}, toMsf(track->start));
        }
        if (medium.sequential && !medium.finalized) {
            // The next program area and the last possible lead-out of an appendable disc.
            std::int64_t next = medium.capacity;
            for (const Track& track : medium.tracks) {
                if (track.session > session.number) {
                    next = track.start;
                    break;
                }
            }
            appendRawEntry(d, session.number, 0x04, 0xB0, toMsf(next), toMsf(medium.capacity), 5);
            // Only the first session carries the C0 entry, with the lead-in start from
            // kAtipLeadIn.
            if (session.number == 1) appendRawEntry(d, session.number, 0x04, 0xC0, Msf{0xD1, 0, 0}, kAtipLeadIn, 5);
        }
    }
}

void pma(Drive& drive, Command& command) {
    Medium& medium = drive.medium;
    // Only sequential media have a PMA, and a reader reports none.
    if (!medium.sequential || drive.config.reader) {
        command.failField(2);
        return;
    }
    Bytes& d = command.data;
    d.assign(4, 0);
    for (const Track& track : medium.tracks) {
        const bool inOpenSession = std::any_of(medium.sessions.begin(), medium.sessions.end(), [&](const Session& s) {
            return s.number == track.session && !s.complete;
        });
        // The PMA lists only closed or reserved tracks that are still in an open session; tracks
        // of complete sessions already appear in the TOC.
        if (!inOpenSession || !(track.closed || track.reserved)) continue;
        // Times as the PMA records them, in BCD.
        const Msf end = toMsf(track.start + track.length - 1), start = toMsf(track.start);
        appendRawEntry(d, 0, track.control(), bcd(track.number), Msf{bcd(end.m), bcd(end.s), bcd(end.f)},
                       Msf{bcd(start.m), bcd(start.s), bcd(start.f)});
    }
}

void atip(Drive& drive, Command& command) {
    Medium& medium = drive.medium;
    // A reader does not decode the pre-groove of recordable discs.
    if (!medium.sequential || drive.config.reader) {
        command.failField(2);
        return;
    }
    Bytes& d = command.data;
    // A 4-byte header plus 24 bytes of descriptor; readToc writes the length field.
    d.assign(28, 0);
    d[4] = 0xD1;  // indicative writing power 5, reference speed 1
    d[6] = std::uint8_t(medium.erasable ? 0xC0 : 0x80);
    d[8] = std::uint8_t(kAtipLeadIn.m);
    d[9] = std::uint8_t(kAtipLeadIn.s);
    d[10] = std::uint8_t(kAtipLeadIn.f);
    // The last possible lead-out start is the disc capacity.
    const Msf leadOut = toMsf(medium.capacity);
    d[12] = std::uint8_t(leadOut.m);
    d[13] = std::uint8_t(leadOut.s);
    d[14] = std::uint8_t(leadOut.f);
}

}  // namespace

// ---------------------------------------------------------------- addresses

Msf toMsf(std::int64_t lba) {
    // Adds the 150-block (two-second) offset and clamps negative results to 0. LBA 0 gives
    // 00:02:00, and LBA 4350 gives 4500, that is 01:00:00.
    const std::int64_t v = std::max<std::int64_t>(lba + 150, 0);
    return Msf{int(v / 4500), int(v / 75 % 60), int(v % 75)};
}

// Inverse of toMsf for non-negative results: fromMsf(0, 2, 0) = 0.
std::int64_t fromMsf(int m, int s, int f) { return std::int64_t{m} * 4500 + s * 75 + f - 150; }

void putAddress(std::uint8_t* p, std::int64_t lba, bool msf) {
    if (!msf) {
        put32(p, std::uint32_t(lba));
        return;
    }
    // One byte holds the minutes: an address past 255:59:74 (far into a DVD) stays at that last address.
    const Msf a = lba + 150 >= 256 * 4500 ? Msf{255, 59, 74} : toMsf(lba);
    p[0] = 0;
    p[1] = std::uint8_t(a.m);
    p[2] = std::uint8_t(a.s);
    p[3] = std::uint8_t(a.f);
}

// ---------------------------------------------------------------- layouts

void buildMedium(Medium& medium, const Config& config) {
    // The order matters: a CD-R image is refused before any opening, the image is then opened for
    // every profile except None, and only afterwards is its size checked against the CD limit.
    // Each failure leaves the profile None with medium.error set.
    medium.written.openFile();
    medium.profile = config.profile;
    medium.writeProtected = config.writeProtected;
    const bool hasImage = !config.imagePath.empty();
    // Image blocks are 512 bytes for the Disk profile and 2048 bytes for every disc profile.
    const std::uint32_t imageBlock = config.profile == Profile::Disk ? 512 : 2048;
    if (hasImage && config.profile == Profile::CdR) {
        medium.error = "a blank CD-R holds no image";
        medium.profile = Profile::None;
        return;
    }
    if (hasImage && config.profile != Profile::None && !openImage(medium, config.imagePath, imageBlock)) {
        medium.profile = Profile::None;
        return;
    }
    const bool cd = config.profile == Profile::CdRom || config.profile == Profile::CdRw;
    // A CD-ROM image of 500000 blocks exceeds the limit of 449849 and is refused, with the image
    // closed and imageBlocks reset.
    if (hasImage && cd && medium.imageBlocks > cdImageLimit(config.profile)) {
        medium.error = "the image file " + config.imagePath + " is too large for a CD (" +
                       std::to_string(medium.imageBlocks) + " blocks, at most " +
                       std::to_string(cdImageLimit(config.profile)) + ")";
        medium.image.close();
        medium.imageBlocks = 0;
        medium.profile = Profile::None;
        return;
    }
    switch (config.profile) {
    case Profile::None:
        break;
    case Profile::CdRom:
        if (hasImage)
            makeImageCdRom(medium, medium.imageBlocks);
        else
            makeCdRom(medium, kCdRomDataBlocks);
        break;
    case Profile::CdR:
        medium.isCd = true;
        medium.sequential = true;
        medium.capacity = kCdRLeadOutMax;
        // A blank CD-R is a single open session whose invisible track covers the whole disc from
        // LBA 0.
        medium.tracks.push_back(invisibleTrack(1, 1, 0, medium.capacity));
        medium.sessions.push_back(Session{1, false, 0});
        break;
    case Profile::CdRw:
        makeCdRw(medium, hasImage ? medium.imageBlocks : kCdRwDataBlocks);
        break;
    case Profile::DvdRam:
        medium.isDvd = true;
        medium.erasable = true;
        medium.finalized = true;
        // A DVD-RAM is one complete session with one track spanning the whole capacity, taken from
        // the image when one is given.
        medium.capacity = hasImage ? medium.imageBlocks : kDvdRamBlocks;
        medium.tracks.push_back(dataTrack(1, 1, 0, medium.capacity));
        medium.sessions.push_back(Session{1, true, medium.capacity});
        break;
    case Profile::Disk:
        medium.isDisk = true;
        // The Disk profile uses 512-byte blocks and has no tracks or sessions.
        medium.blockLength = 512;
        medium.capacity = hasImage ? medium.imageBlocks : kDiskBlocks;
        break;
    }
}

Track* findTrack(Medium& medium, std::int64_t lba) {
    for (Track& track : medium.tracks) {
        // A track's range includes its pre-gap before start. The first match in list order wins;
        // an LBA outside every track gives nullptr.
        if (lba >= track.start - track.pregap && lba < track.start + track.length) return &track;
    }
    return nullptr;
}

Track* trackByNumber(Medium& medium, int number) {
    for (Track& track : medium.tracks) {
        if (track.number == number) return &track;
    }
    return nullptr;
}

std::int64_t lastRecordedLba(const Medium& medium) {
    // On a non-CD every block counts as recorded. On a CD it is the highest last block of any
    // track with content, or 0 when no track has any.
    if (!medium.isCd) return medium.capacity - 1;
    std::int64_t last = 0;
    for (const Track& track : medium.tracks) {
        if (track.end() > track.start) last = std::max(last, track.end() - 1);
    }
    return last;
}

std::int64_t leadOutOfLastSession(const Medium& medium) {
    std::int64_t leadOut = 0;
    for (const Session& session : medium.sessions) {
        // Lead-out of the last complete session in list order; 0 when none is complete.
        if (session.complete) leadOut = session.leadOut;
    }
    return leadOut;
}

// ---------------------------------------------------------------- contents

void readUserData(Medium& medium, std::int64_t lba, std::uint8_t* out) {
    const std::uint32_t n = medium.blockLength;
    // Data is looked up in priority order: blocks stored by writes, then the image, then a
    // generated pattern. A partial stored block is zero-filled to the full block length.
    if (const std::uint32_t stored = medium.written.read(lba, out, n); stored != 0) {
        if (stored < n) std::memset(out + stored, 0, n - stored);
        return;
    }
    if (lba < medium.imageBlocks && medium.image.isOpen()) {
        // A short read, for example the last partial block of an image, is zero-filled.
        const std::size_t got = medium.image.readAt(lba * n, out, n);
        if (got < n) std::memset(out + got, 0, n - got);
        return;
    }
    // A block never written holds its LBA, then bytes counting on from it: byte i is (i + LBA) & 0xFF.
    static const auto kRamp = [] {
        // The ramp is 512 bytes long so that a 256-byte copy starting at any offset up to 255
        // stays within it.
        std::array<std::uint8_t, 512> ramp{};
        for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = std::uint8_t(i);
        return ramp;
    }();
    put32(out, std::uint32_t(lba));
    for (std::uint32_t i = 4; i < n; i += 256) {
        // For LBA 5, byte 4 is (4 + 5) & 0xFF = 9, and so on to the end of the block.
        const std::size_t from = (i + std::uint64_t(lba)) & 0xFF;
        std::memcpy(out + i, kRamp.data() + from, std::min<std::uint32_t>(256, n - i));
    }
}

void readAudioFrame(Medium& medium, std::int64_t lba, std::uint8_t* out) {
    // Audio is taken from the write store only when a full frame was stored there; otherwise a
    // test tone is generated.
    if (medium.written.read(lba, out, kCdFrame) >= kCdFrame) return;
    // A 441 Hz triangle wave, the right channel the left one inverted, 16-bit little-endian samples.
    for (std::uint32_t k = 0; k < kCdFrame / 4; ++k) {
        // The phase runs on across frames, since t counts samples from LBA 0 with a period of 100
        // samples.
        const std::int64_t t = (std::int64_t{lba} * (kCdFrame / 4) + k) % 100;
        // t = 0 gives −16375 and t = 50 gives 50·655 − 16375 = 16375, so the wave swings
        // symmetrically.
        const int left = int(t < 50 ? t : 100 - t) * 655 - 16375;
        const int right = -left;
        out[4 * k] = std::uint8_t(left & 0xFF);
        out[4 * k + 1] = std::uint8_t((left >> 8) & 0xFF);
        out[4 * k + 2] = std::uint8_t(right & 0xFF);
        out[4 * k + 3] = std::uint8_t((right >> 8) & 0xFF);
    }
}

void buildMode1Sector(Medium& medium, std::int64_t lba, std::uint8_t* out) {
    std::memset(out, 0, kCdFrame);
    // Bytes 0–11 form the sync pattern: 00, ten FF bytes, 00.
    std::memset(out + 1, 0xFF, 10);
    const Msf a = toMsf(lba);
    out[12] = bcd(a.m);
    out[13] = bcd(a.s);
    out[14] = bcd(a.f);
    out[15] = 0x01;
    // User data fills bytes 16–2063; the EDC covers bytes 0–2063 and is stored low byte first at
    // 2064–2067, and bytes 2068–2075 stay zero.
    readUserData(medium, lba, out + 16);
    const std::uint32_t edc = computeEdc(out, 2064);
    out[2064] = std::uint8_t(edc);
    out[2065] = std::uint8_t(edc >> 8);
    out[2066] = std::uint8_t(edc >> 16);
    out[2067] = std::uint8_t(edc >> 24);
    // P parity takes 2·86 = 172 bytes at 2076–2247. The Q pass must run after it because it reads
    // those P bytes, and it writes 2·52 = 104 bytes at 2248–2351.
    computeEccBlock(out + 12, 86, 24, 2, 86, out + 2076);
    computeEccBlock(out + 12, 52, 43, 86, 88, out + 2248);
}

void buildQ(Medium& medium, std::int64_t lba, std::uint8_t* out) {
    std::memset(out, 0, 12);
    const Track* track = findTrack(medium, lba);
    out[0] = std::uint8_t(((track != nullptr ? track->control() : 0x04) << 4) | 0x01);
    if (track != nullptr) {
        out[1] = bcd(track->number);
        // Inside a pre-gap the index is 0 and the relative time counts down to the track start;
        // inside the track it counts up from it.
        out[2] = lba < track->start ? 0x00 : 0x01;
        msfOfCount(lba < track->start ? track->start - lba : lba - track->start, out + 3);
    } else {
        // An LBA outside every track is reported as the lead-out (0xAA), timed from the last
        // complete session's lead-out.
        out[1] = 0xAA;
        out[2] = 0x01;
        msfOfCount(std::max<std::int64_t>(lba - leadOutOfLastSession(medium), 0), out + 3);
    }
    // Absolute time carries the 150-block offset. LBA 100 in a track starting at 0 gives relative
    // 00:01:25 and absolute 00:03:25.
    msfOfCount(std::max<std::int64_t>(lba + 150, 0), out + 7);
    put16(out + 10, crc16(out, 10));
}

void buildRawPw(const std::uint8_t* q, std::uint8_t* out) {
    // P is set through a pre-gap (index 0); Q is spread one bit a byte; R-W stay empty.
    const std::uint8_t p = q[2] == 0x00 ? 0x80 : 0x00;
    // Each of the 96 bytes carries P in bit 7 and one Q bit in bit 6, taking the 12 Q bytes most
    // significant bit first.
    for (int i = 0; i < 96; ++i) {
        const bool bit = ((q[i / 8] >> (7 - i % 8)) & 1) != 0;
        out[i] = std::uint8_t(p | (bit ? 0x40 : 0x00));
    }
}

// ---------------------------------------------------------------- READ TOC/PMA/ATIP

void readToc(Drive& drive, Command& command) {
    const std::uint8_t* cdb = command.cdb.data();
    const bool msf = (cdb[1] & 0x02) != 0;
    int format = cdb[2] & 0x0F;
    // When byte 2 gives format 0, the top two bits of byte 9 can select the format instead.
    if (format == 0 && (cdb[9] >> 6) != 0) format = cdb[9] >> 6;  // the older place of the format
    command.allocation = get16(cdb + 7);
    if (!requireMedium(drive, command)) return;
    const Medium& medium = drive.medium;
    switch (format) {
    case 0: formattedToc(drive, command, msf); break;
    case 1: sessionInfo(drive, command, msf); break;
    case 2: fullToc(drive, command); break;
    case 3: pma(drive, command); break;
    case 4: atip(drive, command); break;
    // A CD gets only the 4-byte header; any other medium fails with field byte 2.
    case 5:
        if (!medium.isCd) command.failField(2);
        command.data.assign(4, 0);  // no CD-TEXT
        break;
    default: command.failField(2); break;
    }
    // The length field leaves out its own two bytes: a formatted TOC with three tracks and the
    // lead-out is 4 + 4·8 = 36 bytes, so it reads 34.
    if (!command.failed) put16(&command.data[0], std::uint32_t(command.data.size() - 2));
}

}  // namespace platform::vdrive
