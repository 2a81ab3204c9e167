// Tests that the pass-through and the ASPI manager hand the drive's commands through unchanged, for each medium.
#include "platform/platform.h"

#include "platform/vdrive/virtual_drive.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
using platform::vdrive::Direction;
using platform::vdrive::Profile;

// One command as the device layer sends it: the CDB, the direction and host length, data out.
struct Command {
    const char* name;
    Bytes cdb;
    Direction direction;
    // Host buffer size in bytes; it may differ from the allocation length inside the CDB.
    std::uint32_t length;
};

// What came back, in terms common to the three ways of sending.
struct Result {
    // True when the command reached the drive and got a SCSI status back, as opposed to failing in
    // transport.
    bool delivered = false;
    std::uint8_t status = 0;
    // Bytes actually moved; kept at 0 when the command was not delivered.
    std::uint32_t transferred = 0;
    Bytes sense;  // 18 bytes, compared only after CHECK CONDITION
    Bytes data;
};

// Builds a 10-byte CDB with the LBA big-endian in bytes 2 to 5 and the length in bytes 7 and 8.
// For example, lba 16 with length 2 gives 00 00 00 10 at bytes 2 to 5 and 00 02 at bytes 7 and 8.
Bytes cdb10(std::uint8_t op, std::uint8_t b1, std::uint32_t lba, std::uint16_t length) {
    return {op, b1, static_cast<std::uint8_t>(lba >> 24), static_cast<std::uint8_t>(lba >> 16),
            static_cast<std::uint8_t>(lba >> 8), static_cast<std::uint8_t>(lba), 0,
            static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length), 0};
}

// The commands of the device built-ins, in an order that also writes and reads back.
const std::vector<Command>& commands() {
    // The order matters because the three drives compared are separate instances that keep state.
    // The write at LBA 100 is read back, the reads and request sense after the immediate blank see
    // it in progress, and the prevent, eject, allow, eject and load steps move the tray in
    // sequence.
    static const std::vector<Command> list = {
        {"test unit ready", {0x00, 0, 0, 0, 0, 0}, Direction::None, 0},
        {"request sense", {0x03, 0, 0, 0, 18, 0}, Direction::In, 18},
        {"inquiry", {0x12, 0, 0, 0, 0xFF, 0}, Direction::In, 256},
        {"inquiry, serial page", {0x12, 1, 0x80, 0, 0xFF, 0}, Direction::In, 256},
        {"inquiry, unknown page", {0x12, 1, 0x7E, 0, 0xFF, 0}, Direction::In, 256},
        {"read capacity", cdb10(0x25, 0, 0, 0), Direction::In, 8},
        {"read(10) two blocks", cdb10(0x28, 0, 16, 2), Direction::In, 4096},
        {"read(10) longer than the host buffer", cdb10(0x28, 0, 16, 4), Direction::In, 2048},
        {"read(10) past the end", cdb10(0x28, 0, 0x7FFFFFF0, 1), Direction::In, 2048},
        {"write(10)", cdb10(0x2A, 0, 100, 1), Direction::Out, 2048},
        {"read(10) what was written", cdb10(0x28, 0, 100, 1), Direction::In, 2048},
        {"seek(10)", cdb10(0x2B, 0, 200, 0), Direction::None, 0},
        {"synchronize cache", cdb10(0x35, 0, 0, 0), Direction::None, 0},
        {"mode sense, all pages", {0x5A, 0, 0x3F, 0, 0, 0, 0, 0xFF, 0xFF, 0}, Direction::In, 65536},
        {"mode sense, changeable 2A", {0x5A, 0, 0x6A, 0, 0, 0, 0, 0xFF, 0xFF, 0}, Direction::In, 65536},
        {"read format capacities", cdb10(0x23, 0, 0, 8), Direction::In, 8},
        {"read buffer capacity", cdb10(0x5C, 0, 0, 0xFFFF), Direction::In, 65534},
        {"get configuration", cdb10(0x46, 0, 0, 0x1000), Direction::In, 4096},
        {"get configuration, reserved RT", cdb10(0x46, 3, 0, 0x1000), Direction::In, 4096},
        {"read toc", {0x43, 0, 0, 0, 0, 0, 1, 0x7F, 0xFE, 0}, Direction::In, 32766},
        {"read toc msf", {0x43, 2, 0, 0, 0, 0, 1, 0x7F, 0xFE, 0}, Direction::In, 32766},
        {"read full toc", {0x43, 2, 2, 0, 0, 0, 1, 0x7F, 0xFE, 0}, Direction::In, 32766},
        {"read atip", {0x43, 2, 4, 0, 0, 0, 0, 0x7F, 0xFE, 0}, Direction::In, 32766},
        {"read disc information", cdb10(0x51, 0, 0, 0xFFFE), Direction::In, 65534},
        {"read track information", cdb10(0x52, 1, 1, 0xFFFE), Direction::In, 65534},
        {"read sub-channel, MCN", {0x42, 0, 0x40, 2, 0, 0, 0, 0x7F, 0xFE, 0}, Direction::In, 32766},
        {"read cd", {0xBE, 0, 0, 0, 0, 0, 0, 0, 1, 0x10, 0, 0}, Direction::In, 2048},
        {"read disc structure", {0xAD, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFE, 0, 0}, Direction::In, 65534},
        {"set cd speed", {0xBB, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0}, Direction::None, 0},
        {"write buffer", {0x3B, 0, 0, 0, 0, 0, 0, 1, 4, 0}, Direction::Out, 0x104},
        {"read buffer", {0x3C, 2, 0, 0, 0, 0, 0, 1, 0, 0}, Direction::In, 0x100},
        {"mode sense(6)", {0x1A, 0, 0x3F, 0, 0xFF, 0}, Direction::In, 256},
        {"unknown operation code", {0xFF, 0, 0, 0, 0, 0}, Direction::None, 0},
        {"inquiry sent as data out", {0x12, 0, 0, 0, 36, 0}, Direction::Out, 36},
        {"set read ahead", {0xA7, 0, 0, 0, 0, 0, 0, 0, 0, 16, 0, 0}, Direction::None, 0},
        {"read sub-channel, position", {0x42, 0, 0x40, 1, 0, 0, 0, 0x7F, 0xFE, 0}, Direction::In, 32766},
        {"read sub-channel, ISRC", {0x42, 0, 0x40, 3, 0, 0, 2, 0x7F, 0xFE, 0}, Direction::In, 32766},
        {"read session information", {0x43, 0, 1, 0, 0, 0, 0, 0x7F, 0xFE, 0}, Direction::In, 32766},
        {"read pma", {0x43, 2, 3, 0, 0, 0, 0, 0x7F, 0xFE, 0}, Direction::In, 32766},
        {"read cd msf", {0xB9, 0, 0, 0, 2, 0, 0, 2, 2, 0x10, 0, 0}, Direction::In, 4704},
        {"play audio(10)", cdb10(0x45, 0, 12150, 75), Direction::None, 0},
        {"play audio msf", {0x47, 0, 0, 2, 44, 0, 2, 45, 0, 0}, Direction::None, 0},
        {"mode select", {0x55, 0x10, 0, 0, 0, 0, 0, 0, 60, 0}, Direction::Out, 60},
        {"read track information, invisible track", cdb10(0x52, 1, 0xFF, 0xFFFE), Direction::In, 65534},
        {"reserve track", {0x53, 0, 0, 0, 0, 0, 0, 0x10, 0, 0}, Direction::None, 0},
        {"close track", {0x5B, 0, 1, 0, 0, 1, 0, 0, 0, 0}, Direction::None, 0},
        {"close session", {0x5B, 0, 2, 0, 0, 0, 0, 0, 0, 0}, Direction::None, 0},
        {"blank, immediate", {0xA1, 0x11, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, Direction::None, 0},
        {"test unit ready while blanking", {0x00, 0, 0, 0, 0, 0}, Direction::None, 0},
        {"request sense while blanking", {0x03, 0, 0, 0, 18, 0}, Direction::In, 18},
        {"read disc structure, layer 1", {0xAD, 0, 0, 0, 0, 0, 1, 0, 0xFF, 0xFE, 0, 0}, Direction::In, 65534},
        {"prevent removal", {0x1E, 0, 0, 0, 1, 0}, Direction::None, 0},
        {"eject while prevented", {0x1B, 0, 0, 0, 2, 0}, Direction::None, 0},
        {"allow removal", {0x1E, 0, 0, 0, 0, 0}, Direction::None, 0},
        {"eject", {0x1B, 0, 0, 0, 2, 0}, Direction::None, 0},
        {"test unit ready, tray open", {0x00, 0, 0, 0, 0, 0}, Direction::None, 0},
        {"load", {0x1B, 0, 0, 0, 3, 0}, Direction::None, 0},
        {"read capacity after the load", cdb10(0x25, 0, 0, 0), Direction::In, 8},
    };
    return list;
}

// Data sent out: a pattern that differs from any block the drive holds.
Bytes outData(std::uint32_t length) {
    Bytes data(length);
    // Byte i is (i*7 + 3) mod 256, so bytes 1, 2 and 3 would be 10, 17 and 24 before the header is
    // zeroed.
    for (std::uint32_t i = 0; i < length; ++i) data[i] = static_cast<std::uint8_t>(i * 7 + 3);
    if (length >= 4) data[0] = data[1] = data[2] = data[3] = 0;  // the write-buffer header
    return data;
}

Bytes hostBuffer(const Command& c) {
    // IN buffers start filled with 0xEE, so bytes the drive leaves untouched still count in the
    // comparison of data.
    return c.direction == Direction::Out ? outData(c.length) : Bytes(c.length, 0xEE);
}

// Runs the command straight on the reference drive with VirtualDrive::execute. This is the answer
// both platform paths must reproduce.
Result direct(platform::vdrive::VirtualDrive& drive, const Command& c) {
    Result r;
    r.data = hostBuffer(c);
    std::uint8_t sense[32] = {};
    platform::vdrive::Request request;
    request.cdb = c.cdb.data();
    request.cdbLength = static_cast<int>(c.cdb.size());
    request.direction = c.direction;
    request.data = c.length ? r.data.data() : nullptr;
    request.length = c.length;
    request.sense = sense;
    // Only 24 of the 32 zeroed sense bytes are offered, and only the first 18 are kept for
    // comparison.
    request.senseCapacity = 24;
    const platform::vdrive::Reply reply = drive.execute(request);
    r.delivered = reply.outcome == platform::vdrive::Outcome::Delivered;
    r.status = reply.status;
    r.transferred = r.delivered ? reply.transferred : 0;
    r.sense.assign(sense, sense + 18);
    return r;
}

// Sends through the pass-through record. dataIn is 1 only for IN, so no-data and OUT commands both
// send 0, and the drive reports the bytes moved back in dataTransferLength.
Result passThrough(platform::Handle handle, const Command& c) {
    Result r;
    r.data = hostBuffer(c);
    platform::PassThroughRecord record;
    record.cdbLength = static_cast<std::uint8_t>(c.cdb.size());
    std::memcpy(record.cdb, c.cdb.data(), c.cdb.size());
    record.senseInfoLength = 24;
    record.dataIn = c.direction == Direction::In ? 1 : 0;
    record.dataTransferLength = c.length;
    record.dataBuffer = c.length ? r.data.data() : nullptr;
    record.timeOutValue = 3600;
    r.delivered = platform::passThrough(handle, record);
    r.status = record.scsiStatus;
    r.transferred = r.delivered ? record.dataTransferLength : 0;
    r.sense.assign(record.sense, record.sense + 18);
    return r;
}

// Sends through the ASPI entry point with residual reporting on. A command with no data sets only
// the residual flag and no direction.
Result aspiCommand(platform::AspiSendCommandFn send, std::uint8_t adapter, const Command& c) {
    Result r;
    r.data = hostBuffer(c);
    platform::aspi::SRB_ExecSCSICmd srb;
    srb.SRB_HaId = adapter;
    srb.SRB_Flags = platform::aspi::SRB_ENABLE_RESIDUAL_COUNT |
                    (c.direction == Direction::In    ? platform::aspi::SRB_DIR_IN
                     : c.direction == Direction::Out ? platform::aspi::SRB_DIR_OUT
                                                     : 0);
    srb.SRB_BufLen = c.length;
    srb.SRB_BufPointer = c.length ? r.data.data() : nullptr;
    srb.SRB_SenseLen = 255;
    srb.SRB_CDBLen = static_cast<std::uint8_t>(c.cdb.size());
    std::memcpy(srb.CDBByte, c.cdb.data(), c.cdb.size());
    send(&srb);
    // None of the listed commands is expected to be held by the drive, so a pending block here
    // means the path waited where the drive did not.
    EXPECT_NE(srb.SRB_Status, platform::aspi::SS_PENDING) << c.name;
    // SS_ERR with target status 0 is a transport failure, so it counts as not delivered.
    r.delivered = srb.SRB_Status == platform::aspi::SS_COMP || srb.SRB_TargStat != 0;
    r.status = srb.SRB_TargStat;
    // The transferred count is the host length minus the residual: 2048 requested with a residual
    // of 0 gives 2048.
    r.transferred = r.delivered ? c.length - srb.SRB_BufLen : 0;
    r.sense.assign(srb.SenseArea, srb.SenseArea + 18);
    if (r.delivered) {
        // For a delivered command, the ASPI status must agree with the target status: SS_ERR
        // exactly when the status is nonzero.
        EXPECT_EQ(srb.SRB_Status, r.status ? platform::aspi::SS_ERR : platform::aspi::SS_COMP) << c.name;
    }
    return r;
}

// Given to all three drives so that any answer that depends on the time is the same on each of
// them.
std::int64_t frozenClock() { return 5000; }

class CommandPaths : public ::testing::TestWithParam<const char*> {
protected:
    void TearDown() override { ASSERT_TRUE(platform::configureDevices("virtual")); }
};

TEST_P(CommandPaths, GiveTheDrivesOwnAnswer) {
    const std::string profile = GetParam();
    const std::string item = "virtual:" + profile;
    // Two drives built from the same profile: drive 0 is reached through the pass-through handle
    // "virtual:0", and drive 1 through ASPI adapter 1. The reference is a third drive made
    // separately from the parsed profile.
    ASSERT_TRUE(platform::configureDevices(item + "," + item));
    platform::vdrive::Config config;
    ASSERT_TRUE(platform::vdrive::parseProfile(profile, config.profile));
    platform::vdrive::VirtualDrive reference(config);
    reference.setClock(frozenClock);
    platform::virtualDrive(0)->setClock(frozenClock);
    platform::virtualDrive(1)->setClock(frozenClock);

    const platform::Handle handle = platform::openDevice("virtual:0");
    ASSERT_NE(handle, platform::kInvalidHandle);
    const platform::Module module = platform::loadLibrary("wnaspi32.dll");
    const auto send =
        reinterpret_cast<platform::AspiSendCommandFn>(platform::getProcAddress(module, "SendASPI32Command"));
    ASSERT_NE(send, nullptr);

    // Each command goes to all three drives in the same order, so their states stay in step from
    // one command to the next.
    for (const Command& c : commands()) {
        const Result expected = direct(reference, c);
        const Result viaPassThrough = passThrough(handle, c);
        const Result viaAspi = aspiCommand(send, 1, c);
        for (const auto& [path, got] : {std::pair{"pass-through", &viaPassThrough}, std::pair{"ASPI", &viaAspi}}) {
            SCOPED_TRACE(profile + ", " + c.name + ", " + path);
            EXPECT_EQ(got->delivered, expected.delivered);
            EXPECT_EQ(got->status, expected.status);
            EXPECT_EQ(got->transferred, expected.transferred);
            EXPECT_EQ(got->data, expected.data);
            // Sense bytes are compared only after a nonzero status, since after success the sense
            // area is not part of the answer.
            if (expected.status != 0) {
                EXPECT_EQ(got->sense, expected.sense);
            }
        }
        if (!expected.delivered) {
            // After a command the drive did not deliver, the platform's last error is expected to
            // be EIO.
            EXPECT_EQ(platform::lastError(), EIO) << c.name;
        }
    }
    platform::freeLibrary(module);
}

// One instance for each medium profile, named after the profile string.
INSTANTIATE_TEST_SUITE_P(EachMedium, CommandPaths,
                         ::testing::Values("none", "cdrom", "cdr", "cdrw", "dvdram", "disk"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
