// File system built-ins called as the interpreter calls them: the pattern matcher, listings, status,
// the current directory, directories, rename and unlink.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "builtins/system_builtins.h"
#include "handler_call.h"
#include "support/temp_dir.h"

using systest::call;
using systest::errorOf;
using systest::intOf;
using systest::textOf;

namespace {

// One row for wildcard_match: pattern, name, and the expected answer (1 match, 0 none).
struct MatchCase {
    const char* pattern;
    const char* name;
    int expected;
};

// The third argument is 1 here, so "*.ZS" and "T?ST.zs" match across case. "*.*" matches "README",
// which has no dot, yet "x*.*" does not match "xyz". Names of 261 characters never match, even
// against an identical pattern, while 260 still do.
TEST(WildcardMatch, Cases) {
    const std::string long261(261, 'a');
    const std::string long260(260, 'a');
    const MatchCase cases[] = {
        {"*.*", "README", 1},  {"*.*", "a.zs", 1},   {"a?c", "abc", 1},    {"a?c", "ac", 0},
        {"a?c", "abbc", 0},    {"a*", "a", 1},       {"a??*", "a", 0},     {"*x", "abx", 1},
        {"*x", "axb", 0},      {"*x", "axbx", 1},    {"*a*b", "xaxb", 1},  {"*a*b", "xbxa", 0},
        {"*.ZS", "test.zs", 1}, {"T?ST.zs", "test.ZS", 1}, {"abc", "abd", 0}, {"*", "", 1},
        {"a*c*e", "abcde", 1}, {"a*c*e", "abcd", 0}, {"*.txt", "a.txt.bak", 0}, {"x*.*", "xyz", 0},
        {"*", long261.c_str(), 0}, {long261.c_str(), long261.c_str(), 0}, {"*", long260.c_str(), 1},
    };
    for (MatchCase const& c : cases)
        EXPECT_EQ(wildcard_match(c.pattern, c.name, 1), c.expected) << c.pattern << " vs " << c.name;
    // Many stars against a long name: each must come back at once, not after exponential backtracking.
    std::string manyStars;
    // 24 "*a" pieces against 200 a's: a backtracking matcher would try a huge number of splits
    // before answering.
    for (int i = 0; i < 24; ++i) manyStars += "*a";
    const std::string run200(200, 'a');
    EXPECT_EQ(wildcard_match((manyStars + "*b").c_str(), run200.c_str(), 1), 0);
    EXPECT_EQ(wildcard_match((manyStars + "*").c_str(), run200.c_str(), 1), 1);
    // The final ? takes the 'x', leaving "b" to end the match.
    EXPECT_EQ(wildcard_match((manyStars + "?b").c_str(), (run200 + "xb").c_str(), 1), 1);
    // With flag 0, case still does not matter for a plain equal string, but a pattern with ? is
    // then compared with case.
    EXPECT_EQ(wildcard_match("ABC", "abc", 0), 1) << "equal ignoring case matches whatever the flag";
    EXPECT_EQ(wildcard_match("A?C", "abc", 0), 0);
}

// Splits a listing into names, one per newline. A set ignores order and folds duplicates; text
// left without a final newline fails the test.
std::set<std::string> lines(std::string const& text) {
    std::set<std::string> out;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        EXPECT_NE(end, std::string::npos) << "every name ends in a newline";
        if (end == std::string::npos) break;
        out.insert(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

// Collects the text of each element of a list result; a result that is not a list fails and yields
// an empty set.
std::set<std::string> elements(Variant const& list) {
    std::set<std::string> out;
    ListVar* l = list.list();
    EXPECT_NE(l, nullptr);
    if (l == nullptr) return out;
    for (int i = 0; i < l->count; ++i) out.insert((*l)(static_cast<unsigned>(i)).text);
    return out;
}

// Runs each test inside its own temporary directory, going back afterwards.
class InTempDir : public ::testing::Test {
protected:
    // Temporary directory that holds the test's files and becomes the working directory.
    testsupport::TempDir dir;
    // Working directory before the test, restored in TearDown.
    std::string saved;

    // getcwd with a null buffer allocates the string, hence the free. The chdir makes the relative
    // names in each test land in the temporary directory.
    void SetUp() override {
        char* cwd = ::getcwd(nullptr, 0);
        saved = cwd;
        std::free(cwd);
        ASSERT_EQ(::chdir(dir.path().c_str()), 0);
    }
    void TearDown() override { (void)::chdir(saved.c_str()); }
};

// Selector 1 lists names one per line. With no pattern every entry except the hidden one appears,
// and "sub" is listed without its contents. "*.zs" also picks up "b.ZS", so case is ignored with
// selector 1 and with selector 2. A directory path ending in "/" lists what it holds, and an
// absolute path with a pattern works too.
TEST_F(InTempDir, ListsByPattern) {
    dir.write("a.zs", "");
    dir.write("b.ZS", "");
    dir.write("notes.txt", "");
    dir.write(".hidden.zs", "");
    dir.write("sub/inner.zs", "");
    EXPECT_EQ(lines(textOf(call(bi_List, {}, 1))), (std::set<std::string>{"a.zs", "b.ZS", "notes.txt", "sub"}));
    EXPECT_EQ(lines(textOf(call(bi_List, {Variant("*.zs")}, 1))), (std::set<std::string>{"a.zs", "b.ZS"}));
    EXPECT_EQ(lines(textOf(call(bi_List, {Variant("*.ZS")}, 2))), (std::set<std::string>{"a.zs", "b.ZS"}));
    EXPECT_EQ(lines(textOf(call(bi_List, {Variant("sub/")}, 1))), (std::set<std::string>{"inner.zs"}));
    EXPECT_EQ(lines(textOf(call(bi_List, {Variant((dir.path() + "/sub/*.zs").c_str())}, 1))),
              (std::set<std::string>{"inner.zs"}));
    // No match gives empty text, while a missing directory gives "No files\n".
    EXPECT_EQ(textOf(call(bi_List, {Variant("*.none")}, 1)), "");
    EXPECT_EQ(textOf(call(bi_List, {Variant("nodir/*")}, 1)), "No files\n");
    EXPECT_EQ(errorOf([] { call(bi_List, {Variant(ListVar())}, 1); }), "Not a data variable");

    // In a current directory that was removed, a relative pattern must not list the root instead.
    ASSERT_EQ(::chdir("sub"), 0);
    ASSERT_EQ(::unlink("inner.zs"), 0);
    ASSERT_EQ(::rmdir((dir.path() + "/sub").c_str()), 0);
    // The working directory no longer exists, so "*" must yield nothing.
    EXPECT_EQ(textOf(call(bi_List, {Variant("*")}, 1)), "");
}

// A final ".." with no slash lists the directory's own name as its parent sees it; with a trailing
// slash its contents are listed. "/.." lists the same as "/".
TEST_F(InTempDir, ListsThroughDotDot) {
    dir.write("a.zs", "");
    dir.write("sub/inner.zs", "");
    const std::string own = std::filesystem::path(dir.path()).filename().string();
    const std::set<std::string> here{"a.zs", "sub"};
    EXPECT_EQ(lines(textOf(call(bi_List, {Variant("sub/..")}, 1))), std::set<std::string>{own});
    EXPECT_EQ(lines(textOf(call(bi_List, {Variant("sub/../")}, 1))), here);
    EXPECT_EQ(lines(textOf(call(bi_List, {Variant("/..")}, 1))), lines(textOf(call(bi_List, {Variant("/")}, 1))));
    ASSERT_EQ(::chdir("sub"), 0);
    EXPECT_EQ(lines(textOf(call(bi_List, {Variant("..")}, 1))), std::set<std::string>{own});
    EXPECT_EQ(lines(textOf(call(bi_List, {Variant("../")}, 1))), here);
    EXPECT_EQ(lines(textOf(call(bi_List, {Variant("../*.zs")}, 1))), std::set<std::string>{"a.zs"});
    EXPECT_EQ(lines(textOf(call(bi_List, {Variant(".")}, 1))), std::set<std::string>{"inner.zs"});
}

// ";", a space and ":" each separate patterns. A second argument names the directory to search,
// and a missing directory gives an empty list rather than an error.
TEST_F(InTempDir, GlobSeparatorsAndDirectory) {
    dir.write("a.zs", "");
    dir.write("b.txt", "");
    dir.write("c.dat", "");
    dir.write("sub/d.zs", "");
    const std::set<std::string> both{"a.zs", "b.txt"};
    EXPECT_EQ(elements(call(bi_glob, {Variant("*.zs;*.txt")})), both);
    EXPECT_EQ(elements(call(bi_glob, {Variant("*.zs *.txt")})), both);
    EXPECT_EQ(elements(call(bi_glob, {Variant("*.zs:*.txt")})), both);
    EXPECT_EQ(elements(call(bi_glob, {Variant("*.zs"), Variant("sub")})), (std::set<std::string>{"d.zs"}));
    EXPECT_EQ(call(bi_glob, {Variant("*"), Variant("nodir")}).list()->count, 0);
    // "a.zs" matches both "a*" and "*.zs", so two elements for one file.
    EXPECT_EQ(call(bi_glob, {Variant("a*;*.zs")}).list()->count, 2) << "a name matching two pieces comes twice";
    EXPECT_EQ(errorOf([] { call(bi_glob, {Variant("*"), Variant(ListVar())}); }), "Not a data variable");
}

// Selector 0 returns eleven fields in struct stat order: index 2 holds the mode, 7 the size and 9
// the modification time.
TEST_F(InTempDir, StatAnswers) {
    dir.write("f", "12345");
    ::mkdir("d", 0755);
    Variant st = call(bi_stat, {Variant("f")}, 0);
    ListVar* list = st.list();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count, 11);
    EXPECT_EQ((*list)(7).toInt64(), 5) << "the size is the eighth field";
    EXPECT_EQ((*list)(2).toInt64() & S_IFMT, S_IFREG);
    EXPECT_GT((*list)(9).toInt64(), 1000000000) << "modification time in seconds since 1970";

    struct Row {
        const char* path;
        long long exists, isfile, isdir, size;
    };
    // Selectors 1 to 4 answer exists, is a regular file, is a directory and size. A directory's
    // size depends on the file system, so -1 marks it as not checked. /dev/null exists but is
    // neither a file nor a directory.
    const Row rows[] = {{"f", 1, 1, 0, 5}, {"d", 1, 0, 1, -1}, {"missing", 0, 0, 0, 0}, {"/dev/null", 1, 0, 0, 0}};
    for (Row const& r : rows) {
        EXPECT_EQ(intOf(call(bi_stat, {Variant(r.path)}, 1)), r.exists) << r.path;
        EXPECT_EQ(intOf(call(bi_stat, {Variant(r.path)}, 2)), r.isfile) << r.path;
        EXPECT_EQ(intOf(call(bi_stat, {Variant(r.path)}, 3)), r.isdir) << r.path;
        if (r.size >= 0) {
            EXPECT_EQ(intOf(call(bi_stat, {Variant(r.path)}, 4)), r.size) << r.path;
        }
    }
    // For a missing path selector 0 gives a non-list result.
    EXPECT_EQ(call(bi_stat, {Variant("missing")}, 0).list(), nullptr) << "no status list for a missing path";
}

// Selector 1 gives the working directory with a trailing "/", selector 2 makes a directory and
// selector 3 removes one, each answering "0" or "-1" as text. cd returns the directory it ends in:
// a failed cd stays put, and cd with no argument reports without moving.
TEST_F(InTempDir, CurrentDirectoryAndDirectories) {
    std::string here = textOf(call(bi_doDir, {}, 1));
    EXPECT_EQ(here.back(), '/');
    EXPECT_EQ(textOf(call(bi_doDir, {Variant("new")}, 2)), "0");
    EXPECT_EQ(textOf(call(bi_doDir, {Variant("new")}, 2)), "-1") << "mkdir of an existing directory";
    EXPECT_EQ(textOf(call(bi_cd, {Variant("new")})), here + "new/");
    EXPECT_EQ(textOf(call(bi_cd, {Variant("does-not-exist")})), here + "new/");
    EXPECT_EQ(textOf(call(bi_cd, {Variant("..")})), here);
    EXPECT_EQ(textOf(call(bi_cd, {})), here);
    EXPECT_EQ(textOf(call(bi_doDir, {Variant("new")}, 3)), "0");
    EXPECT_EQ(textOf(call(bi_doDir, {Variant("new")}, 3)), "-1");
    EXPECT_EQ(errorOf([] { call(bi_doDir, {Variant(ListVar())}, 2); }), "Not a data variable");

    // preppath turns backslashes into "/" and ensures a trailing "/"; an empty path becomes "/".
    DataVar path("a\\b");
    preppath(path);
    EXPECT_EQ(std::string(path.text), "a/b/");
    DataVar empty("");
    preppath(empty);
    EXPECT_EQ(std::string(empty.text), "/");
}

// rename returns 0 even when it refuses because "two" exists; both files are unchanged. unlink
// also returns 0 for a file that is already gone.
TEST_F(InTempDir, RenameNeverReplacesAndUnlinkDeletes) {
    dir.write("one", "1");
    dir.write("two", "2");
    EXPECT_EQ(intOf(call(bi_rename, {Variant("one"), Variant("two")})), 0);
    EXPECT_EQ(dir.read("one"), "1");
    EXPECT_EQ(dir.read("two"), "2");
    call(bi_rename, {Variant("one"), Variant("three")});
    EXPECT_EQ(dir.read("three"), "1");
    EXPECT_EQ(::access("one", F_OK), -1);
    EXPECT_EQ(intOf(call(bi_unlink, {Variant("three")})), 0);
    EXPECT_EQ(::access("three", F_OK), -1);
    EXPECT_EQ(intOf(call(bi_unlink, {Variant("three")})), 0) << "a missing file is not reported";
}

}  // namespace
