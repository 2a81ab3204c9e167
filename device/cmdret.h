// Device command results: the result record, its sense and status printing, and the command and error histories.
#pragma once

#include <deque>
#include <string>

namespace device {

// Pseudo statuses: stand in both the status and the target status of a result when the command never got a target
// status of its own. 130, 134 and 135 are the ASPI back-end's, 255 the pass-through back-end's.
inline constexpr int kAspiNoDevice = 130;    // no device at the current unit, or every attempt failed
inline constexpr int kWriteRefused = 134;    // data out to device 0,0 while writing there is not enabled
inline constexpr int kAspiTimeout = 135;     // the request did not finish within its time limit
inline constexpr int kSptiNoDevice = 255;    // no device at the current unit, or every attempt failed

}  // namespace device

// The result of one device command, returned by value.
struct CmdRet {
    int status = 0;        // request status: 1 completed, 4 failed, other manager codes, or a pseudo status
    int bytes = 0;         // bytes transferred
    int targetStatus = 0;  // the target's SCSI status (0 good, 2 CHECK CONDITION, ...) or a pseudo status
    unsigned char* sense = nullptr;  // the back-end's sense bytes: valid, and this command's, until the next command
    unsigned char* cdb = nullptr;    // the back-end's CDB bytes, likewise
    int ms = 0;            // execution time in milliseconds
    unsigned char ha = 0;  // address the request went to
    unsigned char target = 0;
    unsigned char lun = 0;
    int senseArea = 0;     // size of the back-end's sense area behind `sense` (512 ASPI, 32 pass-through)

    // The sense description of this result's key, ASC and ASCQ (ASCQ 0 when the sense is shorter than 14 bytes).
    // The text belongs to the sense table.
    const char* GetSense() const;
    // Prints the decoded sense; returns the sense length (byte 7 + 8, kept to 8 bits), 0 without sense data.
    int PrintSense() const;
    // Prints byte 7 + 8 sense bytes in hexadecimal, at most the back-end's sense area.
    void DumpSense() const;
    void PrintStat() const;
    void PrintTime() const;
    // Adds this result to the error history (at most 101 entries, the oldest dropped first).
    void LogSense() const;
    // Adds this result to the command history (at most 51 entries), with the CDB length it was sent with.
    void LogCmd(int cdbLength) const;
};

// One entry of the error history.
struct Sense {
    unsigned char cdb[16] = {};  // the first 12 CDB bytes, the other 4 zero
    unsigned char key = 0;
    unsigned char asc = 0;
    unsigned char ascq = 0;
    int info = 0;                // sense bytes 3-6 (big-endian) when the VALID bit is set, else 0
    std::string unit;            // "%d.%d.%d" of the result's adapter, target and LUN
};

// One entry of the command history.
struct CmdLog {
    unsigned char cdb[16] = {};
    unsigned char key = 0;
    unsigned char asc = 0;
    unsigned char ascq = 0;
    std::string unit;
    int cdbLength = 0;
    int ms = 0;
};

extern std::deque<Sense> errhistory;   // the last 101 commands that ended with a non-zero target status, oldest first
extern std::deque<CmdLog> cmdhistory;  // the last 51 commands sent, oldest first
