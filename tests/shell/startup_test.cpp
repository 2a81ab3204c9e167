// Black-box runs of the program: options and their errors, -e and -f runs with their exit codes and arguments,
// the script search path, the banner and the data directory; and the fatal-exit routine, in a process of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "builtins/system_builtins.h"
#include "shell/shell.h"
#include "support/program.h"
#include "support/temp_dir.h"

namespace {

using testsupport::ProgramOptions;
using testsupport::ProgramRun;
using testsupport::runProgram;

// Options for a run in workDir; every other field keeps its default.
ProgramOptions in(const std::string& workDir) {
    ProgramOptions options;
    options.workDir = workDir;
    return options;
}

TEST(Options, VersionPrintsTwoLinesAndEndsStartUp) {
    // -v alone, grouped first and grouped last: each ends start-up before the -e statement can
    // run.
    for (const char* word : {"-v", "-vq", "-cv"}) {
        ProgramRun run = runProgram({word, "-e", "print(1);"});
        EXPECT_EQ(run.exitCode, 0) << word;
        // rfind from position 0 matches only at the start, so this checks that the output begins
        // with the version line.
        EXPECT_EQ(run.out.rfind("Version 2.52  --  " __DATE__ "\n", 0), 0u) << word << ": " << run.out;
        EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 2) << run.out;  // nothing ran after it
    }
}

TEST(Options, UnknownLetterIsReportedAndEndsStartUpWithZero) {
    struct Case {
        std::vector<std::string> words;
        std::string out;
    };
    // An unknown letter ends start-up with code 0: "--" is read as the letter '-', and in -cqz the
    // z is met before -e, so print(1) never runs.
    for (const Case& c : std::vector<Case>{{{"-x"}, "Unknown option: x\n"},
                                           {{"--"}, "Unknown option: -\n"},
                                           {{"-cqz", "-e", "print(1);"}, "Unknown option: z\n"}}) {
        ProgramRun run = runProgram(c.words);
        EXPECT_EQ(run.exitCode, 0) << c.words[0];
        EXPECT_EQ(run.out, c.out);
    }
}

TEST(Options, ErrorsOfEAndFExitWithOne) {
    struct Case {
        std::vector<std::string> words;
        std::string message;
    };
    // A missing value counts whether the option stands alone, is grouped as in -cf, or is given an
    // empty word; -e with -f fails in either order, with values attached or separate.
    for (const Case& c : std::vector<Case>{{{"-e"}, "Need line to execute"},
                                           {{"-e", ""}, "Need line to execute"},
                                           {{"-f"}, "Need script name to run"},
                                           {{"-cf"}, "Need script name to run"},
                                           {{"-e", "print(1);", "-f", "x.zs"}, "Cannot specify both -e and -f"},
                                           {{"-fx.zs", "-eprint(1);"}, "Cannot specify both -e and -f"}}) {
        ProgramRun run = runProgram(c.words);
        EXPECT_EQ(run.exitCode, 1) << c.message;
        EXPECT_EQ(run.out, c.message + "\n  Exiting...\n");
    }
}

TEST(Runs, StatementExitCodesComeFromExitDieAndQuit) {
    struct Case {
        std::string statement;
        int code;
        std::string out;
    };
    // exit and die set the code and print the break line; quit(300) gives 300 - 256 = 44, as only
    // the low 8 bits reach the parent; an undeclared name and a missing command file leave code 0,
    // and the "2" after them never prints.
    for (const Case& c : std::vector<Case>{
             {"print(6*7);", 0, "42"},
             {"exit(7);", 7, "\n *** User Break: 7\n"},
             {"die(\"bad disc\", 4);", 4, "\n *** User Break: bad disc\n"},
             {"quit();", 0, "\n *** User Break: 0\n"},
             {"print(1); quit(300); print(2);", 44, "1\n *** User Break: 300\n"},  // Linux keeps 8 bits
             {"print(undeclared);", 0, "\nEval error: Undeclared identifier undeclared in input, line 1\n"},
             {"loadcmds(\"missing\"); print(2);", 0, " Program Interface error - File not found: missing\n"},
         }) {
        ProgramRun run = runProgram({"-e", c.statement});
        EXPECT_EQ(run.exitCode, c.code) << c.statement;
        // The output holds only what the statement produced: no banner precedes it.
        EXPECT_EQ(run.out, c.out) << c.statement;  // no banner
        EXPECT_EQ(run.err, "");
    }
}

TEST(Runs, ScriptGetsItsNameAndTheOperandsAsArguments) {
    testsupport::TempDir dir;
    // FS set to "|" makes ARGV print with "|" between its items, as the expected "args.zs|a|0x10"
    // shows.
    dir.write("args.zs", "FS = \"|\";\nprint(ARGC, ARGV);\nexit(3);\n");
    for (const std::vector<std::string>& words :
         {std::vector<std::string>{"-f", "args.zs", "a", "0x10"}, {"-fargs.zs", "a", "0x10"}}) {
        ProgramRun run = runProgram(words, in(dir.path()));
        EXPECT_EQ(run.exitCode, 3);
        // ARGC counts the script name and both operands, 3; "0x10" arrives as typed, not as 16.
        EXPECT_EQ(run.out, "3args.zs|a|0x10\n *** User Break: 3\n");
    }
    // -e runs see the operands too; -c with -e still runs once and ends.
    ProgramRun run = runProgram({"-c", "-e", "FS = \"|\"; print(ARGC, ARGV);", "x", "y"}, in(dir.path()));
    // With -e the operands alone are ARGV, so ARGC is 2 for "x y", and -c opens no console
    // afterwards, so the code is 0.
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "2x|y");
}

TEST(Runs, ScriptExitCodesComeFromExitDieAndQuit) {
    testsupport::TempDir dir;
    struct Case {
        std::string body;
        int code;
        std::string out;
    };
    // quit(258) exits with 258 - 256 = 2 while the break line still names 258; after exit(7) the
    // print(2) never runs.
    for (const Case& c : std::vector<Case>{{"print(1);\n", 0, "1"},
                                           {"exit(7);\nprint(2);\n", 7, "\n *** User Break: 7\n"},
                                           {"die(\"x\", 4);\n", 4, "\n *** User Break: x\n"},
                                           {"quit(258);\n", 2, "\n *** User Break: 258\n"}}) {
        // One file name is rewritten for each case, so each run reads only that case's body.
        dir.write("end.zs", c.body);
        ProgramRun run = runProgram({"-f", "end.zs"}, in(dir.path()));
        EXPECT_EQ(run.exitCode, c.code) << c.body;
        EXPECT_EQ(run.out, c.out) << c.body;
    }
}

TEST(Runs, ScriptIsFoundOnZpathWithTheExtension) {
    testsupport::TempDir dir;
    dir.write("found.zs", "print(\"from zpath\");\ndie(\"done\", 12);\n");
    testsupport::TempDir elsewhere;
    ProgramOptions options = in(elsewhere.path());
    // ZPATH entries are separated by ':'; the first does not exist, and "found" is found as
    // found.zs in the second, since the working directory is elsewhere.
    options.env = {{"ZPATH", "/nonexistent:" + dir.path()}};
    ProgramRun run = runProgram({"-f", "found"}, options);
    EXPECT_EQ(run.exitCode, 12);
    EXPECT_EQ(run.out, "from zpath\n *** User Break: done\n");

    options.env.clear();
    // With ZPATH removed from the inherited environment the name cannot be found, and the run ends
    // with code 0 and the not-found line.
    options.unsetEnv = {"ZPATH"};
    run = runProgram({"-f", "found"}, options);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "\n *** File not found: found *** \n");
}

TEST(Runs, OptionOLetsAScriptFileReplaceADeclaredFunction) {
    testsupport::TempDir dir;
    dir.write("main.zs", "func helper() { print(\"declared\"); }\nhelper();\n");
    dir.write("helper.zs", "print(\"from the file\");\n");
    EXPECT_EQ(runProgram({"-f", "main.zs"}, in(dir.path())).out, "declared");
    // Only with -o does the call to helper() run helper.zs from the working directory instead of
    // the function the script declares.
    EXPECT_EQ(runProgram({"-o", "-f", "main.zs"}, in(dir.path())).out, "from the file");
}

const char* kBannerHead =
    "Tolvo exerciser program: Rev. 2.52\n"
    "Read buffer has 8388608 bytes\n"
    "Write buffer is 8388608 bytes\n";

// Two comma-separated items give two units, listed in that order as 0 and 1, and device 0, 0, 0 is
// selected before the first prompt.
TEST(Banner, ShowsBuffersAdaptersUnitsAndTheSelectedDevice) {
    ProgramOptions options;
    options.env = {{"TOLVO_DEVICES", "virtual,virtual:cdrom"}};
    ProgramRun run = runProgram({"-c"}, options);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out.rfind(kBannerHead, 0), 0u) << run.out;
    const std::size_t first = run.out.find("\n  0.0.0 [virtual:0]  Type 5 [");
    const std::size_t second = run.out.find("\n  1.0.0 [virtual:1]  Type 5 [");
    EXPECT_NE(first, std::string::npos) << run.out;
    EXPECT_NE(second, std::string::npos) << run.out;
    EXPECT_LT(first, second);
    EXPECT_NE(run.out.find("\n Device set to 0, 0, 0\n ? "), std::string::npos) << run.out;
    EXPECT_EQ(run.err, "");

    options.env = {{"TOLVO_DEVICES", "virtual"}};
    // With a single item, -a still selects 0, 0, 0, and the listing names the device in capitals.
    run = runProgram({"-a", "-c"}, options);  // the ASPI back-end: adapter 0, target 0
    EXPECT_NE(run.out.find("\n Device set to 0, 0, 0\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("VIRTUAL"), std::string::npos) << run.out;
}

TEST(Banner, QuietAndRunOptionsLeaveItOut) {
    for (const std::vector<std::string>& words :
         {std::vector<std::string>{"-q"}, {"-cq"}, {"-c", "-q"}}) {
        ProgramRun run = runProgram(words);
        // The console shows one prompt and, reading no line, quits; -q, alone or grouped either
        // way with -c, leaves out every banner line.
        EXPECT_EQ(run.out, " ?  Quitting...\n") << words[0];
    }
}

TEST(Banner, DefaultModeRunsAsConsoleModeAndSaysSoOnce) {
    ProgramOptions options;
    // One line of input, then the end of input: the console answers "2" and quits.
    options.input = "1+1\n";
    ProgramRun run = runProgram({}, options);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out.rfind(kBannerHead, 0), 0u);
    EXPECT_NE(run.out.find(" ? 1+1\n2\n ?  Quitting...\n"), std::string::npos) << run.out;
    EXPECT_EQ(run.err, "No window system: running in console mode (-c)\n");
}

TEST(Banner, NoInterfaceEndsStartUpWithZero) {
    ProgramOptions options;
    options.env = {{"TOLVO_DEVICES", "none"}};
    ProgramRun run = runProgram({"-e", "exit(5);"}, options);
    EXPECT_EQ(run.exitCode, 0);
    // No device means no interface: start-up ends with code 0 before exit(5) can run, and the
    // message has no final line end.
    EXPECT_EQ(run.out, "\nCould not construct Interface to device.");
}

// A device list that cannot be read never falls back to other devices: start-up ends with code 1, naming the item.
TEST(DeviceList, ABadValueEndsStartUpNamingTheItem) {
    testsupport::TempDir dir;
    // A 2048-byte file, used both as an image for a blank CD-R and as a bare path that is no
    // device node.
    dir.write("disc.iso", std::string(2048, 'x'));
    struct Case {
        std::string devices;
        std::string message;
    };
    // Only the start of each message is compared, so the /dev/null case checks just its first
    // words.
    const Case cases[] = {
        {"virtual:cdrrom", "unknown medium profile \"cdrrom\""},
        {"none,virtual", "\"none\" cannot be combined with other items"},
        {"virtual:cdr:/no/such.iso", "cannot read the image file \"/no/such.iso\""},
        {"virtual:cdr:disc.iso", "virtual:0: a blank CD-R holds no image"},
        {"disc.iso", "\"disc.iso\" is not a SCSI generic (sg) or CD-ROM (sr) device node; for a disc image use "
                     "virtual:cdrom:disc.iso"},
        {"/dev/null", "\"/dev/null\" is not a SCSI generic"},
    };
    for (const Case& c : cases) {
        // Each bad value is tried with the default back-end and with -a; -q keeps the banner out
        // so the message comes first.
        for (const char* backEnd : {"-q", "-aq"}) {
            ProgramOptions options = in(dir.path());
            options.env = {{"TOLVO_DEVICES", c.devices}};
            ProgramRun run = runProgram({backEnd, "-e", "println(\"ran\");"}, options);
            EXPECT_EQ(run.exitCode, 1) << c.devices;
            EXPECT_EQ(run.out.rfind("TOLVO_DEVICES: " + c.message, 0), 0u) << c.devices << ": " << run.out;
            EXPECT_NE(run.out.find("  Exiting...\n"), std::string::npos) << run.out;
            EXPECT_EQ(run.out.find("ran"), std::string::npos) << run.out;
        }
    }
}

// The data directory is the executable's: its "scripts" directory is the search path and its "commandset" is
// the command-list file read at start.
TEST(DataDirectory, HoldsTheScriptsAndTheCommandListFile) {
    testsupport::TempDir dir;
    // A copy of the program in a fresh directory with scripts and commandset beside it;
    // TOLVO_EXE_OVERRIDE points the run at the copy and is removed right after, so later tests run
    // the built program again.
    const std::string exe = dir.file("tolvo");
    std::filesystem::copy_file(testsupport::programPath(), exe);
    std::filesystem::create_directory(dir.file("scripts"));
    dir.write("scripts/hello.zs", "print(\"hello from scripts\");\n");
    dir.write("commandset", "tu : 0, 0, 0, 0, 0, 0 : n // test unit ready\n");
    testsupport::TempDir work;
    setenv("TOLVO_EXE_OVERRIDE", exe.c_str(), 1);
    ProgramOptions options = in(work.path());
    options.unsetEnv = {"ZPATH"};
    // Three lines: run the script by name, run the command read from commandset, list the command
    // table.
    options.input = "hello\ntu\ncmdlist\n";
    ProgramRun run = runProgram({"-cq"}, options);
    unsetenv("TOLVO_EXE_OVERRIDE");
    // hello.zs prints without a line end, so the next prompt follows its text directly.
    EXPECT_EQ(run.out,
              " ? hello\nhello from scripts ? tu\n0\n"
              " ? cmdlist\ntu =>  test unit ready, 0, 0, 0, 0, 0, 0, 0, n \n\n ?  Quitting...\n");
}

TEST(Memory, ATightLimitGivesAMessageNeverAnAbort) {
    if (testsupport::programIsSanitized())
        GTEST_SKIP() << "the program under test is built with AddressSanitizer, whose shadow memory needs more "
                        "address space than these limits; set TOLVO_EXE_OVERRIDE to a build without it";
    const std::string noBuffers = "Could not allocate RAM for read/write buffers.\n  Exiting...\n";
    const std::string noMemory = "Memory Allocation Error.\n  Exiting...\n";
    bool sawNoBuffers = false, sawRun = false;
    ProgramOptions options;
    // Limits from 2 MiB to 64 MiB in 2 MiB steps; mib << 20 turns MiB into bytes, for example 2 <<
    // 20 = 2097152.
    for (unsigned long long mib = 2; mib <= 64; mib += 2) {
        options.addressSpaceLimit = mib << 20;
        ProgramRun run = runProgram({"-e", "println(\"ran\");"}, options);
        EXPECT_EQ(run.signal, 0) << mib << " MiB: " << run.err;
        // Exit 127 with the loader's message means the program's own code never ran, so that limit
        // tells nothing.
        if (run.exitCode == 127 && run.err.find("error while loading shared libraries") != std::string::npos)
            continue;  // too little even for the libraries: the program never started
        if (run.out == "ran\n") {
            sawRun = true;
            EXPECT_EQ(run.exitCode, 0) << mib << " MiB";
            continue;
        }
        EXPECT_EQ(run.exitCode, 1) << mib << " MiB: " << run.out << run.err;
        EXPECT_TRUE(run.out == noBuffers || run.out == noMemory) << mib << " MiB: " << run.out << run.err;
        sawNoBuffers = sawNoBuffers || run.out == noBuffers;
    }
    // Both outcomes must appear somewhere in the range, so it spans the limit at which the buffers
    // first fit.
    EXPECT_TRUE(sawNoBuffers);
    EXPECT_TRUE(sawRun);

    // Within a run an allocation that cannot be had is reported, not swallowed, and ends the program as a fatal
    // error does.
    options.addressSpaceLimit = 96ULL << 20;
    // /dev/zero never ends, so reading it whole through getfile or loadcmds grows until an
    // allocation fails under the 96 MiB limit; "after" must never print.
    for (const char* statement : {"getfile(\"/dev/zero\"); println(\"after\");",
                                  "loadcmds(\"/dev/zero\"); println(\"after\");"}) {
        ProgramRun run = runProgram({"-e", statement}, options);
        EXPECT_EQ(run.signal, 0) << statement;
        EXPECT_EQ(run.exitCode, 1) << statement;
        EXPECT_EQ(run.out, "\nVariable error: Memory Allocation Error.\n") << statement;
    }

    // The blocks written to the virtual drive take none of that memory.
    ProgramRun written = runProgram({"-e", "println(tagwrite(0, 200000), tagread(199000, 1000));"}, options);
    // Under the same 96 MiB limit the writes and the read still succeed, each call printing 0.
    EXPECT_EQ(written.exitCode, 0) << written.out << written.err;
    EXPECT_EQ(written.out, "00\n");
}

// A memory failure the interpreter reports itself (a string past its bound, a list or a hash that cannot grow) ends a
// statement or script run with the fatal code, as a failed allocation does.
TEST(Memory, TheInterpretersOwnMemoryFailuresEndTheRunWithCode1) {
    if (testsupport::programIsSanitized())
        GTEST_SKIP() << "the program under test is built with AddressSanitizer, whose shadow memory needs more "
                        "address space than this limit; set TOLVO_EXE_OVERRIDE to a build without it";
    testsupport::TempDir dir;
    ProgramOptions options = in(dir.path());
    options.addressSpaceLimit = 512ULL << 20;
    // Each loop grows without end: the string and the list double every pass, the hash gains one
    // key per pass.
    const char* growths[] = {
        "var s = \"x\"; while (1) s = s + s;",
        "list l = {1}; while (1) l = l + l;",
        "hash h; var i = 0; while (1) { h[str(i)] = i; i++; }",
    };
    // Either message counts, since the run may end on either kind of failure.
    const auto memoryFailure = [](const std::string& out) {
        return out.find("Memory Allocation Error.") != std::string::npos ||
               out.find(" Memory alloc error.") != std::string::npos;
    };
    for (const char* growth : growths) {
        ProgramRun statement = runProgram({"-e", growth}, options);
        EXPECT_EQ(statement.signal, 0) << growth;
        EXPECT_EQ(statement.exitCode, 1) << growth << "\n" << statement.out << statement.err;
        EXPECT_TRUE(memoryFailure(statement.out)) << growth << "\n" << statement.out;
        dir.write("grow.zs", growth);
        ProgramRun script = runProgram({"-f", "grow.zs"}, options);
        EXPECT_EQ(script.exitCode, 1) << growth << "\n" << script.out << script.err;
        EXPECT_TRUE(memoryFailure(script.out)) << growth << "\n" << script.out;
    }
}

}  // namespace

namespace {

// Leaves a script file open whose bytes cannot be written, then ends the process through quit.
[[noreturn]] void quitWithAFileLeftOpen(int code) {
    Zarn za;
    // Setting cleanupHook to BI_Cleanup lets quit close the open script files before the process
    // ends.
    interp::cleanupHook = BI_Cleanup;
    Stak open({Variant("/dev/full"), Variant("wb")});
    // The handle bi_fopen returns is the first item on the stack for bi_fwrite, with the text as
    // the second.
    Stak write({bi_fopen(&open, 0), Variant("PASS\n")});
    // /dev/full accepts no bytes, so this text cannot be written out; the failure is expected to
    // be reported when quit closes the file.
    bi_fwrite(&write, 0);
    quit(code);
}

}  // namespace

// The fatal-exit routine ends the process through exit, which would flush a script file left open without a word:
// the files are closed first, as at a normal end, and a lost write turns a code 0 into 1; another code stays.
TEST(Exit, QuitClosesTheScriptFilesLeftOpenFirst) {
    // The threadsafe style runs the death test in a freshly started copy of the test binary rather
    // than in a plain fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Code 0 must come out as 1 because of the lost write, 3 stays 3, and stderr must be exactly
    // the one failure line.
    for (const int code : {0, 3})
        EXPECT_EXIT(quitWithAFileLeftOpen(code), ::testing::ExitedWithCode(code == 0 ? 1 : code),
                    "^could not write /dev/full: No space left on device\n$");
}
