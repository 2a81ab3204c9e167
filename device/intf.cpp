// The device interface: unit selection, the back-end choice and the command protocol both back-ends share.
#include "device/intf.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "device/aspi.h"
#include "device/buffers.h"
#include "device/spti.h"
#include "gen/display.h"

Intf* tap = nullptr;

namespace device {

bool (*userBreakHook)() = nullptr;

}  // namespace device

namespace {

// The failed-command count starts again from 0 once it has passed this.
constexpr int kErrorCountLimit = 5000;

}  // namespace

void Unit::Print() const {
    display("\n  %s [%s]  Type %d [%s]", name.c_str(), path.c_str(), type, description.c_str());
}

Intf::Intf() = default;

Intf::~Intf() = default;

void Intf::HaPrint(HostAdapter* adapter) { display("\nHost Adapter %d", static_cast<int>(adapter->id)); }

int Intf::OpenDevice() {
    if (deviceOpen) CloseDevice();
    deviceOpen = true;
    return 1;
}

platform::Handle Intf::OpenDevice(const char*) { return OpenDevice(); }

void Intf::CloseDevice() { deviceOpen = false; }

bool Intf::SetDevice(const char* name) {
    for (std::size_t i = 0; i < adapters.size(); ++i) {
        Unit* found = FindUnit(static_cast<int>(i), name);
        if (found == nullptr) continue;
        if (found->handle == platform::kInvalidHandle) {
            platform::Handle handle = OpenDevice(found->path.c_str());
            if (handle == platform::kInvalidHandle) continue;  // a unit that cannot be opened is passed over
            found->handle = handle;
        }
        unit = *found;
        return true;
    }
    return false;
}

bool Intf::SetDevice(int adapter, int target, int lun) {
    std::string name = std::to_string(adapter) + "." + std::to_string(target) + "." + std::to_string(lun);
    return SetDevice(name.c_str());
}

Unit* Intf::FindUnit(int adapterIndex, const char* name) {
    if (adapterIndex < 0 || static_cast<std::size_t>(adapterIndex) >= adapters.size() || name == nullptr) return nullptr;
    for (Unit& candidate : adapters[adapterIndex].units)
        if (candidate.name == name) return &candidate;
    return nullptr;
}

Unit* Intf::FindUnit(const char* name) {
    for (std::size_t i = 0; i < adapters.size(); ++i)
        if (Unit* found = FindUnit(static_cast<int>(i), name)) return found;
    return nullptr;
}

void Intf::PrintCDB() const {
    OneWrite oneWrite;
    int n = std::clamp(cdbLength, 0, device::kMaxCdbLength);
    for (int i = 0; i < n; ++i) display("%02X ", static_cast<int>(cdb[i]));
    display("\n");
}

// The room behind `buffer` in the buffer it belongs to: the read or write buffer whose data pointer it is (the read
// buffer for data in, the write buffer for data out, when both pointers meet there), else the one it points into,
// else buffSize for memory of the caller's own.
static long roomAt(const unsigned char* buffer, long length) {
    long room = std::max(buffSize, 0);
    auto roomIn = [&](const Buffer& b) { return std::min(room, static_cast<long>(b.base + b.size - buffer)); };
    bool inData = ibuf.base != nullptr && ibuf.data == buffer;
    bool outData = obuf.base != nullptr && obuf.data == buffer;
    if (inData && (!outData || length >= 0)) return roomIn(ibuf);
    if (outData) return roomIn(obuf);
    bool atAnEnd = false;
    for (const Buffer* b : {&ibuf, &obuf}) {
        if (b->base == nullptr || b->size <= 0) continue;
        if (buffer >= b->base && buffer < b->base + b->size) return roomIn(*b);
        if (buffer == b->base + b->size) atAnEnd = true;
    }
    return atAnEnd ? 0 : room;
}

int Intf::transferFor(const unsigned char* buffer, long length) {
    if (buffer == nullptr) return 0;  // nowhere to move data to or from
    unsigned long magnitude = length < 0 ? 0ul - static_cast<unsigned long>(length) : static_cast<unsigned long>(length);
    long room = roomAt(buffer, length);
    long n = magnitude > static_cast<unsigned long>(room) ? room : static_cast<long>(magnitude);
    if ((n & 1) != 0 && n < room) ++n;
    return static_cast<int>(n);
}

void Intf::checkCdbLength(int length) const {
    if (length < 1 || length > device::kMaxCdbLength)
        throw device::InterfaceError("CDB length " + std::to_string(length) + " is outside 1 to 16 bytes");
}

CmdRet Intf::command(unsigned char* buffer, long length, int n, std::initializer_list<int> cdbBytes) {
    checkCdbLength(n);
    std::memset(cdb, 0, device::kMaxCdbLength);
    cdbLength = n;
    int i = 0;
    for (int byte : cdbBytes) {
        if (i >= n) break;
        cdb[i++] = static_cast<unsigned char>(byte);
    }
    return command(buffer, length);
}

CmdRet Intf::command() {
    static unsigned char dummy[2];
    return command(dummy, 0);
}

CmdRet Intf::command(int n, const CDB* source) {
    checkCdbLength(n);
    std::memset(cdb, 0, device::kMaxCdbLength);
    cdbLength = n;
    std::memcpy(cdb, source->bytes, static_cast<std::size_t>(n));
    return command();
}

CmdRet Intf::command(unsigned char* buffer, long length, int n, const CDB* source) {
    checkCdbLength(n);
    std::memcpy(cdb, source->bytes, device::kMaxCdbLength);
    cdbLength = n;
    return command(buffer, length);
}

CmdRet Intf::command(unsigned char* buffer, long length) {
    checkCdbLength(cdbLength);
    // What the script wrote shows before the drive is asked, which may take long.
    flushDisplay();
    beginAttempts();
    CmdRet result;
    {
        SavedValue<bool> attempts(inCommand_, true);
        for (int attempt = 0; attempt < device::kAttempts; ++attempt) {
            cause.clear();
            abandonNote.clear();
            result = exec_command(buffer, length);
            if (!retryWanted(result)) break;
        }
    }
    settle(result);
    status = result.targetStatus;
    // The failure status alone cannot tell a refused request from a missing drive: say what happened.
    for (const std::string* line : {&cause, &abandonNote}) {
        if (status == 0 || line->empty()) continue;
        notice(stderr, "Device command %02Xh: %s\n", static_cast<unsigned>(cdb[0]), line->c_str());
    }
    if (errorCount > kErrorCountLimit)
        errorCount = 0;
    else if (status != 0)
        ++errorCount;
    result.LogCmd(cdbLength);
    if (status != 0) {
        result.LogSense();
        runErrorCallback();
    }
    return result;
}

void Intf::takeAbandonNote() {
    abandonNote = platform::takeAbandonReport();
    if (inCommand_ || abandonNote.empty()) return;
    notice(stderr, "Device command %02Xh: %s\n", static_cast<unsigned>(cdb[0]), abandonNote.c_str());
}

namespace {

// The sense bytes of a failed command, which its result points to. The commands an error callback sends reuse the
// back-end's sense area; the bytes are put back however the callback ends, so that the built-in that sent the
// failed command, and the script after it, still read that command's sense (a successful command in the callback
// left "No sense data"). The status and lastcdb stay those of the last command sent.
class FailedCommandSense {
public:
    explicit FailedCommandSense(Intf& intf) : intf_(intf) {
        if (intf.sense != nullptr && intf.senseAreaLength > 0)
            sense_.assign(intf.sense, intf.sense + intf.senseAreaLength);
    }
    FailedCommandSense(const FailedCommandSense&) = delete;
    FailedCommandSense& operator=(const FailedCommandSense&) = delete;
    ~FailedCommandSense() {
        if (intf_.sense != nullptr && !sense_.empty()) std::memcpy(intf_.sense, sense_.data(), sense_.size());
    }

private:
    Intf& intf_;
    std::vector<unsigned char> sense_;
};

}  // namespace

void Intf::runErrorCallback() {
    // Not during a bus scan, and not from a command that the callback itself sent: that would recurse without end.
    if (errorCallback == nullptr || scanning_ || inCallback_) return;
    SavedValue<bool> inCallback(inCallback_, true);
    FailedCommandSense failed(*this);
    errorCallback();
}

CmdRet Intf::exec_command(unsigned char* buffer, long length) {
    spawn_command(buffer, length);
    return finish_command();
}

void Intf::recordCdb(int n) {
    // Scripts only read the list: they can neither change it nor point into it. So a list that has the length
    // already is refilled in place, each element written only where its byte changed, which spares the
    // allocations of a new list on every command of a series.
    if (lastCdb.count == n) {
        int i = 0;
        for (ListItem* item = lastCdb.head; item != nullptr && i < n; item = item->next, ++i) {
            const int byte = cdb[i];
            if (item->type != DT_INT || item->toInt64() != byte) *item = byte;
        }
        return;
    }
    lastCdb.clear();
    for (int i = 0; i < n; ++i) lastCdb.push(DataVar(static_cast<int>(cdb[i])));
}

void Intf::logCdb() const {
    if (logger != nullptr) logger->logcdb(cdb, cdbLength);
}

bool SetIntf(Intf** where, int preference) {
    if (preference == kPreferAspi) {
        if (Aspi* aspi = TryAspi()) {
            *where = aspi;
            return true;
        }
    }
    if (Spti* spti = TrySpti()) {
        *where = spti;
        return true;
    }
    *where = TryAspi();
    return *where != nullptr;
}
