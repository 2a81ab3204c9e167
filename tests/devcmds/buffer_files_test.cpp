// Buffer files run through the interpreter: raw and hex saves and loads, their exact bytes, append mode, an index,
// missing files and the token that does not fit a byte.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "devcmds_fixture.h"
#include "values/fileaccess.h"

namespace devcmdstest {
namespace {

class BufferFilesTest : public DevcmdsTest {
protected:
    // The script text of a string literal holding the path.
    static std::string quoted(const std::string& path) { return "\"" + path + "\""; }
};

TEST_F(BufferFilesTest, HexSaveWritesSixteenValuesALineAndNoLineFeedAfterAShortLast) {
    for (int i = 0; i < 20; ++i) obuf.data[i] = static_cast<unsigned char>(0xF0 + i);
    const std::string path = dir.file("twenty.hex");
    EXPECT_EQ(run("print(hexsavewt(" + quoted(path) + ", 20));"), "0");
    EXPECT_EQ(dir.read("twenty.hex"),
              "f0 f1 f2 f3 f4 f5 f6 f7 f8 f9 fa fb fc fd fe ff \n00 01 02 03 ");
    // Appending adds the next save's bytes after the last ones, counting its own lines.
    EXPECT_EQ(run("print(hexsavewt(" + quoted(path) + ", 2, 4, 1));"), "0");
    EXPECT_EQ(dir.read("twenty.hex").substr(49), "00 01 02 03 f4 f5 ");
    EXPECT_EQ(run("print(hexsaverd(" + quoted(dir.file("empty.hex")) + ", 0));"), "0");
    EXPECT_TRUE(std::filesystem::exists(dir.file("empty.hex")));
    EXPECT_EQ(dir.read("empty.hex"), "");
    EXPECT_EQ(run("print(hexsavewt(" + quoted(dir.file("sixteen.hex")) + ", 16));"), "0");
    EXPECT_EQ(dir.read("sixteen.hex").back(), '\n');

    const std::string nowhere = dir.file("no/such/dir.hex");
    EXPECT_EQ(run("print(hexsavewt(" + quoted(nowhere) + ", 2));"), "Unable to open File: " + nowhere + "\n0");
    EXPECT_EQ(run("print(hexsavewt(" + quoted(path) + ", 2, 1048575));"),
              "bad index 1048575, amount = 2, below = 0, space = 1048576  buffer overflow.\n\n1");
}

TEST_F(BufferFilesTest, HexLoadReadsAnyTokensFromTheIndexOn) {
    const std::string saved = dir.file("saved.hex");
    for (int i = 0; i < 20; ++i) ibuf.data[i] = static_cast<unsigned char>(i * 13);
    ASSERT_EQ(run("hexsaverd(" + quoted(saved) + ", 20);"), "");
    EXPECT_EQ(run("print(hexloadwt(" + quoted(saved) + ", 100));"), "20");
    EXPECT_EQ(std::memcmp(obuf.data + 100, ibuf.data, 20), 0);

    // Line length and spacing do not matter; each token is hex digits, a "0x" or "0X" before them allowed.
    const std::string loose = dir.write("loose.hex", "  41\t0x42\r\n\n7f  0X0a \x0b 3 00000001");
    last_size = 7;
    EXPECT_EQ(run("print(hexloadrd(" + quoted(loose) + "));"), "6");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(ibuf.data), 6), "AB\x7f\x0a\x03\x01");
    EXPECT_EQ(last_size, 7);

    std::memset(obuf.data, 0xEE, 4);
    const std::string big = dir.write("big.hex", "01 02 100 04");
    EXPECT_EQ(run("print(hexloadwt(" + quoted(big) + "));"), "Data size error\n0");
    EXPECT_EQ(obuf.data[0], 1);
    EXPECT_EQ(obuf.data[1], 2);
    EXPECT_EQ(obuf.data[2], 0xEE);
    // A token whose value has the top bit of 32 set is no byte either.
    EXPECT_EQ(run("print(hexloadwt(" + quoted(dir.write("top.hex", "1 80000000")) + "));"), "Data size error\n0");

    const std::string missing = dir.file("missing.hex");
    EXPECT_EQ(run("print(hexloadrd(" + quoted(missing) + "));"), "Incorrect File Name or Directory Path: " + missing + "\n0");
    EXPECT_EQ(run("print(hexloadrd(" + quoted(saved) + ", -1));"),
              "bad index -1, amount = 1, below = 0, space = 1048576  buffer underflow.\n\n1");
}

// A token that is not wholly hex digits (after a "0x") ends the load as a value above 255 does, the bytes before
// it kept; so does one whose digits run past 32 bits back into a byte.
TEST_F(BufferFilesTest, HexLoadEndsAtATokenThatIsNoHexNumber) {
    for (const char* token : {"zz", "g1", "-1", "1g", "0x", "0xg", "+1", "x41", "100000041"}) {
        std::memset(obuf.data, 0xEE, 4);
        const std::string file = dir.write("token.hex", std::string("41 ") + token + " 42");
        EXPECT_EQ(run("print(hexloadwt(" + quoted(file) + "));"), "Data size error\n0") << token;
        EXPECT_EQ(obuf.data[0], 0x41) << token;
        EXPECT_EQ(obuf.data[1], 0xEE) << token;
    }
}

TEST_F(BufferFilesTest, HexLoadStoresNothingPastTheBufferEnd) {
    const std::string three = dir.write("three.hex", "aa bb cc");
    obuf.data[kBufferSize - 3] = 0;
    EXPECT_EQ(run("print(hexloadwt(" + quoted(three) + ", 1048574));"),
              "bad index 1048576, amount = 1, below = 0, space = 1048576  buffer overflow.\n\n2");
    EXPECT_EQ(obuf.data[kBufferSize - 2], 0xAA);
    EXPECT_EQ(obuf.data[kBufferSize - 1], 0xBB);
}

TEST_F(BufferFilesTest, HexLoadOfAFileThatNeverEndsStopsAtTheBound) {
    std::memset(ibuf.data, 0xEE, 4);
    setWholeFileLimitForTesting(1 << 16);
    EXPECT_EQ(run("print(hexloadrd(\"/dev/zero\"));"), "File too large: /dev/zero\n0");
    setWholeFileLimitForTesting(0);
    EXPECT_EQ(ibuf.data[0], 0xEE);
}

TEST_F(BufferFilesTest, RawSaveAndLoadRoundTrip) {
    for (int i = 0; i < 300; ++i) ibuf.data[i] = static_cast<unsigned char>(i);
    const std::string path = dir.file("raw.bin");
    EXPECT_EQ(run("print(saverd(" + quoted(path) + ", 256, 44));"), "0");
    EXPECT_EQ(run("print(saverd(" + quoted(path) + ", 2, 0, 1));"), "0");
    const std::string bytes = dir.read("raw.bin");
    ASSERT_EQ(bytes.size(), 258u);
    EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 44);
    EXPECT_EQ(static_cast<unsigned char>(bytes[255]), 43);
    EXPECT_EQ(bytes.substr(256), std::string("\0\1", 2));

    // loadwt changes last_size too, although it fills the write buffer.
    last_size = 0;
    EXPECT_EQ(run("print(loadwt(" + quoted(path) + ", 10));"), "258");
    EXPECT_EQ(last_size, 258);
    EXPECT_EQ(std::memcmp(obuf.data + 10, bytes.data(), 258), 0);
    EXPECT_EQ(run("print(loadrd(" + quoted(path) + "));"), "258");
    EXPECT_EQ(static_cast<unsigned char>(ibuf.data[0]), 44);
}

TEST_F(BufferFilesTest, RawLoadRefusesWhatItCannotHaveOrHold) {
    last_size = 9;
    EXPECT_EQ(run("print(loadrd(" + quoted(dir.file("missing")) + "));"), "0");
    EXPECT_EQ(last_size, 0);
    last_size = 9;
    EXPECT_EQ(run("print(loadrd(" + quoted(dir.write("empty", "")) + "));"), "0");
    EXPECT_EQ(last_size, 0);
    EXPECT_EQ(run("print(loadrd(" + quoted(dir.path()) + "));"), "0");  // a directory has no bytes to load

    // A file larger than the room at the index is refused before a byte is read.
    const std::string ten = dir.write("ten", "0123456789");
    ibuf.data[kBufferSize - 9] = 'x';
    last_size = 9;
    EXPECT_EQ(run("print(loadrd(" + quoted(ten) + ", 1048567));"),
              "bad index 1048567, amount = 10, below = 0, space = 1048576  buffer overflow.\n\n0");
    EXPECT_EQ(ibuf.data[kBufferSize - 9], 'x');
    EXPECT_EQ(last_size, 0);
    EXPECT_EQ(run("print(loadrd(" + quoted(ten) + ", 1048566));"), "10");

    // The raw save reports nothing when the file cannot be made.
    EXPECT_EQ(run("print(savewt(" + quoted(dir.file("no/such/raw")) + ", 4));"), "0");
}

}  // namespace
}  // namespace devcmdstest
