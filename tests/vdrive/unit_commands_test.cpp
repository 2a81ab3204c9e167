// Tests of the virtual drive's identity, readiness, sense and command checks.
#include "platform/vdrive/virtual_drive.h"

#include "drive_client.h"

#include <gtest/gtest.h>

namespace vdrivetest {
namespace {

using platform::vdrive::Config;
using platform::vdrive::Fault;
using platform::vdrive::Profile;
using platform::vdrive::VirtualDrive;

TEST(VirtualDriveIdentity, StandardInquiryIsThirtySixPrintableBytesAndRepeatable) {
    VirtualDrive drive;
    // The allocation of 255 is one byte short of the 256-byte buffer, yet only 36 bytes are sent.
    const Answer first = in(drive, cdb6(0x12, 0, 255), 256);
    const Answer second = in(drive, cdb6(0x12, 0, 255), 256);
    ASSERT_EQ(first.code(), "GOOD");
    EXPECT_EQ(first.transferred, 36u);
    // 0x05 is a CD/DVD device, 0x80 is the removable bit, and 31 is the additional length, 36 − 5.
    EXPECT_EQ(first.data[0], 0x05);
    EXPECT_EQ(first.data[1], 0x80);
    EXPECT_EQ(first.data[4], 31);
    // Vendor, product and revision must be printable ASCII.
    for (int i = 8; i < 36; ++i) EXPECT_TRUE(first.data[i] >= 0x20 && first.data[i] < 0x7F) << i;
    EXPECT_EQ(first.data, second.data);
    // The byte after the 36 transferred ones must keep 0xEE.
    EXPECT_EQ(first.data[36], 0xEE) << "nothing written past the transferred bytes";
}

TEST(VirtualDriveIdentity, InquiryIsCutAtTheAllocationAndOverrunsAShorterHostLength) {
    VirtualDrive drive;
    // An allocation of 5 with a 6-byte buffer cuts the answer to 5 bytes.
    EXPECT_EQ(in(drive, cdb6(0x12, 0, 5), 6).transferred, 5u);
    // With an allocation of 255, the 36-byte answer exceeds a 20-byte host buffer, and the
    // transfer fails rather than being shortened.
    EXPECT_EQ(in(drive, cdb6(0x12, 0, 255), 20).code(), "TRANSPORT");
}

TEST(VirtualDriveIdentity, DiskIsDirectAccessAndNotRemovable) {
    VirtualDrive drive(profileConfig(Profile::Disk));
    const Answer answer = in(drive, cdb6(0x12, 0, 36), 36);
    // Type 0 is direct access, and a byte 1 of 0 clears the removable bit.
    EXPECT_EQ(answer.data[0], 0x00);
    EXPECT_EQ(answer.data[1], 0x00);
    // LoEj with Start 0 asks for an eject, which a fixed disk cannot do.
    EXPECT_EQ(none(drive, cdb6(0x1B, 0, 0x02)).code(), "05/24/00") << "nothing to eject";
}

TEST(VirtualDriveIdentity, LongInquiryOnRequest) {
    Config config;
    config.longInquiry = true;
    VirtualDrive drive(config);
    const Answer answer = in(drive, cdb6(0x12, 0, 255), 256);
    // 91 + 5 = 96 bytes.
    EXPECT_EQ(answer.data[4], 91);
    EXPECT_EQ(answer.transferred, 96u);
}

TEST(VirtualDriveIdentity, VitalProductDataPages) {
    VirtualDrive drive;
    // EVPD with page 0 lists the supported pages: a length of 3, then 0x00, 0x80 and 0x83.
    const Answer list = in(drive, {0x12, 0x01, 0x00, 0, 255, 0}, 256);
    ASSERT_EQ(list.code(), "GOOD");
    EXPECT_EQ(Bytes(list.data.begin(), list.data.begin() + list.transferred),
              (Bytes{0x05, 0x00, 0x00, 0x03, 0x00, 0x80, 0x83}));
    const Answer serial = in(drive, {0x12, 0x01, 0x80, 0, 255, 0}, 256);
    EXPECT_EQ(serial.data[1], 0x80);
    // Byte 3 holds the page length, so each VPD page is 4 bytes plus that length.
    EXPECT_EQ(serial.transferred, 4u + serial.data[3]);
    const Answer ids = in(drive, {0x12, 0x01, 0x83, 0, 255, 0}, 256);
    EXPECT_EQ(ids.transferred, 4u + ids.data[3]);
    // The first designator's length is at byte 7, after the 4-byte page header and its own 4-byte
    // header, so a single designator fills the page.
    EXPECT_EQ(ids.data[7] + 8u, ids.transferred);
}

TEST(VirtualDriveIdentity, InvalidInquiryFields) {
    VirtualDrive drive;
    EXPECT_EQ(in(drive, {0x12, 0x01, 0x55, 0, 255, 0}, 256).code(), "05/24/00");  // unknown page
    EXPECT_EQ(in(drive, {0x12, 0x00, 0x80, 0, 255, 0}, 256).code(), "05/24/00");  // page without EVPD
    EXPECT_EQ(in(drive, {0x12, 0x02, 0x00, 0, 255, 0}, 256).code(), "05/24/00");  // CmdDt
}

// A medium state, the TUR code it gives, and the sense that REQUEST SENSE must then report.
struct ReadinessCase {
    const char* name;
    Profile profile;
    bool eject;
    const char* turCode;
    std::uint8_t senseKey, asc, ascq;  // of REQUEST SENSE
};

class Readiness : public ::testing::TestWithParam<ReadinessCase> {};
// Lets gtest print a case by its name.
void PrintTo(const ReadinessCase& c, std::ostream* os) { *os << c.name; }

TEST_P(Readiness, TestUnitReadyAndRequestSenseAgree) {
    const ReadinessCase& c = GetParam();
    VirtualDrive drive(profileConfig(c.profile));
    // LoEj with Start 0 opens the tray, leaving the medium out.
    if (c.eject) {
        ASSERT_EQ(none(drive, cdb6(0x1B, 0, 0x02)).code(), "GOOD");
    }
    // REQUEST SENSE after the TUR must report the same state: with no medium and a closed tray
    // that is 3A/01, and with an open tray it is 3A/02.
    EXPECT_EQ(none(drive, cdb6(0x00)).code(), c.turCode);
    const Answer sense = in(drive, cdb6(0x03, 0, 18), 18);
    ASSERT_EQ(sense.code(), "GOOD") << "REQUEST SENSE always succeeds";
    ASSERT_EQ(sense.transferred, 18u);
    EXPECT_EQ(sense.data[0], 0x70);
    // Byte 7 is 10, so the sense is 18 bytes long.
    EXPECT_EQ(sense.data[7], 10);
    EXPECT_EQ(sense.data[2], c.senseKey);
    EXPECT_EQ(sense.data[12], c.asc);
    EXPECT_EQ(sense.data[13], c.ascq);
}

INSTANTIATE_TEST_SUITE_P(
    Media, Readiness,
    ::testing::Values(ReadinessCase{"dvdram", Profile::DvdRam, false, "GOOD", 0, 0, 0},
                      ReadinessCase{"cdrom", Profile::CdRom, false, "GOOD", 0, 0, 0},
                      ReadinessCase{"disk", Profile::Disk, false, "GOOD", 0, 0, 0},
                      ReadinessCase{"none", Profile::None, false, "02/3A/01", 2, 0x3A, 0x01},
                      ReadinessCase{"trayOpen", Profile::DvdRam, true, "02/3A/02", 2, 0x3A, 0x02}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(VirtualDriveSense, RequestSenseHonoursItsAllocation) {
    VirtualDrive drive;
    EXPECT_EQ(in(drive, cdb6(0x03, 0, 8), 8).transferred, 8u);
    // An allocation of 0 sends nothing, even into an 18-byte buffer.
    EXPECT_EQ(in(drive, cdb6(0x03, 0, 0), 18).transferred, 0u);
}

TEST(VirtualDriveSense, CheckConditionCarriesFixedFormatSense) {
    VirtualDrive drive;
    // An LBA far past the capacity is out of range. 0xF0 is response code 0x70 with VALID set, and
    // the information field carries the LBA.
    const Answer answer = in(drive, cdb10(0x28, 0x7FFFFFF0, 1), 2048);
    EXPECT_EQ(answer.status, 0x02);
    ASSERT_EQ(answer.sense.size(), 18u);
    EXPECT_EQ(answer.sense[0], 0xF0) << "VALID with the information field";
    EXPECT_EQ(answer.sense[7], 10);
    EXPECT_EQ(answer.information(), 0x7FFFFFF0u);
    // No data moves on a failed read.
    EXPECT_EQ(answer.transferred, 0u);
}

TEST(VirtualDriveSense, InvalidFieldPointsAtTheCdbByte) {
    VirtualDrive drive;
    const Answer page = in(drive, {0x12, 0x01, 0x55, 0, 255, 0}, 256);
    EXPECT_EQ(page.sense[15], 0xC0) << "SKSV, in the CDB";
    // The page code is in byte 2.
    EXPECT_EQ(page.sense[17], 2);
    Bytes getConfiguration = {0x46, 0x03, 0, 0, 0, 0, 0, 0x10, 0x00, 0};
    // RT 3 is a reserved value in byte 1.
    EXPECT_EQ(in(drive, getConfiguration, 4096).sense[17], 1);
    // An out-of-range LBA is not a CDB field error, so SKSV stays clear.
    EXPECT_EQ(in(drive, cdb10(0x28, 0x7FFFFFF0, 1), 2048).sense[15], 0x00) << "only for an invalid field";
}

TEST(VirtualDriveSense, SenseAreaIsUntouchedOnGood) {
    VirtualDrive drive;
    EXPECT_TRUE(none(drive, cdb6(0x00)).sense.empty());
}

TEST(VirtualDriveChecks, UnknownOpcodesAndShortCdbs) {
    VirtualDrive drive;
    EXPECT_EQ(none(drive, cdb6(0x01)).code(), "05/20/00");
    EXPECT_EQ(none(drive, cdb10(0xFF, 0, 0)).code(), "05/20/00");
    // Only the 10-byte MODE SENSE exists.
    EXPECT_EQ(in(drive, {0x1A, 0, 0x3F, 0, 255, 0}, 256).code(), "05/20/00") << "6-byte MODE SENSE";
    // A 10-byte opcode in a 6-byte CDB is an invalid opcode, so its fields are never read.
    EXPECT_EQ(in(drive, {0x25, 0, 0, 0, 0, 0}, 8).code(), "05/20/00") << "a 10-byte command in 6 bytes";
    Bytes padded = cdb10(0x25, 0, 0);
    padded.resize(16, 0);
    // Extra zero bytes after the 10 are ignored.
    EXPECT_EQ(in(drive, padded, 8).code(), "GOOD") << "longer zero-padded CDBs are accepted";
}

TEST(VirtualDriveChecks, DirectionMismatchIsATransportFailure) {
    VirtualDrive drive;
    // INQUIRY sends data in, so an out transfer is a mismatch, and WRITE(10) with In is likewise.
    EXPECT_EQ(send(drive, cdb6(0x12, 0, 36), Direction::Out, 36).code(), "TRANSPORT");
    EXPECT_EQ(in(drive, cdb10(0x2A, 0, 1), 2048).code(), "TRANSPORT");
    // TUR has no data phase, so any host direction gets GOOD with the whole length left over.
    EXPECT_EQ(send(drive, cdb6(0x00), Direction::In, 36).code(), "GOOD") << "no data phase: the residual is all";
}

TEST(VirtualDriveChecks, MalformedRequestsFailAtTransport) {
    VirtualDrive drive;
    platform::vdrive::Request request;
    // A default Request has no CDB.
    EXPECT_EQ(drive.execute(request).outcome, Outcome::TransportFailure);
    const Bytes cdb(17, 0);
    request.cdb = cdb.data();
    // CDBs of more than 16 bytes fail.
    request.cdbLength = 17;
    EXPECT_EQ(drive.execute(request).outcome, Outcome::TransportFailure);
    request.cdbLength = 6;
    request.direction = Direction::In;
    request.length = 36;
    EXPECT_EQ(drive.execute(request).outcome, Outcome::TransportFailure) << "no host buffer";
}

TEST(VirtualDriveUnitAttention, OffByDefault) {
    VirtualDrive drive;
    EXPECT_EQ(none(drive, cdb6(0x00)).code(), "GOOD");
    // With unitAttention off, even loading a medium raises none.
    drive.loadMedium(Config{});
    EXPECT_EQ(none(drive, cdb6(0x00)).code(), "GOOD");
}

TEST(VirtualDriveUnitAttention, ReportedOnceWhenEnabledButNeverToInquiryOrRequestSense) {
    Config config;
    config.unitAttention = true;
    VirtualDrive drive(config);
    // INQUIRY and REQUEST SENSE neither report nor clear the pending condition.
    EXPECT_EQ(in(drive, cdb6(0x12, 0, 36), 36).code(), "GOOD");
    EXPECT_EQ(in(drive, cdb6(0x03, 0, 18), 18).data[2], 0x00);
    // The first other command gets power on or reset, 29/00, and only once.
    EXPECT_EQ(none(drive, cdb6(0x00)).code(), "06/29/00");
    EXPECT_EQ(none(drive, cdb6(0x00)).code(), "GOOD");
    drive.loadMedium(config);
    // Loading a medium raises medium changed, 28/00.
    EXPECT_EQ(none(drive, cdb6(0x00)).code(), "06/28/00");
    EXPECT_EQ(none(drive, cdb6(0x1B, 0, 0x02)).code(), "GOOD");
    EXPECT_EQ(none(drive, cdb6(0x1B, 0, 0x03)).code(), "GOOD");
    EXPECT_EQ(none(drive, cdb6(0x00)).code(), "06/28/00") << "closing the tray loads the medium";
}

TEST(VirtualDriveUnitAttention, ResetRaisesItAndRestoresSavedPages) {
    Config config;
    config.unitAttention = true;
    VirtualDrive drive(config);
    // This TUR takes the power-on unit attention so that later commands run.
    none(drive, cdb6(0x00));
    // PREVENT is set so that the reset can be shown to lift it.
    ASSERT_EQ(none(drive, cdb6(0x1E, 0, 0x01)).code(), "GOOD");
    // The audio control page is read back and resent with PF set, with one byte changed.
    const Answer page = in(drive, {0x5A, 0, 0x0E, 0, 0, 0, 0, 0xFF, 0xFF, 0}, 65536);
    Bytes list(page.data.begin(), page.data.begin() + page.transferred);
    // The mode data length must be zero in MODE SELECT.
    list[0] = list[1] = 0;
    list[8 + 9] = 0x40;  // port 0 volume
    ASSERT_EQ(out(drive, {0x55, 0x10, 0, 0, 0, 0, 0, 0, std::uint8_t(list.size()), 0}, list).code(), "GOOD");
    drive.reset();
    EXPECT_EQ(none(drive, cdb6(0x00)).code(), "06/29/00");
    // After the reset the volume is back at 0xFF, not the 0x40 that was sent.
    EXPECT_EQ(in(drive, {0x5A, 0, 0x0E, 0, 0, 0, 0, 0xFF, 0xFF, 0}, 65536).data[8 + 9], 0xFF);
    EXPECT_EQ(none(drive, cdb6(0x1B, 0, 0x02)).code(), "GOOD") << "the prevent is lifted";
}

TEST(VirtualDriveTray, PreventBlocksEjectUntilAllowed) {
    VirtualDrive drive;
    // Byte 4 bit 0 is Prevent and bit 1 is Persistent; 0x01 sets the ordinary prevent.
    ASSERT_EQ(none(drive, cdb6(0x1E, 0, 0x01)).code(), "GOOD");
    // 05/53/02 means medium removal is prevented.
    EXPECT_EQ(none(drive, cdb6(0x1B, 0, 0x02)).code(), "05/53/02");
    ASSERT_EQ(none(drive, cdb6(0x1E, 0, 0x03)).code(), "GOOD");  // persistent prevent too
    // 0x00 clears only the ordinary prevent.
    ASSERT_EQ(none(drive, cdb6(0x1E, 0, 0x00)).code(), "GOOD");
    EXPECT_EQ(none(drive, cdb6(0x1B, 0, 0x02)).code(), "05/53/02") << "the persistent prevent still holds";
    // 0x02 clears the persistent prevent, after which the eject succeeds.
    ASSERT_EQ(none(drive, cdb6(0x1E, 0, 0x02)).code(), "GOOD");
    EXPECT_EQ(none(drive, cdb6(0x1B, 0, 0x02)).code(), "GOOD");
    // With the tray open, READ CAPACITY gets 3A/02; LoEj with Start (0x03) loads the medium, and
    // the read works again.
    EXPECT_EQ(in(drive, cdb10(0x25, 0, 0), 8).code(), "02/3A/02");
    EXPECT_EQ(none(drive, cdb6(0x1B, 0, 0x03)).code(), "GOOD");
    EXPECT_EQ(in(drive, cdb10(0x25, 0, 0), 8).code(), "GOOD");
}

TEST(VirtualDriveTray, LoadUnloadMovesTheTray) {
    VirtualDrive drive;
    Bytes cdb = cdb12(0xA6);
    // Byte 4 carries LoEj and Start: 0x02 unloads and 0x03 loads.
    cdb[4] = 0x02;
    ASSERT_EQ(none(drive, cdb).code(), "GOOD");
    EXPECT_EQ(none(drive, cdb6(0x00)).code(), "02/3A/02");
    cdb[4] = 0x03;
    ASSERT_EQ(none(drive, cdb).code(), "GOOD");
    EXPECT_EQ(none(drive, cdb6(0x00)).code(), "GOOD");
    // A nonzero slot in byte 8 asks for a changer slot, which the drive lacks.
    cdb[8] = 1;
    EXPECT_EQ(none(drive, cdb).code(), "05/24/00") << "no changer slots";
}

Answer eventStatus(VirtualDrive& drive, std::uint8_t classes, bool polled = true) {
    // Byte 1 bit 0 is Polled and byte 4 holds the class request bits; the allocation of 8 holds
    // the 4-byte header and one 4-byte event.
    return in(drive, {0x4A, std::uint8_t(polled ? 1 : 0), 0, 0, classes, 0, 0, 0, 8, 0}, 8);
}

TEST(VirtualDriveEvents, MediaEventsAfterEjectAndLoad) {
    VirtualDrive drive;
    // 0x10 requests the media class. In the answer, byte 2 is the class (4), byte 4 the event and
    // byte 5 the media status.
    const Answer quiet = eventStatus(drive, 0x10);
    ASSERT_EQ(quiet.code(), "GOOD");
    EXPECT_EQ(quiet.data[2], 4) << "media class";
    EXPECT_EQ(quiet.data[4], 0) << "no change";
    EXPECT_EQ(quiet.data[5], 0x02) << "medium present";
    none(drive, cdb6(0x1B, 0, 0x02));
    const Answer removed = eventStatus(drive, 0x10);
    // After an eject the event is 3, media removal, and the status is 0x01, door open.
    EXPECT_EQ(removed.data[4], 3);
    EXPECT_EQ(removed.data[5], 0x01) << "tray open";
    none(drive, cdb6(0x1B, 0, 0x03));
    // After loading the event is 2, new media, and it clears once read.
    EXPECT_EQ(eventStatus(drive, 0x10).data[4], 2) << "new medium";
    EXPECT_EQ(eventStatus(drive, 0x10).data[4], 0) << "reported once";
    // Bit 0 requests no class the drive supports, so byte 2 has NEA (0x80) set.
    EXPECT_EQ(eventStatus(drive, 0x01).data[2] & 0x80, 0x80) << "no supported class asked";
    // 0x04 requests the power class, which is class 2 in the answer.
    EXPECT_EQ(eventStatus(drive, 0x04).data[2], 2) << "power class";
    // Only polled mode is supported.
    EXPECT_EQ(eventStatus(drive, 0x10, false).code(), "05/24/00") << "asynchronous mode";
}

TEST(VirtualDriveEvents, MechanismStatus) {
    VirtualDrive drive;
    Bytes cdb = cdb12(0xBD);
    // The allocation is in bytes 8-9, and 8 bytes covers the status header, whose byte 1 bit 4 is
    // Door Open.
    cdb[9] = 8;
    EXPECT_EQ(in(drive, cdb, 8).data[1] & 0x10, 0);
    none(drive, cdb6(0x1B, 0, 0x02));
    EXPECT_EQ(in(drive, cdb, 8).data[1] & 0x10, 0x10) << "door open";
}

Bytes bufferCdb(std::uint8_t op, std::uint8_t mode, std::uint32_t offset, std::uint32_t length) {
    // The mode is in byte 1, a 24-bit offset in bytes 3-5 and a 24-bit length in bytes 6-8.
    return {op, mode, 0, std::uint8_t(offset >> 16), std::uint8_t(offset >> 8), std::uint8_t(offset),
            std::uint8_t(length >> 16), std::uint8_t(length >> 8), std::uint8_t(length), 0};
}

TEST(VirtualDriveBuffer, WriteBufferThenReadBufferRoundTrips) {
    VirtualDrive drive;
    // Before any write the buffer reads as zeros, after its header.
    const Answer unwritten = in(drive, bufferCdb(0x3C, 0, 2 * 1024 * 1024 - 16, 20), 20);
    // In mode 0, 20 bytes at 2 MiB − 16 return the 4-byte header with the 2 MiB capacity, followed
    // by the buffer's last 16 bytes.
    ASSERT_EQ(unwritten.code(), "GOOD");
    EXPECT_EQ(unwritten.be32(0), 2u * 1024 * 1024);
    EXPECT_EQ(Bytes(unwritten.data.begin() + 4, unwritten.data.end()), Bytes(16));
    // In mode 0 the first 4 bytes sent are a header, so 2052 bytes put 2048 data bytes at offset
    // 1000.
    Bytes sent(4 + 2048, 0);
    for (std::size_t i = 4; i < sent.size(); ++i) sent[i] = std::uint8_t(i * 3);
    const Answer written = out(drive, bufferCdb(0x3B, 0, 1000, 2052), sent);
    ASSERT_EQ(written.code(), "GOOD");
    EXPECT_EQ(written.transferred, 2052u);
    // Mode 2 reads data only, without the header.
    const Answer data = in(drive, bufferCdb(0x3C, 2, 1000, 2048), 2048);
    ASSERT_EQ(data.code(), "GOOD");
    EXPECT_EQ(data.data, Bytes(sent.begin() + 4, sent.end()));
    const Answer withHeader = in(drive, bufferCdb(0x3C, 0, 1000, 2052), 2052);
    // The header's low 24 bits hold the capacity.
    EXPECT_EQ(withHeader.be32(0) & 0xFFFFFF, 2u * 1024 * 1024) << "capacity";
    EXPECT_EQ(Bytes(withHeader.data.begin() + 4, withHeader.data.end()), data.data);
    // Mode 3 returns a 4-byte descriptor: the offset boundary in byte 0, which is 0 here, and the
    // capacity in bytes 1-3.
    const Answer descriptor = in(drive, bufferCdb(0x3C, 3, 0, 4), 4);
    EXPECT_EQ(descriptor.transferred, 4u);
    EXPECT_EQ(descriptor.be32(0), 2u * 1024 * 1024);
    ASSERT_EQ(out(drive, bufferCdb(0x3B, 2, 0, 4), {1, 2, 3, 4}).code(), "GOOD") << "data mode: no header";
    EXPECT_EQ(in(drive, bufferCdb(0x3C, 2, 0, 4), 4).data, (Bytes{1, 2, 3, 4}));
}

TEST(VirtualDriveBuffer, RangeAndModeErrors) {
    VirtualDrive drive;
    // 16 data bytes at 2 MiB − 10 run past the end. Mode 5, an offset of 2 MiB and mode 7 are
    // likewise invalid fields.
    EXPECT_EQ(out(drive, bufferCdb(0x3B, 0, 2 * 1024 * 1024 - 10, 20), Bytes(20)).code(), "05/24/00");
    EXPECT_EQ(out(drive, bufferCdb(0x3B, 5, 0, 20), Bytes(20)).code(), "05/24/00");
    EXPECT_EQ(in(drive, bufferCdb(0x3C, 2, 2 * 1024 * 1024, 1), 1).code(), "05/24/00");
    EXPECT_EQ(in(drive, bufferCdb(0x3C, 7, 0, 4), 4).code(), "05/24/00");
    // 20 bytes are promised but only 10 are sent, which is a transport failure.
    EXPECT_EQ(out(drive, bufferCdb(0x3B, 0, 0, 20), Bytes(10)).code(), "TRANSPORT");
}

TEST(VirtualDriveBuffer, ReadBufferCapacityInBytesOrBlocks) {
    VirtualDrive drive;
    // The length of 10 excludes its own 2 bytes, making 12 in all; the total and blank capacities
    // at bytes 4 and 8 are both 2 MiB.
    const Answer bytes = in(drive, cdb10(0x5C, 0, 0xFFFF), 65534);
    ASSERT_EQ(bytes.code(), "GOOD");
    EXPECT_EQ(bytes.transferred, 12u);
    EXPECT_EQ(bytes.be16(0), 10u);
    EXPECT_EQ(bytes.be32(4), 2u * 1024 * 1024);
    EXPECT_EQ(bytes.be32(8), 2u * 1024 * 1024);
    // With the Block bit set, the blank space is counted in blocks: 2 MiB / 2048 = 1024.
    EXPECT_EQ(in(drive, cdb10(0x5C, 0, 0xFFFF, 1), 65534).be32(8), 1024u);
    VirtualDrive empty(profileConfig(Profile::None));
    // The capacity is answered even without a medium.
    EXPECT_EQ(in(empty, cdb10(0x5C, 0, 0xFFFF), 65534).code(), "GOOD");
}

// Reads a 16-bit field at offset at within page 0x2A, past the 8-byte header.
std::uint32_t pageSpeed(VirtualDrive& drive, std::size_t at) {
    const Answer page = in(drive, {0x5A, 0, 0x2A, 0, 0, 0, 0, 0xFF, 0xFF, 0}, 65536);
    return page.be16(8 + at);
}

TEST(VirtualDriveSpeed, SetCdSpeedRoundsToOfferedSpeeds) {
    VirtualDrive drive(profileConfig(Profile::CdRom));
    struct Case {
        std::uint16_t readAsked, writeAsked;
        std::uint32_t read, write;
    };
    // Speeds in kB/s go in bytes 2-3 (read) and 4-5 (write). 1411/706 are kept; 1764 and 2117
    // round down to 1411; 176, below the lowest offered speed, rises to 706; 0xFFFF gives the
    // maximum of 7056 for read and 4234 for write.
    for (const Case& c : {Case{1411, 706, 1411, 706}, Case{1764, 2117, 1411, 1411}, Case{176, 176, 706, 706},
                          Case{0xFFFF, 0xFFFF, 7056, 4234}}) {
        Bytes cdb = cdb12(0xBB);
        cdb[2] = std::uint8_t(c.readAsked >> 8);
        cdb[3] = std::uint8_t(c.readAsked);
        cdb[4] = std::uint8_t(c.writeAsked >> 8);
        cdb[5] = std::uint8_t(c.writeAsked);
        ASSERT_EQ(none(drive, cdb).code(), "GOOD");
        // Page offsets 14 and 28 hold the current read and write speeds.
        EXPECT_EQ(pageSpeed(drive, 14), c.read) << c.readAsked;
        EXPECT_EQ(pageSpeed(drive, 28), c.write) << c.writeAsked;
    }
}

TEST(VirtualDriveSpeed, StreamingAndPerformance) {
    VirtualDrive drive(profileConfig(Profile::CdRom));
    // The read size sits at bytes 12-15 and the read time at bytes 16-19; 0x0583 = 1411 kB over
    // 0x03E8 = 1000 ms gives 1411 kB/s.
    Bytes descriptor(28, 0);
    descriptor[15] = 0x83;  // 1411 kB read in 1000 ms
    descriptor[14] = 0x05;
    descriptor[18] = 0x03;
    descriptor[19] = 0xE8;
    Bytes cdb = cdb12(0xB6);
    // The parameter list length is in bytes 9-10.
    cdb[10] = 28;
    ASSERT_EQ(out(drive, cdb, descriptor).code(), "GOOD");
    EXPECT_EQ(pageSpeed(drive, 14), 1411u);
    Bytes performance = cdb12(0xAC);
    // The maximum number of descriptors is in bytes 8-9, 4 here; byte 10 is the type, with 0 for
    // performance.
    performance[9] = 4;
    const Answer read = in(drive, performance, 8 + 4 * 16);
    ASSERT_EQ(read.code(), "GOOD");
    // 20 = 4 + 16, so one performance descriptor follows the 8-byte header. At byte 8 come the
    // start LBA, the start performance (1411, the speed just set), the end LBA and the end
    // performance.
    EXPECT_EQ(read.be32(0), 20u);
    EXPECT_EQ(read.be32(12), 1411u);
    EXPECT_EQ(read.be32(16), 21149u) << "end LBA";
    // Type 3 lists write speed descriptors, here 4 of 16 bytes each, so the length is 4 + 64; the
    // first descriptor's write speed, at its byte 12, is 4234.
    performance[10] = 3;
    const Answer writes = in(drive, performance, 8 + 4 * 16);
    EXPECT_EQ(writes.be32(0), 4u + 4 * 16);
    EXPECT_EQ(writes.be32(8 + 12), 4234u);
    performance[10] = 5;
    // Type 5 is an invalid field.
    EXPECT_EQ(in(drive, performance, 64).code(), "05/24/00");
}

}  // namespace
}  // namespace vdrivetest
