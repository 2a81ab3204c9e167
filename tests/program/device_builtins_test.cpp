// The device built-ins as a test engineer types them: the first commands at the console prompt on the virtual
// drive, selection among several drives, and the paged tips file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/program.h"
#include "support/temp_dir.h"

using testsupport::ProgramOptions;
using testsupport::runProgram;

namespace {

std::string tipsLines(int first, int last) {
    std::string text;
    for (int i = first; i <= last; ++i) text += "tip " + std::to_string(i) + "\n";
    return text;
}

}  // namespace

TEST(DeviceBuiltinsProgram, FirstCommandsAtThePrompt) {
    ProgramOptions options;
    options.input = "rs()\ntur()\ninq(5)\nrdcap()\nautoshow = 1\nread(16, 1)\nread(0, -1)\nlastcdb\n";
    const auto run = runProgram({"-c", "-q"}, options);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const std::string expected =
        " ? rs()\n"
        "00000000:  70 00 00 00 00 00 00 0a 00 00 00 00 00 00 00 00 p...............\r\n"
        "00000010:  00 00                                           ..\r\n0\n"
        " ? tur()\n0\n"
        " ? inq(5)\n"
        "00000000:  05 80 05 02 1f                                  .....\r\n0\n"
        " ? rdcap()\n"
        "00000000:  00 23 05 3f 00 00 08 00                         .#.?....\r\n0\n"
        " ? autoshow = 1\n1\n"
        " ? read(16, 1)\n0\n"
        " ? read(0, -1)\n"
        " Program Interface error - Negative transfer length: -2048\n";
    EXPECT_EQ(run.out.substr(0, expected.size()), expected) << run.out;
    EXPECT_NE(run.out.find(" ? lastcdb\n40, 0, 0, 0, 0, 16, 0, 0, 1, 0\n"), std::string::npos) << run.out;
}

TEST(DeviceBuiltinsProgram, SelectTestInquireReadAndShow) {
    ProgramOptions options;
    options.input = "autoshow = 1\ndev(0); tur(); inq(); rdcap(); read(16, 1); showrd(64)\n";
    const auto run = runProgram({"-c", "-q"}, options);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out,
              " ? autoshow = 1\n1\n"
              " ? dev(0); tur(); inq(); rdcap(); read(16, 1); showrd(64)\n"
              "00000000:  00 00 00 10 14 15 16 17 18 19 1a 1b 1c 1d 1e 1f ................\r\n"
              "00000010:  20 21 22 23 24 25 26 27 28 29 2a 2b 2c 2d 2e 2f  !\"#$%&'()*+,-./\r\n"
              "00000020:  30 31 32 33 34 35 36 37 38 39 3a 3b 3c 3d 3e 3f 0123456789:;<=>?\r\n"
              "00000030:  40 41 42 43 44 45 46 47 48 49 4a 4b 4c 4d 4e 4f @ABCDEFGHIJKLMNO\r\n" +
                  std::string(48, ' ') + "\r\n0\n ?  Quitting...\n");
}

TEST(DeviceBuiltinsProgram, DevSwitchesBetweenDrivesAndADisk) {
    ProgramOptions options;
    options.env = {{"TOLVO_DEVICES", "virtual,virtual:cdrom,virtual:disk"}};
    const auto run = runProgram(
        {"-e", "print(dev(2), \" \", blksize, \" \", dev(1), \" \", blksize, \" \", dev(7), \" \", blksize);"},
        options);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "1 512 1 2048 0 2048");
}

// A disk that start-up selects gets the block size dev gives a disk, under either back-end: a one-block write
// writes one block of 512 bytes, and the blocks beside it keep the image's bytes.
TEST(DeviceBuiltinsProgram, ADiskSelectedAtStartUpWritesBlocksOf512Bytes) {
    testsupport::TempDir dir;
    std::string image;
    for (int block = 0; block < 2048; ++block) image += std::string(512, static_cast<char>('A' + block % 26));
    ProgramOptions options;
    options.env = {{"TOLVO_DEVICES", "virtual:disk:" + dir.write("disk.img", image)}};
    // The ASPI back-end writes to device 0,0 only once enabled.
    const std::string script =
        "println(blksize); enwrite(1); fillwt(0x2A, 0, 4096); println(write(1090, 1)); read(1089, 3); "
        "println(getval(511, 1), \" \", getval(512, 1), \" \", getval(1023, 1), \" \", "
        "getval(1024, 1));";
    // Blocks 1089 and 1091 hold 'X' (88) and 'Z' (90); block 1090 was 'Y' (89).
    for (const char* backEnd : {"-q", "-aq"}) {
        const auto run = runProgram({backEnd, "-e", script}, options);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.out, "512\n0\n88 42 42 90\n") << backEnd;
    }
}

// With the write pointer 8 bytes before the end of the 8 MiB buffer, a raw WRITE of one block is refused whole, also
// when its length is given past 32 bits; the run ends there.
TEST(DeviceBuiltinsProgram, RawCommandsNearTheBufferEndAreRefusedWhole) {
    const std::pair<const char*, const char*> cases[] = {
        {"sendcdb(10, -2048);", "2048"},
        {"sendcdb(10, 4294965248);", "4294965248"},
        {"wtcmd(mklist(0x2a, 0, 0, 0, 0, 5, 0, 0, 1, 0), 10, 2048);", "2048"},
    };
    for (const auto& [call, bytes] : cases) {
        const auto run = runProgram({"-q", "-e",
                                     std::string("setptrs(0, 8388600); makecdb(0x2a, 0, 0, 0, 0, 5, 0, 0, 1, 0); ") +
                                         call + " println(\"sent\");"},
                                    ProgramOptions{});
        EXPECT_EQ(run.out,
                  std::string(" Program Interface error - Transfer size exceeds buffer end: ") + bytes + " bytes\n")
            << call;
    }
}

// With the 8 MiB buffers, writes and reads of more blocks than fit from the data pointer say so and give 0 under
// either back-end, counts past 32 and 63 bits included, and the script goes on to its end (the ASPI back-end writes to
// device 0,0 only once enabled).
TEST(DeviceBuiltinsProgram, SeriesPastTheBufferEndAreToldAndTheScriptGoesOn) {
    const std::string script =
        "enwrite(1); println(writes(0, 4097)); println(reads(0, 4097)); println(reads(0, 65536)); "
        "println(writes(0, 4294967297)); println(reads(0, 9223372036854775807)); "
        "println(reads(0, 4096), \" \", writes(0, 4096));";
    std::string expected;
    for (int i = 0; i < 5; ++i) expected += "Transfer size exceeds buffer end.\n0\n";
    for (const char* backEnd : {"-q", "-aq"}) {
        const auto run = runProgram({backEnd, "-e", script}, ProgramOptions{});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.out, expected + "4096 4096\n") << backEnd;
    }
}

TEST(DeviceBuiltinsProgram, HelpPagesTheTipsFile) {
    testsupport::TempDir dir;
    ProgramOptions options;
    options.workDir = dir.path();
    dir.write("tolvotips.txt", tipsLines(1, 60));
    // Standard input is no terminal here: the prompt still follows every 25 lines, and no key is read.
    options.input = "xyz";
    auto run = runProgram({"-e", "help(); print(getch());"}, options);
    const std::string prompt = "--- press a key to continue.\n";
    EXPECT_EQ(run.out, tipsLines(1, 25) + prompt + tipsLines(26, 50) + prompt + tipsLines(51, 60) + "120");
    dir.write("tolvotips.txt", tipsLines(1, 50));
    run = runProgram({"-e", "help();"}, options);
    EXPECT_EQ(run.out, tipsLines(1, 25) + prompt + tipsLines(26, 50));
}

// What is written to the virtual drive is not held in the program's memory: writing a whole disk costs about what
// writing a few blocks does, and every block reads back as written.
TEST(DeviceBuiltinsProgram, WritingAWholeDiscKeepsMemoryFlat) {
    ProgramOptions options;
    // AddressSanitizer keeps freed memory aside, up to 256 MiB, which would hide what the drive holds.
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string asanOptions = std::string(asan != nullptr && *asan != '\0' ? std::string(asan) + ":" : "") +
                                    "quarantine_size_mb=4";
    options.env = {{"TOLVO_DEVICES", "virtual:disk"}, {"ASAN_OPTIONS", asanOptions}};
    options.timeoutSeconds = 600;
    const std::string script = "blksize = 512; println(tagwrite(0, %)); println(tagread(0, %, 32));";
    auto runWriting = [&](int blocks) {
        std::string text = script;
        for (std::size_t at; (at = text.find('%')) != std::string::npos;) text.replace(at, 1, std::to_string(blocks));
        return runProgram({"-e", text}, options);
    };
    const auto few = runWriting(64);
    const auto whole = runWriting(262144);  // the disk's 128 MiB
    EXPECT_EQ(few.out, "0\n0\n") << few.err;
    EXPECT_EQ(whole.out, "0\n0\n") << whole.err;
    EXPECT_EQ(whole.exitCode, 0);
    EXPECT_LT(whole.peakResidentKib - few.peakResidentKib, 32 * 1024)
        << few.peakResidentKib << " KiB after 64 blocks, " << whole.peakResidentKib << " KiB after the whole disk";
}

// Block addresses, counts and user-command parameters that do not fit their fields are refused as typed, and
// nothing reaches the drive: block 6 still holds its own pattern afterwards.
TEST(DeviceBuiltinsProgram, ValuesThatDoNotFitTheirFieldsAreRefusedAndNothingIsWritten) {
    testsupport::TempDir dir;
    dir.write("cmds", "rd10 : 0x28, 0, a, a, a, a, 0, b, b, 0 : r 0x800\n"
                      "wr10 : 0x2a, 0, a, a, a, a, 0, b, b, 0 : w 0x800\n");
    ProgramOptions options;
    options.workDir = dir.path();
    options.input = "autoshow = 1\nloadcmds(\"cmds\")\nfillwt(18, 0, 2048); write(4294967302, 1)\n"
                    "wr10 -4294967293 1\nrd10 8abc 1\npktsize = 1; writes(4294967295, 3)\nwrite(14, 65537)\n"
                    "search(2147483648, \"zz\")\nread(6, 1); rdbuf(3)\n";
    const auto run = runProgram({"-c", "-q"}, options);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, " ? autoshow = 1\n1\n ? loadcmds(\"cmds\")\n0\n"
                       " ? fillwt(18, 0, 2048); write(4294967302, 1)\n"
                       " Program Interface error - cdb value overflow: 4294967302\n0\n"
                       " ? wr10 -4294967293 1\n Program Interface error - cdb value overflow: -4294967293\n"
                       " ? rd10 8abc 1\n Program Interface error - cdb value overflow: 8abc\n"
                       " ? pktsize = 1; writes(4294967295, 3)\n Program Interface error - cdb value overflow: 3\n0\n"
                       " ? write(14, 65537)\n Program Interface error - cdb value overflow: 65537\n0\n"
                       " ? search(2147483648, \"zz\")\n0\n"
                       " ? read(6, 1); rdbuf(3)\n6\n ?  Quitting...\n");
}
