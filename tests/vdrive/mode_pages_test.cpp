// Tests of the virtual drive's mode pages: MODE SENSE page controls and MODE SELECT checks.
#include "platform/vdrive/virtual_drive.h"

#include "drive_client.h"

#include <gtest/gtest.h>

namespace vdrivetest {
namespace {

using platform::vdrive::Profile;
using platform::vdrive::VirtualDrive;

Answer modeSense(VirtualDrive& drive, std::uint8_t page, int control = 0, std::uint8_t byte1 = 0) {
    // MODE SENSE(10) (0x5A): the page control goes in the top two bits of byte 2 and the page code
    // in the low six. The allocation length is 0xFFFF, and byte1 can carry DBD (0x08).
    return in(drive, {0x5A, byte1, std::uint8_t((control << 6) | page), 0, 0, 0, 0, 0xFF, 0xFF, 0}, 65536);
}

Answer modeSelect(VirtualDrive& drive, const Bytes& list, bool save = false) {
    const auto n = std::uint16_t(list.size());
    // MODE SELECT(10) (0x55): byte 1 value 0x10 sets PF, and 0x11 adds SP. The list length goes in
    // bytes 7-8.
    return out(drive, {0x55, std::uint8_t(save ? 0x11 : 0x10), 0, 0, 0, 0, 0, std::uint8_t(n >> 8), std::uint8_t(n), 0}, list);
}

// The parameter list of one page as MODE SENSE returned it, ready to send back.
Bytes listOf(const Answer& sense) {
    Bytes list(sense.data.begin(), sense.data.begin() + sense.transferred);
    // Bytes 0-1 carry MODE SENSE's mode data length; they are zeroed before the list goes back
    // through MODE SELECT.
    list[0] = list[1] = 0;
    return list;
}

TEST(VirtualDriveModeSense, AllPagesInOrderAfterAnEightByteHeader) {
    VirtualDrive drive;
    const Answer all = modeSense(drive, 0x3F);
    ASSERT_EQ(all.code(), "GOOD");
    // The mode data length excludes its own two bytes.
    EXPECT_EQ(all.transferred, all.be16(0) + 2u);
    EXPECT_EQ(all.be16(6), 0u) << "no block descriptors";
    std::vector<int> codes;
    // Each page starts with its code in the low six bits of byte 0 and its length at byte 1, so
    // the next page is 2 + length further on.
    for (std::size_t at = 8; at < all.transferred; at += 2 + all.data[at + 1]) codes.push_back(all.data[at] & 0x3F);
    EXPECT_EQ(codes, (std::vector<int>{0x01, 0x05, 0x0D, 0x0E, 0x1A, 0x1D, 0x2A}));
    const Answer capabilities = modeSense(drive, 0x2A);
    EXPECT_EQ(capabilities.data[8], 0x2A);
    EXPECT_EQ(capabilities.transferred, 8u + 2 + capabilities.data[9]);
    // Byte 9 is the page length of page 05, checked as 0x32.
    EXPECT_EQ(modeSense(drive, 0x05).data[9], 0x32);
}

TEST(VirtualDriveModeSense, PageControlsAndErrors) {
    VirtualDrive drive;
    const Answer changeable = modeSense(drive, 0x05, 1);
    // Page control 1 returns the mask of changeable bits, here at byte 2 of the page.
    EXPECT_EQ(changeable.data[8 + 2], 0x5F) << "write type, test write and BUFE change";
    EXPECT_EQ(modeSense(drive, 0x2A, 1).data[8 + 2], 0x00) << "capabilities never change";
    // Page control 2 returns the defaults; byte 4 of page 05 is the data block type.
    EXPECT_EQ(modeSense(drive, 0x05, 2).data[8 + 4], 0x08) << "default Mode 1 blocks";
    EXPECT_EQ(modeSense(drive, 0x05, 3).code(), "05/39/00") << "the recorder saves no pages";
    EXPECT_EQ(modeSense(drive, 0x07).code(), "05/24/00");
    // A non-zero subpage in byte 3 is refused.
    EXPECT_EQ(in(drive, {0x5A, 0, 0x05, 0x01, 0, 0, 0, 0xFF, 0xFF, 0}, 65536).code(), "05/24/00") << "subpage";
    VirtualDrive empty(profileConfig(Profile::None));
    EXPECT_EQ(modeSense(empty, 0x3F).code(), "GOOD") << "no medium needed";
}

TEST(VirtualDriveModeSense, DiskPagesAndBlockDescriptor) {
    VirtualDrive disk(profileConfig(Profile::Disk));
    const Answer all = modeSense(disk, 0x3F);
    ASSERT_EQ(all.code(), "GOOD");
    // The disk returns one 8-byte block descriptor at bytes 8-15. The block length is in its bytes
    // 5-7, which be32(12) reads along with the zero byte 12.
    EXPECT_EQ(all.be16(6), 8u);
    EXPECT_EQ(all.be32(12), 512u) << "block length in the descriptor";
    // The first page starts at byte 16; 0x81 is the PS bit plus page 01.
    EXPECT_EQ(all.data[16], 0x81) << "savable page 01";
    EXPECT_EQ(modeSense(disk, 0x08, 0, 0x08).be16(6), 0u) << "DBD";
    EXPECT_EQ(modeSense(disk, 0x2A).code(), "05/24/00");
    // Unlike the recorder, the disk answers page control 3.
    EXPECT_EQ(modeSense(disk, 0x08, 3).code(), "GOOD");
}

TEST(VirtualDriveModeSelect, AppliesChangeableFieldsAndRefusesOthers) {
    VirtualDrive drive;
    Bytes list = listOf(modeSense(drive, 0x05));
    list[8 + 2] = 0x12;  // SAO, test write
    ASSERT_EQ(modeSelect(drive, list).code(), "GOOD");
    EXPECT_EQ(modeSense(drive, 0x05).data[8 + 2], 0x12);
    // A MODE SELECT changes only the current values, not those of page control 2.
    EXPECT_EQ(modeSense(drive, 0x05, 2).data[8 + 2], 0x01) << "defaults stay";

    struct Case {
        const char* what;
        std::size_t at;
        std::uint8_t value;
        const char* code;
    };
    // Each case changes one byte of the list just accepted and expects it refused.
    for (const Case& c : {Case{"non-changeable bit", 8 + 2, 0x92, "05/26/00"},
                          Case{"write type 5", 8 + 2, 0x05, "05/26/02"},
                          Case{"raw writing", 8 + 2, 0x03, "05/26/02"},
                          Case{"data block type 4", 8 + 4, 0x04, "05/26/02"},
                          Case{"page length", 8 + 1, 0x30, "05/26/00"},
                          Case{"unknown page", 8 + 0, 0x07, "05/26/00"},
                          Case{"block descriptors", 7, 0x08, "05/26/00"}}) {
        Bytes changed = list;
        changed[c.at] = c.value;
        EXPECT_EQ(modeSelect(drive, changed).code(), c.code) << c.what;
    }
    // None of the refused lists altered the current values.
    EXPECT_EQ(modeSense(drive, 0x05).data[8 + 2], 0x12) << "a refused list changes nothing";
    EXPECT_EQ(modeSelect(drive, listOf(modeSense(drive, 0x2A))).code(), "05/26/00")
        << "the capabilities page is not selected, even unchanged";
}

TEST(VirtualDriveModeSelect, ListLengthsAndFlags) {
    VirtualDrive drive;
    const Bytes list = listOf(modeSense(drive, 0x0E));
    // Twelve bytes are the 8-byte header plus only 4 bytes of the page.
    EXPECT_EQ(modeSelect(drive, Bytes(list.begin(), list.begin() + 12)).code(), "05/1A/00") << "page cut short";
    EXPECT_EQ(modeSelect(drive, Bytes(6, 0)).code(), "05/1A/00") << "shorter than the header";
    EXPECT_EQ(modeSelect(drive, list, true).code(), "05/39/00") << "no saving";
    // With PF clear in byte 1 the CDB itself is refused.
    EXPECT_EQ(out(drive, {0x55, 0x00, 0, 0, 0, 0, 0, 0, 24, 0}, list).code(), "05/24/00") << "PF clear";
    EXPECT_EQ(none(drive, {0x55, 0x10, 0, 0, 0, 0, 0, 0, 0, 0}).code(), "GOOD") << "an empty list";
    Bytes padded = list;
    padded.resize(300, 0);
    // The CDB asks for 24 bytes, so only 24 of the 300 sent are taken.
    EXPECT_EQ(out(drive, {0x55, 0x10, 0, 0, 0, 0, 0, 0, 24, 0}, padded).transferred, 24u) << "takes what the CDB says";
    // The CDB asks for 0x012C (300) bytes but the host supplies fewer, which fails the transport.
    EXPECT_EQ(out(drive, {0x55, 0x10, 0, 0, 0, 0, 0, 0x01, 0x2C, 0}, list).code(), "TRANSPORT") << "host sent too little";
}

TEST(VirtualDriveModeSelect, DiskSavesPages) {
    VirtualDrive disk(profileConfig(Profile::Disk));
    Bytes list = listOf(modeSense(disk, 0x08));
    // The caching page starts at 16, after the 8-byte header and 8-byte descriptor; byte 2 of the
    // page holds the write cache setting.
    list[16 + 2] = 0x00;  // write cache off
    ASSERT_EQ(modeSelect(disk, list, true).code(), "GOOD");
    // SP saved the value, so page control 3 reads it back.
    EXPECT_EQ(modeSense(disk, 0x08, 3).data[16 + 2], 0x00);
    list[12 + 3] = 0x00;  // a block length of 2048 in the descriptor
    // Bytes 14-15 of the list are the block descriptor's block length, set here to 0x0800 (2048),
    // which the disk refuses.
    list[12 + 2] = 0x08;
    EXPECT_EQ(modeSelect(disk, list).code(), "05/26/02");
}

}  // namespace
}  // namespace vdrivetest
