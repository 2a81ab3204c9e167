// The Linux system back-end of the device set: device nodes, open and close, and SG_IO.
#include "platform/linux_system.h"

#include "platform/platform_internal.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <map>

#include <dirent.h>
#include <fcntl.h>
#include <scsi/scsi.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

// Linux host and driver status codes (scsi.h of the kernel; not all C
// libraries export them).
constexpr unsigned kDidTimeOut = 0x03;
constexpr unsigned kDriverMask = 0x0F;
constexpr unsigned kDriverTimeout = 0x06;
constexpr unsigned kDriverSense = 0x08;

int systemSgIo(int fd, sg_io_hdr_t* header) { return ioctl(fd, SG_IO, header); }

linux_system::SgIoCall sgIo = systemSgIo;

struct Address {
    std::uint8_t pathId = 0, targetId = 0, lun = 0;
};

// The address of each open descriptor, asked once when it opens.
std::map<int, Address>& addresses() {
    static std::map<int, Address>& table = *new std::map<int, Address>;
    return table;
}

bool allDigits(const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool allLetters(const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

// Natural order of names that share a prefix: shorter first, then by text
// (sr2 before sr10, sdz before sdaa).
bool naturalLess(const std::string& a, const std::string& b) {
    return a.size() != b.size() ? a.size() < b.size() : a < b;
}

bool sgHasBlockDevice(const std::string& sgName) {
    const std::string dir = "/sys/class/scsi_generic/" + sgName + "/device/block";
    DIR* listing = opendir(dir.c_str());
    if (listing == nullptr) return false;
    bool found = false;
    while (const dirent* entry = readdir(listing)) {
        if (entry->d_name[0] != '.') found = true;
    }
    closedir(listing);
    return found;
}

bool isNodeOfType(const std::string& path, bool block) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return false;
    return block ? S_ISBLK(info.st_mode) : S_ISCHR(info.st_mode);
}

}  // namespace

namespace linux_system {

NodeSelection selectDeviceNodes(const std::vector<std::string>& names, const std::string& dir,
                                bool (*hasBlockDevice)(const std::string& sgName)) {
    std::vector<std::string> optical, disks, generic;
    for (const std::string& name : names) {
        if (name.size() < 3) continue;
        const std::string prefix = name.substr(0, 2), rest = name.substr(2);
        if (prefix == "sr" && allDigits(rest)) optical.push_back(name);
        else if (prefix == "sd" && allLetters(rest)) disks.push_back(name);
        else if (prefix == "sg" && allDigits(rest) && !hasBlockDevice(name)) generic.push_back(name);
    }
    for (auto* list : {&optical, &disks, &generic}) std::sort(list->begin(), list->end(), naturalLess);
    NodeSelection selection;
    for (const std::string& name : optical) selection.optical.push_back(dir + "/" + name);
    for (const std::string& name : disks) selection.others.push_back(dir + "/" + name);
    for (const std::string& name : generic) selection.others.push_back(dir + "/" + name);
    return selection;
}

void setSgIoForTesting(SgIoCall call) { sgIo = call ? call : systemSgIo; }

}  // namespace linux_system

namespace internal {

RealDevices findRealDevices() {
    std::vector<std::string> names;
    if (DIR* listing = opendir("/dev")) {
        while (const dirent* entry = readdir(listing)) names.emplace_back(entry->d_name);
        closedir(listing);
    }
    // Only nodes of the right kind: block for sr and sd, character for sg.
    names.erase(std::remove_if(names.begin(), names.end(),
                               [](const std::string& name) {
                                   const bool generic = name.rfind("sg", 0) == 0;
                                   return !isNodeOfType("/dev/" + name, !generic);
                               }),
                names.end());
    const linux_system::NodeSelection selection =
        linux_system::selectDeviceNodes(names, "/dev", sgHasBlockDevice);
    return RealDevices{selection.optical, selection.others};
}

// O_NONBLOCK both times: an optical drive with an empty tray opens only so.
int openSystemDevice(const std::string& path, int* error) {
    int fd = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *error = errno;
        return -1;
    }
    Address address;
    struct {
        int devId;
        int hostUniqueId;
    } idLun{};
    if (ioctl(fd, SCSI_IOCTL_GET_IDLUN, &idLun) == 0) {
        address.targetId = static_cast<std::uint8_t>(idLun.devId & 0xFF);
        address.lun = static_cast<std::uint8_t>((idLun.devId >> 8) & 0xFF);
        address.pathId = static_cast<std::uint8_t>((idLun.devId >> 16) & 0xFF);
    }
    addresses()[fd] = address;
    return fd;
}

void closeSystemDevice(int systemHandle) {
    addresses().erase(systemHandle);
    close(systemHandle);
}

void systemDeviceAddress(int systemHandle, std::uint8_t& pathId, std::uint8_t& targetId,
                         std::uint8_t& lun) {
    const auto found = addresses().find(systemHandle);
    const Address address = found == addresses().end() ? Address{} : found->second;
    pathId = address.pathId;
    targetId = address.targetId;
    lun = address.lun;
}

bool sendSystemCommand(int systemHandle, PassThroughRecord& record, int* error) {
    const std::uint32_t requested = record.dataTransferLength;
    sg_io_hdr_t header{};
    header.interface_id = 'S';
    header.cmd_len = record.cdbLength;
    header.cmdp = record.cdb;
    header.mx_sb_len = record.senseInfoLength;
    header.sbp = record.sense;
    header.dxfer_direction = requested == 0 ? SG_DXFER_NONE : record.dataIn ? SG_DXFER_FROM_DEV : SG_DXFER_TO_DEV;
    header.dxfer_len = requested;
    header.dxferp = requested == 0 ? nullptr : record.dataBuffer;
    header.timeout = record.timeOutValue > UINT_MAX / 1000 ? UINT_MAX : record.timeOutValue * 1000;

    int result;
    do {
        result = sgIo(systemHandle, &header);
    } while (result < 0 && errno == EINTR);
    if (result < 0) {
        *error = errno;
        record.scsiStatus = 0;
        record.dataTransferLength = 0;
        return false;
    }

    record.scsiStatus = header.status;
    const int residual = std::clamp(header.resid, 0, static_cast<int>(std::min<std::uint32_t>(requested, INT_MAX)));
    record.dataTransferLength = requested - static_cast<std::uint32_t>(residual);

    const unsigned driver = header.driver_status & kDriverMask;
    if (header.host_status != 0 || (driver != 0 && driver != kDriverSense)) {
        *error = header.host_status == kDidTimeOut || driver == kDriverTimeout ? ETIMEDOUT : EIO;
        return false;
    }
    return true;
}

bool resetSystemDevice(int systemHandle, int* error) {
    int kind = SG_SCSI_RESET_DEVICE;
    if (ioctl(systemHandle, SG_SCSI_RESET, &kind) == 0) return true;
    *error = errno;
    return false;
}

}  // namespace internal
}  // namespace platform
