// Writes that do not reach their file, seen from outside the program: a full disk, /dev/full and FIFOs whose reader
// has gone, for the script file handles (those left open when the program ends too) and the command log; and
// standard output losing its reader.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "support/program.h"
#include "support/small_disk.h"
#include "support/temp_dir.h"

using testsupport::ProgramOptions;
using testsupport::runProgram;

namespace {

using Lines = std::vector<std::pair<std::string, std::string>>;

// The transcript of a console session that types each line.
std::string transcript(const Lines& lines) {
    std::string text;
    for (const auto& [line, answer] : lines) text += " ? " + line + "\n" + answer;
    return text + " ?  Quitting...\n";
}

std::string inputOf(const Lines& lines) {
    std::string text;
    for (const auto& line : lines) text += line.first + "\n";
    return text;
}

// Replaces each "@/" of the text with the folder's path and a slash.
std::string placed(std::string text, const std::string& folder) {
    for (std::size_t at = text.find("@/"); at != std::string::npos; at = text.find("@/", at))
        text.replace(at, 2, folder + "/");
    return text;
}

// Runs the lines at the console prompt in the folder ("@/" in them stands for `folder`) and checks the transcript;
// returns what went to standard error.
std::string expectSession(const Lines& lines, const std::string& workDir, const std::string& folder) {
    ProgramOptions options;
    options.input = placed(inputOf(lines), folder);
    options.workDir = workDir;
    options.timeoutSeconds = 60;
    const auto run = runProgram({"-c", "-q"}, options);
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, placed(transcript(lines), folder));
    return run.err;
}

const std::string kNoSpace = "No space left on device";

// A line whose handle built-in raised: the interpreter's report, then the line's result.
std::string raised(const std::string& message) { return "\nVariable error: " + message + "\n0\n"; }

}  // namespace

// Every handle write that the file system refuses raises, naming the file and the reason, whether the bytes were
// refused at once, when the stream flushed earlier bytes, or when fclose flushed them; fclose closes the handle
// all the same. A seek that fails on a file raises too, so no later write lands where the script did not seek.
TEST(LostWrites, HandleWritesOnAFullDiskAndDevFullRaise) {
    testsupport::SmallDisk disk;
    if (!disk.mounted()) GTEST_SKIP() << disk.why();
    disk.fill();
    const std::string big = "var s = \"0123456789abcdef\"; while (length(s) < 100000) s = s + s; length(s)";
    const Lines lines = {
        {big, "131072\n"},
        {"var h = fopen(\"@/keep.bin\", \"wb\")", "0\n"},
        {"fwrite(h, \"abc\")", "0\n"},
        {"fclose(h)", raised("fclose: could not write @/keep.bin: " + kNoSpace)},
        {"fOK(h)", "0\n"},
        {"h = fopen(\"@/keep.bin\", \"wb\")", "1\n"},
        {"fwrite(h, s)", raised("fwrite: could not write @/keep.bin: " + kNoSpace)},
        {"fprint(h, 1, 2.5, s)", raised("fprint: could not write @/keep.bin: " + kNoSpace)},
        {"fseek(h, -4)", raised("fseek: could not seek in @/keep.bin: Invalid argument")},
        {"fseek(h, 0, SEEK_END)", "0\n"},
        {"fclose(h)", "0\n"},
        {"h = fopen(\"/dev/full\", \"wb\")", "2\n"},
        {"fprint(h, 7)", "0\n"},
        {"fwrite(h, s)", raised("fwrite: could not write /dev/full: " + kNoSpace)},
        {"fprint(h, 7)", "0\n"},
        {"fclose(h)", raised("fclose: could not write /dev/full: " + kNoSpace)},
        {"fclose(h)", "0\n"},
    };
    expectSession(lines, disk.path(), disk.path());
    EXPECT_EQ(disk.read("keep.bin"), "");
}

// The command log on a full disk: the CDB line that no longer fits is said once, where the cause lines go, and the
// log is closed without its end marker; the commands go on. The next logging(1) opens the file afresh.
TEST(LostWrites, TheCommandLogOnAFullDiskSaysSoOnceAndGoesOff) {
    testsupport::SmallDisk disk;
    if (!disk.mounted()) GTEST_SKIP() << disk.why();
    // The log's file keeps the page that the start marker and the first lines then take; nothing more fits.
    disk.write("cmd.log", "x");
    disk.fill();
    const std::string start = " *** Start Log *** \n";
    const std::string end = " *** End Log *** \n";
    // The log's first page, cut where it is full, without the end marker.
    const std::string kept =
        "var kept = getfile(\"@/cmd.log\"); "
        "println(length(kept), \" \", index(kept, \"End Log\"), \" \", substr(kept, 0, 20))";
    const Lines lines = {
        {"logfile(\"@/cmd.log\"); logging(1)", "0\n"},
        {"var i = 0; var failed = 0; while (i < 2000) { failed = failed + (tur() != 0); i = i + 1; } failed", "0\n"},
        {"logging(0)", "0\n"},
        {kept, "4096 -1 " + start + "\n\n"},
        {"logging(1); tur(); logging(0)", "0\n"},
    };
    EXPECT_EQ(expectSession(lines, disk.path(), disk.path()),
              "Could not write command log " + disk.file("cmd.log") + ": " + kNoSpace + "\n");
    EXPECT_EQ(disk.read("cmd.log"), start + "00 00 00 00 00 00 \n" + end);
}

namespace {

// A process that opens each FIFO for reading in turn, and closes it again at once (after reading the first line the
// program writes, when the round asks for it); then it writes a line to the FIFO "sync", so the program knows that
// its reader has gone.
pid_t startVanishingReader(const testsupport::TempDir& dir, const std::vector<std::pair<std::string, bool>>& rounds) {
    const pid_t reader = ::fork();
    if (reader != 0) return reader;
    for (const auto& [name, readLine] : rounds) {
        const int fd = ::open(dir.file(name).c_str(), O_RDONLY);
        if (fd < 0) ::_exit(1);
        for (char c = 0; readLine && ::read(fd, &c, 1) == 1 && c != '\n';) {}
        ::close(fd);
        const int done = ::open(dir.file("sync").c_str(), O_WRONLY);
        if (done < 0 || ::write(done, "gone\n", 5) != 5) ::_exit(1);
        ::close(done);
    }
    ::_exit(0);
}

}  // namespace

// A write to a FIFO whose reader has gone is a lost write, not the end of the program: the handle built-ins raise
// with the system's reason, the command log says so once and is off, and a save ends with its own report.
TEST(LostWrites, AFifoWhoseReaderWentIsALostWrite) {
    testsupport::TempDir dir;
    for (const char* name : {"a", "b", "c", "sync"}) ASSERT_EQ(::mkfifo(dir.file(name).c_str(), 0600), 0);
    const pid_t reader = startVanishingReader(dir, {{"a", false}, {"b", false}, {"c", true}});
    const std::string waitForTheReader = "var g = fopen(\"sync\", \"rb\"); getline(g); fclose(g)";
    const std::string big = "var s = \"0123456789abcdef\"; while (length(s) < 100000) s = s + s; length(s)";
    const Lines lines = {
        {big, "131072\n"},
        {"var h = fopen(\"a\", \"wb\")", "0\n"},
        {waitForTheReader, "0\n"},
        {"fwrite(h, \"abc\")", "0\n"},
        {"fclose(h)", raised("fclose: could not write a: Broken pipe")},
        {"h = fopen(\"b\", \"wb\")", "2\n"},
        {waitForTheReader, "0\n"},
        {"fseek(h, 3)", "0\n"},
        {"fwrite(h, s)", raised("fwrite: could not write b: Broken pipe")},
        {"fprint(h, s)", raised("fprint: could not write b: Broken pipe")},
        {"fclose(h)", "0\n"},
        {"logfile(\"c\"); logging(1)", "0\n"},
        {waitForTheReader, "0\n"},
        {"tur(); tur()", "0\n"},
        {"logging(0)", "0\n"},
    };
    const std::string err = expectSession(lines, dir.path(), dir.path());
    EXPECT_EQ(err, "Could not write command log c: Broken pipe\n");
    ::kill(reader, SIGKILL);
    ::waitpid(reader, nullptr, 0);

    // A save more than a pipe holds, to a reader that reads nothing and goes: the save fails with its own report
    // (no check of its text here) and the program goes on.
    const pid_t quitter = ::fork();
    if (quitter == 0) {
        const int fd = ::open(dir.file("a").c_str(), O_RDONLY);
        ::_exit(fd >= 0 && ::close(fd) == 0 ? 0 : 1);
    }
    ProgramOptions options;
    options.workDir = dir.path();
    options.timeoutSeconds = 60;
    const auto run = runProgram({"-e", "saverd(\"a\", 1048576); println(\"saved\");"}, options);
    ::kill(quitter, SIGKILL);
    ::waitpid(quitter, nullptr, 0);
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_NE(run.out.find("Broken pipe"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.substr(run.out.size() - 6), "saved\n") << run.out;
}

// Standard output losing its reader ends the program at its next write there, by SIGPIPE, as the system's default
// does; a program started with SIGPIPE ignored goes on, its writes there failing.
TEST(LostWrites, StandardOutputLosingItsReaderEndsTheProgramAsBefore) {
    testsupport::TempDir dir;
    for (const bool ignored : {false, true}) {
        int out[2];
        ASSERT_EQ(::pipe(out), 0);
        ::close(out[0]);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::dup2(out[1], 1);
            ::close(out[1]);
            ::signal(SIGPIPE, ignored ? SIG_IGN : SIG_DFL);
            if (::chdir(dir.path().c_str()) != 0) ::_exit(126);
            ::setenv("TOLVO_DEVICES", "virtual", 1);
            ::unsetenv("DISPLAY");
            const std::string path = testsupport::programPath();
            ::execl(path.c_str(), path.c_str(), "-e", "println(\"lost\"); putfile(\"after\", \"1\");", nullptr);
            ::_exit(127);
        }
        ::close(out[1]);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        if (ignored) {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
            EXPECT_EQ(dir.read("after"), "1");
        } else {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE) << status;
            EXPECT_EQ(dir.read("after"), "") << "the program ended at its first write to standard output";
        }
    }
}

namespace {

// How a case runs the program: a statement (-e), a script file (-f) or lines typed at the console (-c).
enum class Way { statement, script, console };

testsupport::ProgramRun runAs(Way way, const std::string& text, const std::string& workDir) {
    ProgramOptions options;
    options.workDir = workDir;
    options.timeoutSeconds = 60;
    if (way == Way::statement) return runProgram({"-e", text}, options);
    if (way == Way::script) {
        testsupport::TempDir scriptDir;
        const std::string script = scriptDir.write("end.zs", text);
        return runProgram({"-f", script}, options);
    }
    options.input = text;
    return runProgram({"-c", "-q"}, options);
}

const std::string kUnclosed = "var h = fopen(\"/dev/full\", \"wb\"); fwrite(h, \"PASS: 200 blocks verified\\n\"); ";
const std::string kLost = "could not write /dev/full: No space left on device\n";

}  // namespace

// A handle the script never closed is closed when the program ends, however it ends. Bytes it could not write
// are said on standard error, and the exit code is 1 unless die, exit or quit gave one (0 included); a handle
// open for reading closes without a word, and one whose bytes fit keeps them.
TEST(LostWrites, HandlesLeftOpenAreClosedAtTheEndAndALossIsSaid) {
    testsupport::TempDir dir;
    dir.write("in.txt", "line\n");
    struct Case {
        Way way;
        std::string text;
        int code;
        std::string err;
        std::string kept;  // what kept.txt holds afterwards
    };
    const std::string keep = "var k = fopen(\"kept.txt\", \"wb\"); fwrite(k, \"PASS\\n\"); fprint(k, 7); ";
    const std::string seven = std::string("\x07\0\0\0\0\0\0\0", 8);
    for (const Case& c : std::vector<Case>{
             {Way::statement, kUnclosed, 1, kLost, ""},
             {Way::statement, kUnclosed + "exit(0);", 0, kLost, ""},
             {Way::statement, kUnclosed + "exit(3);", 3, kLost, ""},
             {Way::statement, kUnclosed + "die(\"done\", 4);", 4, kLost, ""},
             {Way::statement, "var g = fopen(\"in.txt\", \"rb\"); getline(g);", 0, "", ""},
             {Way::statement, keep, 0, "", "PASS\n" + seven},
             // Each writing handle is said once, in the order they were opened; the files that took their bytes
             // have them.
             {Way::statement,
              "var a = fopen(\"/dev/full\", \"ab\"); var g = fopen(\"in.txt\", \"r\"); "
              "var b = fopen(\"/dev/full\", \"r+\"); " + keep + "fwrite(a, \"x\"); fprint(b, 7);",
              1, kLost + kLost, "PASS\n" + seven},
             // The loss fclose raised in the run was the script's to see: nothing more at the end.
             {Way::statement, kUnclosed + "fclose(h);", 0, "", ""},
             {Way::script, kUnclosed + "\n", 1, kLost, ""},
             {Way::script, kUnclosed + "\nquit();\n", 0, kLost, ""},
             // At the console: the end of input, q, and exit typed at the prompt.
             {Way::console, kUnclosed + "\n", 1, kLost, ""},
             {Way::console, kUnclosed + "\nq\n", 0, kLost, ""},
             {Way::console, kUnclosed + "\nexit(3)\n", 3, kLost, ""},
             {Way::console, keep + "\n", 0, "", "PASS\n" + seven},
         }) {
        std::remove(dir.file("kept.txt").c_str());
        const auto run = runAs(c.way, c.text, dir.path());
        EXPECT_EQ(run.signal, 0) << c.text;
        EXPECT_EQ(run.exitCode, c.code) << c.text << "\n" << run.out;
        EXPECT_EQ(run.err, c.err) << c.text;
        EXPECT_EQ(dir.read("kept.txt"), c.kept) << c.text;
        if (c.text.find("fclose") != std::string::npos)
            EXPECT_NE(run.out.find("fclose: could not write /dev/full: No space left on device"), std::string::npos)
                << run.out;
    }
}

// The case that was seen: a report left open on a full disk ended the program with 0 and an empty file. Its name
// is said as the script gave it.
TEST(LostWrites, AReportLeftOpenOnAFullDiskIsSaidAndFailsTheRun) {
    testsupport::SmallDisk disk;
    if (!disk.mounted()) GTEST_SKIP() << disk.why();
    const std::string script = "var h = fopen(\"results.txt\", \"wb\"); fwrite(h, \"PASS: 200 blocks verified\\n\");";
    // With room on the disk the bytes reach the file.
    auto run = runAs(Way::statement, script, disk.path());
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(disk.read("results.txt"), "PASS: 200 blocks verified\n");
    std::remove(disk.file("results.txt").c_str());
    disk.fill();
    for (const Way way : {Way::statement, Way::console}) {
        run = runAs(way, script + "\n", disk.path());
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err, "could not write results.txt: " + kNoSpace + "\n");
        EXPECT_EQ(disk.read("results.txt"), "");
    }
}

// A FIFO whose reader went before the program ended: the bytes left for it are a lost write like any other, not
// the end of the program by SIGPIPE.
TEST(LostWrites, AFifoHandleWhoseReaderWentIsSaidAtTheEnd) {
    testsupport::TempDir dir;
    for (const char* name : {"out", "sync"}) ASSERT_EQ(::mkfifo(dir.file(name).c_str(), 0600), 0);
    const pid_t reader = startVanishingReader(dir, {{"out", false}});
    const auto run = runAs(Way::statement,
                           "var h = fopen(\"out\", \"wb\"); var g; fwrite(h, \"x\"); g = fopen(\"sync\", \"rb\"); "
                           "getline(g); println(\"the reader went\");",
                           dir.path());
    ::kill(reader, SIGKILL);
    ::waitpid(reader, nullptr, 0);
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.out, "the reader went\n");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "could not write out: Broken pipe\n");
}
