// Robustness of the virtual drive: arbitrary commands of every kind never break it or its replies.
#include "platform/vdrive/virtual_drive.h"

#include "drive_client.h"

#include <gtest/gtest.h>

#include <random>

namespace vdrivetest {
namespace {

using platform::vdrive::Profile;
using platform::vdrive::VirtualDrive;

// Operation codes the drive answers, and a few it does not.
constexpr std::uint8_t kOpcodes[] = {0x00, 0x03, 0x04, 0x12, 0x1B, 0x1E, 0x23, 0x25, 0x28, 0x2A, 0x2B, 0x2E, 0x2F,
                                     0x35, 0x3B, 0x3C, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x4A, 0x4B, 0x4E, 0x51,
                                     0x52, 0x53, 0x55, 0x5A, 0x5B, 0x5C, 0x5D, 0xA1, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7,
                                     0xA8, 0xAA, 0xAC, 0xAD, 0xB6, 0xB9, 0xBA, 0xBB, 0xBD, 0xBE, 0x01, 0x15, 0x1A,
                                     0x7F, 0xC0, 0xFF};

// Runs the test once for each profile listed in the instantiation below.
class Robustness : public ::testing::TestWithParam<Profile> {};

TEST_P(Robustness, RandomCommandsGetWellFormedReplies) {
    VirtualDrive drive(profileConfig(GetParam()));
    // A fixed seed repeats the same commands on every run, so a failing n points at one command.
    std::mt19937 random(12345);
    auto byte = [&] { return std::uint8_t(random() & 0xFF); };
    for (int n = 0; n < 6000; ++n) {
        // CDB lengths run from 1 to 16 bytes, so many CDBs are shorter than their opcode needs.
        Bytes cdb(1 + random() % 16);
        // Two thirds of the bytes are 0-3, so most fields stay near valid values; the other third
        // are random.
        for (std::uint8_t& b : cdb) b = random() % 3 == 0 ? byte() : std::uint8_t(random() % 4);
        cdb[0] = kOpcodes[random() % std::size(kOpcodes)];
        const auto direction = static_cast<Direction>(random() % 3);
        // One command in four has no data; the others ask for up to 69999 bytes, more than a
        // 16-bit allocation can name.
        const std::uint32_t length = random() % 4 == 0 ? 0 : random() % 70000;
        Bytes data(length);
        // Only the first 64 bytes vary, which covers headers and parameter lists; the rest stay 0.
        for (std::size_t i = 0; i < std::min<std::size_t>(length, 64); ++i) data[i] = random() % 4 == 0 ? byte() : 0;
        const Answer answer = send(drive, cdb, direction, length, data);
        // Whatever the outcome, the transferred count may never exceed the host length.
        ASSERT_LE(answer.transferred, length) << n;
        if (answer.outcome != Outcome::Delivered) continue;
        // A delivered reply is GOOD (0) or CHECK CONDITION (2). The latter needs 18 bytes of
        // fixed-format current sense with a nonzero key, and the former needs no sense at all.
        ASSERT_TRUE(answer.status == 0 || answer.status == 2) << n;
        if (answer.status == 2) {
            ASSERT_EQ(answer.sense.size(), 18u) << n;
            ASSERT_EQ(answer.sense[0] & 0x7F, 0x70) << n;
            ASSERT_NE(answer.sense[2], 0) << n;
        } else {
            ASSERT_TRUE(answer.sense.empty()) << n;
        }
    }
    // Whatever came before, the drive still answers.
    drive.loadMedium(profileConfig(GetParam()));
    EXPECT_EQ(in(drive, cdb6(0x12, 0, 36), 36).code(), "GOOD");
}

INSTANTIATE_TEST_SUITE_P(Media, Robustness,
                         ::testing::Values(Profile::None, Profile::CdRom, Profile::CdR, Profile::CdRw, Profile::DvdRam,
                                           Profile::Disk),
                         [](const auto& info) { return std::string(profileName(info.param)); });

}  // namespace
}  // namespace vdrivetest
