// The SCSI pass-through back-end: the drive scan by INQUIRY and one pass-through request per attempt.
#include "device/spti.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "device/cmdifc.h"
#include "gen/display.h"

namespace {

// The sense length each request asks the system to return; the size of record.sense is reported
// separately, as senseAreaLength.
constexpr std::uint8_t kSenseInfoLength = 24;
// Passed through platform::timeLimit for every request, so the system enforces the time-out and
// not this loop.
constexpr std::uint32_t kTimeOutSeconds = 3600;

// Text of a fixed-width field up to its first NUL, or all n bytes when it has none; for example 28
// bytes starting "ABC\0" give "ABC".
std::string fieldText(const unsigned char* bytes, std::size_t n) {
    const auto* end = static_cast<const unsigned char*>(std::memchr(bytes, 0, n));
    return std::string(reinterpret_cast<const char*>(bytes), end != nullptr ? static_cast<std::size_t>(end - bytes) : n);
}

}  // namespace

// The caller gets a new object, or null when the platform offers no pass-through.
Spti* TrySpti() {
    if (!platform::passThroughAvailable()) return nullptr;
    return new Spti();
}

// Init comes first so the drive list exists before any scan; cdb and sense point into record, so
// what the shared layer builds is written straight into the request.
Spti::Spti() {
    Init();
    cdb = record.cdb;
    sense = record.sense;
    senseAreaLength = static_cast<int>(sizeof record.sense);
}

Spti::~Spti() { adapters.clear(); }

// Lists the drive paths once; a later call returns the number of units kept by the last scan
// rather than the number of drives.
int Spti::Init() {
    if (initialised) return static_cast<int>(adapters.size());
    drives = platform::listDrives();
    initialised = true;
    return static_cast<int>(drives.size());
}

platform::Handle Spti::OpenDevice(const char* path) { return OpenDevice(path, false); }

// The handle is returned either way; report only decides whether a failure is printed.
platform::Handle Spti::OpenDevice(const char* path, bool report) {
    platform::Handle handle = platform::openDevice(path);
    if (handle == platform::kInvalidHandle && report) {
        notice(stdout, "\nError opening %s. Error: %d.  ", path, platform::lastError());
    }
    return handle;
}

// Marking each closed handle invalid keeps a later rescan from closing it a second time.
void Spti::closeUnitHandles() {
    for (HostAdapter& adapter : adapters)
        for (Unit& u : adapter.units)
            if (u.handle != platform::kInvalidHandle) {
                platform::closeDevice(u.handle);
                u.handle = platform::kInvalidHandle;
            }
}

// Only drives that open and answer the INQUIRY become units. For example, with drives a, b and c,
// if b fails to open and c answers with byte 4 at 0, only a is kept, as "0.target.lun", and 1 is
// returned.
int Spti::ScanAll() {
    ScanScope scope(*this);
    Unit saved = unit;
    closeUnitHandles();
    adapters.clear();
    HostAdapter pseudo;
    pseudo.name = "SPTI";
    adapters.push_back(pseudo);

    int kept = 0;
    unsigned char inquiry[256];
    for (const std::string& path : drives) {
        platform::Handle handle = OpenDevice(path.c_str(), false);
        if (handle == platform::kInvalidHandle) continue;
        Unit drive;
        drive.ha = drive.target = drive.lun = 255;
        drive.handle = handle;
        drive.path = path;
        // Refilled for each drive so that nothing of the previous drive's reply remains.
        std::memset(inquiry, 0x43, sizeof inquiry);
        CmdRet result = inquireUnit(*this, inquiry, &drive, 255);
        // A dropped drive is in no unit, so its handle must be closed here or it would stay open.
        if (inquiry[4] == 0) {
            platform::closeDevice(handle);
            continue;
        }
        // The kept count, not the position in the drive list, so unit names run 0, 1, 2 without
        // gaps.
        drive.ha = kept;
        drive.target = result.target;
        drive.lun = result.lun;
        drive.name = std::to_string(kept) + "." + std::to_string(drive.target) + "." + std::to_string(drive.lun);
        drive.type = static_cast<signed char>(inquiry[0]);
        // Bytes 8 to 35 of standard INQUIRY data hold the vendor, product and revision text.
        drive.description = fieldText(inquiry + 8, 28);
        std::memcpy(drive.inquiryHeader, inquiry, sizeof drive.inquiryHeader);
        drive.maxTransfer = static_cast<long>(platform::maxTransferLength(handle));
        adapters[0].id = static_cast<unsigned char>(kept);
        adapters[0].scsiId = 7;
        adapters[0].units.push_back(drive);
        ++kept;
    }

    // The current unit survives the rescan, with the new handle of its drive (its old one was closed).
    unit = saved;
    // The old handle was closed above; it is matched again by path, and it stays invalid when its
    // drive was not kept.
    if (unit.handle != platform::kInvalidHandle) {
        unit.handle = platform::kInvalidHandle;
        for (const Unit& u : adapters[0].units)
            if (u.path == unit.path) unit.handle = u.handle;
    }
    return kept;
}

int Spti::Scan(int adapter) { return adapter == 0 ? ScanAll() : 0; }

void Spti::HaPrint(HostAdapter* adapter) {
    display("\n\nHost Adaptor %d: SCSI ID: %d, Name: %s", static_cast<int>(adapter->id), static_cast<int>(adapter->scsiId),
            adapter->name.c_str());
}

void Spti::SetTarget(Unit* target) {
    record.pathId = static_cast<std::uint8_t>(target->ha);
    record.targetId = static_cast<std::uint8_t>(target->target);
    record.lun = static_cast<std::uint8_t>(target->lun);
    device = target->handle;
}

void Spti::spawn_command(unsigned char* buffer, long length) {
    // Everything but the CDB, which the builder has just written, starts afresh.
    record.scsiStatus = 0;
    // The address and handle from SetTarget are kept only in device; the record's address is
    // cleared before logCdb runs.
    record.pathId = record.targetId = record.lun = 0;
    record.senseInfoLength = 0;
    record.dataIn = 0;
    record.dataTransferLength = 0;
    record.timeOutValue = 0;
    record.dataBuffer = nullptr;
    std::memset(record.sense, 0, sizeof record.sense);
    record.cdbLength = static_cast<std::uint8_t>(cdbLength);
    timedOut_ = false;
    logCdb();
    // Nothing is sent; finish_command then reports kSptiNoDevice with the current unit's address.
    if (noDevice()) return;
    // Requests on the current unit override the address and handle that SetTarget chose.
    if (useCurrentUnit) {
        record.targetId = static_cast<std::uint8_t>(unit.target);
        record.lun = static_cast<std::uint8_t>(unit.lun);
        record.pathId = static_cast<std::uint8_t>(unit.ha);
        device = unit.handle;
    }
    // A positive length marks the request as data-in; the byte count itself comes from
    // transferFor.
    record.dataIn = length > 0 ? 1 : 0;
    transferLength = transferFor(buffer, length);
    record.dataTransferLength = static_cast<std::uint32_t>(transferLength);
    record.senseInfoLength = kSenseInfoLength;
    record.timeOutValue = static_cast<std::uint32_t>(platform::timeLimit(kTimeOutSeconds));
    record.dataBuffer = buffer;
    recordCdb(cdbLength);
    // Only the pass-through call is timed; finish_command reports the difference in milliseconds.
    started_ = std::chrono::steady_clock::now();
    bool ok = platform::passThrough(device, record, device::userBreakHook);
    ended_ = std::chrono::steady_clock::now();
    scsiStatus = record.scsiStatus;
    requestStatus = ok ? 1 : 4;
    // A request that timed out, was given up on a user break or found the drive still holding one given up
    // before is not tried again.
    const int error = ok ? 0 : platform::lastError();
    // Any other failure leaves timedOut_ false, so retryWanted may try the request again.
    timedOut_ = error == ETIMEDOUT || error == ECANCELED || error == EBUSY;
    if (!ok) cause = platform::lastFailure();
    takeAbandonNote();
}

CmdRet Spti::finish_command() {
    CmdRet result;
    result.sense = record.sense;
    result.cdb = record.cdb;
    result.senseArea = senseAreaLength;
    result.ha = static_cast<unsigned char>(unit.ha);
    if (noDevice()) {
        result.status = result.targetStatus = device::kSptiNoDevice;
        result.target = static_cast<unsigned char>(unit.target);
        result.lun = static_cast<unsigned char>(unit.lun);
        return result;
    }
    result.target = record.targetId;
    result.lun = record.lun;
    result.ms = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(ended_ - started_).count());
    result.status = requestStatus;
    result.targetStatus = scsiStatus;
    // Clamped so that the conversion to int cannot overflow; for example, 0x80000000 becomes
    // 0x7FFFFFFF.
    result.bytes = static_cast<int>(std::min<std::uint32_t>(record.dataTransferLength, 0x7FFFFFFF));
    return result;
}

// A retry happens only when the request failed with no SCSI status and was not timed out or given
// up.
bool Spti::retryWanted(const CmdRet&) { return scsiStatus == 0 && requestStatus == 4 && !timedOut_; }

void Spti::settle(CmdRet& result) {
    // A failed request with target status 0 is reported as kSptiNoDevice with 0 bytes and cleared
    // sense, so it is never read as a success.
    bool failedWithoutStatus = requestStatus != 1 && result.targetStatus == 0;
    if (result.targetStatus != device::kSptiNoDevice && !failedWithoutStatus) return;
    // No device, or every attempt failed without a target status: never a success.
    result.status = result.targetStatus = device::kSptiNoDevice;
    result.bytes = 0;
    std::memset(record.sense, 0, sizeof record.sense);
}
