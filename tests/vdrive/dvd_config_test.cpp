// Tests of the virtual drive's DVD structures, key exchange and GET CONFIGURATION.
#include "platform/vdrive/virtual_drive.h"

#include "drive_client.h"

#include <gtest/gtest.h>

namespace vdrivetest {
namespace {

using platform::vdrive::Profile;
using platform::vdrive::VirtualDrive;

// Builds READ DVD STRUCTURE (0xAD). The layer goes in byte 6 and the format in byte 7. The
// allocation length is 0xFFFE (65534) in bytes 8-9, which matches the host buffer, so no answer
// can overrun it. The AGID goes in the top two bits of byte 10.
Answer structure(VirtualDrive& drive, std::uint8_t format, std::uint8_t layer = 0, std::uint8_t agid = 0) {
    Bytes cdb = cdb12(0xAD);
    cdb[6] = layer;
    cdb[7] = format;
    cdb[8] = 0xFF;
    cdb[9] = 0xFE;
    cdb[10] = std::uint8_t(agid << 6);
    return in(drive, cdb, 65534);
}

Answer configuration(VirtualDrive& drive, int rt, std::uint16_t start = 0) {
    // Builds GET CONFIGURATION (0x46). RT goes in byte 1, the starting feature in bytes 2-3, and
    // an allocation length of 0x1000 (4096) in bytes 7-8, matching the buffer.
    return in(drive, {0x46, std::uint8_t(rt), std::uint8_t(start >> 8), std::uint8_t(start), 0, 0, 0, 0x10, 0x00, 0}, 4096);
}

Answer reportKey(VirtualDrive& drive, std::uint8_t format, std::uint8_t agid = 0) {
    Bytes cdb = cdb12(0xA4);
    cdb[9] = 8;
    // The AGID sits in the top two bits and the key format in the low six. For example, AGID 1
    // with format 0x3F gives 0x7F.
    cdb[10] = std::uint8_t((agid << 6) | format);
    return in(drive, cdb, 8);
}

struct StructureCase {
    std::uint8_t format;
    // The length at bytes 0-1 does not count those two bytes, which is why the transfer is checked
    // as dataLength + 2.
    std::uint32_t dataLength;  // bytes 0-1 of the answer
};

class DvdStructures : public ::testing::TestWithParam<StructureCase> {};
void PrintTo(const StructureCase& c, std::ostream* os) { *os << "format " << int(c.format); }

TEST_P(DvdStructures, LengthsOfEachFormat) {
    VirtualDrive drive;
    const Answer answer = structure(drive, GetParam().format);
    ASSERT_EQ(answer.code(), "GOOD");
    EXPECT_EQ(answer.be16(0), GetParam().dataLength);
    EXPECT_EQ(answer.transferred, GetParam().dataLength + 2);
}

// Test names use the format in decimal, so format 0x0A becomes "format10".
INSTANTIATE_TEST_SUITE_P(Formats, DvdStructures,
                         ::testing::Values(StructureCase{0x00, 2050}, StructureCase{0x01, 6}, StructureCase{0x04, 2050},
                                           StructureCase{0x05, 6},
                                           StructureCase{0x08, 2050}, StructureCase{0x09, 6}, StructureCase{0x0A, 14},
                                           StructureCase{0x0B, 6}, StructureCase{0x0F, 18}, StructureCase{0x10, 2050},
                                           StructureCase{0x30, 6}, StructureCase{0xC0, 6}),
                         [](const auto& info) { return "format" + std::to_string(info.param.format); });

TEST(VirtualDriveDvdStructure, PhysicalFormatDescribesTheDisc) {
    VirtualDrive drive;
    const Answer physical = structure(drive, 0x00);
    // The book type is the high nibble of byte 4, and the layer count sits in bits 5-6 of byte 6.
    EXPECT_EQ(physical.data[4] >> 4, 1) << "DVD-RAM book";
    EXPECT_EQ(physical.data[6] & 0x60, 0) << "one layer";
    EXPECT_EQ(physical.be32(8), 0x031000u);
}

TEST(VirtualDriveDvdStructure, Errors) {
    VirtualDrive drive;
    EXPECT_EQ(structure(drive, 0x00, 1).code(), "05/24/00") << "layer 1 of a single-layer disc";
    EXPECT_EQ(structure(drive, 0x03).code(), "05/24/00") << "no BCA";
    EXPECT_EQ(structure(drive, 0x0C).code(), "05/24/00");
    EXPECT_EQ(structure(drive, 0x02).code(), "05/6F/02") << "no key exchange";
    VirtualDrive cd(profileConfig(Profile::CdRom));
    // A CD medium refuses DVD structures with a different sense than a missing medium does.
    EXPECT_EQ(structure(cd, 0x00).code(), "05/30/02");
    VirtualDrive empty(profileConfig(Profile::None));
    EXPECT_EQ(structure(empty, 0x00).code(), "02/3A/01");
    const Answer list = structure(empty, 0xFF);
    EXPECT_EQ(list.code(), "GOOD") << "the structure list needs no medium";
    // After the 4-byte header the list is made of 4-byte entries, and the length counts two header
    // bytes. So the length minus 2 must be a multiple of 4.
    EXPECT_EQ((list.be16(0) - 2) % 4, 0u);
}

TEST(VirtualDriveDvdStructure, KeyExchangeOpensTheProtectedStructures) {
    VirtualDrive drive;
    const Answer grant = reportKey(drive, 0x00);
    ASSERT_EQ(grant.code(), "GOOD");
    // The granted AGID comes back in the top two bits of byte 7.
    const std::uint8_t agid = grant.data[7] >> 6;
    EXPECT_EQ(reportKey(drive, 0x00).code(), "05/6F/00") << "one AGID at a time";
    EXPECT_EQ(structure(drive, 0x02, 0, agid).code(), "GOOD");
    EXPECT_EQ(structure(drive, 0x07, 0, std::uint8_t(agid + 1)).code(), "05/6F/02") << "another AGID";
    EXPECT_EQ(reportKey(drive, 0x04, agid).code(), "05/6F/01") << "no title key on this disc";
    // Key format 0x3F invalidates the AGID. After that, the structure that was readable with it is
    // refused again.
    ASSERT_EQ(reportKey(drive, 0x3F, agid).code(), "GOOD");
    EXPECT_EQ(structure(drive, 0x02, 0, agid).code(), "05/6F/02") << "invalidated";
    // Key format 0x08 reports the region state, with byte 4 checked here.
    EXPECT_EQ(reportKey(drive, 0x08).data[4], 0x25) << "region state";
}

struct ProfileCase {
    const char* name;
    Profile profile;
    std::uint16_t current;
    bool cdReadCurrent, randomWritableCurrent, taoCurrent;
};

class Configuration : public ::testing::TestWithParam<ProfileCase> {};
void PrintTo(const ProfileCase& c, std::ostream* os) { *os << c.name; }

// Finds a feature descriptor in a GET CONFIGURATION answer: its offset, or 0.
std::size_t findFeature(const Answer& answer, std::uint16_t code) {
    // The data length at bytes 0-3 excludes itself, so the answer ends at 4 plus that value.
    // Descriptors start after the 8-byte header, and each one spans 4 bytes plus the additional
    // length at its byte 3. Offset 0 can never be a descriptor, so it serves as "not found".
    const std::size_t end = 4 + answer.be32(0);
    for (std::size_t at = 8; at + 4 <= end; at += 4 + answer.data[at + 3]) {
        if (answer.be16(at) == code) return at;
    }
    return 0;
}

TEST_P(Configuration, CurrentProfileAndFeatures) {
    const ProfileCase& c = GetParam();
    VirtualDrive drive(profileConfig(c.profile));
    const Answer all = configuration(drive, 0);
    ASSERT_EQ(all.code(), "GOOD");
    EXPECT_EQ(all.transferred, 4 + all.be32(0));
    // The current profile sits in header bytes 6-7.
    EXPECT_EQ(all.be16(6), c.current);
    const std::size_t profiles = findFeature(all, 0x0000);
    ASSERT_NE(findFeature(all, 0x0001), 0u);
    // With no medium the current profile is 0, and no descriptor can mark it, so the check starts
    // out passed.
    bool listed = c.current == 0;
    for (std::size_t at = profiles + 4; at < profiles + 4 + all.data[profiles + 3]; at += 4) {
        // Profile descriptors are 4 bytes each: the profile number in bytes 0-1 and the CurrentP
        // flag in bit 0 of byte 2.
        if (all.be16(at) == c.current) listed = (all.data[at + 2] & 1) == 1;
    }
    EXPECT_TRUE(listed) << "the current profile is marked in the profile list";
    // Each feature descriptor holds its Current flag in bit 0 of byte 2.
    EXPECT_EQ(all.data[findFeature(all, 0x001E) + 2] & 1, c.cdReadCurrent ? 1 : 0);
    EXPECT_EQ(all.data[findFeature(all, 0x0020) + 2] & 1, c.randomWritableCurrent ? 1 : 0);
    EXPECT_EQ(all.data[findFeature(all, 0x002D) + 2] & 1, c.taoCurrent ? 1 : 0);
    const Answer current = configuration(drive, 1);
    // With RT 1 a feature that is not current is left out, so presence alone must match the flag.
    EXPECT_EQ(findFeature(current, 0x001E) != 0, c.cdReadCurrent) << "RT 1 lists current features only";
}

INSTANTIATE_TEST_SUITE_P(Media, Configuration,
                         ::testing::Values(ProfileCase{"none", Profile::None, 0x0000, false, false, false},
                                           ProfileCase{"cdrom", Profile::CdRom, 0x0008, true, false, false},
                                           ProfileCase{"cdr", Profile::CdR, 0x0009, true, false, true},
                                           ProfileCase{"cdrw", Profile::CdRw, 0x000A, true, false, true},
                                           ProfileCase{"dvdram", Profile::DvdRam, 0x0012, false, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(VirtualDriveConfiguration, RequestTypes) {
    VirtualDrive drive;
    // RT 2 returns only the one feature named by the starting number, here 0x001F.
    const Answer one = configuration(drive, 2, 0x001F);
    ASSERT_EQ(one.code(), "GOOD");
    // The data length covers the 4 remaining header bytes, the 4-byte descriptor header and its
    // additional length at byte 11, which is byte 3 of the descriptor at offset 8.
    EXPECT_EQ(one.be32(0), 4u + 4 + one.data[11]);
    EXPECT_EQ(one.be16(8), 0x001Fu);
    EXPECT_EQ(configuration(drive, 2, 0x0004).be32(0), 4u) << "an absent feature: header only";
    // With RT 0 and a starting number, the first descriptor at offset 8 is the starting feature
    // itself.
    const Answer from = configuration(drive, 0, 0x0100);
    EXPECT_EQ(from.be16(8), 0x0100u);
    EXPECT_EQ(configuration(drive, 3).code(), "05/24/00");
    VirtualDrive blank(profileConfig(Profile::CdR));
    const Answer nothingToRead = configuration(blank, 2, 0x0010);
    // The one descriptor sits at offset 8, and its Current flag is in byte 10.
    EXPECT_EQ(nothingToRead.data[8 + 2] & 1, 0) << "random readable is not current on a blank disc";
    VirtualDrive disk(profileConfig(Profile::Disk));
    // The disk profile refuses GET CONFIGURATION outright with 05/20/00.
    EXPECT_EQ(configuration(disk, 0).code(), "05/20/00");
}

}  // namespace
}  // namespace vdrivetest
