// Both back-ends on the virtual drives: the bus scan, unit selection, attempts, statuses, histories, error callback.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "device_fixture.h"
#include "platform/linux_system.h"
#include "support/temp_dir.h"

namespace devicetest {
namespace {

using Kind = platform::vdrive::Fault::Kind;

// Counters the callbacks write and the tests read. BackendTest::SetUp resets all four before each
// test, while AspiTest resets only callbackRuns.
int callbackRuns = 0;
std::size_t errorsSeenByCallback = 0;
std::size_t commandsSeenByCallback = 0;
int statusSeenByCallback = 0;

// Takes a snapshot of both history sizes and tap->status at the moment the callback runs. This
// lets a test tell whether the histories and the status were already written before the back-end
// invoked the callback.
void countingCallback() {
    ++callbackRuns;
    errorsSeenByCallback = errhistory.size();
    commandsSeenByCallback = cmdhistory.size();
    statusSeenByCallback = tap->status;
}

// Used to check that an exception from the callback reaches the caller of the command, and to
// check which state was written before it left.
void throwingCallback() { throw std::runtime_error("from the callback"); }

// A callback that sends a failing command of its own.
void nestingCallback() {
    // The fault on the drive is still active, so this TUR also fails. The back-end would therefore
    // reach the callback again from inside it, and the test counts runs to show that it does not.
    ++callbackRuns;
    cmd.tur();
}

// Counts newline-ended lines, one per logged CDB plus the two marker lines. For example, four
// attempts plus the markers make 6 newlines, giving 4. The log must be closed first so that the
// end marker has been written.
int logLines(const testsupport::TempDir& dir) {
    std::string text = dir.read("log");
    return static_cast<int>(std::count(text.begin(), text.end(), '\n')) - 2;  // less the two markers
}

// Each test runs once with the ASPI back-end and once with the SPTI back-end, against the same
// pair of virtual drives.
class BackendTest : public testing::TestWithParam<Backend>, public DeviceFixture {
protected:
    void SetUp() override {
        // Two virtual drives, both expected to be found by the bus scan as type 5 units.
        setUpDevice(GetParam(), "virtual,virtual");
        callbackRuns = 0;
        errorsSeenByCallback = commandsSeenByCallback = 0;
        statusSeenByCallback = 0;
    }
    void TearDown() override { tearDownDevice(); }

    // Replaces the global logger with one that writes into this test's temp dir. attemptsLogged
    // then closes it and counts its lines, which is how the tests count how many times a command
    // actually went out.
    void startLog() { logger = new Logger(dir_.file("log").c_str()); }
    int attemptsLogged() {
        logger->close();
        return logLines(dir_);
    }

    testsupport::TempDir dir_;
};

TEST_P(BackendTest, FindsBothDrivesAndSelectsTheFirstUnit) {
    std::vector<std::string> names;
    for (const HostAdapter& adapter : tap->adapters)
        for (const Unit& u : adapter.units) {
            names.push_back(u.name);
            EXPECT_EQ(u.type, 5);
            EXPECT_FALSE(u.description.empty());
        }
    ASSERT_EQ(names.size(), 2u);
    // Under both back-ends, a unit name starts with the drive's number.
    EXPECT_EQ(names[0].substr(0, 2), "0.");
    EXPECT_EQ(names[1].substr(0, 2), "1.");
    // ASPI gives each drive its own adapter, whereas SPTI puts every unit under one adapter named
    // "SPTI" with SCSI ID 7.
    if (isAspi()) {
        EXPECT_EQ(names[0], "0.0.0");
        EXPECT_EQ(names[1], "1.0.0");
        EXPECT_EQ(tap->adapters.size(), 2u);
    } else {
        ASSERT_EQ(tap->adapters.size(), 1u);
        EXPECT_EQ(tap->adapters[0].name, "SPTI");
        EXPECT_EQ(tap->adapters[0].id, 1);  // the number of the last unit kept
        EXPECT_EQ(tap->adapters[0].scsiId, 7);
    }
    EXPECT_EQ(tap->unit.name, names[0]);
    EXPECT_EQ(tap->unit.lun, 0);
    EXPECT_EQ(tap->unit.type, 5);
    // A successful TUR reports targetStatus 0 and status 1, and the back-end's own status stays 0.
    CmdRet r = cmd.tur();
    EXPECT_EQ(r.targetStatus, 0);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(tap->status, 0);
}

TEST_P(BackendTest, SelectsUnitsByNameAndSendsToTheSelectedOne) {
    Unit before = tap->unit;
    // An unknown name is refused, and the current unit is left as it was.
    EXPECT_FALSE(tap->SetDevice("7.7.7"));
    EXPECT_EQ(tap->unit.name, before.name);
    EXPECT_EQ(tap->FindUnit(5, before.name.c_str()), nullptr);

    // The second drive is unit 0 of adapter 1 under ASPI, but unit 1 of adapter 0 under SPTI.
    std::string second = isAspi() ? tap->adapters[1].units[0].name : tap->adapters[0].units[1].name;
    addFault(senseFault(0x00, 2, 0x3A, 0), 1);  // only the second drive fails
    // Before the switch, commands still go to drive 0, which has no fault, so the TUR passes.
    EXPECT_EQ(cmd.tur().targetStatus, 0);
    ASSERT_TRUE(tap->SetDevice(second.c_str()));
    EXPECT_EQ(tap->unit.name, second);
    EXPECT_EQ(cmd.tur().targetStatus, 2);
    // Only the failure after the switch is recorded, and its history entry names the unit that was
    // addressed.
    ASSERT_EQ(errhistory.size(), 1u);
    EXPECT_EQ(errhistory[0].unit, second);
}

TEST_P(BackendTest, RescanKeepsTheCurrentUnitWorking) {
    std::string second = isAspi() ? "1.0.0" : tap->adapters[0].units[1].name;
    ASSERT_TRUE(tap->SetDevice(second.c_str()));
    // Two rescans in a row must keep the selected unit by name and keep it bound to the same
    // drive.
    tap->ScanAll();
    tap->ScanAll();
    EXPECT_EQ(tap->unit.name, second);
    // The fault is on drive 1 only, so a status of 2 shows that the command reached the second
    // drive rather than falling back to the first.
    addFault(senseFault(0x00, 2, 0x3A, 0), 1);
    EXPECT_EQ(cmd.tur().targetStatus, 2);  // still reaches the second drive
}

TEST_P(BackendTest, CheckConditionIsSentOnceAndKeptWithItsSense) {
    startLog();
    addFault(senseFault(0x00, 2, 0x3A, 0x01));
    tap->errorCallback = countingCallback;
    CmdRet r = cmd.tur();
    // A single logged attempt shows that a CHECK CONDITION returned by the target (status 2) is
    // not sent again.
    EXPECT_EQ(attemptsLogged(), 1);
    EXPECT_EQ(r.targetStatus, 2);
    EXPECT_EQ(tap->status, 2);
    EXPECT_EQ(tap->errorCount, 1);
    EXPECT_STREQ(r.GetSense(), "MEDIUM NOT PRESENT - TRAY CLOSED");
    ASSERT_EQ(errhistory.size(), 1u);
    EXPECT_EQ(errhistory[0].key, 2);
    EXPECT_EQ(errhistory[0].asc, 0x3A);
    EXPECT_EQ(errhistory[0].ascq, 1);
    EXPECT_EQ(errhistory[0].unit, tap->unit.name);
    ASSERT_EQ(cmdhistory.size(), 1u);
    EXPECT_EQ(cmdhistory[0].cdbLength, 6);
    EXPECT_EQ(cmdhistory[0].asc, 0x3A);
    EXPECT_EQ(callbackRuns, 1);
    EXPECT_EQ(errorsSeenByCallback, 1u);  // the callback runs after both histories were updated
    EXPECT_EQ(commandsSeenByCallback, 1u);
    EXPECT_EQ(statusSeenByCallback, 2);

    // The fault has no count, so it stays active: every TUR fails and runs the callback once each.
    EXPECT_EQ(cmd.tur().targetStatus, 2);
    EXPECT_EQ(callbackRuns, 2);
    // Once the faults are cleared, the TUR succeeds without a callback run and tap->status returns
    // to 0. errorCount keeps its total of 2, because success does not lower it.
    platform::virtualDrive(0)->clearFaults();
    EXPECT_EQ(cmd.tur().targetStatus, 0);
    EXPECT_EQ(callbackRuns, 2);
    EXPECT_EQ(tap->status, 0);
    EXPECT_EQ(tap->errorCount, 2);
}

TEST_P(BackendTest, FailureWithoutTargetStatusIsTriedFourTimesAndNeverASuccess) {
    startLog();
    tap->errorCallback = countingCallback;
    // A transport failure on opcode 0x00 with no count never clears, so no attempt ever gets a
    // target status back.
    addFault(failure(Kind::Transport, 0x00));
    CmdRet r = cmd.tur();
    // Four logged attempts, one first try and three more, compared with the single attempt made
    // for a CHECK CONDITION.
    EXPECT_EQ(attemptsLogged(), 4);
    // The back-end's no-device pseudo status is reported in targetStatus, status and tap->status
    // alike.
    EXPECT_EQ(r.targetStatus, noDeviceStatus());
    EXPECT_EQ(r.status, noDeviceStatus());
    EXPECT_EQ(tap->status, noDeviceStatus());
    // All four attempts together count as one error, one history entry and one callback run.
    EXPECT_EQ(tap->errorCount, 1);
    ASSERT_EQ(errhistory.size(), 1u);
    EXPECT_EQ(errhistory[0].key, 0);  // the sense is cleared
    EXPECT_EQ(errhistory[0].asc, 0);
    EXPECT_EQ(cmdhistory.size(), 1u);
    EXPECT_EQ(callbackRuns, 1);
}

TEST_P(BackendTest, AFailureThatClearsSucceedsOnALaterAttempt) {
    startLog();
    tap->errorCallback = countingCallback;
    // The fault fails two attempts and then clears, so the read succeeds on its third attempt.
    addFault(failure(Kind::Transport, 0x28, 2));
    CmdRet r = cmd.read10(ibuf.data, 5, 1, 2048);
    EXPECT_EQ(attemptsLogged(), 3);
    EXPECT_EQ(r.targetStatus, 0);
    EXPECT_EQ(r.bytes, 2048);
    EXPECT_EQ(ibuf.data[3], 5);  // block 5 holds its number in bytes 0-3
    // Retries that end in success leave no error history and never run the callback.
    EXPECT_TRUE(errhistory.empty());
    EXPECT_EQ(callbackRuns, 0);
}

TEST_P(BackendTest, NoDeviceAtTheCurrentUnitGivesThePseudoStatus) {
    // A default-constructed Unit addresses no drive, so every attempt fails without a target
    // status.
    tap->unit = Unit{};
    startLog();
    tap->errorCallback = countingCallback;
    CmdRet r = cmd.tur();
    EXPECT_EQ(r.targetStatus, noDeviceStatus());
    EXPECT_EQ(r.status, noDeviceStatus());
    EXPECT_EQ(r.bytes, 0);
    EXPECT_EQ(attemptsLogged(), 4);  // the last request before ended with status 0
    EXPECT_EQ(errhistory.size(), 1u);
    EXPECT_EQ(callbackRuns, 1);
}

TEST_P(BackendTest, ErrorCounterStartsAgainAfter5000) {
    addFault(senseFault(0x00, 2, 0x3A, 0));
    // A count already above 5000 starts again at 0 on the next error, whereas 5000 still goes up
    // to 5001. Traced: 5001 gives 0, then 0 gives 1, and 5000 gives 5001.
    tap->errorCount = 5001;
    cmd.tur();
    EXPECT_EQ(tap->errorCount, 0);
    cmd.tur();
    EXPECT_EQ(tap->errorCount, 1);
    tap->errorCount = 5000;
    cmd.tur();
    EXPECT_EQ(tap->errorCount, 5001);
}

TEST_P(BackendTest, HistoriesKeepTheirBounds) {
    addFault(senseFault(0x28, 3, 0x11, 0));
    // Makes 120 failing reads, one per LBA. Byte 5 of a READ(10) CDB holds the low byte of the
    // LBA, which marks each history entry.
    for (int lba = 1; lba <= 120; ++lba) cmd.read10(ibuf.data, lba, 1, 2048);
    // Only the newest entries are kept: 101 errors for LBAs 20 to 120, and 51 commands for LBAs 70
    // to 120.
    ASSERT_EQ(errhistory.size(), 101u);
    ASSERT_EQ(cmdhistory.size(), 51u);
    EXPECT_EQ(errhistory.front().cdb[5], 20);  // the first 19 were dropped, oldest first
    EXPECT_EQ(errhistory.back().cdb[5], 120);
    EXPECT_EQ(cmdhistory.front().cdb[5], 70);
    EXPECT_EQ(cmdhistory.back().cdb[5], 120);
    EXPECT_EQ(errhistory.back().key, 3);
    EXPECT_EQ(errhistory.back().asc, 0x11);
    EXPECT_EQ(cmdhistory.back().cdbLength, 10);
    // In the stored CDB of a 10-byte command, bytes 12 to 15 are zero.
    for (int i = 12; i < 16; ++i) EXPECT_EQ(errhistory.back().cdb[i], 0);
}

TEST_P(BackendTest, NoErrorCallbackDuringABusScan) {
    tap->errorCallback = countingCallback;
    // INQUIRY (0x12) fails on the drive, so the scan's own INQUIRYs fail.
    addFault(senseFault(0x12, 4, 0x44, 0));
    tap->ScanAll();
    EXPECT_EQ(callbackRuns, 0);
    EXPECT_FALSE(errhistory.empty());  // the scan's failed INQUIRYs are still kept
    // Outside a scan, the same failing INQUIRY does run the callback.
    EXPECT_EQ(cmd.inquiry(ibuf.data, 36).targetStatus, 2);
    EXPECT_EQ(callbackRuns, 1);
}

TEST_P(BackendTest, ACallbackThatFailsACommandIsNotCalledAgainFromItself) {
    tap->errorCallback = nestingCallback;
    addFault(senseFault(0x00, 2, 0x3A, 0));
    // The outer TUR fails and runs the callback. The callback's nested TUR fails as well and is
    // recorded, which makes two history entries, yet the callback is not run a second time.
    cmd.tur();
    EXPECT_EQ(callbackRuns, 1);
    EXPECT_EQ(errhistory.size(), 2u);
    // A later top-level failure runs the callback again, so the guard against nesting was released
    // after the first run.
    cmd.tur();
    EXPECT_EQ(callbackRuns, 2);
}

TEST_P(BackendTest, AnExceptionFromTheCallbackLeavesAfterTheHistories) {
    tap->errorCallback = throwingCallback;
    addFault(senseFault(0x00, 2, 0x3A, 0));
    // The exception reaches the caller only after both histories and tap->status were written.
    EXPECT_THROW(cmd.tur(), std::runtime_error);
    EXPECT_EQ(errhistory.size(), 1u);
    EXPECT_EQ(cmdhistory.size(), 1u);
    EXPECT_EQ(tap->status, 2);
    EXPECT_THROW(cmd.tur(), std::runtime_error);  // and the guard against nesting was released
}

TEST_P(BackendTest, StartedCommandsAreTriedOnceAndKeptOutOfTheBooks) {
    startLog();
    tap->errorCallback = countingCallback;
    // A transport failure on READ(10) with no count. A started command gets a single attempt
    // whatever the failure.
    addFault(failure(Kind::Transport, 0x28));
    cmd.start_read10(ibuf.data, 0, 1, 2048);
    CmdRet r = tap->finish_command();
    // Only one thing is required of the result: it must not look like a success.
    EXPECT_FALSE(r.status == 1 && r.targetStatus == 0);
    EXPECT_EQ(attemptsLogged(), 1);
    // Commands that are started and then finished stay out of both histories, errorCount,
    // tap->status and the callback.
    EXPECT_TRUE(cmdhistory.empty());
    EXPECT_TRUE(errhistory.empty());
    EXPECT_EQ(tap->errorCount, 0);
    EXPECT_EQ(tap->status, 0);
    EXPECT_EQ(callbackRuns, 0);

    // After the faults are cleared, two blocks from LBA 7 give 2 × 2048 = 4096 bytes, with block
    // 7's number in byte 3.
    platform::virtualDrive(0)->clearFaults();
    cmd.start_read10(ibuf.data, 7, 2, 2048);
    r = tap->finish_command();
    EXPECT_EQ(r.targetStatus, 0);
    EXPECT_EQ(r.bytes, 4096);
    EXPECT_EQ(ibuf.data[3], 7);
}

TEST_P(BackendTest, TransfersStayInsideTheirBuffer) {
    struct Case {
        int offset;       // data pointer of the read buffer
        int blocks;
        int blockSize;
        int requested;    // what the back-end asks for
    };
    // The length the back-end asks for is the smaller of the rounded request and the room from the
    // data pointer to the end of the buffer.
    const Case cases[] = {
        {0, 1, 255, 256},                              // rounded up to even
        {kBufferSize - 1001, 1, 2048, 1001},           // capped at the room left, and not rounded past it
        {kBufferSize - 1000, 1, 2048, 1000},
        {0, 1000, 2048, kBufferSize},                  // capped at the buffer
        {kBufferSize, 1, 2048, 0},                     // no room at all
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        // Moving the data pointer shrinks the room left, which is what caps each transfer.
        ASSERT_EQ(ibuf.pointer(c.offset), 0);
        cmd.read10(ibuf.data, 0, c.blocks, c.blockSize);
        EXPECT_EQ(tap->transferLength, c.requested);
    }
    // Resets the pointer so that ibuf starts whole again.
    EXPECT_EQ(ibuf.pointer(0), 0);
    // For a pointer outside ibuf, the cap follows the global buffSize instead. A request of 255
    // first rounds up to 256, and after buffSize = 100 the same request is cut to 100.
    unsigned char own[512];
    cmd.inquiry(own, 255);
    EXPECT_EQ(tap->transferLength, 256);
    buffSize = 100;
    cmd.inquiry(own, 255);
    EXPECT_EQ(tap->transferLength, 100);
}

TEST_P(BackendTest, LastCdbHoldsTheBytesSent) {
    cmd.tur();
    // lastCdbList gives the CDB as sent, at its own length. A TUR is six zero bytes.
    EXPECT_EQ(lastCdbList(), std::vector<int>(6, 0));
    cmd.read10(ibuf.data, 0x01020304, 1, 2048);
    EXPECT_EQ(lastCdbList(), (std::vector<int>{0x28, 0, 1, 2, 3, 4, 0, 0, 1, 0}));
    cmd.read10(ibuf.data, 0x01020305, 2, 2048);  // a CDB of the same length: only the bytes that changed differ
    EXPECT_EQ(lastCdbList(), (std::vector<int>{0x28, 0, 1, 2, 3, 5, 0, 0, 2, 0}));
    // A raw CDB with a byte set past its 6-byte length.
    CDB raw;
    raw[0] = 0x12;
    raw[4] = 36;
    raw[7] = 0xEE;  // past the CDB length: not sent
    tap->command(ibuf.data, 36, 6, &raw);
    EXPECT_EQ(lastCdbList(), (std::vector<int>{0x12, 0, 0, 0, 36, 0}));
    cmd.tur();
    EXPECT_EQ(lastCdbList(), std::vector<int>(6, 0));
    // The list form pads the five given bytes with zero to the 6-byte length. tap->cdb[7] reads 0,
    // so the 0xEE placed there by the earlier raw CDB is not left in tap->cdb.
    tap->command(ibuf.data, 36, 6, {0x12, 0, 0, 0, 36});
    EXPECT_EQ(cdbBytes(), (std::vector<int>{0x12, 0, 0, 0, 36, 0}));
    EXPECT_EQ(tap->cdb[7], 0);
}

TEST_P(BackendTest, PrintsUnitsAdaptersAndTheCdb) {
    tap->unit.Print();
    // Print writes a newline, two spaces, the name, the path in brackets, the type, and the
    // description in brackets.
    std::string expected = "\n  " + tap->unit.name + " [" + tap->unit.path + "]  Type 5 [" + tap->unit.description + "]";
    EXPECT_EQ(captured(), expected);
    captured().clear();
    cmd.read10(ibuf.data, 0x0A0B0C0D, 1, 2048);
    cmd.PrintCDB();
    // PrintCDB writes each CDB byte as two upper-case hex digits and a space, then a newline.
    EXPECT_EQ(captured(), "28 00 0A 0B 0C 0D 00 00 01 00 \n");
    // Only SPTI's single adapter has a fixed name, ID and SCSI ID to compare.
    if (!isAspi()) {
        captured().clear();
        tap->HaPrint(&tap->adapters[0]);
        EXPECT_EQ(captured(), "\n\nHost Adaptor 1: SCSI ID: 7, Name: SPTI");
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, BackendTest, testing::Values(Backend::Aspi, Backend::Spti));

// ASPI back-end only. Its first unit is at host adapter 0, target 0.
class AspiTest : public testing::Test, public DeviceFixture {
protected:
    void SetUp() override {
        setUpDevice(Backend::Aspi);
        callbackRuns = 0;
    }
    void TearDown() override { tearDownDevice(); }

    // Calendar seconds the back-end waited for a request that never finishes.
    int secondsWaitedFor(const std::function<CmdRet()>& send, CmdRet* result) {
        // tickingClock makes the back-end's waits advance fakeNow. The seconds waited are fakeNow
        // minus the request's startTime, and the clock is reset to the platform's own clock
        // afterwards.
        platform::setCalendarClockForTesting(tickingClock);
        *result = send();
        int waited = static_cast<int>(fakeNow() - tap->startTime);
        platform::setCalendarClockForTesting(nullptr);
        return waited;
    }

    testsupport::TempDir dir_;
};

TEST_F(AspiTest, ARequestThatNeverFinishesTimesOutAfterItsLimit) {
    tap->errorCallback = countingCallback;
    logger = new Logger(dir_.file("log").c_str());
    struct Case {
        const char* name;
        std::uint8_t opcode;
        std::function<CmdRet()> send;
        int limit;
    };
    // The limits depend on the opcode: READ(10) gets 90 s, and TUR and INQUIRY get 240 s. The
    // back-end gives up one second past the limit, so the waits come out as 91 and 241.
    const Case cases[] = {
        {"read10", 0x28, [] { return cmd.read10(ibuf.data, 0, 1, 2048); }, 90},
        {"tur", 0x00, [] { return cmd.tur(); }, 240},
        {"inquiry", 0x12, [] { return cmd.inquiry(ibuf.data, 36); }, 240},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // With a count of 1, only the first request times out.
        addFault(failure(Kind::Timeout, c.opcode, 1));
        CmdRet r;
        EXPECT_EQ(secondsWaitedFor(c.send, &r), c.limit + 1);
        EXPECT_EQ(r.targetStatus, device::kAspiTimeout);
        EXPECT_EQ(r.status, device::kAspiTimeout);
        EXPECT_EQ(tap->status, device::kAspiTimeout);
        // The timed-out request was aborted: the next one goes out in the same block and succeeds.
        EXPECT_EQ(c.send().targetStatus, 0);
    }
    logger->close();
    EXPECT_EQ(logLines(dir_), 6);  // one attempt for each time-out, one for each command after it
    EXPECT_EQ(errhistory.size(), 3u);
    // Each time-out counts as one error and one callback run. The successful resends add nothing
    // to either.
    EXPECT_EQ(callbackRuns, 3);
}

TEST_F(AspiTest, BlankWithoutLimitEndsWhenTheManagerGivesUpAfterAnHour) {
    // BLANK (0xA1) with no time limit: the wait ends only when the request is given up after 3599
    // seconds or more.
    addFault(failure(Kind::Timeout, 0xA1, 1));
    CmdRet r;
    int waited = secondsWaitedFor([] { return cmd.blank(false, 1, 0); }, &r);
    EXPECT_GE(waited, 3599);
    EXPECT_EQ(r.targetStatus, device::kAspiTimeout);
    // The next request in the same block reaches the drive: a DVD-RAM refuses blanking.
    EXPECT_EQ(cmd.blank(false, 1, 0).targetStatus, 2);
}

TEST_F(AspiTest, WritesToDevice00NeedEnabling) {
    logger = new Logger(dir_.file("log").c_str());
    tap->errorCallback = countingCallback;
    // The write guard applies to device 0,0, which is where the first virtual drive sits under
    // ASPI.
    ASSERT_EQ(tap->unit.ha, 0);
    ASSERT_EQ(tap->unit.target, 0);
    // The write is refused four times, printing the refusal and logging a CDB on each try.
    // Together the four tries still count as one error and one callback run.
    CmdRet r = cmd.write10(obuf.data, 0, 1, 2048);
    EXPECT_EQ(r.targetStatus, device::kWriteRefused);
    EXPECT_EQ(r.status, device::kWriteRefused);
    EXPECT_TRUE(tap->writeBlocked);
    std::string refusal = "Enable writing for device 0,0\n";
    EXPECT_EQ(captured(), refusal + refusal + refusal + refusal);
    EXPECT_EQ(errhistory.size(), 1u);
    EXPECT_EQ(callbackRuns, 1);
    EXPECT_EQ(cmd.read10(ibuf.data, 0, 1, 2048).targetStatus, 0);  // reading is not guarded

    // With enwrite set, the write goes out, writeBlocked clears and nothing is printed. The data
    // then reads back from block 3.
    tap->enwrite = true;
    captured().clear();
    obuf.data[0] = 0x5A;
    EXPECT_EQ(cmd.write10(obuf.data, 3, 1, 2048).targetStatus, 0);
    EXPECT_FALSE(tap->writeBlocked);
    EXPECT_EQ(captured(), "");
    EXPECT_EQ(cmd.read10(ibuf.data, 3, 1, 2048).targetStatus, 0);
    EXPECT_EQ(ibuf.data[0], 0x5A);
    logger->close();
    EXPECT_EQ(logLines(dir_), 4 + 1 + 1 + 1);
}

TEST_F(AspiTest, AtapiAdaptersGetTwelveByteCdbsAndModeSenseWithDbd) {
    // On an ATAPI adapter, ASPI sends 12-byte CDBs: a TUR goes out as 12 zero bytes while
    // cdbLength stays 6.
    tap->adapters[0].atapi = true;
    logger = new Logger(dir_.file("log").c_str());
    cmd.tur();
    EXPECT_EQ(lastCdbList(), std::vector<int>(12, 0));
    EXPECT_EQ(tap->cdbLength, 6);
    // MODE SENSE(10) on an ATAPI adapter gets the DBD bit, 0x08 in byte 1, even though the call
    // does not ask for it.
    cmd.mode_sense10(ibuf.data, 0x2A, 0xFF, 0);
    EXPECT_EQ(tap->cdb[1], 0x08);
    logger->close();
    // The log keeps each CDB at its command length (6 and 10 bytes), not the padded 12, and writes
    // it in lower-case hex.
    EXPECT_EQ(dir_.read("log"), " *** Start Log *** \n00 00 00 00 00 00 \n5a 08 2a 00 00 00 00 00 ff 00 \n *** End Log *** \n");
}

TEST_F(AspiTest, AdaptersAreInquiredAndPrinted) {
    HostAdapter record;
    // Adapter 0 exists, whereas no virtual drive uses adapter 5, so GetHaInfo fails for it.
    ASSERT_TRUE(static_cast<Aspi*>(tap)->GetHaInfo(0, &record));
    EXPECT_FALSE(record.atapi);
    EXPECT_FALSE(static_cast<Aspi*>(tap)->GetHaInfo(5, &record));
    tap->HaPrint(&tap->adapters[0]);
    // HaPrint opens with a rule of 59 dashes and goes on to list details such as residual byte
    // count support.
    EXPECT_EQ(captured().rfind("\n\n " + std::string(59, '-') + "\nHost Adaptor 0: SCSI ID: ", 0), 0u);
    EXPECT_NE(captured().find("\n    Residual byte count support = "), std::string::npos);
}

TEST(AspiBackEnd, AtapiAdaptersByName) {
    // Matching is case-sensitive: "ATAPI" and "baymgr" count as ATAPI, but "atapi" and "Baymgr" do
    // not. An empty name counts as ATAPI too.
    const std::pair<const char*, bool> names[] = {{"ATAPI", true},   {"IDE ATAPI 0", true}, {"", true},
                                                  {"ESDI_506", true}, {"baymgr", true},     {"atapi", false},
                                                  {"VIRTUAL", false}, {"SG_IO", false},     {"Baymgr", false}};
    for (const auto& [name, atapi] : names) EXPECT_EQ(isAtapiAdapterName(name), atapi) << name;
}

TEST(AspiBackEnd, IsChosenFirstOnlyWhenAskedFor) {
    ASSERT_TRUE(platform::configureDevices("virtual"));
    Intf* chosen = nullptr;
    // Passing 'b' asks for ASPI, while 0 yields SPTI. The caller owns and deletes the interface
    // that is made.
    ASSERT_TRUE(SetIntf(&chosen, 'b'));
    EXPECT_NE(dynamic_cast<Aspi*>(chosen), nullptr);
    delete chosen;
    ASSERT_TRUE(SetIntf(&chosen, 0));
    EXPECT_NE(dynamic_cast<Spti*>(chosen), nullptr);
    delete chosen;
}

TEST(NoBackEnd, WithoutDevicesNeitherBackEndIsMade) {
    ASSERT_TRUE(platform::configureDevices("none"));
    // chosen starts out non-null, pointing at itself, so the test can see SetIntf write nullptr
    // when it fails.
    Intf* chosen = reinterpret_cast<Intf*>(&chosen);
    EXPECT_FALSE(SetIntf(&chosen, 'b'));
    EXPECT_EQ(chosen, nullptr);
    EXPECT_FALSE(SetIntf(&chosen, 0));
    EXPECT_EQ(chosen, nullptr);
    // With no devices, InitIntf fails as well and leaves tap null.
    EXPECT_FALSE(cmd.InitIntf(0));
    EXPECT_EQ(tap, nullptr);
}

class SptiTest : public testing::Test, public DeviceFixture {
protected:
    // SPTI back-end only, with one virtual drive unless a test sets it up again.
    void SetUp() override { setUpDevice(Backend::Spti); }
    void TearDown() override { tearDownDevice(); }
    testsupport::TempDir dir_;
};

TEST_F(SptiTest, ATimedOutRequestIsNotTriedAgain) {
    logger = new Logger(dir_.file("log").c_str());
    addFault(failure(Kind::Timeout, 0x28, 1));
    CmdRet r = cmd.read10(ibuf.data, 0, 1, 2048);
    // Under SPTI, a time-out is reported as kSptiNoDevice. Unlike a transport failure, it is not
    // retried: only one attempt is logged.
    EXPECT_EQ(r.targetStatus, device::kSptiNoDevice);
    EXPECT_EQ(r.status, device::kSptiNoDevice);
    logger->close();
    EXPECT_EQ(logLines(dir_), 1);
    EXPECT_EQ(errhistory.size(), 1u);
}

TEST_F(SptiTest, ADriveThatDoesNotOpenIsPassedOver) {
    tearDownDevice();
    // The node check is forced to pass, so the missing path gets as far as being opened and fails
    // there. Its unit is dropped, and the two virtual drives still come out numbered 0 and 1.
    platform::linux_system::setNodeCheckForTesting([](const std::string&) { return true; });
    setUpDevice(Backend::Spti, "virtual,/dev/tolvo-no-such-drive,virtual");
    platform::linux_system::setNodeCheckForTesting(nullptr);
    ASSERT_EQ(tap->adapters[0].units.size(), 2u);
    EXPECT_EQ(tap->adapters[0].units[0].name.substr(0, 2), "0.");
    EXPECT_EQ(tap->adapters[0].units[1].name.substr(0, 2), "1.");
}

TEST_F(SptiTest, ARescanClosesTheHandlesOfTheScanBefore) {
    // Handles are the slots of the platform's handle table, a freed slot taken again first: were the old handles
    // left open, every rescan would hand out higher ones.
    std::vector<platform::Handle> first;
    for (const Unit& u : tap->adapters[0].units) first.push_back(u.handle);
    for (int i = 0; i < 5; ++i) tap->ScanAll();
    std::vector<platform::Handle> later;
    for (const Unit& u : tap->adapters[0].units) later.push_back(u.handle);
    // After five rescans, the handles match those of the first scan.
    EXPECT_EQ(later, first);
    // The current unit is bound to the first unit's handle from the latest scan, and commands
    // still reach it.
    EXPECT_EQ(tap->unit.handle, first.front());
    EXPECT_EQ(cmd.tur().targetStatus, 0);
}

TEST_F(SptiTest, WritesGoOutWithoutAGuard) {
    ASSERT_EQ(tap->unit.name.substr(0, 2), "0.");
    // Under SPTI, a write to the first unit goes out without enwrite, and no refusal is printed.
    EXPECT_EQ(cmd.write10(obuf.data, 1, 1, 2048).targetStatus, 0);
    EXPECT_EQ(captured(), "");
}

}  // namespace
}  // namespace devicetest
