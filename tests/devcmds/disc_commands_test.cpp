// The optical, mode page, capacity and drive buffer built-ins on the virtual drive's media: the shown length each
// takes from the drive's answer, the sense lines of their failures, a CD-R recording session, a CD-RW blank in
// the background, a mode page round trip and a drive buffer round trip.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "devcmds_fixture.h"
#include "platform/vdrive/virtual_drive.h"
#include "state/shell_state.h"

namespace devcmdstest {
namespace {

using platform::vdrive::Profile;

// Adds helpers for loading media on the virtual drive and for reading big-endian fields out of the
// read buffer ibuf.
class DiscCommandTest : public DevcmdsTest {
protected:
    // Loads a medium of the given profile into virtual drive 0, with a default Config apart from
    // the profile. Profile::None is the empty tray whose calls fail with MEDIUM NOT PRESENT.
    static void insert(Profile profile) {
        platform::vdrive::Config config;
        config.profile = profile;
        platform::virtualDrive(0)->loadMedium(config);
    }
    // Evaluates the call as a statement and returns its scalar result as an int. The tests compare
    // it with the target status: 0 on success, 2 with a sense line shown, 255 when the host
    // adapter fails before a status.
    int status(const std::string& call) { return evaluate(call + ";").scalar()->toInt32(); }
    // Reads width bytes from ibuf.data at offset at as one big-endian number; width 0 gives 0. For
    // example, bytes 0, 0, 1, 0x2C at offset 12 give be(12, 4) = 300.
    static unsigned be(int at, int width) {
        unsigned value = 0;
        for (int i = 0; i < width; ++i) value = value << 8 | ibuf.data[at + i];
        return value;
    }
};

// Labels a profile in failure messages; any profile not listed is called disk.
const char* nameOf(Profile profile) {
    switch (profile) {
    case Profile::None: return "empty tray";
    case Profile::CdRom: return "pressed CD";
    case Profile::CdR: return "blank CD-R";
    case Profile::CdRw: return "CD-RW";
    case Profile::DvdRam: return "DVD-RAM";
    default: return "disk";
    }
}

// Where a call's shown length sits in the answer: a big-endian field plus a constant, and the length after a
// failure.
struct HeaderRule {
    const char* call;
    // Offset and width of the big-endian length field in ibuf; width 0 means no field is read.
    int at, width;
    // Added to the field's value. rdtoc on the pressed CD reads 34 from its two-byte field and
    // shows 34 + 2 = 36 bytes.
    unsigned extra;
    // The last_size expected when the target status is not 0.
    int failure;
};

// Rules with width 0 and extra 256 expect 256 on success, which the cap in the test leaves
// unchanged. rdfmtcap instead reads one byte at offset 3 and shows 8 after a failure.
constexpr HeaderRule kRules[] = {
    {"rdtoc()", 0, 2, 2, 256},       {"rdses()", 0, 2, 2, 256},        {"rdftoc()", 0, 2, 2, 256},
    {"rdpma()", 0, 2, 2, 256},       {"rdatip()", 0, 2, 2, 256},       {"rdi()", 0, 2, 2, 256},
    {"rti(1)", 0, 2, 2, 256},        {"rti(0xFF)", 0, 2, 2, 256},      {"rdsubchan(1)", 2, 2, 4, 256},
    {"rdsubchan(2)", 2, 2, 4, 256},  {"rdsubchan(3)", 2, 2, 4, 256},   {"msns(0x3F)", 0, 2, 2, 256},
    {"rdfmtcap()", 3, 1, 0, 8},      {"getconfig()", 0, 4, 0, 256},    {"rdstruct()", 0, 2, 0, 256},
    {"readcd(0, 1, 0, 0x10, 0)", 0, 0, 256, 256}, {"readcd(0, 1, 0, 0x10, 1)", 0, 0, 256, 256},
    {"readcd(0, 1, 0, 0x10, 2)", 0, 0, 256, 256}, {"readcd(0, 1, 0, 0x10, 4)", 0, 0, 256, 256},
    {"rdbufcap()", 0, 0, 256, 256},
};

// Runs every rule on every medium, the empty tray included. The expected length is picked by the
// status each call actually returns.
TEST_F(DiscCommandTest, ShownLengthsFollowTheAnswersOfEachMedium) {
    autoshow = 0;
    for (Profile profile : {Profile::CdRom, Profile::CdR, Profile::CdRw, Profile::DvdRam, Profile::None}) {
        insert(profile);
        for (const HeaderRule& rule : kRules) {
            const int result = status(rule.call);
            EXPECT_EQ(result, cs.targetStatus) << nameOf(profile) << " " << rule.call;
            unsigned expected = rule.failure;
            // On success the expected length is the field plus extra, capped at 256. rdsubchan(2)
            // on the pressed CD reads 20 at bytes 2-3 and shows 20 + 4 = 24.
            if (cs.targetStatus == 0) expected = std::min(be(rule.at, rule.width) + rule.extra, 256u);
            EXPECT_EQ(last_size, int(expected)) << nameOf(profile) << " " << rule.call;
        }
    }
}

// Fixed lengths for answers the virtual drive gives on particular media; each call must also
// succeed.
TEST_F(DiscCommandTest, KnownAnswersGiveTheirLengths) {
    struct Case {
        Profile profile;
        const char* call;
        int lastSize;
    };
    const Case cases[] = {
        {Profile::CdRom, "rdtoc()", 4 + 4 * 8},          // three tracks and the lead-out
        {Profile::CdRom, "rdses()", 12},
        {Profile::CdRom, "rdi()", 34},
        {Profile::CdRom, "rdsubchan(2)", 24},
        {Profile::CdR, "rti(0xFF)", 36},                 // the blank disc's invisible track
        {Profile::CdR, "rdatip()", 28},
        {Profile::CdR, "rdfmtcap()", 8},
        {Profile::DvdRam, "rdfmtcap()", 16},             // the current capacity and one formattable descriptor
        {Profile::DvdRam, "rdstruct()", 256},
        {Profile::DvdRam, "rdstruct(0x0A)", 14},          // the structure's data length, two short of the answer
        {Profile::DvdRam, "rdtoc_msf()", 20},
        {Profile::DvdRam, "getconfig(2, 0x1F)", 12},      // the header's length field counts from byte 4
    };
    autoshow = 0;
    for (const Case& c : cases) {
        insert(c.profile);
        EXPECT_EQ(status(c.call), 0) << nameOf(c.profile) << " " << c.call;
        EXPECT_EQ(last_size, c.lastSize) << nameOf(c.profile) << " " << c.call;
    }
}

// Each failure prints its sense line, some with an info bytes line before it, and then print shows
// status 2. last_size is 18 afterwards.
TEST_F(DiscCommandTest, FailuresShowTheirSenseLines) {
    struct Case {
        Profile profile;
        const char* call;
        const char* sense;
    };
    const Case cases[] = {
        {Profile::None, "rdtoc()", "  02/3a/01  MEDIUM NOT PRESENT - TRAY CLOSED\n"},
        {Profile::CdRom, "rdatip()", "  05/24/00  INVALID FIELD IN CDB\n"},
        {Profile::DvdRam, "rdpma()", "  05/24/00  INVALID FIELD IN CDB\n"},
        {Profile::CdRom, "rdstruct()", "  05/30/02  CANNOT READ MEDIUM - INCOMPATIBLE FORMAT\n"},
        {Profile::DvdRam, "readcd(0)", "  05/30/02  CANNOT READ MEDIUM - INCOMPATIBLE FORMAT\n"},
        {Profile::CdRom, "playcd(0, 75)", "00000000 info bytes\n  05/64/00  ILLEGAL MODE FOR THIS TRACK\n"},
        {Profile::CdRom, "readcd(0, 1, 1)", "00000000 info bytes\n  05/64/00  ILLEGAL MODE FOR THIS TRACK\n"},
        {Profile::CdRom, "rti(9)", "  05/24/00  INVALID FIELD IN CDB\n"},
        {Profile::CdRom, "getconfig(3)", "  05/24/00  INVALID FIELD IN CDB\n"},
        {Profile::CdRom, "blank(1)", "  05/30/05  CANNOT WRITE MEDIUM - INCOMPATIBLE FORMAT\n"},
        {Profile::CdR, "closesession()", "  05/2c/00  COMMAND SEQUENCE ERROR\n"},
        {Profile::CdRom, "msns(0x2A, 3)", "  05/39/00  SAVING PARAMETERS NOT SUPPORTED\n"},
        {Profile::DvdRam, "rddrivebuf(0, 16, 4)", "  05/24/00  INVALID FIELD IN CDB\n"},
    };
    for (const Case& c : cases) {
        insert(c.profile);
        EXPECT_EQ(run(std::string("print(") + c.call + ");"), std::string(c.sense) + "2") << c.call;
        EXPECT_EQ(last_size, 18) << c.call << ": the sense length once the sense was shown";
    }
}

// With the read buffer's pointer moved near its end, calls whose answers do not fit fail with
// status 255, move no bytes and fall back to the failure length from kRules.
TEST_F(DiscCommandTest, AHeaderIsReadOnlyWhereTheAnswerArrived) {
    autoshow = 0;
    insert(Profile::CdRom);
    // Leaves one byte of room in ibuf; pointer must return 0 here.
    ASSERT_EQ(ibuf.pointer(kBufferSize - 1), 0);
    // One byte of room: the drive's answer overruns it, which the host adapter fails before a status.
    for (const char* call : {"rdtoc()", "rdi()", "msns(0x3F)", "getconfig()", "rdsubchan(1)"}) {
        EXPECT_EQ(status(call), 255) << call;
        EXPECT_EQ(cs.bytes, 0) << call;
        EXPECT_EQ(last_size, 256) << call << ": the failure value, no header beyond the room";
    }
    // With no room at all, rdfmtcap fails too, and last_size is its failure value 8.
    ASSERT_EQ(ibuf.pointer(kBufferSize), 0);
    EXPECT_EQ(status("rdfmtcap()"), 255) << "no room: the answer has no data phase to go to";
    EXPECT_EQ(last_size, 8);
    // Puts the pointer back at the start of the buffer.
    EXPECT_EQ(ibuf.pointer(0), 0);
}

// Walks a full recording on a blank CD-R. It reserves 300 blocks, writes at the next writable
// address, and closes the track and then the session. It then checks the TOC, the disc status and
// the written data.
TEST_F(DiscCommandTest, RecordsASessionOnTheCdR) {
    insert(Profile::CdR);
    autoshow = 0;
    ASSERT_EQ(status("rdi()"), 0);
    EXPECT_EQ(ibuf.data[2] & 0x03, 0) << "a blank disc";
    ASSERT_EQ(status("reservetrack(300)"), 0);
    ASSERT_EQ(status("rti(1)"), 0);
    EXPECT_EQ(ibuf.data[6] & 0x80, 0x80) << "reserved";
    ASSERT_EQ(ibuf.data[7] & 0x01, 0x01) << "the next writable address is valid";
    const unsigned next = be(12, 4);
    EXPECT_EQ(next, 0u);
    // Fills each 2048-byte block with its block number cut to a byte, so block 299 holds 299 % 256
    // = 43 throughout.
    for (int i = 0; i < 300 * 2048; ++i) obuf.data[i] = static_cast<unsigned char>(i / 2048);
    ASSERT_EQ(status("write(" + std::to_string(next) + ", 300)"), 0);
    ASSERT_EQ(status("closetrack(1)"), 0);
    ASSERT_EQ(status("closesession()"), 0);

    // After the session is closed, the TOC has a 4-byte header and two 8-byte descriptors, for
    // track 1 and the lead-out. The first and last track are both 1.
    ASSERT_EQ(status("rdtoc()"), 0);
    EXPECT_EQ(last_size, 4 + 2 * 8);
    EXPECT_EQ(ibuf.data[2], 1);
    EXPECT_EQ(ibuf.data[3], 1);
    EXPECT_EQ(ibuf.data[5] & 0x0F, 0x04) << "a data track";
    EXPECT_EQ(be(8, 4), 0u) << "track 1 from block 0";
    // The lead-out descriptor starts at byte 12, with its track number at 14 and its address at
    // 16.
    EXPECT_EQ(ibuf.data[12 + 2], 0xAA);
    EXPECT_EQ(be(12 + 4, 4), 300u) << "the lead-out after the 300 blocks";
    ASSERT_EQ(status("rdi()"), 0);
    EXPECT_EQ(ibuf.data[2] & 0x03, 2) << "a complete disc";
    EXPECT_EQ(ibuf.data[2] & 0x0C, 0x0C) << "its last session complete";
    // Reads block 299 back with sector type 2; its first byte must be the 43 written there.
    ASSERT_EQ(status("readcd(299, 1, 2)"), 0);
    EXPECT_EQ(ibuf.data[0], 299 % 256) << "the data written";
}

// blank(1, 0, 1) returns at once while the blank goes on. REQUEST SENSE then reports it, and TEST
// UNIT READY is polled until the drive is ready. Each poll must report a larger progress fraction
// than the one before.
TEST_F(DiscCommandTest, BlankingInTheBackgroundReportsProgress) {
    insert(Profile::CdRw);
    autoshow = 0;
    scripting = true;  // tur shows the sense of every poll otherwise
    ASSERT_EQ(status("blank(1, 0, 1)"), 0);
    ASSERT_EQ(status("rs()"), 0);
    EXPECT_EQ(ibuf.data[2] & 0x0F, 2) << "REQUEST SENSE reports the blank in progress";
    EXPECT_EQ(ibuf.data[12], 0x04);
    EXPECT_EQ(ibuf.data[13], 0x07);
    EXPECT_EQ(ibuf.data[15] & 0x80, 0x80) << "with a progress indication";
    // Progress is the big-endian value in sense bytes 16-17. The first value comes from the
    // REQUEST SENSE answer in ibuf, later ones from cs.sense after each poll.
    int polls = 0, lastFraction = ibuf.data[16] << 8 | ibuf.data[17];
    while (status("tur()") != 0) {
        // Fails after 50 polls instead of looping forever if the blank never ends.
        ASSERT_LT(++polls, 50);
        ASSERT_EQ(cs.targetStatus, 2);
        EXPECT_EQ(cs.sense[2] & 0x0F, 2);
        EXPECT_EQ(cs.sense[12], 0x04);
        EXPECT_EQ(cs.sense[13], 0x07) << "operation in progress";
        ASSERT_EQ(cs.sense[15] & 0x80, 0x80) << "progress indication";
        const int fraction = cs.sense[16] << 8 | cs.sense[17];
        EXPECT_GT(fraction, lastFraction);
        lastFraction = fraction;
    }
    scripting = false;
    // More than one poll reported progress before the drive became ready.
    EXPECT_GT(polls, 1);
    ASSERT_EQ(status("rdi()"), 0);
    EXPECT_EQ(ibuf.data[2] & 0x03, 0) << "blank once done";
    ASSERT_EQ(status("rti(0xFF)"), 0);
    // After blanking, the free blocks of the invisible track, bytes 16-19 of the rti(0xFF) answer,
    // cover the whole disc.
    EXPECT_EQ(be(16, 4), 332850u) << "the whole disc free";
}

// Reads page 0x05, sets the top two bits of its byte 3, and sends it back with msel. It then reads
// both the current page and the changeable mask.
TEST_F(DiscCommandTest, ModePageRoundTrip) {
    insert(Profile::CdR);
    ASSERT_EQ(status("msns(0x05)"), 0);
    // The length as read must exceed the 8-byte header plus the page's first two bytes; byte 8
    // holds the page code.
    const int length = last_size;
    ASSERT_GT(length, 8 + 2);
    std::memcpy(obuf.data, ibuf.data, std::size_t(length));
    EXPECT_EQ(obuf.data[8] & 0x3F, 0x05);
    obuf.data[8 + 3] = static_cast<unsigned char>(obuf.data[8 + 3] | 0xC0);  // multi-session: a next session allowed
    // 0xEE is only a mark: msel must send the first byte as 0, and obuf holds 0 there afterwards.
    obuf.data[0] = 0xEE;  // the mode data length goes out as 0
    ASSERT_EQ(run("print(msel(" + std::to_string(length) + "));"), "0");
    EXPECT_EQ(obuf.data[0], 0);
    ASSERT_EQ(status("msns(0x05)"), 0);
    EXPECT_EQ(ibuf.data[8 + 3] & 0xC0, 0xC0) << "the page as read back";
    // With 1, msns reads the changeable values, whose byte 3 must be all ones.
    ASSERT_EQ(status("msns(0x05, 1)"), 0);
    EXPECT_EQ(ibuf.data[8 + 3], 0xFF) << "the changeable mask allows it";

    // Page 0x2A sent back exactly as read is refused with INVALID FIELD IN PARAMETER LIST. msel
    // with 1 as its second argument is refused with SAVING PARAMETERS NOT SUPPORTED.
    ASSERT_EQ(status("msns(0x2A)"), 0);
    std::memcpy(obuf.data, ibuf.data, std::size_t(last_size));
    EXPECT_EQ(run("print(msel(" + std::to_string(last_size) + "));"),
              "  05/26/00  INVALID FIELD IN PARAMETER LIST\n2");
    EXPECT_EQ(run("print(msel(" + std::to_string(length) + ", 1));"), "  05/39/00  SAVING PARAMETERS NOT SUPPORTED\n2");
}

// Writes a 2048-byte pattern with wrdrivebuf and reads it back three ways: without a header, with
// the 4-byte header in mode 0, and 10 bytes from offset 1000.
TEST_F(DiscCommandTest, DriveBufferRoundTrip) {
    for (int i = 0; i < 2048; ++i) obuf.data[16 + i] = static_cast<unsigned char>(i * 7 + 3);
    // Marks bytes 12-15, just before the data at 16, with 0xEE; wrdrivebuf must write its zero
    // header there.
    std::memset(obuf.data + 12, 0xEE, 4);
    ASSERT_EQ(status("wrdrivebuf(0, 2048)"), 0);
    EXPECT_EQ(std::memcmp(obuf.data + 12, "\0\0\0\0", 4), 0) << "the header is zero";
    ASSERT_EQ(status("rddrivebuf(0, 2048)"), 0);
    EXPECT_EQ(std::memcmp(ibuf.data, obuf.data + 16, 2048), 0);
    // All 2048 bytes arrive, yet last_size shows 256; the 10-byte read below shows 10.
    EXPECT_EQ(last_size, 256);
    ASSERT_EQ(status("rddrivebuf(0, 2048, 0)"), 0);
    EXPECT_EQ(std::memcmp(ibuf.data + 4, obuf.data + 16, 2048), 0) << "after the 4-byte header";
    ASSERT_EQ(status("rddrivebuf(1000, 10)"), 0);
    EXPECT_EQ(std::memcmp(ibuf.data, obuf.data + 16 + 1000, 10), 0) << "from an offset";
    EXPECT_EQ(last_size, 10);

    // With the write buffer's pointer eight bytes from its end, wrdrivebuf(0, 4) is refused for
    // lack of room for its header. The pointer is put back at 0 afterwards.
    ASSERT_EQ(obuf.pointer(kBufferSize - 8), 0);
    const std::string out = standardOutputOf([&] { run("wrdrivebuf(0, 4);"); });
    EXPECT_EQ(out, " Program Interface error - No room in the write buffer for the drive buffer header\n");
    EXPECT_EQ(obuf.pointer(0), 0);
}

}  // namespace
}  // namespace devcmdstest
