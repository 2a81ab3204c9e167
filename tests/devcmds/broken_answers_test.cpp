// A real drive that answers badly, through a stand-in for its sg driver: transfers shorter than asked or with a
// residual larger than the request, check conditions without sense or with a bogus sense length, host and driver
// failures, and answers whose own length fields claim more than arrived. No built-in reads past what arrived, none
// reports a failed command as a success.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "devcmds_fixture.h"
#include "state/shell_state.h"
#include "support/fake_sg_driver.h"

namespace devcmdstest {
namespace {

using fakesg::Reply;

enum class Fault {
    None, EightBytes, ResidualPastRequest, NegativeResidual, NoSense, LongSense, HostError, DriverTimeout, Busy
};

Fault fault = Fault::None;

// Fills every byte of a data-in answer with 0xFF, so that each length field the answer holds claims the most.
Reply respond(sg_io_hdr_t& header) {
    auto* data = static_cast<std::uint8_t*>(header.dxferp);
    header.status = 0;
    header.resid = 0;
    header.sb_len_wr = 0;
    if (header.cmdp[0] == 0x12 && fault == Fault::None) {
        const std::uint8_t inquiry[36] = {0x05, 0x80, 0x05, 0x32, 31, 0, 0, 0, 'T', 'O', 'L', 'V', 'O'};
        std::memcpy(data, inquiry, std::min<std::size_t>(sizeof inquiry, header.dxfer_len));
        return Reply::Answer;
    }
    if (header.dxfer_direction == SG_DXFER_FROM_DEV && data != nullptr)
        std::memset(data, 0xFF, fault == Fault::EightBytes ? std::min(header.dxfer_len, 8u) : header.dxfer_len);
    switch (fault) {
    case Fault::None: break;
    case Fault::EightBytes: header.resid = static_cast<int>(header.dxfer_len) - 8; break;
    case Fault::ResidualPastRequest: header.resid = static_cast<int>(header.dxfer_len) + 4096; break;
    case Fault::NegativeResidual: header.resid = -4096; break;
    case Fault::NoSense: header.status = 0x02; break;
    case Fault::LongSense:
        header.status = 0x02;
        std::memset(header.sbp, 0, header.mx_sb_len);
        header.sbp[0] = 0x70;
        header.sbp[2] = 0x03;
        header.sbp[7] = 0xFF;  // far more than the room the request gave
        if (header.mx_sb_len > 13) header.sbp[12] = 0x11;
        header.sb_len_wr = header.mx_sb_len;
        break;
    case Fault::HostError: header.host_status = 0x07; break;   // DID_ERROR
    case Fault::DriverTimeout: header.driver_status = 0x06; break;  // DRIVER_TIMEOUT
    case Fault::Busy: header.status = 0x08; break;
    }
    return Reply::Answer;
}

class BrokenAnswersTest : public DevcmdsTest, public testing::WithParamInterface<int> {
protected:
    void SetUp() override {
        DevcmdsTest::SetUp();
        fault = Fault::None;
        fakesg::install();
        fakesg::driver().respond = respond;
        useDevices("/dev/sg7", GetParam());
        tap->enwrite = true;
    }
    void TearDown() override {
        fault = Fault::None;
        autoshow = 1;
        useDevices("virtual");
        fakesg::remove();
        DevcmdsTest::TearDown();
    }
};

const char* const kDataInCalls[] = {
    "rdcap()", "read(0, 1)", "msns(0x3F)", "rdtoc()", "rti(1)", "rdi()", "rdsubchan()", "getconfig()",
    "rdstruct()", "rdfmtcap()", "rdbufcap()", "rddrivebuf(0, 16)", "readcd(0)",
    "rdcmd(mklist(0x12, 0, 0, 0, 36, 0), 6, 36)", "makecdb(0x12, 0, 0, 0, 36, 0); sendcdb(6, 36)",
};

TEST_P(BrokenAnswersTest, FailedCommandsAreNeverReportedAsSuccess) {
    const Fault failures[] = {Fault::NoSense, Fault::LongSense, Fault::HostError, Fault::DriverTimeout, Fault::Busy};
    autoshow = 2;
    for (Fault f : failures) {
        fault = f;
        for (const char* call : kDataInCalls) {
            const std::string statement = std::string("var r = ") + call + "; ss(); ds(); getsnsdata(); r";
            const Variant result = evaluate(statement + ";");
            EXPECT_NE(result.scalar()->toInt64(), 0) << call << " under fault " << static_cast<int>(f);
        }
        for (const char* call : {"tur()", "write(0, 1)", "wtcmd(mklist(0x2A, 0, 0, 0, 0, 0, 0, 0, 1, 0), 10, 2048)"})
            EXPECT_NE(evaluate(std::string(call) + ";").scalar()->toInt64(), 0) << call << " " << static_cast<int>(f);
    }
}

TEST_P(BrokenAnswersTest, AnswersThatClaimMoreThanArrivedAreShownOnlyAsFarAsTheyCame) {
    autoshow = 2;
    for (Fault f : {Fault::None, Fault::ResidualPastRequest, Fault::NegativeResidual}) {
        fault = f;
        for (const char* call : kDataInCalls) {
            captured().clear();
            const Variant result = evaluate(std::string(call) + ";");
            EXPECT_EQ(result.scalar()->toInt64(), 0) << call;
            EXPECT_LE(last_size, 256) << call;
        }
    }
}

TEST_P(BrokenAnswersTest, AShortModePageWhoseHeaderClaimsMoreShowsOnlyWhatCame) {
    autoshow = 2;
    std::memset(ibuf.data, 0xAB, 256);  // an earlier answer, beyond the stretch the next command clears
    last_size = 8;
    fault = Fault::EightBytes;
    captured().clear();
    EXPECT_EQ(evaluate("msns(0x3F);").scalar()->toInt64(), 0);
    EXPECT_EQ(captured(), "00000000:  ff ff ff ff ff ff ff ff                         ........\r\n");
    EXPECT_EQ(last_size, 256);  // the length the header gives
}

INSTANTIATE_TEST_SUITE_P(Backends, BrokenAnswersTest, testing::Values(0, 'b'),
                         [](const testing::TestParamInfo<int>& info) { return info.param == 'b' ? "Aspi" : "Spti"; });

}  // namespace
}  // namespace devcmdstest
