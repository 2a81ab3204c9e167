// The standard command builder: CDB bytes, data lengths and directions of every command, and its refusals.
#include <gtest/gtest.h>

#include <functional>

#include "device_fixture.h"
#include "support/temp_dir.h"

namespace devicetest {
namespace {

// One command call, paired with the CDB it must send and the transfer it must request.
struct BuilderCase {
    const char* name;
    std::function<CmdRet()> send;
    std::vector<int> cdb;  // as many bytes as the command's CDB length
    long data;             // the requested data length, signed by direction
};

// Worked lengths: read10 asks for 16 × 2048 = 32768 bytes, and mode_sense6 for 0xFF bytes requests
// the even 256. read_cd_msf runs from 0:2:0 to 0:3:0, one second of 75 frames of 2352 bytes.
// cdspeed(4, 0) puts 706 (0x02C2) and 176 (0x00B0) in bytes 2 to 5, the speedInKBps values for 4
// and 0. cdspeed(40, 24) puts in 7056 and 4234.
std::vector<BuilderCase> builderCases() {
    auto in = [] { return ibuf.data; };
    auto out = [] { return obuf.data; };
    return {
        {"tur", [] { return cmd.tur(); }, {0x00, 0, 0, 0, 0, 0}, 0},
        {"inquiry", [=] { return cmd.inquiry(in(), 36); }, {0x12, 0, 0, 0, 0x24, 0}, 36},
        {"request_sense", [=] { return cmd.request_sense(in(), 18); }, {0x03, 0, 0, 0, 0x12, 0}, 18},
        {"mode_select10", [=] { return cmd.mode_select10(out(), 300, true); },
         {0x55, 0x11, 0, 0, 0, 0, 0, 0x01, 0x2C, 0}, -300},
        {"mode_select6", [=] { return cmd.mode_select6(out(), 20, false); }, {0x15, 0x10, 0, 0, 0x14, 0}, -20},
        {"mode_sense10", [=] { return cmd.mode_sense10(in(), -1, 0x1FC, 1); },
         {0x5A, 0, 0x7F, 0, 0, 0, 0, 0x01, 0xFC, 0}, 0x1FC},
        {"mode_sense6", [=] { return cmd.mode_sense6(in(), 0xFF, 0x2A, 0); }, {0x1A, 0, 0x2A, 0, 0xFF, 0}, 256},
        {"cdspeed", [] { return cmd.cdspeed(4, 0); }, {0xBB, 0, 0x02, 0xC2, 0x00, 0xB0, 0, 0, 0, 0, 0, 0}, 0},
        {"cdspeed_fast", [] { return cmd.cdspeed(40, 24); }, {0xBB, 0, 0x1B, 0x90, 0x10, 0x8A, 0, 0, 0, 0, 0, 0}, 0},
        {"close_track", [] { return cmd.close_session(true, false, true, 3); }, {0x5B, 1, 1, 0, 0, 3, 0, 0, 0, 0}, 0},
        {"close_session", [] { return cmd.close_session(false, true, false, 9); }, {0x5B, 0, 2, 0, 0, 0, 0, 0, 0, 0}, 0},
        {"read10", [=] { return cmd.read10(in(), 0x12345678, 16, 2048); },
         {0x28, 0, 0x12, 0x34, 0x56, 0x78, 0, 0, 0x10, 0}, 32768},
        {"write10", [=] { return cmd.write10(out(), 0x10, 2, 2048); }, {0x2A, 0, 0, 0, 0, 0x10, 0, 0, 2, 0}, -4096},
        {"play_msf", [] { return cmd.playCD(0, 2, 0, 0, 3, 0); }, {0x47, 0, 0, 0, 2, 0, 0, 3, 0, 0}, 0},
        {"play_lba", [] { return cmd.playCD(0x1234L, 75); }, {0x45, 0, 0, 0, 0x12, 0x34, 0, 0, 0x4B, 0}, 0},
        {"read_cd_msf", [=] { return cmd.readCD(in(), 0, 2, 0, 0, 3, 0, 0, 0x10, 0); },
         {0xB9, 0, 0, 0, 2, 0, 0, 3, 0, 0x10, 0, 0}, 75 * 2352},
        {"read_cd_lba", [=] { return cmd.readCD(in(), 0x100L, 2, 2, 0x10, 0); },
         {0xBE, 0x08, 0, 0, 0x01, 0x00, 0, 0, 2, 0x10, 0, 0}, 2 * 2048},
        {"read_track_info", [=] { return cmd.read_track_info(in(), true, 1, 28); },
         {0x52, 1, 0, 0, 0, 1, 0, 0, 0x1C, 0}, 28},
        {"read_toc", [=] { return cmd.read_toc(in(), true, 0x12, 1, 0x324); },
         {0x43, 2, 2, 0, 0, 0, 1, 0x03, 0x24, 0}, 0x324},
        {"read_disc_info", [=] { return cmd.read_disc_info(in(), 34); }, {0x51, 0, 0, 0, 0, 0, 0, 0, 0x22, 0}, 34},
        {"reserve_trk", [] { return cmd.reserve_trk(0x01020304); }, {0x53, 0, 0, 0, 0, 1, 2, 3, 4, 0}, 0},
        {"blank_immediate", [] { return cmd.blank(true, 1, 0); }, {0xA1, 0x11, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},
        {"blank_from", [] { return cmd.blank(false, 0x0F, 0x1234); }, {0xA1, 0x07, 0, 0, 0x12, 0x34, 0, 0, 0, 0, 0, 0}, 0},
    };
}

// The direction the back-end was asked for: 1 in, -1 out, 0 none.
int requestedDirection() {
    // ASPI's direction comes from the request block's flags. SPTI only marks input with dataIn, so
    // there an output is any non-zero transfer without it.
    if (auto* aspi = dynamic_cast<Aspi*>(tap)) {
        if ((aspi->srb.SRB_Flags & platform::aspi::SRB_DIR_IN) != 0) return 1;
        if ((aspi->srb.SRB_Flags & platform::aspi::SRB_DIR_OUT) != 0) return -1;
        return 0;
    }
    auto* spti = dynamic_cast<Spti*>(tap);
    if (spti->record.dataIn != 0) return 1;
    return tap->transferLength != 0 ? -1 : 0;
}

// Formats a log line the way the Logger writes it: two lower-case hex digits and a space per byte,
// then a newline.
std::string logLine(const std::vector<int>& bytes) {
    std::string line;
    char hex[4];
    for (int b : bytes) {
        std::snprintf(hex, sizeof hex, "%02x ", b);
        line += hex;
    }
    return line + "\n";
}

class BuilderTest : public testing::TestWithParam<Backend>, public DeviceFixture {
protected:
    void SetUp() override {
        setUpDevice(GetParam());
        tap->enwrite = true;  // the virtual drive is device 0,0 under ASPI
    }
    void TearDown() override { tearDownDevice(); }
};

TEST_P(BuilderTest, EveryStandardCommandHasItsCdbBytesLengthAndLogLine) {
    testsupport::TempDir dir;
    for (const BuilderCase& c : builderCases()) {
        SCOPED_TRACE(c.name);
        std::string path = dir.file(std::string(c.name) + ".log");
        // Each case gets a fresh log, so its file holds exactly that command's line between the
        // markers.
        logger = new Logger(path.c_str());
        c.send();
        delete logger;
        logger = nullptr;

        EXPECT_EQ(cdbBytes(), c.cdb);
        EXPECT_EQ(lastCdbList(), c.cdb);
        // transferLength holds the size without a sign; the direction is checked separately.
        EXPECT_EQ(tap->transferLength, c.data < 0 ? -c.data : c.data);
        EXPECT_EQ(requestedDirection(), c.data > 0 ? 1 : c.data < 0 ? -1 : 0);
        // Every byte past the CDB length must be zero, so that nothing from an earlier, longer CDB
        // is left behind.
        for (int i = tap->cdbLength; i < 16; ++i) EXPECT_EQ(tap->cdb[i], 0) << "byte " << i;
        EXPECT_EQ(dir.read(std::string(c.name) + ".log"), " *** Start Log *** \n" + logLine(c.cdb) + " *** End Log *** \n");
    }
}

TEST_P(BuilderTest, ModeSenseCountsTheModeDataItReturned) {
    CmdRet r = cmd.mode_sense10(ibuf.data, 0x2A, 0xFF, 0);
    ASSERT_EQ(r.targetStatus, 0);
    // The byte count is the two-byte mode data length at the start of the reply, plus the 2 bytes
    // of that field itself.
    EXPECT_EQ(r.bytes, ibuf.data[0] * 256 + ibuf.data[1] + 2);
    EXPECT_NE(r.bytes, 0);
    EXPECT_EQ(cmd.mode_sense6(ibuf.data, 0xFF, 0x2A, 0).bytes, 0);  // the drive has no MODE SENSE(6)

    // A CHECK CONDITION with sense key 5 on MODE SENSE(10) yields 0 bytes.
    addFault(senseFault(0x5A, 5, 0x24, 0));
    EXPECT_EQ(cmd.mode_sense10(ibuf.data, 0x2A, 0xFF, 0).bytes, 0);
}

TEST_P(BuilderTest, ModeSelectClearsTheModeDataLengthFirst) {
    obuf.data[0] = 0xAA;
    obuf.data[1] = 0xBB;
    // The two-byte mode data length at the start of the outgoing data is zeroed before it is sent.
    cmd.mode_select10(obuf.data, 8, false);
    EXPECT_EQ(obuf.data[0], 0);
    EXPECT_EQ(obuf.data[1], 0);
}

TEST_P(BuilderTest, RefusesWhatCannotBeSentWithoutSendingIt) {
    // Each call throws InterfaceError before anything is logged or recorded. Only the ReadCD
    // refusals print a message; the others throw without printing.
    const std::vector<std::pair<const char*, std::function<void()>>> refused = {
        {"read cd bad sector type", [] { cmd.readCD(ibuf.data, 0L, 1, 7, 0x80, 0); }},
        {"read cd bad subchannel", [] { cmd.readCD(ibuf.data, 0L, 1, 0, 0x06, 1); }},
        {"read cd msf end before start", [] { cmd.readCD(ibuf.data, 0, 3, 0, 0, 2, 0, 0, 0x10, 0); }},
        {"read10 negative blocks", [] { cmd.read10(ibuf.data, 0, -1, 2048); }},
        {"write10 negative size", [] { cmd.write10(obuf.data, 0, 1, -2048); }},
        {"inquiry negative length", [] { cmd.inquiry(ibuf.data, -4); }},
        {"cdb of 17 bytes", [] {
             CDB c;
             tap->command(17, &c);
         }},
        {"cdb of 0 bytes", [] {
             CDB c;
             tap->command(ibuf.data, 16, 0, &c);
         }},
    };
    testsupport::TempDir dir;
    logger = new Logger(dir.file("log").c_str());
    for (const auto& [name, send] : refused) {
        SCOPED_TRACE(name);
        EXPECT_THROW(send(), device::InterfaceError);
    }
    logger->close();
    EXPECT_TRUE(cmdhistory.empty());
    EXPECT_EQ(dir.read("log"), " *** Start Log *** \n *** End Log *** \n");
    EXPECT_EQ(captured(), "Invalid sector type parameter in ReadCD\nInvalid subchannel parameter in ReadCD\n");
}

INSTANTIATE_TEST_SUITE_P(Backends, BuilderTest, testing::Values(Backend::Aspi, Backend::Spti));

TEST(BlockSize, ReadCdBytesPerBlock) {
    struct Case {
        int type, flags, subchannel, size;
        const char* message;
    };
    // A bad sector type gives -2 and a bad subchannel gives -1, each printing which one was wrong.
    // Worked example: type 4 with flags 0x10 and subchannel 2 gives 2048 + 16 = 2064.
    const Case cases[] = {
        {2, 0xF8, 1, 2364 + 12 + 96, ""},
        {1, 0x02, 0, 2352 + 294, ""},
        {0, 0x10, 0, 2352, ""},
        {4, 0x10, 2, 2048 + 16, ""},
        {3, 0x00, 4, 2336 + 96, ""},
        {5, 0x04, 0, 2328 + 294, ""},
        {7, 0x80, 0, -2, "Invalid sector type parameter in ReadCD\n"},
        {0, 0x06, 1, -1, "Invalid subchannel parameter in ReadCD\n"},
        {0, 0x00, 3, -1, "Invalid subchannel parameter in ReadCD\n"},
        {9, 0x00, 5, -1, "Invalid subchannel parameter in ReadCD\n"},
    };
    setDisplaySink(captureDisplay);
    for (const Case& c : cases) {
        captured().clear();
        EXPECT_EQ(calcBlockSize(c.type, c.flags, c.subchannel), c.size) << c.type << " " << c.flags << " " << c.subchannel;
        EXPECT_EQ(captured(), c.message);
    }
    setDisplaySink(nullptr);
}

TEST(DriveSpeed, FactorsOutsideTheTableGiveTheSingleSpeed) {
    // Only the listed factors map to their KB/s rate. The factors 0, 1 and negative numbers, and
    // unlisted ones such as 6 and 48, all give the single-speed rate of 176.
    const int table[][2] = {{2, 353},   {4, 706},   {8, 1411},  {10, 1764}, {12, 2117}, {16, 2822}, {20, 3528},
                            {24, 4234}, {32, 5645}, {40, 7056}, {0, 176},   {1, 176},   {-4, 176},  {6, 176},
                            {48, 176}};
    for (const auto& row : table) EXPECT_EQ(speedInKBps(row[0]), row[1]) << row[0];
}

}  // namespace
}  // namespace devicetest
