// display: typed arguments, the returned length and the output sink.
#include "gen/display.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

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

int flushes = 0;
void countFlush() { ++flushes; }

// Notices keep their own stream until the window's output takes them with display's text, in order.
TEST(DisplayOutput, NoticesGoToTheirStreamUntilTheWindowOutputTakesThem) {
    captured.clear();
    setDisplaySink(capture);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    notice(stdout, " Program Interface error - %s\n", "Parameter count mismatch");
    notice(stderr, "Device command %02Xh: %s\n", 0x28u, "no answer");
    flushDisplay();  // nothing to flush without a window
    EXPECT_EQ(testing::internal::GetCapturedStdout(), " Program Interface error - Parameter count mismatch\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Device command 28h: no answer\n");
    EXPECT_EQ(captured, "");

    flushes = 0;
    setWindowOutput(capture, countFlush);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    display("a ");
    EXPECT_EQ(notice(stderr, "Device command %02Xh: %s\n", 0x2Au, "refused"), 28);
    notice(stdout, "b\n");
    flushDisplay();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(captured, "a Device command 2Ah: refused\nb\n");
    EXPECT_EQ(flushes, 1);

    setWindowOutput(nullptr, nullptr);
    testing::internal::CaptureStdout();
    display("c");
    notice(stdout, "d");
    flushDisplay();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "cd");
    EXPECT_EQ(flushes, 1);
}

// The pieces the sink was handed, one by one.
std::vector<std::string> pieces;
void collect(const char* text, std::size_t length) { pieces.emplace_back(text, length); }

// What display makes while a OneWrite lives reaches the sink as one piece when the outermost one ends; anything
// else written first lets it go before itself, so the order stays as written.
TEST(OneWriteTest, GathersTheTextOfOneCallIntoOnePiece) {
    pieces.clear();
    setDisplaySink(collect);
    {
        OneWrite call;
        EXPECT_EQ(display("log line "), 9);
        {
            OneWrite inner;
            EXPECT_EQ(display("%d", 42), 2);
        }
        EXPECT_EQ(display(" of %s%c", "many", 0), 8);
        display("\n");
        EXPECT_TRUE(pieces.empty());
    }
    EXPECT_EQ(pieces, std::vector<std::string>{"log line 42 of many\n"});
    display("after");
    EXPECT_EQ(pieces.back(), "after");

    // An exception that ends the call still hands on what was made before it.
    pieces.clear();
    try {
        OneWrite call;
        display("partial ");
        throw std::runtime_error("failed");
    } catch (const std::runtime_error&) {
        EXPECT_EQ(pieces, std::vector<std::string>{"partial "});
    }
    setDisplaySink(nullptr);
}

TEST(OneWriteTest, ANoticeAFlushOrANewSinkLetsTheGatheredTextGoFirst) {
    pieces.clear();
    setWindowOutput(collect, countFlush);
    {
        OneWrite call;
        display("a ");
        notice(stderr, "n1\n");
        display("b ");
        flushDisplay();
        display("c ");
        EXPECT_EQ(pieces, (std::vector<std::string>{"a ", "n1\n", "b "}));
    }
    EXPECT_EQ(pieces.back(), "c ");
    setWindowOutput(nullptr, nullptr);

    pieces.clear();
    setDisplaySink(collect);
    testing::internal::CaptureStderr();
    {
        OneWrite call;
        display("sense ");
        notice(stderr, "cause\n");
        // The text made before the notice went out before it, not at the end of the call.
        EXPECT_EQ(pieces, std::vector<std::string>{"sense "});
        display("more");
        setDisplaySink(capture);
        EXPECT_EQ(pieces, (std::vector<std::string>{"sense ", "more"}));
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "cause\n");
    setDisplaySink(nullptr);
}

}  // namespace
