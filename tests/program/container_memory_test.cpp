// What containers cost while a script walks them: a walk over keys(h) holds one list of the keys besides the hash;
// what the tokens of #define names may take while the scan expands them, and what their replacements cost.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/program.h"
#include "support/temp_dir.h"

namespace {

using testsupport::ProgramOptions;
using testsupport::runProgram;

// The peak resident size of a run of the script, with N standing for the number of entries.
long peakKib(std::string script, long entries) {
    for (std::size_t at; (at = script.find('N')) != std::string::npos;) script.replace(at, 1, std::to_string(entries));
    ProgramOptions options;
    // AddressSanitizer keeps freed memory aside, up to 256 MiB, which would hide what the script holds.
    const char* asan = std::getenv("ASAN_OPTIONS");
    options.env = {{"ASAN_OPTIONS", std::string(asan != nullptr && *asan != '\0' ? std::string(asan) + ":" : "") +
                                        "quarantine_size_mb=4"}};
    options.timeoutSeconds = 300;
    const auto run = runProgram({"-e", script}, options);
    EXPECT_EQ(run.exitCode, 0) << script << "\n" << run.out << run.err;
    return run.peakResidentKib;
}

TEST(ContainerMemory, AWalkOverTheKeysOfAHashHoldsOneListOfThem) {
    constexpr long kEntries = 100000;
    const std::string fill = "hash h; list k; var s = 0; var i;\nfor (i = 0; i < N; i++) h[\"k\" + str(i)] = i;\n";
    const long hashOnly = peakKib(fill + "println(1);", kEntries);
    const long walk = peakKib(fill + "k = keys(h);\nfor (i = 0; i < N; i++) s = s + h[k[i]];\nprintln(s);", kEntries);
    const long empty = peakKib("println(1);", kEntries);
    const long list = peakKib("list l; var i;\nfor (i = 0; i < N; i++) l[i] = \"k\" + str(i);\nprintln(1);", kEntries);
    EXPECT_LT(walk - hashOnly, (list - empty) * 3 / 2)
        << "the hash: " << hashOnly << " KiB, with the walk: " << walk << " KiB; a list of as many keys: " << list
        << " KiB, an empty script: " << empty << " KiB";
}

// The #define lines of a chain of `lines` names, D0 holding the text and each other using the one before twice, so
// that name k expands to 2^k copies of the text.
std::string chainOf(int lines, const std::string& first) {
    std::string text = "#define D0" + (first.empty() ? "" : " " + first) + "\n";
    for (int k = 1; k < lines; ++k)
        text += "#define D" + std::to_string(k) + " D" + std::to_string(k - 1) + " D" + std::to_string(k - 1) + "\n";
    return text;
}

// A chain whose name k expands to 2^k statements, after the counter they count up.
std::string doublingChain(int lines) { return "var n = 0;\n" + chainOf(lines, "n++;"); }

std::string refusal(const char* name, const char* file, int line) {
    return std::string("\n *** Out of place #define ") + name + " expands past 268435456 bytes in file " + file +
           ", line " + std::to_string(line) + " ***\n";
}

// The bound is on the memory the tokens take, three slots of the token vector for each at the most: 2^17 statements
// of three tokens each fit, 2^18 do not.
TEST(DefineMemory, AChainOfDoublingDefinesRunsWithinTheBoundOrFailsAtOnce) {
    if (testsupport::programIsSanitized())
        GTEST_SKIP() << "the program under test is built with AddressSanitizer, whose shadow memory needs more "
                        "address space than this limit; set TOLVO_EXE_OVERRIDE to a build without it";
    testsupport::TempDir dir;
    dir.write("empty.zs", "println(1);\n");
    dir.write("eighteen.zs", doublingChain(18) + "D17\nprintln(n);\n");
    ProgramOptions options;
    options.workDir = dir.path();
    // Less than the 20-line chain took when its tokens were made, and more than the 18-line chain takes.
    options.addressSpaceLimit = 320ULL << 20;
    const auto empty = runProgram({"-f", "empty.zs"}, options);
    ASSERT_EQ(empty.out, "1\n") << empty.err;

    const auto eighteen = runProgram({"-f", "eighteen.zs"}, options);
    EXPECT_EQ(eighteen.exitCode, 0) << eighteen.out << eighteen.err;
    EXPECT_EQ(eighteen.out, "131072\n");

    // Refused before the tokens of the name are made: the run takes no more memory than an empty script.
    const struct {
        int lines;
        const char* name;
    } refused[] = {{19, "D18"}, {20, "D19"}, {30, "D29"}};
    for (const auto& c : refused) {
        const std::string file = std::to_string(c.lines) + ".zs";
        dir.write(file, doublingChain(c.lines) + c.name + "\nprintln(n);\n");
        const auto run = runProgram({"-f", file}, options);
        EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
        EXPECT_EQ(run.out, refusal(c.name, file.c_str(), c.lines + 2));
        EXPECT_LT(run.peakResidentKib, empty.peakResidentKib + 32 * 1024) << file;
    }
}

// The bound holds for all the names a scan expands: D17 and D16 fit together, a second D16 does not.
TEST(DefineMemory, TheNamesOfAScanShareTheBound) {
    if (testsupport::programIsSanitized())
        GTEST_SKIP() << "the program under test is built with AddressSanitizer, whose shadow memory needs more "
                        "address space than this limit; set TOLVO_EXE_OVERRIDE to a build without it";
    testsupport::TempDir dir;
    dir.write("two.zs", doublingChain(18) + "D17\nD16\nprintln(n);\n");
    dir.write("three.zs", doublingChain(18) + "D17\nD16\nD16\nprintln(n);\n");
    ProgramOptions options;
    options.workDir = dir.path();
    options.addressSpaceLimit = 320ULL << 20;
    const auto two = runProgram({"-f", "two.zs"}, options);
    EXPECT_EQ(two.exitCode, 0) << two.out << two.err;
    EXPECT_EQ(two.out, "196608\n");
    const auto three = runProgram({"-f", "three.zs"}, options);
    EXPECT_EQ(three.exitCode, 0) << three.out << three.err;
    EXPECT_EQ(three.out, refusal("D16", "three.zs", 22));
}

// Texts that make no token cost their scans all the same: each replacement of a name has its price, so a chain of
// them that doubles at each name is refused at once where it would scan for hours.
TEST(DefineMemory, AChainOfTextsThatMakeNothingIsRefusedByItsReplacements) {
    testsupport::TempDir dir;
    ProgramOptions options;
    options.workDir = dir.path();
    for (const std::string first : {"", "/* nothing */"}) {
        for (const int lines : {23, 28, 40, 63}) {
            const std::string name = "D" + std::to_string(lines - 1);
            const std::string file = std::to_string(lines) + ".zs";
            dir.write(file, chainOf(lines, first) + "println(\"scan done\");\n" + name + "\n");
            const auto run = runProgram({"-f", file}, options);
            EXPECT_EQ(run.exitCode, 0) << first << " " << lines << run.out << run.err;
            EXPECT_EQ(run.out, refusal(name.c_str(), file.c_str(), lines + 2)) << first << " " << lines;
        }
    }
}

// 22 lines, 2^22 - 1 replacements, are within the bound.
TEST(DefineMemory, TheLongestChainOfTextsThatMakeNothingRuns) {
    if (testsupport::programIsSanitized())
        GTEST_SKIP() << "the program under test is built with AddressSanitizer, under which its four million scans "
                        "take half a minute; set TOLVO_EXE_OVERRIDE to a build without it";
    testsupport::TempDir dir;
    ProgramOptions options;
    options.workDir = dir.path();
    for (const std::string first : {"", "/* nothing */"}) {
        dir.write("22.zs", chainOf(22, first) + "println(\"scan done\");\nD21\nprintln(\"ran\");\n");
        const auto run = runProgram({"-f", "22.zs"}, options);
        EXPECT_EQ(run.exitCode, 0) << first << run.out << run.err;
        EXPECT_EQ(run.out, "scan done\nran\n") << first;
    }
}

}  // namespace
