// The sense description table and the operation-code table: their rows, order, texts and look-ups.
#include <gtest/gtest.h>

#include <sstream>
#include <tuple>

#include "device/device.h"
#include "device_fixture.h"

namespace devicetest {
namespace {

// The rows the table must hold, key by key: "AA/QQ" one row, "AA/QQ-RR" a run of ASCQs, "any" for -1.
const std::pair<int, const char*> kExpectedRows[] = {
    {0x0, "00/00 00/16"},
    {0x1, "0B/00-02 0C/0A 17/00-09 18/00-08 1E/00 37/00 5D/00 5D/01 5D/03 5D/FF 73/01"},
    {0x2, "04/00-08 30/00-03 30/07 35/02 3A/00-02 3E/00 53/02"},
    {0x3, "02/00 03/00-02 06/00 0C/00-09 10/00 11/00-10 12/00 13/00 14/00-06 15/00-02 16/00-04 19/00-03 1F/00 2D/00 "
          "31/00-02 32/00-01 33/00 51/00-01 57/00 72/00-02 73/00 73/02-06"},
    {0x4, "00/17 01/00 05/00 08/00-03 09/00-04 1B/00 1C/00-02 34/00 35/00 35/03 3B/16 3E/01 3E/02 40/any 40/00 41/00 "
          "42/00 44/00 46/00 47/00 4A/00 4B/00 4C/00 53/00 65/00"},
    {0x5, "00/11-15 07/00 1A/00 20/00 21/00-02 22/00 24/00 25/00 26/00-04 2B/00 2C/00-05 30/02 30/04-06 30/08 30/09 "
          "30/10 35/01 35/04 39/00 3B/0D 3B/0E 3D/00 43/00 53/02 55/00 63/00-01 64/00-01 6F/00-05 72/03-05"},
    {0x6, "0A/00 28/00-01 29/00-04 2A/00-03 2E/00 2F/00 3B/0F 3B/11-15 3F/00-03 5A/00-03 5B/00-03 5E/00-04"},
    {0x7, "27/00-06"},
    {0x8, "any/any"},
    {0xB, "00/06 11/11 45/00 48/00 49/00 4D/any 4E/00"},
    {0xE, "1D/00"},
};

// Turns "any" into -1, the value the table uses for a wildcard column, and reads anything else as
// hex.
int readHex(const std::string& text) { return text == "any" ? -1 : std::stoi(text, nullptr, 16); }

// Expands each word into one tuple per ASCQ. For example, key 1 with "0B/00-02" gives (1, 0x0B,
// 0), (1, 0x0B, 1) and (1, 0x0B, 2). Row order follows kExpectedRows.
std::vector<std::tuple<int, int, int>> expectedRows() {
    std::vector<std::tuple<int, int, int>> rows;
    for (const auto& [key, list] : kExpectedRows) {
        std::istringstream words(list);
        std::string word;
        while (words >> word) {
            std::size_t slash = word.find('/');
            std::size_t dash = word.find('-');
            int asc = readHex(word.substr(0, slash));
            // Without a dash the ASCQ text runs to the end of the word; with one, it is the dash −
            // slash − 1 characters between them.
            int first = readHex(word.substr(slash + 1, dash == std::string::npos ? std::string::npos : dash - slash - 1));
            int last = dash == std::string::npos ? first : readHex(word.substr(dash + 1));
            for (int ascq = first; ascq <= last; ++ascq) rows.emplace_back(key, asc, ascq);
        }
    }
    return rows;
}

// The comparison checks order as well as content, so a row moved within its key fails as surely as
// a missing one.
TEST(SenseTable, HoldsExactlyTheListedRowsInOrder) {
    std::vector<std::tuple<int, int, int>> actual;
    for (const SenseRow& row : senseRows()) actual.emplace_back(row.key, row.asc, row.ascq);
    EXPECT_EQ(actual, expectedRows());
    EXPECT_EQ(actual.size(), 268u);
    // senseRows() leaves out the closing entry, so indexing SenseTable at its size reaches that
    // sentinel, with every column 256 and the text BUMPER.
    const SenseRow& end = SenseTable[senseRows().size()];
    EXPECT_EQ(std::make_tuple(end.key, end.asc, end.ascq), std::make_tuple(256, 256, 256));
    EXPECT_STREQ(end.text, "BUMPER");
}

// The texts are compared exactly, so trailing spaces, abbreviations and mixed case must stay as
// they are. The 40/81 and 4D/12 look-ups reach the wildcard rows 40/any and 4D/any.
TEST(SenseTable, RowsWordedTheirOwnWay) {
    const std::tuple<int, int, int, const char*> worded[] = {
        {1, 0x0C, 0x0A, "WRITE ERROR - PADDING BLOCKS ADDED "},
        {1, 0x17, 0x06, "RECOVERED DATA WITHOUT ECC - DATA AUTO-REALLOC"},
        {1, 0x17, 0x07, "RECOVERED DATA WITHOUT ECC - RECOMMEND REASSIGN"},
        {1, 0x18, 0x01, "RECOVERED DATA WITH ERROR CORR. & RETRIES APPL"},
        {1, 0x5D, 0x01, "FAILURE PREDICTION THRESHOLD EXCEEDED"},
        {1, 0x5D, 0x03, "FAILURE PREDICTION THRESHOLD EXCEEDED"},
        {1, 0x5D, 0xFF, "FAILURE PREDICTION THRESHOLD EXCEEDED (FALSE)"},
        {2, 0x04, 0x02, "LOGICAL UNIT NOT READY, INITIALIZING CMD. REQD"},
        {2, 0x04, 0x03, "LOGICAL UNIT NOT READY, MANUAL INTERVENTION REQD"},
        {2, 0x04, 0x05, "LOGICAL UNIT NOT READY, REBUILD IN PROGRESS "},
        {3, 0x11, 0x07, "RE-SYNCHRONIZATION ERROR"},
        {3, 0x11, 0x0C, "UNRECOVERED READ ERROR - RECOMMEND REWRITE DATA"},
        {3, 0x19, 0x00, "DEFECT LIST ERROR Random"},
        {3, 0x51, 0x01, "ERASE FAILURE - Incomplete erase operation det"},
        {4, 0x08, 0x03, "LOGICAL UNIT COMMUNICATION CRC ERR (ULTRA-DMA/32)"},
        {5, 0x26, 0x04, "INVALID RELEASE OF ACTIVE PERSISTENT RESERVATION"},
        {5, 0x2C, 0x05, "PERSISTENT PREVENT CONFLICT"},
        {5, 0x6F, 0x00, "COPY PROT KEY EXCH FAILURE - AUTHENT FAIL"},
        {5, 0x6F, 0x01, "COPY PROT KEY EXCH FAILURE - KEY NOT PRES"},
        {5, 0x6F, 0x02, "COPY PROT KEY EXCH FAILURE - KEY NOT ESTAB"},
        {5, 0x6F, 0x04, "MEDIA REG CODE IS MISMATCHED TO LOG UNIT REGION"},
        {5, 0x6F, 0x05, "DRIVE REG MUST BE PERMANENT/REGION RES COUNT ERR"},
        {5, 0x72, 0x03, "SESSION FIXATION ERROR - INCOMP TRACK IN SESS"},
        {5, 0x72, 0x05, "NO MORE RZONE RESERVATIONS ARE ALLOWED"},
        {8, 0x00, 0x00, "BLANK CHECK"},
        {0, 0x00, 0x00, "NO ADDITIONAL SENSE INFORMATION"},
        {2, 0x3A, 0x00, "MEDIUM NOT PRESENT"},
        {5, 0x24, 0x00, "INVALID FIELD IN CDB"},
        {4, 0x40, 0x81, "DIAGNOSTIC FAILURE ON COMPONENT NN (80H-FFH)"},
        {0xB, 0x4D, 0x12, "TAGGED OVERLAPPED COMMANDS (NN = QUEUE TAG)"},
        {2, 0x3E, 0x00, "LOGICAL UNIT HAS NOT SELF-CONFIGURED YET"},
    };
    for (const auto& [key, asc, ascq, text] : worded)
        EXPECT_STREQ(DvdError(key, asc, ascq), text) << key << "/" << asc << "/" << ascq;
}

// Sense data of the fixed format with the key, ASC and ASCQ, 18 bytes long.
std::vector<unsigned char> fixedSense(int key, int asc, int ascq) {
    // Byte 0 of 0x70 marks fixed-format current sense, and byte 7 of 10 makes 8 + 10 = 18 bytes.
    // That covers byte 13, so PrintSense shows the real ASCQ.
    std::vector<unsigned char> s(32, 0);
    s[0] = 0x70;
    s[2] = static_cast<unsigned char>(key);
    s[7] = 10;
    s[12] = static_cast<unsigned char>(asc);
    s[13] = static_cast<unsigned char>(ascq);
    return s;
}

TEST(SenseTable, EveryRowPrintsItsTextAndUnknownCodesTheFallback) {
    setDisplaySink(captureDisplay);
    for (const SenseRow& row : senseRows()) {
        // A wildcard column stands for a value no other row of the key lists.
        int asc = row.asc < 0 ? 0x99 : row.asc;
        int ascq = row.ascq < 0 ? 0x99 : row.ascq;
        // 4/40/00 is answered by the 40/any row before it.
        const char* text = row.key == 4 && row.asc == 0x40 && row.ascq == 0 ? SenseTable[&row - SenseTable - 1].text : row.text;
        auto sense = fixedSense(row.key, asc, ascq);
        CmdRet r;
        r.sense = sense.data();
        captured().clear();
        EXPECT_EQ(r.PrintSense(), 18);
        char line[128];
        // The printed line is two spaces, the key, ASC and ASCQ as two-digit lowercase hex, two
        // spaces, and the text.
        std::snprintf(line, sizeof line, "  %02x/%02x/%02x  %s\n", row.key, asc, ascq, text);
        EXPECT_EQ(captured(), line);
        EXPECT_STREQ(r.GetSense(), text);
    }
    // The unknown codes include a known ASC/ASCQ under the wrong key (5/3A/00), keys with no rows
    // (9, C, F), and ASCQs just past a run (0/00/01 after 00/00, 2/04/09 after 04/00-08, E/1D/01
    // after 1D/00).
    const std::tuple<int, int, int> unknown[] = {{5, 0x3A, 0}, {0xF, 0, 0}, {9, 0, 0}, {0, 0, 1}, {2, 0x04, 0x09},
                                                 {0xE, 0x1D, 1}, {1, 0x74, 0}, {0xC, 0, 0}};
    for (const auto& [key, asc, ascq] : unknown) {
        auto sense = fixedSense(key, asc, ascq);
        CmdRet r;
        r.sense = sense.data();
        captured().clear();
        r.PrintSense();
        char line[128];
        std::snprintf(line, sizeof line, "  %02x/%02x/%02x  UNKNOWN SENSE KEY/ASC/ASCQ\n", key, asc, ascq);
        EXPECT_EQ(captured(), line);
        EXPECT_STREQ(DvdError(key, asc, ascq), "UNKNOWN SENSE KEY/ASC/ASCQ");
    }
    setDisplaySink(nullptr);
}

TEST(OperationCodes, NamesAndUnknownCodes) {
    unsigned previous = 0;
    // The first row is not compared, because its code 0x00 (TEST UNIT READY) is not greater than
    // the starting value of 0.
    bool first = true;
    for (const codeListStr& row : packetCommandRows()) {
        if (!first) {
            // Codes must rise strictly, so a duplicate code fails as well as one out of order.
            EXPECT_GT(row.code, previous);
        }
        previous = row.code;
        first = false;
    }
    EXPECT_EQ(packetCommandRows().size(), 50u);
    EXPECT_STREQ(DvdLookupCmd(0xBB), "SET CD SPEED");
    EXPECT_STREQ(DvdLookupCmd(0x00), "TEST UNIT READY");
    EXPECT_STREQ(DvdLookupCmd(0xBF), "SEND DVD STRUCTURE");
    EXPECT_STREQ(DvdLookupCmd(0x5B), "CLOSE TRACK/RZONE/SESSION/BORDER");
    // Codes with no row, here 0x01 and 0xFF, get the fallback text rather than a null pointer.
    EXPECT_STREQ(DvdLookupCmd(0x01), "<Unknown Code>");
    EXPECT_STREQ(DvdLookupCmd(0xFF), "<Unknown Code>");
}

}  // namespace
}  // namespace devicetest
