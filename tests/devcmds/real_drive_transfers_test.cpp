// File transfers on a real drive whose sg driver a test stands in for: a drive whose queue takes less than a
// packet of a quarter buffer still reads and writes whole files, each request within its limit.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "devcmds_fixture.h"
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
    const unsigned lba = (cdb[2] << 24) | (cdb[3] << 16) | (cdb[4] << 8) | cdb[5];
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
    return Reply::Answer;
}

class RealDriveTransfersTest : public TransferTest, public testing::WithParamInterface<int> {
protected:
    void SetUp() override {
        TransferTest::SetUp();
        disc.assign(static_cast<std::size_t>(kBlocks) * kBlock, 0);
        for (std::size_t i = 0; i < disc.size(); ++i) disc[i] = static_cast<std::uint8_t>(i * 7 + i / kBlock);
        readBlocks.clear();
        writeBlocks.clear();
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

INSTANTIATE_TEST_SUITE_P(Backends, RealDriveTransfersTest, testing::Values(0, 'b'),
                         [](const testing::TestParamInfo<int>& info) { return info.param == 'b' ? "Aspi" : "Spti"; });

}  // namespace
}  // namespace devcmdstest
