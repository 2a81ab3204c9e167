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
bool neverAnswers = false;  // every command but INQUIRY stays under way (the SG_IO stand-in's 1)
int pollsSeen = 0;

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
    if (neverAnswers) {
        // The first call starts the request; each later one is a look at it.
        if (header->pack_id == 0) ++commandsSeen;
        header->pack_id = 1;
        ++pollsSeen;
        return 1;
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
        platform::linux_system::setNodeCheckForTesting([](const std::string&) { return true; });
        failingHostStatus = 0;
        inquiryMode = Inquiry::Answers;
        neverAnswers = false;
        setUpDevice(backend, "/dev/null");
        commandsSeen = 0;
    }
    void stop() {
        device::userBreakHook = nullptr;
        tearDownDevice();
        platform::linux_system::setSgIoForTesting(nullptr);
        platform::linux_system::setNodeCheckForTesting(nullptr);
        EXPECT_TRUE(platform::configureDevices("virtual"));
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
        EXPECT_EQ(err, std::string("Device command 28h: ") + c.cause + "\n");
        // The request was given up: nothing looks at it any more, and the next command goes out.
        const int polls = pollsSeen;
        EXPECT_EQ(cmd.tur().targetStatus, 0);
        EXPECT_EQ(pollsSeen, polls);
        EXPECT_EQ(commandsSeen, 2);
    }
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
