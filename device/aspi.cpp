// The ASPI back-end: adapter inquiry, bus scan, polled command requests, time-outs and the device-0,0 write guard.
#include "device/aspi.h"

#include <algorithm>
#include <cstring>

#include "device/cmdifc.h"
#include "gen/display.h"

namespace aspi = platform::aspi;

namespace {

// The time limits are seconds on the calendar clock; wait_command_done passes them through
// platform::timeLimit, while waitFor uses kGeneralLimit as it stands.
constexpr int kGeneralLimit = 240;   // seconds
constexpr int kRead10Limit = 90;
constexpr int kTargets = 16;
constexpr long kPollIntervalMs = 1;  // the longest wait between two looks at a pending request's status

// Text of a fixed field: up to n characters, ending early at a NUL.
std::string fieldText(const unsigned char* bytes, std::size_t n) {
    // memchr looks only inside the n bytes, so a field without a NUL yields all n characters; for
    // example "ABC" followed by NULs yields "ABC".
    const auto* end = static_cast<const unsigned char*>(std::memchr(bytes, 0, n));
    return std::string(reinterpret_cast<const char*>(bytes), end != nullptr ? static_cast<std::size_t>(end - bytes) : n);
}

// The volatile read makes every call fetch the byte from memory, which the manager writes outside
// the program's own flow; a plain read could be kept in a register across a polling loop.
std::uint8_t readStatus(const std::uint8_t* status) { return *static_cast<const volatile std::uint8_t*>(status); }

int millisecondsSince(std::chrono::steady_clock::time_point start) {
    auto elapsed = std::chrono::steady_clock::now() - start;
    return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

}  // namespace

// The library is released only by the back-end's destructor: a manager without adapters is deleted
// here, which also frees the library, and null is returned.
Aspi* TryAspi() {
    platform::Module library = platform::loadLibrary("wnaspi32.dll");
    if (library == nullptr) return nullptr;
    auto* backEnd = new Aspi(library);
    if (backEnd->adapterCount_ == 0) {
        delete backEnd;
        return nullptr;
    }
    return backEnd;
}

// cdb and sense point into the request block itself, so the builders write the CDB straight into
// what spawn_command submits, and LastSense reads the manager's sense bytes in place.
Aspi::Aspi(platform::Module lib) : library(lib) {
    cdb = srb.CDBByte;
    sense = srb.SenseArea;
    senseAreaLength = static_cast<int>(aspi::kSenseAreaLength);
    adapterCount_ = Init();
}

Aspi::~Aspi() {
    abortPending();
    adapters.clear();
    platform::freeLibrary(library);
}

int Aspi::Init() {
    if (initialised) return static_cast<int>(adapters.size());
    supportInfo = reinterpret_cast<platform::AspiSupportInfoFn>(platform::getProcAddress(library, "GetASPI32SupportInfo"));
    if (supportInfo == nullptr) return 0;
    std::uint32_t info = supportInfo();
    // The support word holds the adapter count in its low byte and the manager status in the next
    // byte; for example 0x0203 gives status 2 and 3 adapters.
    int managerStatus = static_cast<int>((info >> 8) & 0xFF);
    int count = static_cast<int>(info & 0xFF);
    if (managerStatus == aspi::SS_FAILED_INIT || count == 0) return 0;
    sendCommand = reinterpret_cast<platform::AspiSendCommandFn>(platform::getProcAddress(library, "SendASPI32Command"));
    if (sendCommand == nullptr) return 0;
    // Type 255 marks the current unit as absent, so noDevice() holds commands back until a found
    // unit is chosen.
    unit.type = 255;
    // Resetting the block clears whatever it held; cdb keeps pointing at its CDB bytes because the
    // block object stays the same.
    srb = aspi::SRB_ExecSCSICmd{};
    srb.SRB_Cmd = aspi::SC_EXEC_SCSI_CMD;
    srb.SRB_SenseLen = 255;
    srb.SRB_CDBLen = 12;
    sense = srb.SenseArea;
    initialised = true;
    return count;
}

void Aspi::waitFor(const std::uint8_t* requestStatus) {
    // The manager completes these requests at once; the limit only keeps a broken one from hanging the program.
    std::time_t start = platform::calendarTime();
    // The loop spins without pausing; when the limit passes it returns with the status still
    // pending, which callers treat as not completed.
    while (readStatus(requestStatus) == aspi::SS_PENDING)
        if (platform::calendarTime() - start > kGeneralLimit) return;
}

bool Aspi::GetHaInfo(int adapter, HostAdapter* record) {
    aspi::SRB_HAInquiry inquiry;
    inquiry.SRB_HaId = static_cast<std::uint8_t>(adapter);
    sendCommand(&inquiry);
    waitFor(&inquiry.SRB_Status);
    if (inquiry.SRB_Status != aspi::SS_COMP) return false;
    // A zero in byte 3 of the unique bytes is stored as 8, in the copied bytes as well.
    if (inquiry.HA_Unique[3] == 0) inquiry.HA_Unique[3] = 8;
    const std::uint8_t* u = inquiry.HA_Unique;
    record->id = static_cast<unsigned char>(adapter);
    record->scsiId = inquiry.HA_SCSI_ID;
    record->name = fieldText(inquiry.HA_Identifier, 16);
    record->managerId = fieldText(inquiry.HA_ManagerId, 16);
    std::memcpy(record->unique, u, 16);
    // The unique bytes are little-endian: bytes 0 and 1 give the alignment mask, byte 2 the
    // residual support, and bytes 4 to 7 the largest transfer; for example 00 00 01 00 in bytes 4
    // to 7 gives 65536.
    record->alignMask = u[0] | u[1] << 8;
    record->residual = u[2] != 0;
    record->maxTransfer = static_cast<int>(static_cast<std::uint32_t>(u[4]) | static_cast<std::uint32_t>(u[5]) << 8 |
                                           static_cast<std::uint32_t>(u[6]) << 16 | static_cast<std::uint32_t>(u[7]) << 24);
    record->atapi = isAtapiAdapterName(record->name);
    return true;
}

bool isAtapiAdapterName(const std::string& name) {
    return name.empty() || name.find("ATAPI") != std::string::npos || name.find("ESDI") != std::string::npos ||
           name.find("baymgr") != std::string::npos;
}

int Aspi::ScanAll() {
    ScanScope scope(*this);
    adapters.clear();
    // Adapter numbers are tried in order, and the scan stops at the first one the manager does not
    // complete, so each record's index in adapters equals its adapter number; Scan and the ATAPI
    // check in spawn_command rely on that.
    for (int ha = 0; ha < 256; ++ha) {
        HostAdapter record;
        if (!GetHaInfo(ha, &record)) break;
        record.units.clear();
        // The record is stored before Scan runs, since Scan works only on an adapter already in
        // adapters. The result is 0 whatever was found.
        adapters.push_back(std::move(record));
        Scan(ha);
    }
    return 0;
}

int Aspi::Scan(int adapter) {
    if (adapter < 0 || static_cast<std::size_t>(adapter) >= adapters.size()) return 0;
    ScanScope scope(*this);
    adapters[adapter].units.clear();
    unsigned char inquiry[256] = {};
    for (int target = 0; target < kTargets; ++target) {
        Unit found;
        found.ha = adapter;
        found.target = target;
        found.lun = 0;
        // A target without a device (type 255) is left out; each unit found takes its adapter's
        // largest transfer.
        if (GetDevType(&found) == 255) continue;
        found.name = std::to_string(adapter) + "." + std::to_string(target) + ".0";
        found.path = found.name;
        found.maxTransfer = adapters[adapter].maxTransfer;
        // INQUIRY asks for 255 bytes; bytes 8 to 23 of the answer become the description, cut at
        // the first NUL.
        inquireUnit(*this, inquiry, &found, 255);
        found.description = fieldText(inquiry + 8, 16);
        adapters[adapter].units.push_back(found);
    }
    return static_cast<int>(adapters[adapter].units.size());
}

int Aspi::GetDevType(Unit* target) {
    aspi::SRB_GDEVBlock request;
    request.SRB_HaId = static_cast<std::uint8_t>(target->ha);
    request.SRB_Target = static_cast<std::uint8_t>(target->target);
    request.SRB_Lun = static_cast<std::uint8_t>(target->lun);
    request.SRB_DeviceType = 255;
    sendCommand(&request);
    waitFor(&request.SRB_Status);
    // SS_NO_DEVICE gives 255 whatever device type the block holds; the type is also stored in the
    // unit.
    int type = request.SRB_Status == aspi::SS_NO_DEVICE ? 255 : request.SRB_DeviceType;
    target->type = type;
    return type;
}

void Aspi::HaPrint(HostAdapter* adapter) {
    OneWrite oneWrite;
    display("\n\n %s", std::string(59, '-').c_str());
    display("\nHost Adaptor %d: SCSI ID: %d, Name: %s", static_cast<int>(adapter->id), static_cast<int>(adapter->scsiId),
            adapter->name.c_str());
    display("\n    ASPI Manager identification = %s", adapter->managerId.c_str());
    display("\n    Max transfer length         = %ld", static_cast<long>(adapter->maxTransfer));
    display("\n    Residual byte count support = %s", adapter->residual ? "yes" : "no");
    display("\n    Buffer alignment mask       = %d", adapter->alignMask);
    display("\n    ");
    for (unsigned char byte : adapter->unique) display("%02x ", static_cast<int>(byte));
    display("\n");
}

void Aspi::SetTarget(Unit* target) {
    srb.SRB_HaId = static_cast<std::uint8_t>(target->ha);
    srb.SRB_Target = static_cast<std::uint8_t>(target->target);
    srb.SRB_Lun = static_cast<std::uint8_t>(target->lun);
}

bool Aspi::noDevice() const { return useCurrentUnit && unit.type == 255; }

void Aspi::abortPending() {
    // pending_ is cleared before anything else, so at most one abort is sent for each submitted
    // request.
    if (!pending_) return;
    pending_ = false;
    // An abort goes out only while the manager still shows the request pending, and it names the
    // request block itself.
    if (readStatus(&srb.SRB_Status) != aspi::SS_PENDING || sendCommand == nullptr) return;
    aspi::SRB_Abort abort;
    abort.SRB_HaId = srb.SRB_HaId;
    abort.SRB_ToAbort = &srb;
    sendCommand(&abort);
}

void Aspi::spawn_command(unsigned char* buffer, long length) {
    abortPending();  // a request started and never finished must not complete into the reused block
    srb.SRB_CDBLen = static_cast<std::uint8_t>(cdbLength);
    writeBlocked = false;
    logCdb();
    if (noDevice()) return;
    // The sense area is cleared before each attempt, so any sense bytes seen afterwards belong to
    // this request.
    std::memset(srb.SenseArea, 0, 255);
    srb.SRB_Cmd = aspi::SC_EXEC_SCSI_CMD;
    // The sign of length gives the direction: positive reads into the buffer, negative writes from
    // it, and zero moves no data; for example -2048 makes a data-out request.
    if (length > 0)
        srb.SRB_Flags = aspi::SRB_DIR_IN | aspi::SRB_ENABLE_RESIDUAL_COUNT;
    else if (length < 0)
        srb.SRB_Flags = aspi::SRB_DIR_OUT | aspi::SRB_ENABLE_RESIDUAL_COUNT;
    else
        srb.SRB_Flags = aspi::SRB_ENABLE_RESIDUAL_COUNT;
    transferLength = transferFor(buffer, length);
    srb.SRB_BufLen = static_cast<std::uint32_t>(transferLength);
    srb.SRB_BufPointer = buffer;
    // With useCurrentUnit the block is addressed to the current unit; otherwise it keeps the
    // addressing that SetTarget gave it, as inquireUnit relies on.
    if (useCurrentUnit) SetTarget(&unit);
    srb.SRB_TargStat = 0;
    srb.SRB_HaStat = aspi::HASTAT_OK;
    // ATAPI adapters take 12-byte packets; the builders zeroed the bytes past the command's own length.
    if (srb.SRB_HaId < adapters.size() && adapters[srb.SRB_HaId].atapi && srb.SRB_CDBLen < 12) srb.SRB_CDBLen = 12;
    // The guard comes after the addressing, so it checks the adapter and target the request would
    // really go to; finish_command reports a refused request as kWriteRefused without waiting.
    if (!enwrite && length < 0 && srb.SRB_HaId == 0 && srb.SRB_Target == 0) {
        writeBlocked = true;
        display("Enable writing for device 0,0\n");
        return;
    }
    recordCdb(srb.SRB_CDBLen);
    // The status is set to pending before submission, so command_done cannot see the previous
    // request's completion.
    srb.SRB_Status = aspi::SS_PENDING;
    pending_ = true;
    // submitted_ (steady clock) gives the reported milliseconds; startTime (calendar clock) is
    // what the time limits are measured against.
    submitted_ = std::chrono::steady_clock::now();
    sendCommand(&srb);
    startTime = platform::calendarTime();
}

bool Aspi::command_done() { return readStatus(&srb.SRB_Status) != aspi::SS_PENDING; }

bool Aspi::wait_command_done() {
    int limit = platform::timeLimit(kGeneralLimit);
    // READ(10) gets the shorter limit; a limit of 0 means the wait ends only on completion or a
    // user break.
    if (cdb[0] == 0x28) limit = platform::timeLimit(kRead10Limit);
    if (cdb[0] == 0x04 || cdb[0] == 0xA1) limit = 0;  // FORMAT UNIT and BLANK take as long as they take
    for (;;) {
        if (command_done()) return true;
        // The clock is read on every turn, also without a limit: the manager completes a real drive's request
        // on a reading, and ends a request that never completes once it has waited an hour.
        std::time_t now = platform::calendarTime();
        // Checking again after reading the clock keeps a request that completed during that read
        // from being counted as timed out.
        if (command_done()) return true;
        if (limit != 0 && now - startTime > limit) {
            cause = "no answer within " + std::to_string(limit) + " s; the request was abandoned";
            return false;
        }
        // A break leaves the still-pending request to finish_command, which aborts it.
        if (device::userBreakHook != nullptr && device::userBreakHook()) {
            cause = "the request was abandoned on a user break";
            return false;
        }
        // A real drive's answer ends the wait as soon as it comes.
        platform::waitForAspiAnswer(kPollIntervalMs);
    }
}

CmdRet Aspi::finish_command() {
    CmdRet result;
    result.cdb = srb.CDBByte;
    result.sense = srb.SenseArea;
    result.senseArea = senseAreaLength;
    // pseudo_ stays true unless the request completes, which tells retryWanted and settle that the
    // result holds a pseudo status.
    pseudo_ = true;
    // An absent unit or a refused write was never submitted, so no wait happens.
    if (noDevice()) {
        result.status = result.targetStatus = device::kAspiNoDevice;
    } else if (writeBlocked) {
        result.status = result.targetStatus = device::kWriteRefused;
    } else {
        bool done = wait_command_done();
        result.ms = millisecondsSince(submitted_);
        // A request that did not complete is aborted before the result is built, so nothing can
        // later complete into the reused block.
        if (!done) abortPending();
        // A real drive's request the manager gave up (on the abort, or at its own time-out) was followed by a reset.
        takeAbandonNote();
        if (!done) {
            result.status = result.targetStatus = device::kAspiTimeout;
        } else {
            pending_ = false;
            pseudo_ = false;
            result.status = srb.SRB_Status;
            result.targetStatus = srb.SRB_TargStat;
            // The bytes moved are transferLength less what the block's length field holds after
            // the request, capped to int and floored at 0; for example 2048 with 512 left gives
            // 1536.
            result.bytes = std::max(0, transferLength - static_cast<int>(std::min<std::uint32_t>(srb.SRB_BufLen, 0x7FFFFFFF)));
            targetStatusRaw = srb.SRB_TargStat;
            // A cause is set only when the manager ended the request without a target status.
            if (srb.SRB_Status != aspi::SS_COMP && srb.SRB_TargStat == 0) cause = failureCause();
        }
    }
    result.ha = srb.SRB_HaId;
    result.target = srb.SRB_Target;
    result.lun = srb.SRB_Lun;
    return result;
}

void Aspi::beginAttempts() {
    // Each series of attempts starts out looking like a failed attempt without a target status.
    srb.SRB_TargStat = 0;
    srb.SRB_Status = aspi::SS_ERR;
}

bool Aspi::retryWanted(const CmdRet& result) {
    // No retry follows a pseudo time-out or user break, nor the adapter's own time-out; otherwise
    // only a request that ended SS_ERR without a target status is tried again.
    if (result.targetStatus == device::kAspiTimeout && pseudo_) return false;
    if (!pseudo_ && srb.SRB_HaStat == aspi::HASTAT_COMMAND_TIMEOUT) return false;  // the drive's own time-out
    return srb.SRB_TargStat == 0 && srb.SRB_Status == aspi::SS_ERR;
}

void Aspi::settle(CmdRet& result) {
    // A completed request counts as success with target status 0; a request with a target status
    // keeps it, along with its bytes and sense.
    if (!pseudo_) {
        if (srb.SRB_Status == aspi::SS_COMP) {
            result.targetStatus = 0;
            return;
        }
        if (result.targetStatus != 0) return;
        // Every attempt failed without a target status: that is no device (or a time-out), never a success.
        int pseudo = srb.SRB_HaStat == aspi::HASTAT_COMMAND_TIMEOUT ? device::kAspiTimeout : device::kAspiNoDevice;
        result.status = result.targetStatus = pseudo;
    }
    // Results with a pseudo status report no bytes moved and an all-zero sense area.
    result.bytes = 0;
    std::memset(srb.SenseArea, 0, sizeof srb.SenseArea);
}

int Aspi::reset() {
    aspi::SRB_BusDeviceReset request;
    request.SRB_HaId = static_cast<std::uint8_t>(unit.ha);
    request.SRB_Target = static_cast<std::uint8_t>(unit.target);
    request.SRB_Lun = static_cast<std::uint8_t>(unit.lun);
    sendCommand(&request);
    waitFor(&request.SRB_Status);
    return request.SRB_Status == aspi::SS_COMP ? 0 : 1;
}

unsigned char* Aspi::LastSense() { return srb.SenseArea; }

std::string Aspi::failureCause() const {
    char text[64];
    // SS_ERR is named by the host adapter status, with the system's last failure text appended
    // when there is one; any other manager status is named as it stands.
    if (srb.SRB_Status == aspi::SS_ERR) {
        const std::string& system = platform::lastFailure();
        std::snprintf(text, sizeof text, "host adapter status 0x%02x", static_cast<unsigned>(srb.SRB_HaStat));
        return system.empty() ? std::string(text) : std::string(text) + ": " + system;
    }
    std::snprintf(text, sizeof text, "the ASPI manager ended the request with status 0x%02x",
                  static_cast<unsigned>(srb.SRB_Status));
    return text;
}
