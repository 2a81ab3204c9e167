// What containers cost while a script walks them: a walk over keys(h) holds one list of the keys besides the hash;
// what a chain of #define names costs while the scan expands it.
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

// A script of `lines` #define lines, each name using the one before twice (so the last expands to 2^(lines-1)
// statements), then that last name.
std::string doublingChain(int lines) {
    std::string text = "var n = 0;\n#define D0 n++;\n";
    for (int k = 1; k < lines; ++k)
        text += "#define D" + std::to_string(k) + " D" + std::to_string(k - 1) + " D" + std::to_string(k - 1) + "\n";
    return text + "D" + std::to_string(lines - 1) + "\nprintln(n);\n";
}

TEST(DefineMemory, AChainOfDoublingDefinesExpandsInMemoryOfItsTokensOrFailsAtOnce) {
    if (testsupport::programIsSanitized())
        GTEST_SKIP() << "the program under test is built with AddressSanitizer, whose shadow memory needs more "
                        "address space than this limit; set TOLVO_EXE_OVERRIDE to a build without it";
    testsupport::TempDir dir;
    dir.write("twenty.zs", doublingChain(20));
    dir.write("thirty.zs", doublingChain(30));
    ProgramOptions options;
    options.workDir = dir.path();
    options.addressSpaceLimit = 512ULL << 20;
    // 2^19 statements of three tokens each.
    const auto twenty = runProgram({"-f", "twenty.zs"}, options);
    EXPECT_EQ(twenty.exitCode, 0) << twenty.out << twenty.err;
    EXPECT_EQ(twenty.out, "524288\n");
    // The last name would expand to 2^29 statements: refused before its text is scanned.
    const auto thirty = runProgram({"-f", "thirty.zs"}, options);
    EXPECT_EQ(thirty.exitCode, 0) << thirty.out << thirty.err;
    EXPECT_EQ(thirty.out, "\n *** Out of place #define D29 expands past 268435456 bytes in file thirty.zs, line 32 ***\n");
}

}  // namespace
