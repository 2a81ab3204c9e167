// Command results: sense decoding and dumping, status and time printing, and the two bounded histories.
#include "device/cmdret.h"

#include <cstring>

#include "device/ascascq.h"
#include "gen/display.h"

std::deque<Sense> errhistory;
std::deque<CmdLog> cmdhistory;

namespace {

constexpr std::size_t kErrorHistoryBound = 100;    // more than this many held: the oldest goes, so at most 101
constexpr std::size_t kCommandHistoryBound = 50;   // likewise at most 51

// The sense length the sense's byte 7 gives, kept to 8 bits as the result's length is.
int senseLength(const unsigned char* sense) { return (sense[7] + 8) & 0xFF; }

// Digits are gathered least significant first and appended in reverse; three suffice for a byte,
// e.g. 203 gives '3','0','2' and appends "203".
void appendDecimal(std::string& text, unsigned char byte) {
    unsigned value = byte;
    char digits[3];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (n > 0) text += digits[--n];
}

// Written digit by digit: every command sent logs it.
std::string unitName(const CmdRet& r) {
    // Adapter 1, target 0, LUN 2 give "1.0.2".
    std::string text;
    appendDecimal(text, r.ha);
    text += '.';
    appendDecimal(text, r.target);
    text += '.';
    appendDecimal(text, r.lun);
    return text;
}

template <class Entry>
void fillCommon(Entry& entry, const CmdRet& r) {
    // Only the first 12 CDB bytes are copied, so the entry's last 4 bytes keep their zero initial
    // value.
    if (r.cdb != nullptr) std::memcpy(entry.cdb, r.cdb, 12);
    if (r.sense != nullptr) {
        // Unlike GetSense, ASC and ASCQ are taken here whatever length the sense gives.
        entry.key = r.sense[2] & 0x0F;
        entry.asc = r.sense[12];
        entry.ascq = r.sense[13];
    }
    entry.unit = unitName(r);
}

}  // namespace

const char* CmdRet::GetSense() const {
    if (sense == nullptr) return DvdError(0, 0, 0);
    // ASCQ is read only when byte 7 is at least 6; byte 7 of 250 wraps to length 2, so ASCQ is 0.
    unsigned char ascq = senseLength(sense) > 13 ? sense[13] : 0;
    return DvdError(sense[2] & 0x0F, sense[12], ascq);
}

int CmdRet::PrintSense() const {
    OneWrite oneWrite;
    // Response-code bits 4-6 all clear are taken as no sense present.
    if (sense == nullptr || (sense[0] & 0x70) == 0) {
        display("No sense data\n");
        return 0;
    }
    if ((sense[0] & 0x01) != 0) display("Deferred error\n");
    if ((sense[2] & 0x80) != 0) display(" Filemark");
    if ((sense[2] & 0x40) != 0) display(" End of media");
    if ((sense[2] & 0x20) != 0) display(" Incorrect Length");
    // Ends the flag line only when one of the three flags was printed.
    if ((sense[2] & 0xE0) != 0) display("\n");
    // With the VALID bit set, bytes 3-6 are the big-endian information field.
    if ((sense[0] & 0x80) != 0) {
        unsigned info = static_cast<unsigned>(sense[3]) << 24 | static_cast<unsigned>(sense[4]) << 16 |
                        static_cast<unsigned>(sense[5]) << 8 | sense[6];
        display("%8x info bytes\n", info);
    }
    int length = senseLength(sense);
    int key = sense[2] & 0x0F;
    int asc = sense[12];
    // A sense of 12 bytes or fewer shows ASCQ as FF.
    int ascq = length > 12 ? sense[13] : 0xFF;
    display("  %02x/%02x/%02x  %s\n", key, asc, ascq,
            DvdError(static_cast<unsigned char>(key), static_cast<unsigned char>(asc), static_cast<unsigned char>(ascq)));
    return length;
}

void CmdRet::DumpSense() const {
    OneWrite oneWrite;
    if (sense != nullptr) {
        // Not kept to 8 bits: byte 7 of 250 asks for 258 bytes, cut to 32 on a 32-byte
        // pass-through area; a senseArea of 0 leaves it uncut.
        int n = sense[7] + 8;
        if (senseArea > 0 && n > senseArea) n = senseArea;
        for (int i = 0; i < n; ++i) display("%02x ", static_cast<int>(sense[i]));
    }
    display("\n");
}

void CmdRet::PrintStat() const {
    OneWrite oneWrite;
    display("CmdStatus = %2xh\n", status);
    display("TgtStatus = %d\n", targetStatus);
}

void CmdRet::PrintTime() const { display(" execution time = %d ms\n", ms); }

void CmdRet::LogSense() const {
    // The bound is checked before the push, so 101 entries can be held.
    if (errhistory.size() > kErrorHistoryBound) errhistory.pop_front();
    Sense entry;
    fillCommon(entry, *this);
    if (sense != nullptr && (sense[0] & 0x80) != 0) {
        unsigned info = static_cast<unsigned>(sense[3]) << 24 | static_cast<unsigned>(sense[4]) << 16 |
                        static_cast<unsigned>(sense[5]) << 8 | sense[6];
        entry.info = static_cast<int>(info);
    }
    errhistory.push_back(std::move(entry));
}

void CmdRet::LogCmd(int cdbLength) const {
    // Checked before the push as well, allowing 51 entries.
    if (cmdhistory.size() > kCommandHistoryBound) cmdhistory.pop_front();
    CmdLog entry;
    fillCommon(entry, *this);
    entry.cdbLength = cdbLength;
    entry.ms = ms;
    cmdhistory.push_back(std::move(entry));
}
