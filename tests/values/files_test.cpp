// The C text routines, paths, file queries and text-mode reads, the token reader and the time routines.
#include <gtest/gtest.h>
#include <filesystem>

#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "test_helpers.h"
#include "values/delay.h"
#include "values/fileaccess.h"
#include "values/fileutils.h"
#include "values/strutils.h"
#include "values/tokfindr.h"

namespace {

// The routines take a char* and may change it in place, so the literal is copied into a writable,
// NUL-terminated buffer. The result is turned into a std::string before buf is freed.
std::string callOn(char* (*f)(char*), const char* in) {
    std::vector<char> buf(in, in + std::strlen(in) + 1);
    return f(buf.data());
}

TEST(TextRoutines, TrimCaseAndHex) {
    EXPECT_EQ(callOn(strtrim, "\t a b \t"), "a b");
    EXPECT_EQ(callOn(strtrim, "   "), "");
    EXPECT_EQ(callOn(strupper, "aBc"), "ABC");
    EXPECT_EQ(callOn(strlower, "aBc"), "abc");
    struct Case {
        const char* in;
        int value;
    };
    // "FFFFFFFF" comes back as -1 and "123456789" as 0x23456789: the value is kept in 32 bits, and
    // a ninth digit shifts the first one out.
    const Case cases[] = {{" 1f ", 31}, {"1G", 16}, {"ff", 255}, {"", 0}, {"FFFFFFFF", -1}, {"123456789", 0x23456789}};
    for (const Case& c : cases) {
        std::vector<char> buf(c.in, c.in + std::strlen(c.in) + 1);
        EXPECT_EQ(ahtoi(buf.data()), c.value) << c.in;
    }
}

TEST(TextRoutines, InsertAppendCompare) {
    char s[32] = "held";
    char ins[] = "XX";
    // Insertion is at index 2. An index past the end appends instead, as 99 against the length 6
    // shows. s has room for 32 bytes.
    EXPECT_STREQ(strins(ins, s, 2), "heXXld");
    EXPECT_STREQ(strins(ins, s, 99), "heXXldXX");
    char dir[64] = " C:\\dir ";
    char name[] = "f.txt";
    // The spaces around the directory are trimmed and a backslash is put before the name. An empty
    // directory stays "", with no name appended.
    EXPECT_STREQ(stratp(dir, name), "C:\\dir\\f.txt");
    char empty[8] = "";
    EXPECT_STREQ(stratp(empty, name), "");
    // The comparison ignores case and gives -1, 0 or 1. Where one text is a prefix of the other,
    // the longer one is greater ("abcd" against "ABC" gives 1).
    EXPECT_EQ(strcmpf("abc", "ABC"), 0);
    EXPECT_EQ(strcmpf("abcd", "ABC"), 1);
    EXPECT_EQ(strcmpf("abc", "abd"), -1);
    EXPECT_EQ(strncmpf("abcX", "ABCy", 3), 0);
    EXPECT_EQ(strncmpf("b", "A", 1), 1);
}

TEST(Paths, SplitAndSlashes) {
    char path[] = "C:\\dir\\name.txt";
    char drive[8], dir[64], file[64];
    // The drive comes back without its colon. The directory keeps the drive, gets forward slashes
    // and ends in a slash. A name with no separator lands whole in dir, and file stays empty.
    strSplitpath(path, drive, dir, file);
    EXPECT_STREQ(drive, "C");
    EXPECT_STREQ(dir, "C:/dir/");
    EXPECT_STREQ(file, "name.txt");
    char bare[] = "name.txt";
    strSplitpath(bare, drive, dir, file);
    EXPECT_STREQ(drive, "");
    EXPECT_STREQ(dir, "name.txt");
    EXPECT_STREQ(file, "");
    EXPECT_TRUE(isSlash('\\'));
    EXPECT_FALSE(isSlash('a'));
    EXPECT_EQ(callOn(chgSlash, "a\\b\\c"), "a/b/c");
}

TEST(Paths, FullPathResolvesDots) {
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    const std::string here = cwd;
    struct Case {
        const char* src;
        std::string expected;
    };
    const Case cases[] = {
        {"C:/x/y/z/../../../q", "C:/x/../q"},
        {"/a/./b", "/a/b"},
        {"/a/b/..", "/a"},
        {"/a/././b", "/a/./b"},
        {"/a/b/../c", "/a/c"},
        {"C:\\w\\f", "C:/w/f"},
        {"a\\b\\..\\c", here + "/a/c"},
        {"x", here + "/x"},
    };
    for (const Case& c : cases) {
        std::vector<char> src(c.src, c.src + std::strlen(c.src) + 1);
        // 8192 bytes hold a current directory of up to 4096 bytes plus the source.
        std::vector<char> dst(8192);
        EXPECT_EQ(std::string(strFullpath(dst.data(), src.data())), c.expected) << c.src;
    }
}

TEST(Paths, FullPathInADirectoryDeeperThanAnyFixedBuffer) {
    testsupport::TempDir dir;
    std::string deep = dir.path();
    // Each of the 14 names is 200 bytes, under the usual 255-byte name limit. Together they add 14
    // × 201 = 2814 bytes to the temp folder's path.
    for (int i = 0; i < 14; ++i) deep += "/" + std::string(200, static_cast<char>('a' + i));
    std::filesystem::create_directories(deep);
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(deep);
    const std::string full = fullPath("x");
    // The process-wide current directory is restored before the checks, so a failing check does
    // not leave later tests inside the deep folder.
    std::filesystem::current_path(before);
    EXPECT_EQ(full, deep + "/x");
}

TEST(Paths, FullPathInARemovedDirectoryStaysRelative) {
    testsupport::TempDir dir;
    const std::string gone = dir.path() + "/gone";
    std::filesystem::create_directories(gone);
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(gone);
    // Removing the current directory makes getcwd fail. The checks below expect currentDirectory
    // to give "" and a relative path to stay relative, as "./" plus the resolved rest.
    std::filesystem::remove(gone);
    const std::string cwd = currentDirectory();
    const std::string relative = fullPath("a/../b");
    const std::string absolute = fullPath("/r/s");
    std::filesystem::current_path(before);
    EXPECT_EQ(cwd, "");
    EXPECT_EQ(relative, "./b");
    EXPECT_EQ(absolute, "/r/s");
}

TEST(Paths, SizedFullPathNeverWritesPastTheBuffer) {
    char src[] = "/a/b/c/d";
    char small[6] = {'x', 'x', 'x', 'x', 'x', 'x'};
    // A size of 5 leaves room for 4 characters and the NUL, giving "/a/b". The sentinel 'x' in
    // small[5] shows that nothing was written past the size given.
    EXPECT_STREQ(strFullpath(small, 5, src), "/a/b");
    EXPECT_EQ(small[5], 'x');
    char exact[9];
    // The 8 characters and the NUL fill the 9 bytes exactly.
    EXPECT_STREQ(strFullpath(exact, sizeof exact, src), "/a/b/c/d");
}

TEST(Paths, RelativeAndExtensions) {
    char from[] = "/w/a/f.txt";
    char to[] = "/w/b/g.txt";
    // From a file in /w/a, the target in /w/b is reached by one ".." and then "b/g.txt".
    EXPECT_STREQ(relpath(from, to), "../b/g.txt");
    char dst[64];
    char name[] = "file.old.x";
    char ext[] = "new";
    // Everything from the first dot is replaced, so "file.old.x" gives "file.new".
    EXPECT_STREQ(strSetExt(dst, name, ext), "file.new");
    char out[8];
    char longExt[] = "a.html";
    // The extension comes back without its dot and cut to three characters, so "html" gives "htm".
    EXPECT_STREQ(strGetExt(out, longExt), "htm");
    char none[] = "plain";
    EXPECT_STREQ(strGetExt(out, none), "");
}

TEST(Files, QueriesAndLength) {
    testsupport::TempDir dir;
    const std::string path = dir.path() + "/f.bin";
    // The temporary stream is flushed and closed at the end of the statement, so the file holds
    // its 5 bytes before the queries run.
    std::ofstream(path, std::ios::binary) << "12345";
    EXPECT_TRUE(fileExists(path.c_str()));
    EXPECT_TRUE(isFile(path.c_str()));
    EXPECT_FALSE(isDirectory(path.c_str()));
    EXPECT_TRUE(isDirectory(dir.path().c_str()));
    EXPECT_TRUE(pathExists(dir.path().c_str()));
    EXPECT_FALSE(fileExists((dir.path() + "/missing").c_str()));
    EXPECT_FALSE(fileExists(nullptr));
    FILE* f = openFile(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::fseek(f, 2, SEEK_SET);
    // Both length calls give the whole size even with the position at 2. The ftell check then
    // shows that they leave the position where it was.
    EXPECT_EQ(fileLength(f), 5);
    EXPECT_EQ(FileLength(f), 5);
    EXPECT_EQ(std::ftell(f), 2);
    EXPECT_FALSE(isTextMode(f));
    EXPECT_EQ(closeFile(f), 0);
}

TEST(Files, TextModeReadsDropCarriageReturns) {
    testsupport::TempDir dir;
    const std::string path = dir.path() + "/win.txt";
    // The raw file is 5 + 5 + 5 + 4 = 19 bytes. In text mode only a CR before LF is dropped, and
    // the lone CR in "lone\rcr" stays.
    std::ofstream(path, std::ios::binary) << "one\r\ntwo\r\nlone\rcr\r\n";
    FILE* f = openFile(path.c_str(), "r");
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(isTextMode(f));
    Strng line;
    line.readline(f);
    EXPECT_STREQ(line.text, "one\n");
    // The DataVar takes the rest of the file from the current position, after the first line.
    DataVar rest(f);
    EXPECT_EQ(bytes(rest), "two\nlone\rcr\n");
    closeFile(f);
    FILE* b = openFile(path.c_str(), "rb");
    DataVar raw(b);
    EXPECT_EQ(raw.len, 19u);
    closeFile(b);
    FILE* w = openFile((dir.path() + "/out.txt").c_str(), "w");
    std::fputs("a\n", w);
    closeFile(w);
    std::ifstream in(dir.path() + "/out.txt", std::ios::binary);
    // A text-mode write adds no CR: "a\n" stays 2 bytes on disk.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "a\n");
}

TEST(Files, BoundedReadsStopPastTheirLimit) {
    struct Case {
        std::string content;
        std::size_t limit;
        bool whole;
        std::string read;
    } cases[] = {
        {"0123456789", 10, true, "0123456789"},
        {"0123456789", 9, false, ""},  // a regular file past the bound is refused from its size, nothing read
        {"", 0, true, ""},
        {"x", 0, false, ""},
        {std::string(200000, 'z'), 200000, true, std::string(200000, 'z')},  // across several chunks
    };
    for (const Case& c : cases) {
        FILE* f = std::tmpfile();
        std::fwrite(c.content.data(), 1, c.content.size(), f);
        std::rewind(f);
        // The "kept:" prefix shows that the read appends to out rather than replacing it. A
        // refused read appends nothing.
        std::string out = "kept:";
        EXPECT_EQ(readFileBounded(f, out, c.limit), c.whole) << c.content.size() << " of " << c.limit;
        EXPECT_EQ(out, "kept:" + c.read) << c.content.size() << " of " << c.limit;
        std::fclose(f);
    }
    // The size is counted from the current position.
    FILE* f = std::tmpfile();
    std::fputs("0123456789", f);
    std::fseek(f, 4, SEEK_SET);
    std::string rest;
    // From position 4, six bytes remain, so a limit of 6 fits exactly.
    EXPECT_TRUE(readFileBounded(f, rest, 6));
    EXPECT_EQ(rest, "456789");
    std::fclose(f);
    // A file that never ends stops at the bound, after reading up to it.
    FILE* zero = std::fopen("/dev/zero", "rb");
    ASSERT_NE(zero, nullptr);
    std::string out;
    // /dev/zero never ends. The read is expected to stop at exactly 1 << 20 = 1048576 bytes and
    // report false.
    EXPECT_FALSE(readFileBounded(zero, out, 1 << 20));
    EXPECT_EQ(out.size(), std::size_t{1} << 20);
    std::fclose(zero);
}

std::vector<std::string> tokensOf(const std::string& content) {
    FILE* f = std::tmpfile();
    std::fwrite(content.data(), 1, content.size(), f);
    std::rewind(f);
    std::vector<std::string> out;
    {
        // The finder is scoped so that it is destroyed before fclose closes the file under it. The
        // file was rewound, so reading starts at byte 0.
        TokenFinder finder(f);
        while (const char* t = finder.Get()) {
            out.emplace_back(t);
            // The cap of 10000 tokens ends the loop if Get never returns null.
            if (out.size() > 10000) break;
        }
    }
    std::fclose(f);
    return out;
}

TEST(TokenReader, TokensAcrossTheWindow) {
    EXPECT_EQ(tokensOf("00 01\n02"), (std::vector<std::string>{"00", "01", "02"}));
    EXPECT_EQ(tokensOf(" \t\r\n\v\f"), std::vector<std::string>{});
    EXPECT_EQ(tokensOf(""), std::vector<std::string>{});
    // The 509 spaces put "ABCDEF" at bytes 509..514, across byte 512.
    const std::string straddle = std::string(509, ' ') + "ABCDEF 12";
    EXPECT_EQ(tokensOf(straddle), (std::vector<std::string>{"ABCDEF", "12"}));
    const std::string exact = std::string(510, ' ') + "XY";  // the token ends the file at byte 512
    EXPECT_EQ(tokensOf(exact), (std::vector<std::string>{"XY"}));
    const std::string huge(1500, 'h');
    EXPECT_EQ(tokensOf(huge + " z"), (std::vector<std::string>{huge, "z"}));
    // One token fills all 512 bytes, with no separator after it.
    EXPECT_EQ(tokensOf(std::string(512, 'k')), (std::vector<std::string>{std::string(512, 'k')}));
    // The 600-byte token starts at byte 511 and is longer than 512 bytes.
    EXPECT_EQ(tokensOf(std::string(511, ' ') + std::string(600, 'm') + "\nn"),
              (std::vector<std::string>{std::string(600, 'm'), "n"}));
    std::string many;
    std::vector<std::string> expected;
    for (int i = 0; i < 400; ++i) {
        // Every seventh number, starting with 0, is followed by CRLF instead of a space, so both
        // separators fall at many offsets.
        many += std::to_string(i) + (i % 7 ? " " : "\r\n");
        expected.push_back(std::to_string(i));
    }
    EXPECT_EQ(tokensOf(many), expected);
}

TEST(TokenReader, PathConstructorAndUnreadableFile) {
    testsupport::TempDir dir;
    const std::string path = dir.path() + "/t.txt";
    std::ofstream(path) << "a b";
    std::vector<char> p(path.begin(), path.end());
    p.push_back('\0');
    TokenFinder finder(p.data());
    // "a b" is 3 bytes. ReStart below goes back to the first token.
    EXPECT_EQ(finder.fileSize, 3);
    EXPECT_STREQ(finder.Get(), "a");
    finder.ReStart();
    EXPECT_STREQ(finder.Get(), "a");
    EXPECT_STREQ(finder.Get(), "b");
    EXPECT_EQ(finder.Get(), nullptr);
    char missing[] = "/nonexistent/file";
    // A file that cannot be opened gives no token rather than an error.
    TokenFinder none(missing);
    EXPECT_EQ(none.Get(), nullptr);
}

TEST(Time, DiffAcrossMidnightAndTicks) {
    const MyTime after{0, 0, 0, 100}, before{23, 59, 59, 900};
    // 23:59:59.900 is 86399900 ms after midnight, and 100 - 86399900 = -86399800. The difference
    // is the first time minus the second, within one day, with no wrap. The pointer overload keeps
    // the same order.
    EXPECT_EQ(MyDiffTime(after, before), -86399800);
    EXPECT_EQ(MyDiffTime(&before, &after), 86399800);
    MyTime now{};
    MyGetCurrentTime(now);
    EXPECT_GE(now.hour, 0);
    EXPECT_LT(now.hour, 24);
    EXPECT_LT(now.msec, 1000);
    MyTime start{};
    MyGetCurrentTime(&start);
    const int tick = MyGetCurrentClockTick();
    delay(20);
    const int later = MyGetCurrentClockTick();
    // Unsigned subtraction keeps the difference right even if the tick counter wraps between the
    // two reads.
    EXPECT_GE(static_cast<unsigned>(later) - static_cast<unsigned>(tick), 20u);
    MyTime end{};
    MyGetCurrentTime(end);
    const int elapsed = MyDiffTime(end, start);
    // MyTime holds only the time of day, so a run that crosses midnight gives a negative
    // difference.
    EXPECT_TRUE(elapsed >= 20 || elapsed < 0);  // negative only across midnight
}

}  // namespace
