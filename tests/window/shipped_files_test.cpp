// The shipped scripts and tips in the console window: the scripts take the numbers of a typed line with words, a
// script named alone gets no arguments, and help waits for a key typed into the entry after each page.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "console_fixture.h"

namespace {

using windowtest::ConsoleWindow;

const std::string kData = TOLVO_DATA_DIR;

TEST_F(ConsoleWindow, ShippedScriptsTakeTypedNumbersAndAScriptNamedAloneGetsNoArguments) {
    for (const char* script : {"readverify.zs", "tagverify.zs"})
        std::filesystem::copy_file(kData + "/scripts/" + script, dir.file(std::string("scripts/") + script));
    dir.write("scripts/args.zs", "println(\"ARGC \", ARGC, \", last \", ARGV[ARGC - 1]);\n");
    open();
    program->waitForLog(" Device set to 0, 0, 0\n");

    // A line with words is a statement: the scripts get the words as numbers.
    program->enter("readverify 0 200");
    std::string log = program->waitForLog("Read-verify done: 200 blocks, 0 errors");
    EXPECT_NE(log.find(" > readverify 0 200\nRead-verify of 200 blocks from LBA 0, 16 blocks per read"),
              std::string::npos)
        << log;
    program->enter("tagverify 64");
    log = program->waitForLog("Tagged write and verify done: 64 blocks from LBA 0, no differences\n");
    EXPECT_NE(log.find(" > tagverify 64\nTagged write of 64 blocks from LBA 0, 32 blocks per packet\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find(", line "), std::string::npos) << log;

    // After a run with arguments, a script named alone has its name as its only argument.
    program->enter("args 7 \"eight\"");
    program->enter("args");
    log = program->waitForLog(" > args\nARGC 1, last args\n");
    EXPECT_NE(log.find(" > args 7 \"eight\"\nARGC 3, last eight\n"), std::string::npos) << log;

    program->enter("q");
    EXPECT_EQ(program->waitForExit(), 0) << program->err();
}

TEST_F(ConsoleWindow, HelpWaitsForAKeyTypedIntoTheEntryAfterEachPageAndEscEndsIt) {
    std::filesystem::copy_file(kData + "/tolvotips.txt", dir.file("tolvotips.txt"));
    std::ifstream file(kData + "/tolvotips.txt");
    std::vector<std::string> tips;
    for (std::string line; std::getline(file, line);) tips.push_back(line + "\n");
    ASSERT_GT(tips.size(), 51u);
    std::string page1, page2;
    for (std::size_t k = 0; k < 25; ++k) page1 += tips[k];
    for (std::size_t k = 25; k < 50; ++k) page2 += tips[k];
    const std::string prompt = "--- press a key to continue.\n";
    open();
    program->waitForLog(" Device set to 0, 0, 0\n");

    // Each page ends with the prompt, and nothing follows it until a key is typed.
    program->enter("help");
    std::string log = program->waitForLog(" > help\n" + page1 + prompt);
    EXPECT_EQ(log.substr(log.find(" > help\n")), " > help\n" + page1 + prompt);
    program->type("x");
    log = program->waitForLog(page2 + prompt);
    EXPECT_EQ(log.substr(log.find(" > help\n")), " > help\n" + page1 + prompt + page2 + prompt);
    // ESC ends the help: the third page is not shown, and the next line runs.
    program->keys("Escape");
    log = program->waitForLog(page2 + prompt + "0\n");
    program->enter("6 * 7");
    log = program->waitForLog(" > 6 * 7\n42\n");
    EXPECT_NE(log.find(page2 + prompt + "0\n > 6 * 7\n42\n"), std::string::npos) << log;
    EXPECT_EQ(log.find(tips[50]), std::string::npos) << log;

    program->enter("q");
    EXPECT_EQ(program->waitForExit(), 0) << program->err();
}

}  // namespace
