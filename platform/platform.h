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

// The devices both back-ends see, in the order of the TOLVO_DEVICES items
// (see the README), read on first use; unset or empty it means "real,virtual":
// every real optical drive, then one virtual drive. Disks and other SCSI
// generic nodes (item real-all) always come after every other device, so that
// start-up, which selects the first unit, never picks a system disk while
// anything else is there. A TOLVO_DEVICES text that cannot be read gives an
// empty set, and deviceSetError() says why.
const std::vector<DeviceEntry>& devices();

// Why the TOLVO_DEVICES text was refused, naming the bad item (an unknown item or
// profile, an image that cannot be read, a path that is not an sg or sr device
// node); empty when the set was made from it. Cleared by configureDevices.
const std::string& deviceSetError();

// Replaces the device set by the one a TOLVO_DEVICES text describes, closing
// every open handle. Returns false, with a message in *error when given, for a
// text it cannot read; the set is then unchanged.
[[nodiscard]] bool configureDevices(const std::string& list, std::string* error = nullptr);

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
[[nodiscard]] Handle openDevice(const char* path);
void closeDevice(Handle handle);

// The most bytes one request to the device usually carries: for a real device its queue's usual request size, as
// the system reports it (BLKSECTGET, else the queue's max_sectors_kb); 0 when no limit is known: a virtual drive,
// a handle that is not open, a system that does not say. A larger request is still sent as it is (the device may
// take more, up to its queue's max_hw_sectors_kb, which a failed request's cause names when it was above it).
std::uint32_t maxTransferLength(Handle handle);

// Whether a kernel driver other than the SCSI generic one is bound to a real device (sr, sd, st, ...): a block node
// always has its own; false for a virtual drive or a handle that is not open.
bool driverBound(Handle handle);

// The system's message text of an error number (strerror_r). False when the system has none for it, with
// `failure` the error the lookup ended with (EINVAL for a number it does not know).
bool errorText(unsigned long code, std::string& text, long& failure);

// The errno-style code of the last failing call of this layer (ENOENT: no
// such device in the set, EBADF: not an open handle, EINVAL: a malformed
// request, EIO: a transport or host failure, ETIMEDOUT: the command timed out,
// ECANCELED: it was given up, EBUSY: the drive still holds one given up).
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

// Sends the request and waits until it is done (at most its time-out). Returns
// false, as the kernel's pass-through call did, on an OS error, a time-out, or a
// host or driver error other than delivered sense (lastError() and
// lastFailure() then tell); a CHECK CONDITION with sense is a delivered command
// and returns true. A real device's request never holds the caller in the
// kernel: while it runs, abandon (when given) is called every 50 ms, and once it
// returns true the request is given up (false, lastError() ECANCELED) and a
// reset of that device alone is tried (takeAbandonReport() says how it went).
// The next request goes out once the drive has let the old one go; one that
// still finds it held after about a second is refused unsent (false,
// lastError() EBUSY).
[[nodiscard]] bool passThrough(Handle handle, PassThroughRecord& record, bool (*abandon)() = nullptr);

// One line naming why the last request failed without a status: the system's
// error (with errno), the host and driver status, a time-out, an abandoned
// request, or the virtual drive's host adapter failure.
const std::string& lastFailure();

// What became of the last request of a real device that was given up (by
// passThrough's abandon, or by the ASPI manager on an abort or its time-out),
// which is followed by a reset of that device alone: one line saying whether
// the drive was reset or still holds the request. Empty when no such request
// was given up since the last call; each call clears it.
std::string takeAbandonReport();

// ---------------------------------------------------------------- ASPI manager

// Loading "wnaspi32.dll" gives the in-process ASPI manager over the device set;
// any other name gives null. getProcAddress knows "GetASPI32SupportInfo"
// (AspiSupportInfoFn) and "SendASPI32Command" (AspiSendCommandFn). Loads are
// counted; the last freeLibrary closes the manager's devices.
//
// The manager shows the n-th device of the set as host adapter n with one
// target, 0, LUN 0 (so unit n.0.0 is the same device under both back-ends);
// adapters of real drives are named "SG_IO", of virtual drives "VIRTUAL"
// (neither is an ATAPI adapter). An adapter's maximum transfer (HA_Unique
// bytes 4-7) is maxTransferLength() of a real drive that names one, else
// 16 MiB. A virtual drive's request completes before
// SendASPI32Command returns, unless the drive leaves it unanswered
// (Outcome::Timeout); a real drive's request runs on in the kernel, and a
// calendarTime() reading completes it once its answer has come. A pending
// request (SRB_Status 0) ends when it completes, is aborted (SC_ABORT_SRB, which
// gives a real drive's request up and tries a reset of that drive), its device is
// reset (SC_RESET_DEV: a device reset, else a target reset), or a
// calendarTime() reading finds it sent an hour (3600 s) before: it then ends
// with SS_ERR and HASTAT_COMMAND_TIMEOUT, as a real drive's request would.
// waitForAspiAnswer(ms) waits up to ms for the answer to a pending request of a
// real drive and completes the request as soon as it comes (so a poller that
// waits between its looks at a status sees it done without waiting out the
// rest); with no such request pending it sleeps ms.
// The request block and its data buffer belong to the manager while it is pending.
// Support info: SS_COMP with the adapter count, or SS_NO_ADAPTERS with 0.
// Execute: SRB_Status SS_COMP when the target status is 0, SS_ERR when it is
// not (SRB_TargStat holds it, the sense area its sense) or when the command
// failed before a status (SRB_HaStat HASTAT_DO_DU, or HASTAT_COMMAND_TIMEOUT
// for a real drive's time-out); with SRB_ENABLE_RESIDUAL_COUNT, SRB_BufLen
// becomes the residual. SS_INVALID_HA past the last adapter, SS_NO_DEVICE for
// a target or LUN other than 0 or a device that does not open, SS_INVALID_SRB
// for a malformed block, SS_INVALID_CMD for an unknown SRB_Cmd.
using Module = void*;
Module loadLibrary(const char* name);
void* getProcAddress(Module module, const char* name);
void freeLibrary(Module module);
void waitForAspiAnswer(long milliseconds);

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
inline constexpr std::uint8_t SS_INVALID_SRB = 0xE0;
inline constexpr std::uint8_t SS_ABORT_FAIL = 0xE3;
inline constexpr std::uint8_t SS_FAILED_INIT = 0xE4;
inline constexpr std::uint8_t SS_NO_ADAPTERS = 0xE8;

// Host adapter status (SRB_HaStat) of a request completed with SS_ERR and no
// target status.
inline constexpr std::uint8_t HASTAT_OK = 0x00;
inline constexpr std::uint8_t HASTAT_COMMAND_TIMEOUT = 0x0B;
inline constexpr std::uint8_t HASTAT_SEL_TO = 0x11;
inline constexpr std::uint8_t HASTAT_DO_DU = 0x12;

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

// An extended key of the PC console: its prefix (0 or 0xE0) and its second code.
struct PcKey {
    int prefix;
    int code;
};

// Whether a code getKey gave is the prefix of an extended key, whose second code follows.
inline constexpr bool isKeyPrefix(int code) { return code == 0 || code == 0xE0; }

// The extended keys getKey reports.
namespace keys {
inline constexpr PcKey kUp{0xE0, 0x48}, kDown{0xE0, 0x50}, kRight{0xE0, 0x4D}, kLeft{0xE0, 0x4B};
inline constexpr PcKey kHome{0xE0, 0x47}, kEnd{0xE0, 0x4F}, kInsert{0xE0, 0x52}, kDelete{0xE0, 0x53};
inline constexpr PcKey kPageUp{0xE0, 0x49}, kPageDown{0xE0, 0x51};
inline constexpr PcKey kCtrlLeft{0xE0, 0x73}, kCtrlRight{0xE0, 0x74};
inline constexpr PcKey kF1{0, 0x3B}, kF2{0, 0x3C}, kF3{0, 0x3D}, kF4{0, 0x3E}, kF5{0, 0x3F};
inline constexpr PcKey kF6{0, 0x40}, kF7{0, 0x41}, kF8{0, 0x42}, kF9{0, 0x43}, kF10{0, 0x44};
inline constexpr PcKey kF11{0xE0, 0x85}, kF12{0xE0, 0x86};
}  // namespace keys

// True when standard input is a terminal.
bool stdinIsTerminal();

// Start-up calls this once. A write to a pipe, FIFO or socket whose reader has gone then fails with EPIPE, for its
// caller to report, in place of ending the program; a write to standard output or standard error after their
// reader has gone still ends it, as the system's default for SIGPIPE does. An ignored SIGPIPE, or one a handler
// takes, is left as it is. Commands the program starts get the system's default again.
void takeBrokenPipesAsWriteErrors();

// Window mode leaves the terminal it was started from: a standard input that is a terminal reads from /dev/null
// from then on (at its end at once), so that nothing waits for a key typed there behind the windows. Piped or
// redirected input stays.
void detachFromTerminal();

// A key is waiting at the terminal. Never reads standard input when it is not
// a terminal (piped input must reach the program whole): then always false;
// false too for a background job. Cheap enough to call before every token:
// it looks at the terminal at most every 10 ms (outside raw mode it switches
// the terminal to non-canonical, no echo, for the look, so that a lone ESC is
// seen without Enter), and answers false in between.
bool keyHit();

// True when getKey can give a key without waiting: a key decoded or bytes read but not given yet, or piped input
// already buffered. False says only that getKey may wait.
bool keyPending();

// The next key code, waiting for one: a byte, or for an extended key 0 or 0xE0
// followed, on the next call, by its second code (the PC console's codes:
// 0x48 up, 0x50 down, 0x4B left, 0x4D right, 0x47 home, 0x4F end, 0x52 insert,
// 0x53 delete, 0x49 page up, 0x51 page down, 0x73/0x74 ctrl-left/right after
// 0xE0; F1-F10 0x3B-0x44 after 0; F11/F12 0x85/0x86 after 0xE0). Terminal
// escape sequences are decoded to these (the same on piped input, so that a
// script can feed them); a sequence that means no key here is dropped, a lone
// ESC (nothing more within 50 ms) is 27, DEL is Backspace (8). Outside raw
// mode the terminal is non-canonical, no echo, while it waits. Returns -1 at
// the end of input, and on every call after it.
int getKey();

// Drops the keys typed at the terminal and not read yet: those the terminal holds, those read but not given yet,
// and what a reader of standard input (getchar, fgets) took from the terminal into the C library's buffer and
// left there. Does nothing off a terminal (piped input must reach the program whole) and in a background job.
void discardTypedKeys();

// Raw terminal mode while the line editor reads: no line buffering, no echo,
// no signals from the keyboard (Ctrl-C arrives as 3), Enter as 13. Restored by
// leaveRawMode, at exit and on a signal that ends the program (SIGINT,
// SIGTERM, SIGHUP, SIGQUIT; a handler the program installed first is called
// instead). No-ops off a terminal and in a background job.
void enterRawMode();
void leaveRawMode();

// ---------------------------------------------------------------- the rest

void sleepMs(long milliseconds);     // a negative value sleeps not at all
// A time limit in seconds for a device request: normalSeconds, unless the
// environment variable TOLVO_TEST_TIMEOUT (for tests only: whole seconds, at
// least 1) names a shorter one. It shortens the ASPI back-end's limits and the
// time-outs real drives' requests carry.
int timeLimit(int normalSeconds);
std::time_t calendarTime();          // seconds; tests may replace the clock
void setCalendarClockForTesting(std::time_t (*clock)());  // null restores the real one
void freeConsole();                  // detaching from the console: nothing to do here
bool openLink(const char* address);  // xdg-open, run without a shell; false when it cannot start

}  // namespace platform
