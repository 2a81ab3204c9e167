// Tests of the device set: TOLVO_DEVICES items, device nodes, handles and the pass-through to virtual drives.
#include "platform/platform.h"

#include "platform/linux_system.h"
#include "platform/platform_internal.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace {

using platform::internal::DeviceItem;
using platform::vdrive::Profile;

// One table row: a device list text and the kinds of item it must yield, in order.
struct ListCase {
    const char* list;
    std::vector<DeviceItem::Kind> kinds;
};

// Empty or blank text gives a real item then a virtual one. "none" gives no items. Spaces around
// items are trimmed. A virtual item keeps the Virtual kind whatever fields follow it.
TEST(DeviceList, ReadsItems) {
    using K = DeviceItem::Kind;
    const ListCase cases[] = {
        {"", {K::Real, K::Virtual}},
        {"   ", {K::Real, K::Virtual}},
        {"none", {}},
        {"virtual", {K::Virtual}},
        {" real-all , virtual ,virtual:cdr", {K::RealAll, K::Virtual, K::Virtual}},
    };
    for (const ListCase& c : cases) {
        std::vector<DeviceItem> items;
        std::string error;
        // ASSERT rather than EXPECT, so a failed parse stops before the item count and kinds are
        // compared.
        ASSERT_TRUE(platform::internal::parseDeviceList(c.list, items, error)) << c.list << ": " << error;
        ASSERT_EQ(items.size(), c.kinds.size()) << c.list;
        for (std::size_t i = 0; i < items.size(); ++i) EXPECT_EQ(items[i].kind, c.kinds[i]) << c.list;
    }
}

// The fields after "virtual:" are the profile, then an optional image path, then flags. An empty
// profile field gives DvdRam. The flags "ua", "wp", "long" and "ro" set unitAttention,
// writeProtected, longInquiry and reader.
TEST(DeviceList, ReadsVirtualDriveFields) {
    testsupport::TempDir dir;
    // The image must exist, since the parse refuses an image file it cannot read. The colon in its
    // name makes the parse keep the path whole rather than split it at every ':'.
    const std::string image = dir.write("disc:1.iso", std::string(2048, 'x'));
    struct Case {
        std::string list;
        Profile profile;
        std::string image;
        bool unitAttention;
        // These three flags default to false, so the rows that need none of them give only four
        // values.
        bool writeProtected = false;
        bool longInquiry = false;
        bool reader = false;
    };
    // In "virtual::" + image + ":ua", the flag comes after the image path. The parse must find
    // where the path ends and the flags begin.
    const Case cases[] = {
        {"virtual", Profile::DvdRam, "", false},
        {"virtual:cdrom", Profile::CdRom, "", false},
        {"virtual:disk:ua", Profile::Disk, "", true},
        {"virtual::ua", Profile::DvdRam, "", true},
        {"virtual:cdrom:" + image, Profile::CdRom, image, false},  // the image path holds a ':'
        {"virtual::" + image + ":ua", Profile::DvdRam, image, true},
        {"virtual:dvdram:wp", Profile::DvdRam, "", false, true},
        {"virtual:cdrw:long:ua:wp", Profile::CdRw, "", true, true, true},
        {"virtual:cdrom:ro", Profile::CdRom, "", false, false, false, true},
    };
    for (const Case& c : cases) {
        std::vector<DeviceItem> items;
        std::string error;
        ASSERT_TRUE(platform::internal::parseDeviceList(c.list, items, error)) << c.list << ": " << error;
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(items[0].config.profile, c.profile) << c.list;
        EXPECT_EQ(items[0].config.imagePath, c.image) << c.list;
        EXPECT_EQ(items[0].config.unitAttention, c.unitAttention) << c.list;
        EXPECT_EQ(items[0].config.writeProtected, c.writeProtected) << c.list;
        EXPECT_EQ(items[0].config.longInquiry, c.longInquiry) << c.list;
        EXPECT_EQ(items[0].config.reader, c.reader) << c.list;
    }
}

// Each row pairs a bad list with a piece of its message. The check uses error.find, so the message
// need only contain that piece.
TEST(DeviceList, RejectsBadItemsWithAMessage) {
    testsupport::TempDir dir;
    const std::string image = dir.write("disc.iso", std::string(2048, 'x'));
    const std::string fifo = dir.file("fifo");
    // ASSERT, so the FIFO row below really tests a FIFO and not a missing file.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // This is the shared middle of the message for a path that exists but is not an sg or sr node.
    // For /dev/null and a regular file, the message goes on to suggest "virtual:cdrom:" with that
    // path. The directory row checks only up to this text.
    const std::string notDevice = "\" is not a SCSI generic (sg) or CD-ROM (sr) device node; for a disc image use ";
    // "real," shows that a trailing comma makes an empty item, which is refused. "virtual:ua"
    // shows that the second field is always read as a profile, so a flag in that place is an
    // unknown profile. "none" is refused next to another item in either order.
    const std::pair<std::string, std::string> cases[] = {
        {"floppy", "unknown item \"floppy\""},
        {"real,", "unknown item \"\""},
        {"virtual:bluray", "unknown medium profile \"bluray\""},
        {"virtual:cdrrom", "unknown medium profile \"cdrrom\""},
        {"virtual:ua", "unknown medium profile \"ua\""},
        {"virtual:cdrom:/no/such/image.iso", "cannot read the image file \"/no/such/image.iso\""},
        {"virtual:cdrom:" + dir.path(), "cannot read the image file \"" + dir.path() + "\""},
        {"virtualx", "unknown item \"virtualx\""},
        {"none,virtual", "\"none\" cannot be combined"},
        {"virtual,none", "\"none\" cannot be combined"},
        {"/dev/null", "\"/dev/null" + notDevice + "virtual:cdrom:/dev/null"},
        {image, "\"" + image + notDevice + "virtual:cdrom:" + image},
        {dir.path(), "\"" + dir.path() + notDevice},
        {"/dev/nonexistent-drive", "\"/dev/nonexistent-drive\" does not exist"},
        // A FIFO cannot be read by position; one that no writer holds is not waited for.
        {"virtual:cdrom:" + fifo, "cannot read the image file \"" + fifo + "\""},
    };
    for (const auto& [list, message] : cases) {
        std::vector<DeviceItem> items;
        std::string error;
        EXPECT_FALSE(platform::internal::parseDeviceList(list, items, error)) << list;
        EXPECT_NE(error.find(message), std::string::npos) << list << " gave: " << error;
    }
}

// Both the node type and the major number decide the result. Only a block node of major 11 or a
// character node of major 21 counts. The same numbers on the other node type do not.
TEST(DeviceNodes, OnlyScsiGenericAndCdromNodesAreDevices) {
    struct Case {
        mode_t mode;
        dev_t device;
        bool scsi;
    };
    const Case cases[] = {
        {S_IFBLK, makedev(11, 0), true},   // /dev/sr0
        {S_IFCHR, makedev(21, 3), true},   // /dev/sg3
        {S_IFCHR, makedev(11, 0), false},  // sr's number on a character node
        {S_IFBLK, makedev(21, 0), false},
        {S_IFBLK, makedev(8, 0), false},   // a disk
        {S_IFCHR, makedev(1, 3), false},   // /dev/null
        {S_IFREG, 0, false},
        {S_IFDIR, 0, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::linux_system::isScsiNode(c.mode, c.device), c.scsi) << c.mode << " " << c.device;
}

// A disk's block node takes no command, and a disc image it is not: the refusal names the way in that works, its sg
// node (found in sysfs) or real-all; other nodes get no such word.
TEST(DeviceNodes, ADisksBlockNodeNamesTheWayInThatWorks) {
    // This fake sysfs tree holds dev/block/8:16/device/scsi_generic/sg3. It lets diskWayIn find
    // sg3 for the block device 8:16 and nothing for the other disks.
    testsupport::TempDir sysfs;
    std::filesystem::create_directories(sysfs.path() + "/dev/block/8:16/device/scsi_generic/sg3");
    // Lookups now read under the temp directory. The root is reset to "" afterwards so that later
    // tests see the usual root.
    platform::linux_system::setSysfsRootForTesting(sysfs.path());
    struct Case {
        mode_t mode;
        dev_t device;
        const char* wayIn;
    };
    // Major 8 and major 65 are both treated as disks and get "real-all". The loop device and
    // /dev/null are not disks and get an empty string.
    const Case cases[] = {
        {S_IFBLK, makedev(8, 16), "its SCSI generic node /dev/sg3, or real-all"},  // /dev/sdb, with sg3 beside it
        {S_IFBLK, makedev(8, 0), "real-all"},                                      // /dev/sda without the sg driver
        {S_IFBLK, makedev(65, 0), "real-all"},                                     // /dev/sdq
        {S_IFBLK, makedev(7, 0), ""},                                              // /dev/loop0
        {S_IFCHR, makedev(1, 3), ""},                                              // /dev/null
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::linux_system::diskWayIn(c.mode, c.device), c.wayIn) << c.mode << " " << c.device;
    platform::linux_system::setSysfsRootForTesting("");

    // The whole message, on a node of the disk's number that the test makes (only root may).
    testsupport::TempDir dir;
    const std::string node = dir.file("sdb");
    // The skip comes after the table checks, so those checks still count on a machine where mknod
    // fails.
    if (mknod(node.c_str(), S_IFBLK | 0600, makedev(8, 16)) != 0) GTEST_SKIP() << "no block node can be made here";
    // The root was reset above, so it is set again here. The parse looks the node's number up in
    // sysfs to name sg3 in the message.
    platform::linux_system::setSysfsRootForTesting(sysfs.path());
    std::vector<DeviceItem> items;
    std::string error;
    EXPECT_FALSE(platform::internal::parseDeviceList(node, items, error));
    platform::linux_system::setSysfsRootForTesting("");
    EXPECT_EQ(error, "\"" + node +
                         "\" is not a SCSI generic (sg) or CD-ROM (sr) device node; for the disk use its SCSI "
                         "generic node /dev/sg3, or real-all");
}

// This predicate tells selectDeviceNodes whether an sg node has a block device. Here only sg0
// does.
bool onlySg0HasBlockDevice(const std::string& name) { return name == "sg0"; }

TEST(DeviceNodes, OrdersDrivesAndKeepsDisksApart) {
    // The input mixes drives, disks, a partition (sda1), names with no number (sgx, srx),
    // /dev/null and sg0, which has a block device.
    const auto selection = platform::linux_system::selectDeviceNodes(
        {"sr10", "null", "sda1", "sr2", "sdb", "sg1", "sda", "sg0", "sr0", "sgx", "srx", "sdaa", "sdz", "sg10", "sg2"},
        "/d", onlySg0HasBlockDevice);
    // sr nodes sort by number, not by text, so sr2 comes before sr10.
    EXPECT_EQ(selection.optical, (std::vector<std::string>{"/d/sr0", "/d/sr2", "/d/sr10"}));
    // Disks come first, with shorter names first, so sdz comes before sdaa. Then come sg nodes by
    // number. sg0 is left out because it has a block device. sda1, sgx, srx and null are left out
    // too.
    EXPECT_EQ(selection.others, (std::vector<std::string>{"/d/sda", "/d/sdb", "/d/sdz", "/d/sdaa", "/d/sg1",
                                                          "/d/sg2", "/d/sg10"}));
}

// The device set is process-wide. TearDown puts back the single virtual drive, so each test starts
// from the same set.
class DeviceSetTest : public ::testing::Test {
protected:
    void TearDown() override { ASSERT_TRUE(platform::configureDevices("virtual")); }

    // This builds a 6-byte INQUIRY into the record and sends it. The allocation length is one
    // byte, so it is capped at 255. For length 256, cdb[4] is 255 while dataTransferLength stays
    // 256. The timeout is given in seconds.
    static bool inquiry(platform::Handle handle, platform::PassThroughRecord& record, std::uint8_t* data,
                        std::uint32_t length) {
        record.cdbLength = 6;
        record.cdb[0] = 0x12;
        record.cdb[4] = static_cast<std::uint8_t>(length > 255 ? 255 : length);
        record.dataIn = 1;
        record.dataBuffer = data;
        record.dataTransferLength = length;
        record.senseInfoLength = 24;
        record.timeOutValue = 10;
        // The record is filled in place. On return, dataTransferLength holds the bytes moved, and
        // status and sense are set.
        return platform::passThrough(handle, record);
    }
};

// Virtual drives are named "virtual:" plus their position in the list, counting from 0.
TEST_F(DeviceSetTest, MakesTheVirtualDrivesInOrder) {
    ASSERT_TRUE(platform::configureDevices("virtual:cdrom,virtual:disk:ua"));
    const auto& set = platform::devices();
    ASSERT_EQ(set.size(), 2u);
    EXPECT_EQ(set[0].path, "virtual:0");
    EXPECT_TRUE(set[0].isVirtual);
    EXPECT_EQ(set[1].path, "virtual:1");
    EXPECT_EQ(platform::listDrives(), (std::vector<std::string>{"virtual:0", "virtual:1"}));
    ASSERT_NE(platform::virtualDrive(1), nullptr);
    EXPECT_EQ(platform::virtualDrive(0)->config().profile, Profile::CdRom);
    EXPECT_EQ(platform::virtualDrive(1)->config().profile, Profile::Disk);
    EXPECT_TRUE(platform::virtualDrive(1)->config().unitAttention);
    // An index past the last drive gives nullptr, not an error.
    EXPECT_EQ(platform::virtualDrive(2), nullptr);
    EXPECT_TRUE(platform::passThroughAvailable());
}

// A failed configure leaves the old two-drive set in place. "none" empties the set, and
// pass-through then reports itself unavailable.
TEST_F(DeviceSetTest, ABadTextLeavesTheSetAsItWas) {
    ASSERT_TRUE(platform::configureDevices("virtual,virtual"));
    std::string error;
    EXPECT_FALSE(platform::configureDevices("virtual,tape", &error));
    EXPECT_NE(error.find("tape"), std::string::npos);
    EXPECT_EQ(platform::devices().size(), 2u);
    ASSERT_TRUE(platform::configureDevices("none"));
    EXPECT_TRUE(platform::devices().empty());
    EXPECT_FALSE(platform::passThroughAvailable());
    EXPECT_EQ(platform::virtualDrive(0), nullptr);
}

// The first drive is fine, but a cdr profile with this image is refused when the second drive is
// made. The error is prefixed with that drive's name, and the one-drive set from before stays as
// it was.
TEST_F(DeviceSetTest, AMediumTheDriveCannotMakeIsRefused) {
    testsupport::TempDir dir;
    const std::string image = dir.write("data.iso", std::string(4096, 'x'));
    ASSERT_TRUE(platform::configureDevices("virtual:cdrom:" + image));
    std::string error;
    EXPECT_FALSE(platform::configureDevices("virtual,virtual:cdr:" + image, &error));
    EXPECT_NE(error.find("virtual:1: "), std::string::npos) << error;
    EXPECT_EQ(platform::devices().size(), 1u);
    EXPECT_EQ(platform::virtualDrive(0)->config().imagePath, image);
}

// Handles are indices into the set's table, given in the order of opening. An unknown path gives
// kInvalidHandle with ENOENT.
TEST_F(DeviceSetTest, HandlesAreTableIndicesAndDieWithTheSet) {
    ASSERT_TRUE(platform::configureDevices("virtual,virtual"));
    const platform::Handle first = platform::openDevice("virtual:0");
    const platform::Handle second = platform::openDevice("virtual:1");
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);

    EXPECT_EQ(platform::openDevice("/dev/sr9"), platform::kInvalidHandle);  // not in the set
    EXPECT_EQ(platform::lastError(), ENOENT);

    std::uint8_t data[36];
    platform::PassThroughRecord record;
    platform::closeDevice(first);
    // A closed handle fails with EBADF. The invalid handle and an index past the table fail as
    // well.
    EXPECT_FALSE(inquiry(first, record, data, sizeof data));
    EXPECT_EQ(platform::lastError(), EBADF);
    EXPECT_FALSE(inquiry(platform::kInvalidHandle, record, data, sizeof data));
    EXPECT_FALSE(inquiry(99, record, data, sizeof data));

    ASSERT_TRUE(platform::configureDevices("virtual,virtual"));
    // The record is cleared because the failed call before may have written into it.
    record = {};
    EXPECT_FALSE(inquiry(second, record, data, sizeof data));  // closed by the new set
    EXPECT_EQ(platform::lastError(), EBADF);
}

// The 0x43 fill marks bytes the drive did not write. cdb[4] is capped at 255, so the answer must
// stop short of the last byte.
TEST_F(DeviceSetTest, PassesRequestsToTheVirtualDrive) {
    ASSERT_TRUE(platform::configureDevices("virtual"));
    const platform::Handle handle = platform::openDevice("virtual:0");
    ASSERT_NE(handle, platform::kInvalidHandle);

    std::uint8_t data[256];
    std::memset(data, 0x43, sizeof data);
    platform::PassThroughRecord record;
    ASSERT_TRUE(inquiry(handle, record, data, sizeof data));
    EXPECT_EQ(record.scsiStatus, 0);
    EXPECT_GE(record.dataTransferLength, 36u);
    EXPECT_LT(record.dataTransferLength, 256u);
    // The low five bits of byte 0 are the peripheral device type, which is 5 for the default
    // DvdRam drive.
    EXPECT_EQ(data[0] & 0x1F, 5);
    EXPECT_EQ(data[255], 0x43);  // nothing past what the drive sent

    // With times set to 1, the fault fires on the next INQUIRY only.
    platform::vdrive::Fault fault;
    fault.opcode = 0x12;
    fault.key = 0x03;
    fault.asc = 0x11;
    fault.times = 1;
    platform::virtualDrive(0)->addFault(fault);
    record = {};
    // A check condition is not a failure. The call returns true with status 0x02 and fixed-format
    // sense: code 0x70, the key in the low nibble of byte 2, and the ASC in byte 12.
    ASSERT_TRUE(inquiry(handle, record, data, sizeof data));  // a check condition is delivered
    EXPECT_EQ(record.scsiStatus, 0x02);
    EXPECT_EQ(record.sense[0] & 0x7F, 0x70);
    EXPECT_EQ(record.sense[2] & 0x0F, 0x03);
    EXPECT_EQ(record.sense[12], 0x11);

    // The same fault is reused with only its kind changed. Transport and time-out faults make the
    // call fail, and lastError becomes EIO or ETIMEDOUT.
    for (const auto& [kind, error] : {std::pair{platform::vdrive::Fault::Kind::Transport, EIO},
                                      std::pair{platform::vdrive::Fault::Kind::Timeout, ETIMEDOUT}}) {
        fault.kind = kind;
        platform::virtualDrive(0)->addFault(fault);
        record = {};
        EXPECT_FALSE(inquiry(handle, record, data, sizeof data));
        EXPECT_EQ(platform::lastError(), error);
    }
}

TEST_F(DeviceSetTest, RefusesMalformedRecords) {
    ASSERT_TRUE(platform::configureDevices("virtual"));
    const platform::Handle handle = platform::openDevice("virtual:0");
    std::uint8_t data[8];
    platform::PassThroughRecord record;
    // A record that passes is made first, so each variant differs from a good record in one field
    // only.
    ASSERT_TRUE(inquiry(handle, record, data, sizeof data));
    for (int variant = 0; variant < 3; ++variant) {
        platform::PassThroughRecord bad = record;
        // A CDB length of 0 or 17 is refused, as is a null buffer while the transfer length is
        // nonzero.
        if (variant == 0) bad.cdbLength = 0;
        if (variant == 1) bad.cdbLength = 17;
        if (variant == 2) bad.dataBuffer = nullptr;
        EXPECT_FALSE(platform::passThrough(handle, bad)) << variant;
        EXPECT_EQ(platform::lastError(), EINVAL) << variant;
    }
}

// The set is read from TOLVO_DEVICES on first use, so these run in a fresh
// process of their own (the death-test machinery re-runs the binary).
class DeviceSetFromEnvironment : public ::testing::Test {
protected:
    // The "threadsafe" style re-runs the binary for each death test. The child then reaches its
    // first devices() call with no set read yet.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// The variable is set before the first use of the set, so that first use reads it. Printing "read"
// shows that the child got to the end. The exit code carries the result of the checks.
TEST_F(DeviceSetFromEnvironment, ReadsTheVariableOnFirstUse) {
    EXPECT_EXIT(
        {
            setenv("TOLVO_DEVICES", " virtual:cdrom , virtual:disk:ua ", 1);
            const bool ok = platform::devices().size() == 2 &&
                            platform::virtualDrive(0)->config().profile == Profile::CdRom &&
                            platform::virtualDrive(1)->config().unitAttention;
            std::fprintf(stderr, "read");
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "^read$");
}

// A bad item makes the whole set empty, with no pass-through. deviceSetError keeps the parse
// message, and the child prints it so the test can match it.
TEST_F(DeviceSetFromEnvironment, ABadVariableGivesNoDeviceAndSaysWhy) {
    EXPECT_EXIT(
        {
            setenv("TOLVO_DEVICES", "virtual,floppy", 1);
            const bool empty = platform::devices().empty() && !platform::passThroughAvailable();
            std::fprintf(stderr, "%s", platform::deviceSetError().c_str());
            std::exit(empty ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "^unknown item \"floppy\"");
}

}  // namespace
