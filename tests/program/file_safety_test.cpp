// Saves and loads as a test engineer meets them on real file systems: a full disk, names that cannot be written,
// and FIFOs that no program writes to.
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "support/program.h"
#include "support/small_disk.h"
#include "support/temp_dir.h"

using testsupport::ProgramOptions;
using testsupport::runProgram;

namespace {

// The transcript of a console session that types each line.
std::string transcript(const std::vector<std::pair<std::string, std::string>>& lines) {
    std::string text;
    for (const auto& [line, answer] : lines) text += " ? " + line + "\n" + answer;
    return text + " ?  Quitting...\n";
}

std::string inputOf(const std::vector<std::pair<std::string, std::string>>& lines) {
    std::string text;
    for (const auto& line : lines) text += line.first + "\n";
    return text;
}

}  // namespace

// Every save on a full disk reports its failure and leaves the file that was there whole; a name that cannot be
// opened gets each save's own report.
TEST(FileSafety, SavesOnAFullDiskFailAndKeepTheOldFiles) {
    testsupport::SmallDisk disk;
    if (!disk.mounted()) GTEST_SKIP() << disk.why();
    testsupport::TempDir dir;
    dir.write("cmds", "x1 : 0, 0, 0, 0, 0, 0 : n 0 // kept\n");
    const char* names[] = {"a", "b", "c", "d", "e", "f", "g"};
    for (const char* name : names) disk.write(name, "old\n");
    disk.fill();
    const std::string nospace = ": No space left on device\n";
    const std::vector<std::pair<std::string, std::string>> lines = {
        {"read(999999999, 1)", "3b9ac9ff info bytes\n  05/21/00  LOGICAL BLOCK ADDRESS OUT OF RANGE\n2\n"},
        {"loadcmds(\"" + dir.file("cmds") + "\")", "0\n"},
        {"saverd(\"@/a\", 65536)", "Could not write @/a" + nospace + "1\n"},
        {"savewt(\"@/b\", 65536)", "Could not write @/b" + nospace + "1\n"},
        {"hexsaverd(\"@/c\", 4096)", "Could not write @/c" + nospace + "1\n"},
        {"hexsavewt(\"@/d\", 4096, 0, 1)", "Could not write @/d" + nospace + "1\n"},
        {"savecmds(\"@/e\")", "Could not write @/e" + nospace + "1\n"},
        {"saveerrors(\"@/f\")", "Could not write @/f" + nospace + "1\n"},
        {"savehistory(\"@/g\")", "\aCould not write @/g" + nospace + "0\n"},
        {"saverd(\"/no/such/x\", 1)", "Unable to open File: /no/such/x\n1\n"},
        {"hexsaverd(\"/no/such/x\", 1)", "Unable to open File: /no/such/x\n0\n"},
        {"savecmds(\"/no/such/x\")", "Could not write /no/such/x: No such file or directory\n1\n"},
        {"saveerrors(\"/no/such/x\")", "Cannot open filename\n1\n"},
        {"savehistory(\"/no/such/x\")", "\a0\n"},
    };
    // @/ stands for the disk's folder.
    std::string input = inputOf(lines);
    std::string expected = transcript(lines);
    for (std::string* text : {&input, &expected})
        for (std::size_t at = text->find("@/"); at != std::string::npos; at = text->find("@/", at))
            text->replace(at, 2, disk.path() + "/");
    ProgramOptions options;
    options.input = input;
    const auto run = runProgram({"-c", "-q"}, options);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, expected);
    // The append (to d) wrote in place what fitted after the old bytes.
    for (const char* name : names)
        EXPECT_EQ(*name == 'd' ? disk.read(name).substr(0, 4) : disk.read(name), "old\n") << name;
}

namespace {

// Each whole-file load of `name` in `dir`, and what it gives for a file it cannot open.
void expectLoadsFailAsUnopenable(const testsupport::TempDir& dir, const std::string& name) {
    const std::vector<std::pair<std::string, std::string>> lines = {
        {"loadrd(\"" + name + "\")", "0\n"},
        {"hexloadrd(\"" + name + "\")", "Incorrect File Name or Directory Path: " + name + "\n0\n"},
        {"getfile(\"" + name + "\")", "\nVariable error: file not found\n0\n"},
        {"loadhistory(\"" + name + "\")", "\aCannot open " + name + " \n0\n"},
        {"loadcmds(\"" + name + "\")", " Program Interface error - File not found: " + name + "\n0\n"},
    };
    ProgramOptions options;
    options.input = inputOf(lines);
    options.workDir = dir.path();
    options.timeoutSeconds = 30;
    const auto run = runProgram({"-c", "-q"}, options);
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.out, transcript(lines));
}

}  // namespace

// A directory opens for reading on Linux and then fails every read: no load takes it for an empty file (a
// history or command list of nothing, reported as loaded).
TEST(FileSafety, LoadsOfADirectoryFailAsForAFileTheyCannotOpen) {
    testsupport::TempDir dir;
    ASSERT_EQ(::mkdir(dir.file("sub").c_str(), 0700), 0);
    expectLoadsFailAsUnopenable(dir, "sub");
}

// A FIFO that no program writes to is not waited for: each whole-file load fails as for a file it cannot open.
// One that a program writes to is read to its end.
TEST(FileSafety, LoadsOfAFifoWithoutAWriterFailAtOnce) {
    testsupport::TempDir dir;
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    expectLoadsFailAsUnopenable(dir, "fifo");
    ProgramOptions options;
    options.workDir = dir.path();
    options.timeoutSeconds = 30;

    // A writer that waits for the reader and then sends two bytes.
    const pid_t writer = ::fork();
    if (writer == 0) {
        const int fd = ::open(fifo.c_str(), O_WRONLY);
        ::_exit(fd >= 0 && ::write(fd, "41 42", 5) == 5 ? 0 : 1);
    }
    options.input = "hexloadrd(\"fifo\"); getrd(0, 2)\n";
    const auto run = runProgram({"-c", "-q"}, options);
    ::kill(writer, SIGKILL);
    ::waitpid(writer, nullptr, 0);
    EXPECT_EQ(run.out, " ? hexloadrd(\"fifo\"); getrd(0, 2)\nAB\n ?  Quitting...\n");
}
