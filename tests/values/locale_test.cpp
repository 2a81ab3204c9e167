// Numbers read and written under a decimal-comma locale give the same texts as under the "C" locale.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "gen/myprintf.h"
#include "support/temp_dir.h"
#include "test_helpers.h"
#include "values/longint.h"
#include "values/vartype.h"

namespace {

// Switches the process to a locale whose decimal point is a comma, building one with localedef when the system has
// none installed; restores the "C" locale afterwards.
class DecimalCommaLocale : public ::testing::Test {
protected:
    // Tries the installed decimal-comma locales in order and keeps the first one that tryLocale
    // accepts. Only when none works does it build one with localedef in a temporary directory and
    // point LOCPATH there.
    static void SetUpTestSuite() {
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "de_DE", "nl_NL.UTF-8"}) {
            if (tryLocale(name)) {
                localeName() = name;
                return;
            }
        }
        dir() = new testsupport::TempDir;
        const std::string target = dir()->path() + "/de_DE.UTF-8";
        const std::string cmd = "localedef -c -i de_DE -f UTF-8 '" + target + "' >/dev/null 2>&1";
        // Only a failure to start the shell stops here. A localedef that runs but fails is caught
        // by the tryLocale call below, which leaves localeName empty, so every test is skipped.
        if (std::system(cmd.c_str()) == -1) return;
        setenv("LOCPATH", dir()->path().c_str(), 1);
        if (tryLocale("de_DE.UTF-8")) localeName() = "de_DE.UTF-8";
    }
    static void TearDownTestSuite() {
        std::setlocale(LC_ALL, "C");
        unsetenv("LOCPATH");
        delete dir();
        dir() = nullptr;
    }
    // The locale is set again for each test, because TearDown goes back to "C" after every test.
    void SetUp() override {
        if (localeName().empty() || !tryLocale(localeName().c_str()))
            GTEST_SKIP() << "no decimal-comma locale can be made here";
    }
    void TearDown() override { std::setlocale(LC_ALL, "C"); }

private:
    // A locale is accepted only when setlocale succeeds and its decimal point is a comma.
    // Otherwise the process goes back to "C", so a rejected candidate never stays active.
    static bool tryLocale(const char* name) {
        if (!std::setlocale(LC_ALL, name)) return false;
        if (std::localeconv()->decimal_point[0] == ',') return true;
        std::setlocale(LC_ALL, "C");
        return false;
    }
    // Function-local statics hold the suite state, which the static suite hooks and every test
    // share.
    static std::string& localeName() {
        static std::string name;
        return name;
    }
    static testsupport::TempDir*& dir() {
        static testsupport::TempDir* d = nullptr;
        return d;
    }
};

// Shows the switch took effect: snprintf itself now writes a comma.
TEST_F(DecimalCommaLocale, TheLocaleIsActive) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", 1.5);
    EXPECT_STREQ(buf, "1,5");
}

// Value texts, parsing and formatting must still use a dot. readFloat stops at the comma, so "1,5"
// reads as 1.
TEST_F(DecimalCommaLocale, ValuesKeepTheirTexts) {
    EXPECT_EQ(bytes(DataVar(1.5)), "1.5" + std::string(31, '0'));
    EXPECT_STREQ(Strng(2.25).text, "2.25000000000000000000000000000000");
    EXPECT_DOUBLE_EQ(DataVar("2.5").toFloat(), 2.5);
    EXPECT_DOUBLE_EQ(readFloat("1,5"), 1.0);
    EXPECT_EQ(bytes(DataVar(2.5) + DataVar(1)).substr(0, 4), "3.50");
    EXPECT_EQ(DataVar("2.5") < DataVar("2.6"), 1);
    Strng s;
    s.format("%.2f", 3.5);
    EXPECT_STREQ(s.text, "3.50");
    DataVar d;
    d.appendformat("%g", 0.25);
    EXPECT_EQ(bytes(d), "0.25");
    EXPECT_STREQ(mysprintf("%f", 0.5), "0.500000");
    Variant v(0.75);
    EXPECT_EQ(bytes(*v.scalar()).substr(0, 4), "0.75");
}

}  // namespace
