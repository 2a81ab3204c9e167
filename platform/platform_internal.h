// Private to the platform layer: what its files share, and what each system back-end provides.
#pragma once

#include "platform/platform.h"
#include "platform/vdrive/virtual_drive.h"

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace platform::internal {

// ---------------------------------------------------------------- device table

// What an open handle leads to: a virtual drive, or a system handle.
struct HandleTarget {
    std::size_t deviceIndex = 0;
    vdrive::VirtualDrive* drive = nullptr;  // null for a real device
    int systemHandle = -1;                  // the back-end's handle of a real device
};

// The device behind an open handle; false (lastError EBADF) when it is not open.
bool resolveHandle(Handle handle, HandleTarget& target);

// The virtual drive of the device at that index of the set, or null.
vdrive::VirtualDrive* virtualDriveOfDevice(std::size_t deviceIndex);

// Grows whenever configureDevices replaces the set, so that holders of handles
// (the ASPI manager) know theirs were closed.
std::uint64_t deviceSetGeneration();

void setLastError(int code);

// One item of a TOLVO_DEVICES text.
struct DeviceItem {
    enum class Kind { Real, RealAll, Path, Virtual };
    Kind kind = Kind::Virtual;
    std::string path;                 // Kind::Path
    vdrive::Config config;            // Kind::Virtual
};

// Reads a TOLVO_DEVICES text into its items; false with a message otherwise.
// An empty text (or only blanks) means the default "real,virtual"; "none"
// means no device at all.
bool parseDeviceList(const std::string& list, std::vector<DeviceItem>& items, std::string& error);

// A request to a real device of the set, in steps (the ASPI manager's
// requests): start it (false when it could not be sent, with lastError and
// lastFailure set); poll it, waiting up to waitMs (0 while it runs, 1 once it
// is over with *ok as passThrough() returns); or give it up.
// Giving a request up keeps what abandonSystemCommand says of it for
// takeAbandonReport().
bool startRealRequest(Handle handle, PassThroughRecord& record);
int pollRealRequest(Handle handle, int waitMs, bool* ok);
void abandonRealRequest(Handle handle);
void setLastFailure(const std::string& text);

// ---------------------------------------------------------------- ASPI manager

// Completes every pending request to a real drive whose answer has come, and
// ends, as a host time-out (SS_ERR, HASTAT_COMMAND_TIMEOUT), every pending
// request whose deadline (an hour after it was sent, the time-out a real
// drive's request carries) has passed. The calendar clock calls it on every
// reading, since the ASPI back-end polls a request's status with nothing but
// calendar readings and waits (waitForAspiAnswer) between; so requests complete while it polls,
// and a request that no drive answers cannot hold a poll without a time limit
// for ever.
void serviceAspiRequests(std::time_t now);

// ---------------------------------------------------------------- key decoding

// One step of turning terminal input bytes into the PC console's key codes.
struct DecodedKey {
    std::size_t consumed = 0;  // bytes used from the front of the input
    int codes[2] = {0, 0};     // the key codes to hand out, in order
    int count = 0;             // 0: the bytes were a sequence that means no key here
    bool needMore = false;     // the bytes begin a sequence that has not ended yet
};

// Decodes the key at the front of bytes[0, length) (length > 0). With complete
// set no further byte will come (none arrived in time, or the input ended), so
// a lone ESC is the Esc key. Pure: no state, no input.
DecodedKey decodeKeyBytes(const std::uint8_t* bytes, std::size_t length, bool complete);

// ---------------------------------------------------------------- system back-end
//
// Each system provides these (sg_passthrough_linux.cpp on Linux); the stub
// back-end, system_stub.cpp, lists them for a port, together with the console,
// sleep and link calls of platform.h that only a system can answer.

// The real device nodes of this machine: the optical drives, and the rest
// (disks and other SCSI generic nodes) that only "real-all" adds.
struct RealDevices {
    std::vector<std::string> optical;
    std::vector<std::string> others;
};
RealDevices findRealDevices();

// True when the path (links followed) is a SCSI generic or a SCSI CD-ROM device node.
bool isScsiDeviceNode(const std::string& path);

// For a disk's block node (links followed), the way in that reaches the disk: "its SCSI generic node /dev/sgN, or
// real-all", or "real-all"; empty for any other path.
std::string diskWayIn(const std::string& path);

// Opens a real device (read-write, non-blocking, else read-only): a system
// handle >= 0, or -1 with *error set.
int openSystemDevice(const std::string& path, int* error);
void closeSystemDevice(int systemHandle);

// The address the system gives the device (adapter, target, LUN); zeros when
// it gives none.
void systemDeviceAddress(int systemHandle, std::uint8_t& pathId, std::uint8_t& targetId,
                         std::uint8_t& lun);

// The device's usual request size, in bytes, learnt when it was opened; 0 when the system does not say.
std::uint32_t systemMaxTransfer(int systemHandle);
// Whether a kernel driver besides sg is bound to the device.
bool systemDriverBound(int systemHandle);

// Starts one pass-through request (the record is valid: CDB length 1-16, a
// buffer for any data); record and buffer must stay in place until the request
// is collected or abandoned. False with *error when it could not be sent.
bool startSystemCommand(int systemHandle, PassThroughRecord& record, int* error);

// Waits up to waitMs (-1: without limit) for the started request. 0 while it
// runs; 1 once it is over, with the record filled and *ok as passThrough()
// returns (on false, *error tells why).
int pollSystemCommand(int systemHandle, int waitMs, bool* ok, int* error);

// Gives the started request up: its answer, whenever it comes, is dropped, and
// the device takes the next request once the drive has left this one. A
// request the drive was working on is followed by a reset of that device alone
// (never of its bus or host). Returns one line saying whether the drive was
// reset or still holds the request; empty when no request had gone out.
std::string abandonSystemCommand(int systemHandle);

// One line naming the cause of the last request that failed without a status
// (the system's error, or the host and driver status).
const std::string& systemFailure();

// Resets the device alone (a device reset, else a target reset; never its bus
// or host); false with *error when the system refuses both.
bool resetSystemDevice(int systemHandle, int* error);

}  // namespace platform::internal
