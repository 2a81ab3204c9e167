// Tests of the in-process ASPI manager over virtual drives.
#include "platform/platform.h"

#include "platform/linux_system.h"
#include "platform/vdrive/virtual_drive.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace platform::aspi;

// Each test starts with two adapters and the manager's two entry points resolved. Adapter 0 is the
// default virtual drive and adapter 1 the disk, so the tests expect INQUIRY device type 5 on
// adapter 0 and 0 on adapter 1.
class AspiTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(platform::configureDevices("virtual,virtual:disk"));
        module = platform::loadLibrary("wnaspi32.dll");
        ASSERT_NE(module, nullptr);
        supportInfo = reinterpret_cast<platform::AspiSupportInfoFn>(
            platform::getProcAddress(module, "GetASPI32SupportInfo"));
        send = reinterpret_cast<platform::AspiSendCommandFn>(platform::getProcAddress(module, "SendASPI32Command"));
        ASSERT_NE(supportInfo, nullptr);
        ASSERT_NE(send, nullptr);
    }
    void TearDown() override {
        platform::freeLibrary(module);
        // The library is freed first, then the device set goes back to a single default drive, so
        // the next test does not inherit this test's adapters or its leftover faults.
        ASSERT_TRUE(platform::configureDevices("virtual"));
    }

    // INQUIRY of 36 bytes to adapter ha, as the ASPI back-end sends it.
    SRB_ExecSCSICmd inquiry(std::uint8_t ha, std::uint32_t length = 36) {
        SRB_ExecSCSICmd srb;
        srb.SRB_HaId = ha;
        srb.SRB_Flags = SRB_DIR_IN | SRB_ENABLE_RESIDUAL_COUNT;
        // SRB_BufLen is the host buffer size, while the CDB always asks for 36 bytes. With length
        // 64 the drive answers 36 bytes, leaving a residual of 28.
        srb.SRB_BufLen = length;
        srb.SRB_BufPointer = data;
        srb.SRB_SenseLen = 255;
        srb.SRB_CDBLen = 6;
        srb.CDBByte[0] = 0x12;
        srb.CDBByte[4] = 36;
        return srb;
    }

    // Arms a one-shot fault on the next INQUIRY of the given drive. The kind decides how that
    // command fails, and the sense key and ASC are the values the Sense case reads back.
    void addFault(std::size_t drive, platform::vdrive::Fault::Kind kind) {
        platform::vdrive::Fault fault;
        fault.kind = kind;
        fault.opcode = 0x12;
        fault.key = 0x02;
        fault.asc = 0x3A;
        // Because only one INQUIRY fails, an INQUIRY sent after it succeeds, as the abort test
        // relies on.
        fault.times = 1;
        platform::virtualDrive(drive)->addFault(fault);
    }

    platform::Module module = nullptr;
    platform::AspiSupportInfoFn supportInfo = nullptr;
    platform::AspiSendCommandFn send = nullptr;
    // Every block built by inquiry() points at this one 64-byte buffer, so each command overwrites
    // what the previous one returned.
    std::uint8_t data[64] = {};
};

// The manager is found by name regardless of case, and any other name or a null name gives no
// module. Lookups of an unknown export, or on a null or freed module, give null.
TEST(AspiLibrary, LoadsOnlyTheManagerByName) {
    EXPECT_EQ(platform::loadLibrary("kernel32.dll"), nullptr);
    EXPECT_EQ(platform::loadLibrary(nullptr), nullptr);
    const platform::Module module = platform::loadLibrary("WNASPI32.DLL");
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(platform::getProcAddress(module, "SendASPI32Commands"), nullptr);
    EXPECT_EQ(platform::getProcAddress(nullptr, "SendASPI32Command"), nullptr);
    platform::freeLibrary(module);
    EXPECT_EQ(platform::getProcAddress(module, "SendASPI32Command"), nullptr);  // unloaded
}

TEST_F(AspiTest, SupportInfoCountsOneAdapterPerDevice) {
    // The status sits in bits 8 to 15 and the adapter count in the low byte: two devices give
    // (SS_COMP << 8) | 2. An empty device set keeps a count of 0 and reports SS_NO_ADAPTERS as the
    // status.
    EXPECT_EQ(supportInfo(), (std::uint32_t{SS_COMP} << 8) | 2);
    ASSERT_TRUE(platform::configureDevices("none"));
    EXPECT_EQ(supportInfo() & 0xFF, 0u);
    EXPECT_EQ((supportInfo() >> 8) & 0xFF, SS_NO_ADAPTERS);
}

TEST_F(AspiTest, AdapterInquiryEndsPastTheLastAdapter) {
    for (std::uint8_t ha = 0; ha < 2; ++ha) {
        SRB_HAInquiry srb;
        srb.SRB_HaId = ha;
        EXPECT_EQ(send(&srb), SS_COMP);
        EXPECT_EQ(srb.SRB_Status, SS_COMP);
        EXPECT_EQ(srb.HA_Count, 2);
        EXPECT_EQ(srb.HA_SCSI_ID, 7);
        EXPECT_STREQ(reinterpret_cast<const char*>(srb.HA_Identifier), "VIRTUAL");
        // HA_Unique[2] being 1 is how the manager reports that it supports residual counts.
        EXPECT_EQ(srb.HA_Unique[2], 1);  // residual counts reported
    }
    SRB_HAInquiry past;
    past.SRB_HaId = 2;
    send(&past);
    // Only failure is required for adapter 2; the exact status is not pinned here.
    EXPECT_NE(past.SRB_Status, SS_COMP);
}

// Only target 0, LUN 0 of an existing adapter has a device type. Any other target or LUN gives
// SS_NO_DEVICE with type 255, and adapter 2 gives SS_INVALID_HA.
TEST_F(AspiTest, DeviceTypeOfTargetZeroOnly) {
    struct Case {
        std::uint8_t ha, target, lun, status, type;
    };
    for (const Case& c : {Case{0, 0, 0, SS_COMP, 5}, Case{1, 0, 0, SS_COMP, 0}, Case{0, 1, 0, SS_NO_DEVICE, 255},
                          Case{0, 15, 0, SS_NO_DEVICE, 255}, Case{0, 0, 1, SS_NO_DEVICE, 255},
                          Case{2, 0, 0, SS_INVALID_HA, 255}}) {
        SRB_GDEVBlock srb;
        srb.SRB_HaId = c.ha;
        srb.SRB_Target = c.target;
        srb.SRB_Lun = c.lun;
        send(&srb);
        EXPECT_EQ(srb.SRB_Status, c.status) << int(c.ha) << "." << int(c.target) << "." << int(c.lun);
        EXPECT_EQ(srb.SRB_DeviceType, c.type) << int(c.ha) << "." << int(c.target) << "." << int(c.lun);
    }
}

TEST_F(AspiTest, ExecutesWithResidualAndStatus) {
    SRB_ExecSCSICmd srb = inquiry(0, 64);
    EXPECT_EQ(send(&srb), SS_COMP);
    EXPECT_EQ(srb.SRB_Status, SS_COMP);
    EXPECT_EQ(srb.SRB_TargStat, 0);
    // Here 64 bytes were offered, 36 were returned, and 28 remain in SRB_BufLen.
    EXPECT_EQ(srb.SRB_BufLen, 64u - 36u);  // the residual
    EXPECT_EQ(data[0], 5);

    SRB_ExecSCSICmd quiet = inquiry(0, 64);
    quiet.SRB_Flags = SRB_DIR_IN;  // no residual asked for
    send(&quiet);
    EXPECT_EQ(quiet.SRB_Status, SS_COMP);
    // Without SRB_ENABLE_RESIDUAL_COUNT, SRB_BufLen is left at the 64 the caller gave.
    EXPECT_EQ(quiet.SRB_BufLen, 64u);

    // A sense fault reaches the drive: the send returns SS_ERR with target status 2, an OK host
    // status, and fixed-format sense data copied into SenseArea. The residual equals the whole 36
    // bytes because no data was transferred.
    addFault(0, platform::vdrive::Fault::Kind::Sense);
    SRB_ExecSCSICmd failed = inquiry(0);
    EXPECT_EQ(send(&failed), SS_ERR);
    EXPECT_EQ(failed.SRB_TargStat, 0x02);
    EXPECT_EQ(failed.SRB_HaStat, HASTAT_OK);
    EXPECT_EQ(failed.SenseArea[0] & 0x7F, 0x70);
    EXPECT_EQ(failed.SenseArea[2] & 0x0F, 0x02);
    EXPECT_EQ(failed.SenseArea[12], 0x3A);
    EXPECT_EQ(failed.SRB_BufLen, 36u);  // nothing moved

    // A transport fault never gets a target status. It shows up only as the host adapter status
    // HASTAT_DO_DU.
    addFault(1, platform::vdrive::Fault::Kind::Transport);
    SRB_ExecSCSICmd lost = inquiry(1);
    EXPECT_EQ(send(&lost), SS_ERR);
    EXPECT_EQ(lost.SRB_TargStat, 0);
    EXPECT_EQ(lost.SRB_HaStat, HASTAT_DO_DU);
}

// Each case spoils one field of an otherwise valid INQUIRY and names the status the manager must
// set for it. A null block is refused through the return value alone.
TEST_F(AspiTest, RefusesBadRequests) {
    struct Case {
        const char* name;
        void (*spoil)(SRB_ExecSCSICmd&);
        std::uint8_t status;
    };
    const Case cases[] = {
        {"adapter past the last", [](SRB_ExecSCSICmd& s) { s.SRB_HaId = 2; }, SS_INVALID_HA},
        {"target 3", [](SRB_ExecSCSICmd& s) { s.SRB_Target = 3; }, SS_NO_DEVICE},
        {"no CDB", [](SRB_ExecSCSICmd& s) { s.SRB_CDBLen = 0; }, SS_INVALID_SRB},
        {"CDB of 17", [](SRB_ExecSCSICmd& s) { s.SRB_CDBLen = 17; }, SS_INVALID_SRB},
        {"both directions", [](SRB_ExecSCSICmd& s) { s.SRB_Flags |= SRB_DIR_OUT; }, SS_INVALID_SRB},
        {"no buffer", [](SRB_ExecSCSICmd& s) { s.SRB_BufPointer = nullptr; }, SS_INVALID_SRB},
        {"unknown request", [](SRB_ExecSCSICmd& s) { s.SRB_Cmd = 0x17; }, SS_INVALID_CMD},
    };
    for (const Case& c : cases) {
        SRB_ExecSCSICmd srb = inquiry(0);
        c.spoil(srb);
        send(&srb);
        EXPECT_EQ(srb.SRB_Status, c.status) << c.name;
    }
    EXPECT_EQ(send(nullptr), SS_INVALID_SRB);
}

// A timeout fault leaves the block pending. An abort sets it to SS_ABORTED, and a second abort of
// the same block fails.
TEST_F(AspiTest, AnUnansweredCommandStaysPendingUntilAborted) {
    addFault(0, platform::vdrive::Fault::Kind::Timeout);
    SRB_ExecSCSICmd srb = inquiry(0);
    EXPECT_EQ(send(&srb), SS_PENDING);
    EXPECT_EQ(srb.SRB_Status, SS_PENDING);

    SRB_Abort abort;
    abort.SRB_ToAbort = &srb;
    EXPECT_EQ(send(&abort), SS_COMP);
    EXPECT_EQ(srb.SRB_Status, SS_ABORTED);
    EXPECT_EQ(send(&abort), SS_ABORT_FAIL);  // no longer pending

    // Sent again, the same block completes normally.
    EXPECT_EQ(send(&srb), SS_COMP);
}

// A calendar clock the test moves by hand through testNow.
std::time_t testNow = 0;
std::time_t testClock() { return testNow; }

TEST_F(AspiTest, AnUnansweredCommandEndsAsAHostTimeOutAfterAnHour) {
    testNow = 50'000;
    platform::setCalendarClockForTesting(testClock);
    addFault(0, platform::vdrive::Fault::Kind::Timeout);
    SRB_ExecSCSICmd srb = inquiry(0);
    EXPECT_EQ(send(&srb), SS_PENDING);
    testNow += 3599;
    // Reading the calendar time is what the test expects to end overdue commands. At 3599 seconds
    // after sending, the command is still pending, and at 3600 it ends as SS_ERR with
    // HASTAT_COMMAND_TIMEOUT.
    platform::calendarTime();
    EXPECT_EQ(srb.SRB_Status, SS_PENDING);
    testNow += 1;
    platform::calendarTime();
    EXPECT_EQ(srb.SRB_Status, SS_ERR);
    EXPECT_EQ(srb.SRB_HaStat, HASTAT_COMMAND_TIMEOUT);
    EXPECT_EQ(srb.SRB_TargStat, 0);
    SRB_Abort abort;
    abort.SRB_ToAbort = &srb;
    // A command that has already timed out can no longer be aborted.
    EXPECT_EQ(send(&abort), SS_ABORT_FAIL);
    platform::setCalendarClockForTesting(nullptr);
}

// A reset of adapter 0 aborts only adapter 0's pending command. The one on adapter 1 is then
// aborted explicitly, so nothing is left pending.
TEST_F(AspiTest, ResetEndsThePendingCommandsOfItsDeviceOnly) {
    addFault(0, platform::vdrive::Fault::Kind::Timeout);
    addFault(1, platform::vdrive::Fault::Kind::Timeout);
    SRB_ExecSCSICmd first = inquiry(0), second = inquiry(1);
    send(&first);
    send(&second);
    SRB_BusDeviceReset reset;
    reset.SRB_HaId = 0;
    EXPECT_EQ(send(&reset), SS_COMP);
    EXPECT_EQ(first.SRB_Status, SS_ABORTED);
    EXPECT_EQ(second.SRB_Status, SS_PENDING);
    SRB_Abort abort;
    abort.SRB_ToAbort = &second;
    EXPECT_EQ(send(&abort), SS_COMP);
}

// With the ua option, a reset makes the next command end in CHECK CONDITION with sense key 6 and
// ASC 0x29. The block carries no direction flags and no buffer here, and that is not refused.
TEST_F(AspiTest, ResetOfAVirtualDriveRaisesUnitAttention) {
    ASSERT_TRUE(platform::configureDevices("virtual::ua"));
    SRB_BusDeviceReset reset;
    reset.SRB_HaId = 0;
    EXPECT_EQ(send(&reset), SS_COMP);
    SRB_ExecSCSICmd tur;
    tur.SRB_CDBLen = 6;
    tur.SRB_SenseLen = 18;
    tur.SRB_Flags = SRB_ENABLE_RESIDUAL_COUNT;
    EXPECT_EQ(send(&tur), SS_ERR);
    EXPECT_EQ(tur.SRB_TargStat, 2);
    EXPECT_EQ(tur.SenseArea[2] & 0x0F, 6);
    EXPECT_EQ(tur.SenseArea[12], 0x29);
}

// A pending command on a drive that disappears when the set is replaced is aborted. Adapter 0 now
// reports the disk's type 0, and adapter 1 is refused with SS_INVALID_HA.
TEST_F(AspiTest, FollowsAReplacedDeviceSet) {
    addFault(1, platform::vdrive::Fault::Kind::Timeout);
    SRB_ExecSCSICmd waiting = inquiry(1);
    EXPECT_EQ(send(&waiting), SS_PENDING);
    SRB_ExecSCSICmd srb = inquiry(0);
    EXPECT_EQ(send(&srb), SS_COMP);
    EXPECT_EQ(data[0], 5);
    ASSERT_TRUE(platform::configureDevices("virtual:disk"));
    EXPECT_EQ(supportInfo() & 0xFF, 1u);
    EXPECT_EQ(waiting.SRB_Status, SS_ABORTED);  // its drive is gone
    srb = inquiry(0);
    EXPECT_EQ(send(&srb), SS_COMP);
    EXPECT_EQ(data[0], 0);  // the disk now
    srb = inquiry(1);
    EXPECT_EQ(send(&srb), SS_INVALID_HA);
}

TEST_F(AspiTest, ARealNodeThatAnswersNothingIsNoDevice) {
    // The node check is stubbed to accept any path and is restored before the ASSERT, so a failed
    // configure does not leave the stub in place. Both nodes appear as SG_IO adapters without a
    // device type. /dev/null accepts the command but fails it, while the missing path is
    // SS_NO_DEVICE.
    platform::linux_system::setNodeCheckForTesting([](const std::string&) { return true; });
    const bool configured = platform::configureDevices("/dev/null,/no/such/node");
    platform::linux_system::setNodeCheckForTesting(nullptr);
    ASSERT_TRUE(configured);
    for (std::uint8_t ha = 0; ha < 2; ++ha) {
        SRB_GDEVBlock type;
        type.SRB_HaId = ha;
        send(&type);
        EXPECT_EQ(type.SRB_Status, SS_NO_DEVICE) << int(ha);
        SRB_HAInquiry adapter;
        adapter.SRB_HaId = ha;
        send(&adapter);
        EXPECT_STREQ(reinterpret_cast<const char*>(adapter.HA_Identifier), "SG_IO");
    }
    SRB_ExecSCSICmd srb = inquiry(0);
    EXPECT_EQ(send(&srb), SS_ERR);  // /dev/null takes no SG_IO
    srb = inquiry(1);
    EXPECT_EQ(send(&srb), SS_NO_DEVICE);
}

}  // namespace
