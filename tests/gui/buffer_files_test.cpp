// The buffer viewer's file work: loading hex text, saving raw and hex, the save length checks.
#include "gui/logic/buffer_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/small_disk.h"
#include "support/temp_dir.h"

namespace {

using gui::SaveLength;

// Each case gets a fresh directory and an 8-byte area prefilled with 0xEE. In "41 100 42", 0x41 is
// stored, 100 does not fit in a byte, so loading stops with "Data size error" and 42 is never
// read. With room 2, "01 02 03" stores two bytes and refuses the third.
TEST(ViewFileLoad, ReadsEveryFileAsHexTextAndStopsAtABadValueOrTheEnd) {
    struct Case {
        std::string content;
        long long room;
        bool done;
        std::string report;
        std::vector<unsigned char> bytes;  // the first bytes of the area afterwards (0xEE: untouched)
    };
    for (const Case& c : std::vector<Case>{
             {"41 42\n\t43", 8, true, "File loaded.", {0x41, 0x42, 0x43, 0xEE}},
             {"41 100 42", 8, false, "Data size error\n", {0x41, 0xEE}},
             {"AB", 8, true, "File loaded.", {0xAB, 0xEE}},          // raw bytes 'A' 'B' are one hex token
             {"0x41 zz", 8, false, "Data size error\n", {0x41, 0xEE}},  // a token of no hex digits
             {"0X41 1g 42", 8, false, "Data size error\n", {0x41, 0xEE}},
             {"01 02 03", 2, false, "Data size error\n", {0x01, 0x02, 0xEE}},  // no byte past the room
             {"", 8, true, "File loaded.", {0xEE}},
         }) {
        testsupport::TempDir dir;
        std::vector<unsigned char> area(8, 0xEE);
        const gui::FileOutcome outcome = gui::loadViewFile(dir.write("in.dat", c.content), area.data(), c.room);
        EXPECT_EQ(outcome.done, c.done) << c.content;
        EXPECT_EQ(outcome.report, c.report) << c.content;
        // Only as many leading bytes as the case lists are compared. The first 0xEE in that list
        // marks where writing must have stopped.
        EXPECT_EQ(std::vector<unsigned char>(area.begin(), area.begin() + c.bytes.size()), c.bytes) << c.content;
    }
    unsigned char byte = 0;
    // A path in a directory that does not exist cannot be opened. The single byte is passed only
    // so the call has a valid area.
    const gui::FileOutcome missing = gui::loadViewFile("/nonexistent/in.dat", &byte, 1);
    EXPECT_FALSE(missing.done);
    EXPECT_EQ(missing.report, "Could not open file. Load canceled.");
    // A FIFO that no program writes to is refused at once, as a file that cannot be opened.
    testsupport::TempDir dir;
    // Opening a FIFO for reading blocks until a writer appears, so a plain blocking open would
    // hang this test instead of reporting.
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
    const gui::FileOutcome fifo = gui::loadViewFile(dir.file("fifo"), &byte, 1);
    EXPECT_FALSE(fifo.done);
    EXPECT_EQ(fifo.report, "Could not open file. Load canceled.");
}

// The choice depends only on the name's ending, "hex" or "txt", compared without regard to case. A
// dot is not needed ("myhex"). An earlier ".txt" does not count ("x.txt.bin"), and names shorter
// than three characters are raw.
TEST(ViewFileSave, NamesEndingInHexOrTxtGetHexTextOthersTheRawBytes) {
    for (const auto& [name, hex] : std::vector<std::pair<std::string, bool>>{
             {"dump.hex", true}, {"a.Txt", true}, {"myhex", true}, {"x.bin", false}, {"x.dat", false},
             {"tx", false}, {"", false}, {"x.txt.bin", false}})
        EXPECT_EQ(gui::savesAsHexText(name), hex) << name;
}

// The bytes run 0x41 upward, but bytes 1 and 2 are set to 0x00 and 0xff. This shows that a zero
// byte does not end the data and that hex digits are written in lower case.
TEST(ViewFileSave, WritesHexTextWithoutCarriageReturnsOrRawBytes) {
    testsupport::TempDir dir;
    std::vector<unsigned char> bytes(20);
    for (int k = 0; k < 20; ++k) bytes[k] = static_cast<unsigned char>(0x41 + k);
    bytes[1] = 0x00;
    bytes[2] = 0xff;

    gui::FileOutcome outcome = gui::saveViewFile(dir.file("x.txt"), bytes.data(), 20, true);
    EXPECT_TRUE(outcome.done);
    EXPECT_EQ(outcome.report, "File saved.");
    // Sixteen bytes go on each line, each followed by a space. Lines end with "\n" only, and the
    // last, partial line has no line break.
    EXPECT_EQ(dir.read("x.txt"), "41 00 ff 44 45 46 47 48 49 4a 4b 4c 4d 4e 4f 50 \n51 52 53 54 ");

    // An existing file is replaced, not appended to.
    dir.write("x.bin", "old content that is longer than the new");
    // The old file is longer than 20 bytes, so this read also proves the file was truncated to
    // exactly the bytes written.
    outcome = gui::saveViewFile(dir.file("x.bin"), bytes.data(), 20, false);
    EXPECT_TRUE(outcome.done);
    EXPECT_EQ(dir.read("x.bin"), std::string(bytes.begin(), bytes.end()));

    // The parent directory "missing" does not exist, so creating the file fails before any write.
    outcome = gui::saveViewFile(dir.file("missing/x.bin"), bytes.data(), 20, false);
    EXPECT_FALSE(outcome.done);
    EXPECT_EQ(outcome.report, "Could not create file. Save canceled.");
    // On Linux /dev/full opens normally but fails every write with ENOSPC. This tests the
    // write-error path, and it runs only where that device exists.
    if (std::filesystem::exists("/dev/full")) {
        outcome = gui::saveViewFile("/dev/full", bytes.data(), 20, true);
        EXPECT_FALSE(outcome.done);
        EXPECT_EQ(outcome.report, "Could not write file. Save canceled.");
    }
}

// The small disk is filled before the 64 KiB save, so the write cannot complete. The final read
// requires "old" to survive, so the save must not truncate x.hex before its data is on disk.
TEST(ViewFileSave, AFailedSaveOnAFullDiskKeepsTheOldFile) {
    testsupport::SmallDisk disk;
    if (!disk.mounted()) GTEST_SKIP() << disk.why();
    disk.write("x.hex", "old");
    disk.fill();
    const std::vector<unsigned char> bytes(65536, 0x5A);
    const gui::FileOutcome outcome = gui::saveViewFile(disk.file("x.hex"), bytes.data(), 65536, true);
    EXPECT_FALSE(outcome.done);
    EXPECT_EQ(outcome.report, "Could not write file. Save canceled.");
    EXPECT_EQ(disk.read("x.hex"), "old");
}

// With an extent of 4096, lengths 1 to 4096 are written and 0 means the user cancelled. Anything
// negative or above the extent is out of range, including both 32-bit extremes.
TEST(ViewFileSave, LengthMustLieWithinTheExtentAndZeroCancels) {
    struct Case {
        std::int32_t length;
        SaveLength verdict;
    };
    for (const Case& c : std::vector<Case>{{1, SaveLength::Write},
                                           {4096, SaveLength::Write},
                                           {4097, SaveLength::OutOfRange},
                                           {0, SaveLength::Canceled},
                                           {-1, SaveLength::OutOfRange},
                                           {INT32_MIN, SaveLength::OutOfRange},
                                           {INT32_MAX, SaveLength::OutOfRange}})
        EXPECT_EQ(gui::checkSaveLength(c.length, 4096), c.verdict) << c.length;
    // The length is printed as its 32-bit two's-complement hex and its signed decimal, so -1 shows
    // as 0xffffffff.
    EXPECT_EQ(gui::outOfRangeText(-1), "Length 0xffffffff (-1) is out of range!");
    EXPECT_EQ(gui::outOfRangeText(0x10000), "Length 0x10000 (65536) is out of range!");
}

}  // namespace
