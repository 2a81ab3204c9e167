// The interpreter's error codes, messages and exception objects.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "interp_fixture.h"

namespace interptest {
namespace {

class ErrorsTest : public InterpTest {};

// The texts themselves are checked where scripts meet them, in the reports of the runs that raise each error.
TEST_F(ErrorsTest, EveryCodeHasItsOwnMessageAndTheTableEnds) {
    std::set<std::string> seen;
    for (int code = 0; code < kErrorCount; ++code) {
        ASSERT_NE(em[code], nullptr) << code;
        EXPECT_NE(em[code][0], '\0') << code;
        EXPECT_TRUE(seen.insert(em[code]).second) << code << ": " << em[code];
    }
    EXPECT_EQ(em[kErrorCount], nullptr);
    EXPECT_EQ(ERR_INTERNAL, kErrorCount - 1);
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
