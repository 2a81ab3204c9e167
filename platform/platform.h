// The operating-system layer: everything the rest of tolvo needs of the machine.
//
// In place of the kernel, ASPI-manager and run-time calls the device back-ends
// and the shell were written against, this header offers:
//   - the device set (real SG_IO drives and the built-in virtual drives),
//   - the SCSI pass-through request (a pass-through-direct record over SG_IO),
//   - the ASPI manager, loaded by its library name and answered in-process,
//   - console keys (kbhit/getch over termios), sleeping, the calendar clock,
//     detaching from the console and opening a web address.
// Nothing here throws; every call that can fail says how in its contract.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace platform {

// ---------------------------------------------------------------- device set

// An opened device: an index into the layer's own table, never a descriptor.
using Handle = std::intptr_t;
inline constexpr Handle kInvalidHandle = -1;

struct DeviceEntry {
    std::string path;   // "/dev/sr0", or "virtual:N" for the N-th virtual drive
    bool isVirtual = false;
};

// The devices both back-ends see, in order: real optical drives first, then
// virtual drives. Read on first use from the environment variable
// TOLVO_DEVICES (see the README); default: real optical drives, then one
// virtual drive.
const std::vector<DeviceEntry>& devices();

// Replaces the device set by the one a TOLVO_DEVICES text describes, closing
// every open handle. Returns false, with a message in *error when given, for a
// text it cannot read; the set is then unchanged.
bool configureDevices(const std::string& spec, std::string* error = nullptr);

// ---------------------------------------------------------------- pass-through

// True when the pass-through interface can be used at all (the probe that
// stands in for opening the first SCSI port): the device set is not empty.
bool passThroughAvailable();

// The paths of the drives the pass-through back-end scans, in the order of the
// device set (stands in for the logical-drive mask).
std::vector<std::string> listDrives();

// Opens a device path of the device set: read-write and non-blocking, falling
// back to read-only (an empty tray must still open). kInvalidHandle on failure,
// with lastError() telling why.
Handle openDevice(const char* path);
void closeDevice(Handle handle);

// The errno-style code of the last failing call of this layer.
int lastError();

// One SCSI pass-through request. The caller fills the inputs; passThrough()
// fills the outputs. Modelled on the pass-through-direct record, 64-bit clean.
struct PassThroughRecord {
    std::uint8_t scsiStatus = 0;          // out: the full target status byte
    std::uint8_t pathId = 0;              // out: the address the system reports
    std::uint8_t targetId = 0;
    std::uint8_t lun = 0;
    std::uint8_t cdbLength = 0;           // in: 1..16
    std::uint8_t senseInfoLength = 0;     // in: room for sense in sense[] (at most 32)
    std::uint8_t dataIn = 0;              // in: 1 data in, 0 data out (no data when the length is 0)
    std::uint32_t dataTransferLength = 0; // in: bytes requested; out: bytes moved (requested - residual)
    std::uint32_t timeOutValue = 0;       // in: seconds
    std::uint8_t* dataBuffer = nullptr;   // in: the caller's data
    std::uint8_t cdb[16] = {};            // in
    std::uint8_t sense[32] = {};          // out: sense bytes when the target delivered them
};

// Sends the request and blocks until it is done. Returns false, as the
// kernel's pass-through call did, on an OS error, a time-out, or a host or
// driver error other than delivered sense (lastError() then tells); a CHECK
// CONDITION with sense is a delivered command and returns true.
bool passThrough(Handle handle, PassThroughRecord& record);

// ---------------------------------------------------------------- ASPI manager

// Loading "wnaspi32.dll" gives the in-process ASPI manager over the device set;
// any other name gives null. getProcAddress knows "GetASPI32SupportInfo"
// (AspiSupportInfoFn) and "SendASPI32Command" (AspiSendCommandFn).
using Module = void*;
Module loadLibrary(const char* name);
void* getProcAddress(Module module, const char* name);
void freeLibrary(Module module);

using AspiSupportInfoFn = std::uint32_t (*)();
using AspiSendCommandFn = std::uint32_t (*)(void* srb);

namespace aspi {

// Request codes (SRB_Cmd).
inline constexpr std::uint8_t SC_HA_INQUIRY = 0x00;
inline constexpr std::uint8_t SC_GET_DEV_TYPE = 0x01;
inline constexpr std::uint8_t SC_EXEC_SCSI_CMD = 0x02;
inline constexpr std::uint8_t SC_ABORT_SRB = 0x03;
inline constexpr std::uint8_t SC_RESET_DEV = 0x04;

// Request status (SRB_Status) and the manager status in bits 8-15 of the support info.
inline constexpr std::uint8_t SS_PENDING = 0x00;
inline constexpr std::uint8_t SS_COMP = 0x01;
inline constexpr std::uint8_t SS_ABORTED = 0x02;
inline constexpr std::uint8_t SS_ERR = 0x04;
inline constexpr std::uint8_t SS_INVALID_CMD = 0x80;
inline constexpr std::uint8_t SS_INVALID_HA = 0x81;
inline constexpr std::uint8_t SS_NO_DEVICE = 0x82;
inline constexpr std::uint8_t SS_FAILED_INIT = 0xE4;

// SRB_Flags.
inline constexpr std::uint8_t SRB_DIR_IN = 0x08;
inline constexpr std::uint8_t SRB_DIR_OUT = 0x10;
inline constexpr std::uint8_t SRB_ENABLE_RESIDUAL_COUNT = 0x04;

inline constexpr std::size_t kSenseAreaLength = 512;

struct SRB_HAInquiry {
    std::uint8_t SRB_Cmd = SC_HA_INQUIRY;
    std::uint8_t SRB_Status = 0;
    std::uint8_t SRB_HaId = 0;
    std::uint8_t SRB_Flags = 0;
    std::uint32_t SRB_Hdr_Rsvd = 0;
    std::uint8_t HA_Count = 0;
    std::uint8_t HA_SCSI_ID = 0;
    std::uint8_t HA_ManagerId[16] = {};
    std::uint8_t HA_Identifier[16] = {};
    std::uint8_t HA_Unique[16] = {};   // 0-1 alignment mask, 2 residual support, 3 max targets, 4-7 max transfer
    std::uint16_t HA_Rsvd1 = 0;
};

struct SRB_GDEVBlock {
    std::uint8_t SRB_Cmd = SC_GET_DEV_TYPE;
    std::uint8_t SRB_Status = 0;
    std::uint8_t SRB_HaId = 0;
    std::uint8_t SRB_Flags = 0;
    std::uint32_t SRB_Hdr_Rsvd = 0;
    std::uint8_t SRB_Target = 0;
    std::uint8_t SRB_Lun = 0;
    std::uint8_t SRB_DeviceType = 255;
    std::uint8_t SRB_Rsvd1 = 0;
};

struct SRB_ExecSCSICmd {
    std::uint8_t SRB_Cmd = SC_EXEC_SCSI_CMD;
    std::uint8_t SRB_Status = 0;
    std::uint8_t SRB_HaId = 0;
    std::uint8_t SRB_Flags = 0;
    std::uint32_t SRB_Hdr_Rsvd = 0;
    std::uint8_t SRB_Target = 0;
    std::uint8_t SRB_Lun = 0;
    std::uint16_t SRB_Rsvd1 = 0;
    std::uint32_t SRB_BufLen = 0;            // in: bytes requested; out: the residual count
    std::uint8_t* SRB_BufPointer = nullptr;
    std::uint8_t SRB_SenseLen = 0;
    std::uint8_t SRB_CDBLen = 0;
    std::uint8_t SRB_HaStat = 0;
    std::uint8_t SRB_TargStat = 0;
    void* SRB_PostProc = nullptr;            // always null: requests are polled
    std::uint8_t SRB_Rsvd2[20] = {};
    std::uint8_t CDBByte[16] = {};
    std::uint8_t SenseArea[kSenseAreaLength] = {};
};

struct SRB_Abort {
    std::uint8_t SRB_Cmd = SC_ABORT_SRB;
    std::uint8_t SRB_Status = 0;
    std::uint8_t SRB_HaId = 0;
    std::uint8_t SRB_Flags = 0;
    std::uint32_t SRB_Hdr_Rsvd = 0;
    void* SRB_ToAbort = nullptr;
};

struct SRB_BusDeviceReset {
    std::uint8_t SRB_Cmd = SC_RESET_DEV;
    std::uint8_t SRB_Status = 0;
    std::uint8_t SRB_HaId = 0;
    std::uint8_t SRB_Flags = 0;
    std::uint32_t SRB_Hdr_Rsvd = 0;
    std::uint8_t SRB_Target = 0;
    std::uint8_t SRB_Lun = 0;
    std::uint8_t SRB_Rsvd1[12] = {};
    std::uint8_t SRB_HaStat = 0;
    std::uint8_t SRB_TargStat = 0;
    void* SRB_PostProc = nullptr;
    std::uint8_t SRB_Rsvd2[36] = {};
};

}  // namespace aspi

// ---------------------------------------------------------------- console keys

// True when standard input is a terminal.
bool stdinIsTerminal();

// A key is waiting at the terminal. Never reads standard input when it is not
// a terminal (piped input must reach the program whole): then always false.
bool keyHit();

// The next key code, waiting for one: a byte, or for an extended key 0 or 0xE0
// followed, on the next call, by its second code (the PC console's codes:
// 0x48 up, 0x50 down, 0x4B left, 0x4D right, 0x47 home, 0x4F end, 0x52 insert,
// 0x53 delete, 0x49 page up, 0x51 page down). Terminal escape sequences are
// decoded to these. Returns -1 at the end of input.
int getKey();

// Raw (non-canonical, no echo) terminal mode while the line editor reads;
// restored by leaveRawMode, at exit and on fatal signals. No-ops off a terminal.
void enterRawMode();
void leaveRawMode();

// ---------------------------------------------------------------- the rest

void sleepMs(long milliseconds);     // a negative value sleeps not at all
std::time_t calendarTime();          // seconds; tests may replace the clock
void setCalendarClockForTesting(std::time_t (*clock)());  // null restores the real one
void freeConsole();                  // detaching from the console: nothing to do here
bool openLink(const char* address);  // xdg-open, run without a shell; false when it cannot start

}  // namespace platform
