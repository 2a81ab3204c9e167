// Tests of the virtual drive as a reader, of its CDB field checks and of what it reports of DVD-RAM and CD media.
#include "platform/vdrive/virtual_drive.h"

#include "drive_client.h"

#include <gtest/gtest.h>

namespace vdrivetest {
namespace {

using platform::vdrive::Config;
using platform::vdrive::Profile;
using platform::vdrive::VirtualDrive;

// Starts from the profile's usual settings and turns on only reader mode, so each reader test
// differs from a recorder of the same medium in that one flag.
Config readerConfig(Profile profile) {
    Config config = profileConfig(profile);
    config.reader = true;
    return config;
}

// GET CONFIGURATION with byte 1 zero, asking for every feature; the allocation of 0x1000 in bytes
// 7-8 equals the 4096-byte host buffer, so the answer can never be longer than the buffer.
Answer configuration(VirtualDrive& drive) {
    return in(drive, {0x46, 0, 0, 0, 0, 0, 0, 0x10, 0x00, 0}, 4096);
}

// A feature descriptor's offset in a GET CONFIGURATION answer, or 0.
std::size_t findFeature(const Answer& answer, std::uint16_t code) {
    // The first four bytes count the bytes after themselves, so end is one past the last valid
    // byte. Descriptors start after the 8-byte header, and each one takes 4 bytes plus the
    // additional length in its byte 3. With be32(0) of 20, end is 24, and a first descriptor of
    // length 4 puts the next one at 16. No descriptor can sit at 0, so 0 serves as "not found".
    const std::size_t end = 4 + answer.be32(0);
    for (std::size_t at = 8; at + 4 <= end; at += 4 + answer.data[at + 3]) {
        if (answer.be16(at) == code) return at;
    }
    return 0;
}

// Byte 1 sets DBD, and callers read page fields at 8 plus their page offset, just past the MODE
// SENSE(10) header; the allocation of 0xFFFF fits the 64 KiB buffer.
Answer modeSense(VirtualDrive& drive, std::uint8_t page) {
    return in(drive, {0x5A, 0x08, page, 0, 0, 0, 0, 0xFF, 0xFF, 0}, 65536);
}

// Bit 1 of byte 1 is MSF, and the TOC format goes in byte 2.
Answer readToc(VirtualDrive& drive, std::uint8_t format, bool msf) {
    return in(drive, {0x43, std::uint8_t(msf ? 2 : 0), format, 0, 0, 0, 0, 0xFF, 0xFE, 0}, 32766);
}

TEST(VirtualDriveReader, LacksRecordingAndDriveBufferCommands) {
    VirtualDrive reader(readerConfig(Profile::CdR));
    // Each opcode here writes, flushes, uses the drive buffer, reserves, closes or blanks. A
    // reader must reject every one of them as an invalid operation code, 05/20/00, not as a field
    // error.
    const Bytes refused[] = {
        cdb10(0x2A, 0, 1), cdb10(0x35, 0, 0), cdb10(0x3B, 0, 0), cdb10(0x3C, 0, 0), cdb10(0x53, 0, 0),
        cdb10(0x5B, 0, 0), cdb10(0x5C, 0, 0), cdb12(0xA1),
    };
    for (const Bytes& cdb : refused) EXPECT_EQ(none(reader, cdb).code(), "05/20/00") << "opcode " << int(cdb[0]);
    // MODE SENSE and READ TOC do exist on a reader, so asking for a page or format it lacks is an
    // invalid field, 05/24/00.
    EXPECT_EQ(modeSense(reader, 0x05).code(), "05/24/00") << "no write parameters page";
    EXPECT_EQ(readToc(reader, 4, true).code(), "05/24/00") << "no ATIP";
    // Product identification starts at byte 16; its ninth character is the R of the reader's
    // product name.
    EXPECT_EQ(in(reader, cdb6(0x12, 0, 36), 36).data[16 + 8], 'R') << "VIRTUAL READER";

    const Answer capabilities = modeSense(reader, 0x2A);
    ASSERT_EQ(capabilities.code(), "GOOD");
    // Offsets below are within the capabilities page, past the 8-byte header.
    EXPECT_EQ(capabilities.data[8 + 3], 0x00) << "writes no medium";
    EXPECT_EQ(capabilities.data[8 + 4] & 0x80, 0) << "no buffer underrun protection";
    EXPECT_EQ(capabilities.be16(8 + 20), 0u) << "no write speed";
    EXPECT_EQ(capabilities.be16(8 + 30), 0u) << "no write speed descriptors";

    const Answer features = configuration(reader);
    // The current profile sits in header bytes 6-7, and a CD-R medium still reports 0x0008. The
    // first descriptor is the profile list, whose additional length in byte 3 grows by 4 per
    // profile, so 8 means two profiles.
    EXPECT_EQ(features.be16(6), 0x0008u) << "every CD is a CD-ROM to a reader";
    EXPECT_EQ(features.data[8 + 3], 8) << "two profiles: DVD-ROM and CD-ROM";
    for (std::uint16_t code : {0x0020, 0x0021, 0x0023, 0x0024, 0x002D, 0x002E}) {
        // None of these feature codes may appear in a reader's list; findFeature returns 0 for an
        // absent one.
        EXPECT_EQ(findFeature(features, code), 0u) << "feature " << code;
    }
}

TEST(VirtualDriveReader, ReadsAndPlaysAsARecorderDoes) {
    VirtualDrive reader(readerConfig(Profile::CdRom));
    // A read of LBA 16 must match the medium's generated pattern for that block, and a 75-block
    // PLAY AUDIO(10) runs as it would on a recorder.
    EXPECT_EQ(in(reader, cdb10(0x28, 16, 1), 2048).data, patternBlock(16));
    EXPECT_EQ(none(reader, cdb10(0x45, 12150, 75)).code(), "GOOD");
    // The TOC length excludes its own two bytes: two bytes of first and last track follow, then 8
    // bytes per descriptor, so three tracks and the lead-out give 2 + 32 = 34.
    EXPECT_EQ(readToc(reader, 0, false).be16(0), 2u + 4 * 8) << "three tracks and the lead-out";
    VirtualDrive dvd(readerConfig(Profile::DvdRam));
    // A DVD-RAM in a reader reports the DVD-ROM profile 0x0010 and takes no WRITE(10).
    EXPECT_EQ(configuration(dvd).be16(6), 0x0010u);
    EXPECT_EQ(out(dvd, cdb10(0x2A, 0, 1), Bytes(2048, 0)).code(), "05/20/00");
}

// A CDB that is valid except for a single bit or byte, together with the index of that byte, which
// the sense must point at.
struct FieldCase {
    const char* what;
    Bytes cdb;
    int field;  // the CDB byte the sense points at
};

TEST(VirtualDriveCdbChecks, ReservedBitsAndNacaAreInvalidFields) {
    // Bit 3 of BLANK's byte 1, bit 3 of READ CD's sub-channel byte 10 and the link bit in the
    // control byte of a 12-byte CDB each make an otherwise valid CDB invalid.
    Bytes blank = cdb12(0xA1);
    blank[1] = 0x08;
    Bytes readCd = cdb12(0xBE);
    readCd[10] = 0x08;
    Bytes controlLink12 = cdb12(0xAD);
    controlLink12[11] = 0x01;
    const FieldCase cases[] = {
        {"NACA in a 6-byte CDB", {0x00, 0, 0, 0, 0, 0x04}, 5},
        {"TEST UNIT READY reserved byte", {0x00, 0, 0, 1, 0, 0}, 3},
        {"READ DISC INFORMATION reserved bit", {0x51, 0x08, 0, 0, 0, 0, 0, 0, 34, 0}, 1},
        {"link in a 10-byte CDB", {0x43, 0, 0, 0, 0, 0, 0, 0, 12, 0x01}, 9},
        {"link in a 12-byte CDB", controlLink12, 11},
        {"READ TOC format high bits", {0x43, 0, 0x10, 0, 0, 0, 0, 0, 12, 0}, 2},
        {"GET CONFIGURATION reserved byte", {0x46, 0, 0, 0, 1, 0, 0, 0, 8, 0}, 4},
        {"MODE SENSE reserved bit", {0x5A, 0x01, 0x3F, 0, 0, 0, 0, 0, 8, 0}, 1},
        {"BLANK reserved bit", blank, 1},
        {"READ CD sub-channel high bit", readCd, 10},
    };
    for (const FieldCase& c : cases) {
        // A new drive for each case keeps the state left by one case out of the next.
        VirtualDrive drive(profileConfig(Profile::CdRw));
        const Answer answer = in(drive, c.cdb, 64);
        ASSERT_EQ(answer.code(), "05/24/00") << c.what;
        // 0xC0 sets SKSV and C/D, which marks a field in the CDB. The field pointer is bytes
        // 16-17; for these short CDBs its high byte is 0, so byte 17 alone names the byte.
        EXPECT_EQ(answer.sense[15], 0xC0) << c.what;
        EXPECT_EQ(answer.sense[17], c.field) << c.what;
    }
    VirtualDrive drive(profileConfig(Profile::CdRom));
    // Bits 6-7 of the control byte are vendor-specific, so 0x40 in byte 9 must still give GOOD.
    EXPECT_EQ(in(drive, {0x43, 0, 0, 0, 0, 0, 0, 0, 12, 0x40}, 12).code(), "GOOD") << "the vendor bits are free";
}

TEST(VirtualDriveDvdRam, PhysicalFormatEndsAtTheLastDataSector) {
    VirtualDrive drive;
    // READ DVD STRUCTURE with format 0, the physical format, and an allocation of 0xFFFE.
    Bytes cdb = cdb12(0xAD);
    cdb[8] = 0xFF;
    cdb[9] = 0xFE;
    const Answer physical = in(drive, cdb, 65534);
    ASSERT_EQ(physical.code(), "GOOD");
    // The descriptor begins at byte 4, so be32(8) and be32(12) hold the first and last data
    // sector. The range they span must equal the capacity that READ CAPACITY reports.
    EXPECT_EQ(physical.be32(12) - physical.be32(8) + 1, 2295104u) << "as many sectors as READ CAPACITY counts";
    // READ CAPACITY returns the last LBA, hence the +1.
    EXPECT_EQ(in(drive, cdb10(0x25, 0, 0), 8).be32(0) + 1, 2295104u);
}

TEST(VirtualDriveDvdRam, TocInMsfStaysAtTheLastAddress) {
    VirtualDrive drive;
    const Answer toc = readToc(drive, 0, true);
    ASSERT_EQ(toc.code(), "GOOD");
    // Track 1's descriptor starts at byte 4 and its address at byte 8; LBA 0 plus the 150-frame
    // offset is 00:02:00.
    EXPECT_EQ(toc.be32(4 + 4), 0x00000200u) << "track 1 at 00:02:00";
    // 0xAA is the lead-out's track number.
    EXPECT_EQ(toc.data[12 + 2], 0xAA);
    // The lead-out at LBA 2295104 is 2295254 frames with the offset, which is 510 minutes. That is
    // more than one byte of minutes can hold, so the MSF address stops at FF:3B:4A, that is
    // 255:59:74.
    EXPECT_EQ(toc.be32(12 + 4), 0x00FF3B4Au) << "a lead-out past 255 minutes";
}

TEST(VirtualDriveConfiguration, FeaturesFollowTheMedium) {
    struct Case {
        Profile profile;
        std::uint16_t code;
        bool present, current;
    };
    const Case cases[] = {
        {Profile::DvdRam, 0x0023, true, true},  {Profile::DvdRam, 0x0024, true, true},
        {Profile::DvdRam, 0x0103, true, false}, {Profile::CdRom, 0x0103, true, true},
        {Profile::CdRom, 0x0023, true, false},  {Profile::CdRom, 0x0024, true, false},
    };
    for (const Case& c : cases) {
        VirtualDrive drive(profileConfig(c.profile));
        const Answer features = configuration(drive);
        // ASSERT is used rather than EXPECT because an absent feature gives 0, and the next line
        // would then read header byte 2 instead of a descriptor.
        const std::size_t at = findFeature(features, c.code);
        ASSERT_EQ(at != 0, c.present) << profileName(c.profile) << " feature " << c.code;
        // Bit 0 of a descriptor's byte 2 is its Current bit. On DVD-RAM, 0x0023 and 0x0024 are
        // current while 0x0103 is only listed; on CD-ROM it is the other way round.
        EXPECT_EQ((features.data[at + 2] & 1) == 1, c.current) << profileName(c.profile) << " feature " << c.code;
    }
    VirtualDrive cd(profileConfig(Profile::CdRom));
    const Answer features = configuration(cd);
    // Byte 4 bit 0 of feature 0x001E claims CD-Text. A format 5 length of 2 means no descriptors
    // follow the header, which matches the absent claim.
    EXPECT_EQ(features.data[findFeature(features, 0x001E) + 4] & 0x01, 0) << "no CD-TEXT claim";
    EXPECT_EQ(readToc(cd, 5, false).be16(0), 2u) << "and READ TOC format 5 holds none";
}

}  // namespace
}  // namespace vdrivetest
