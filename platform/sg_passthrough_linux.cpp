// The Linux system back-end of the device set: device nodes, open and close, and SG_IO.
#include "platform/linux_system.h"

#include "platform/platform_internal.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <cstdio>
#include <map>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <scsi/scsi.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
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

bool (*nodeCheck)(const std::string& path) = nullptr;

struct Address {
    std::uint8_t pathId = 0, targetId = 0, lun = 0;
};

// An open real device: its address, the SCSI generic node its requests go through (the asynchronous
// write/poll/read interface, so that no wait blocks), and the request under way.
struct Node {
    Address address;
    std::string genericPath;   // empty: no sg node, requests use the blocking SG_IO call on the node itself
    int genericFd = -1;
    bool started = false;      // a request went out and has not been collected
    bool answered = false;     // its answer is in header
    bool fakePending = false;  // a test's SG_IO call left it running
    sg_io_hdr_t header{};
    int callResult = 0;        // of a synchronous call
    int callError = 0;
    PassThroughRecord* record = nullptr;
    std::uint32_t requested = 0;
};

// Every open descriptor, set up once when it opens.
std::map<int, Node>& nodes() {
    static std::map<int, Node>& table = *new std::map<int, Node>;
    return table;
}

Node* nodeOf(int fd) {
    const auto found = nodes().find(fd);
    return found == nodes().end() ? nullptr : &found->second;
}

// The SCSI generic node of a block device node (/dev/sr0 -> /dev/sg1), or of an sg node itself; empty when
// there is none (the sg driver is not loaded).
std::string genericNodeOf(int fd) {
    struct stat info {};
    if (fstat(fd, &info) != 0) return {};
    if (!S_ISBLK(info.st_mode)) return {};
    const std::string dir = "/sys/dev/block/" + std::to_string(major(info.st_rdev)) + ":" +
                            std::to_string(minor(info.st_rdev)) + "/device/scsi_generic";
    DIR* listing = opendir(dir.c_str());
    if (listing == nullptr) return {};
    std::string name;
    while (const dirent* entry = readdir(listing))
        if (entry->d_name[0] != '.') name = entry->d_name;
    closedir(listing);
    return name.empty() ? "" : "/dev/" + name;
}

std::string failureText;

void setFailure(std::string text) { failureText = std::move(text); }

std::string hex2(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02x", value & 0xFFFF);
    return text;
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

bool isScsiNode(mode_t mode, dev_t device) {
    constexpr unsigned kScsiCdromMajor = 11, kScsiGenericMajor = 21;
    if (S_ISBLK(mode)) return major(device) == kScsiCdromMajor;
    if (S_ISCHR(mode)) return major(device) == kScsiGenericMajor;
    return false;
}

void setNodeCheckForTesting(bool (*isDeviceNode)(const std::string& path)) { nodeCheck = isDeviceNode; }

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

bool isScsiDeviceNode(const std::string& path) {
    if (nodeCheck != nullptr) return nodeCheck(path);
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && linux_system::isScsiNode(info.st_mode, info.st_rdev);
}

// O_NONBLOCK both times: an optical drive with an empty tray opens only so.
int openSystemDevice(const std::string& path, int* error) {
    int fd = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *error = errno;
        return -1;
    }
    Node node;
    struct {
        int devId;
        int hostUniqueId;
    } idLun{};
    if (ioctl(fd, SCSI_IOCTL_GET_IDLUN, &idLun) == 0) {
        node.address.targetId = static_cast<std::uint8_t>(idLun.devId & 0xFF);
        node.address.lun = static_cast<std::uint8_t>((idLun.devId >> 8) & 0xFF);
        node.address.pathId = static_cast<std::uint8_t>((idLun.devId >> 16) & 0xFF);
    }
    struct stat info {};
    if (fstat(fd, &info) == 0 && linux_system::isScsiNode(info.st_mode, info.st_rdev) && S_ISCHR(info.st_mode))
        node.genericPath = path;
    else
        node.genericPath = genericNodeOf(fd);
    if (!node.genericPath.empty()) {
        node.genericFd = node.genericPath == path ? fd : open(node.genericPath.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (node.genericFd < 0) node.genericPath.clear();
    }
    nodes()[fd] = node;
    return fd;
}

void closeSystemDevice(int systemHandle) {
    if (Node* node = nodeOf(systemHandle)) {
        if (node->genericFd >= 0 && node->genericFd != systemHandle) close(node->genericFd);
        nodes().erase(systemHandle);
    }
    close(systemHandle);
}

void systemDeviceAddress(int systemHandle, std::uint8_t& pathId, std::uint8_t& targetId,
                         std::uint8_t& lun) {
    const Node* node = nodeOf(systemHandle);
    const Address address = node == nullptr ? Address{} : node->address;
    pathId = address.pathId;
    targetId = address.targetId;
    lun = address.lun;
}

bool startSystemCommand(int systemHandle, PassThroughRecord& record, int* error) {
    Node* node = nodeOf(systemHandle);
    if (node == nullptr) {
        *error = EBADF;
        setFailure("the device is not open");
        return false;
    }
    if (node->started) abandonSystemCommand(systemHandle);
    const std::uint32_t requested = record.dataTransferLength;
    sg_io_hdr_t& header = node->header;
    header = sg_io_hdr_t{};
    header.interface_id = 'S';
    header.cmd_len = record.cdbLength;
    header.cmdp = record.cdb;
    header.mx_sb_len = record.senseInfoLength;
    header.sbp = record.sense;
    header.dxfer_direction = requested == 0 ? SG_DXFER_NONE : record.dataIn ? SG_DXFER_FROM_DEV : SG_DXFER_TO_DEV;
    header.dxfer_len = requested;
    header.dxferp = requested == 0 ? nullptr : record.dataBuffer;
    header.timeout = record.timeOutValue > UINT_MAX / 1000 ? UINT_MAX : record.timeOutValue * 1000;
    node->record = &record;
    node->requested = requested;
    node->answered = node->fakePending = false;

    if (sgIo != systemSgIo || node->genericFd < 0) {
        // A test's call, or a node without the sg driver: one blocking call (a test's may leave it running).
        int result;
        do {
            result = sgIo(systemHandle, &header);
        } while (result < 0 && errno == EINTR);
        node->started = true;
        node->fakePending = result == 1;
        node->answered = result != 1;
        node->callResult = result;
        node->callError = result < 0 ? errno : 0;
        return true;
    }
    ssize_t written;
    do {
        written = write(node->genericFd, &header, sizeof header);
    } while (written < 0 && errno == EINTR);
    if (written < 0) {
        *error = errno;
        setFailure(std::string("the sg driver refused the request: ") + std::strerror(errno) + " (errno " +
                   std::to_string(errno) + ")");
        record.scsiStatus = 0;
        record.dataTransferLength = 0;
        return false;
    }
    node->started = true;
    node->callResult = 0;
    node->callError = 0;
    return true;
}

int pollSystemCommand(int systemHandle, int waitMs, bool* ok, int* error) {
    Node* node = nodeOf(systemHandle);
    if (node == nullptr || !node->started) {
        *ok = false;
        *error = EBADF;
        return 1;
    }
    if (node->fakePending) {
        const int result = sgIo(systemHandle, &node->header);
        if (result == 1) {
            sleepMs(waitMs);
            return 0;
        }
        node->fakePending = false;
        node->answered = true;
        node->callResult = result;
        node->callError = result < 0 ? errno : 0;
    }
    if (!node->answered) {
        pollfd ready{node->genericFd, POLLIN, 0};
        const int events = poll(&ready, 1, waitMs < 0 ? -1 : waitMs);
        if (events == 0 || (events < 0 && errno == EINTR)) return 0;
        ssize_t got;
        do {
            got = read(node->genericFd, &node->header, sizeof node->header);
        } while (got < 0 && errno == EINTR);
        if (got < 0 && errno == EAGAIN) return 0;
        node->callResult = got < 0 ? -1 : 0;
        node->callError = got < 0 ? errno : 0;
        if (events < 0) {
            node->callResult = -1;
            node->callError = errno;
        }
        node->answered = true;
    }
    node->started = false;
    PassThroughRecord& record = *node->record;
    const sg_io_hdr_t& header = node->header;
    const std::uint32_t requested = node->requested;
    if (node->callResult < 0) {
        *error = node->callError;
        setFailure(std::string("SG_IO: ") + std::strerror(node->callError) + " (errno " +
                   std::to_string(node->callError) + ")");
        record.scsiStatus = 0;
        record.dataTransferLength = 0;
        *ok = false;
        return 1;
    }

    record.scsiStatus = header.status;
    const int residual = std::clamp(header.resid, 0, static_cast<int>(std::min<std::uint32_t>(requested, INT_MAX)));
    record.dataTransferLength = requested - static_cast<std::uint32_t>(residual);

    const unsigned driver = header.driver_status & kDriverMask;
    if (header.host_status != 0 || (driver != 0 && driver != kDriverSense)) {
        const bool timedOut = header.host_status == kDidTimeOut || driver == kDriverTimeout;
        *error = timedOut ? ETIMEDOUT : EIO;
        setFailure(std::string(timedOut ? "the kernel timed the request out" : "the kernel failed the request") +
                   ": host status " + hex2(header.host_status) + ", driver status " + hex2(header.driver_status));
        *ok = false;
        return 1;
    }
    *ok = true;
    return 1;
}

void abandonSystemCommand(int systemHandle) {
    Node* node = nodeOf(systemHandle);
    if (node == nullptr || !node->started) return;
    node->started = node->answered = node->fakePending = false;
    if (node->genericFd < 0) return;
    // Closing the sg node leaves the request to the kernel, which drops its answer; the node is opened afresh
    // for the next request.
    if (node->genericFd != systemHandle) {
        close(node->genericFd);
        node->genericFd = open(node->genericPath.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (node->genericFd < 0) node->genericPath.clear();
        return;
    }
    const int fresh = open(node->genericPath.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fresh >= 0) {
        dup2(fresh, systemHandle);  // the handle keeps its number; the old description and its request go
        fcntl(systemHandle, F_SETFD, FD_CLOEXEC);
        close(fresh);
    }
}

const std::string& systemFailure() { return failureText; }

bool resetSystemDevice(int systemHandle, int* error) {
    int kind = SG_SCSI_RESET_DEVICE;
    if (ioctl(systemHandle, SG_SCSI_RESET, &kind) == 0) return true;
    *error = errno;
    return false;
}

}  // namespace internal
}  // namespace platform
