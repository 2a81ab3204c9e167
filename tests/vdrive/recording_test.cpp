// Tests of the virtual drive's recording: sequential writes on CD-R/RW, tracks, sessions, reservation and blanking.
#include "platform/vdrive/virtual_drive.h"

#include "drive_client.h"

#include <gtest/gtest.h>

namespace vdrivetest {
namespace {

using platform::vdrive::Profile;
using platform::vdrive::VirtualDrive;

// The last argument sets the address type: 1 takes number as a track number, with 0xFF naming the
// invisible track, and 0 takes it as an LBA inside a track.
Answer trackInfo(VirtualDrive& drive, std::uint32_t number, bool isTrack = true) {
    return in(drive, cdb10(0x52, number, 0xFFFE, isTrack ? 1 : 0), 65534);
}

Answer discInfo(VirtualDrive& drive) { return in(drive, cdb10(0x51, 0, 0xFFFE), 65534); }

// In byte 2, function 1 closes the track whose number goes in bytes 4-5. closeSession uses
// function 2, and byte 1 bit 0 is Immed.
Answer closeTrack(VirtualDrive& drive, std::uint16_t number) {
    return none(drive, {0x5B, 0, 0x01, 0, std::uint8_t(number >> 8), std::uint8_t(number), 0, 0, 0, 0});
}

Answer closeSession(VirtualDrive& drive, bool immediate = false) {
    return none(drive, {0x5B, std::uint8_t(immediate ? 1 : 0), 0x02, 0, 0, 0, 0, 0, 0, 0});
}

// RESERVE TRACK, with the size in blocks stored big-endian in bytes 5-8.
Answer reserve(VirtualDrive& drive, std::uint32_t blocks) {
    return none(drive, {0x53, 0, 0, 0, 0, std::uint8_t(blocks >> 24), std::uint8_t(blocks >> 16),
                        std::uint8_t(blocks >> 8), std::uint8_t(blocks), 0});
}

Answer blankDisc(VirtualDrive& drive, int type, bool immediate = false, std::uint32_t start = 0) {
    Bytes cdb = cdb12(0xA1);
    // The blanking type takes the low bits of byte 1 and Immed is 0x10. Start is cut to its low
    // byte and stored in byte 5, the last byte of the start field, so only values below 256 pass
    // through.
    cdb[1] = std::uint8_t(type | (immediate ? 0x10 : 0));
    cdb[5] = std::uint8_t(start);
    return none(drive, cdb);
}

Answer writeBlocks(VirtualDrive& drive, std::uint32_t lba, std::uint16_t blocks, std::uint32_t length = 2048) {
    // Every byte of a write carries the low byte of its starting LBA, so a later read shows which
    // write recorded a block. LBA 12, written by the write at 10, reads as all 10s.
    return out(drive, cdb10(0x2A, lba, blocks), Bytes(std::size_t{blocks} * length, std::uint8_t(lba)));
}

// Changes bytes of the write parameters page through MODE SENSE and MODE SELECT.
void setWriteParameter(VirtualDrive& drive, std::size_t at, std::uint8_t value) {
    const Answer sense = in(drive, {0x5A, 0, 0x05, 0, 0, 0, 0, 0xFF, 0xFF, 0}, 65536);
    ASSERT_EQ(sense.code(), "GOOD");
    // Only the transferred bytes form the parameter list, so its length is the real length of the
    // page.
    Bytes list(sense.data.begin(), sense.data.begin() + sense.transferred);
    // The mode data length is reserved in MODE SELECT and must be zero.
    list[0] = list[1] = 0;
    list[8 + at] = value;
    // PF (0x10) marks a standard page. The list length goes in byte 8 only, so the list has to
    // stay under 256 bytes.
    ASSERT_EQ(out(drive, {0x55, 0x10, 0, 0, 0, 0, 0, 0, std::uint8_t(list.size()), 0}, list).code(), "GOOD");
}

TEST(VirtualDriveCdR, WritesOnlyAtTheNextWritableAddress) {
    VirtualDrive drive(profileConfig(Profile::CdR));
    // 0xFF asks for the invisible track, which on a blank CD-R is the whole disc.
    const Answer blank = trackInfo(drive, 0xFF);
    ASSERT_EQ(blank.code(), "GOOD");
    // 34 excludes the length field, making a 36-byte block. Byte 6 bit 6 is Blank and byte 7 bit 0
    // is NWA_V; the NWA sits at byte 12 and the free blocks at byte 16.
    EXPECT_EQ(blank.be16(0), 34u);
    EXPECT_EQ(blank.data[6] & 0x40, 0x40) << "blank";
    EXPECT_EQ(blank.data[7] & 0x01, 0x01) << "NWA valid";
    EXPECT_EQ(blank.be32(12), 0u);
    EXPECT_EQ(blank.be32(16), 359849u) << "free blocks";
    // Disc status is in bits 0-1 of byte 2, and 0 means empty.
    EXPECT_EQ(discInfo(drive).data[2] & 0x03, 0) << "blank disc";

    ASSERT_EQ(writeBlocks(drive, 0, 10).code(), "GOOD");
    // With the NWA at 10, a write at 5 is an invalid write address, 05/21/02, and the information
    // field carries the refused LBA.
    const Answer misplaced = writeBlocks(drive, 5, 1);
    EXPECT_EQ(misplaced.code(), "05/21/02");
    EXPECT_EQ(misplaced.information(), 5u);
    ASSERT_EQ(writeBlocks(drive, 10, 10).code(), "GOOD");
    EXPECT_EQ(in(drive, cdb10(0x28, 12, 1), 2048).data, Bytes(2048, 10));
    // LBA 20 is past the last recorded block, so the read is out of range, and READ CAPACITY's
    // last LBA is 19.
    EXPECT_EQ(in(drive, cdb10(0x28, 20, 1), 2048).code(), "05/21/00") << "not yet recorded";
    EXPECT_EQ(in(drive, cdb10(0x25, 0, 0), 8).be32(0), 19u);

    const Answer open = trackInfo(drive, 1);
    EXPECT_EQ(open.be32(12), 20u) << "NWA";
    EXPECT_EQ(open.be32(28), 19u) << "last recorded";
    EXPECT_EQ(open.data[6] & 0x40, 0) << "no longer blank";
    // LBA 15 lies in track 1, so byte 2, the track number, is 1.
    EXPECT_EQ(trackInfo(drive, 15, false).data[2], 1) << "by LBA";
    const Answer disc = discInfo(drive);
    EXPECT_EQ(disc.be16(0), 32u);
    // 0x05 is session state 01 (incomplete) in bits 2-3 and disc status 01 (appendable) in bits
    // 0-1.
    EXPECT_EQ(disc.data[2] & 0x0F, 0x05) << "incomplete session, appendable disc";
}

TEST(VirtualDriveCdR, ClosingTrackAndSessionFinalisesTheDisc) {
    VirtualDrive drive(profileConfig(Profile::CdR));
    // With nothing written there is no track or session to close, which gives a command sequence
    // error, 05/2C/00.
    EXPECT_EQ(closeTrack(drive, 1).code(), "05/2C/00") << "nothing written";
    EXPECT_EQ(closeSession(drive).code(), "05/2C/00");
    ASSERT_EQ(writeBlocks(drive, 0, 20).code(), "GOOD");
    ASSERT_EQ(closeTrack(drive, 1).code(), "GOOD");
    EXPECT_EQ(closeTrack(drive, 1).code(), "05/2C/00") << "already closed";
    // Track 7 does not exist, which is an invalid field rather than a sequence error.
    EXPECT_EQ(closeTrack(drive, 7).code(), "05/24/00");
    const Answer closed = trackInfo(drive, 1);
    EXPECT_EQ(closed.be32(24), 20u) << "track size";
    EXPECT_EQ(closed.data[7] & 0x01, 0) << "no NWA";
    const Answer next = trackInfo(drive, 0xFF);
    EXPECT_EQ(next.data[2], 2);
    // The next track starts at 170: the 20 recorded blocks plus a 150-block pre-gap, two seconds
    // at 75 blocks each.
    EXPECT_EQ(next.be32(8), 170u) << "after a two-second pre-gap";
    // READ TOC format 3 (PMA) with MSF set. PMA descriptors are 11 bytes each, so a length of 13
    // holds one, and its POINT at byte 3 is track 1.
    const Answer pma = in(drive, {0x43, 0x02, 0x03, 0, 0, 0, 0, 0x7F, 0xFE, 0}, 32766);
    EXPECT_EQ(pma.be16(0), 2u + 11) << "the closed track in the PMA";
    EXPECT_EQ(pma.data[4 + 3], 0x01);
    // Format 0 needs a closed session; until there is one, the request is an invalid field.
    EXPECT_EQ(in(drive, {0x43, 0, 0, 0, 0, 0, 0, 0x7F, 0xFE, 0}, 32766).code(), "05/24/00") << "no TOC yet";

    ASSERT_EQ(closeSession(drive).code(), "GOOD");
    const Answer toc = in(drive, {0x43, 0, 0, 0, 0, 0, 0, 0x7F, 0xFE, 0}, 32766);
    ASSERT_EQ(toc.code(), "GOOD");
    // 18 = 2 + 2 × 8, for track 1 and the lead-out; the lead-out's address at byte 16 is 20, right
    // after the track.
    EXPECT_EQ(toc.be16(0), 18u);
    EXPECT_EQ(toc.be32(16), 20u) << "lead-out";
    // 0x0E is session complete (11) and disc complete (10).
    EXPECT_EQ(discInfo(drive).data[2] & 0x0F, 0x0E) << "complete session, complete disc";
    // A finalised disc has no invisible track and takes no write, and a second close is a sequence
    // error.
    EXPECT_EQ(trackInfo(drive, 0xFF).code(), "05/24/00");
    EXPECT_EQ(writeBlocks(drive, 20, 1).code(), "05/21/02");
    EXPECT_EQ(closeSession(drive).code(), "05/2C/00");
}

TEST(VirtualDriveCdR, MultiSessionLeavesTheDiscAppendable) {
    VirtualDrive drive(profileConfig(Profile::CdR));
    // 0xC4 at page byte 3 sets multi-session bits 11, which leave room for a next session, and
    // data track mode 4.
    setWriteParameter(drive, 3, 0xC4);
    ASSERT_EQ(writeBlocks(drive, 0, 20).code(), "GOOD");
    // The track is still open here.
    ASSERT_EQ(closeSession(drive).code(), "GOOD") << "closes the open track too";
    const Answer disc = discInfo(drive);
    EXPECT_EQ(disc.data[2] & 0x03, 1) << "appendable";
    // Bits 2-3 give the last session's state, and 0 means the new session is empty; byte 4 counts
    // 2 sessions.
    EXPECT_EQ((disc.data[2] >> 2) & 0x03, 0) << "the new session is empty";
    EXPECT_EQ(disc.data[4], 2) << "sessions";
    // 11400 blocks of lead-out, lead-in and pre-gap follow the first session's 20 blocks.
    EXPECT_EQ(trackInfo(drive, 0xFF).be32(8), 20u + 11400) << "lead-out, lead-in and pre-gap";
    // Format 2, the full TOC, with MSF set, starting from session 1 in byte 6. Descriptors are 11
    // bytes from byte 4, and the loop keeps the last one whose POINT is 0xB0.
    const Answer full = in(drive, {0x43, 0x02, 0x02, 0, 0, 0, 1, 0x7F, 0xFE, 0}, 32766);
    std::size_t b0 = 0;
    for (std::size_t at = 4; at + 11 <= 2 + full.be16(0); at += 11) {
        if (full.data[at + 3] == 0xB0) b0 = at;
    }
    ASSERT_NE(b0, 0u) << "the next program area pointer";
    // ADR is the high nibble of byte 1.
    EXPECT_EQ(full.data[b0 + 1] >> 4, 5) << "ADR 5";
    // 11420 is the next track's start, as reported above, so the new session takes writes there.
    EXPECT_EQ(writeBlocks(drive, 11420, 4).code(), "GOOD");
}

TEST(VirtualDriveCdR, ReservedTracks) {
    VirtualDrive drive(profileConfig(Profile::CdR));
    // Both 0 blocks and 400000, which is more than the 359849 free, are invalid fields.
    EXPECT_EQ(reserve(drive, 0).code(), "05/24/00");
    EXPECT_EQ(reserve(drive, 400000).code(), "05/24/00");
    ASSERT_EQ(reserve(drive, 100).code(), "GOOD");
    const Answer reserved = trackInfo(drive, 1);
    // Byte 6 bit 7 is RT, the reserved-track bit.
    EXPECT_EQ(reserved.data[6] & 0x80, 0x80) << "RT";
    EXPECT_EQ(reserved.be32(24), 100u);
    // The invisible track starts at 250: 100 reserved blocks plus the 150-block pre-gap.
    EXPECT_EQ(trackInfo(drive, 0xFF).be32(8), 250u);
    ASSERT_EQ(writeBlocks(drive, 0, 10).code(), "GOOD");
    // 10 + 91 = 101 blocks, which exceeds the 100 reserved and gives 05/63/00.
    EXPECT_EQ(writeBlocks(drive, 10, 91).code(), "05/63/00") << "past the reserved size";
    // Closing needs the reserved track to be full, and only 10 of its 100 blocks are written.
    EXPECT_EQ(closeSession(drive).code(), "05/72/03") << "the reserved track is incomplete";
    ASSERT_EQ(writeBlocks(drive, 250, 1).code(), "GOOD");
    // After a write at 250 the invisible track holds data, so a further reservation is out of
    // sequence; a DVD-RAM refuses any reservation in the same way.
    EXPECT_EQ(reserve(drive, 10).code(), "05/2C/00") << "the invisible track is no longer blank";
    VirtualDrive dvd;
    EXPECT_EQ(reserve(dvd, 10).code(), "05/2C/00");
}

TEST(VirtualDriveCdR, TestWritesRecordNothing) {
    VirtualDrive drive(profileConfig(Profile::CdR));
    setWriteParameter(drive, 2, 0x11);  // TAO with test write
    ASSERT_EQ(writeBlocks(drive, 0, 4).code(), "GOOD");
    // A test write moves the simulated address on, so the second write must go to 4 and a repeat
    // at 0 fails, while the NWA that READ TRACK INFORMATION reports stays at 0.
    ASSERT_EQ(writeBlocks(drive, 4, 4).code(), "GOOD") << "the simulated address moves on";
    EXPECT_EQ(writeBlocks(drive, 0, 4).code(), "05/21/02");
    EXPECT_EQ(trackInfo(drive, 1).be32(12), 0u);
    ASSERT_EQ(closeTrack(drive, 1).code(), "GOOD");
    ASSERT_EQ(closeSession(drive).code(), "GOOD");
    // Closing the track and the session in test mode records nothing either.
    EXPECT_EQ(discInfo(drive).data[2] & 0x03, 0) << "still blank";
    // 0x01 keeps TAO and clears the test write bit.
    setWriteParameter(drive, 2, 0x01);
    EXPECT_EQ(writeBlocks(drive, 0, 4).code(), "GOOD");
    // LBA 3 was written with fill byte 0, whereas an unrecorded block would give an error instead.
    EXPECT_EQ(in(drive, cdb10(0x28, 3, 1), 2048).data, Bytes(2048, 0));
}

TEST(VirtualDriveCdR, AudioTracks) {
    VirtualDrive drive(profileConfig(Profile::CdR));
    // 0 at byte 3 means no multi-session and the audio track mode.
    setWriteParameter(drive, 3, 0x00);
    setWriteParameter(drive, 4, 0x00);  // raw 2352-byte audio blocks
    // Two 2352-byte blocks need 4704 bytes, more than the 4096 sent, so the transfer fails.
    EXPECT_EQ(writeBlocks(drive, 0, 2).code(), "TRANSPORT") << "2048-byte blocks are too short";
    ASSERT_EQ(writeBlocks(drive, 0, 2, 2352).code(), "GOOD");
    // READ(10) on an audio track is an illegal mode for this track, 05/64/00.
    EXPECT_EQ(in(drive, cdb10(0x28, 0, 1), 2048).code(), "05/64/00");
    Bytes readCd = cdb12(0xBE);
    // READ CD with expected sector type 1 (CD-DA) in bits 2-4 of byte 1, one block in byte 8, and
    // user data (0x10) in byte 9.
    readCd[1] = 1 << 2;
    readCd[8] = 1;
    readCd[9] = 0x10;
    // LBA 0 was written with fill byte 0, so all 2352 bytes read as zero.
    EXPECT_EQ(in(drive, readCd, 2352).data, Bytes(2352, 0));
}

TEST(VirtualDriveCdR, PressedAndRandomWritableMedia) {
    VirtualDrive pressed(profileConfig(Profile::CdRom));
    // A pressed disc refuses a close as write-protected and reports 0x0E, complete session and
    // complete disc.
    EXPECT_EQ(closeSession(pressed).code(), "07/27/00");
    EXPECT_EQ(discInfo(pressed).data[2], 0x0E);
    VirtualDrive dvd;
    EXPECT_EQ(closeSession(dvd).code(), "GOOD");
    // 0x1F is Erasable (bit 4), a complete session, and disc status 11, which marks
    // random-writable media.
    EXPECT_EQ(discInfo(dvd).data[2], 0x1F) << "erasable, random-writable";
    // One track spans all 2295104 blocks, so LBA 2295104 is one past the end and there is no track
    // 2.
    EXPECT_EQ(trackInfo(dvd, 1).be32(24), 2295104u);
    EXPECT_EQ(trackInfo(dvd, 2295104, false).code(), "05/21/00");
    EXPECT_EQ(trackInfo(dvd, 2).code(), "05/24/00");
}

TEST(VirtualDriveCdR, AWriteProtectedDiscTakesNothingThatRecords) {
    for (Profile profile : {Profile::CdR, Profile::CdRw}) {
        SCOPED_TRACE(profileName(profile));
        platform::vdrive::Config config = profileConfig(profile);
        config.writeProtected = true;
        VirtualDrive drive(config);
        const Answer before = trackInfo(drive, 0xFF);
        // The write goes to the reported NWA, so only the protection can refuse it.
        const std::uint32_t nwa = before.be32(12);
        EXPECT_EQ(writeBlocks(drive, nwa, 1).code(), "07/27/00");
        EXPECT_EQ(reserve(drive, 100).code(), "07/27/00");
        EXPECT_EQ(closeSession(drive).code(), "07/27/00");
        // BLANK on a CD-R fails as an incompatible medium, 05/30/05, rather than on protection,
        // while a protected CD-RW reports the protection.
        EXPECT_EQ(blankDisc(drive, 1).code(), profile == Profile::CdRw ? "07/27/00" : "05/30/05");
        // The refused reservation must leave the invisible track as it was.
        EXPECT_EQ(trackInfo(drive, 0xFF).data, before.data) << "nothing was reserved";
    }
}

TEST(VirtualDriveCdRw, HoldsOneClosedSessionAndTakesAnother) {
    VirtualDrive drive(profileConfig(Profile::CdRw));
    const Answer disc = discInfo(drive);
    // 0x11 is Erasable, an empty last session (00) and appendable (01); bytes 4 and 5 give the
    // session count and the first track of the last session.
    EXPECT_EQ(disc.data[2], 0x11) << "erasable, empty last session, appendable";
    EXPECT_EQ(disc.data[4], 2);
    EXPECT_EQ(disc.data[5], 2);
    EXPECT_EQ(trackInfo(drive, 0xFF).be32(12), 41400u);
    // The next writable address on this medium starts at 41400.
    EXPECT_EQ(writeBlocks(drive, 41400, 2).code(), "GOOD");
    // The closed session still holds pattern data, so LBA 29999 reads as generated.
    EXPECT_EQ(in(drive, cdb10(0x28, 29999, 1), 2048).data, patternBlock(29999));
}

TEST(VirtualDriveCdRw, BlankingTypes) {
    VirtualDrive drive(profileConfig(Profile::CdRw));
    // Type 4 is not offered, which is an invalid field.
    EXPECT_EQ(blankDisc(drive, 4).code(), "05/24/00") << "track tail is not offered";
    ASSERT_EQ(blankDisc(drive, 5).code(), "GOOD");  // unclose the last session
    const Answer reopened = discInfo(drive);
    // After type 5 the last session is incomplete and appendable (0x05), and the disc counts one
    // session.
    EXPECT_EQ(reopened.data[2] & 0x0F, 0x05);
    EXPECT_EQ(reopened.data[4], 1);
    EXPECT_EQ(trackInfo(drive, 0xFF).be32(8), 30150u);
    ASSERT_EQ(blankDisc(drive, 1).code(), "GOOD");
    // Type 1 leaves an erasable, blank disc (0x10), so LBA 0 is out of range.
    EXPECT_EQ(discInfo(drive).data[2], 0x10) << "erasable and blank";
    EXPECT_EQ(in(drive, cdb10(0x28, 0, 1), 2048).code(), "05/21/00");
    ASSERT_EQ(writeBlocks(drive, 0, 3).code(), "GOOD");
    ASSERT_EQ(closeTrack(drive, 1).code(), "GOOD");
    ASSERT_EQ(blankDisc(drive, 2, false, 1).code(), "GOOD") << "blank the last track";
    // With track 1 blanked, the invisible track starts again at 0.
    EXPECT_EQ(trackInfo(drive, 0xFF).be32(8), 0u);
    ASSERT_EQ(writeBlocks(drive, 0, 3).code(), "GOOD");
    ASSERT_EQ(closeSession(drive).code(), "GOOD");
    ASSERT_EQ(blankDisc(drive, 6).code(), "GOOD") << "erase the session";
    // After the only session is erased, the disc is empty again.
    EXPECT_EQ(discInfo(drive).data[2] & 0x03, 0);
}

TEST(VirtualDriveCdRw, ImmediateBlankReportsProgress) {
    VirtualDrive drive(profileConfig(Profile::CdRw));
    // Immed returns GOOD at once while the blanking goes on.
    ASSERT_EQ(blankDisc(drive, 1, true).code(), "GOOD");
    // REQUEST SENSE reports NOT READY (2) with 04/07, operation in progress; byte 15 0x80 marks
    // bytes 16-17 as a progress indication.
    const Answer first = in(drive, cdb6(0x03, 0, 18), 18);
    EXPECT_EQ(first.data[2], 0x02);
    EXPECT_EQ(first.data[12], 0x04);
    EXPECT_EQ(first.data[13], 0x07);
    EXPECT_EQ(first.data[15], 0x80);
    const Answer second = none(drive, cdb6(0x00));
    EXPECT_EQ(second.code(), "02/04/07");
    // Progress grows between polls: the TUR's sense bytes 16-17 must exceed those of the earlier
    // REQUEST SENSE.
    EXPECT_GT((second.sense[16] << 8) | second.sense[17], (first.data[16] << 8) | first.data[17]);
    // Commands that touch the medium are refused until the blanking ends, while INQUIRY is still
    // answered.
    EXPECT_EQ(in(drive, cdb10(0x51, 0, 0xFFFE), 65534).code(), "02/04/07") << "media access waits too";
    EXPECT_EQ(in(drive, cdb6(0x12, 0, 36), 36).code(), "GOOD");
    none(drive, cdb6(0x00));
    EXPECT_EQ(none(drive, cdb6(0x00)).code(), "GOOD");
}

TEST(VirtualDriveCdRw, BlankNeedsRewritableMedia) {
    for (Profile profile : {Profile::CdR, Profile::CdRom, Profile::DvdRam}) {
        VirtualDrive drive(profileConfig(profile));
        // Only CD-RW can be blanked; every other medium is an incompatible format, 05/30/05.
        EXPECT_EQ(blankDisc(drive, 1).code(), "05/30/05");
    }
    VirtualDrive disk(profileConfig(Profile::Disk));
    EXPECT_EQ(blankDisc(disk, 1).code(), "05/20/00") << "not a disk command";
}

TEST(VirtualDriveCdR, CueSheetNeedsSessionAtOnce) {
    VirtualDrive drive(profileConfig(Profile::CdR));
    Bytes cdb = {0x5D, 0, 0, 0, 0, 0, 0, 0, 16, 0};
    // Before session-at-once is chosen, SEND CUE SHEET is out of sequence.
    EXPECT_EQ(out(drive, cdb, Bytes(16)).code(), "05/2C/00");
    // 0x02 at page byte 2 selects session-at-once.
    setWriteParameter(drive, 2, 0x02);
    // In session-at-once a write needs a cue sheet first.
    EXPECT_EQ(writeBlocks(drive, 0, 1).code(), "05/2C/00") << "no cue sheet yet";
    // The CDB promises 16 bytes, so sending only 12 fails at transport; 16 bytes of zeros are then
    // accepted.
    EXPECT_EQ(out(drive, cdb, Bytes(12)).code(), "TRANSPORT");
    EXPECT_EQ(out(drive, cdb, Bytes(16)).code(), "GOOD");
    EXPECT_EQ(writeBlocks(drive, 0, 1).code(), "GOOD");
}

}  // namespace
}  // namespace vdrivetest
