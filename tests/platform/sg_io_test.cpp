// Tests of the pass-through request over the sg driver, with the driver's system calls stood in for, and on a real
// drive when there is one.
#include "platform/platform.h"

#include "platform/linux_system.h"
#include "support/fake_sg_driver.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

using fakesg::Reply;

// How the stand-in drive answers, and the data-out bytes it saw.
struct Answer {
    std::uint8_t status = 0;
    std::uint16_t hostStatus = 0;
    std::uint16_t driverStatus = 0;
    int residual = 0;
    unsigned duration = 0;
    std::vector<std::uint8_t> sense;
    std::uint8_t fill = 0;  // written into a data-in buffer
    Reply reply = Reply::Answer;
    std::vector<std::uint8_t> outSeen;
};
Answer answer;

Reply respond(sg_io_hdr_t& header) {
    if (header.dxfer_direction == SG_DXFER_FROM_DEV) std::memset(header.dxferp, answer.fill, header.dxfer_len);
    if (header.dxfer_direction == SG_DXFER_TO_DEV) {
        const auto* data = static_cast<const std::uint8_t*>(header.dxferp);
        answer.outSeen.assign(data, data + header.dxfer_len);
    }
    header.status = answer.status;
    header.host_status = answer.hostStatus;
    header.driver_status = answer.driverStatus;
    header.resid = answer.residual;
    header.duration = answer.duration;
    const std::size_t n = std::min<std::size_t>(answer.sense.size(), header.mx_sb_len);
    if (n > 0) std::memcpy(header.sbp, answer.sense.data(), n);
    header.sb_len_wr = static_cast<unsigned char>(n);
    return answer.reply;
}

class SgIoTest : public ::testing::Test {
protected:
    void SetUp() override { openNode("/dev/sg7", false); }
    void openNode(const char* path, bool blockNode) {
        answer = Answer{};
        fakesg::install();
        fakesg::driver().respond = respond;
        fakesg::driver().blockNode = blockNode;
        ASSERT_TRUE(platform::configureDevices(path));
        handle = platform::openDevice(path);
        ASSERT_NE(handle, platform::kInvalidHandle);
        (void)platform::takeAbandonReport();
    }
    void TearDown() override {
        ASSERT_TRUE(platform::configureDevices("virtual"));
        EXPECT_EQ(fakesg::driver().openDescriptors(), 0) << "every descriptor is closed with the device set";
        fakesg::remove();
    }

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

    // The cause of a request 2048 bytes above a limit of 64 KiB, sent as it is and refused by the system.
    std::string refusedAboveTheLimit() {
        std::vector<std::uint8_t> big(65536 + 2048);
        platform::PassThroughRecord r = record(0, true);
        r.dataBuffer = big.data();
        r.dataTransferLength = static_cast<std::uint32_t>(big.size());
        answer.reply = Reply::Refuse;
        fakesg::driver().refuseErrno = EINVAL;
        EXPECT_FALSE(platform::passThrough(handle, r));
        EXPECT_EQ(seen().dxfer_len, big.size());
        return platform::lastFailure();
    }

    static const sg_io_hdr_t& seen() { return fakesg::driver().written.back(); }
    static const std::vector<std::uint8_t>& cdbSeen() { return fakesg::driver().cdbs.back(); }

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
        EXPECT_EQ(seen().interface_id, 'S');
        EXPECT_EQ(seen().dxfer_direction, c.direction) << c.length << c.in;
        EXPECT_EQ(seen().dxfer_len, c.length);
        EXPECT_EQ(seen().dxferp, c.length ? buffer : nullptr);
        EXPECT_EQ(seen().timeout, 3600u * 1000u);
        EXPECT_EQ(seen().mx_sb_len, 24);
        EXPECT_EQ(cdbSeen(), (std::vector<std::uint8_t>{r.cdb, r.cdb + 10}));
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
        answer.fill = 0x5A;
        answer.residual = c.residual;
        platform::PassThroughRecord r = record(c.length, c.in);
        ASSERT_TRUE(platform::passThrough(handle, r)) << c.length;
        EXPECT_EQ(seen().dxfer_len, c.sent) << c.length;
        EXPECT_EQ(r.dataTransferLength, c.moved) << c.length;
        EXPECT_EQ(cdbSeen(), (std::vector<std::uint8_t>{r.cdb, r.cdb + 10})) << "the CDB is unchanged";
        if (c.in) {
            EXPECT_EQ(buffer[c.moved - 1], 0x5A) << c.length;
            if (c.moved < sizeof buffer) EXPECT_EQ(buffer[c.moved], 0xEE) << "nothing past what the drive sent";
        } else {
            ASSERT_EQ(answer.outSeen.size(), c.sent);
            EXPECT_EQ(answer.outSeen[c.length - 1], static_cast<std::uint8_t>(c.length - 1));
            EXPECT_EQ(answer.outSeen[c.length], 0) << "padded with zeros";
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
        answer.status = c.status;
        answer.driverStatus = c.driverStatus;
        answer.residual = c.residual;
        answer.sense = c.sense ? std::vector<std::uint8_t>{0x70, 0, 0x05, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0x24}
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
        {"refused by the driver", -1, ENOTTY, 0, 0, ENOTTY},
        {"no connection", 0, 0, 0x01, 0, EIO},
        {"host time-out", 0, 0, 0x03, 0, ETIMEDOUT},
        {"driver time-out", 0, 0, 0, 0x06, ETIMEDOUT},
        {"driver error with sense", 0, 0, 0, 0x04 | 0x08, EIO},
        {"host error beside sense", 0, 0, 0x07, 0x08, EIO},
    };
    for (const Case& c : cases) {
        answer.reply = c.result < 0 ? Reply::Refuse : Reply::Answer;
        fakesg::driver().refuseErrno = c.error;
        answer.hostStatus = c.hostStatus;
        answer.driverStatus = c.driverStatus;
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
        EXPECT_EQ(seen().timeout, milliseconds) << seconds;
    }
}

TEST_F(SgIoTest, AMalformedRecordNeverReachesTheDevice) {
    platform::PassThroughRecord r = record(2048, true);
    r.dataBuffer = nullptr;
    EXPECT_FALSE(platform::passThrough(handle, r));
    EXPECT_EQ(platform::lastError(), EINVAL);
    EXPECT_EQ(fakesg::driver().writes, 0);
}

// A wait the driver interrupts, or a poll or read that finds nothing yet, only waits again: the request is written
// once and its answer read once, whether the answer is there at once or comes while the layer waits.
TEST_F(SgIoTest, InterruptedAndEmptyCallsOnlyWaitAgain) {
    struct Case {
        const char* name;
        int fakesg::Driver::*count;
        Reply reply;
    };
    const Case cases[] = {
        {"write interrupted", &fakesg::Driver::writeEintr, Reply::Answer},
        {"poll interrupted", &fakesg::Driver::pollEintr, Reply::Answer},
        {"read interrupted", &fakesg::Driver::readEintr, Reply::Answer},
        {"read finds nothing", &fakesg::Driver::readEagain, Reply::Answer},
        {"answer comes later", &fakesg::Driver::pollEintr, Reply::Later},
    };
    for (const Case& c : cases) {
        fakesg::Driver& driver = fakesg::driver();
        const int writes = driver.writes;
        driver.*c.count = 2;
        answer.reply = c.reply;
        answer.fill = 0x6B;
        std::memset(buffer, 0, sizeof buffer);
        platform::PassThroughRecord r = record(2048, true);
        EXPECT_TRUE(platform::passThrough(handle, r)) << c.name << ": " << platform::lastFailure();
        EXPECT_EQ(driver.writes, writes + 1) << c.name << ": the command goes to the drive once";
        EXPECT_EQ(r.dataTransferLength, 2048u) << c.name;
        EXPECT_EQ(buffer[2047], 0x6B) << c.name;
        EXPECT_EQ(driver.held(), 0) << c.name;
        driver.*c.count = 0;
    }
}

// An answer that cannot be read whole fails the request with its cause; the next request is sent and answered.
TEST_F(SgIoTest, AnAnswerThatCannotBeReadFailsTheRequest) {
    struct Case {
        const char* name;
        int shortRead, readErrno;
        const char* failure;
    };
    const Case cases[] = {
        {"short read", 10, 0, "the sg driver's answer was cut short (10 of 88 bytes)"},
        {"read error", -1, EIO, "reading the sg driver's answer: Input/output error (errno 5)"},
    };
    for (const Case& c : cases) {
        fakesg::driver().shortRead = c.shortRead;
        fakesg::driver().readErrno = c.readErrno;
        platform::PassThroughRecord r = record(2048, true);
        EXPECT_FALSE(platform::passThrough(handle, r)) << c.name;
        EXPECT_EQ(platform::lastError(), EIO) << c.name;
        EXPECT_EQ(platform::lastFailure(), c.failure);
        EXPECT_EQ(r.dataTransferLength, 0u) << c.name;
        r = record(2048, true);
        EXPECT_TRUE(platform::passThrough(handle, r)) << c.name << ": " << platform::lastFailure();
    }
}

// The kernel breaks a request off at its time-out and may hand it back with made-up sense and no host status that
// says so: a failure that took the whole time-out is a time-out, whatever its status.
TEST_F(SgIoTest, AKernelTimeOutNamesItself) {
    answer.status = 0x02;
    answer.driverStatus = 0x08;
    answer.sense = {0x70, 0, 0x0B, 0, 0, 0, 0, 10};
    answer.duration = 3600 * 1000;
    platform::PassThroughRecord r = record(2048, true);
    EXPECT_FALSE(platform::passThrough(handle, r));
    EXPECT_EQ(platform::lastError(), ETIMEDOUT);
    EXPECT_EQ(platform::lastFailure(),
              "the kernel timed the request out after 3600 s: status 0x02, host status 0x00, driver status 0x08");
    answer.duration = 3599 * 1000;  // sense the drive gave before the time-out is delivered
    r = record(2048, true);
    EXPECT_TRUE(platform::passThrough(handle, r));
    EXPECT_EQ(r.scsiStatus, 0x02);
    EXPECT_EQ(r.sense[2], 0x0B);
}

int breakAfter = 0;
bool breakSoon() { return --breakAfter <= 0; }
bool neverBreak() { return false; }

constexpr int kResetDevice = 0x101, kResetTarget = 0x104;  // with the flag that keeps a reset from going further

// A break gives the request up and tries a reset of that device alone, a device reset then a target reset; the
// report says whether the drive was reset or still holds the request. A drive that still holds it sends the next
// request back unsent, with the reason, until it has let the old one go.
TEST_F(SgIoTest, ABreakGivesTheRequestUpAndResetsTheDeviceAlone) {
    struct Case {
        const char* name;
        int deviceErrno, targetErrno;
        std::vector<int> resets;
        const char* report;
    };
    const Case cases[] = {
        {"device reset", 0, 0, {kResetDevice}, "the drive was reset and holds no request"},
        {"target reset", EIO, 0, {kResetDevice, kResetTarget}, "the drive was reset and holds no request"},
        {"no reset", EIO, EACCES, {kResetDevice, kResetTarget},
         "the drive could not be reset (Permission denied (errno 13)) and still holds the abandoned request"},
    };
    for (const Case& c : cases) {
        fakesg::Driver& driver = fakesg::driver();
        driver.resets.clear();
        driver.resetErrno[0] = c.deviceErrno;
        driver.resetErrno[1] = c.targetErrno;
        answer.reply = Reply::Never;
        answer.fill = 0x11;
        std::memset(buffer, 0, sizeof buffer);
        breakAfter = 3;
        platform::PassThroughRecord r = record(2048, true);
        EXPECT_FALSE(platform::passThrough(handle, r, breakSoon)) << c.name;
        EXPECT_EQ(platform::lastError(), ECANCELED) << c.name;
        EXPECT_EQ(platform::lastFailure(), "the request was abandoned on a user break") << c.name;
        EXPECT_EQ(driver.resets, c.resets) << c.name;
        EXPECT_EQ(platform::takeAbandonReport(), c.report) << c.name;
        EXPECT_EQ(platform::takeAbandonReport(), "") << c.name << ": the report is given once";

        const bool stillHeld = c.targetErrno != 0;
        EXPECT_EQ(driver.held(), stillHeld ? 1 : 0) << c.name;
        answer.reply = Reply::Answer;
        answer.fill = 0x22;
        const int writes = driver.writes;
        r = record(2048, true);
        if (stillHeld) {
            EXPECT_FALSE(platform::passThrough(handle, r, neverBreak)) << c.name;
            EXPECT_EQ(platform::lastError(), EBUSY) << c.name;
            EXPECT_EQ(platform::lastFailure(), "the drive still holds an abandoned request; this request was not sent");
            EXPECT_EQ(driver.writes, writes) << c.name;
            driver.answerHeld();
            r = record(2048, true);
        }
        EXPECT_TRUE(platform::passThrough(handle, r)) << c.name << ": " << platform::lastFailure();
        EXPECT_EQ(buffer[0], 0x22) << c.name << ": nothing of the abandoned request's answer reaches the buffer";
        EXPECT_EQ(driver.held(), 0) << c.name;
    }
    EXPECT_EQ(fakesg::driver().openDescriptors(), 1) << "the descriptors given up are closed";
}

// A request that cannot be moved off the handle's descriptor (no fresh descriptor, no duplicate) is never read into
// a later request: nothing more goes out until it can be moved aside.
TEST_F(SgIoTest, ARequestThatCannotBeSetAsideHoldsBackTheNextOne) {
    for (bool fakesg::Driver::*failure : {&fakesg::Driver::failOpen, &fakesg::Driver::failDuplicate,
                                          &fakesg::Driver::failDup3}) {
        fakesg::Driver& driver = fakesg::driver();
        answer.reply = Reply::Never;
        driver.*failure = true;
        breakAfter = 1;
        platform::PassThroughRecord r = record(2048, true);
        EXPECT_FALSE(platform::passThrough(handle, r, breakSoon));
        EXPECT_EQ(platform::takeAbandonReport(), "the drive was reset, but the abandoned request could not be set aside");
        answer.reply = Reply::Answer;
        answer.fill = 0x33;
        const int writes = driver.writes;
        r = record(2048, true);
        EXPECT_FALSE(platform::passThrough(handle, r));
        EXPECT_EQ(platform::lastError(), EBUSY);
        EXPECT_EQ(platform::lastFailure(),
                  "the drive still holds an abandoned request that could not be set aside; this request was not sent");
        EXPECT_EQ(driver.writes, writes);
        driver.*failure = false;
        std::memset(buffer, 0, sizeof buffer);
        r = record(2048, true);
        EXPECT_TRUE(platform::passThrough(handle, r)) << platform::lastFailure();
        EXPECT_EQ(buffer[0], 0x33);
        EXPECT_EQ(driver.openDescriptors(), 1);
    }
}

// The device's largest request comes from BLKSECTGET. A larger request is still sent as it is; when the kernel
// refuses it, the cause names the limit.
TEST_F(SgIoTest, ALargerRequestThanTheDeviceTakesIsSentAsItIsAndSaysWhy) {
    EXPECT_EQ(platform::maxTransferLength(handle), 0u) << "a device that names no limit";
    fakesg::driver().maxTransfer = 65536;
    ASSERT_TRUE(platform::configureDevices("/dev/sg7,virtual"));
    handle = platform::openDevice("/dev/sg7");
    EXPECT_EQ(platform::maxTransferLength(handle), 65536u);
    const platform::Handle virtualDrive = platform::openDevice("virtual:0");
    EXPECT_EQ(platform::maxTransferLength(virtualDrive), 0u);
    platform::closeDevice(virtualDrive);

    EXPECT_EQ(refusedAboveTheLimit(),
              "the request of 67584 bytes is larger than the 65536 bytes of the device's usual request size; "
              "the sg driver refused the request: Invalid argument (errno 22)");
    platform::PassThroughRecord r = record(2048, true);
    EXPECT_FALSE(platform::passThrough(handle, r));
    EXPECT_EQ(platform::lastFailure(), "the sg driver refused the request: Invalid argument (errno 22)");
}

// A node without an sg node beside it takes one blocking SG_IO call per request, repeated when a signal
// interrupts it; its answer, or the failure of the call, is what the request gives.
class SgIoBlockingTest : public SgIoTest {
protected:
    void SetUp() override { openNode("/dev/sr7", true); }
};

TEST_F(SgIoBlockingTest, OneCallAnswersTheRequest) {
    const std::vector<std::uint8_t> sense = {0x70, 0, 0x05, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0x24};
    struct Case {
        const char* name;
        std::uint32_t length;
        std::uint8_t status;
        std::uint16_t hostStatus, driverStatus;
        int residual;
        bool sense;
        int interrupts;
        int refusal;  // errno of a refused call, 0 when the call succeeds
        bool ok;
        int lastError;
        const char* failure;
        std::uint32_t moved;
    };
    const Case cases[] = {
        {"full answer", 2048, 0, 0, 0, 0, false, 0, 0, true, 0, "", 2048},
        {"odd length through the layer's buffer", 6, 0, 0, 0, 11, false, 0, 0, true, 0, "", 5},
        {"check condition with sense", 2048, 0x02, 0, 0x08, 2048, true, 0, 0, true, 0, "", 0},
        {"interrupted twice", 2048, 0, 0, 0, 0, false, 2, 0, true, 0, "", 2048},
        {"call refused", 2048, 0, 0, 0, 0, false, 0, ENOTTY, false, ENOTTY,
         "SG_IO: Inappropriate ioctl for device (errno 25)", 0},
        {"no connection", 2048, 0, 0x01, 0, 0, false, 0, 0, false, EIO,
         "the kernel failed the request: host status 0x01, driver status 0x00", 2048},
        {"driver time-out", 2048, 0, 0, 0x06, 0, false, 0, 0, false, ETIMEDOUT,
         "the kernel timed the request out: host status 0x00, driver status 0x06", 2048},
    };
    for (const Case& c : cases) {
        fakesg::Driver& driver = fakesg::driver();
        const int calls = driver.blockingCalls;
        answer.status = c.status;
        answer.hostStatus = c.hostStatus;
        answer.driverStatus = c.driverStatus;
        answer.residual = c.residual;
        answer.sense = c.sense ? sense : std::vector<std::uint8_t>{};
        answer.reply = c.refusal != 0 ? Reply::Refuse : Reply::Answer;
        answer.fill = 0x5A;
        driver.refuseErrno = c.refusal;
        driver.blockingEintr = c.interrupts;
        std::memset(buffer, 0xEE, sizeof buffer);
        platform::PassThroughRecord r = record(c.length, true);
        // The call has ended before the wait begins: a break finds nothing to give up.
        EXPECT_EQ(platform::passThrough(handle, r, [] { return true; }), c.ok) << c.name;
        EXPECT_EQ(driver.blockingCalls, calls + 1 + c.interrupts) << c.name;
        EXPECT_EQ(seen().dxfer_len, c.length < 16 ? 16u : c.length) << c.name;
        EXPECT_EQ(cdbSeen(), (std::vector<std::uint8_t>{r.cdb, r.cdb + 10})) << c.name;
        EXPECT_EQ(r.dataTransferLength, c.moved) << c.name;
        if (c.moved > 0) EXPECT_EQ(buffer[c.moved - 1], 0x5A) << c.name;
        if (c.length < sizeof buffer) EXPECT_EQ(buffer[c.length], 0xEE) << c.name << ": nothing past the length";
        EXPECT_EQ(r.scsiStatus, c.refusal != 0 ? 0 : c.status) << c.name;
        EXPECT_EQ(r.sense[12], c.sense ? 0x24 : 0) << c.name;
        if (!c.ok) {
            EXPECT_EQ(platform::lastError(), c.lastError) << c.name;
            EXPECT_EQ(platform::lastFailure(), c.failure) << c.name;
        }
    }
    EXPECT_EQ(fakesg::driver().writes + fakesg::driver().polls + fakesg::driver().reads, 0)
        << "nothing goes the sg driver's way";
    EXPECT_TRUE(fakesg::driver().resets.empty());
}

// A block node tells its limit in 512-byte sectors; a refused larger request names it.
TEST_F(SgIoBlockingTest, ARefusedRequestAboveTheLimitNamesIt) {
    fakesg::driver().maxTransfer = 65536;
    ASSERT_TRUE(platform::configureDevices("/dev/sr7"));
    handle = platform::openDevice("/dev/sr7");
    EXPECT_EQ(platform::maxTransferLength(handle), 65536u);
    EXPECT_EQ(refusedAboveTheLimit(),
              "the request of 67584 bytes is larger than the 65536 bytes of the device's usual request size; "
              "SG_IO: Invalid argument (errno 22)");
}

// The queue's hard limit (max_hw_sectors_kb) comes from sysfs beside the node; a request above it says so, one
// above only the usual size (max_sectors_kb, when BLKSECTGET does not answer) says that. The usual size stays the
// limit the program keeps its transfers within.
TEST_F(SgIoTest, TheCauseSaysWhichLimitARefusedRequestPassed) {
    testsupport::TempDir sysfs;
    const std::string queue = sysfs.path() + "/dev/char/21:250/device/block/sdz/queue";
    std::filesystem::create_directories(queue);
    sysfs.write("dev/char/21:250/device/block/sdz/queue/max_sectors_kb", "32\n");
    platform::linux_system::setSysfsRootForTesting(sysfs.path());
    struct Case {
        const char* hardKb;
        const char* cause;
    } cases[] = {
        {"64\n", "the request of 67584 bytes is larger than the 65536 bytes the device takes at most; "},
        {"128\n", "the request of 67584 bytes is larger than the 32768 bytes of the device's usual request size; "},
    };
    for (const Case& c : cases) {
        sysfs.write("dev/char/21:250/device/block/sdz/queue/max_hw_sectors_kb", c.hardKb);
        platform::closeDevice(handle);
        handle = platform::openDevice("/dev/sg7");
        EXPECT_EQ(platform::maxTransferLength(handle), 32768u) << c.hardKb;
        EXPECT_EQ(refusedAboveTheLimit(), std::string(c.cause) +
                                              "the sg driver refused the request: Invalid argument "
                                              "(errno 22)")
            << c.hardKb;
    }
    platform::linux_system::setSysfsRootForTesting("");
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
