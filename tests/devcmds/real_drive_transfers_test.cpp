// File transfers on a real drive whose sg driver a test stands in for: a drive whose queue takes less than a
// packet of a quarter buffer still reads and writes whole files, each request within its limit; and ESC while the
// drive works on a packet ends the transfer as a user break, a packet the drive had ended counted as taken.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "devcmds_fixture.h"
#include "device/intf.h"
#include "support/fake_sg_driver.h"

namespace devcmdstest {
namespace {

using fakesg::Reply;

constexpr int kBlock = 2048;
constexpr int kBlocks = 608;  // the file of 600 blocks, and its last write packet beyond its end
constexpr unsigned kLimit = 64 * 1024;  // a quarter of the 1 MiB buffers would be 256 KiB

// The disc of the stand-in drive, and the block counts of the reads and writes it took.
std::vector<std::uint8_t> disc;
std::vector<unsigned> readBlocks, writeBlocks;
// The READ(10) or WRITE(10) at this block stays with the drive until polled long enough (-1: none).
long long slowLba = -1;

unsigned lbaOf(const std::uint8_t* cdb) {
    return static_cast<unsigned>(cdb[2]) << 24 | cdb[3] << 16 | cdb[4] << 8 | cdb[5];
}

Reply respond(sg_io_hdr_t& header) {
    const std::uint8_t* cdb = header.cmdp;
    auto* data = static_cast<std::uint8_t*>(header.dxferp);
    header.status = 0;
    header.resid = 0;
    if (cdb[0] == 0x12) {
        const std::uint8_t inquiry[36] = {0x05, 0x80, 0x05, 0x32, 31, 0, 0, 0, 'T', 'O', 'L', 'V', 'O'};
        std::memcpy(data, inquiry, std::min<std::size_t>(sizeof inquiry, header.dxfer_len));
        return Reply::Answer;
    }
    if (cdb[0] != 0x28 && cdb[0] != 0x2A) return Reply::Answer;
    if (header.dxfer_len > kLimit) return Reply::Refuse;
    const unsigned lba = lbaOf(cdb);
    const unsigned blocks = (cdb[7] << 8) | cdb[8];
    if (lba + blocks > kBlocks) {
        header.status = 0x02;
        return Reply::Answer;
    }
    std::uint8_t* at = disc.data() + static_cast<std::size_t>(lba) * kBlock;
    const std::size_t bytes = static_cast<std::size_t>(blocks) * kBlock;
    if (cdb[0] == 0x28) {
        readBlocks.push_back(blocks);
        std::memcpy(data, at, bytes);
    } else {
        writeBlocks.push_back(blocks);
        std::memcpy(at, data, bytes);
    }
    return lba == slowLba ? Reply::Later : Reply::Answer;
}

// ESC, once, while the drive holds the slow request; with `endFirst` the drive ends it just as the key comes.
bool endFirst = false;
bool escDuringSlowRequest() {
    fakesg::Driver& drive = fakesg::driver();
    if (slowLba < 0 || drive.held() == 0 || lbaOf(drive.cdbs.back().data()) != slowLba) return false;
    slowLba = -1;
    if (endFirst) drive.answerHeld();
    return true;
}

class RealDriveTransfersTest : public TransferTest, public testing::WithParamInterface<int> {
protected:
    void SetUp() override {
        TransferTest::SetUp();
        disc.assign(static_cast<std::size_t>(kBlocks) * kBlock, 0);
        for (std::size_t i = 0; i < disc.size(); ++i) disc[i] = static_cast<std::uint8_t>(i * 7 + i / kBlock);
        readBlocks.clear();
        writeBlocks.clear();
        slowLba = -1;
        fakesg::install();
        fakesg::driver().respond = respond;
        fakesg::driver().maxTransfer = static_cast<int>(kLimit);
        useDevices("/dev/sg7", GetParam());
        tap->enwrite = true;  // the ASPI back-end's guard of device 0,0
    }
    void TearDown() override {
        useDevices("virtual");
        fakesg::remove();
        TransferTest::TearDown();
    }
};

TEST_P(RealDriveTransfersTest, WholeFilesGoInRequestsWithinTheDrivesLimit) {
    constexpr int kBytes = 600 * kBlock - 100;
    const std::string copy = dir.file("copy.bin");
    EXPECT_EQ(evaluate("fileread(\"" + copy + "\", 0, " + std::to_string(kBytes) + ");").scalar()->toInt64(), kBytes);
    const std::string read = dir.read("copy.bin");
    ASSERT_EQ(read.size(), static_cast<std::size_t>(kBytes));
    EXPECT_EQ(std::memcmp(read.data(), disc.data(), read.size()), 0);
    EXPECT_EQ(readBlocks.size(), 19u);  // 18 packets of 32 blocks, then the last 24
    for (unsigned blocks : readBlocks) EXPECT_LE(blocks * kBlock, kLimit);

    std::vector<std::uint8_t> original = disc;
    std::fill(disc.begin(), disc.end(), 0);
    EXPECT_EQ(evaluate("pktsize = 500; filewrite(\"" + copy + "\", 0);").scalar()->toInt64(), kBytes);
    EXPECT_EQ(std::memcmp(disc.data(), original.data(), static_cast<std::size_t>(kBytes)), 0);
    EXPECT_EQ(writeBlocks.size(), 19u);  // full packets of 32 blocks
    for (unsigned blocks : writeBlocks) EXPECT_LE(blocks * kBlock, kLimit);
}

// ESC while the drive works on a packet ends a transfer as a user break, without a drive error's report. A packet
// the drive ended as the key came is taken as it came (not given up, no line about it), also when it is the last
// one; a packet the drive still holds is given up, with the one line that says what became of it.
TEST_P(RealDriveTransfersTest, EscDuringAPacketEndsTheTransferAsAUserBreak) {
    const std::string source = dir.write("source.bin", std::string(10 * 32 * kBlock, 's'));
    const std::string copy = dir.file("copy.bin");
    const std::string write = "filewrite(\"" + source + "\", 0);";
    struct Case {
        std::string statement;
        bool endFirst;
        const char* line;
    } cases[] = {
        {write, true, ""},
        {write, false, "Device command 2Ah: the drive was reset and holds no request\n"},
        // The key comes during the last packet.
        {"pktsize = 32; reads(0, 96);", true, ""},
        {"fileread(\"" + copy + "\", 0, " + std::to_string(96 * kBlock) + ");", true, ""},
    };
    for (const Case& c : cases) {
        readBlocks.clear();
        writeBlocks.clear();
        fakesg::driver().resets.clear();
        fakesg::driver().pollsBeforeAnswer = 1000;
        slowLba = 64;
        endFirst = c.endFirst;
        device::userBreakHook = escDuringSlowRequest;
        testing::internal::CaptureStderr();
        const std::string shown = run(c.statement + " print(\"not reached\");");
        const std::string errors = testing::internal::GetCapturedStderr();
        device::userBreakHook = nullptr;
        EXPECT_EQ(shown, "User Break: line 1\n") << c.statement;
        EXPECT_EQ(errors, c.line) << c.statement;
        EXPECT_EQ(fakesg::driver().resets.size(), c.endFirst ? 0u : 1u) << c.statement;
        EXPECT_EQ(readBlocks.size() + writeBlocks.size(), 3u) << c.statement;  // none after the key's packet
        EXPECT_EQ(fakesg::driver().held(), 0) << c.statement;
        EXPECT_EQ(run("print(tur());"), "0") << c.statement;
    }
    // fileread's file holds every packet read.
    EXPECT_EQ(dir.read("copy.bin"), std::string(reinterpret_cast<const char*>(disc.data()), 96 * kBlock));
}

INSTANTIATE_TEST_SUITE_P(Backends, RealDriveTransfersTest, testing::Values(0, 'b'),
                         [](const testing::TestParamInfo<int>& info) { return info.param == 'b' ? "Aspi" : "Spti"; });

}  // namespace
}  // namespace devcmdstest
