// What containers cost while a script walks them: a walk over keys(h) holds one list of the keys besides the hash.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/program.h"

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

}  // namespace
