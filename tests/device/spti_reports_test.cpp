// The pass-through back-end's reports: drive-type names, the system's text of an error number and the table of
// the units' inquiry data on the virtual drives.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "device_fixture.h"

namespace devicetest {
namespace {

TEST(SptiReports, DriveTypesHaveTheirNames) {
    const std::pair<unsigned, const char*> cases[] = {
        {0, "Unknown  "}, {1, "No volume"}, {2, "Removable"}, {3, "Fixed    "},           {4, "Remote   "},
        {5, "CD-Type  "}, {6, "Ram Disk "}, {7, "Unknown  "}, {0xFFFFFFFFu, "Unknown  "},
    };
    for (const auto& [type, name] : cases) EXPECT_STREQ(Spti::DriveTypeStr(type), name) << type;
}

TEST(SptiReports, AnErrorNumberPrintsTheSystemsTextOrWhyThereIsNone) {
    captured().clear();
    setDisplaySink(captureDisplay);
    Spti::PrintError(ENOENT);
    Spti::PrintError(0);
    // Numbers the system has no text for: the lookup's failure, EINVAL.
    Spti::PrintError(100000);
    Spti::PrintError(1ul << 40);
    setDisplaySink(nullptr);
    const std::string refused = "Format message failed.  Error: " + std::to_string(EINVAL) + "\n";
    EXPECT_EQ(captured(), "No such file or directory\nSuccess\n" + refused + refused);
}

class SptiReportTest : public testing::Test, public DeviceFixture {
protected:
    void SetUp() override { setUpDevice(Backend::Spti, "virtual,virtual:disk"); }
    void TearDown() override { tearDownDevice(); }
};

// One row for each unit: index, target, LUN, no kernel driver for a virtual drive, the vendor, product and revision
// text, and the first 8 bytes of the INQUIRY data the scan read, which are what the unit answers.
TEST_F(SptiReportTest, TheInquiryTableHasARowForEachUnit) {
    auto* spti = dynamic_cast<Spti*>(tap);
    ASSERT_NE(spti, nullptr);
    std::string expected = "Num TID LUN Claimed String                       Inquiry Header\n";
    int index = 0;
    for (const Unit& u : tap->adapters[0].units) {
        unsigned char answer[36] = {};
        tap->unit = u;
        ASSERT_EQ(cmd.inquiry(answer, 36).targetStatus, 0);
        char row[160];
        std::snprintf(row, sizeof row, "%3d %3d %3d No      %-28s %02X %02X %02X %02X %02X %02X %02X %02X\n", index++,
                      u.target, u.lun, u.description.c_str(), answer[0], answer[1], answer[2], answer[3], answer[4],
                      answer[5], answer[6], answer[7]);
        expected += row;
    }
    ASSERT_EQ(index, 2);
    captured().clear();
    spti->PrintInquiryData("virtual:0");
    EXPECT_EQ(captured(), expected);
}

}  // namespace
}  // namespace devicetest
