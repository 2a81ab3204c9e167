// Saves of users' files: a failed save leaves the old file whole, and links, modes and special files are kept.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "support/small_disk.h"
#include "support/temp_dir.h"
#include "values/file_save.h"

namespace {

namespace fs = std::filesystem;

std::set<std::string> namesIn(const std::string& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
    return names;
}

mode_t modeOf(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

TEST(FileSave, AFailedSaveOnAFullDiskKeepsTheOldFileWhole) {
    testsupport::SmallDisk disk;
    if (!disk.mounted()) GTEST_SKIP() << disk.why();
    const std::string keep = disk.file("keep");
    ASSERT_TRUE(saveFile(keep, "old bytes"));
    disk.fill();
    const std::string big(200000, 'n');
    for (const bool append : {false, true}) {
        std::string reason;
        EXPECT_FALSE(saveFile(keep, big, &reason, append)) << append;
        EXPECT_EQ(reason, "No space left on device") << append;
    }
    // The failed replacement left the old bytes and no new file; the failed append added at most what fitted.
    std::ifstream in(keep, std::ios::binary);
    const std::string now(std::istreambuf_iterator<char>(in), {});
    EXPECT_EQ(now.substr(0, 9), "old bytes");
    EXPECT_EQ(namesIn(disk.path()), (std::set<std::string>{".filler", "keep"}));
    // A save that is never committed removes its new file and leaves the old one.
    fs::remove(disk.file(".filler"));
    ASSERT_TRUE(saveFile(keep, "old bytes"));
    {
        FileSave abandoned(keep);
        ASSERT_TRUE(abandoned);
        std::fputs("never", abandoned.file());
    }
    std::ifstream again(keep, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(again), {}), "old bytes");
    EXPECT_EQ(namesIn(disk.path()), (std::set<std::string>{"keep"}));
}

TEST(FileSave, ReplacesThroughLinksAndKeepsTheModeBits) {
    testsupport::TempDir dir;
    const std::string target = dir.write("target", "old");
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    fs::create_symlink("target", dir.file("link"));
    ASSERT_TRUE(saveFile(dir.file("link"), "new"));
    EXPECT_TRUE(fs::is_symlink(dir.file("link")));
    EXPECT_EQ(dir.read("target"), "new");
    EXPECT_EQ(modeOf(target), 0640u);
    // A link to a name not there yet creates the file it names, with the default mode.
    fs::create_symlink("made", dir.file("dangling"));
    const mode_t mask = ::umask(022);
    ::umask(mask);
    ASSERT_TRUE(saveFile(dir.file("dangling"), "fresh"));
    EXPECT_EQ(dir.read("made"), "fresh");
    EXPECT_EQ(modeOf(dir.file("made")), 0666u & ~mask);
    ASSERT_TRUE(saveFile(dir.file("made"), "+more", nullptr, true));
    EXPECT_EQ(dir.read("made"), "fresh+more");
    EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"dangling", "link", "made", "target"}));
    // A name that cannot be created says why.
    std::string reason;
    EXPECT_FALSE(saveFile(dir.file("no/such/dir"), "x", &reason));
    EXPECT_EQ(reason, "No such file or directory");
}

TEST(FileSave, AFifoIsWrittenInPlace) {
    testsupport::TempDir dir;
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    ASSERT_TRUE(saveFile(fifo, "through"));
    char got[16] = {};
    EXPECT_EQ(::read(reader, got, sizeof got), 7);
    EXPECT_STREQ(got, "through");
    ::close(reader);
    struct stat info {};
    ASSERT_EQ(::lstat(fifo.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

// A directory that takes no new file: its file is rewritten in place. Root is not held back by a directory's
// mode, so the save then runs as another user.
TEST(FileSave, AFileInADirectoryThatTakesNoNewFileIsWrittenInPlace) {
    testsupport::TempDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    const std::string sub = dir.path() + "/closed";
    fs::create_directory(sub);
    const std::string file = sub + "/f";
    ASSERT_TRUE(saveFile(file, "old"));
    ASSERT_EQ(::chmod(file.c_str(), 0666), 0);
    ASSERT_EQ(::chmod(sub.c_str(), 0555), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(77);
        if (::creat((sub + "/probe").c_str(), 0600) >= 0) ::_exit(78);  // the directory still takes files
        ::_exit(saveFile(file, "new") ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::chmod(sub.c_str(), 0755);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77 || WEXITSTATUS(status) == 78) GTEST_SKIP() << "no user the directory refuses";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::ifstream in(file, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "new");
}

// A name that the rename cannot replace (here a file mounted over it: EBUSY) is written in place once the new
// file is whole, and the new file goes.
TEST(FileSave, ANameTheRenameRefusesIsWrittenInPlace) {
    testsupport::SmallDisk disk;
    if (!disk.mounted()) GTEST_SKIP() << disk.why();
    const std::string target = disk.write("target", "old");
    const std::string over = disk.write("over", "old");
    if (::mount(over.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) != 0) GTEST_SKIP() << "no bind mount";
    std::string reason;
    const bool saved = saveFile(target, "new", &reason);
    const std::set<std::string> names = namesIn(disk.path());
    const std::string now = disk.read("target");
    ::umount2(target.c_str(), MNT_DETACH);
    EXPECT_TRUE(saved) << reason;
    EXPECT_EQ(now, "new");
    EXPECT_EQ(disk.read("over"), "new");
    EXPECT_EQ(names, (std::set<std::string>{"over", "target"}));
}

}  // namespace
