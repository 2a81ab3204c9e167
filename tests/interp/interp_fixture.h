// Shared fixture of the interpreter tests: a fresh interpreter object and engine over empty tables, and helpers
// that scan texts and files and render tokens as short readable texts.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interp/zarn.h"

namespace interptest {

// Clears the process-wide tables and include stack so each test starts from nothing.
void resetInterpreterState();

// The number of open file descriptors of this process (-1 when it cannot be read).
int openDescriptors();

// "C(i:1)", "I(x)", "K(a/b)", "y(ls)", "NL", "END", "X", "J", or the token's printable name.
std::string describe(const Token& t);
std::string describe(const std::vector<Token>& tokens);

// What an interpreter error says: "message|detail|line".
std::string describe(const ZaException& e);

class InterpTest : public ::testing::Test {
protected:
    InterpTest();
    ~InterpTest() override;

    // Scans a text into a fresh engine's tokens (the engine is kept in `engine`).
    std::string scanText(const std::string& text, SiMode mode = SI_STATEMENTS);
    // Scans a script file the way a file run does, with the file on the include stack.
    std::string scanFile(const std::string& path, SiMode mode = SI_SCRIPT);
    // The tokens of a text, or the error its scan raises.
    std::string scanOrError(const std::string& text, SiMode mode = SI_STATEMENTS);
    // The error a scan of the text raises ("no error" when none).
    std::string scanError(const std::string& text, SiMode mode = SI_STATEMENTS);
    std::string scanFileError(const std::string& path);
    // Points the cursor of `engine` at the start of its tokens.
    void rewind();

    Zarn zarn;
    Zarn::Engine* engine = nullptr;

private:
    void freshEngine();
};

}  // namespace interptest
