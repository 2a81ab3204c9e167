// Saves by an ordinary user over files that the plain open would refuse or could only write in place: each ends as
// that open would, never replacing what it would have refused, nor splitting a hard link or taking a file over.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/program.h"
#include "support/temp_dir.h"

using testsupport::ProgramOptions;
using testsupport::runProgram;

namespace {

namespace fs = std::filesystem;

constexpr int kNobody = 65534;

// A save built-in called on NAME, with what the console prints when the file cannot be opened (REASON: the
// system's text) and when the save succeeds.
struct Save {
    std::string call;
    std::string refused;
    std::string saved;
};

const std::vector<Save> kSaves = {
    {"saverd(\"NAME\", 16)", "Unable to open File: NAME\n1\n", "0\n"},
    {"savewt(\"NAME\", 16)", "Unable to open File: NAME\n1\n", "0\n"},
    {"hexsaverd(\"NAME\", 16)", "Unable to open File: NAME\n0\n", "0\n"},
    {"hexsavewt(\"NAME\", 16)", "Unable to open File: NAME\n0\n", "0\n"},
    {"savecmds(\"NAME\")", "Could not write NAME: REASON\n1\n", "0\n"},
    {"saveerrors(\"NAME\")", "Cannot open filename\n1\n", "0\n"},
    {"savehistory(\"NAME\")", "\a0\n", "1\n"},
    {"putfile(\"NAME\", \"new\")", "\nVariable error: cannot open file for writing\n0\n", "0\n"},
};

std::string replaced(std::string text, const std::string& mark, const std::string& by) {
    for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + by.size()))
        text.replace(at, mark.size(), by);
    return text;
}

struct Stat {
    bool exists = false;
    struct stat info {};
};

Stat lstatOf(const std::string& path) {
    Stat result;
    result.exists = ::lstat(path.c_str(), &result.info) == 0;
    return result;
}

}  // namespace

// Run as an ordinary user: the suites may run as root, whom no mode holds back, so a root test drops to nobody for
// the run and makes the files of another user (root's) beside the user's own.
TEST(SaveCorners, EachSaveEndsAsThePlainOpenWouldEnd) {
    testsupport::TempDir dir;
    const bool root = ::geteuid() == 0;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    const std::string home = dir.file("home");
    ASSERT_TRUE(fs::create_directory(home));
    auto own = [&](const std::string& path) {
        if (root) ASSERT_EQ(::lchown(path.c_str(), kNobody, kNobody), 0) << path;
    };
    own(home);
    auto made = [&](const std::string& name, mode_t mode) {
        const std::string path = dir.write("home/" + name, "old\n");
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
        own(path);
    };
    made("readonly", 0444);
    fs::create_symlink("loop.b", home + "/loop");
    fs::create_symlink("loop", home + "/loop.b");
    fs::create_symlink("missing/file", home + "/dangling");
    made("linked", 0644);
    fs::create_hard_link(home + "/linked", home + "/linked.too");
    if (root) {
        // Root's files that the user may write: one in the user's directory, one in a sticky directory of root's.
        dir.write("home/theirs", "old\n");
        ASSERT_EQ(::chmod((home + "/theirs").c_str(), 0666), 0);
        ASSERT_TRUE(fs::create_directory(home + "/sticky"));
        ASSERT_EQ(::chmod((home + "/sticky").c_str(), 01777), 0);
        dir.write("home/sticky/theirs", "old\n");
        ASSERT_EQ(::chmod((home + "/sticky/theirs").c_str(), 0666), 0);
    }

    struct Row {
        std::string name;
        std::string reason;  // why the open refuses it; empty: the saves write it in place
    };
    std::vector<Row> rows = {
        {"readonly", "Permission denied"},
        {"loop", "Too many levels of symbolic links"},
        {"dangling", "No such file or directory"},
        {"linked", ""},
    };
    if (root) rows.insert(rows.end(), {{"theirs", ""}, {"sticky/theirs", ""}});
    std::string input, expected;
    for (const Row& row : rows) {
        for (const Save& save : kSaves) {
            const std::string call = replaced(save.call, "NAME", row.name);
            input += call + "\n";
            const std::string answer = row.reason.empty() ? save.saved : save.refused;
            expected += " ? " + call + "\n" + replaced(replaced(answer, "NAME", row.name), "REASON", row.reason);
        }
    }
    ProgramOptions options;
    options.input = input;
    options.workDir = home;
    options.env = {{"HOME", home}};
    if (root) options.userId = kNobody;
    const auto run = runProgram({"-c", "-q"}, options);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, expected + " ?  Quitting...\n");

    // What the open refuses is as it was: the file, its mode, the links and the missing directory.
    EXPECT_EQ(dir.read("home/readonly"), "old\n");
    EXPECT_EQ(lstatOf(home + "/readonly").info.st_mode & 07777, 0444u);
    EXPECT_TRUE(fs::is_symlink(home + "/loop"));
    EXPECT_TRUE(fs::is_symlink(home + "/loop.b"));
    EXPECT_TRUE(fs::is_symlink(home + "/dangling"));
    EXPECT_FALSE(lstatOf(home + "/missing").exists);
    // Written in place: both names of the linked file hold the last save, and root's files stay root's.
    EXPECT_EQ(dir.read("home/linked"), "new");
    EXPECT_EQ(dir.read("home/linked.too"), "new");
    EXPECT_EQ(lstatOf(home + "/linked").info.st_nlink, 2u);
    // No new file was left behind.
    std::vector<std::string> left;
    for (const auto& entry : fs::recursive_directory_iterator(home))
        if (entry.path().filename().string().rfind(".", 0) == 0) left.push_back(entry.path().string());
    EXPECT_TRUE(left.empty()) << left.front();
    if (!root) GTEST_SKIP() << "not root: no file of another user to save over";
    for (const char* name : {"home/theirs", "home/sticky/theirs"}) {
        EXPECT_EQ(dir.read(name), "new") << name;
        const Stat now = lstatOf(dir.file(name));
        EXPECT_EQ(now.info.st_uid, 0u) << name;
        EXPECT_EQ(now.info.st_mode & 07777, 0666u) << name;
    }
}
