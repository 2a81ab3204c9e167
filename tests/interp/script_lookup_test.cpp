// The script-file look-up: a name as a path, with the extension, then in the directories of a path list.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "interp_fixture.h"
#include "support/temp_dir.h"

namespace interptest {
namespace {

class ScriptLookupTest : public InterpTest {
protected:
    ScriptLookupTest() {
        zarn.ext = ".zs";
        dir.write("top.zs", "x");
        EXPECT_EQ(std::system(("mkdir -p " + dir.file("a") + " " + dir.file("b/same.zs")).c_str()), 0);
        dir.write("a/one.zs", "x");
        dir.write("a/two", "x");
        dir.write("b/one.zs", "x");
        dir.write("b/same", "x");
    }
    // The path found, or "-" when the look-up fails.
    std::string find(const std::string& list, const std::string& name) {
        DataVar found("unchanged");
        const bool hit = zarn.FindFirstScript(DataVar(list.c_str()), found, DataVar(name.c_str()));
        const std::string path = found.text ? found.text : "";
        return hit ? path : "-" + (path == name ? std::string() : " found=" + path);
    }
    testsupport::TempDir dir;
};

TEST_F(ScriptLookupTest, TriesTheNameThenEachDirectoryInOrder) {
    const std::string a = dir.file("a");
    const std::string b = dir.file("b");
    EXPECT_EQ(find(a + ":" + b, "one"), a + "/one.zs");
    EXPECT_EQ(find(b + ":" + a, "one"), b + "/one.zs");
    EXPECT_EQ(find(b + "/:" + a + ":", "two"), a + "/two");  // a trailing separator ends the list
    EXPECT_EQ(find(a + "::" + b, "same"), b + "/same");        // an empty element names no directory
    EXPECT_EQ(find("", "one"), "-");
    EXPECT_EQ(find(a, "One"), "-");                            // case-sensitive, no guessing
    EXPECT_EQ(find(a, "three"), "-");
}

TEST_F(ScriptLookupTest, PassesOverDirectoriesOfTheSameName) {
    // b/same.zs is a directory: the name + extension in b is no hit, the plain name is
    EXPECT_EQ(find(dir.file("b"), "same"), dir.file("b") + "/same");
    EXPECT_EQ(find(dir.file("a"), "../b/same.zs"), "-");
}

TEST_F(ScriptLookupTest, LooksPathsUpOnlyAsTheyStand) {
    const std::string top = dir.file("top");
    EXPECT_EQ(find("", top), top + ".zs");
    EXPECT_EQ(find("", top + ".zs"), top + ".zs");
    EXPECT_EQ(find(dir.path(), "/top"), "-");  // a leading '/' is never tried in the directories
    EXPECT_EQ(find(dir.path(), "c:top"), "-");  // nor a name holding ':'
    EXPECT_EQ(find(dir.path(), "top"), dir.path() + "/top.zs");
}

TEST_F(ScriptLookupTest, LeavesTheFoundPathAloneForAnEmptyName) {
    DataVar found("unchanged");
    EXPECT_FALSE(zarn.FindFirstScript(DataVar(dir.path().c_str()), found, DataVar("")));
    EXPECT_STREQ(found.text, "unchanged");
}

TEST_F(ScriptLookupTest, SplitsDriveLetterListsAtSemicolonsAndJoinsWithBackslashes) {
    // Such lists name no directory here, but they must not be split at the drive letter's colon
    EXPECT_EQ(find("c:\\s;d:\\t", "one"), "-");
    dir.write("x\\one.zs", "x");  // a file whose name holds a backslash stands in for "x\one.zs"
    EXPECT_EQ(find(dir.path() + "/x\\", "one"), dir.path() + "/x\\one.zs");
}

}  // namespace
}  // namespace interptest
