// File transfers and multi-block commands on the virtual DVD-RAM: the packets sent, round trips of files, the
// failure reports and results, and that files and started commands are never left behind.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "devcmds/buffer_bytes.h"
#include "devcmds_fixture.h"
#include "state/shell_state.h"
#include "support/small_disk.h"

namespace devcmdstest {
namespace {

class FileTransfersTest : public TransferTest {
protected:
    static std::string quoted(const std::string& path) { return "\"" + path + "\""; }
    // Bytes that differ from block to block and from packet to packet.
    std::string fileOf(const std::string& name, std::size_t size) {
        std::mt19937 random(static_cast<unsigned>(size));
        std::string bytes(size, '\0');
        for (char& b : bytes) b = static_cast<char>(random());
        return dir.write(name, bytes);
    }
    // The last CDB the back-end started, as "opcode lba blocks": started transfers enter no history.
    static std::string lastStarted() {
        const unsigned char* c = tap->cdb;
        char line[40];
        std::snprintf(line, sizeof line, "%02x %u %u", c[0], (c[2] << 24) | (c[3] << 16) | (c[4] << 8) | c[5],
                      (c[7] << 8) | c[8]);
        return line;
    }
    // Runs the text with the command log open; the CDBs it logged, one "xx xx ..." line each, as opcode, LBA and
    // block count ("2a 000003e8 0080").
    std::vector<std::string> loggedRun(const std::string& text, std::string* shown = nullptr) {
        const std::string path = dir.file("commands.log");
        delete logger;
        logger = new Logger(path.c_str());
        const std::string out = run(text);
        if (shown != nullptr) *shown = out;
        logger->close();
        std::vector<std::string> cdbs;
        const std::string log = dir.read("commands.log");
        for (std::size_t at = 0, end; (end = log.find('\n', at)) != std::string::npos; at = end + 1) {
            const std::string line = log.substr(at, end - at);
            if (line.size() < 30 || line[0] == ' ') continue;
            cdbs.push_back(line.substr(0, 2) + " " + line.substr(6, 2) + line.substr(9, 2) + line.substr(12, 2) +
                           line.substr(15, 2) + " " + line.substr(21, 2) + line.substr(24, 2));
        }
        return cdbs;
    }
    static std::size_t openFiles() {
        std::size_t n = 0;
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
            (void)entry;
            ++n;
        }
        return n;
    }
    static bool sameFiles(const std::string& a, const std::string& b) {
        return std::system(("cmp -s '" + a + "' '" + b + "'").c_str()) == 0;
    }
};

TEST_F(FileTransfersTest, WritesAndReadsSendPacketsOfPktsizeThenTheRest) {
    EXPECT_EQ(run("print(fillwt(1, 1), writes(0, 70));"), "070");
    EXPECT_EQ(commandsSent(), (std::vector<std::string>{"2a 0 32", "2a 32 32", "2a 64 6", "35"}));
    cmdhistory.clear();
    last_size = 33;
    EXPECT_EQ(run("print(reads(0, 5));"), "5");
    EXPECT_EQ(commandsSent(), (std::vector<std::string>{"28 0 5"}));
    EXPECT_EQ(last_size, 33);
    // Each packet comes from, and goes to, its own stretch after the data pointer.
    EXPECT_EQ(run("print(setptrs(4096, 0), reads(0, 70), join(\" \", compare(143360, 0, 0)));"), "1701 0");
    EXPECT_EQ(run("print(writes(0, 0), reads(3, -1));"), "00");
}

// A series that does not fit the buffer from its data pointer is told, sends nothing and gives 0, and the script
// goes on: the last command's result, the interface's status and failure count and last_size stay as they were.
// The room is checked first, before the packet and block sizes and the series' end, and a count past 32 or 63 bits
// never wraps into one that fits.
TEST_F(FileTransfersTest, AnOverLargeSeriesIsToldAndSendsNothing) {
    const char* refused[] = {
        "x = writes(0, 513);",
        "setptrs(2048, 2048); x = reads(0, 512);",
        "pktsize = 600; x = reads(0, 1);",
        "pktsize = 600; x = writes(0, 0);",
        "x = writes(0, 4294967297);",
        "x = reads(0, 9223372036854775807);",
        "x = reads(0, 4000000000000);",
        "pktsize = 0; x = reads(0, 513);",
        "blksize = 4096; x = writes(4294967295, 300);",
        "x = writes(4294967296, 513);",
    };
    autoshow = 0;
    failBlocks(0x28, 7, 3, 0x11, 7);
    ASSERT_EQ(run("print(read(7, 1));"), "2");
    const std::vector<int> failedCdb = cdbBytes();
    const std::string status = run("print(cmdstat());");
    cmdhistory.clear();
    run("var x;");
    for (const char* statement : refused) {
        last_size = 33;
        std::string shown;
        const std::string out =
            standardOutputOf([&] { shown = run(std::string("x = -1; ") + statement + " print(x, \" goes on\");"); });
        EXPECT_EQ(shown, "Transfer size exceeds buffer end.\n0 goes on") << statement;
        EXPECT_EQ(out, "") << statement;
        EXPECT_TRUE(commandsSent().empty()) << statement;
        EXPECT_EQ(cdbBytes(), failedCdb) << statement;
        EXPECT_EQ(cs.targetStatus, 2) << statement;
        EXPECT_EQ(last_size, 33) << statement;
        run("pktsize = 32; blksize = 2048; setptrs(0, 0);");
    }
    EXPECT_EQ(run("print(cmdstat(), \" \", cmderrs());"), status + " 1");
    EXPECT_EQ(run("print(reads(0, 512));"), "512");
    EXPECT_EQ(commandsSent(), (std::vector<std::string>{"28 0 32", "28 32 32", "28 64 32", "28 96 32", "28 128 32",
                                                        "28 160 32", "28 192 32", "28 224 32", "28 256 32", "28 288 32",
                                                        "28 320 32", "28 352 32", "28 384 32", "28 416 32", "28 448 32",
                                                        "28 480 32"}));
    // Within the room the other checks stay interface errors.
    std::string shown;
    const std::string out = standardOutputOf([&] { shown = run("pktsize = 0; reads(0, 1); print(\"not reached\");"); });
    EXPECT_EQ(out, " Program Interface error - Packet size and block size must be 1 or more\n");
    EXPECT_EQ(shown, "");
}

TEST_F(FileTransfersTest, AFailureInTheSeriesDoesNotStopIt) {
    failBlocks(0x2A, 32, 3, 0x0C, 63);
    autoshow = 0;
    EXPECT_EQ(run("print(writes(0, 70));"), "70");
    EXPECT_EQ(commandsSent(), (std::vector<std::string>{"2a 0 32", "2a 32 32", "2a 64 6", "35"}));
    EXPECT_EQ(errhistory.size(), 1u);
    EXPECT_EQ(cs.targetStatus, 0);  // the SYNCHRONIZE CACHE
}

TEST_F(FileTransfersTest, AFileWrittenAndReadBackIsTheSame) {
    const std::string source = fileOf("source.bin", 5000);
    const std::string copy = dir.file("copy.bin");
    EXPECT_EQ(run("print(filewrite(" + quoted(source) + ", 40));"), "5000 bytes written\n5000");
    EXPECT_EQ(commandsSent(), (std::vector<std::string>{"35"}));  // the packet itself enters no history
    EXPECT_EQ(last_size, 5000);
    // One packet of 32 blocks, its bytes after the file's end zero.
    EXPECT_EQ(std::memcmp(obuf.base, dir.read("source.bin").data(), 5000), 0);
    EXPECT_EQ(obuf.base[5000], 0);
    EXPECT_EQ(obuf.base[32 * 2048 - 1], 0);

    EXPECT_EQ(run("print(fileread(" + quoted(copy) + ", 40, 5000));"), "5000");
    EXPECT_TRUE(sameFiles(source, copy));
    EXPECT_EQ(lastStarted(), "28 40 3");  // 5000 bytes: three blocks

    scripting = true;
    EXPECT_EQ(run("print(filewrite(" + quoted(source) + ", 40));"), "5000");
}

TEST_F(FileTransfersTest, LargeTransfersAlternateBetweenTwoHalvesOfAQuarterBuffer) {
    // 300000 bytes: packets of at most a quarter of the 1 MiB buffer, 128 blocks.
    const std::string source = fileOf("large.bin", 300000);
    const std::string copy = dir.file("large.copy");
    gPacketSize = 1000;
    std::string shown;
    EXPECT_EQ(loggedRun("print(filewrite(" + quoted(source) + ", 1000));", &shown),
              (std::vector<std::string>{"2a 000003e8 0080", "2a 00000468 0080", "35 00000000 0000"}));
    EXPECT_EQ(shown, "300000 bytes written\n300000");
    const std::string bytes = dir.read("large.bin");
    EXPECT_EQ(std::memcmp(obuf.base + 262144, bytes.data() + 262144, 300000 - 262144), 0);
    EXPECT_EQ(obuf.base[262144 + 300000 - 262144], 0);

    EXPECT_EQ(loggedRun("print(fileread(" + quoted(copy) + ", 1000, 300000));", &shown),
              (std::vector<std::string>{"28 000003e8 0080", "28 00000468 0013"}));
    EXPECT_EQ(shown, "300000");
    EXPECT_TRUE(sameFiles(source, copy));
    EXPECT_EQ(std::memcmp(ibuf.base, bytes.data(), 262144), 0);
    EXPECT_EQ(std::memcmp(ibuf.base + 262144, bytes.data() + 262144, 300000 - 262144), 0);
}

TEST_F(FileTransfersTest, AFailedWritePacketEndsTheTransferAndClosesTheFile) {
    const std::string source = fileOf("three.bin", 5000);
    gPacketSize = 1;
    failBlocks(0x2A, 11, 3, 0x0C, 11);
    const std::size_t before = openFiles();
    last_size = 9;
    EXPECT_EQ(run("print(filewrite(" + quoted(source) + ", 10));"),
              "Early Drive Error termination:\n WRITE ERROR\n  2952 bytes not written, Last LBA = 0xc\n2048");
    EXPECT_EQ(openFiles(), before);
    EXPECT_EQ(lastStarted(), "2a 11 1");
    EXPECT_TRUE(commandsSent().empty());  // no SYNCHRONIZE CACHE
    EXPECT_EQ(last_size, 9);
    EXPECT_EQ(cs.targetStatus, 2);
}

// A packet the drive refused was not written: only the packets it took count.
TEST_F(FileTransfersTest, APacketRefusedAtOnceCountsAsNotWritten) {
    useDevices("virtual:dvdram::wp");
    const std::string source = fileOf("in.bin", 5000);
    EXPECT_EQ(run("print(filewrite(" + quoted(source) + ", 0));"),
              "Early Drive Error termination:\n WRITE PROTECTED\n  5000 bytes not written, Last LBA = 0x20\n0");
    useDevices("virtual");
}

TEST_F(FileTransfersTest, TheFileIsClosedWhenTheErrorCallbackRaisesDuringTheClosingSync) {
    const std::string source = fileOf("small.bin", 100);
    run("func boom() { no_such_function(); }");
    ASSERT_EQ(run("print(on_error(\"boom\"));"), "1");
    addSenseFault(0x35, 3, 0x0C, 0);
    const std::size_t before = openFiles();
    const std::string shown = run("filewrite(" + quoted(source) + ", 10); print(\"not reached\");");
    EXPECT_EQ(shown.find("not reached"), std::string::npos) << shown;
    EXPECT_EQ(openFiles(), before);
}

TEST_F(FileTransfersTest, AFailedReadPacketEndsTheTransferBeforeTheNextStarts) {
    const std::string source = fileOf("large.bin", 300000);
    const std::string copy = dir.file("large.copy");
    ASSERT_EQ(run("print(filewrite(" + quoted(source) + ", 0));"), "300000 bytes written\n300000");
    failBlocks(0x28, 128, 3, 0x11);
    const std::size_t before = openFiles();
    EXPECT_EQ(run("print(fileread(" + quoted(copy) + ", 0, 300000));"),
              "Drive Error. \n  37856 bytes not read, Last LBA = 0x80\n262144");
    EXPECT_EQ(openFiles(), before);
    EXPECT_EQ(lastStarted(), "28 128 19");  // nothing started after the failed packet
    EXPECT_EQ(std::filesystem::file_size(copy), 262144u);
    EXPECT_EQ(dir.read("large.copy"), dir.read("large.bin").substr(0, 262144));

    // A failure in the first packet leaves the file as it was; once one has arrived the file is written anew.
    failBlocks(0x28, 0, 3, 0x11, 0);
    EXPECT_EQ(run("print(fileread(" + quoted(copy) + ", 0, 10));"), "Drive Error. \n  10 bytes not read, Last LBA = 0x0\n0");
    EXPECT_EQ(dir.read("large.copy"), dir.read("large.bin").substr(0, 262144));
    EXPECT_EQ(run("print(fileread(" + quoted(copy) + ", 1, 10));"), "10");
    EXPECT_EQ(dir.read("large.copy"), dir.read("large.bin").substr(2048, 10));
}

// Blocks of 4096 bytes on a 2048-byte medium: the READ(10) ends good with half its bytes. The half that never came
// must not reach the file as if it had been read.
TEST_F(FileTransfersTest, AShortReadWithGoodStatusIsAFailedPacket) {
    gBlockSize = 4096;
    const std::string copy = dir.file("short.bin");
    EXPECT_EQ(run("print(fileread(" + quoted(copy) + ", 0, 4096));"),
              "Drive Error. \n  4096 bytes not read, Last LBA = 0x0\n0");
    EXPECT_EQ(std::filesystem::file_size(copy), 0u);
}

TEST_F(FileTransfersTest, FilesThatCannotBeHadOrCounts) {
    const std::string missing = dir.file("missing.bin");
    EXPECT_EQ(run("print(filewrite(" + quoted(missing) + ", 0));"), "Could not open file " + missing + "\n0");
    EXPECT_EQ(run("print(filewrite(" + quoted(dir.path()) + ", 0));"), "Could not open file " + dir.path() + "\n0");
    EXPECT_EQ(run("print(fileread(" + quoted(dir.file("no/such/file")) + ", 0, 10));"), "0");
    // Only a regular file is sent: a FIFO is refused at once, with or without a writer, and so is a device.
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(run("print(filewrite(" + quoted(fifo) + ", 0));"), "Could not open file " + fifo + "\n0");
    const int writer = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
    EXPECT_EQ(run("print(filewrite(" + quoted(fifo) + ", 0));"), "Could not open file " + fifo + "\n0");
    ::close(writer);
    EXPECT_EQ(run("print(filewrite(\"/dev/zero\", 0));"), "Could not open file /dev/zero\n0");

    // Nothing is read for 0 bytes, and the file is left as it was.
    const std::string kept = dir.write("kept.bin", "keep me");
    EXPECT_EQ(run("print(fileread(" + quoted(kept) + ", 0, 0));"), "0");
    EXPECT_EQ(dir.read("kept.bin"), "keep me");

    std::string shown;
    const std::string never = dir.file("never.bin");
    const std::string out =
        standardOutputOf([&] { shown = run("fileread(" + quoted(never) + ", 0, -1); print(\"not reached\");"); });
    EXPECT_EQ(out, " Program Interface error - Cannot read negative number of bytes\n");
    EXPECT_FALSE(std::filesystem::exists(never));

    // An empty file sends only the SYNCHRONIZE CACHE.
    cmdhistory.clear();
    EXPECT_EQ(run("print(filewrite(" + quoted(dir.write("empty.bin", "")) + ", 0));"), "0 bytes written\n0");
    EXPECT_EQ(commandsSent(), (std::vector<std::string>{"35"}));
    // A block size that leaves no packet moves nothing.
    EXPECT_EQ(run("blksize = 0; print(filewrite(" + quoted(kept) + ", 0), fileread(" + quoted(never) + ", 0, 5));"),
              "00");
}

// Only what the system took counts as written: a packet the file system refuses is not counted, and a close that
// fails leaves no byte vouched for.
TEST_F(FileTransfersTest, BytesTheFileDidNotTakeAreNotCounted) {
    EXPECT_EQ(run("print(fileread(\"/dev/full\", 0, 2048));"), "Could not write file /dev/full\n0");
    EXPECT_EQ(run("print(fileread(\"/dev/null\", 0, 300000));"), "300000");

    const std::string source = fileOf("large.bin", 300000);
    ASSERT_EQ(run("print(filewrite(" + quoted(source) + ", 0));"), "300000 bytes written\n300000");
    testsupport::SmallDisk full;
    if (!full.mounted()) GTEST_SKIP() << full.why();
    full.fill();
    const std::string copy = full.file("copy.bin");
    EXPECT_EQ(run("print(fileread(" + quoted(copy) + ", 0, 2048));"), "Could not write file " + copy + "\n0");
    EXPECT_EQ(std::filesystem::file_size(copy), 0u);

    // Room for the first packet of 256 KiB but not for the second: the result counts the first alone.
    testsupport::SmallDisk room("300k");
    ASSERT_TRUE(room.mounted());
    const std::string part = room.file("part.bin");
    EXPECT_EQ(run("print(fileread(" + quoted(part) + ", 0, 524288));"), "Could not write file " + part + "\n262144");
    EXPECT_EQ(room.read("part.bin").substr(0, 262144), dir.read("large.bin").substr(0, 262144));
}

// The reads of a source file, with one fault at a chosen offset: once a read starts there or past it, the file is
// cut to `cutTo` bytes (by name, as another program would cut it) or the read fails with `error`.
struct SourceFault {
    static inline std::string path;
    static inline off_t at = 0;
    static inline off_t cutTo = 0;
    static inline int error = 0;
    static ssize_t read(int fd, void* into, std::size_t count) {
        if (::lseek(fd, 0, SEEK_CUR) >= at) {
            if (error != 0) {
                errno = error;
                return -1;
            }
            if (!path.empty() && ::truncate(path.c_str(), cutTo) != 0) return -1;
            path.clear();
        }
        return ::read(fd, into, count);
    }
};

// A source that ends early or fails while it is sent: the packet it was read for is not sent, the started one is
// finished, and the packets sent are made to reach the medium; the result counts only those, so it is less than
// the file's size, and the blocks past the cut keep what they held. A started packet that fails takes the drive
// error's path alone.
TEST_F(FileTransfersTest, ASourceCutOrFailingMidwaySendsNoByteItDidNotGive) {
    const std::string old = fileOf("old.bin", 6 * 262144 + 1);  // another seed: other bytes
    const std::string copy = dir.file("copy.bin");
    const struct {
        const char* name;
        off_t at;
        off_t cutTo;
        int error;
        bool failSecond;  // the second packet fails on the drive
        const char* shown;
        std::vector<std::string> sent;
        long long kept;  // bytes of the new file on the drive afterwards
    } cases[] = {
        {"cut in the third piece", 524288, 600000, 0, false,
         "Could not read file %s: it ended after 600000 bytes\n524288",
         {"2a 00000000 0080", "2a 00000080 0080", "35 00000000 0000"}, 524288},
        {"cut before the first piece", 0, 1000, 0, false, "Could not read file %s: it ended after 1000 bytes\n0",
         {"35 00000000 0000"}, 0},
        {"a read that fails", 262144, 0, EIO, false, "Could not read file %s: Input/output error\n262144",
         {"2a 00000000 0080", "35 00000000 0000"}, 262144},
        {"cut while the started packet fails", 524288, 600000, 0, true,
         "Early Drive Error termination:\n WRITE ERROR\n  1310720 bytes not written, Last LBA = 0x100\n262144",
         {"2a 00000000 0080", "2a 00000080 0080"}, 262144},
    };
    gPacketSize = 1000;  // packets of a quarter of the 1 MiB buffer: 128 blocks, 262144 bytes
    for (const char* backEnd : {"pass-through", "ASPI"}) {
        if (std::string(backEnd) == "ASPI") {
            useDevices("virtual", 'b');
            tap->enwrite = true;  // the ASPI back-end's guard of device 0,0
        }
        for (const auto& c : cases) {
            const std::string source = fileOf("source.bin", 6 * 262144);
            const std::string full = dir.read("source.bin");
            ASSERT_EQ(run("print(filewrite(" + quoted(old) + ", 0));"), "1572865 bytes written\n1572865");
            if (c.failSecond) failBlocks(0x2A, 128, 3, 0x0C, 128);
            SourceFault::path = source;
            SourceFault::at = c.at;
            SourceFault::cutTo = c.cutTo;
            SourceFault::error = c.error;
            devcmds::setFileReadForTesting(SourceFault::read);
            last_size = 9;
            std::string shown;
            const std::vector<std::string> sent = loggedRun("print(filewrite(" + quoted(source) + ", 0));", &shown);
            devcmds::setFileReadForTesting(nullptr);
            platform::virtualDrive(0)->clearFaults();
            std::string expected = c.shown;
            if (expected.find("%s") != std::string::npos) expected.replace(expected.find("%s"), 2, source);
            EXPECT_EQ(shown, expected) << backEnd << ": " << c.name;
            EXPECT_EQ(sent, c.sent) << backEnd << ": " << c.name;
            EXPECT_EQ(last_size, 9) << backEnd << ": " << c.name;

            // The drive holds the new bytes of the packets sent, the old ones after them.
            ASSERT_EQ(run("print(fileread(" + quoted(copy) + ", 0, 1572864));"), "1572864");
            const std::string blocks = dir.read("copy.bin");
            const std::string before = dir.read("old.bin");
            EXPECT_TRUE(blocks.substr(0, c.kept) == full.substr(0, c.kept)) << backEnd << ": " << c.name;
            EXPECT_TRUE(blocks.substr(c.kept) == before.substr(c.kept, 1572864 - c.kept)) << backEnd << ": " << c.name;
        }
    }
    useDevices("virtual");
}

}  // namespace
}  // namespace devcmdstest
