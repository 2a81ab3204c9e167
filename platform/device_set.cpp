// The device set (TOLVO_DEVICES), the handle table and the pass-through request over it.
#include "platform/platform.h"

#include "platform/platform_internal.h"
#include "platform/vdrive/virtual_drive.h"
#include "values/ascii.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

using internal::DeviceItem;

// A null drive marks a real device, which is opened by its path through the system's own handle.
struct Device {
    DeviceEntry entry;
    std::unique_ptr<vdrive::VirtualDrive> drive;  // set for a virtual entry
};

// A handle is the index of its slot. systemHandle stays -1 for a virtual device, whose requests
// never reach the system.
struct Slot {
    bool open = false;
    std::size_t device = 0;
    int systemHandle = -1;
};

// Each install adds one to generation, which deviceSetGeneration exposes. After a change, handles
// and device indices from the earlier set no longer refer to the same devices.
struct DeviceSet {
    bool configured = false;
    std::vector<Device> devices;
    // Kept in the same order as devices, so an index into devices() is also a device index.
    std::vector<DeviceEntry> entries;  // the public view of devices
    std::vector<Slot> slots;
    std::uint64_t generation = 0;
    int lastError = 0;
    std::string error;    // why the TOLVO_DEVICES text was refused
    std::string failure;  // why the last request failed without a status
    std::string abandonReport;  // what became of the last request given up
};

// Never destroyed: the device back-ends release their handles from the
// destructors of other process-wide objects, in no order we control.
DeviceSet& state() {
    // The object is made on the first call and never deleted, so it stays usable however late
    // another object's destructor calls in.
    static DeviceSet& set = *new DeviceSet;
    return set;
}

const char* const kDefaultList = "real,virtual";

// Empty fields are kept, and at least one part always comes back: "a::b" gives "a", "", "b", and
// "" gives one empty string.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const auto at = text.find(separator, start);
        parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) return parts;
        start = at + 1;
    }
}

// A file whose bytes can be read by position as an image: not a directory, which opens but reads nothing, nor a
// FIFO or a socket, which cannot be read so (and a FIFO would hold the open until a writer came).
bool isReadableFile(const std::string& path) {
    // stat follows links, so a link to an image counts as the image.
    struct stat info {};
    if (stat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode) || S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode))
        return false;
    // The trial open checks that the file may be read, which stat alone does not show; the
    // descriptor is closed at once.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    close(fd);
    return true;
}

// A device path item must be a node a SCSI command can be sent to; anything else (an image, /dev/null) would
// become a unit on which every command fails.
bool checkDevicePath(const std::string& path, std::string& error) {
    if (internal::isScsiDeviceNode(path)) return true;
    struct stat info {};
    // lstat does not follow links, so a dangling link counts as existing. Only a missing entry or
    // directory is reported as absent; any other lstat failure gets the longer message below.
    if (lstat(path.c_str(), &info) != 0 && (errno == ENOENT || errno == ENOTDIR)) {
        error = "\"" + path + "\" does not exist";
        return false;
    }
    error = "\"" + path + "\" is not a SCSI generic (sg) or CD-ROM (sr) device node; ";
    // A disk's block node takes no command here, and is no disc image either.
    if (const std::string wayIn = internal::diskWayIn(path); !wayIn.empty())
        error += "for the disk use " + wayIn;
    else
        error += "for a disc image use virtual:cdrom:" + path;
    return false;
}

// virtual[:profile[:image][:flag...]]: last fields "ua" (unit attention on),
// "wp" (write-protected medium), "long" (96-byte INQUIRY data) and "ro" (a reader, not a recorder), in any order;
// the fields between the profile and them are the image path (which may hold ':').
bool parseVirtualItem(const std::string& item, vdrive::Config& config, std::string& error) {
    // The leading "virtual" field is dropped. "virtual:cdrom:/a:b.iso:wp:ua" leaves cdrom, /a,
    // b.iso, wp, ua; ua and wp become flags, cdrom the profile, and "/a:b.iso" the image.
    std::vector<std::string> fields = split(item, ':');
    fields.erase(fields.begin());
    for (;;) {
        // A flag is taken only while at least one other field stays before it. "virtual:ro"
        // therefore reads "ro" as a profile, and flags without a profile need an empty one, as in
        // "virtual::ro".
        if (fields.size() < 2) break;
        const std::string& flag = fields.back();
        if (flag == "ua")
            config.unitAttention = true;
        else if (flag == "wp")
            config.writeProtected = true;
        else if (flag == "long")
            config.longInquiry = true;
        else if (flag == "ro")
            config.reader = true;
        else
            break;
        fields.pop_back();
    }
    if (!fields.empty()) {
        // An empty profile field keeps the profile that config already holds.
        if (!fields[0].empty() && !vdrive::parseProfile(fields[0], config.profile)) {
            error = "unknown medium profile \"" + fields[0] +
                    "\" (none, cdrom, cdr, cdrw, dvdram or disk)";
            return false;
        }
        fields.erase(fields.begin());
    }
    std::string image;
    // Joining the remaining fields with ':' gives back the colons that split removed from the
    // path.
    for (std::size_t i = 0; i < fields.size(); ++i) image += (i ? ":" : "") + fields[i];
    if (!image.empty()) {
        if (!isReadableFile(image)) {
            error = "cannot read the image file \"" + image + "\"";
            return false;
        }
        config.imagePath = image;
    }
    return true;
}

// Every handle given out before becomes invalid, and resolveHandle then answers EBADF for it.
void closeAllHandles(DeviceSet& set) {
    for (Slot& slot : set.slots) {
        if (slot.open && slot.systemHandle >= 0) internal::closeSystemDevice(slot.systemHandle);
        slot = Slot{};
    }
    set.slots.clear();
}

// A real path already in the list is not added again, so the first item that names a path fixes
// its place.
void addReal(std::vector<Device>& devices, const std::string& path) {
    for (const Device& device : devices)
        if (!device.entry.isVirtual && device.entry.path == path) return;
    devices.push_back(Device{DeviceEntry{path, false}, nullptr});
}

// Devices follow the items in order, except that the non-optical nodes from real-all come after
// all the others. Virtual entries are named by count: "virtual,real-all" gives virtual:0, then the
// optical drives, then the other nodes.
std::vector<Device> buildDevices(const std::vector<DeviceItem>& items) {
    std::vector<Device> devices;
    std::vector<std::string> later;  // disks and generic nodes: after everything else
    bool scanned = false;
    internal::RealDevices real;
    std::size_t virtualCount = 0;
    for (const DeviceItem& item : items) {
        switch (item.kind) {
        case DeviceItem::Kind::Real:
        case DeviceItem::Kind::RealAll:
            // The system is scanned once, however many real or real-all items appear.
            if (!scanned) real = internal::findRealDevices();
            scanned = true;
            for (const std::string& path : real.optical) addReal(devices, path);
            if (item.kind == DeviceItem::Kind::RealAll)
                later.insert(later.end(), real.others.begin(), real.others.end());
            break;
        case DeviceItem::Kind::Path:
            addReal(devices, item.path);
            break;
        case DeviceItem::Kind::Virtual:
            devices.push_back(Device{DeviceEntry{"virtual:" + std::to_string(virtualCount++), true},
                                     std::make_unique<vdrive::VirtualDrive>(item.config)});
            break;
        }
    }
    for (const std::string& path : later) addReal(devices, path);
    return devices;
}

// The first virtual drive whose medium could not be made, as an error text.
bool mediaMade(const std::vector<Device>& devices, std::string& error) {
    for (const Device& device : devices) {
        if (device.drive && !device.drive->mediumError().empty()) {
            error = device.entry.path + ": " + device.drive->mediumError();
            return false;
        }
    }
    return true;
}

void install(DeviceSet& set, std::vector<Device> devices) {
    // Slots refer to devices by index, so they are closed before the device list they point into
    // is replaced.
    closeAllHandles(set);
    set.devices = std::move(devices);
    set.entries.clear();
    for (const Device& device : set.devices) set.entries.push_back(device.entry);
    set.configured = true;
    ++set.generation;
}

// A TOLVO_DEVICES text that cannot be read gives no device at all, never a default set: a drive the user did not
// name must not receive the commands meant for another.
DeviceSet& configuredState() {
    // The set is built from the environment on the first use only. After that, only
    // configureDevices replaces it.
    DeviceSet& set = state();
    if (set.configured) return set;
    const char* value = std::getenv("TOLVO_DEVICES");
    std::vector<DeviceItem> items;
    std::string error;
    std::vector<Device> made;
    // An unset variable is passed as "", which parseDeviceList turns into the default list.
    if (internal::parseDeviceList(value ? value : "", items, error)) made = buildDevices(items);
    // On any error the set is empty, and the text is kept for deviceSetError. It is still
    // installed, so the variable is not read again.
    if (!error.empty() || !mediaMade(made, error)) {
        made.clear();
        set.error = error;
    }
    install(set, std::move(made));
    return set;
}

bool validRecord(const PassThroughRecord& record) {
    // cdbLength must fit 1 to the size of cdb, and the sense length must not exceed the sense
    // buffer. A buffer is required only when some data is to be moved.
    if (record.cdbLength < 1 || record.cdbLength > sizeof record.cdb) return false;
    if (record.senseInfoLength > sizeof record.sense) return false;
    return record.dataTransferLength == 0 || record.dataBuffer != nullptr;
}

bool sendToVirtual(vdrive::VirtualDrive& drive, PassThroughRecord& record) {
    vdrive::Request request;
    request.cdb = record.cdb;
    request.cdbLength = record.cdbLength;
    // A zero length means no data phase, whatever dataIn says.
    request.direction = record.dataTransferLength == 0 ? vdrive::Direction::None
                        : record.dataIn               ? vdrive::Direction::In
                                                      : vdrive::Direction::Out;
    request.data = record.dataBuffer;
    request.length = record.dataTransferLength;
    request.sense = record.sense;
    request.senseCapacity = record.senseInfoLength;
    const vdrive::Reply reply = drive.execute(request);
    // A virtual drive answers at address 0, 0, 0.
    record.pathId = record.targetId = record.lun = 0;
    switch (reply.outcome) {
    case vdrive::Outcome::Delivered:
        record.scsiStatus = reply.status;
        // The reported length never exceeds the length the caller asked for.
        record.dataTransferLength = std::min(reply.transferred, record.dataTransferLength);
        return true;
    case vdrive::Outcome::TransportFailure:
        record.scsiStatus = 0;
        record.dataTransferLength = 0;
        internal::setLastError(EIO);
        state().failure = "the host adapter failed the request before a status (the data phase did not match)";
        return false;
    case vdrive::Outcome::Timeout:
        record.scsiStatus = 0;
        record.dataTransferLength = 0;
        internal::setLastError(ETIMEDOUT);
        state().failure = "the drive did not answer within the time-out";
        return false;
    }
    // Reached only for an outcome outside the three handled above.
    return false;
}

}  // namespace

namespace internal {

bool parseDeviceList(const std::string& list, std::vector<DeviceItem>& items, std::string& error) {
    items.clear();
    std::string text = trim(list);
    if (text.empty()) text = kDefaultList;
    // "none" on its own gives an empty list and succeeds; as one item among others it is refused
    // below.
    if (text == "none") return true;
    for (const std::string& raw : split(text, ',')) {
        const std::string item = trim(raw);
        DeviceItem parsed;
        if (item == "none") {
            error = "\"none\" cannot be combined with other items";
            return false;
        } else if (item == "real") {
            parsed.kind = DeviceItem::Kind::Real;
        } else if (item == "real-all") {
            parsed.kind = DeviceItem::Kind::RealAll;
        } else if (item == "virtual" || item.rfind("virtual:", 0) == 0) {
            parsed.kind = DeviceItem::Kind::Virtual;
            if (!parseVirtualItem(item, parsed.config, error)) return false;
        } else if (item.find('/') != std::string::npos || access(item.c_str(), F_OK) == 0) {
            if (!checkDevicePath(item, error)) return false;
            parsed.kind = DeviceItem::Kind::Path;
            parsed.path = item;
        } else {
            error = "unknown item \"" + item +
                    "\" (real, real-all, a device path, or virtual[:profile[:image][:ua][:wp][:long][:ro]])";
            return false;
        }
        items.push_back(parsed);
    }
    return true;
}

// A negative, out-of-range or closed handle fails with EBADF, and target is left untouched.
bool resolveHandle(Handle handle, HandleTarget& target) {
    DeviceSet& set = configuredState();
    if (handle < 0 || static_cast<std::size_t>(handle) >= set.slots.size() ||
        !set.slots[static_cast<std::size_t>(handle)].open) {
        set.lastError = EBADF;
        return false;
    }
    const Slot& slot = set.slots[static_cast<std::size_t>(handle)];
    target.deviceIndex = slot.device;
    // Null for a real device; callers use this to tell the two kinds apart.
    target.drive = set.devices[slot.device].drive.get();
    target.systemHandle = slot.systemHandle;
    return true;
}

vdrive::VirtualDrive* virtualDriveOfDevice(std::size_t deviceIndex) {
    DeviceSet& set = configuredState();
    return deviceIndex < set.devices.size() ? set.devices[deviceIndex].drive.get() : nullptr;
}

std::uint64_t deviceSetGeneration() { return configuredState().generation; }

void setLastError(int code) { state().lastError = code; }

}  // namespace internal

const std::vector<DeviceEntry>& devices() { return configuredState().entries; }

const std::string& deviceSetError() { return configuredState().error; }

bool configureDevices(const std::string& list, std::string* error) {
    std::vector<DeviceItem> items;
    std::string message;
    std::vector<Device> made;
    if (internal::parseDeviceList(list, items, message)) made = buildDevices(items);
    if (!message.empty() || !mediaMade(made, message)) {
        if (error) *error = message;
        return false;
    }
    install(state(), std::move(made));
    state().error.clear();
    return true;
}

// index counts virtual devices only: index 1 is the second virtual entry, whatever real entries
// lie between.
vdrive::VirtualDrive* virtualDrive(std::size_t index) {
    for (Device& device : configuredState().devices) {
        if (!device.drive) continue;
        if (index == 0) return device.drive.get();
        --index;
    }
    return nullptr;
}

bool passThroughAvailable() { return !configuredState().devices.empty(); }

std::vector<std::string> listDrives() {
    std::vector<std::string> paths;
    for (const DeviceEntry& entry : devices()) paths.push_back(entry.path);
    return paths;
}

// The path must equal an entry's path exactly, "virtual:0" included. Opening the same device twice
// gives two handles, and only real devices get a system handle.
Handle openDevice(const char* path) {
    DeviceSet& set = configuredState();
    if (path == nullptr) {
        set.lastError = EINVAL;
        return kInvalidHandle;
    }
    std::size_t index = 0;
    while (index < set.devices.size() && set.devices[index].entry.path != path) ++index;
    if (index == set.devices.size()) {
        set.lastError = ENOENT;
        return kInvalidHandle;
    }
    Slot slot;
    slot.open = true;
    slot.device = index;
    if (!set.devices[index].drive) {
        int error = 0;
        slot.systemHandle = internal::openSystemDevice(path, &error);
        if (slot.systemHandle < 0) {
            set.lastError = error;
            return kInvalidHandle;
        }
    }
    // The lowest closed slot is reused, so a closed handle's number may be given out again.
    auto free = std::find_if(set.slots.begin(), set.slots.end(), [](const Slot& s) { return !s.open; });
    if (free == set.slots.end()) free = set.slots.insert(set.slots.end(), slot);
    else *free = slot;
    return static_cast<Handle>(free - set.slots.begin());
}

void closeDevice(Handle handle) {
    DeviceSet& set = configuredState();
    // A handle out of range is ignored. A closed slot is only reset again, so closing twice is
    // harmless.
    if (handle < 0 || static_cast<std::size_t>(handle) >= set.slots.size()) return;
    Slot& slot = set.slots[static_cast<std::size_t>(handle)];
    if (slot.open && slot.systemHandle >= 0) internal::closeSystemDevice(slot.systemHandle);
    slot = Slot{};
}

std::uint32_t maxTransferLength(Handle handle) {
    internal::HandleTarget target;
    // A bad handle or a virtual device gives 0.
    if (!internal::resolveHandle(handle, target) || target.drive != nullptr) return 0;
    return internal::systemMaxTransfer(target.systemHandle);
}

bool driverBound(Handle handle) {
    internal::HandleTarget target;
    if (!internal::resolveHandle(handle, target) || target.drive != nullptr) return false;
    return internal::systemDriverBound(target.systemHandle);
}

int lastError() { return state().lastError; }

namespace internal {

bool startRealRequest(Handle handle, PassThroughRecord& record) {
    HandleTarget target;
    if (!resolveHandle(handle, target)) return false;
    if (!validRecord(record) || target.drive != nullptr) {
        setLastError(EINVAL);
        return false;
    }
    // The device's address is filled into the record before the command starts.
    systemDeviceAddress(target.systemHandle, record.pathId, record.targetId, record.lun);
    int error = 0;
    if (startSystemCommand(target.systemHandle, record, &error)) return true;
    setLastError(error);
    state().failure = systemFailure();
    return false;
}

// The result is 0 while the command is still running and 1 once it has ended. ok then tells
// whether it delivered; a bad handle counts as ended and failed.
int pollRealRequest(Handle handle, int waitMs, bool* ok) {
    HandleTarget target;
    if (!resolveHandle(handle, target) || target.drive != nullptr) {
        *ok = false;
        return 1;
    }
    int error = 0;
    if (pollSystemCommand(target.systemHandle, waitMs, ok, &error) == 0) return 0;
    if (!*ok) {
        setLastError(error);
        state().failure = systemFailure();
    }
    return 1;
}

void abandonRealRequest(Handle handle) {
    HandleTarget target;
    if (!resolveHandle(handle, target) || target.drive != nullptr) return;
    // An empty report leaves the previous one in place.
    if (std::string report = abandonSystemCommand(target.systemHandle); !report.empty())
        state().abandonReport = std::move(report);
}

void setLastFailure(const std::string& text) { state().failure = text; }

}  // namespace internal

// Virtual requests finish within the call. Real ones are started, then polled until they end.
// Without abandon, the single poll waits with no limit; with it, the callback is asked after every
// 50 ms slice. A yes gives up the request and fails it with ECANCELED, status 0 and no data.
bool passThrough(Handle handle, PassThroughRecord& record, bool (*abandon)()) {
    internal::HandleTarget target;
    if (!internal::resolveHandle(handle, target)) {
        state().failure = "the device is not open";
        return false;
    }
    if (!validRecord(record)) {
        internal::setLastError(EINVAL);
        state().failure = "the request is malformed";
        return false;
    }
    if (target.drive) return sendToVirtual(*target.drive, record);
    if (!internal::startRealRequest(handle, record)) return false;
    // Waits in short slices when the caller may give the request up, else until the request is over.
    constexpr int kSliceMs = 50;
    for (;;) {
        bool ok = false;
        if (internal::pollRealRequest(handle, abandon ? kSliceMs : -1, &ok) != 0) return ok;
        if (abandon != nullptr && abandon()) {
            internal::abandonRealRequest(handle);
            record.scsiStatus = 0;
            record.dataTransferLength = 0;
            internal::setLastError(ECANCELED);
            state().failure = "the request was abandoned on a user break";
            return false;
        }
    }
}

const std::string& lastFailure() { return state().failure; }

// The report is handed out once; a second call returns an empty text until another request is
// given up.
std::string takeAbandonReport() { return std::exchange(state().abandonReport, {}); }

}  // namespace platform
