// Tests of the virtual drive's CD commands: READ TOC/PMA/ATIP, READ CD, sub-channel and audio play.
#include "platform/vdrive/virtual_drive.h"

#include "drive_client.h"

#include <gtest/gtest.h>

namespace vdrivetest {
namespace {

using platform::vdrive::Profile;
using platform::vdrive::VirtualDrive;

// READ TOC/PMA/ATIP (0x43) takes the MSF bit as 0x02 in byte 1, the format in byte 2, the start
// track or session in byte 6 and the allocation length 0xFFFE in bytes 7-8.
Bytes tocCdb(std::uint8_t format, bool msf, std::uint8_t start = 0) {
    return {0x43, std::uint8_t(msf ? 0x02 : 0x00), format, 0, 0, 0, start, 0xFF, 0xFE, 0};
}

// READ CD (0xBE) takes the expected sector type in bits 2-4 of byte 1, the LBA in bytes 2-5, a
// 24-bit block count in bytes 6-8, the field flags in byte 9 and the sub-channel selection in byte
// 10. For example, readCdCdb(12150, 2, 1, 0x10, 0) asks for the user data of 2 CD-DA blocks from
// LBA 12150.
Bytes readCdCdb(std::uint32_t lba, std::uint32_t blocks, int type, std::uint8_t flags, std::uint8_t sub) {
    Bytes cdb = cdb12(0xBE);
    cdb[1] = std::uint8_t(type << 2);
    cdb[2] = std::uint8_t(lba >> 24);
    cdb[3] = std::uint8_t(lba >> 16);
    cdb[4] = std::uint8_t(lba >> 8);
    cdb[5] = std::uint8_t(lba);
    cdb[6] = std::uint8_t(blocks >> 16);
    cdb[7] = std::uint8_t(blocks >> 8);
    cdb[8] = std::uint8_t(blocks);
    cdb[9] = flags;
    cdb[10] = sub;
    return cdb;
}

// READ SUB-CHANNEL (0x42) takes the SubQ bit as 0x40 in byte 2, the data format in byte 3, the
// track in byte 6 and the allocation length 0x7FFE in bytes 7-8.
Bytes subChannelCdb(std::uint8_t format, std::uint8_t track = 0, bool msf = false) {
    return {0x42, std::uint8_t(msf ? 0x02 : 0x00), 0x40, format, 0, 0, track, 0x7F, 0xFE, 0};
}

// The iterators are not checked, so the caller must keep from + count within the answer's data.
Bytes slice(const Answer& answer, std::size_t from, std::size_t count) {
    return Bytes(answer.data.begin() + from, answer.data.begin() + from + count);
}

// Data length 34 is 2 + 4 descriptors × 8, and transferred 36 also counts the 2-byte length field.
// Descriptor byte 1 is ADR/control: 0x14 for the data track and 0x10 for the audio tracks and the
// lead-out 0xAA.
TEST(VirtualDriveToc, PressedDiscTocFromEachStartTrack) {
    VirtualDrive drive(profileConfig(Profile::CdRom));
    const Answer toc = in(drive, tocCdb(0, false), 32766);
    ASSERT_EQ(toc.code(), "GOOD");
    EXPECT_EQ(toc.be16(0), 34u);
    EXPECT_EQ(toc.transferred, 36u);
    EXPECT_EQ(toc.data[2], 1);
    EXPECT_EQ(toc.data[3], 3);
    const std::uint8_t controls[] = {0x14, 0x10, 0x10, 0x10};
    const std::uint8_t numbers[] = {1, 2, 3, 0xAA};
    const std::uint32_t starts[] = {0, 12150, 16650, 21150};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(toc.data[4 + 8 * i + 1], controls[i]) << i;
        EXPECT_EQ(toc.data[4 + 8 * i + 2], numbers[i]) << i;
        EXPECT_EQ(toc.be32(4 + 8 * i + 4), starts[i]) << i;
    }
    // Starting at track 2 drops track 1's descriptor, giving 26 = 2 + 3 × 8. In MSF form the
    // address bytes are 0, minute, second and frame, with 150 frames added to the LBA.
    const Answer fromTwo = in(drive, tocCdb(0, true, 2), 32766);
    EXPECT_EQ(fromTwo.be16(0), 26u);
    EXPECT_EQ(slice(fromTwo, 4, 8), (Bytes{0, 0x10, 2, 0, 0, 2, 44, 0})) << "12150 + 150 = 02:44:00";
    // Start track 0xAA returns the lead-out alone (2 + 8). Start track 4 is past the last track 3
    // and is refused as an invalid field in the CDB.
    EXPECT_EQ(in(drive, tocCdb(0, false, 0xAA), 32766).be16(0), 10u);
    EXPECT_EQ(in(drive, tocCdb(0, false, 4), 32766).code(), "05/24/00");
}

// Session info has length 10 and first and last session 1, followed by one descriptor for track 1
// with control 0x14 at LBA 0.
TEST(VirtualDriveToc, SessionInfoAndFullToc) {
    VirtualDrive drive(profileConfig(Profile::CdRom));
    const Answer session = in(drive, tocCdb(1, false), 32766);
    EXPECT_EQ(slice(session, 0, 12), (Bytes{0, 0x0A, 1, 1, 0, 0x14, 1, 0, 0, 0, 0, 0}));
    // After the 4-byte header come six 11-byte descriptors: points A0, A1 and A2, then tracks 1-3.
    // POINT sits at byte 3 of each descriptor and PMIN at byte 8, hence offsets 4, 15 and 26.
    const Answer full = in(drive, tocCdb(2, true, 1), 32766);
    ASSERT_EQ(full.code(), "GOOD");
    EXPECT_EQ(full.be16(0), 2u + 6 * 11);
    EXPECT_EQ(full.data[4 + 3], 0xA0);
    EXPECT_EQ(full.data[4 + 8], 1) << "first track";
    EXPECT_EQ(full.data[15 + 3], 0xA1);
    EXPECT_EQ(full.data[15 + 8], 3) << "last track";
    // The lead-out at LBA 21150 plus 150 frames is 21300 frames, which is 284 s, or 04:44:00.
    EXPECT_EQ(slice(full, 26 + 3, 8), (Bytes{0xA2, 0, 0, 0, 0, 4, 44, 0})) << "lead-out 04:44:00";
    // Track 1's descriptor holds session 1, ADR/control 0x14, point 1 and start 00:02:00, which is
    // LBA 0 plus 150 frames.
    EXPECT_EQ(slice(full, 37, 11), (Bytes{1, 0x14, 0, 1, 0, 0, 0, 0, 0, 2, 0}));
    EXPECT_EQ(in(drive, tocCdb(2, false, 1), 32766).data, full.data) << "full TOC is MSF either way";
    // The disc has a single session, so a start session of 2 is refused.
    EXPECT_EQ(in(drive, tocCdb(2, true, 2), 32766).code(), "05/24/00");
}

struct TocErrorCase {
    const char* name;
    Profile profile;
    std::uint8_t format;
    const char* code;
};

class TocByMedium : public ::testing::TestWithParam<TocErrorCase> {};
void PrintTo(const TocErrorCase& c, std::ostream* os) { *os << c.name; }

TEST_P(TocByMedium, FormatsAnsweredOrRefused) {
    VirtualDrive drive(profileConfig(GetParam().profile));
    EXPECT_EQ(in(drive, tocCdb(GetParam().format, true), 32766).code(), GetParam().code);
}

// A blank CD-R answers PMA and ATIP but has no TOC or sessions. A pressed CD-ROM is the reverse
// and also answers format 5. DVD-RAM answers the basic TOC but not the full TOC or ATIP, and
// format 7 is refused on any medium here.
INSTANTIATE_TEST_SUITE_P(
    Media, TocByMedium,
    ::testing::Values(TocErrorCase{"blankCdrToc", Profile::CdR, 0, "05/24/00"},
                      TocErrorCase{"blankCdrSessions", Profile::CdR, 1, "05/24/00"},
                      TocErrorCase{"blankCdrPma", Profile::CdR, 3, "GOOD"},
                      TocErrorCase{"blankCdrAtip", Profile::CdR, 4, "GOOD"},
                      TocErrorCase{"cdromPma", Profile::CdRom, 3, "05/24/00"},
                      TocErrorCase{"cdromAtip", Profile::CdRom, 4, "05/24/00"},
                      TocErrorCase{"cdromText", Profile::CdRom, 5, "GOOD"},
                      TocErrorCase{"cdrwToc", Profile::CdRw, 0, "GOOD"},
                      TocErrorCase{"dvdToc", Profile::DvdRam, 0, "GOOD"},
                      TocErrorCase{"dvdFullToc", Profile::DvdRam, 2, "05/24/00"},
                      TocErrorCase{"dvdAtip", Profile::DvdRam, 4, "05/24/00"},
                      TocErrorCase{"reservedFormat", Profile::CdRom, 7, "05/24/00"},
                      TocErrorCase{"noMedium", Profile::None, 0, "02/3A/01"}),
    [](const auto& info) { return std::string(info.param.name); });

// The ATIP answer is 26 bytes plus the length field; bit 6 of byte 6 is clear for CD-R and set for
// CD-RW.
TEST(VirtualDriveToc, AtipOfRecordableMedia) {
    VirtualDrive cdr(profileConfig(Profile::CdR));
    const Answer atip = in(cdr, tocCdb(4, true), 32766);
    EXPECT_EQ(atip.be16(0), 26u);
    EXPECT_EQ(atip.transferred, 28u);
    EXPECT_EQ(atip.data[6] & 0x40, 0) << "CD-R";
    // Bytes 12-14 hold 79:59:74, which is frame 79 × 4500 + 59 × 75 + 74 = 359999. Less 150, that
    // gives 359849, the CD-R block count in the format-capacities test.
    EXPECT_EQ(slice(atip, 12, 3), (Bytes{79, 59, 74}));
    VirtualDrive cdrw(profileConfig(Profile::CdRw));
    EXPECT_EQ(in(cdrw, tocCdb(4, true), 32766).data[6] & 0x40, 0x40) << "CD-RW";
    // An empty PMA is just the 2-byte length field, whose value counts only the two reserved
    // header bytes.
    EXPECT_EQ(in(cdr, tocCdb(3, true), 32766).be16(0), 2u) << "an empty PMA";
}

// The EDC of a Mode-1 sector, bit by bit.
std::uint32_t edcOf(const std::uint8_t* p, std::size_t n) {
    // The register is shifted right, taking each byte low bit first, and 0xD8018001 is XORed in
    // whenever a 1 bit falls out. The caller compares the result with the four bytes stored low
    // byte first.
    std::uint32_t crc = 0;
    for (std::size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ ((crc & 1) != 0 ? 0xD8018001u : 0);
    }
    return crc;
}

// With flags 0x10 only user data is returned. That is 2048 bytes for a Mode 1 block even though
// the host allowed 2352, and the full 2352 bytes for audio blocks.
TEST(VirtualDriveReadCd, UserDataOfDataAndAudioBlocks) {
    VirtualDrive drive(profileConfig(Profile::CdRom));
    const Answer data = in(drive, readCdCdb(5, 1, 0, 0x10, 0), 2352);
    ASSERT_EQ(data.code(), "GOOD");
    EXPECT_EQ(data.transferred, 2048u);
    EXPECT_EQ(slice(data, 0, 2048), patternBlock(5));
    const Answer audio = in(drive, readCdCdb(12150, 2, 1, 0x10, 0), 2 * 2352);
    ASSERT_EQ(audio.code(), "GOOD");
    EXPECT_EQ(audio.transferred, 2u * 2352);
    EXPECT_NE(slice(audio, 0, 4), Bytes(4, 0)) << "audio frames hold a waveform";
    EXPECT_EQ(in(drive, readCdCdb(12150, 2, 1, 0x10, 0), 2 * 2352).data, audio.data) << "the same each time";
    // Sector type 0 accepts any type, so the read runs from the last data block, 11999, into LBA
    // 12000, the first block of track 2's pre-gap.
    const Answer across = in(drive, readCdCdb(11999, 2, 0, 0x10, 0), 2 * 2352);
    EXPECT_EQ(across.transferred, 2048u + 2352u) << "data block, then the audio track's pre-gap";
}

// Flags 0xF8 select sync, all headers, user data and EDC/ECC, which is the whole 2352-byte Mode 1
// sector; the host's 2472 bytes are more than that.
TEST(VirtualDriveReadCd, RawSectorFields) {
    VirtualDrive drive(profileConfig(Profile::CdRom));
    const Answer raw = in(drive, readCdCdb(0, 1, 2, 0xF8, 0), 2472);
    ASSERT_EQ(raw.code(), "GOOD");
    ASSERT_EQ(raw.transferred, 2352u);
    // Twelve sync bytes come first, then the header: address 00:02:00 (LBA 0 plus 150 frames) and
    // mode 1.
    EXPECT_EQ(slice(raw, 0, 16), (Bytes{0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0x00, 0x02, 0x00, 0x01}));
    EXPECT_EQ(slice(raw, 16, 2048), patternBlock(0));
    // The EDC covers sync, header and user data, bytes 0-2063, and is stored at 2064. Eight zero
    // bytes follow, so the P parity starts at 2076.
    const std::uint32_t edc = edcOf(raw.data.data(), 2064);
    EXPECT_EQ(slice(raw, 2064, 4), (Bytes{std::uint8_t(edc), std::uint8_t(edc >> 8), std::uint8_t(edc >> 16), std::uint8_t(edc >> 24)}));
    EXPECT_NE(slice(raw, 2076, 16), Bytes(16, 0)) << "P parity";

    // Flags 0x12 add 294 bytes of C2 error pointers after the sector, and sub-channel 2 adds 16
    // bytes of formatted Q. The absolute time is 12150 + 150 = 12300 frames, which is 164 s, or
    // 02:44:00.
    const Answer withQ = in(drive, readCdCdb(12150, 1, 1, 0x12, 2), 2352 + 294 + 16);
    ASSERT_EQ(withQ.transferred, 2352u + 294 + 16);
    const Bytes q = slice(withQ, 2352 + 294, 16);
    EXPECT_EQ(q[0], 0x01) << "audio, position";
    EXPECT_EQ(q[1], 0x02) << "track 2";
    EXPECT_EQ(q[2], 0x01) << "index 1";
    EXPECT_EQ((Bytes{q[7], q[8], q[9]}), (Bytes{0x02, 0x44, 0x00})) << "absolute 02:44:00 in BCD";
    // Sub-channel 1 appends 96 raw P-W bytes, each carrying one bit per channel, with P in bit 7
    // and Q in bit 6. LBA 12000 lies 150 blocks before track 2's index 1 at 12150.
    const Answer pw = in(drive, readCdCdb(12000, 1, 1, 0x10, 1), 2448);
    ASSERT_EQ(pw.transferred, 2448u);
    Bytes spread(12, 0);
    // This collects bit 6 of the 96 bytes into 12 Q bytes, most significant bit first.
    for (int i = 0; i < 96; ++i) {
        spread[i / 8] = std::uint8_t(spread[i / 8] | (((pw.data[2352 + i] >> 6) & 1) << (7 - i % 8)));
    }
    EXPECT_EQ(spread[1], 0x02) << "Q bits in bit 6: track 2";
    EXPECT_EQ(spread[2], 0x00) << "index 0 in the pre-gap";
    EXPECT_EQ(pw.data[2352] & 0x80, 0x80) << "P set in the pre-gap";
}

// Type 1 (CD-DA) on the data track, type 2 (Mode 1) on audio and type 4 (Mode 2 Form 1) on Mode 1
// give ILLEGAL MODE FOR THIS TRACK (05/64/00). C2 field 3, sub-channel 3 and sector type 7 are
// reserved values, refused as invalid fields.
TEST(VirtualDriveReadCd, Errors) {
    VirtualDrive drive(profileConfig(Profile::CdRom));
    EXPECT_EQ(in(drive, readCdCdb(0, 1, 1, 0x10, 0), 2352).code(), "05/64/00") << "CD-DA expected on data";
    const Answer mode1OnAudio = in(drive, readCdCdb(12150, 1, 2, 0x10, 0), 2048);
    EXPECT_EQ(mode1OnAudio.code(), "05/64/00");
    EXPECT_EQ(mode1OnAudio.information(), 12150u);
    EXPECT_EQ(in(drive, readCdCdb(0, 1, 4, 0x10, 0), 2048).code(), "05/64/00") << "Form 1 on Mode 1";
    EXPECT_EQ(in(drive, readCdCdb(0, 1, 0, 0x16, 0), 2352).code(), "05/24/00") << "C2 field 3";
    EXPECT_EQ(in(drive, readCdCdb(0, 1, 0, 0x10, 3), 2352).code(), "05/24/00") << "sub-channel 3";
    EXPECT_EQ(in(drive, readCdCdb(0, 1, 7, 0x10, 0), 2352).code(), "05/24/00") << "sector type 7";
    // 21149 is the last LBA, so the second block, 21150, is the one reported.
    const Answer beyond = in(drive, readCdCdb(21149, 2, 0, 0x10, 0), 2 * 2352);
    EXPECT_EQ(beyond.code(), "05/21/00");
    EXPECT_EQ(beyond.information(), 21150u);
    EXPECT_EQ(in(drive, readCdCdb(0, 0, 0, 0x10, 0), 2352).transferred, 0u);
    VirtualDrive dvd;
    // A DVD answers READ CD with cannot read medium, incompatible format (05/30/02).
    EXPECT_EQ(in(dvd, readCdCdb(0, 1, 0, 0x10, 0), 2352).code(), "05/30/02");
}

// READ CD MSF (0xB9) takes the start MSF in bytes 3-5 and the end MSF in bytes 6-8, with the end
// excluded. From 00:02:00 to 00:02:02 covers LBA 0 and 1.
TEST(VirtualDriveReadCd, MsfForm) {
    VirtualDrive drive(profileConfig(Profile::CdRom));
    Bytes cdb = {0xB9, 0, 0, 0, 2, 0, 0, 2, 2, 0x10, 0, 0};
    const Answer two = in(drive, cdb, 2 * 2352);
    ASSERT_EQ(two.code(), "GOOD");
    EXPECT_EQ(slice(two, 0, 2048), patternBlock(0));
    EXPECT_EQ(slice(two, 2048, 2048), patternBlock(1));
    // The end becomes 00:02:00, the same as the start.
    cdb[8] = 0;
    EXPECT_EQ(in(drive, cdb, 2352).transferred, 0u) << "equal addresses move nothing";
    // The start becomes 00:03:00, after the end of 00:02:00.
    cdb[4] = 3;
    EXPECT_EQ(in(drive, cdb, 2352).code(), "05/24/00") << "start after end";
}

// Format 2 puts the data length 20 in bytes 2-3, MCVal in bit 7 of byte 8 and 13 ASCII digits from
// byte 9.
TEST(VirtualDriveSubChannel, MediaCatalogueNumberAndIsrc) {
    VirtualDrive drive(profileConfig(Profile::CdRom));
    const Answer mcn = in(drive, subChannelCdb(2), 32766);
    ASSERT_EQ(mcn.code(), "GOOD");
    EXPECT_EQ(mcn.be16(2), 20u);
    EXPECT_EQ(mcn.data[8], 0x80) << "MCVal";
    EXPECT_EQ(std::string(mcn.data.begin() + 9, mcn.data.begin() + 22), "1234567890128");
    // Format 3 returns track 2's ISRC, 12 characters from byte 9, with TCVal in bit 7 of byte 8.
    const Answer isrc = in(drive, subChannelCdb(3, 2), 32766);
    EXPECT_EQ(isrc.data[8], 0x80) << "TCVal";
    EXPECT_EQ(std::string(isrc.data.begin() + 9, isrc.data.begin() + 21), "USTLV2600002");
    EXPECT_EQ(in(drive, subChannelCdb(3, 1), 32766).data[8], 0x00) << "no ISRC on the data track";
    // Track 9 does not exist, and format 4 is refused.
    EXPECT_EQ(in(drive, subChannelCdb(3, 9), 32766).code(), "05/24/00");
    EXPECT_EQ(in(drive, subChannelCdb(4), 32766).code(), "05/24/00");
    VirtualDrive dvd;
    EXPECT_EQ(in(dvd, subChannelCdb(2), 32766).data[8], 0x00) << "no MCN on DVD";
}

// After SEEK, the current-position format reports the head without any play. The fields are audio
// status 0x15 (none), data length 12, ADR/control 0x10, track 2, absolute 12160, and relative
// 12160 − 12150 = 10.
TEST(VirtualDriveSubChannel, PositionFollowsTheHead) {
    VirtualDrive drive(profileConfig(Profile::CdRom));
    ASSERT_EQ(none(drive, cdb10(0x2B, 12160, 0)).code(), "GOOD");
    const Answer position = in(drive, subChannelCdb(1), 32766);
    EXPECT_EQ(position.data[1], 0x15) << "no audio status";
    EXPECT_EQ(position.be16(2), 12u);
    EXPECT_EQ(position.data[5], 0x10);
    EXPECT_EQ(position.data[6], 2);
    EXPECT_EQ(position.be32(8), 12160u);
    EXPECT_EQ(position.be32(12), 10u);
    // In MSF, 12160 + 150 = 12310 frames, which is 164 s plus 10 frames, or 0, 2, 44, 10.
    const Answer msf = in(drive, subChannelCdb(1, 0, true), 32766);
    EXPECT_EQ(slice(msf, 8, 4), (Bytes{0, 2, 44, 10}));
    // With the SubQ bit clear only the 4-byte header comes back.
    const Answer headerOnly = in(drive, {0x42, 0, 0x00, 1, 0, 0, 0, 0x7F, 0xFE, 0}, 32766);
    EXPECT_EQ(headerOnly.transferred, 4u) << "SubQ off";
}

// The drive reads time through the function given to setClock, and the test advances gNow by hand.
// A step of 1000 equals 75 frames below, so the units are milliseconds.
std::int64_t gNow = 0;
std::int64_t fakeNow() { return gNow; }

// Playing 150 frames from 12150 lasts 2000 ms. The statuses are 0x11 playing, 0x12 paused, 0x13
// completed and 0x15 none. The pause comes after 1000 ms, and paused time does not count, so the
// play is still going 999 ms after resume and has completed after 1009 ms.
TEST(VirtualDrivePlay, PlaysInTimeAndReportsCompletionOnce) {
    VirtualDrive drive(profileConfig(Profile::CdRom));
    drive.setClock(fakeNow);
    gNow = 1000;
    ASSERT_EQ(none(drive, cdb10(0x45, 12150, 150)).code(), "GOOD");
    EXPECT_EQ(in(drive, subChannelCdb(1), 32766).data[1], 0x11);
    gNow += 1000;
    const Answer halfway = in(drive, subChannelCdb(1), 32766);
    EXPECT_EQ(halfway.data[1], 0x11);
    EXPECT_EQ(halfway.be32(8), 12150u + 75) << "75 frames a second";
    ASSERT_EQ(none(drive, cdb10(0x4B, 0, 0)).code(), "GOOD");  // pause
    gNow += 5000;
    EXPECT_EQ(in(drive, subChannelCdb(1), 32766).data[1], 0x12);
    // PAUSE/RESUME (0x4B) resumes when bit 0 of byte 8 is set and pauses when it is clear.
    Bytes resume = cdb10(0x4B, 0, 0);
    resume[8] = 1;
    ASSERT_EQ(none(drive, resume).code(), "GOOD");
    gNow += 999;
    EXPECT_EQ(in(drive, subChannelCdb(1), 32766).data[1], 0x11);
    gNow += 10;
    EXPECT_EQ(in(drive, subChannelCdb(1), 32766).data[1], 0x13);
    EXPECT_EQ(in(drive, subChannelCdb(1), 32766).data[1], 0x15);
    EXPECT_EQ(none(drive, cdb10(0x4B, 0, 0)).code(), "05/2C/00") << "nothing to pause";
}

// Play on the data track is an illegal mode, and 21100 + 75 runs past the last LBA, 21149.
TEST(VirtualDrivePlay, Errors) {
    VirtualDrive drive(profileConfig(Profile::CdRom));
    EXPECT_EQ(none(drive, cdb10(0x45, 0, 75)).code(), "05/64/00");
    EXPECT_EQ(none(drive, cdb10(0x45, 21100, 75)).code(), "05/21/00");
    EXPECT_EQ(none(drive, cdb10(0x45, 0, 0)).code(), "GOOD") << "length 0 plays nothing";
    EXPECT_EQ(in(drive, subChannelCdb(1), 32766).data[1], 0x15);
    // PLAY AUDIO MSF (0x47) takes the start in bytes 3-5 and the end in bytes 6-8. The range
    // 02:44:00 to 02:45:00 is LBA 12150 to 12225, inside track 2.
    EXPECT_EQ(none(drive, {0x47, 0, 0, 0, 5, 0, 0, 4, 0, 0}).code(), "05/24/00") << "start after end";
    EXPECT_EQ(none(drive, {0x47, 0, 0, 2, 44, 0, 2, 45, 0, 0}).code(), "GOOD");
    EXPECT_EQ(in(drive, subChannelCdb(1), 32766).data[1], 0x11);
    // STOP PLAY/SCAN (0x4E) ends the play and sets the status back to none.
    EXPECT_EQ(none(drive, cdb10(0x4E, 0, 0)).code(), "GOOD");
    EXPECT_EQ(in(drive, subChannelCdb(1), 32766).data[1], 0x15);
    ASSERT_EQ(none(drive, cdb10(0x45, 12150, 75)).code(), "GOOD");
    // This READ CD targets the data track, away from the playing audio.
    ASSERT_EQ(in(drive, readCdCdb(0, 1, 0, 0x10, 0), 2352).code(), "GOOD");
    EXPECT_EQ(in(drive, subChannelCdb(1), 32766).data[1], 0x15) << "a read ends the play";
    VirtualDrive dvd;
    EXPECT_EQ(none(dvd, cdb10(0x45, 0, 75)).code(), "05/30/02");
}

// READ HEADER (0x44) returns the data mode in byte 0, 1 for the data track, and the LBA in bytes
// 4-7.
TEST(VirtualDriveReadHeader, DataModeOfTheBlock) {
    VirtualDrive drive(profileConfig(Profile::CdRom));
    const Answer data = in(drive, cdb10(0x44, 100, 8), 8);
    EXPECT_EQ(data.data[0], 1);
    EXPECT_EQ(data.be32(4), 100u);
    // LBA 13000 is in an audio track, so its mode is 0; 30000 lies past the last LBA, 21149.
    EXPECT_EQ(in(drive, cdb10(0x44, 13000, 8), 8).data[0], 0);
    EXPECT_EQ(in(drive, cdb10(0x44, 30000, 8), 8).code(), "05/21/00");
}

}  // namespace
}  // namespace vdrivetest
