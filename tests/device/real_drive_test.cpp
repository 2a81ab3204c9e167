// Both back-ends on a real drive whose sg driver a test stands in for: its time-outs, host failures, abandoned
// requests and transfer limit.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "device_fixture.h"
#include "platform/linux_system.h"
#include "support/fake_sg_driver.h"
#include "support/temp_dir.h"

namespace devicetest {
namespace {

using fakesg::Reply;

constexpr unsigned char kDidTimeOut = 0x03;
constexpr unsigned char kDidNoConnect = 0x01;

// The host status every command but INQUIRY ends with; INQUIRY always answers, so that the bus scans find the drive.
unsigned char failingHostStatus = 0;
int commandsSeen = 0;
enum class Inquiry { Answers, Fails, EmptyAnswer };
Inquiry inquiryMode = Inquiry::Answers;
bool neverAnswers = false;  // every command but INQUIRY stays with the drive
bool kernelTimesOut = false;  // every command but INQUIRY ends at its time-out with made-up sense

Reply respond(sg_io_hdr_t& header) {
    const unsigned char* cdb = header.cmdp;
    if (cdb[0] == 0x12 && inquiryMode == Inquiry::Fails) {
        header.host_status = kDidNoConnect;
        return Reply::Answer;
    }
    if (cdb[0] == 0x12 && inquiryMode == Inquiry::EmptyAnswer) {
        std::memset(header.dxferp, 0, header.dxfer_len);
        return Reply::Answer;
    }
    if (cdb[0] == 0x12) {
        unsigned char data[36] = {0x05, 0x80, 0x05, 0x32, 31};
        std::memcpy(data + 8, "TOLVO   STAND-IN DRIVE  0001", 28);
        unsigned n = std::min<unsigned>(header.dxfer_len, sizeof data);
        std::memcpy(header.dxferp, data, n);
        header.resid = static_cast<int>(header.dxfer_len - n);
        return Reply::Answer;
    }
    ++commandsSeen;
    if (neverAnswers) return Reply::Never;
    if (fakesg::driver().maxTransfer > 0 && header.dxfer_len > static_cast<unsigned>(fakesg::driver().maxTransfer))
        return Reply::Refuse;
    if (kernelTimesOut) {
        header.status = 0x02;
        header.driver_status = 0x08;
        header.duration = header.timeout;
        const unsigned char sense[] = {0x70, 0, 0x0B, 0, 0, 0, 0, 10};
        std::memcpy(header.sbp, sense, sizeof sense);
        header.sb_len_wr = sizeof sense;
        return Reply::Answer;
    }
    header.host_status = failingHostStatus;
    header.resid = failingHostStatus != 0 ? static_cast<int>(header.dxfer_len) : 0;
    return Reply::Answer;
}

class RealDrive : public DeviceFixture {
protected:
    void start(Backend backend, int maxTransfer = 0) {
        fakesg::install();
        fakesg::driver().respond = respond;
        fakesg::driver().maxTransfer = maxTransfer;
        failingHostStatus = 0;
        inquiryMode = Inquiry::Answers;
        neverAnswers = false;
        kernelTimesOut = false;
        setUpDevice(backend, "/dev/sg7");
        commandsSeen = 0;
    }
    void stop() {
        device::userBreakHook = nullptr;
        tearDownDevice();
        EXPECT_TRUE(platform::configureDevices("virtual"));
        fakesg::remove();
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

int callbacks = 0;
void countCallback() { ++callbacks; }
bool breakPressed() { return true; }

// A request the drive never finishes holds the program neither past the ASPI time-out nor against the user break:
// it is given up after one attempt with the back-end's failure status, enters the error history, runs the
// callback and says why on standard error.
TEST_P(RealDriveTest, ARequestThatNeverEndsIsGivenUpOnTheTimeOutOrABreak) {
    struct Case {
        const char* name;
        bool byBreak;
        const char* cause;
    };
    for (const Case& c : {Case{"time-out", false, "no answer within 90 s; the request was abandoned"},
                          Case{"break", true, "the request was abandoned on a user break"}}) {
        if (!c.byBreak && !isAspi()) continue;  // the pass-through back-end keeps the kernel's hour
        SCOPED_TRACE(c.name);
        errhistory.clear();
        callbacks = 0;
        tap->errorCallback = countCallback;
        neverAnswers = true;
        commandsSeen = 0;
        platform::setCalendarClockForTesting(tickingClock);
        device::userBreakHook = c.byBreak ? breakPressed : nullptr;
        testing::internal::CaptureStderr();
        CmdRet r = cmd.read10(ibuf.data, 0, 1, 2048);
        const std::string err = testing::internal::GetCapturedStderr();
        device::userBreakHook = nullptr;
        neverAnswers = false;
        EXPECT_EQ(r.targetStatus, isAspi() ? device::kAspiTimeout : device::kSptiNoDevice);
        EXPECT_EQ(commandsSeen, 1);
        EXPECT_EQ(errhistory.size(), 1u);
        EXPECT_EQ(callbacks, 1);
        EXPECT_EQ(err, std::string("Device command 28h: ") + c.cause +
                           "\nDevice command 28h: the drive was reset and holds no request\n");
        EXPECT_EQ(fakesg::driver().resets, std::vector<int>{0x101}) << "a reset of the device alone";
        // The request was given up and the reset broke it off: the next command goes out and answers.
        EXPECT_EQ(fakesg::driver().held(), 0);
        EXPECT_EQ(cmd.tur().targetStatus, 0);
        EXPECT_EQ(commandsSeen, 2);
        fakesg::driver().resets.clear();
    }
}

// A command started alone (as the file transfers start theirs) has no cause line after it; what became of its
// request, when it was given up, is said at once.
TEST_P(RealDriveTest, AStartedCommandGivenUpSaysWhatBecameOfItsRequest) {
    neverAnswers = true;
    platform::setCalendarClockForTesting(tickingClock);
    device::userBreakHook = breakPressed;
    testing::internal::CaptureStderr();
    cmd.start_read10(ibuf.data, 0, 1, 2048);
    CmdRet r = tap->finish_command();
    const std::string err = testing::internal::GetCapturedStderr();
    device::userBreakHook = nullptr;
    neverAnswers = false;
    EXPECT_EQ(isAspi() ? r.targetStatus : r.status, isAspi() ? device::kAspiTimeout : 4) << "a failed request";
    EXPECT_EQ(err, "Device command 28h: the drive was reset and holds no request\n");
    EXPECT_EQ(cmd.tur().targetStatus, 0);
}

// A request that fails before a status names its cause on standard error, once, after its attempts; the status
// stays the back-end's failure status.
TEST_P(RealDriveTest, ATransportFailureSaysWhy) {
    struct Case {
        unsigned char hostStatus;
        const char* cause;
    };
    for (const Case& c : {Case{kDidNoConnect, "the kernel failed the request: host status 0x01, driver status 0x00"},
                          Case{kDidTimeOut, "the kernel timed the request out: host status 0x03, driver status 0x00"}}) {
        failingHostStatus = c.hostStatus;
        testing::internal::CaptureStderr();
        CmdRet r = cmd.tur();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(r.targetStatus, isAspi() && c.hostStatus == kDidTimeOut ? device::kAspiTimeout : noDeviceStatus());
        const std::string expected = std::string("Device command 00h: ") + (isAspi() ? "host adapter status " : "") +
                                     (isAspi() ? (c.hostStatus == kDidTimeOut ? "0x0b: " : "0x12: ") : "") + c.cause +
                                     "\n";
        EXPECT_EQ(err, expected);
    }
    failingHostStatus = 0;
    testing::internal::CaptureStderr();
    EXPECT_EQ(cmd.tur().targetStatus, 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "a command that succeeds says nothing";
}

// A request the kernel breaks off at its time-out is a time-out in both back-ends, and says so, whatever sense the
// kernel made up for it.
TEST_P(RealDriveTest, AKernelTimeOutIsATimeOut) {
    kernelTimesOut = true;
    testing::internal::CaptureStderr();
    CmdRet r = cmd.tur();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(commandsSeen, 1);
    EXPECT_EQ(r.targetStatus, isAspi() ? device::kAspiTimeout : device::kSptiNoDevice);
    EXPECT_EQ(err, std::string("Device command 00h: ") + (isAspi() ? "host adapter status 0x0b: " : "") +
                       "the kernel timed the request out after 3600 s: status 0x02, host status 0x00, driver status "
                       "0x08\n");
}

class LimitedDriveTest : public testing::TestWithParam<Backend>, public RealDrive {
protected:
    void SetUp() override { start(GetParam(), 128 * 1024); }
    void TearDown() override { stop(); }
};

// Each unit keeps its device's largest request: the ASPI manager reports it as the adapter's maximum transfer, and
// file transfers size their packets within it (1 MiB buffers here: a quarter would be 128 blocks of 2048 bytes).
TEST_P(LimitedDriveTest, TheUnitKeepsTheDevicesLargestRequest) {
    EXPECT_EQ(tap->unit.maxTransfer, 128 * 1024);
    EXPECT_EQ(device::filePacketBlocks(1000, ibuf, 2048), 64);
    EXPECT_EQ(device::filePacketBlocks(1000, ibuf, 512), 256);
    EXPECT_EQ(device::filePacketBlocks(10, ibuf, 2048), 10);
    EXPECT_EQ(device::filePacketBlocks(1000, ibuf, 256 * 1024), 1) << "the limit alone never leaves no packet";
    if (isAspi()) {
        EXPECT_EQ(tap->adapters[0].maxTransfer, 128 * 1024);
        tap->HaPrint(&tap->adapters[0]);
        EXPECT_NE(captured().find("Max transfer length         = 131072\n"), std::string::npos) << captured();
    }
}

// One command above the limit goes to the system whole, as it was built; its failure names the limit.
TEST_P(LimitedDriveTest, ACommandAboveTheLimitIsSentWholeAndSaysWhy) {
    testing::internal::CaptureStderr();
    CmdRet r = cmd.read10(ibuf.data, 0, 100, 2048);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(r.targetStatus, noDeviceStatus());
    const std::vector<std::uint8_t> read10{0x28, 0, 0, 0, 0, 0, 0, 0, 100, 0};
    EXPECT_EQ(std::vector<std::uint8_t>(fakesg::driver().cdbs.back().begin(), fakesg::driver().cdbs.back().begin() + 10),
              read10);
    EXPECT_EQ(fakesg::driver().written.back().dxfer_len, 204800u);
    EXPECT_NE(
        err.find("the request of 204800 bytes is larger than the 131072 bytes of the device's usual request size; "),
        std::string::npos)
        << err;
    EXPECT_EQ(cmd.read10(ibuf.data, 0, 64, 2048).targetStatus, 0);
}

// The table of inquiry data: a real unit with a kernel driver bound (sysfs shows its driver link) is claimed.
TEST_F(SptiRealDriveTest, TheInquiryTableShowsAClaimedUnit) {
    auto* spti = dynamic_cast<Spti*>(tap);
    ASSERT_NE(spti, nullptr);
    const std::string header = "Num TID LUN Claimed String                       Inquiry Header\n";
    spti->PrintInquiryData("/dev/sg7");
    EXPECT_EQ(captured(), header + "  0   0   0 No      TOLVO   STAND-IN DRIVE  0001 05 80 05 32 1F 00 00 00\n");
    testsupport::TempDir sysfs;
    std::filesystem::create_directories(sysfs.path() + "/dev/char/21:250/device/driver");
    platform::linux_system::setSysfsRootForTesting(sysfs.path());
    captured().clear();
    spti->PrintInquiryData(nullptr);
    platform::linux_system::setSysfsRootForTesting("");
    EXPECT_EQ(captured(), header + "  0   0   0 Yes     TOLVO   STAND-IN DRIVE  0001 05 80 05 32 1F 00 00 00\n");
}

// Without a limit from the system, a unit has none, and the ASPI manager reports the 16 MiB it always did.
TEST_P(RealDriveTest, AUnitWithoutALimitKeepsNone) {
    EXPECT_EQ(tap->unit.maxTransfer, isAspi() ? 16 << 20 : 0);
    EXPECT_EQ(device::filePacketBlocks(1000, ibuf, 2048), 128);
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
INSTANTIATE_TEST_SUITE_P(Backends, LimitedDriveTest, testing::Values(Backend::Aspi, Backend::Spti));

}  // namespace
}  // namespace devicetest
