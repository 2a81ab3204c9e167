// The interpreter's error codes, messages and exception objects.
#include <gtest/gtest.h>

#include <string>

#include "interp_fixture.h"

namespace interptest {
namespace {

class ErrorsTest : public InterpTest {};

TEST_F(ErrorsTest, HoldsTheMessageOfEveryCodeInOrder) {
    const char* const messages[] = {
        "Unexpected end of file",
        "Unrecognized",
        "Duplicate identifier",
        "Undeclared identifier",
        "Syntax Error",
        "Unmatched Braces",
        "Unmatched Parens",
        "Missing",
        "Not a function",
        "Misplaced break",
        "Out of place",
        "Unexpected",
        "Not an identifer",
        "Mismatched arguments",
        "Divide by zero",
        "Invalid constant",
        "Invalid operation",
        "No main function",
        "File not found",
        "Symbol not defined in #if statement:",
        "Bad param in function call",
        "Can only declare functions at global level",
        "Too few parameters in function call",
        "Wrong number of parameters in function call",
        "Internal program error",
    };
    static_assert(sizeof messages / sizeof messages[0] == kErrorCount);
    for (int code = 0; code < kErrorCount; ++code) EXPECT_STREQ(em[code], messages[code]) << code;
    EXPECT_EQ(em[kErrorCount], nullptr);
    EXPECT_EQ(ERR_INTERNAL, 24);
}

TEST_F(ErrorsTest, StampsMessageAndLocationWhenMade) {
    const ZaException typed(ERR_UNDECLARED, 7, DataVar("foo"));
    EXPECT_EQ(describe(typed), "Undeclared identifier|foo|7");
    EXPECT_STREQ(typed.location.text, "input");

    filenames.push_back(DataVar("/s/a.zs"));
    filenames.push_back(DataVar("inc.zs"));
    filenumber = 1;
    const ZaException inFile(ERR_MISSING, 0, DataVar("')'"));
    const ZaBreakException stop(3);
    filenumber = 0;
    EXPECT_STREQ(inFile.location.text, "file inc.zs");  // taken when made, not when read
    EXPECT_STREQ(stop.location.text, "file inc.zs");
    EXPECT_EQ(stop.line, 3);

    ZaException copy = inFile;
    copy.line = 12;
    EXPECT_EQ(describe(copy), "Missing|')'|12");
    EXPECT_EQ(inFile.line, 0);

    const ZaExitException exitNow(Strng("bye"));
    EXPECT_STREQ(exitNow.message.text, "bye");
}

TEST_F(ErrorsTest, PrintsTheInternalErrorNoticeBeforeThrowing) {
    testing::internal::CaptureStdout();
    EXPECT_THROW(interp::internalError("declaration mode error"), ProgrammingGoof);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\n @@@ Internal Error @@@ declaration mode error\n");
}

}  // namespace
}  // namespace interptest
