// File handles, the file system, console input and time used from scripts, through the table rows: the
// conversions of the row types, pointers written back, end-of-file values and errors as scripts see them.
#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

#include "builtins/builtins.h"
#include "builtins/system_builtins.h"
#include "gen/display.h"
#include "handler_call.h"
#include "script_capture.h"
#include "state/shell_state.h"
#include "support/temp_dir.h"

namespace {

// The base fixture supplies the shared interpreter and the capture; this class adds a temporary
// directory and the '@' substitution.
class SystemScripts : public systest::ScriptCapture {
protected:
    // gtest builds a new fixture for each case, so each case gets its own directory object.
    testsupport::TempDir dir;

    // Runs the text with every "@" replaced by the temporary directory; what it printed.
    std::string run(std::string text) {
        // The next search starts just past the inserted path, so an '@' inside the path itself is
        // never replaced. For example, '@/v' becomes the path followed by '/v'.
        for (std::size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at + dir.path().size()))
            text.replace(at, 1, dir.path());
        return evaluate(text);
    }
};

TEST_F(SystemScripts, BinaryValuesRoundTrip) {
    // The values read back go through arithmetic, i + 1 and f * 2, so what is checked is the type
    // fscan stored and not only the text.
    EXPECT_EQ(run("var h = fopen(\"@/v\", \"wb\"); var i = 0; var f = 0.5; var s = \"xx\";"
                  "fprint(h, 1, 2.5, \"hi\"); fclose(h); println(filesize(\"@/v\")); h = fopen(\"@/v\", \"rb\");"
                  "println(fscan(h, &i, &f, &s)); println(i + 1); println(f * 2); println(s); fclose(h);"),
              "18\n4\n2\n  5.0000\nhi\n");
    // The file's 18 bytes, the same count filesize printed, are compared whole against what fprint
    // is expected to write for 1, 2.5 and "hi".
    EXPECT_EQ(dir.read("v"), std::string("\x01\0\0\0\0\0\0\0\0\0\0\0\0\0\x04\x40hi", 18));
}

TEST_F(SystemScripts, LinesUntilEndOfFile) {
    dir.write("lines", "one\r\ntwo\nthree");
    // In text mode, getline drops the '\r' of the first line but keeps its newline, and returns
    // the last line bare because it has none. At end of file, l holds EOF, printed as -1 after the
    // count 3.
    EXPECT_EQ(run("var h = fopen(\"@/lines\", \"r\"); var l; var n = 0;"
                  "while ((l = getline(h)) != EOF) { n++; print(l, \"|\"); } println(n, l); fclose(h);"),
              "one\n|two\n|three|3-1\n");
    // In binary mode, readline keeps '\r\n'. Calling getline on a handle already closed is
    // reported as a variable error.
    EXPECT_EQ(run("var h = fopen(\"@/lines\", \"rb\"); println(readline(h)); fclose(h); getline(h);"),
              "one\r\n\n\nVariable error: invalid file handle.\n");
}

TEST_F(SystemScripts, TextModeReadsDropTheCrBeforeLf) {
    dir.write("crlf", "ab\r\ncd\r\r\n");
    // The 9-byte file reads as 7 bytes in text mode because each '\r' right before '\n' is
    // dropped, while the lone '\r' stays. getch then gives 97, 98, 10, 99. fscan fills b up to its
    // old length of 4 with "ab\nc", and fsize still reports 9, as does the 'rb' handle.
    EXPECT_EQ(run("var h = fopen(\"@/crlf\", \"r\"); var b = \"\"; var g = fopen(\"@/crlf\", \"rb\");"
                  "fread(h, &b, 100); println(length(b)); rewind(h); println(getch(h), getch(h), getch(h), getch(h));"
                  "rewind(h); b = \"wxyz\"; fscan(h, &b); println(length(b), b == \"ab\\nc\", fsize(h));"
                  "fread(g, &b, 100); println(length(b)); fclose(h); fclose(g);"),
              "7\n97981099\n419\n9\n");
}

TEST_F(SystemScripts, ReadAndWriteThroughPointers) {
    dir.write("data", "abcdef");
    // fseek to 2 and a 3-byte read take 'cde' out of 'abcdef'.
    EXPECT_EQ(run("var h = fopen(\"@/data\", \"rb\"); var b = \"\"; fseek(h, 2); fread(h, &b, 3); println(b);"
                  "println(length(b)); fclose(h);"),
              "cde\n3\n");
    EXPECT_EQ(run("putfile(\"@/out\", \"x\\ny\"); println(getfile(\"@/out\"));"), "x\ny\n");
    // Passing b instead of &b is refused, and the message names fread.
    EXPECT_EQ(run("var h = fopen(\"@/data\", \"rb\"); var b = \"\"; fread(h, b, 3);"),
              "\nVariable error: non pointer in fread()\n");
}

TEST_F(SystemScripts, StatusAndListings) {
    dir.write("a.zs", "1");
    dir.write("b.txt", "22");
    // s[7] prints 2, the byte count of b.txt. The missing path, the directory and isfile on the
    // directory give 0, 1 and 0.
    EXPECT_EQ(run("var s = stat(\"@/b.txt\"); println(s[7]); println(exists(\"@/none\"), isdir(\"@\"), isfile(\"@\"));"),
              "2\n010\n");
    // stat of a missing path fails inside the declaration, so the println after it never runs.
    EXPECT_EQ(run("var s = stat(\"@/none\"); println(\"not reached\");"), "\nVariable error: Not a list variable\n");
    // The pattern '*.ZS' matches 'a.zs', so ls matches names here without regard to case.
    EXPECT_EQ(run("print(ls(\"@/*.ZS\"));"), "a.zs\n");
    // glob takes ';'-separated patterns and a directory. The result follows the order of the
    // patterns, b.txt before a.zs, not the order of the names.
    EXPECT_EQ(run("var l = glob(\"*.txt;*.zs\", \"@\"); println(l);"), "b.txta.zs\n");
}

TEST_F(SystemScripts, TimeFromScripts) {
    // Around sleep(60), the tick/tock interval must be at least 50 and below 5000, and TickTock
    // must hold the same value tock returned.
    EXPECT_EQ(run("var t; tick; sleep(60); t = tock; println(t >= 50, t < 5000, TickTock == t);"), "111\n");
    // now is read between two readings of time, so it is the text of one of them even across a second's turn.
    EXPECT_EQ(run("var a = time; var n = now; var b = time;\n"
                  "println(length(n), length(datetime), ctime(a) == n || ctime(b) == n);"),
              "25251\n");
    // Writing TickTock is refused, matching its read-only row in the variable table.
    EXPECT_EQ(run("TickTock = 5;"), "\nVariable error: Variable is Read Only\n");
}

}  // namespace
