// Script file handles called as the interpreter calls them: handle numbering, the handle check, byte
// and value transfers, whole-file reads and writes.
#include <gtest/gtest.h>

#include <string>

#include "builtins/system_builtins.h"
#include "support/temp_dir.h"
#include "handler_call.h"
#include "values/fileaccess.h"

using systest::bytesOf;
using systest::call;
using systest::errorOf;
using systest::intOf;
using systest::textOf;

namespace {

// Fixture giving each test a fresh temporary directory; open and close call the built-ins with a
// one- or two-value argument vector, the same way the interpreter passes script arguments.
class FileHandles : public ::testing::Test {
protected:
    testsupport::TempDir dir;

    // Joins the name onto the temporary directory, so a test never touches the working directory.
    // The result is narrowed to int because handles are small counters; the tests below treat -1
    // as a failed open.
    int open(std::string const& name, const char* mode) {
        return static_cast<int>(intOf(call(bi_fopen, {Variant(dir.file(name).c_str()), Variant(mode)})));
    }
    // The fclose result is dropped here; HandleCheckErrors checks it directly.
    void close(int handle) { call(bi_fclose, {Variant(handle)}); }
};

// Four failed opens sit between first and second, yet second is first + 1, so a failed open uses
// up no number. Closing first before opening third still gives second + 1, so a freed number is
// not handed out again.
TEST_F(FileHandles, HandlesCountUpAndAreNeverReused) {
    dir.write("a", "x");
    int first = open("a", "rb");
    ASSERT_GE(first, 0);
    EXPECT_EQ(open("missing", "rb"), -1);
    EXPECT_EQ(open("a", "z"), -1) << "a mode the system rejects";
    EXPECT_EQ(open("a", "r,ccs=UTF-8"), -1) << "a wide-character stream";
    EXPECT_EQ(open(".", "r"), -1) << "a directory is no file to read";
    int second = open("a", "rb");
    EXPECT_EQ(second, first + 1);
    close(first);
    // fOK answers 0 for a closed handle and 1 for an open one, without throwing.
    EXPECT_EQ(intOf(call(bi_fOK, {Variant(first)})), 0);
    EXPECT_EQ(intOf(call(bi_fOK, {Variant(second)})), 1);
    int third = open("a", "rb");
    EXPECT_EQ(third, second + 1);
    close(second);
    close(third);
}

// Two messages are told apart here: "invalid file index." for a number that was never issued
// (negative, or beyond the last issued), and "invalid file handle." for an issued number whose
// file is closed. fclose alone accepts a closed handle.
TEST_F(FileHandles, HandleCheckErrors) {
    dir.write("a", "x");
    int h = open("a", "rb");
    close(h);
    EXPECT_EQ(intOf(call(bi_fclose, {Variant(h)})), 0) << "closing twice is no error";
    EXPECT_EQ(errorOf([&] { call(bi_fclose, {Variant(-1)}); }), "invalid file index.");
    EXPECT_EQ(errorOf([&] { call(bi_fclose, {Variant(h + 1000)}); }), "invalid file index.");
    EXPECT_EQ(intOf(call(bi_fOK, {Variant(-5)})), 0);
    // A value far beyond int range also answers 0 rather than an error; fOK throws only when the
    // argument is not a data value at all.
    EXPECT_EQ(intOf(call(bi_fOK, {Variant(1LL << 40)})), 0);
    EXPECT_EQ(errorOf([&] { call(bi_fOK, {Variant(ListVar())}); }), "Not a data variable");
    EXPECT_EQ(errorOf([&] { call(bi_rewind, {Variant(h)}); }), "invalid file handle.");
    EXPECT_EQ(errorOf([&] { call(bi_fsize, {Variant(h)}); }), "invalid file handle.");
    EXPECT_EQ(errorOf([&] { call(bi_fseek, {Variant(h), Variant(0)}); }), "invalid file handle.");
    EXPECT_EQ(errorOf([&] { call(bi_fprint, {Variant(h), Variant(1)}); }), "invalid file handle.");
    // A negative number gets the index message even from fseek, so the range check comes before
    // the open-file check.
    EXPECT_EQ(errorOf([&] { call(bi_fseek, {Variant(-3), Variant(0)}); }), "invalid file index.");
    Variant x("");
    // Targets of fread and fscan are passed as pointers to a Variant, which the handler fills in.
    EXPECT_EQ(errorOf([&] { call(bi_fread, {Variant(h), Variant(&x), Variant(1)}); }), "invalid file handle.");
    EXPECT_EQ(errorOf([&] { call(bi_fscan, {Variant(h), Variant(&x)}); }), "invalid file handle.");
    EXPECT_EQ(errorOf([&] { call(bi_fwrite, {Variant(h), Variant("a")}); }), "invalid file handle.");
    EXPECT_EQ(errorOf([&] { call(bi_fsize, {Variant(&x)}); }), "Not a data variable");
}

// fprint writes each value in a fixed binary form that fscan reads back, and returns 0 when every
// value is written.
TEST_F(FileHandles, BinaryValueFormatByteForByte) {
    int h = open("values", "wb");
    ASSERT_GE(h, 0);
    EXPECT_EQ(intOf(call(bi_fprint, {Variant(h), Variant(1), Variant(2.5), Variant("hi"), Variant(-2)})), 0);
    close(h);
    // Eight bytes for the integer 1, eight for the float 2.5, the two bytes of "hi" with no length
    // or terminator, then eight for -2: 26 bytes in all.
    const std::string expected = std::string("\x01\0\0\0\0\0\0\0", 8) + std::string("\0\0\0\0\0\0\x04\x40", 8) + "hi" +
                                 std::string("\xfe\xff\xff\xff\xff\xff\xff\xff", 8);
    EXPECT_EQ(dir.read("values"), expected);

    h = open("values", "rb");
    // The type of each target picks how fscan reads. The string target holds two bytes ("xx"), and
    // reading exactly two ("hi") is what leaves n on the last eight bytes.
    Variant i(0), f(0.0), s("xx"), n(0);
    // The count returned is the number of arguments, handle included: four targets plus the handle
    // give 5.
    EXPECT_EQ(intOf(call(bi_fscan, {Variant(h), Variant(&i), Variant(&f), Variant(&s), Variant(&n)})), 5);
    EXPECT_EQ(intOf(i), 1);
    EXPECT_EQ(f.scalar()->toFloat(), 2.5);
    // The float target keeps its float type after the read.
    EXPECT_EQ(f.typeLetter(), DT_FLOAT);
    EXPECT_EQ(textOf(s), "hi");
    EXPECT_EQ(intOf(n), -2);
    // At the end of the file: an integer reads 0, a string reads what is left (nothing).
    Variant tail("abc");
    // Still 3, the argument count, although nothing was left to read.
    EXPECT_EQ(intOf(call(bi_fscan, {Variant(h), Variant(&i), Variant(&tail)})), 3);
    EXPECT_EQ(intOf(i), 0);
    EXPECT_EQ(bytesOf(tail), "");
    close(h);
}

// fprint writes values in order and stops at the first it refuses, so the 7 before the list
// reaches the file (8 bytes) and the call throws afterwards.
TEST_F(FileHandles, BinaryFormatRefusals) {
    int h = open("refused", "wb");
    EXPECT_EQ(errorOf([&] { call(bi_fprint, {Variant(h), Variant(7), Variant(ListVar())}); }),
              "cannot write this type");
    EXPECT_EQ(errorOf([&] { call(bi_fprint, {Variant(h), Variant(DataVar('c'))}); }), "cannot write this type");
    close(h);
    EXPECT_EQ(dir.read("refused").size(), 8u) << "what came before the refused value stays written";

    h = open("refused", "rb");
    Variant a(0), b(0), c(DataVar('c'));
    // b is passed by value, not by pointer; the message names parameter 2 and the text fread().
    EXPECT_EQ(errorOf([&] { call(bi_fscan, {Variant(h), Variant(&a), Variant(b)}); }),
              "non pointer in fread(). parameter :2");
    EXPECT_EQ(intOf(a), 7) << "the first value was read before the refusal";
    // A target of the kind fprint refused is refused for reading too.
    EXPECT_EQ(errorOf([&] { call(bi_fscan, {Variant(h), Variant(&c)}); }), "cannot read this type");
    Variant empty("");
    // An empty string target reads zero bytes, so the call succeeds and returns the argument
    // count, 2.
    EXPECT_EQ(intOf(call(bi_fscan, {Variant(h), Variant(&empty)})), 2);
    EXPECT_EQ(bytesOf(empty), "");
    close(h);
}

// With ten bytes: seeking to 4 reads "45"; -3 with 2 counts from the end to position 7; -2 with 1
// counts back from the current position, which is 10 after the long read, giving 8.
TEST_F(FileHandles, SeekSizeAndRewind) {
    dir.write("data", "0123456789");
    int h = open("data", "rb");
    Variant got("");
    call(bi_fseek, {Variant(h), Variant(4)});
    call(bi_fread, {Variant(h), Variant(&got), Variant(2)});
    EXPECT_EQ(bytesOf(got), "45");
    call(bi_fseek, {Variant(h), Variant(-3), Variant(2)});
    EXPECT_EQ(intOf(call(bi_fsize, {Variant(h)})), 10);
    // Ten bytes are asked for at position 7, but only three remain.
    call(bi_fread, {Variant(h), Variant(&got), Variant(10)});
    EXPECT_EQ(bytesOf(got), "789") << "fsize keeps the position";
    call(bi_fseek, {Variant(h), Variant(-2), Variant(1)});
    call(bi_fread, {Variant(h), Variant(&got), Variant(1)});
    EXPECT_EQ(bytesOf(got), "8");
    call(bi_rewind, {Variant(h)});
    call(bi_fread, {Variant(h), Variant(&got), Variant(3)});
    EXPECT_EQ(bytesOf(got), "012");
    close(h);
}

// fread replaces the target's whole content: the eight z's are gone and the length becomes what
// was read.
TEST_F(FileHandles, FreadCountsAndPointees) {
    dir.write("data", std::string("ab\0d", 4));
    int h = open("data", "rb");
    Variant got("zzzzzzzz");
    call(bi_fread, {Variant(h), Variant(&got), Variant(10)});
    EXPECT_EQ(bytesOf(got), std::string("ab\0d", 4)) << "short read, NUL bytes kept";
    call(bi_rewind, {Variant(h)});
    // Counts of 0 and -5 both empty the target and leave the position at 0, which is why the huge
    // read after them starts at "a".
    call(bi_fread, {Variant(h), Variant(&got), Variant(0)});
    EXPECT_EQ(bytesOf(got), "");
    call(bi_fread, {Variant(h), Variant(&got), Variant(-5)});
    EXPECT_EQ(bytesOf(got), "") << "a negative count reads nothing";
    call(bi_fread, {Variant(h), Variant(&got), Variant(0x7fffffff)});
    EXPECT_EQ(bytesOf(got), std::string("ab\0d", 4)) << "a huge count reads to the end";

    Variant number(5);
    // Three refusals: a target passed by value, a pointer to an integer value, and a pointer to a
    // list.
    EXPECT_EQ(errorOf([&] { call(bi_fread, {Variant(h), Variant(number), Variant(1)}); }), "non pointer in fread()");
    EXPECT_EQ(errorOf([&] { call(bi_fread, {Variant(h), Variant(&number), Variant(1)}); }), "Bad DataVar index.");
    Variant list{ListVar()};
    EXPECT_EQ(errorOf([&] { call(bi_fread, {Variant(h), Variant(&list), Variant(1)}); }),
              "fread reads scalars only.");
    close(h);
}

// fwrite writes text, not fprint's binary form: 42 becomes "42". A byte array goes out whole, NUL
// included; a count takes that many leading bytes, 0 writes nothing, and a count above the length
// or below zero throws without writing anything. 2 + 3 + 2 gives the 7 bytes checked below.
TEST_F(FileHandles, FwriteCounts) {
    int h = open("out", "wb");
    call(bi_fwrite, {Variant(h), Variant(42)});
    call(bi_fwrite, {Variant(h), Variant(DataVar(BinArray{"x\0y", 3}))});
    call(bi_fwrite, {Variant(h), Variant("abcdef"), Variant(2)});
    call(bi_fwrite, {Variant(h), Variant("abc"), Variant(0)});
    EXPECT_EQ(errorOf([&] { call(bi_fwrite, {Variant(h), Variant("abc"), Variant(5)}); }), "fwrite size mismatch.");
    EXPECT_EQ(errorOf([&] { call(bi_fwrite, {Variant(h), Variant("abc"), Variant(-1)}); }), "fwrite size mismatch.");
    EXPECT_EQ(errorOf([&] { call(bi_fwrite, {Variant(h), Variant(ListVar())}); }), "fwrite writes scalars only.");
    close(h);
    EXPECT_EQ(dir.read("out"), std::string("42x\0yab", 7));
}

// filewt writes the bytes exactly; filerd with one argument reads them back unchanged.
TEST_F(FileHandles, GetfileAndPutfile) {
    std::string path = dir.file("f");
    EXPECT_EQ(intOf(call(bi_filewt, {Variant(path.c_str()), Variant(DataVar(BinArray{"a\r\nb\0c", 6}))})), 0);
    EXPECT_EQ(dir.read("f"), std::string("a\r\nb\0c", 6));
    EXPECT_EQ(bytesOf(call(bi_filerd, {Variant(path.c_str())})), std::string("a\r\nb\0c", 6));
    EXPECT_EQ(bytesOf(call(bi_filerd, {Variant(path.c_str()), Variant(0)})), std::string("a\nb\0c", 5))
        << "text mode reads CR LF as LF";
    EXPECT_EQ(bytesOf(call(bi_filerd, {Variant(path.c_str()), Variant(0), Variant(0)})), std::string("a\r\nb\0c", 6))
        << "with three arguments the mode is binary";
    EXPECT_EQ(errorOf([&] { call(bi_filerd, {Variant(dir.file("none").c_str())}); }), "file not found");
    // A directory gives the same message as a missing path.
    EXPECT_EQ(errorOf([&] { call(bi_filerd, {Variant(dir.path().c_str())}); }), "file not found");

    dir.write("keep", "old");
    // The list is refused before the file is opened, so "keep" still holds "old".
    EXPECT_EQ(errorOf([&] { call(bi_filewt, {Variant(dir.file("keep").c_str()), Variant(ListVar())}); }),
              "Not a data variable");
    EXPECT_EQ(dir.read("keep"), "old");
    // Only a non-empty message is checked, since its wording comes from the system.
    EXPECT_NE(errorOf([&] { call(bi_filewt, {Variant(dir.file("no/such/dir").c_str()), Variant("x")}); }), "")
        << "a file that cannot be opened is an error, not a quiet success";
}

// /dev/zero never ends, so the whole-file read must stop at the limit and throw. The limit is set
// back to 0 at the end so the 1 << 16 cap is not left in place for later calls.
TEST_F(FileHandles, GetfileOfAFileThatNeverEndsStopsAtTheBound) {
    setWholeFileLimitForTesting(1 << 16);
    EXPECT_EQ(errorOf([] { call(bi_filerd, {Variant("/dev/zero")}); }), "File too large");
    setWholeFileLimitForTesting(0);
}

// Files under /proc report a size of zero, so a read sized only by the file length would come back
// empty; finding "Name:" shows the read went on to the end.
TEST_F(FileHandles, ProcFilesReadToTheirEnd) {
    std::string content = bytesOf(call(bi_filerd, {Variant("/proc/self/status")}));
    EXPECT_NE(content.find("Name:"), std::string::npos);
}

// BI_Cleanup closes every open handle but does not reset the numbering; the second call closes the
// handle opened after the first.
TEST_F(FileHandles, CleanupClosesEveryHandle) {
    dir.write("a", "x");
    int h = open("a", "rb");
    BI_Cleanup();
    EXPECT_EQ(intOf(call(bi_fOK, {Variant(h)})), 0);
    EXPECT_EQ(open("a", "rb"), h + 1) << "numbering goes on after the clean-up";
    BI_Cleanup();
}

}  // namespace
