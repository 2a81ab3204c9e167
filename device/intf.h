// The device interface: units, host adapters and the abstract back-end through which every device command goes.
//
// Exactly one back-end object exists, `tap`, an ASPI (`Aspi`) or a SCSI pass-through (`Spti`) back-end. Both follow
// one command protocol, implemented here: up to 4 attempts while the request fails without a target status, the
// status bookkeeping, the command and error histories and the error callback.
//
// Data lengths are signed: n > 0 is data in (device to buffer) of n bytes, n < 0 data out of -n bytes, 0 no data.
// The back-ends cap a length at the room left in the buffer it points into (the read or write buffer, otherwise
// `buffSize`) and round it up to an even count when the buffer has room for that byte.
#pragma once

#include <ctime>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

#include "device/cmdret.h"
#include "gen/saved_value.h"
#include "platform/platform.h"
#include "values/varlist.h"

namespace device {

// A request the layer refuses before anything is sent (a CDB longer than 16 bytes, a negative data length from a
// builder, an invalid READ CD block size): what() says why. The device built-ins report it as an interface error.
class InterfaceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr int kAttempts = 4;    // attempts at a command that fails without a target status
inline constexpr int kMaxCdbLength = 16;

// The user-break poll, polled while a request waits for a device; true gives the request up. The shell puts its
// own in (null: a request is never given up).
extern bool (*userBreakHook)();

}  // namespace device

// A 16-byte command descriptor block; byte 0 is the operation code.
struct CDB {
    unsigned char bytes[16] = {};
    unsigned char& operator[](int i) { return bytes[i]; }
    const unsigned char& operator[](int i) const { return bytes[i]; }
};

// A device address with what the bus scan learnt of it. Copied by value.
struct Unit {
    int ha = 0;
    int target = 0;
    int lun = 0;
    std::string name = "none";  // "%d.%d.%d"; which three numbers is the back-end's rule
    std::string path;           // ASPI: the name; pass-through: the drive path
    std::string description;    // vendor and product text of the INQUIRY data
    platform::Handle handle = platform::kInvalidHandle;
    int type = 255;             // peripheral device type; 255 no device
    long maxTransfer = 0;       // the most bytes one request to the unit may carry; 0 when no limit is known
    unsigned char inquiryHeader[8] = {};  // the first 8 bytes of the INQUIRY data the pass-through scan read

    // "\n  %s [%s]  Type %d [%s]" with name, path, type and description.
    void Print() const;
};

struct HostAdapter {
    unsigned char id = 0;
    unsigned char scsiId = 0;
    std::string name;
    std::string managerId;
    unsigned char unique[16] = {};
    int maxTransfer = 0;
    bool residual = false;
    int alignMask = 0;
    bool atapi = false;  // 12-byte CDBs are sent and MODE SENSE carries the DBD bit
    std::vector<Unit> units;
};

class Intf {
public:
    Intf();
    Intf(const Intf&) = delete;
    Intf& operator=(const Intf&) = delete;

    // Waits until the started command completes: true when it did, false when it was given up (no answer within the
    // time limit, or a user break), with the reason in `cause`.
    virtual bool wait_command_done() = 0;
    virtual ~Intf();
    // Makes the back-end usable (once; later calls change nothing): the number of host adapters (ASPI) or drives
    // (pass-through) it found, 0 when it cannot be used.
    virtual int Init() = 0;
    // The peripheral device type of the unit at that address; 255 when no device answers there.
    virtual int GetDevType(Unit* unit) = 0;
    // Rebuilds the unit list of one adapter: the number of units found on it, 0 for an adapter that does not exist.
    virtual int Scan(int adapter) = 0;
    // Rebuilds the adapter and unit lists from nothing; no error callback runs while it scans. The number of units
    // found.
    virtual int ScanAll() = 0;
    virtual void HaPrint(HostAdapter* adapter);
    virtual int OpenDevice();
    // Opens a unit's path; the base ignores the path and gives 1. kInvalidHandle when it cannot be opened.
    virtual platform::Handle OpenDevice(const char* path);
    virtual void CloseDevice();
    // Addresses the following commands to the unit (no command is sent; nothing to report).
    virtual void SetTarget(Unit* unit) = 0;

    // The command operations. All but the last three send through command(buffer, length), which runs the
    // protocol. They throw device::InterfaceError for a CDB length outside 1..16, sending nothing.
    //   command(buffer, length, cdbLength, {byte 0, byte 1, ...}): the CDB from the listed bytes, the rest zero.
    CmdRet command(unsigned char* buffer, long length, int cdbLength, std::initializer_list<int> cdbBytes);
    CmdRet command();
    CmdRet command(int cdbLength, const CDB* cdb);
    CmdRet command(unsigned char* buffer, long length);
    CmdRet command(unsigned char* buffer, long length, int cdbLength, const CDB* cdb);
    // One attempt: spawn_command then finish_command.
    virtual CmdRet exec_command(unsigned char* buffer, long length);
    // True once the started command has completed (a pass-through command completes as it is started).
    virtual bool command_done() = 0;
    // Starts the command in the CDB bytes (logging it first). A command run by spawn_command and finish_command
    // alone is tried once, is not counted, enters neither history and runs no error callback. Its outcome is
    // collected by finish_command.
    virtual void spawn_command(unsigned char* buffer, long length) = 0;
    // Waits for the started command and gives its result: the status (a pseudo status when it failed without a
    // target status or no device is there), the target status, the sense, the bytes moved and the time taken.
    virtual CmdRet finish_command() = 0;

    // Makes the first unit of that name the current unit; false (current unit unchanged) when none is found.
    bool SetDevice(const char* name);
    bool SetDevice(int adapter, int target, int lun);
    // The unit of that name on the adapter at that position of `adapters`, or null; valid until the next scan.
    Unit* FindUnit(int adapterIndex, const char* name);
    Unit* FindUnit(const char* name);
    void PrintCDB() const;

    // The length a request of `length` bytes at `buffer` moves: capped at the room in the buffer, then even; 0 for
    // a null buffer.
    static int transferFor(const unsigned char* buffer, long length);

    bool initialised = false;
    bool useCurrentUnit = true;    // cleared only while an INQUIRY is addressed to another unit
    bool enwrite = false;          // data out to device 0,0 is allowed (ASPI guard)
    bool deviceOpen = false;
    bool writeBlocked = false;     // the last command was refused by the device-0,0 guard
    std::time_t startTime = 0;     // calendar seconds at the last ASPI submission
    int transferLength = 0;        // the data length the last command requested, after capping and rounding
    void (*errorCallback)() = nullptr;  // runs after a command that ends with a non-zero target status
    Unit unit;                     // the current unit
    std::vector<HostAdapter> adapters;
    unsigned char* cdb = nullptr;  // the back-end's 16 CDB bytes
    unsigned char* sense = nullptr;
    int cdbLength = 0;
    ListVar lastCdb;               // the CDB bytes of the last request sent, one integer element each
    int status = 0;                // target status of the last command, pseudo statuses included
    int errorCount = 0;            // commands that ended with a non-zero target status
    int targetStatusRaw = 0;       // raw target status of the last ASPI request that completed
    int senseAreaLength = 0;       // size of the back-end's sense area

protected:
    // Why the last attempt failed without a target status, when a request went out; empty otherwise. Written to
    // standard error, as one line, after a command that ends with a failure status.
    std::string cause;
    // What became of a request of a real drive that was given up (whether the drive was reset or still holds it),
    // when one was; empty otherwise. Written as one more line after the cause.
    std::string abandonNote;
    // Takes the platform's report of a request given up into abandonNote; a command started alone (outside
    // command()) has no cause line after it, so its report is written at once.
    void takeAbandonNote();

    // The back-end's part of the protocol. beginAttempts marks the request as failed before the first attempt;
    // retryWanted is true when another attempt is due after this result (it failed without a target status and
    // was not given up); settle turns the last attempt's result into the final one in place (a failure without
    // target status becomes the back-end's pseudo status).
    virtual void beginAttempts() = 0;
    virtual bool retryWanted(const CmdRet& result) = 0;
    virtual void settle(CmdRet& result) = 0;

    // Refills lastCdb with the first n CDB bytes.
    void recordCdb(int n);
    // Logs the CDB when the command log exists.
    void logCdb() const;
    void checkCdbLength(int length) const;

    // Held while a bus scan runs: no error callback is called meanwhile.
    class ScanScope : SavedValue<bool> {
    public:
        explicit ScanScope(Intf& intf) : SavedValue(intf.scanning_, true) {}
    };

private:
    void runErrorCallback();

    bool scanning_ = false;
    bool inCallback_ = false;
    bool inCommand_ = false;  // command() runs its attempts
};

// The one back-end; null until start-up creates it (Cmd::InitIntf).
extern Intf* tap;

// The back-end preference of SetIntf and Cmd::InitIntf: start-up passes kPreferAspi after -a, kPreferPassThrough
// otherwise; any value but kPreferAspi prefers the pass-through back-end.
enum BackEndPreference : int {
    kPreferPassThrough = 2000,
    kPreferAspi = 'b',
};

// Chooses and creates the back-end into *where: pass-through first, then ASPI; with kPreferAspi ASPI first (and
// once more at the end). False, with null stored, when neither is available.
[[nodiscard]] bool SetIntf(Intf** where, int preference);
