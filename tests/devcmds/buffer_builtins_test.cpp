// The buffer built-ins run through the interpreter: dumps, bytes, strings and values, fill, clear, copy, compare
// and the data pointers, each with its range-check report and failure value.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "devcmds_fixture.h"

namespace devcmdstest {
namespace {

// Forty-eight blanks. The dump that showwt() gives with no count ends with a row of them after its
// three 16-byte rows.
const std::string kBlanks48(48, ' ');

// Each test drives the built-ins through run() and reads the results straight from ibuf and obuf.
// The rd built-ins work on ibuf, the read buffer, and the wt built-ins on obuf, the write buffer.
class BufferBuiltinsTest : public DevcmdsTest {
protected:
    void TearDown() override {
        EXPECT_EQ(ibuf.pointer(0), 0);
        EXPECT_EQ(obuf.pointer(0), 0);
        // The base teardown comes last, so the pointer checks above see the buffers as this test
        // left them.
        DevcmdsTest::TearDown();
    }
    // The bytes at the write buffer's data pointer as "xx xx ...".
    static std::string wtBytes(int index, int count) { return hexOf(obuf.data + index, count); }
    // Both helpers count from data, not base. Once setptrs has moved a pointer, index 0 names the
    // byte at that pointer, and a negative index reaches back toward base, as wtBytes(-32, 2) does
    // in the copy test.
    static std::string rdBytes(int index, int count) { return hexOf(ibuf.data + index, count); }
    // Each byte becomes two lower-case hex digits, with a blank before every byte but the first.
    // Bytes 0x41 0x0a give "41 0a", and a count of 0 gives "". The field holds a blank, two digits
    // and the terminator, so snprintf has room for each piece.
    static std::string hexOf(const unsigned char* at, int count) {
        std::string text;
        char field[4];
        for (int i = 0; i < count; ++i) {
            std::snprintf(field, sizeof field, i == 0 ? "%02x" : " %02x", at[i]);
            text += field;
        }
        return text;
    }
};

TEST_F(BufferBuiltinsTest, ShowDumpsTheAskedStretchOrTheFilledOneOr48Bytes) {
    for (int i = 0; i < 20; ++i) ibuf.data[i] = static_cast<unsigned char>('A' + i);
    // Twenty bytes give one full row and a row of four. That row's hex column is padded with 36
    // blanks (the 12 missing bytes times 3), so "QRST" starts where a full row's characters would.
    EXPECT_EQ(run("showrd(20);"),
              "00000000:  41 42 43 44 45 46 47 48 49 4a 4b 4c 4d 4e 4f 50 ABCDEFGHIJKLMNOP\r\n"
              "00000010:  51 52 53 54 " + std::string(36, ' ') + "QRST\r\n");
    // A row of sixteen zero bytes, with each unprintable byte shown as '.' in the character
    // column.
    std::string zeroLine;
    for (int i = 0; i < 16; ++i) zeroLine += "00 ";
    zeroLine += "................\r\n";
    EXPECT_EQ(run("showwt();"), "00000000:  " + zeroLine + "00000010:  " + zeroLine + "00000020:  " + zeroLine +
                                        kBlanks48 + "\r\n");
    // With no count, showrd takes last_size. Two bytes leave 14 slots, which are 42 blanks of
    // padding.
    last_size = 2;
    EXPECT_EQ(run("showrd();"), "00000000:  41 42 " + std::string(42, ' ') + "AB\r\n");
    // The report gives the index and amount as asked, the lowest index allowed ("below", 0 while
    // the pointer is at the base) and the space, 1048576, which is kBufferSize. The failed dump's
    // value is 0.
    EXPECT_EQ(run("print(showrd(2, -1));"), "bad index -1, amount = 2, below = 0, space = 1048576  buffer underflow.\n\n0");
}

// fillwt takes a value, a ramp, a count and an optional index. Each byte is the low byte of the
// value, stepped by one per byte when the ramp is non-zero.
TEST_F(BufferBuiltinsTest, FillRampsWrapAndAnyNonZeroRampCountsAsOne) {
    last_size = 9;
    struct Case {
        const char* call;
        int index;
        const char* bytes;
    };
    const Case cases[] = {
        {"fillwt(254, 1, 4)", 0, "fe ff 00 01 00"},
        {"fillwt(7, 5, 3)", 0, "07 08 09 00"},
        {"fillwt(\"0x41\", 0, 2, 10)", 10, "00 00 00"},  // "0x41" is not a number: the value 0
        {"fillwt(65, 0, 2, 10)", 10, "41 41 00"},
        {"fillwt(511, 0, 1)", 0, "ff 00"},
        {"fillwt(2147483647, 1, 3)", 0, "ff 00 01 00"},  // the ramp wraps in its bytes, never in the value
    };
    for (const Case& c : cases) {
        // The first 64 bytes are zeroed so that the extra trailing "00" in each case shows the
        // fill stopped at its count.
        std::memset(obuf.base, 0, 64);
        EXPECT_EQ(run(std::string("print(") + c.call + ");"), "0") << c.call;
        // The byte count comes from the expected text. "fe ff 00 01 00" has 14 characters, so (14
        // + 1) / 3 gives 5 bytes: the four filled and the one after them.
        EXPECT_EQ(wtBytes(c.index, static_cast<int>(std::strlen(c.bytes) + 1) / 3), c.bytes) << c.call;
        // last_size was 9 before the first case, and a successful fill leaves it 0.
        EXPECT_EQ(last_size, 0) << c.call;
    }
    // With no count, fillrd covers the whole space, so the first and the last byte both take the
    // value.
    EXPECT_EQ(run("print(fillrd(1));"), "0");
    EXPECT_EQ(ibuf.data[0], 1);
    EXPECT_EQ(ibuf.data[kBufferSize - 1], 1);
    last_size = 9;
    EXPECT_EQ(run("print(fillrd(1, 0, 2, 1048575));"),
              "bad index 1048575, amount = 2, below = 0, space = 1048576  buffer overflow.\n\n1");
    // A failed fill also sets last_size to 0, besides reporting and returning 1.
    EXPECT_EQ(last_size, 0);
}

TEST_F(BufferBuiltinsTest, ClearZeroesTheStretchOrTheWholeSpace) {
    // With both pointers at the base, base and data are the same place, so these 32 bytes are
    // indices 0 to 31.
    std::memset(ibuf.base, 0xAA, 32);
    last_size = 5;
    // The count comes before the index: clrrd(2, 1) zeroes indices 1 and 2, and clearrd(1, 30)
    // zeroes index 30. Both give 0.
    EXPECT_EQ(run("print(clrrd(2, 1), clearrd(1, 30));"), "00");
    EXPECT_EQ(rdBytes(0, 4), "aa 00 00 aa");
    EXPECT_EQ(rdBytes(30, 2), "00 aa");
    EXPECT_EQ(last_size, 0);
    // With no arguments the whole space is cleared.
    EXPECT_EQ(run("print(clearrd());"), "0");
    EXPECT_EQ(rdBytes(0, 1), "00");
    // Index 1048576 equals the space, so even one byte there overflows.
    EXPECT_EQ(run("print(clrwt(1, 1048576));"),
              "bad index 1048576, amount = 1, below = 0, space = 1048576  buffer overflow.\n\n1");
}

TEST_F(BufferBuiltinsTest, BytesAndStringsGoInAndOut) {
    // The output "0065 68" is putwt's 0, writebuf's 0, wtbuf(0)'s 65 and wtbuf(3)'s 68. writebuf
    // stores the low byte of each value from index 2 on: 67 is 0x43 and 324 is 0x144, which stores
    // 0x44.
    EXPECT_EQ(run("print(putwt(0, \"AB\"), writebuf(2, 67, 324), wtbuf(0), \" \", wtbuf(3));"), "0065 68");
    EXPECT_EQ(wtBytes(0, 4), "41 42 43 44");
    ibuf.data[0] = 'x';
    ibuf.data[2] = 'z';
    // getrd returns the three bytes as one string, the zero byte in the middle included, so length
    // is 3 and s[1] is 0.
    EXPECT_EQ(run("var s = getrd(0, 3); print(length(s), \" \", s[0], \" \", s[1], \" \", s[2], \" \", rdbuf(1048575));"),
              "3 120 0 122 0");
    // An empty string stores nothing and a zero-length get gives "". The results print as "0"
    // followed by "|".
    EXPECT_EQ(run("print(putrd(5, \"\"), getwt(0, 0), \"|\");"), "0|");
    // A number where putwt wants a string, or a list, ends the run with a variable error instead
    // of printing.
    EXPECT_EQ(run("putwt(0, 65);"), "\nVariable error: Bad DataVar index.\n");
    EXPECT_EQ(run("putwt(0, mklist(1));"), "\nVariable error: Not a data variable\n");
    // Failures: the report and the row's failure value; writebuf and rdbuf give 0.
    EXPECT_EQ(run("print(rdbuf(1048576));"),
              "bad index 1048576, amount = 1, below = 0, space = 1048576  buffer overflow.\n\n0");
    EXPECT_EQ(run("print(writebuf(1048575, 1, 2));"),
              "bad index 1048575, amount = 2, below = 0, space = 1048576  buffer overflow.\n\n0");
    EXPECT_EQ(run("print(putrd(1048575, \"ab\"));"),
              "bad index 1048575, amount = 2, below = 0, space = 1048576  buffer overflow.\n\n1");
    EXPECT_EQ(run("print(getwt(-1, 1));"), "bad index -1, amount = 1, below = 0, space = 1048576  buffer underflow.\n\n1");
}

// getval takes an index, a size from 0 to 4 and an optional byte order, and sign-extends from the
// top bit of the bytes read. Big-endian 0x80 0x01 is 0x8001, which gives -32767; LITTLE reads
// 0x0180, which is 384.
TEST_F(BufferBuiltinsTest, ValuesOfOneToFourBytesInBothByteOrders) {
    struct Case {
        const char* bytes;  // at index 0 of the read buffer
        const char* call;
        const char* result;
    };
    const Case cases[] = {
        {"\x80\x01", "getval(0, 2)", "-32767"},
        {"\x80\x01", "getval(0, 2, LITTLE)", "384"},
        {"\x80\x01", "getrdval(0, 2, 2)", "0"},  // neither byte order
        {"\x7f\xff\xff\xff", "getval(0, 4)", "2147483647"},
        {"\xff\xff\xff\xff", "getval(0, 4, 1)", "-1"},
        {"\x12\x80\x00", "getval(0, 3, 1)", "32786"},
        {"\x12\x80\x00", "getval(1, 2)", "-32768"},
        {"\xfe", "getval(0, 1)", "-2"},
        {"\xfe", "getval(0, 0)", "0"},
        {"\x01", "getval(0, 5)", "Data size error\n0"},
        {"\x01", "getval(0, -1)", "Data size error\n0"},
        {"\x01", "getval(1048575, 2)",
         "bad index 1048575, amount = 2, below = 0, space = 1048576  buffer overflow.\n\n1"},
    };
    for (const Case& c : cases) {
        std::memset(ibuf.base, 0, 8);
        // strlen stops at the first zero byte, so "\x12\x80\x00" copies only two bytes. The memset
        // above already left the third at 0.
        std::memcpy(ibuf.base, c.bytes, std::strlen(c.bytes));
        EXPECT_EQ(run(std::string("print(") + c.call + ");"), c.result) << c.call;
    }
    // gEndian 1 makes the default order little-endian, while an explicit BIG still reads
    // big-endian. It is set back to 0 at once so later tests see the big-endian default.
    gEndian = 1;
    std::memcpy(ibuf.base, "\x80\x01", 2);
    EXPECT_EQ(run("print(getval(0, 2), \" \", getval(0, 2, BIG));"), "384 -32767");
    gEndian = 0;
}

// putval takes an index, a size, a value and an optional order. 4660 is 0x1234. Three bytes of -2
// are ff ff fe, placed from index 1.
TEST_F(BufferBuiltinsTest, PutValueWritesTheLowBytesInTheOrderAsked) {
    struct Case {
        const char* call;
        const char* bytes;  // from index 0 of the write buffer
        const char* output;
    };
    const Case cases[] = {
        {"putval(0, 2, 4660)", "12 34 00 00 00", "0"},
        {"putval(0, 2, 4660, 1)", "34 12 00 00 00", "0"},
        {"putwtval(0, 2, 4660, 2)", "34 12 00 00 00", "0"},  // any non-zero order is LITTLE
        {"putval(1, 3, -2)", "00 ff ff fe 00", "0"},
        {"putval(0, 4, 4294967297)", "00 00 00 01 00", "0"},  // the low 32 bits
        {"putval(0, 0, 255)", "00 00 00 00 00", "0"},
        {"putval(0, 5, 1)", "00 00 00 00 00", "Data size error\n0"},
        {"putval(0, -2, 1)", "00 00 00 00 00", "Data size error\n0"},
    };
    for (const Case& c : cases) {
        std::memset(obuf.base, 0, 8);
        EXPECT_EQ(run(std::string("print(") + c.call + ");"), c.output) << c.call;
        // Five bytes are checked, so a write of up to four bytes shows whether anything ran past
        // its size.
        EXPECT_EQ(wtBytes(0, 5), c.bytes) << c.call;
    }
    // With gEndian 1 the default order turns little: 258 (0x0102) is stored as 02 01.
    gEndian = 1;
    EXPECT_EQ(run("print(putval(0, 2, 258));"), "0");
    EXPECT_EQ(wtBytes(0, 2), "02 01");
    gEndian = 0;
    EXPECT_EQ(run("print(putval(1048575, 2, 1));"),
              "bad index 1048575, amount = 2, below = 0, space = 1048576  buffer overflow.\n\n1");
}

// compare takes a count and optional read and write indices. Its list is [1, 0] on a match, or [0,
// the offset of the first differing byte in the stretch, its read index, its write index]. A
// negative count walks downward from the indices given.
TEST_F(BufferBuiltinsTest, CompareForwardsAndBackwards) {
    for (int i = 0; i < 32; ++i) ibuf.data[i] = obuf.data[i] = static_cast<unsigned char>(i);
    // The write buffer differs at 10 and the read buffer at 24, so forward and backward walks each
    // meet one difference.
    obuf.data[10] = 0xEE;
    ibuf.data[24] = 0xEE;
    struct Case {
        const char* call;
        const char* result;
    };
    // compare(-12, 11, 11) walks 11, then 10. The difference at 10 is the second byte compared,
    // hence offset 1. compare(-3, 25, 25) meets index 24 second in the same way. A failure gives
    // [-1, 0].
    const Case cases[] = {
        {"compare(10)", "1 0"},
        {"compare(11)", "0 10 10 10"},
        {"compare(0)", "1 0"},
        {"compare(4, 20, 24)", "0 0 20 24"},  // read 20 (0x14) against write 24 (0x18)
        {"compare(-4, 10, 20)", "0 0 10 20"},
        {"compare(-10, 9, 9)", "1 0"},         // bytes 0 to 9
        {"compare(-12, 11, 11)", "0 1 10 10"},
        {"compare(-3, 25, 25)", "0 1 24 24"},
        {"compare(16, 0)", "Need 2 offset parameters for Compare\n-1 0"},
        {"compare(16, 0, 0, 0)", "Need 2 offset parameters for Compare\n-1 0"},
        {"compare(-2, 0, 0)", "bad index -1, amount = 2, below = 0, space = 1048576  buffer underflow.\n\n-1 0"},
        {"compare(2, 1048575, 0)", "bad index 1048575, amount = 2, below = 0, space = 1048576  buffer overflow.\n\n-1 0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(run(std::string("print(join(\" \", ") + c.call + "));"), c.result) << c.call;
}

TEST_F(BufferBuiltinsTest, CopyGoesFromTheReadBufferToTheWriteBuffer) {
    for (int i = 0; i < 8; ++i) ibuf.data[i] = static_cast<unsigned char>(0x10 + i);
    // copy(4) copies read indices 0 to 3 to write indices 0 to 3. copybuf(2, 6, 10) copies read 6
    // and 7 to write 10 and 11.
    EXPECT_EQ(run("print(copy(4), copybuf(2, 6, 10));"), "00");
    EXPECT_EQ(wtBytes(0, 5), "10 11 12 13 00");
    EXPECT_EQ(wtBytes(10, 2), "16 17");
    // A count one past the 1048576-byte space is refused with its own message, not the range
    // report.
    EXPECT_EQ(run("print(copy(1048577));"), "Copy length mismatch\n1");
    EXPECT_EQ(run("print(copy(2, 1048575));"),
              "bad index 1048575, amount = 2, below = 0, space = 1048576  buffer overflow.\n\n1");
    // With the pointers moved, copying towards the buffers' starts works through negative indices.
    ASSERT_EQ(run("setptrs(16, 32);"), "");
    // With the read pointer at 16 and the write pointer at 32, indices -16 and -32 name the bases.
    EXPECT_EQ(run("print(copy(2, -16, -32));"), "0");
    EXPECT_EQ(wtBytes(-32, 2), "10 11");
    // 1048545 is one more than the 1048544 bytes between the write pointer at 32 and the buffer
    // end.
    EXPECT_EQ(run("print(copy(1048545));"), "Copy length mismatch\n1");
}

// Once a data pointer has moved, index + amount can stay inside the buffer with a negative amount; such an amount
// still names no bytes and must fail the check.
TEST_F(BufferBuiltinsTest, ANegativeAmountFailsTheCheckWhereverThePointerStands) {
    run("setptrs(16, 16);");
    // With both pointers at 16, the allowed indices run from -16 to 1048559, so below is -16 and
    // space is 1048560. Index 0 with amount -4 would end at -4, inside that room, and is still
    // refused.
    const std::string report = "bad index 0, amount = -4, below = -16, space = 1048560  buffer underflow.\n\n";
    const std::string path = dir.file("never");
    struct Case {
        std::string call;
        std::string result;
    };
    const Case cases[] = {
        {"copy(-4)", report + "1"},
        {"getrd(0, -4)", report + "1"},
        {"getwt(0, -4)", report + "1"},
        {"saverd(\"" + path + "\", -4)", report + "1"},
        {"hexsavewt(\"" + path + "\", -4)", report + "1"},
        {"clrrd(-4)", report + "1"},
        {"fillwt(1, 0, -4)", report + "1"},
    };
    for (const Case& c : cases) EXPECT_EQ(run("print(" + c.call + ");"), c.result) << c.call;
    // Neither refused save created the file.
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(BufferBuiltinsTest, SetAndGetTheDataPointers) {
    ibuf.base[0] = 0x5A;
    // rdbuf(-16) reaches base[0], 0x5A, which prints as 90. setptrs gives 1 when it is called with
    // offsets.
    EXPECT_EQ(run("print(setptrs(16, 32), \" \", join(\" \", getptrs()), \" \", rdbuf(-16));"), "1 16 32 90");
    // The dump's address is counted from the buffer base, so index 0 at pointer 16 shows as
    // 00000010.
    EXPECT_EQ(run("showrd(1);"), "00000010:  00 " + std::string(45, ' ') + ".\r\n");
    EXPECT_EQ(run("var l = mklist(8, 4); print(setptrs(l), \" \", join(\" \", getptrs()));"), "1 8 4");
    EXPECT_EQ(run("print(setptrs(mklist(3)), \" \", join(\" \", getptrs()));"), "1 3 0");
    // An offset the buffer cannot take leaves that pointer at its base; the result is 1 all the same.
    EXPECT_EQ(run("print(setptrs(5, 1048577), \" \", join(\" \", getptrs()));"), "pointer set error: 1048577\n1 5 0");
    // With no arguments setptrs returns 0 and puts both pointers back at the base.
    EXPECT_EQ(run("print(setptrs(), \" \", join(\" \", getptrs()));"), "0 0 0");

    std::string shown;
    // An interface error goes to standard output and ends the run, so run() returns "" and "not
    // reached" is never printed.
    std::string out = standardOutputOf([&] { shown = run("setptrs(4); print(\"not reached\");"); });
    EXPECT_EQ(out, " Program Interface error - List parameter expected\n\n");
    EXPECT_EQ(shown, "");
    out = standardOutputOf([&] { shown = run("setptrs(1, 2, 3); print(\"not reached\");"); });
    EXPECT_EQ(out, " Program Interface error - Incorrect number of parameters\n\n");
    EXPECT_EQ(shown, "");
}

// An index, amount or count beyond 32 bits is refused whole, never cut to its low bits (2^32 + 5 is not 5): the
// range check reports it as given and nothing is touched.
TEST_F(BufferBuiltinsTest, IndicesAndAmountsBeyond32BitsAreRefusedWhole) {
    const std::string path = dir.file("beyond");
    dir.write("hex.txt", "41 42");
    const std::string hexFile = dir.file("hex.txt");
    // Builds the range report with a zero "below" and the full space, as it reads while both
    // pointers stand at the base.
    const auto report = [](const char* index, const char* amount, const char* which) {
        return std::string("bad index ") + index + ", amount = " + amount + ", below = 0, space = 1048576  buffer " +
               which + ".\n\n";
    };
    struct Case {
        std::string call;
        std::string result;
    };
    const Case cases[] = {
        {"putwt(4294967296 + 5, \"XYZ\")", report("4294967301", "3", "overflow") + "1"},
        {"putrd(-4294967291, \"XYZ\")", report("-4294967291", "3", "underflow") + "1"},
        {"fillwt(0x77, 0, 16, 4294967296)", report("4294967296", "16", "overflow") + "1"},
        {"clrrd(16, 4294967296)", report("4294967296", "16", "overflow") + "1"},
        {"rdbuf(4294967296)", report("4294967296", "1", "overflow") + "0"},
        {"wtbuf(-4294967296)", report("-4294967296", "1", "underflow") + "0"},
        {"showrd(16, 4294967296)", report("4294967296", "16", "overflow") + "0"},
        {"showwt(4294967312)", report("0", "4294967312", "overflow") + "0"},
        {"getrd(4294967296, 2)", report("4294967296", "2", "overflow") + "1"},
        {"getval(4294967296, 2)", report("4294967296", "2", "overflow") + "1"},
        {"getval(0, 4294967297)", report("0", "4294967297", "overflow") + "1"},
        {"putval(4294967296, 2, 7)", report("4294967296", "2", "overflow") + "1"},
        {"putval(0, 4294967298, 7)", report("0", "4294967298", "overflow") + "1"},
        {"writebuf(4294967296, 65)", report("4294967296", "1", "overflow") + "0"},
        {"copy(2, 4294967296)", report("4294967296", "2", "overflow") + "1"},
        {"copy(2, 0, 4294967296)", report("4294967296", "2", "overflow") + "1"},
        {"join(\" \", compare(4, 4294967296, 0))", report("4294967296", "4", "overflow") + "-1 0"},
        {"join(\" \", compare(-4, 0, -4294967296))", report("-4294967296", "-4", "underflow") + "-1 0"},
        {"saverd(\"" + path + "\", 2, 4294967296)", report("4294967296", "2", "overflow") + "1"},
        {"hexsavewt(\"" + path + "\", 2, 4294967296)", report("4294967296", "2", "overflow") + "1"},
        {"hexloadwt(\"" + hexFile + "\", 4294967296)", report("4294967296", "1", "overflow") + "1"},
        {"loadrd(\"" + hexFile + "\", 4294967296)", report("4294967296", "5", "overflow") + "0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run("print(" + c.call + ");"), c.result) << c.call;
        // Both buffers' first 16 bytes must still be zero after every refused call. This is the
        // check that nothing was written or loaded.
        EXPECT_EQ(wtBytes(0, 16), rdBytes(0, 16)) << c.call;
        EXPECT_EQ(wtBytes(0, 16), "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00") << c.call;
    }
    EXPECT_FALSE(std::filesystem::exists(path));

    // A data pointer beyond 32 bits is refused as one past the buffer's size is: printed whole, the pointer left at
    // the base.
    EXPECT_EQ(run("print(setptrs(0, 4294967296 + 2048), \" \", join(\" \", getptrs()));"),
              "pointer set error: 4294969344\n1 0 0");
    EXPECT_EQ(run("print(setptrs(mklist(-4294967280, 16)), \" \", join(\" \", getptrs()));"),
              "pointer set error: -4294967280\n1 0 16");
}

TEST_F(BufferBuiltinsTest, ARangeEndingAtTheBufferEndPasses) {
    // Sixteen bytes from 1048560 end exactly at 1048576, and putval writes the last four bytes.
    // Both pass.
    EXPECT_EQ(run("print(clrwt(16, 1048560), putval(1048572, 4, 1));"), "00");
    // Seventeen bytes from the same index end one past the space.
    EXPECT_EQ(run("print(clrwt(17, 1048560));"),
              "bad index 1048560, amount = 17, below = 0, space = 1048576  buffer overflow.\n\n1");
}

}  // namespace
}  // namespace devcmdstest
