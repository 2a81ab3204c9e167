// The virtual drive's recording commands: track and disc information, sequential writes, close, reserve, blank.
#include "platform/vdrive/drive_state.h"

#include <algorithm>

namespace platform::vdrive {

namespace {

// No invisible track or reservation is added once the disc holds this many tracks.
constexpr int kMaxTracks = 99;
// Block counts that a closed session leaves before the next one: a lead-in, plus the first
// session's longer lead-out or a later session's shorter one.
constexpr std::int64_t kLeadIn = 4500;
constexpr std::int64_t kFirstLeadOut = 6750, kLaterLeadOut = 2250;

// Both helpers read the current write parameters page, which only the recorder's table has. Byte
// 3's top two bits equal to 3 keep the disc open for another session, and bit 0x10 of byte 2 makes
// writes simulated.
bool multiSession(const Drive& drive) { return (currentPage(drive, 0x05)[3] >> 6) == 3; }
bool testWrite(const Drive& drive) { return (currentPage(drive, 0x05)[2] & 0x10) != 0; }

// Returns the first track marked invisible, or null when none is left, e.g. after the disc filled
// or was finalized.
Track* invisibleTrack(Medium& medium) {
    for (Track& track : medium.tracks) {
        if (track.invisible) return &track;
    }
    return nullptr;
}

Session* openSession(Medium& medium) {
    if (medium.sessions.empty() || medium.sessions.back().complete) return nullptr;
    return &medium.sessions.back();
}

// Adds the invisible track after the last one, when the disc has room and track numbers are left.
void addInvisibleTrack(Medium& medium, int session, std::int64_t start) {
    // Example: with capacity 1000, a start of 1000 adds nothing. A start of 0 gives track 1 with
    // no pregap. The new track runs to the end of the disc until it is closed or reserved.
    if (start >= medium.capacity || int(medium.tracks.size()) >= kMaxTracks) return;
    Track track;
    track.number = medium.tracks.empty() ? 1 : medium.tracks.back().number + 1;
    track.session = session;
    track.start = start;
    track.pregap = start == 0 ? 0 : kPregap;
    track.length = medium.capacity - start;
    track.closed = false;
    track.invisible = true;
    medium.tracks.push_back(track);
}

// Closes an invisible track that holds data: it keeps what was written.
void closeWrittenTrack(Track& track) {
    track.length = track.recorded;
    track.closed = true;
    track.invisible = false;
}

void removeBlocks(Medium& medium, std::int64_t from, std::int64_t until) {
    medium.written.erase(from, until);
}

// Leaves one open session 1 with no lead-out, and an invisible track 1 covering the whole disc
// from LBA 0.
void blankDisc(Medium& medium) {
    medium.tracks.clear();
    medium.sessions.clear();
    medium.written.clear();
    medium.finalized = false;
    medium.sessions.push_back(Session{1, false, 0});
    addInvisibleTrack(medium, 1, 0);
}

// Gives the last complete session back its open state, with an invisible track after its last track.
bool uncloseLastSession(Medium& medium) {
    // Finds the highest-numbered complete session and drops every later session with its tracks.
    // It then reopens that session with an invisible track a pregap past its last track, or
    // returns false when no session is complete.
    int last = 0;
    for (const Session& session : medium.sessions) {
        if (session.complete) last = session.number;
    }
    if (last == 0) return false;
    std::erase_if(medium.tracks, [&](const Track& track) { return track.session > last; });
    std::erase_if(medium.sessions, [&](const Session& session) { return session.number > last; });
    medium.sessions.back().complete = false;
    medium.finalized = false;
    addInvisibleTrack(medium, last, medium.tracks.back().end() + kPregap);
    return true;
}

// When session 1 is the last complete one, the whole disc is blanked. Otherwise blocks are removed
// from the lowest track start in that session or later, less a pregap, to the end. Those tracks
// are dropped, and the session stays open with an invisible track where its first track began.
bool eraseLastSession(Medium& medium) {
    int last = 0;
    for (const Session& session : medium.sessions) {
        if (session.complete) last = session.number;
    }
    if (last == 0) return false;
    if (last == 1) {
        blankDisc(medium);
        return true;
    }
    std::int64_t from = medium.capacity;
    for (const Track& track : medium.tracks) {
        if (track.session >= last) from = std::min(from, track.start);
    }
    removeBlocks(medium, from - kPregap, medium.capacity);
    std::erase_if(medium.tracks, [&](const Track& track) { return track.session >= last; });
    std::erase_if(medium.sessions, [&](const Session& session) { return session.number > last; });
    medium.sessions.back().complete = false;
    medium.finalized = false;
    addInvisibleTrack(medium, last, from);
    return true;
}

void putMsfField(std::uint8_t* p, Msf msf) {
    p[0] = 0;
    p[1] = std::uint8_t(msf.m);
    p[2] = std::uint8_t(msf.s);
    p[3] = std::uint8_t(msf.f);
}

}  // namespace

void writeSequential(Drive& drive, Command& command, std::int64_t lba, std::uint32_t blocks) {
    Medium& medium = drive.medium;
    if ((currentPage(drive, 0x05)[2] & 0x0F) == 2 && !drive.cueSheetSent) {
        command.fail(0x05, 0x2C, 0x00);  // session-at-once writing starts with a cue sheet
        return;
    }
    // A test write records nothing but moves a simulated next writable address on.
    const bool simulate = testWrite(drive);
    Track* track = nullptr;
    // The target is an unclosed track whose next writable address, moved on by simulated blocks
    // during a test write, equals lba. With several matches, the last one wins.
    for (Track& candidate : medium.tracks) {
        const std::int64_t next = candidate.nextWritable() + (simulate ? candidate.simulated : 0);
        if (!candidate.closed && next == lba) track = &candidate;
    }
    if (medium.finalized || track == nullptr) {
        command.failAt(0x05, 0x21, 0x02, lba);
        return;
    }
    // Simulated blocks also use up free space, so a test write fails where the real write would
    // fail.
    if (blocks > track->freeBlocks() - (simulate ? track->simulated : 0)) {
        command.failAt(0x05, 0x63, 0x00, track->start + track->length);
        return;
    }
    const std::uint32_t length = writeBlockLength(drive);
    const TrackMode mode = length == kCdFrame ? TrackMode::Audio : TrackMode::Data;
    // A track that already holds blocks keeps its mode: writing data blocks after audio blocks, or
    // the reverse, fails.
    if (track->recorded > 0 && track->mode != mode) {
        command.failAt(0x05, 0x64, 0x00, lba);
        return;
    }
    // The payload is taken before the test-write return, so a simulated write consumes the same
    // bytes as a real one. Example: 16 blocks of 2048 bytes take 32768 bytes.
    const std::uint8_t* data = command.takeOut(blocks * length);
    if (data == nullptr) return;
    if (simulate) {
        track->simulated += blocks;
        return;
    }
    track->mode = mode;
    for (std::uint32_t i = 0; i < blocks; ++i) {
        medium.written.store(lba + i, data + std::size_t{i} * length, length);
    }
    track->recorded += blocks;
    drive.pendingWrites = int(std::min<std::int64_t>(drive.pendingWrites + std::int64_t{blocks}, 1 << 30));
    drive.headLba = lba + blocks - 1;
}

void readTrackInformation(Drive& drive, Command& command) {
    const std::uint8_t* cdb = command.cdb.data();
    // Address type 0 looks up the track holding an LBA, 1 looks up a track number with 0xFF
    // meaning the invisible track, and 2 takes the first track of a session. Type 3, or no match,
    // fails on byte 2.
    const int addressType = cdb[1] & 0x03;
    const std::uint32_t number = get32(cdb + 2);
    command.allocation = get16(cdb + 7);
    if (!requireMedium(drive, command)) return;
    Medium& medium = drive.medium;
    const Track* track = nullptr;
    if (addressType == 0) {
        // An LBA at or beyond capacity, or one that lies in no track, fails as out of range with
        // the LBA as information.
        track = number < std::uint32_t(medium.capacity) ? findTrack(medium, number) : nullptr;
        if (track == nullptr) {
            command.failAt(0x05, 0x21, 0x00, number);
            return;
        }
    } else if (addressType == 1) {
        track = number == 0xFF ? invisibleTrack(medium) : number <= 0xFF ? trackByNumber(medium, int(number)) : nullptr;
    } else if (addressType == 2) {
        for (const Track& candidate : medium.tracks) {
            if (std::uint32_t(candidate.session) == number) {
                track = &candidate;
                break;
            }
        }
    }
    if (track == nullptr) {
        command.failField(2);
        return;
    }
    Bytes& d = command.data;
    d.assign(36, 0);
    put16(&d[0], 34);
    d[2] = std::uint8_t(track->number);
    d[3] = std::uint8_t(track->session);
    d[5] = track->control();
    // A track is blank while it is unclosed and unwritten. Example: a fresh invisible track gives
    // byte 6 = 0x40 | 0x0F = 0x4F, and a written data track gives 0x01.
    const bool blankTrack = !track->closed && track->recorded == 0;
    d[6] = std::uint8_t((track->reserved ? 0x80 : 0x00) | (blankTrack ? 0x40 : 0x00) |
                        (track->mode == TrackMode::Data && !blankTrack ? 0x01 : 0x0F));
    // The next writable address is filled only for an open track. The last recorded address is
    // filled only when the track's end lies past its start on sequential media.
    const bool open = !track->closed && !medium.finalized;
    const bool recorded = medium.sequential && track->end() > track->start;
    d[7] = std::uint8_t((recorded ? 0x02 : 0x00) | (open ? 0x01 : 0x00));
    put32(&d[8], std::uint32_t(track->start));
    if (open) put32(&d[12], std::uint32_t(track->nextWritable()));
    put32(&d[16], std::uint32_t(track->freeBlocks()));
    put32(&d[24], std::uint32_t(track->length));
    if (recorded) put32(&d[28], std::uint32_t(track->end() - 1));
}

void readDiscInformation(Drive& drive, Command& command) {
    const std::uint8_t* cdb = command.cdb.data();
    command.allocation = get16(cdb + 7);
    if ((cdb[1] & 0x07) != 0) {
        command.failField(1);
        return;
    }
    if (!requireMedium(drive, command)) return;
    Medium& medium = drive.medium;
    // The defaults describe a finalized disc. An unfinalized disc reports status 1 when any track
    // has blocks or a reservation, and state 1 when the last session does. Example: an erasable
    // disc with data only in an earlier session gives byte 2 = 0x11.
    int status = 2, state = 3;
    if (medium.profile == Profile::DvdRam) {
        status = 3;  // random-writable: neither appendable nor complete
    } else if (!medium.finalized) {
        const bool anyData = std::any_of(medium.tracks.begin(), medium.tracks.end(),
                                         [](const Track& t) { return t.end() > t.start || t.reserved; });
        const int lastSession = medium.sessions.back().number;
        const bool sessionData = std::any_of(medium.tracks.begin(), medium.tracks.end(), [&](const Track& t) {
            return t.session == lastSession && (t.end() > t.start || t.reserved);
        });
        status = anyData ? 1 : 0;
        state = sessionData ? 1 : 0;
    }
    const Session& last = medium.sessions.back();
    int firstInLast = 0, lastInLast = 0;
    for (const Track& track : medium.tracks) {
        if (track.session != last.number) continue;
        if (firstInLast == 0) firstInLast = track.number;
        lastInLast = track.number;
    }
    Bytes& d = command.data;
    d.assign(34, 0);
    put16(&d[0], 32);
    d[2] = std::uint8_t((medium.erasable ? 0x10 : 0x00) | (state << 2) | status);
    d[3] = 1;
    d[4] = std::uint8_t(medium.sessions.size());
    d[5] = std::uint8_t(firstInLast);
    d[6] = std::uint8_t(lastInLast);
    // For a blank or appendable sequential disc, bytes 16-19 give the next lead-in start as MSF.
    // This is kAtipLeadIn for a single session or no invisible track, else the invisible track's
    // start less a pregap and a lead-in. Bytes 20-23 give the capacity; other discs get all ones
    // in both fields.
    if (status <= 1 && medium.sequential) {
        const Track* open = invisibleTrack(medium);
        const bool firstSession = medium.sessions.size() == 1;
        putMsfField(&d[16], firstSession || open == nullptr ? kAtipLeadIn : toMsf(open->start - kPregap - kLeadIn));
        putMsfField(&d[20], toMsf(medium.capacity));
    } else {
        put32(&d[16], 0xFFFFFFFF);
        put32(&d[20], 0xFFFFFFFF);
    }
}

void closeTrackSession(Drive& drive, Command& command) {
    const std::uint8_t* cdb = command.cdb.data();
    // Function 1 closes a track and 2 closes the open session; any other value fails on byte 2.
    const int function = cdb[2] & 0x07;
    if (!requireMedium(drive, command)) return;
    Medium& medium = drive.medium;
    if (medium.pressed || medium.writeProtected) {
        command.fail(0x07, 0x27, 0x00);
        return;
    }
    if (!medium.sequential) return;  // random-writable media have nothing to close
    // A test write returns here whatever the function, even an invalid one, after clearing every
    // simulated count.
    if (testWrite(drive)) {
        // Closing after a test write records nothing either; the simulated writes are forgotten.
        for (Track& track : medium.tracks) track.simulated = 0;
        return;
    }
    if (function == 1) {
        Track* track = trackByNumber(medium, int(get16(cdb + 4)));
        if (track == nullptr) {
            command.failField(4);
            return;
        }
        if (track->closed || (track->invisible && track->recorded == 0)) {
            command.fail(0x05, 0x2C, 0x00);
            return;
        }
        // An invisible track is trimmed to what was written, and a new invisible track follows it
        // after a pregap.
        if (track->invisible) {
            closeWrittenTrack(*track);
            addInvisibleTrack(medium, track->session, track->end() + kPregap);
        } else {
            track->closed = true;  // a reserved track: the drive pads what was not written
        }
    } else if (function == 2) {
        Session* session = openSession(medium);
        if (session == nullptr) {
            command.fail(0x05, 0x2C, 0x00);
            return;
        }
        for (const Track& track : medium.tracks) {
            if (track.session == session->number && track.reserved && !track.closed) {
                command.fail(0x05, 0x72, 0x03);
                return;
            }
        }
        // Written invisible tracks are closed and the rest are dropped. If the last remaining
        // track belongs to an earlier session, this session held nothing, so its invisible track
        // is restored and the close fails.
        for (Track& track : medium.tracks) {
            if (track.invisible && track.recorded > 0) closeWrittenTrack(track);
        }
        std::erase_if(medium.tracks, [](const Track& track) { return track.invisible; });
        if (medium.tracks.empty() || medium.tracks.back().session != session->number) {
            addInvisibleTrack(medium, session->number,
                              medium.tracks.empty() ? 0 : medium.tracks.back().end() + kPregap);
            command.fail(0x05, 0x2C, 0x00);  // nothing recorded in the session
            return;
        }
        const std::int64_t leadOut = medium.tracks.back().end();
        const int number = session->number;
        session->complete = true;
        session->leadOut = leadOut;
        if (multiSession(drive)) {
            // Example: closing session 1 with its lead-out at 100000 starts session 2's invisible
            // track at 100000 + 6750 + 4500 + kPregap. Without multisession, the disc is finalized
            // and gets no invisible track.
            const std::int64_t gap = (number == 1 ? kFirstLeadOut : kLaterLeadOut) + kLeadIn + kPregap;
            medium.sessions.push_back(Session{number + 1, false, 0});
            addInvisibleTrack(medium, number + 1, leadOut + gap);
        } else {
            medium.finalized = true;
        }
    } else {
        command.failField(2);
        return;
    }
    // The immediate bit starts a background operation after the state has already changed.
    if ((cdb[1] & 0x01) != 0) startOperation(drive, OperationKind::Close, 3);
}

void reserveTrack(Drive& drive, Command& command) {
    const std::int64_t size = get32(command.cdb.data() + 5);
    if (!requireMedium(drive, command)) return;
    Medium& medium = drive.medium;
    if (medium.writeProtected) {
        command.fail(0x07, 0x27, 0x00);
        return;
    }
    // Only the unwritten invisible track of a sequential, unfinalized disc can be reserved. The
    // track count checked below includes that track.
    Track* track = medium.sequential && !medium.finalized ? invisibleTrack(medium) : nullptr;
    if (track == nullptr || track->recorded > 0) {
        command.fail(0x05, 0x2C, 0x00);
        return;
    }
    if (int(medium.tracks.size()) >= kMaxTracks) {
        command.fail(0x05, 0x72, 0x05);
        return;
    }
    // Example: an invisible track at 0 reserved with size 1000 keeps that length. The new
    // invisible track starts at 1000 + kPregap if the disc has room.
    if (size == 0 || size > track->freeBlocks()) {
        command.failField(5);
        return;
    }
    track->invisible = false;
    track->reserved = true;
    track->length = size;
    addInvisibleTrack(medium, track->session, track->start + size + kPregap);
}

void blank(Drive& drive, Command& command) {
    const std::uint8_t* cdb = command.cdb.data();
    // Type 0 or 1 blanks the disc, 2 or 3 the last track of the open session, 5 reopens the last
    // complete session and 6 erases it. Any other type, or one that cannot apply, fails on byte 1.
    const int type = cdb[1] & 0x07;
    if (!requireMedium(drive, command)) return;
    Medium& medium = drive.medium;
    if (!medium.erasable || !medium.sequential) {
        command.fail(0x05, 0x30, 0x05);
        return;
    }
    if (medium.writeProtected) {
        command.fail(0x07, 0x27, 0x00);
        return;
    }
    bool done = true;
    switch (type) {
    case 0:
    case 1:
        blankDisc(medium);
        break;
    case 2:
    case 3: {
        // The last track of the open session, written (type 2) or reserved and blank (type 3), becomes blank.
        Session* session = openSession(medium);
        const Track* open = invisibleTrack(medium);
        // Skips the invisible track when there is one: tracks 1, 2 and an invisible 3 give index
        // 1, which is track 2. With no tracks at all the subtraction wraps, and the bounds test
        // turns the result into null.
        const std::size_t last = medium.tracks.size() - (open != nullptr ? 2 : 1);
        Track* track = session != nullptr && last < medium.tracks.size() ? &medium.tracks[last] : nullptr;
        // Type 2 needs a track with content whose number matches CDB bytes 2-5. Type 3 needs a
        // reserved track with nothing written.
        done = track != nullptr && track->session == session->number &&
               (type == 2 ? track->end() > track->start && track->number == int(get32(cdb + 2))
                          : track->reserved && track->recorded == 0);
        if (done) {
            const std::int64_t start = track->start;
            // Its blocks are removed, it and the invisible track after it are dropped, and a new
            // invisible track takes its start.
            removeBlocks(medium, start, start + track->length);
            medium.tracks.resize(last);
            addInvisibleTrack(medium, session->number, start);
        }
        break;
    }
    case 5:
        done = uncloseLastSession(medium);
        break;
    case 6:
        done = eraseLastSession(medium);
        break;
    default:
        done = false;
        break;
    }
    if (!done) {
        command.failField(1);
        return;
    }
    // Any audio status is cleared only after a successful blank, and the immediate bit then starts
    // a background operation.
    drive.audio = AudioStatus::NoStatus;
    if ((cdb[1] & 0x10) != 0) startOperation(drive, OperationKind::Blank, 4);
}

void sendCueSheet(Drive& drive, Command& command) {
    const std::uint32_t length = get24(command.cdb.data() + 6);
    if (!requireMedium(drive, command)) return;
    const Medium& medium = drive.medium;
    if (!medium.sequential || medium.finalized || (currentPage(drive, 0x05)[2] & 0x0F) != 2) {
        command.fail(0x05, 0x2C, 0x00);  // session-at-once writing on a recordable disc only
        return;
    }
    // The sheet is taken before its length is checked. Only the flag that writeSequential tests is
    // kept, not the sheet's bytes, and a length that is not a multiple of 8 fails.
    if (command.takeOut(length) == nullptr) return;
    if (length % 8 != 0) {
        command.fail(0x05, 0x26, 0x00);
        return;
    }
    drive.cueSheetSent = true;
}

}  // namespace platform::vdrive
