// display: typed arguments, the returned length and the output sink.
#include "gen/display.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string captured;

void capture(const char* text, std::size_t length) { captured.append(text, length); }

class DisplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        captured.clear();
        setDisplaySink(capture);
    }
    void TearDown() override { setDisplaySink(nullptr); }
};

TEST_F(DisplayTest, FormatsTypedArgumentsIntoTheSink) {
    const long long big = 1LL << 40;
    const int n = display("%d %s %lld %c %5.2f|", 42, "abc", big, 'x', 2.3);
    EXPECT_EQ(captured, "42 abc 1099511627776 x  2.30|");
    EXPECT_EQ(n, static_cast<int>(captured.size()));
}

TEST_F(DisplayTest, StdStringAndUnsignedArguments) {
    const std::string s = "text";
    display("%s %u %x", s, 7u, 255UL);
    EXPECT_EQ(captured, "text 7 ff");
}

TEST_F(DisplayTest, FormatMayBeAStdString) {
    const std::string format = "%s=%d";
    display(format, "n", 3);
    EXPECT_EQ(captured, "n=3");
}

TEST_F(DisplayTest, ByteBuffersPrintAsText) {
    const unsigned char buf[] = {'o', 'k', 0};
    display("%s", buf);
    EXPECT_EQ(captured, "ok");
}

TEST_F(DisplayTest, ANulCharacterEndsTheText) {
    EXPECT_EQ(display("ab%cde", 0), 2);
    EXPECT_EQ(captured, "ab");
}

TEST_F(DisplayTest, MissingAndMismatchedArgumentsReadDefinedValues) {
    display("[%d][%s][%f]", "not a number", 5);
    EXPECT_EQ(captured, "[0][][0.000000]");
}

TEST(DisplayOutput, WritesToStandardOutputWithoutSink) {
    testing::internal::CaptureStdout();
    setDisplaySink(nullptr);
    display("hello %d\n", 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "hello 1\n");
}

}  // namespace
