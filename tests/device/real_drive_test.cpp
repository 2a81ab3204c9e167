// Both back-ends on a real drive whose SG_IO call a test stands in for: its time-outs and host failures.
#include <gtest/gtest.h>

#include <cstring>

#include "device_fixture.h"
#include "platform/linux_system.h"

namespace devicetest {
namespace {

constexpr unsigned char kDidTimeOut = 0x03;
constexpr unsigned char kDidNoConnect = 0x01;

// The host status every command but INQUIRY ends with; INQUIRY always answers, so that the bus scans find the drive.
unsigned char failingHostStatus = 0;
int commandsSeen = 0;
enum class Inquiry { Answers, Fails, EmptyAnswer };
Inquiry inquiryMode = Inquiry::Answers;

int fakeSgIo(int, sg_io_hdr_t* header) {
    const unsigned char* cdb = header->cmdp;
    if (cdb[0] == 0x12 && inquiryMode == Inquiry::Fails) {
        header->host_status = kDidNoConnect;
        return 0;
    }
    if (cdb[0] == 0x12 && inquiryMode == Inquiry::EmptyAnswer) {
        std::memset(header->dxferp, 0, header->dxfer_len);
        return 0;
    }
    if (cdb[0] == 0x12) {
        unsigned char data[36] = {0x05, 0x80, 0x05, 0x32, 31};
        std::memcpy(data + 8, "TOLVO   STAND-IN DRIVE  0001", 28);
        unsigned n = std::min<unsigned>(header->dxfer_len, sizeof data);
        std::memcpy(header->dxferp, data, n);
        header->resid = static_cast<int>(header->dxfer_len - n);
        return 0;
    }
    ++commandsSeen;
    header->host_status = failingHostStatus;
    header->resid = static_cast<int>(header->dxfer_len);
    return 0;
}

class RealDrive : public DeviceFixture {
protected:
    void start(Backend backend) {
        platform::linux_system::setSgIoForTesting(fakeSgIo);
        failingHostStatus = 0;
        inquiryMode = Inquiry::Answers;
        setUpDevice(backend, "/dev/null");
        commandsSeen = 0;
    }
    void stop() {
        tearDownDevice();
        platform::linux_system::setSgIoForTesting(nullptr);
        platform::configureDevices("virtual");
    }
};

class RealDriveTest : public testing::TestWithParam<Backend>, public RealDrive {
protected:
    void SetUp() override { start(GetParam()); }
    void TearDown() override { stop(); }
};

class SptiRealDriveTest : public testing::Test, public RealDrive {
protected:
    void SetUp() override { start(Backend::Spti); }
    void TearDown() override { stop(); }
};

TEST_P(RealDriveTest, ATimedOutCommandIsNotTriedAgain) {
    EXPECT_EQ(tap->unit.description.substr(0, 8), "TOLVO   ");
    EXPECT_EQ(cmd.tur().targetStatus, 0);
    failingHostStatus = kDidTimeOut;
    commandsSeen = 0;
    CmdRet r = cmd.read10(ibuf.data, 0, 1, 2048);
    EXPECT_EQ(commandsSeen, 1);
    EXPECT_EQ(r.targetStatus, isAspi() ? device::kAspiTimeout : device::kSptiNoDevice);
    EXPECT_EQ(r.status, r.targetStatus);
    EXPECT_EQ(tap->status, r.targetStatus);
    EXPECT_EQ(errhistory.size(), 1u);
}

TEST_P(RealDriveTest, AHostFailureIsTriedFourTimes) {
    failingHostStatus = kDidNoConnect;
    CmdRet r = cmd.tur();
    EXPECT_EQ(commandsSeen, 4);
    EXPECT_EQ(r.targetStatus, noDeviceStatus());
    EXPECT_EQ(errhistory.size(), 1u);
}

TEST_F(SptiRealDriveTest, ScanKeepsADriveByItsInquiryData) {
    inquiryMode = Inquiry::Fails;  // the 0x43 fill stays: kept, as type 67 with a description of C
    tap->ScanAll();
    ASSERT_EQ(tap->adapters[0].units.size(), 1u);
    EXPECT_EQ(tap->adapters[0].units[0].type, 67);
    EXPECT_EQ(tap->adapters[0].units[0].description, std::string(28, 'C'));
    inquiryMode = Inquiry::EmptyAnswer;  // additional length 0: closed and left out
    EXPECT_EQ(tap->ScanAll(), 0);
    EXPECT_TRUE(tap->adapters[0].units.empty());
}

INSTANTIATE_TEST_SUITE_P(Backends, RealDriveTest, testing::Values(Backend::Aspi, Backend::Spti));

}  // namespace
}  // namespace devicetest
