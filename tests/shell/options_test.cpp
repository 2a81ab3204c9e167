// The option scanner: grouping, values in the same or the next word, the end of the options.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "shell/options.h"

namespace {

struct Scan {
    std::string letters;   // what each call returned: the letter, '?' for 1
    std::string values;    // the value of each letter that took one, '|' between
    int firstOperand = 0;
};

Scan scan(std::vector<std::string> words) {
    std::vector<char*> argv;
    static std::string program = "tolvo";
    argv.push_back(program.data());
    for (auto& word : words) argv.push_back(word.data());
    OptionScanner scanner;
    scanner.SetOpts("acvoqe:f:");
    Scan result;
    int argc = static_cast<int>(argv.size());
    for (int got; (got = scanner.ProcessOpts(argc, argv.data())) != 0;) {
        result.letters += got == 1 ? '?' : static_cast<char>(got);
        if (got == 'e' || got == 'f') result.values += std::string(scanner.optarg) + "|";
        if (got == 1) break;  // start-up ends at an unknown letter
    }
    result.firstOperand = scanner.argnum;
    return result;
}

struct Case {
    std::vector<std::string> words;
    std::string letters;
    std::string values;
    int firstOperand;
};

// ctest names each case by its words.
void PrintTo(const Case& c, std::ostream* os) {
    for (std::size_t k = 0; k < c.words.size(); ++k) *os << (k ? " " : "") << c.words[k];
}

class OptionScannerTest : public testing::TestWithParam<Case> {};

TEST_P(OptionScannerTest, ReadsLettersValuesAndOperands) {
    const Case& c = GetParam();
    Scan got = scan(c.words);
    EXPECT_EQ(got.letters, c.letters);
    EXPECT_EQ(got.values, c.values);
    EXPECT_EQ(got.firstOperand, c.firstOperand);
}

INSTANTIATE_TEST_SUITE_P(
    Words, OptionScannerTest,
    testing::Values(
        Case{{"-cq", "a", "b"}, "cq", "", 2},
        Case{{"-fmy.zs", "x"}, "f", "my.zs|", 2},
        Case{{"-f", "my.zs", "x"}, "f", "my.zs|", 3},
        Case{{"-e"}, "e", "|", 3},                          // past the last word: no value
        Case{{"-e", "-q"}, "e", "-q|", 3},                 // a value word is taken as it stands
        Case{{"-e", "x", "-f", "y"}, "ef", "x|y|", 5},
        Case{{"-vq"}, "vq", "", 2},
        Case{{"-x"}, "?", "", 1},
        Case{{"--"}, "?", "", 1},
        Case{{"a", "-c"}, "", "", 1},                      // an option after the first operand is an operand
        Case{{"-", "-c"}, "", "", 1},                      // a lone '-' is the first operand
        Case{{"-c", "-q", "file"}, "cq", "", 3}));

TEST(OptionScanner, ReportsTheUnknownLetter) {
    std::string program = "tolvo", word = "-cz";
    char* argv[] = {program.data(), word.data()};
    OptionScanner scanner;
    scanner.SetOpts("acvoqe:f:");
    EXPECT_EQ(scanner.ProcessOpts(2, argv), 'c');
    EXPECT_EQ(scanner.ProcessOpts(2, argv), 1);
    EXPECT_EQ(scanner.letter(), 'z');
}

}  // namespace
