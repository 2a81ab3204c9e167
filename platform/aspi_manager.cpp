// The in-process ASPI manager: "wnaspi32.dll" answered over the device set.
#include "platform/platform.h"

#include "platform/platform_internal.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace platform {
namespace {

using namespace aspi;

constexpr std::uint8_t kHostScsiId = 7;
constexpr std::uint8_t kMaxTargets = 8;
constexpr std::uint32_t kMaxTransfer = 16u << 20;  // of an adapter whose device names no limit of its own
constexpr int kRealTimeoutSeconds = 3600;  // a request's time-out, as the pass-through back-end's
constexpr std::uint8_t kNoDeviceType = 0x1F;

// A request that has not completed: one a virtual drive left unanswered, or one under way on a real drive.
struct Pending {
    std::time_t deadline = 0;
    Handle realHandle = kInvalidHandle;       // a real drive's request: the device it runs on
    std::unique_ptr<PassThroughRecord> record;  // ... and its pass-through record
    std::uint32_t requested = 0;
    bool reportResidual = false;
};

struct Manager {
    int loads = 0;
    std::uint64_t generation = 0;
    std::vector<Handle> handles;           // by adapter (device index); kInvalidHandle until opened
    // Requests under way or left unanswered, until they complete, are aborted or reset, or their deadline passes.
    std::map<SRB_ExecSCSICmd*, Pending> pending;
};

Manager& manager() {
    static Manager& instance = *new Manager;
    return instance;
}

void closeHandles(Manager& m) {
    for (Handle handle : m.handles)
        if (handle != kInvalidHandle) closeDevice(handle);
    m.handles.clear();
}

// Ends a pending request as aborted, giving a real drive's request up (unless its handle is closed already).
void abortOne(SRB_ExecSCSICmd* srb, Pending& request, bool handleOpen = true) {
    if (handleOpen && request.realHandle != kInvalidHandle) internal::abandonRealRequest(request.realHandle);
    srb->SRB_Status = SS_ABORTED;
}

// Ends every pending request as aborted: its device is gone, or about to go.
void abortPending(Manager& m, bool handlesOpen) {
    for (auto& [srb, request] : m.pending) abortOne(srb, request, handlesOpen);
    m.pending.clear();
}

// A device set replaced under us has closed our handles already.
void followDeviceSet(Manager& m) {
    const std::uint64_t generation = internal::deviceSetGeneration();
    if (generation == m.generation && m.handles.size() == devices().size()) return;
    abortPending(m, generation == m.generation);
    if (generation == m.generation) closeHandles(m);
    m.handles.assign(devices().size(), kInvalidHandle);
    m.generation = generation;
}

std::size_t adapterCount() { return std::min<std::size_t>(devices().size(), 255); }

// The open handle of an adapter's device, or kInvalidHandle when it does not open.
Handle deviceHandle(std::size_t adapter) {
    Manager& m = manager();
    followDeviceSet(m);
    if (m.handles[adapter] == kInvalidHandle) m.handles[adapter] = openDevice(devices()[adapter].path.c_str());
    return m.handles[adapter];
}

void copyText(std::uint8_t (&field)[16], const char* text) {
    std::memset(field, 0, sizeof field);
    std::memcpy(field, text, std::min(sizeof field, std::strlen(text)));
}

// The most bytes one request to the adapter may carry: the largest request of its one unit, for a real drive
// whose system says; kMaxTransfer otherwise, which no buffer of the program exceeds.
std::uint32_t maxTransfer(std::size_t adapter) {
    if (devices()[adapter].isVirtual) return kMaxTransfer;
    const Handle handle = deviceHandle(adapter);
    const std::uint32_t limit = handle == kInvalidHandle ? 0 : maxTransferLength(handle);
    return limit > 0 ? limit : kMaxTransfer;
}

std::uint32_t haInquiry(SRB_HAInquiry& srb) {
    if (srb.SRB_HaId >= adapterCount()) return srb.SRB_Status = SS_INVALID_HA;
    srb.HA_Count = static_cast<std::uint8_t>(adapterCount());
    srb.HA_SCSI_ID = kHostScsiId;
    copyText(srb.HA_ManagerId, "TOLVO ASPI");
    copyText(srb.HA_Identifier, devices()[srb.SRB_HaId].isVirtual ? "VIRTUAL" : "SG_IO");
    std::memset(srb.HA_Unique, 0, sizeof srb.HA_Unique);
    srb.HA_Unique[2] = 1;  // residual byte count supported
    srb.HA_Unique[3] = kMaxTargets;
    const std::uint32_t limit = maxTransfer(srb.SRB_HaId);
    for (int i = 0; i < 4; ++i) srb.HA_Unique[4 + i] = static_cast<std::uint8_t>(limit >> (8 * i));
    return srb.SRB_Status = SS_COMP;
}

// The peripheral type of a device: asked with INQUIRY, or for a virtual drive
// taken from its medium profile so that the scan sends the drive nothing.
bool deviceType(std::size_t adapter, std::uint8_t& type) {
    if (const vdrive::VirtualDrive* drive = internal::virtualDriveOfDevice(adapter)) {
        type = drive->config().profile == vdrive::Profile::Disk ? 0 : 5;
        return true;
    }
    const Handle handle = deviceHandle(adapter);
    if (handle == kInvalidHandle) return false;
    std::uint8_t data[36] = {};
    PassThroughRecord record;
    record.cdbLength = 6;
    record.cdb[0] = 0x12;
    record.cdb[4] = sizeof data;
    record.dataIn = 1;
    record.dataBuffer = data;
    record.dataTransferLength = sizeof data;
    record.senseInfoLength = 24;
    record.timeOutValue = 30;
    if (!passThrough(handle, record) || record.scsiStatus != 0 || record.dataTransferLength == 0) return false;
    if ((data[0] >> 5) == 3) return false;  // qualifier: no device at this LUN
    type = data[0] & 0x1F;
    return type != kNoDeviceType;
}

std::uint32_t getDeviceType(SRB_GDEVBlock& srb) {
    if (srb.SRB_HaId >= adapterCount()) return srb.SRB_Status = SS_INVALID_HA;
    std::uint8_t type = 0;
    if (srb.SRB_Target != 0 || srb.SRB_Lun != 0 || !deviceType(srb.SRB_HaId, type))
        return srb.SRB_Status = SS_NO_DEVICE;
    srb.SRB_DeviceType = type;
    return srb.SRB_Status = SS_COMP;
}

// Fills a request block from its pass-through record once the request is over.
std::uint32_t completeCommand(SRB_ExecSCSICmd& srb, bool ok, const PassThroughRecord& record,
                              std::uint32_t requested, bool reportResidual) {
    if (!ok) {
        // Nothing moved: SRB_BufLen, the residual, stays the whole length.
        srb.SRB_HaStat = lastError() == ETIMEDOUT ? HASTAT_COMMAND_TIMEOUT : HASTAT_DO_DU;
        return srb.SRB_Status = SS_ERR;
    }
    srb.SRB_TargStat = record.scsiStatus;
    if (reportResidual && requested != 0) srb.SRB_BufLen = requested - record.dataTransferLength;
    if (record.scsiStatus != 0) {
        const std::size_t room = std::min<std::size_t>(srb.SRB_SenseLen, sizeof srb.SenseArea);
        std::memcpy(srb.SenseArea, record.sense, std::min(room, sizeof record.sense));
        return srb.SRB_Status = SS_ERR;
    }
    return srb.SRB_Status = SS_COMP;
}

std::uint32_t executeCommand(SRB_ExecSCSICmd& srb) {
    Manager& m = manager();
    followDeviceSet(m);
    if (auto earlier = m.pending.find(&srb); earlier != m.pending.end()) {
        abortOne(earlier->first, earlier->second);
        m.pending.erase(earlier);
    }
    if (srb.SRB_HaId >= adapterCount()) return srb.SRB_Status = SS_INVALID_HA;
    const std::uint8_t direction = srb.SRB_Flags & (SRB_DIR_IN | SRB_DIR_OUT);
    const bool hasData = direction != 0 && srb.SRB_BufLen != 0;
    if (srb.SRB_CDBLen < 1 || srb.SRB_CDBLen > sizeof srb.CDBByte ||
        direction == (SRB_DIR_IN | SRB_DIR_OUT) || (hasData && srb.SRB_BufPointer == nullptr))
        return srb.SRB_Status = SS_INVALID_SRB;
    srb.SRB_HaStat = HASTAT_OK;
    srb.SRB_TargStat = 0;
    if (srb.SRB_Target != 0 || srb.SRB_Lun != 0) {
        srb.SRB_HaStat = HASTAT_SEL_TO;
        return srb.SRB_Status = SS_NO_DEVICE;
    }
    const Handle handle = deviceHandle(srb.SRB_HaId);
    if (handle == kInvalidHandle) {
        srb.SRB_HaStat = HASTAT_SEL_TO;
        return srb.SRB_Status = SS_NO_DEVICE;
    }

    auto record = std::make_unique<PassThroughRecord>();
    record->cdbLength = srb.SRB_CDBLen;
    std::memcpy(record->cdb, srb.CDBByte, sizeof record->cdb);
    record->senseInfoLength = static_cast<std::uint8_t>(std::min<std::size_t>(srb.SRB_SenseLen, sizeof record->sense));
    record->dataIn = direction == SRB_DIR_IN ? 1 : 0;
    record->dataBuffer = hasData ? srb.SRB_BufPointer : nullptr;
    record->dataTransferLength = hasData ? srb.SRB_BufLen : 0;
    record->timeOutValue = static_cast<std::uint32_t>(timeLimit(kRealTimeoutSeconds));
    const std::uint32_t requested = record->dataTransferLength;
    const bool reportResidual = (srb.SRB_Flags & SRB_ENABLE_RESIDUAL_COUNT) != 0;

    if (!devices()[srb.SRB_HaId].isVirtual) {
        // A real drive's request runs on while the caller polls its status; it completes on a calendar reading.
        if (!internal::startRealRequest(handle, *record)) return completeCommand(srb, false, *record, requested, false);
        bool ok = false;
        if (internal::pollRealRequest(handle, 0, &ok) != 0) return completeCommand(srb, ok, *record, requested, reportResidual);
        const std::time_t deadline = calendarTime() + timeLimit(kRealTimeoutSeconds);  // a reading services the others
        Pending& request = m.pending[&srb];
        request.deadline = deadline;
        request.realHandle = handle;
        request.record = std::move(record);
        request.requested = requested;
        request.reportResidual = reportResidual;
        return srb.SRB_Status = SS_PENDING;
    }
    const bool ok = passThrough(handle, *record);
    if (!ok && lastError() == ETIMEDOUT) {
        // A virtual drive that does not answer leaves its request pending, as a real drive's would be.
        const std::time_t deadline = calendarTime() + timeLimit(kRealTimeoutSeconds);
        m.pending[&srb].deadline = deadline;
        return srb.SRB_Status = SS_PENDING;
    }
    return completeCommand(srb, ok, *record, requested, reportResidual);
}

std::uint32_t abortRequest(SRB_Abort& srb) {
    Manager& m = manager();
    auto* target = static_cast<SRB_ExecSCSICmd*>(srb.SRB_ToAbort);
    const auto found = m.pending.find(target);
    if (found == m.pending.end()) return srb.SRB_Status = SS_ABORT_FAIL;
    abortOne(found->first, found->second);
    m.pending.erase(found);
    return srb.SRB_Status = SS_COMP;
}

std::uint32_t resetDevice(SRB_BusDeviceReset& srb) {
    Manager& m = manager();
    followDeviceSet(m);
    if (srb.SRB_HaId >= adapterCount()) return srb.SRB_Status = SS_INVALID_HA;
    if (srb.SRB_Target != 0 || srb.SRB_Lun != 0) return srb.SRB_Status = SS_NO_DEVICE;
    for (auto it = m.pending.begin(); it != m.pending.end();) {
        if (it->first->SRB_HaId != srb.SRB_HaId) {
            ++it;
            continue;
        }
        abortOne(it->first, it->second);
        it = m.pending.erase(it);
    }
    srb.SRB_HaStat = HASTAT_OK;
    srb.SRB_TargStat = 0;
    if (devices()[srb.SRB_HaId].isVirtual) {
        internal::virtualDriveOfDevice(srb.SRB_HaId)->reset();
        return srb.SRB_Status = SS_COMP;
    }
    const Handle handle = deviceHandle(srb.SRB_HaId);
    internal::HandleTarget target;
    if (handle == kInvalidHandle || !internal::resolveHandle(handle, target)) return srb.SRB_Status = SS_NO_DEVICE;
    int error = 0;
    if (!internal::resetSystemDevice(target.systemHandle, &error)) {
        internal::setLastError(error);
        return srb.SRB_Status = SS_ERR;
    }
    return srb.SRB_Status = SS_COMP;
}

}  // namespace

namespace internal {

void serviceAspiRequests(std::time_t now) {
    Manager& m = manager();
    for (auto it = m.pending.begin(); it != m.pending.end();) {
        SRB_ExecSCSICmd& srb = *it->first;
        Pending& request = it->second;
        bool ok = false;
        if (request.realHandle != kInvalidHandle && internal::pollRealRequest(request.realHandle, 0, &ok) != 0) {
            completeCommand(srb, ok, *request.record, request.requested, request.reportResidual);
            it = m.pending.erase(it);
            continue;
        }
        if (now < request.deadline) {
            ++it;
            continue;
        }
        if (request.realHandle != kInvalidHandle) internal::abandonRealRequest(request.realHandle);
        internal::setLastFailure("the drive did not answer within " + std::to_string(timeLimit(kRealTimeoutSeconds)) + " s");
        srb.SRB_HaStat = HASTAT_COMMAND_TIMEOUT;
        srb.SRB_Status = SS_ERR;
        it = m.pending.erase(it);
    }
}

}  // namespace internal

void waitForAspiAnswer(long milliseconds) {
    Manager& m = manager();
    for (auto it = m.pending.begin(); it != m.pending.end(); ++it) {
        Pending& request = it->second;
        if (request.realHandle == kInvalidHandle) continue;
        bool ok = false;
        if (internal::pollRealRequest(request.realHandle, static_cast<int>(std::max(milliseconds, 0L)), &ok) != 0) {
            completeCommand(*it->first, ok, *request.record, request.requested, request.reportResidual);
            m.pending.erase(it);
        }
        return;
    }
    sleepMs(milliseconds);
}

namespace {

std::uint32_t getSupportInfo() {
    Manager& m = manager();
    followDeviceSet(m);
    const std::size_t count = adapterCount();
    if (count == 0) return static_cast<std::uint32_t>(SS_NO_ADAPTERS) << 8;
    return (static_cast<std::uint32_t>(SS_COMP) << 8) | static_cast<std::uint32_t>(count);
}

std::uint32_t sendCommand(void* block) {
    if (block == nullptr) return SS_INVALID_SRB;
    switch (*static_cast<std::uint8_t*>(block)) {
    case SC_HA_INQUIRY: return haInquiry(*static_cast<SRB_HAInquiry*>(block));
    case SC_GET_DEV_TYPE: return getDeviceType(*static_cast<SRB_GDEVBlock*>(block));
    case SC_EXEC_SCSI_CMD: return executeCommand(*static_cast<SRB_ExecSCSICmd*>(block));
    case SC_ABORT_SRB: return abortRequest(*static_cast<SRB_Abort*>(block));
    case SC_RESET_DEV: return resetDevice(*static_cast<SRB_BusDeviceReset*>(block));
    default: return static_cast<std::uint8_t*>(block)[1] = SS_INVALID_CMD;
    }
}

// The module handle that loadLibrary gives out: the manager's own address.
Module managerModule() { return &manager(); }

bool isManagerName(const char* name) {
    std::string lower(name);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower == "wnaspi32.dll" || lower == "wnaspi32";
}

}  // namespace

Module loadLibrary(const char* name) {
    if (name == nullptr || !isManagerName(name)) {
        internal::setLastError(ENOENT);
        return nullptr;
    }
    ++manager().loads;
    return managerModule();
}

void* getProcAddress(Module module, const char* name) {
    if (module != managerModule() || manager().loads == 0 || name == nullptr) return nullptr;
    if (std::strcmp(name, "GetASPI32SupportInfo") == 0)
        return reinterpret_cast<void*>(static_cast<AspiSupportInfoFn>(getSupportInfo));
    if (std::strcmp(name, "SendASPI32Command") == 0)
        return reinterpret_cast<void*>(static_cast<AspiSendCommandFn>(sendCommand));
    return nullptr;
}

void freeLibrary(Module module) {
    Manager& m = manager();
    if (module != managerModule() || m.loads == 0) return;
    if (--m.loads > 0) return;
    const bool current = m.generation == internal::deviceSetGeneration();
    abortPending(m, current);
    if (current) closeHandles(m);
    m.handles.clear();
}

}  // namespace platform
