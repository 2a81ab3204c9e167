// Tests of the pass-through request over SG_IO, with the ioctl replaced, and on a real drive when there is one.
#include "platform/platform.h"

#include "platform/linux_system.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

// What the replaced ioctl saw, and what it answers.
struct FakeSgIo {
    sg_io_hdr_t seen{};
    std::vector<std::uint8_t> cdbSeen;
    int calls = 0;
    int result = 0;
    int error = 0;
    std::uint8_t status = 0;
    std::uint16_t hostStatus = 0;
    std::uint16_t driverStatus = 0;
    int residual = 0;
    std::vector<std::uint8_t> sense;
    std::uint8_t fill = 0;  // written into a data-in buffer
    std::vector<std::uint8_t> outSeen;  // the data of a data-out request
};
FakeSgIo fake;

int fakeSgIo(int, sg_io_hdr_t* header) {
    ++fake.calls;
    fake.seen = *header;
    fake.cdbSeen.assign(header->cmdp, header->cmdp + header->cmd_len);
    if (fake.result < 0) {
        errno = fake.error;
        return -1;
    }
    if (header->dxfer_direction == SG_DXFER_FROM_DEV)
        std::memset(header->dxferp, fake.fill, header->dxfer_len);
    if (header->dxfer_direction == SG_DXFER_TO_DEV) {
        const auto* data = static_cast<const std::uint8_t*>(header->dxferp);
        fake.outSeen.assign(data, data + header->dxfer_len);
    }
    header->status = fake.status;
    header->host_status = fake.hostStatus;
    header->driver_status = fake.driverStatus;
    header->resid = fake.residual;
    const std::size_t n = std::min<std::size_t>(fake.sense.size(), header->mx_sb_len);
    if (n > 0) std::memcpy(header->sbp, fake.sense.data(), n);
    header->sb_len_wr = static_cast<unsigned char>(n);
    return 0;
}

class SgIoTest : public ::testing::Test {
protected:
    void SetUp() override {
        fake = FakeSgIo{};
        platform::linux_system::setSgIoForTesting(fakeSgIo);
        platform::linux_system::setNodeCheckForTesting(anyPathIsANode);
        ASSERT_TRUE(platform::configureDevices("/dev/null"));
        handle = platform::openDevice("/dev/null");
        ASSERT_NE(handle, platform::kInvalidHandle);
    }
    void TearDown() override {
        platform::linux_system::setSgIoForTesting(nullptr);
        platform::linux_system::setNodeCheckForTesting(nullptr);
        ASSERT_TRUE(platform::configureDevices("virtual"));
    }

    static bool anyPathIsANode(const std::string&) { return true; }

    platform::PassThroughRecord record(std::uint32_t length, bool in) {
        platform::PassThroughRecord r;
        r.cdbLength = 10;
        r.cdb[0] = in ? 0x28 : 0x2A;
        r.cdb[8] = 1;
        r.senseInfoLength = 24;
        r.dataIn = in ? 1 : 0;
        r.dataTransferLength = length;
        r.dataBuffer = length ? buffer : nullptr;
        r.timeOutValue = 3600;
        return r;
    }

    platform::Handle handle = platform::kInvalidHandle;
    std::uint8_t buffer[2048] = {};
};

TEST_F(SgIoTest, MapsTheRequestOntoTheHeader) {
    struct Case {
        std::uint32_t length;
        bool in;
        int direction;
    };
    for (const Case& c : {Case{2048, true, SG_DXFER_FROM_DEV}, Case{2048, false, SG_DXFER_TO_DEV},
                          Case{0, true, SG_DXFER_NONE}, Case{0, false, SG_DXFER_NONE}}) {
        platform::PassThroughRecord r = record(c.length, c.in);
        ASSERT_TRUE(platform::passThrough(handle, r));
        EXPECT_EQ(fake.seen.interface_id, 'S');
        EXPECT_EQ(fake.seen.dxfer_direction, c.direction) << c.length << c.in;
        EXPECT_EQ(fake.seen.dxfer_len, c.length);
        EXPECT_EQ(fake.seen.dxferp, c.length ? buffer : nullptr);
        EXPECT_EQ(fake.seen.timeout, 3600u * 1000u);
        EXPECT_EQ(fake.seen.mx_sb_len, 24);
        EXPECT_EQ(fake.cdbSeen, (std::vector<std::uint8_t>{r.cdb, r.cdb + 10}));
    }
}

// An ATAPI drive behind libata takes a length that is not a multiple of 16 by PIO, which cannot end an answer of
// an odd byte count: such requests go out rounded up to 16 bytes, through a buffer of the layer's own, while the
// CDB and the caller's view of the request stay as they were.
TEST_F(SgIoTest, LengthsGoOutAsMultiplesOfSixteen) {
    struct Case {
        std::uint32_t length;
        bool in;
        std::uint32_t sent;
        int residual;
        std::uint32_t moved;
    };
    const Case cases[] = {
        {6, true, 16, 11, 5},    // INQUIRY with allocation 5 into an even host length
        {6, true, 16, 0, 6},     // a drive that pads: never more than the caller asked for
        {300, false, 304, 4, 300},
        {2048, true, 2048, 0, 2048},
    };
    for (const Case& c : cases) {
        std::memset(buffer, 0xEE, sizeof buffer);
        for (std::uint32_t i = 0; i < c.length && !c.in; ++i) buffer[i] = static_cast<std::uint8_t>(i);
        fake.fill = 0x5A;
        fake.residual = c.residual;
        platform::PassThroughRecord r = record(c.length, c.in);
        ASSERT_TRUE(platform::passThrough(handle, r)) << c.length;
        EXPECT_EQ(fake.seen.dxfer_len, c.sent) << c.length;
        EXPECT_EQ(r.dataTransferLength, c.moved) << c.length;
        EXPECT_EQ(fake.cdbSeen, (std::vector<std::uint8_t>{r.cdb, r.cdb + 10})) << "the CDB is unchanged";
        if (c.in) {
            EXPECT_EQ(buffer[c.moved - 1], 0x5A) << c.length;
            if (c.moved < sizeof buffer) EXPECT_EQ(buffer[c.moved], 0xEE) << "nothing past what the drive sent";
        } else {
            ASSERT_EQ(fake.outSeen.size(), c.sent);
            EXPECT_EQ(fake.outSeen[c.length - 1], static_cast<std::uint8_t>(c.length - 1));
            EXPECT_EQ(fake.outSeen[c.length], 0) << "padded with zeros";
        }
    }
}

TEST_F(SgIoTest, ReportsStatusBytesAndSense) {
    struct Case {
        const char* name;
        std::uint8_t status;
        std::uint16_t driverStatus;
        int residual;
        bool sense;
        std::uint32_t bytes;
    };
    const Case cases[] = {
        {"good", 0x00, 0, 0, false, 2048},
        {"short read", 0x00, 0, 48, false, 2000},
        {"residual past the length", 0x00, 0, 5000, false, 0},
        {"negative residual", 0x00, 0, -4, false, 2048},
        {"check condition with sense", 0x02, 0x08, 2048, true, 0},
        {"full status byte", 0x18, 0, 0, false, 2048},
    };
    for (const Case& c : cases) {
        fake.status = c.status;
        fake.driverStatus = c.driverStatus;
        fake.residual = c.residual;
        fake.sense = c.sense ? std::vector<std::uint8_t>{0x70, 0, 0x05, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0x24}
                             : std::vector<std::uint8_t>{};
        platform::PassThroughRecord r = record(2048, true);
        ASSERT_TRUE(platform::passThrough(handle, r)) << c.name;
        EXPECT_EQ(r.scsiStatus, c.status) << c.name;
        EXPECT_EQ(r.dataTransferLength, c.bytes) << c.name;
        EXPECT_EQ(r.sense[0], c.sense ? 0x70 : 0) << c.name;
        EXPECT_EQ(r.sense[12], c.sense ? 0x24 : 0) << c.name;
    }
}

TEST_F(SgIoTest, FailsOnIoctlHostAndDriverErrors) {
    struct Case {
        const char* name;
        int result, error;
        std::uint16_t hostStatus, driverStatus;
        int lastError;
    };
    const Case cases[] = {
        {"ioctl error", -1, ENOTTY, 0, 0, ENOTTY},
        {"no connection", 0, 0, 0x01, 0, EIO},
        {"host time-out", 0, 0, 0x03, 0, ETIMEDOUT},
        {"driver time-out", 0, 0, 0, 0x06, ETIMEDOUT},
        {"driver error with sense", 0, 0, 0, 0x04 | 0x08, EIO},
        {"host error beside sense", 0, 0, 0x07, 0x08, EIO},
    };
    for (const Case& c : cases) {
        fake.result = c.result;
        fake.error = c.error;
        fake.hostStatus = c.hostStatus;
        fake.driverStatus = c.driverStatus;
        platform::PassThroughRecord r = record(2048, true);
        EXPECT_FALSE(platform::passThrough(handle, r)) << c.name;
        EXPECT_EQ(platform::lastError(), c.lastError) << c.name;
    }
}

TEST_F(SgIoTest, TimeOutIsInMilliseconds) {
    for (const auto& [seconds, milliseconds] : {std::pair{0u, 0u}, std::pair{1u, 1000u}, std::pair{90u, 90000u},
                                                std::pair{0xFFFFFFFFu, 0xFFFFFFFFu}}) {
        platform::PassThroughRecord r = record(0, false);
        r.timeOutValue = seconds;
        ASSERT_TRUE(platform::passThrough(handle, r));
        EXPECT_EQ(fake.seen.timeout, milliseconds) << seconds;
    }
}

TEST_F(SgIoTest, AMalformedRecordNeverReachesTheDevice) {
    platform::PassThroughRecord r = record(2048, true);
    r.dataBuffer = nullptr;
    EXPECT_FALSE(platform::passThrough(handle, r));
    EXPECT_EQ(platform::lastError(), EINVAL);
    EXPECT_EQ(fake.calls, 0);
}

// The first optical drive or SCSI generic node this process may open.
std::string readableDrive() {
    DIR* dir = opendir("/dev");
    if (dir == nullptr) return {};
    std::vector<std::string> found;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.rfind("sr", 0) == 0 || name.rfind("sg", 0) == 0) found.push_back("/dev/" + name);
    }
    closedir(dir);
    std::sort(found.begin(), found.end());
    for (const std::string& path : found) {
        const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK);
        if (fd >= 0) {
            close(fd);
            return path;
        }
    }
    return {};
}

TEST(SgIoRealDrive, AnswersInquiry) {
    const std::string path = readableDrive();
    if (path.empty()) GTEST_SKIP() << "no readable /dev/sr* or /dev/sg* on this machine";
    ASSERT_TRUE(platform::configureDevices(path));
    const platform::Handle handle = platform::openDevice(path.c_str());
    ASSERT_NE(handle, platform::kInvalidHandle) << platform::lastError();
    std::uint8_t data[96] = {};
    platform::PassThroughRecord r;
    r.cdbLength = 6;
    r.cdb[0] = 0x12;
    r.cdb[4] = sizeof data;
    r.dataIn = 1;
    r.dataBuffer = data;
    r.dataTransferLength = sizeof data;
    r.senseInfoLength = 24;
    r.timeOutValue = 10;
    ASSERT_TRUE(platform::passThrough(handle, r)) << path << ": error " << platform::lastError();
    EXPECT_EQ(r.scsiStatus, 0);
    EXPECT_GE(r.dataTransferLength, 5u);
    EXPECT_NE(data[4], 0);  // additional length
    platform::closeDevice(handle);
    ASSERT_TRUE(platform::configureDevices("virtual"));
}

}  // namespace
