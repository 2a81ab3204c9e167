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
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <scsi/scsi.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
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

// An open real device: its address, and the request under way. A device with a SCSI generic node is reached
// through that node alone, with the sg driver's asynchronous interface (write the request, then read the answer,
// polling first while the request may be given up); the block node (/dev/sr0) is closed again at once, since its
// last close sends the drive a command of its own, which would wait behind a request the drive never ends.
// The sg driver's blocking SG_IO call is never used on an sg node: when a signal (or a stop and continue)
// interrupts its wait, the kernel restarts the call, which sends the command to the drive a second time, and a
// second BLANK or CLOSE TRACK is not harmless. An interrupted read of the answer only waits again.
struct Node {
    enum class State { Idle, Queued, Running, Answered };
    Address address;
    std::string genericPath;   // empty: no sg node, requests use the blocking SG_IO call on the node itself
    int orphanFd = -1;         // the sg node still holding a request that was given up
    State state = State::Idle;
    bool fakePending = false;  // a test's SG_IO call left the request running
    sg_io_hdr_t header{};
    int callResult = 0;        // of the request's call
    int callError = 0;
    PassThroughRecord* record = nullptr;
    std::uint32_t requested = 0;        // the caller's length
    std::vector<std::uint8_t> bounce;   // the data, when the caller's length is not a multiple of 16
    std::uint8_t* reserve = nullptr;    // the sg driver's reserve buffer of the descriptor, mapped (see below)
    std::uint32_t reserveSize = 0;
    std::uint32_t maxTransfer = 0;      // the largest request the device's queue takes; 0 when unknown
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

// An ATAPI drive behind libata moves data by PIO unless the length is a multiple of 16, and PIO moves 16-bit
// words: an answer of an odd byte count (INQUIRY with allocation 5, a full TOC of an odd number of entries) can
// leave its last byte in the drive, which then never ends the command. Requests go out with the length rounded
// up to a multiple of 16 (through a buffer of our own), so that such drives take them by DMA; the CDB, and so
// what the drive sends or takes, stays as it was.
constexpr std::uint32_t kDmaGranule = 16;

// The sg driver serves a request of up to the size of its descriptor's reserve buffer out of that buffer, and
// hands a data-in request back whole: where the drive sends less than asked (and libata reports no residue for
// ATAPI), the rest is whatever an earlier request left in the buffer, so a short answer would end in bytes of an
// earlier command. Larger requests get kernel pages allocated and zeroed for each one. Each sg descriptor gets a
// reserve of kReserveBytes (as far as the driver grants it), mapped into our memory, and the part a data-in request
// will use is zeroed before it goes out: every answer ends in zeros, as one from fresh pages does, and requests of
// up to that size cost the driver no allocation.
constexpr int kReserveBytes = 1 << 20;

void releaseReserve(Node& node) {
    if (node.reserve != nullptr) munmap(node.reserve, node.reserveSize);
    node.reserve = nullptr;
    node.reserveSize = 0;
}

// Only an sg node's mapping is its reserve buffer (a block node's would be the medium itself).
void setUpReserve(Node& node, int fd) {
    releaseReserve(node);
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISCHR(info.st_mode) || !linux_system::isScsiNode(info.st_mode, info.st_rdev)) return;
    int original = 0;
    if (ioctl(fd, SG_GET_RESERVED_SIZE, &original) != 0) return;
    int size = kReserveBytes;
    int granted = 0;
    if (ioctl(fd, SG_SET_RESERVED_SIZE, &size) != 0 || ioctl(fd, SG_GET_RESERVED_SIZE, &granted) != 0 || granted <= 0)
        granted = original;
    void* map = granted > 0 ? mmap(nullptr, static_cast<std::size_t>(granted), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0)
                            : MAP_FAILED;
    if (map == MAP_FAILED) {
        // Without the mapping the buffer cannot be zeroed: keep it as small as it was.
        (void)ioctl(fd, SG_SET_RESERVED_SIZE, &original);
        return;
    }
    node.reserve = static_cast<std::uint8_t*>(map);
    node.reserveSize = static_cast<std::uint32_t>(granted);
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

// A whole number read from a sysfs attribute; 0 when there is none.
unsigned long sysfsNumber(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "re");
    if (file == nullptr) return 0;
    unsigned long value = 0;
    if (std::fscanf(file, "%lu", &value) != 1) value = 0;
    std::fclose(file);
    return value;
}

// The sysfs directory of the block device a device node stands for (the node's own for a block node, the one
// beside an sg node's SCSI device for an sg node); empty when there is none.
std::string blockDirectoryOf(const struct stat& info) {
    const std::string number = std::to_string(major(info.st_rdev)) + ":" + std::to_string(minor(info.st_rdev));
    if (S_ISBLK(info.st_mode)) return "/sys/dev/block/" + number;
    const std::string dir = "/sys/dev/char/" + number + "/device/block";
    DIR* listing = opendir(dir.c_str());
    if (listing == nullptr) return {};
    std::string name;
    while (const dirent* entry = readdir(listing))
        if (entry->d_name[0] != '.') name = entry->d_name;
    closedir(listing);
    return name.empty() ? "" : dir + "/" + name;
}

// The largest request the device's queue takes, in bytes: BLKSECTGET, which an sg node answers in bytes and a
// block node in 512-byte sectors (an unsigned short), else the queue's max_sectors_kb; 0 when neither says.
std::uint32_t queueLimit(int fd) {
    struct stat info {};
    if (fstat(fd, &info) != 0) return 0;
    if (S_ISCHR(info.st_mode)) {
        int bytes = 0;
        if (ioctl(fd, BLKSECTGET, &bytes) == 0 && bytes > 0) return static_cast<std::uint32_t>(bytes);
    } else {
        unsigned short sectors = 0;
        if (ioctl(fd, BLKSECTGET, &sectors) == 0 && sectors > 0) return static_cast<std::uint32_t>(sectors) * 512u;
    }
    const std::string dir = blockDirectoryOf(info);
    if (dir.empty()) return 0;
    const unsigned long kb = sysfsNumber(dir + "/queue/max_sectors_kb");
    return static_cast<std::uint32_t>(std::min<unsigned long>(kb, UINT32_MAX / 1024) * 1024);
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
static int openNode(const std::string& path) {
    int fd = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    return fd;
}

// Once open, an sg descriptor blocks in read until the answer is there (a poll comes first wherever the wait may
// be cut short).
static void blockOnRead(int fd) {
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) (void)fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
}

int openSystemDevice(const std::string& path, int* error) {
    int fd = openNode(path);
    if (fd < 0) {
        *error = errno;
        return -1;
    }
    Node node;
    struct stat info {};
    const bool generic = fstat(fd, &info) == 0 && S_ISCHR(info.st_mode) && linux_system::isScsiNode(info.st_mode, info.st_rdev);
    if (generic) {
        node.genericPath = path;
    } else if (const std::string sg = genericNodeOf(fd); !sg.empty()) {
        if (const int sgFd = openNode(sg); sgFd >= 0) {
            close(fd);
            fd = sgFd;
            node.genericPath = sg;
        }
    }
    if (!node.genericPath.empty()) blockOnRead(fd);
    struct {
        int devId;
        int hostUniqueId;
    } idLun{};
    if (ioctl(fd, SCSI_IOCTL_GET_IDLUN, &idLun) == 0) {
        node.address.targetId = static_cast<std::uint8_t>(idLun.devId & 0xFF);
        node.address.lun = static_cast<std::uint8_t>((idLun.devId >> 8) & 0xFF);
        node.address.pathId = static_cast<std::uint8_t>((idLun.devId >> 16) & 0xFF);
    }
    if (!node.genericPath.empty()) setUpReserve(node, fd);
    node.maxTransfer = queueLimit(fd);
    nodes()[fd] = node;
    return fd;
}

void closeSystemDevice(int systemHandle) {
    if (Node* node = nodeOf(systemHandle)) {
        releaseReserve(*node);
        if (node->orphanFd >= 0) close(node->orphanFd);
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

namespace {

void failWithErrno(int error, const char* what) {
    setFailure(std::string(what) + ": " + std::strerror(error) + " (errno " + std::to_string(error) + ")");
}

// True once a request given up earlier has left the drive (its answer, never read, goes with the descriptor).
bool orphanGone(Node& node, int waitMs) {
    if (node.orphanFd < 0) return true;
    pollfd ready{node.orphanFd, POLLIN, 0};
    const int events = poll(&ready, 1, waitMs < 0 ? -1 : waitMs);
    if (events == 0 || (events < 0 && errno == EINTR)) return false;
    close(node.orphanFd);
    node.orphanFd = -1;
    return true;
}

// Writes the request to the sg node; false with *error when the driver refuses it.
bool writeRequest(int fd, Node& node, int* error) {
    ssize_t written;
    do {
        written = write(fd, &node.header, sizeof node.header);
    } while (written < 0 && errno == EINTR);
    if (written >= 0) {
        node.state = Node::State::Running;
        return true;
    }
    *error = errno;
    failWithErrno(errno, "the sg driver refused the request");
    node.state = Node::State::Idle;
    node.record->scsiStatus = 0;
    node.record->dataTransferLength = 0;
    return false;
}

}  // namespace

std::uint32_t systemMaxTransfer(int systemHandle) {
    const Node* node = nodeOf(systemHandle);
    return node == nullptr ? 0 : node->maxTransfer;
}

bool startSystemCommand(int systemHandle, PassThroughRecord& record, int* error) {
    Node* node = nodeOf(systemHandle);
    if (node == nullptr) {
        *error = EBADF;
        setFailure("the device is not open");
        return false;
    }
    if (node->state != Node::State::Idle) abandonSystemCommand(systemHandle);
    const std::uint32_t requested = record.dataTransferLength;
    std::uint32_t length = requested;
    std::uint8_t* data = requested == 0 ? nullptr : record.dataBuffer;
    node->bounce.clear();
    if (requested % kDmaGranule != 0 && requested <= UINT32_MAX - kDmaGranule) {
        length = (requested / kDmaGranule + 1) * kDmaGranule;
        node->bounce.assign(length, 0);
        if (!record.dataIn) std::memcpy(node->bounce.data(), record.dataBuffer, requested);
        data = node->bounce.data();
    }
    if (record.dataIn && length != 0 && length <= node->reserveSize) std::memset(node->reserve, 0, length);
    sg_io_hdr_t& header = node->header;
    header = sg_io_hdr_t{};
    header.interface_id = 'S';
    header.cmd_len = record.cdbLength;
    header.cmdp = record.cdb;
    header.mx_sb_len = record.senseInfoLength;
    header.sbp = record.sense;
    header.dxfer_direction = requested == 0 ? SG_DXFER_NONE : record.dataIn ? SG_DXFER_FROM_DEV : SG_DXFER_TO_DEV;
    header.dxfer_len = length;
    header.dxferp = data;
    header.timeout = record.timeOutValue > UINT_MAX / 1000 ? UINT_MAX : record.timeOutValue * 1000;
    node->record = &record;
    node->requested = requested;
    node->fakePending = false;

    if (sgIo != systemSgIo || node->genericPath.empty()) {
        // A test's call, or a node without the sg driver (whose SG_IO waits for the drive without being
        // interrupted): one blocking call (a test's may leave it running).
        int result;
        do {
            result = sgIo(systemHandle, &header);
        } while (result < 0 && errno == EINTR);
        node->fakePending = result == 1;
        node->state = result == 1 ? Node::State::Running : Node::State::Answered;
        node->callResult = result;
        node->callError = result < 0 ? errno : 0;
        return true;
    }
    node->callResult = node->callError = 0;
    if (!orphanGone(*node, 0)) {
        node->state = Node::State::Queued;  // the drive still works on the request given up before
        return true;
    }
    return writeRequest(systemHandle, *node, error);
}

int pollSystemCommand(int systemHandle, int waitMs, bool* ok, int* error) {
    Node* node = nodeOf(systemHandle);
    if (node == nullptr || node->state == Node::State::Idle) {
        *ok = false;
        *error = EBADF;
        return 1;
    }
    if (node->state == Node::State::Queued) {
        if (!orphanGone(*node, waitMs)) return 0;
        if (!writeRequest(systemHandle, *node, error)) {
            *ok = false;
            return 1;
        }
        waitMs = 0;
    }
    if (node->state == Node::State::Running && node->fakePending) {
        const int result = sgIo(systemHandle, &node->header);
        if (result == 1) {
            sleepMs(waitMs);
            return 0;
        }
        node->fakePending = false;
        node->state = Node::State::Answered;
        node->callResult = result;
        node->callError = result < 0 ? errno : 0;
    }
    if (node->state == Node::State::Running) {
        // Without a limit on the wait, the read itself waits for the answer.
        int events = 1;
        if (waitMs >= 0) {
            pollfd ready{systemHandle, POLLIN, 0};
            events = poll(&ready, 1, waitMs);
            if (events == 0 || (events < 0 && errno == EINTR)) return 0;
        }
        ssize_t got = -1;
        if (events > 0) {
            do {
                got = read(systemHandle, &node->header, sizeof node->header);
            } while (got < 0 && errno == EINTR);
            if (got < 0 && errno == EAGAIN) return 0;
        }
        node->callResult = got < 0 ? -1 : 0;
        node->callError = got < 0 ? errno : 0;
    }
    node->state = Node::State::Idle;
    PassThroughRecord& record = *node->record;
    const sg_io_hdr_t& header = node->header;
    const std::uint32_t requested = node->requested;
    if (node->callResult < 0) {
        *error = node->callError;
        failWithErrno(node->callError, "SG_IO");
        record.scsiStatus = 0;
        record.dataTransferLength = 0;
        *ok = false;
        return 1;
    }

    record.scsiStatus = header.status;
    const std::uint32_t length = header.dxfer_len;
    const int residual = std::clamp(header.resid, 0, static_cast<int>(std::min<std::uint32_t>(length, INT_MAX)));
    record.dataTransferLength = std::min(requested, length - static_cast<std::uint32_t>(residual));
    if (!node->bounce.empty() && record.dataIn)
        std::memcpy(record.dataBuffer, node->bounce.data(), record.dataTransferLength);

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
    if (node == nullptr || node->state == Node::State::Idle) return;
    const bool running = node->state == Node::State::Running && !node->fakePending;
    node->state = Node::State::Idle;
    node->fakePending = false;
    if (!running || node->genericPath.empty()) return;
    // The request stays with the old descriptor, whose answer is never read (so nothing is written into the
    // caller's buffer); the handle keeps its number on a fresh descriptor for the next request, which waits
    // until the drive has left the old one.
    const int fresh = openNode(node->genericPath);
    if (fresh < 0) return;
    if (node->orphanFd >= 0) close(node->orphanFd);
    node->orphanFd = fcntl(systemHandle, F_DUPFD_CLOEXEC, 0);
    dup2(fresh, systemHandle);
    fcntl(systemHandle, F_SETFD, FD_CLOEXEC);
    blockOnRead(systemHandle);
    close(fresh);
    // The reserve mapped belongs to the descriptor given up; the fresh one gets its own.
    setUpReserve(*node, systemHandle);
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
