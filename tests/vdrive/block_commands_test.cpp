// Tests of the virtual drive's block commands: capacity, read, write, verify, seek, cache and formatting.
#include "platform/vdrive/virtual_drive.h"

#include "drive_client.h"

#include <gtest/gtest.h>

namespace vdrivetest {
namespace {

using platform::vdrive::Config;
using platform::vdrive::Profile;
using platform::vdrive::VirtualDrive;

// One READ CAPACITY expectation per medium; lastLba is the address of the final block, so the
// block count is one more, e.g. 262143 for the disk means 262144 blocks of 512 bytes.
struct CapacityCase {
    const char* name;
    Profile profile;
    std::uint32_t lastLba, blockLength;
};

class Capacity : public ::testing::TestWithParam<CapacityCase> {};
// gtest finds this overload through argument-dependent lookup and prints the case by its name in
// failure messages instead of dumping the struct's bytes.
void PrintTo(const CapacityCase& c, std::ostream* os) { *os << c.name; }

// READ CAPACITY (0x25) answers with 8 bytes: the last LBA big-endian at offset 0 and the block
// length at offset 4.
TEST_P(Capacity, ReadCapacityGivesTheLastLbaAndBlockLength) {
    VirtualDrive drive(profileConfig(GetParam().profile));
    const Answer answer = in(drive, cdb10(0x25, 0, 0), 8);
    ASSERT_EQ(answer.code(), "GOOD");
    EXPECT_EQ(answer.transferred, 8u);
    EXPECT_EQ(answer.be32(0), GetParam().lastLba);
    EXPECT_EQ(answer.be32(4), GetParam().blockLength);
}

// The lambda turns each case's name into the test suffix, so a failing medium shows up as
// Media/Capacity.dvdram and the like.
INSTANTIATE_TEST_SUITE_P(Media, Capacity,
                         ::testing::Values(CapacityCase{"dvdram", Profile::DvdRam, 2295103, 2048},
                                           CapacityCase{"disk", Profile::Disk, 262143, 512},
                                           CapacityCase{"cdrom", Profile::CdRom, 21149, 2048},
                                           CapacityCase{"cdr", Profile::CdR, 0, 2048},
                                           CapacityCase{"cdrw", Profile::CdRw, 29999, 2048}),
                         [](const auto& info) { return std::string(info.param.name); });

// A block that was never written reads as patternBlock of its own LBA, so reading two blocks from
// 0x12345 gives two different 2048-byte patterns, the second one for 0x12346.
TEST(VirtualDriveRead, NeverWrittenBlocksHoldTheirLbaPattern) {
    VirtualDrive drive;
    const Answer answer = in(drive, cdb10(0x28, 0x12345, 2), 4096);
    ASSERT_EQ(answer.code(), "GOOD");
    EXPECT_EQ(answer.transferred, 4096u);
    EXPECT_EQ(Bytes(answer.data.begin(), answer.data.begin() + 2048), patternBlock(0x12345));
    EXPECT_EQ(Bytes(answer.data.begin() + 2048, answer.data.end()), patternBlock(0x12346));
}

// The host length is checked against what the CDB asks for. Four blocks need 8192 bytes, so a
// 3000-byte buffer is a transport failure, while an 8192-byte buffer for one block moves only 2048
// bytes.
TEST(VirtualDriveRead, TransferStopsAtTheCdbLengthAndOverrunsAShorterHostLength) {
    VirtualDrive drive;
    EXPECT_EQ(in(drive, cdb10(0x28, 0, 4), 3000).code(), "TRANSPORT");
    const Answer longer = in(drive, cdb10(0x28, 0, 1), 8192);
    EXPECT_EQ(longer.transferred, 2048u) << "the residual is what the host asked beyond the CDB";
    EXPECT_EQ(in(drive, cdb10(0x28, 0, 0), 2048).transferred, 0u) << "a transfer length of 0 moves nothing";
}

// The default drive's last LBA is 2295103, the same as in the DVD-RAM capacity case. The second
// block of this read, 2295104, is the first one out of range, and it is reported in the sense
// information field with LBA OUT OF RANGE (05/21/00).
TEST(VirtualDriveRead, AddressesBeyondTheMediumFailWithTheLba) {
    VirtualDrive drive;
    const Answer answer = in(drive, cdb10(0x28, 2295103, 2), 4096);
    EXPECT_EQ(answer.code(), "05/21/00");
    EXPECT_EQ(answer.information(), 2295104u);
    // A read with no medium answers NOT READY, medium not present (02/3A/01).
    VirtualDrive empty(profileConfig(Profile::None));
    EXPECT_EQ(in(empty, cdb10(0x28, 0, 1), 2048).code(), "02/3A/01");
}

// The disk profile uses 512-byte blocks, so patternBlock is given the block length as its second
// argument.
TEST(VirtualDriveRead, DiskBlocksAre512Bytes) {
    VirtualDrive drive(profileConfig(Profile::Disk));
    const Answer answer = in(drive, cdb10(0x28, 7, 1), 512);
    ASSERT_EQ(answer.code(), "GOOD");
    EXPECT_EQ(answer.data, patternBlock(7, 512));
}

TEST(VirtualDriveWrite, WrittenBlocksReadBackAtAnyAddress) {
    VirtualDrive drive;
    Bytes data(3 * 2048);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = std::uint8_t(i * 7);
    const Answer written = out(drive, cdb10(0x2A, 1000000, 3), data);
    ASSERT_EQ(written.code(), "GOOD");
    EXPECT_EQ(written.transferred, data.size());
    const Answer read = in(drive, cdb10(0x28, 1000000, 3), 3 * 2048);
    EXPECT_EQ(read.data, data);
    // The block just below the write start still reads as its pattern, so the three-block write
    // did not spill below LBA 1000000.
    EXPECT_EQ(in(drive, cdb10(0x28, 999999, 1), 2048).data, patternBlock(999999));
    // Rewrites replace.
    ASSERT_EQ(out(drive, cdb10(0x2A, 1000001, 1), Bytes(2048, 0x5A)).code(), "GOOD");
    EXPECT_EQ(in(drive, cdb10(0x28, 1000001, 1), 2048).data, Bytes(2048, 0x5A));
}

// A WRITE takes exactly blocks × 2048 bytes from the data-out buffer. Extra bytes are left
// unconsumed, while too few bytes or no buffer at all give a transport failure.
TEST(VirtualDriveWrite, DataOutConsumesWhatTheCdbNeedsAndFailsWhenShort) {
    VirtualDrive drive;
    EXPECT_EQ(out(drive, cdb10(0x2A, 0, 1), Bytes(4096, 1)).transferred, 2048u);
    EXPECT_EQ(out(drive, cdb10(0x2A, 0, 2), Bytes(2048, 1)).code(), "TRANSPORT");
    EXPECT_EQ(none(drive, cdb10(0x2A, 0, 1)).code(), "TRANSPORT");
    // LBA 1 is the block checked because LBA 0 was stored by the first, successful write; LBA 1
    // belongs only to the failed two-block write.
    EXPECT_EQ(in(drive, cdb10(0x28, 1, 1), 2048).data, patternBlock(1)) << "a failed request stores nothing";
}

// Write failures by cause: one block past the last LBA gives 05/21/00, a pressed CD-ROM and a
// write-protected config both give DATA PROTECT, write protected (07/27/00), and no medium gives
// 02/3A/01.
TEST(VirtualDriveWrite, ErrorsByMedium) {
    VirtualDrive dvd;
    EXPECT_EQ(out(dvd, cdb10(0x2A, 2295104, 1), Bytes(2048)).code(), "05/21/00");
    VirtualDrive pressed(profileConfig(Profile::CdRom));
    EXPECT_EQ(out(pressed, cdb10(0x2A, 0, 1), Bytes(2048)).code(), "07/27/00");
    Config protectedConfig;
    protectedConfig.writeProtected = true;
    VirtualDrive locked(protectedConfig);
    EXPECT_EQ(out(locked, cdb10(0x2A, 0, 1), Bytes(2048)).code(), "07/27/00");
    VirtualDrive empty(profileConfig(Profile::None));
    EXPECT_EQ(out(empty, cdb10(0x2A, 0, 1), Bytes(2048)).code(), "02/3A/01");
}

// In READ(12) and WRITE(12), bytes 2-5 hold the LBA and bytes 6-9 the transfer length, big-endian.
// Setting the low bytes addresses 2 blocks at LBA 9, and the 4096 bytes written come back
// unchanged.
TEST(VirtualDriveWrite, TwelveByteForms) {
    VirtualDrive drive;
    Bytes write = cdb12(0xAA);
    write[5] = 9;
    write[9] = 2;
    ASSERT_EQ(out(drive, write, Bytes(4096, 0x33)).code(), "GOOD");
    Bytes read = cdb12(0xA8);
    read[5] = 9;
    read[9] = 2;
    EXPECT_EQ(in(drive, read, 4096).data, Bytes(4096, 0x33));
}

// VERIFY (0x2F) without byte check needs no data. With byte check (0x02 in byte 1), the data-out
// block is compared with the stored block, and a mismatch gives MISCOMPARE (0E/1D/00) with the LBA
// in the information field. WRITE AND VERIFY (0x2E) stores its data.
TEST(VirtualDriveVerify, ByteCheckComparesWithTheMedium) {
    VirtualDrive drive;
    EXPECT_EQ(none(drive, cdb10(0x2F, 10, 4)).code(), "GOOD");
    EXPECT_EQ(out(drive, cdb10(0x2F, 10, 1, 0x02), patternBlock(10)).code(), "GOOD");
    const Answer miscompare = out(drive, cdb10(0x2F, 10, 1, 0x02), patternBlock(11));
    EXPECT_EQ(miscompare.code(), "0E/1D/00");
    EXPECT_EQ(miscompare.information(), 10u);
    EXPECT_EQ(out(drive, cdb10(0x2E, 20, 1), Bytes(2048, 9)).code(), "GOOD");
    EXPECT_EQ(in(drive, cdb10(0x28, 20, 1), 2048).data, Bytes(2048, 9));
}

// SEEK (0x2B) and SET READ AHEAD (0xA7) move no data, but both still check their addresses against
// the medium.
TEST(VirtualDriveSeek, SeekAndReadAheadCheckTheAddress) {
    VirtualDrive drive;
    EXPECT_EQ(none(drive, cdb10(0x2B, 300, 0)).code(), "GOOD");
    EXPECT_EQ(none(drive, cdb10(0x2B, 2295104, 0)).code(), "05/21/00");
    // SET READ AHEAD carries the trigger LBA in bytes 2-5 and the read-ahead LBA in bytes 6-9,
    // here 100 and 200.
    Bytes ahead = cdb12(0xA7);
    ahead[5] = 100;
    ahead[9] = 200;
    EXPECT_EQ(none(drive, ahead).code(), "GOOD");
    // This byte makes the trigger LBA 0x7F000064, far beyond the last LBA 2295103.
    ahead[2] = 0x7F;
    EXPECT_EQ(none(drive, ahead).code(), "05/21/00");
}

TEST(VirtualDriveCache, ImmediateSyncAfterWritesKeepsTheDriveBusyBriefly) {
    VirtualDrive drive;
    EXPECT_EQ(none(drive, cdb10(0x35, 0, 0)).code(), "GOOD");
    ASSERT_EQ(out(drive, cdb10(0x2A, 0, 1), Bytes(2048)).code(), "GOOD");
    // With IMMED (0x02 in byte 1) after a write, the sync returns GOOD at once. The following TEST
    // UNIT READY polls report long write in progress (02/04/08), two busy polls here, and then
    // GOOD.
    EXPECT_EQ(none(drive, cdb10(0x35, 0, 0, 0x02)).code(), "GOOD");
    const Answer busy = none(drive, cdb6(0x00));
    EXPECT_EQ(busy.code(), "02/04/08");
    EXPECT_EQ(busy.sense[15], 0x80) << "progress indication";
    EXPECT_EQ(none(drive, cdb6(0x00)).code(), "02/04/08");
    EXPECT_EQ(none(drive, cdb6(0x00)).code(), "GOOD");
    VirtualDrive empty(profileConfig(Profile::None));
    // SYNCHRONIZE CACHE with no medium fails as NOT READY, even with nothing written.
    EXPECT_EQ(none(empty, cdb10(0x35, 0, 0)).code(), "02/3A/01");
}

// READ FORMAT CAPACITIES (0x23) puts the list length in byte 3, the first descriptor's block count
// in bytes 4-7 and its type in the low two bits of byte 8 (1 unformatted, 2 formatted, 3 no
// medium). DVD-RAM's list length of 16 means two 8-byte descriptors.
TEST(VirtualDriveFormat, FormatCapacitiesByMedium) {
    struct Case {
        Profile profile;
        std::uint32_t blocks;
        std::uint8_t type;
        std::uint8_t listLength;
    };
    // CD-ROM's 21150 blocks are its last LBA 21149 plus one. With no medium, the descriptor still
    // reports 2295104 blocks, but with type 3.
    for (const Case& c : {Case{Profile::DvdRam, 2295104, 2, 16}, Case{Profile::None, 2295104, 3, 8},
                          Case{Profile::CdR, 359849, 1, 8}, Case{Profile::CdRom, 21150, 2, 8}}) {
        VirtualDrive drive(profileConfig(c.profile));
        Bytes cdb = cdb10(0x23, 0, 8);
        // An allocation length of 8 cuts the answer off right after the block count, so reading
        // the type byte at offset 8 needs the second request of 0xFFFF bytes.
        const Answer answer = in(drive, cdb, 8);
        ASSERT_EQ(answer.code(), "GOOD");
        EXPECT_EQ(answer.transferred, 8u);
        EXPECT_EQ(answer.data[3], c.listLength);
        EXPECT_EQ(answer.be32(4), c.blocks);
        const Answer full = in(drive, cdb10(0x23, 0, 0xFFFF), 0xFFFF);
        EXPECT_EQ(full.data[8] & 3, c.type);
    }
}

// FORMAT UNIT resets a written block: LBA 5 reads as its pattern again once the format has
// finished.
TEST(VirtualDriveFormat, FormatUnitRestoresThePatternAndReportsProgressWhenImmediate) {
    VirtualDrive drive;
    ASSERT_EQ(out(drive, cdb10(0x2A, 5, 1), Bytes(2048, 1)).code(), "GOOD");
    const Bytes parameters = {0, 0x02, 0, 8, 0x00, 0x23, 0x05, 0x40, 0, 0, 0x08, 0};
    ASSERT_EQ(out(drive, cdb6(0x04, 0x11), parameters).code(), "GOOD");
    // The first poll after an immediate format reports format in progress (02/04/07). The three
    // unchecked polls let it run, so GOOD is required only on the fifth poll.
    EXPECT_EQ(none(drive, cdb6(0x00)).code(), "02/04/07");
    for (int i = 0; i < 3; ++i) none(drive, cdb6(0x00));
    EXPECT_EQ(none(drive, cdb6(0x00)).code(), "GOOD");
    EXPECT_EQ(in(drive, cdb10(0x28, 5, 1), 2048).data, patternBlock(5));
    VirtualDrive cd(profileConfig(Profile::CdRom));
    // A pressed CD-ROM cannot be formatted and answers 05/30/06.
    EXPECT_EQ(none(cd, cdb6(0x04)).code(), "05/30/06");
}

}  // namespace
}  // namespace vdrivetest
