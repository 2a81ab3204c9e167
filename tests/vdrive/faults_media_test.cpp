// Tests of the virtual drive's fault injection, image-backed media and profile names.
#include "platform/vdrive/virtual_drive.h"

#include "drive_client.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace vdrivetest {
namespace {

using platform::vdrive::Config;
using platform::vdrive::Fault;
using platform::vdrive::Profile;
using platform::vdrive::VirtualDrive;

// Fills only the opcode and the sense triple; every other Fault field keeps its default.
Fault senseFault(std::uint8_t opcode, std::uint8_t key, std::uint8_t asc, std::uint8_t ascq) {
    Fault fault;
    fault.opcode = opcode;
    fault.key = key;
    fault.asc = asc;
    fault.ascq = ascq;
    return fault;
}

TEST(VirtualDriveFaults, SenseOnAnLbaRangeWithTheFirstFaultyLba) {
    VirtualDrive drive;
    Fault fault = senseFault(0x28, 0x03, 0x11, 0x00);
    fault.firstLba = 100;
    // Both bounds are inclusive: LBA 150 fails while a read of 201-204 passes.
    fault.lastLba = 200;
    drive.addFault(fault);
    EXPECT_EQ(in(drive, cdb10(0x28, 50, 1), 2048).code(), "GOOD");
    EXPECT_EQ(in(drive, cdb10(0x28, 201, 4), 8192).code(), "GOOD");
    const Answer inside = in(drive, cdb10(0x28, 150, 1), 2048);
    EXPECT_EQ(inside.code(), "03/11/00");
    // Bit 7 of byte 0 is VALID, set because the INFORMATION field carries the failing LBA.
    EXPECT_EQ(inside.sense[0] & 0x80, 0x80);
    EXPECT_EQ(inside.information(), 150u);
    EXPECT_EQ(inside.transferred, 0u);
    // A read of LBAs 90-109 reports 100, the first faulty block, not its own start.
    EXPECT_EQ(in(drive, cdb10(0x28, 90, 20), 40960).information(), 100u) << "a range that runs into it";
    EXPECT_EQ(none(drive, cdb6(0x00)).code(), "GOOD") << "another opcode";
    drive.clearFaults();
    EXPECT_EQ(in(drive, cdb10(0x28, 150, 1), 2048).code(), "GOOD");
}

TEST(VirtualDriveFaults, CountsRunOutAndAnyOpcodeMatches) {
    VirtualDrive drive;
    // The opcode is ignored because matchAnyOpcode is set. With times 2 the fault fires on the
    // next two commands of any kind, and the third passes.
    Fault fault = senseFault(0, 0x02, 0x04, 0x01);
    fault.matchAnyOpcode = true;
    fault.times = 2;
    drive.addFault(fault);
    EXPECT_EQ(none(drive, cdb6(0x00)).code(), "02/04/01");
    const Answer second = in(drive, cdb6(0x12, 0, 36), 36);
    EXPECT_EQ(second.code(), "02/04/01");
    // 0x70 is the current-error response code without VALID. Compare 0xF0 for the medium error
    // that names an LBA.
    EXPECT_EQ(second.sense[0], 0x70) << "no LBA: not VALID";
    EXPECT_EQ(none(drive, cdb6(0x00)).code(), "GOOD");
    Fault deferred = senseFault(0x35, 0x03, 0x0C, 0x00);
    deferred.deferred = true;
    drive.addFault(deferred);
    // 0x71 is the deferred-error response code, reported here on SYNCHRONIZE CACHE (0x35).
    EXPECT_EQ(none(drive, cdb10(0x35, 0, 0)).sense[0], 0x71) << "a deferred write error";
}

TEST(VirtualDriveFaults, TransportFailuresAndTimeouts) {
    VirtualDrive drive;
    Fault transport;
    transport.kind = Fault::Kind::Transport;
    transport.opcode = 0x00;
    // A transport fault with times 1 fails only the next TEST UNIT READY.
    transport.times = 1;
    drive.addFault(transport);
    Fault timeout;
    timeout.kind = Fault::Kind::Timeout;
    timeout.opcode = 0x2A;
    // Only firstLba is set: LBA 9 passes and LBA 5000000 still times out, so the range has no
    // upper end.
    timeout.firstLba = 10;
    drive.addFault(timeout);
    EXPECT_EQ(none(drive, cdb6(0x00)).code(), "TRANSPORT");
    EXPECT_EQ(none(drive, cdb6(0x00)).code(), "GOOD");
    EXPECT_EQ(out(drive, cdb10(0x2A, 9, 1), Bytes(2048, 1)).code(), "GOOD");
    EXPECT_EQ(out(drive, cdb10(0x2A, 5000000, 1), Bytes(2048, 1)).code(), "TIMEOUT") << "no upper bound";
}

TEST(VirtualDriveFaults, AFailedWriteStoresNothing) {
    VirtualDrive drive;
    // With the default LBA fields this fault matches the write at LBA 7.
    drive.addFault(senseFault(0x2A, 0x03, 0x0C, 0x00));
    const Answer failed = out(drive, cdb10(0x2A, 7, 1), Bytes(2048, 0x77));
    EXPECT_EQ(failed.code(), "03/0C/00");
    EXPECT_EQ(failed.sense[0], 0xF0) << "a medium error names its block";
    EXPECT_EQ(failed.information(), 7u);
    // The failed write stored nothing, so the block still reads as its never-written pattern.
    EXPECT_EQ(in(drive, cdb10(0x28, 7, 1), 2048).data, patternBlock(7));
}

TEST(VirtualDriveFaults, LbaFaultsMatchReadCdMsfAndSeek) {
    VirtualDrive drive(profileConfig(Profile::CdRom));
    Fault fault = senseFault(0xB9, 0x03, 0x11, 0x05);
    fault.firstLba = 75;
    fault.lastLba = 75;
    drive.addFault(fault);
    Fault seek = senseFault(0x2B, 0x03, 0x02, 0x00);
    seek.firstLba = 300;
    drive.addFault(seek);
    // READ CD MSF (0xB9) from 00:02:00 to 00:04:00 covers LBAs 0-149, so LBA 75 falls inside. Byte
    // 9 value 0x10 asks for user data, and the buffer holds 150 frames of 2352 bytes.
    const Answer answer = in(drive, {0xB9, 0, 0, 0, 2, 0, 0, 4, 0, 0x10, 0, 0}, 150 * 2352);
    EXPECT_EQ(answer.code(), "03/11/05");
    EXPECT_EQ(answer.information(), 75u);
    // SEEK(10) (0x2B) fails from LBA 300 on; 299 is just below the fault's open-ended range.
    EXPECT_EQ(none(drive, cdb10(0x2B, 299, 0)).code(), "GOOD");
    EXPECT_EQ(none(drive, cdb10(0x2B, 300, 0)).code(), "03/02/00");
    EXPECT_EQ(none(drive, cdb6(0x00)).code(), "GOOD");
}

TEST(VirtualDriveImage, AnImageIsTheDataOfTheDisc) {
    testsupport::TempDir dir;
    // The image is two full 2048-byte blocks plus 100 bytes, 4196 bytes in all, filled with i %
    // 251.
    std::string bytes(2048 * 2 + 100, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = char(i % 251);
    const std::string path = dir.write("disc.iso", bytes);

    for (Profile profile : {Profile::DvdRam, Profile::CdRom, Profile::CdRw}) {
        Config config;
        config.profile = profile;
        config.imagePath = path;
        VirtualDrive drive(config);
        ASSERT_EQ(drive.mediumError(), "");
        // Three blocks are needed to cover the partial third block.
        const Answer read = in(drive, cdb10(0x28, 0, 3), 3 * 2048);
        ASSERT_EQ(read.code(), "GOOD");
        EXPECT_EQ(std::string(read.data.begin(), read.data.begin() + bytes.size()), bytes);
        // The byte right after the image's end must be zero, because the last block is padded.
        EXPECT_EQ(read.data[bytes.size()], 0) << "the last block is padded";
        if (profile == Profile::CdRom) {
            // The image is the whole disc: one data track, and nothing after it.
            EXPECT_EQ(in(drive, cdb10(0x25, 0, 0), 8).be32(0), 2u);
            EXPECT_EQ(in(drive, cdb10(0x28, 3, 1), 2048).code(), "05/21/00");
            // READ TOC (0x43) with 0xFFFE in bytes 7-8 as the allocation length.
            const Answer toc = in(drive, cdb10(0x43, 0, 0xFFFE), 0xFFFE);
            // The TOC is 2 more header bytes plus two 8-byte descriptors.
            EXPECT_EQ(toc.be16(0), 2u + 2 * 8) << "track 1 and the lead-out";
            EXPECT_EQ(toc.data[3], 1);
            // The lead-out descriptor starts at offset 12, and its address is at descriptor bytes
            // 4-7.
            EXPECT_EQ(toc.be32(16), 3u) << "the lead-out starts where the image ends";
        }
        if (profile == Profile::DvdRam) {
            EXPECT_EQ(in(drive, cdb10(0x25, 0, 0), 8).be32(0), 2u);
            ASSERT_EQ(out(drive, cdb10(0x2A, 1, 1), Bytes(2048, 9)).code(), "GOOD");
            EXPECT_EQ(in(drive, cdb10(0x28, 1, 1), 2048).data, Bytes(2048, 9));
            // The file keeps its bytes after a write that read back as changed.
            EXPECT_EQ(dir.read("disc.iso"), bytes) << "writes stay in memory";
        }
    }
    Config disk;
    disk.profile = Profile::Disk;
    disk.imagePath = path;
    VirtualDrive diskDrive(disk);
    // 4196 bytes make 8 full 512-byte blocks plus 100 bytes, so 9 blocks with last LBA 8.
    EXPECT_EQ(in(diskDrive, cdb10(0x25, 0, 0), 8).be32(0), 8u) << "9 blocks of 512 bytes";
}

// A host adapter fails a request whose data phase the drive would overrun; a shorter answer is an underrun.
TEST(VirtualDriveTransport, AnAnswerLongerThanTheHostLengthOverruns) {
    struct Case {
        const char* name;
        Profile profile;
        Bytes cdb;
        Direction direction;
        std::uint32_t hostLength;
        const char* code;
        std::uint32_t transferred;
    };
    // An answer longer than the host length gives TRANSPORT with nothing transferred. A shorter
    // one is GOOD with transferred set to what the drive sent. The last case returns its sense
    // even though two blocks would not fit the 2048-byte buffer.
    const Case cases[] = {
        {"READ(10) of 2 blocks into 1", Profile::CdRom, cdb10(0x28, 16, 2), Direction::In, 2048, "TRANSPORT", 0},
        {"READ(10) of 2 blocks into 2", Profile::CdRom, cdb10(0x28, 16, 2), Direction::In, 4096, "GOOD", 4096},
        {"READ(10) into a larger buffer", Profile::DvdRam, cdb10(0x28, 0, 1), Direction::In, 6144, "GOOD", 2048},
        {"READ CD of 2 frames into 1", Profile::CdRom, {0xBE, 0, 0, 0, 0, 16, 0, 0, 2, 0x10, 0, 0}, Direction::In,
         2048, "TRANSPORT", 0},
        {"INQUIRY of 36 into 6", Profile::DvdRam, cdb6(0x12, 0, 36), Direction::In, 6, "TRANSPORT", 0},
        {"INQUIRY of 5 into 6", Profile::DvdRam, cdb6(0x12, 0, 5), Direction::In, 6, "GOOD", 5},
        {"INQUIRY without a data phase", Profile::DvdRam, cdb6(0x12, 0, 36), Direction::None, 0, "TRANSPORT", 0},
        {"READ(10) of 0 blocks", Profile::DvdRam, cdb10(0x28, 0, 0), Direction::None, 0, "GOOD", 0},
        {"a failing READ(10) sends sense", Profile::CdRom, cdb10(0x28, 12000, 2), Direction::In, 2048, "05/64/00", 0},
    };
    for (const Case& c : cases) {
        VirtualDrive drive(profileConfig(c.profile));
        // Uses send directly, so direction and host length can disagree with the CDB.
        const Answer answer = send(drive, c.cdb, c.direction, c.hostLength);
        EXPECT_EQ(answer.code(), c.code) << c.name;
        EXPECT_EQ(answer.transferred, c.transferred) << c.name;
    }
}

TEST(VirtualDriveImage, UnreadableImagesLeaveTheDriveEmpty) {
    testsupport::TempDir dir;
    Config config;
    // A missing file with the default profile leaves the drive with no medium.
    config.imagePath = dir.file("missing.iso");
    VirtualDrive drive(config);
    EXPECT_NE(drive.mediumError(), "");
    EXPECT_EQ(none(drive, cdb6(0x00)).code(), "02/3A/01");
    config.profile = Profile::CdR;
    // A CD-R profile refuses any image, since its disc is blank.
    config.imagePath = dir.write("small.iso", "data");
    VirtualDrive blank(config);
    EXPECT_NE(blank.mediumError(), "") << "a blank disc holds no image";
    config.profile = Profile::DvdRam;
    config.imagePath = dir.write("empty.iso", "");
    VirtualDrive empty(config);
    EXPECT_NE(empty.mediumError(), "");
    // A directory is not readable as an image, and the error text names the path.
    config.imagePath = dir.path();
    VirtualDrive directory(config);
    EXPECT_EQ(directory.mediumError(), "cannot read the image file " + dir.path());
    EXPECT_EQ(none(directory, cdb6(0x00)).code(), "02/3A/01");
    config.imagePath = dir.file("small.iso");
    // The config still carries the DVD-RAM profile set above, so the first drive reloads with
    // small.iso as a DVD-RAM medium.
    drive.loadMedium(config);
    EXPECT_EQ(drive.mediumError(), "");
    EXPECT_EQ(none(drive, cdb6(0x00)).code(), "GOOD");
}

// Images of a given number of blocks, sparse, so that disc-sized ones cost no space.
std::string sparseImage(const testsupport::TempDir& dir, const std::string& name, std::uint64_t blocks) {
    const std::string path = dir.write(name, "");
    // resize_file extends the empty file to blocks * 2048 bytes.
    std::filesystem::resize_file(path, blocks * 2048);
    return path;
}

TEST(VirtualDriveImage, ImagesAreLaidOutWithinTheDisc) {
    testsupport::TempDir dir;
    struct Case {
        const char* name;
        Profile profile;
        std::uint64_t blocks;
        bool made;
        std::uint32_t lastLba;       // of READ CAPACITY
        const char* invisibleTrack;  // READ TRACK INFORMATION of track 0xFF
        int discStatus;              // of READ DISC INFORMATION
    };
    const Case cases[] = {
        {"cdrw leaving room for a session", Profile::CdRw, 300000, true, 299999, "GOOD", 1},
        {"cdrw filled", Profile::CdRw, 330000, true, 329999, "05/24/00", 2},
        {"cdrw past its lead-out", Profile::CdRw, 340000, false, 0, "", 0},
        {"cdrom of 99 minutes", Profile::CdRom, 449849, true, 449848, "05/24/00", 2},
        {"cdrom past 99 minutes", Profile::CdRom, 449850, false, 0, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Config config;
        config.profile = c.profile;
        config.imagePath = sparseImage(dir, "disc.iso", c.blocks);
        VirtualDrive drive(config);
        if (!c.made) {
            EXPECT_NE(drive.mediumError(), "");
            EXPECT_EQ(none(drive, cdb6(0x00)).code(), "02/3A/01");
            continue;
        }
        ASSERT_EQ(drive.mediumError(), "");
        EXPECT_EQ(in(drive, cdb10(0x25, 0, 0), 8).be32(0), c.lastLba) ;
        // READ TRACK INFORMATION (0x52): byte 1 = 1 selects a track number, which goes in the LBA
        // field, with 0xFFFE as the allocation length.
        EXPECT_EQ(in(drive, cdb10(0x52, 0xFF, 0xFFFE, 1), 65534).code(), c.invisibleTrack);
        // READ DISC INFORMATION (0x51) reports the disc status in the low two bits of byte 2.
        EXPECT_EQ(in(drive, cdb10(0x51, 0, 0xFFFE), 65534).data[2] & 0x03, c.discStatus);
    }
}

TEST(VirtualDriveProfiles, ParseProfileNames) {
    struct Case {
        const char* name;
        bool ok;
        Profile profile;
    };
    for (const Case& c : {Case{"none", true, Profile::None}, Case{"cdrom", true, Profile::CdRom},
                          Case{"cdr", true, Profile::CdR}, Case{"cdrw", true, Profile::CdRw},
                          Case{"dvdram", true, Profile::DvdRam}, Case{"disk", true, Profile::Disk},
                          Case{"DVDRAM", false, Profile::DvdRam}, Case{"", false, Profile::DvdRam}}) {
        // The profile starts as DvdRam, so the failing names, which include the upper-case one,
        // show that parseProfile leaves it unchanged.
        Profile profile = Profile::DvdRam;
        EXPECT_EQ(platform::vdrive::parseProfile(c.name, profile), c.ok) << c.name;
        EXPECT_EQ(profile, c.profile) << c.name;
    }
}

TEST(VirtualDriveProfiles, LoadMediumSwitchesBetweenDriveAndDisk) {
    VirtualDrive drive;
    drive.loadMedium(profileConfig(Profile::Disk));
    // INQUIRY byte 0 is the peripheral device type: 0x00 for the disk, 0x05 after switching to the
    // CD profile.
    EXPECT_EQ(in(drive, cdb6(0x12, 0, 36), 36).data[0], 0x00);
    // Page 0x08 is answered only with the disk loaded, and page 0x2A only with the CD.
    EXPECT_EQ(in(drive, {0x5A, 0, 0x08, 0, 0, 0, 0, 0xFF, 0xFF, 0}, 65536).code(), "GOOD") << "the disk's pages";
    drive.loadMedium(profileConfig(Profile::CdRom));
    EXPECT_EQ(in(drive, cdb6(0x12, 0, 36), 36).data[0], 0x05);
    EXPECT_EQ(in(drive, {0x5A, 0, 0x2A, 0, 0, 0, 0, 0xFF, 0xFF, 0}, 65536).code(), "GOOD");
    EXPECT_EQ(drive.config().profile, Profile::CdRom);
}

}  // namespace
}  // namespace vdrivetest
