// The Linux system back-end of the device set: device nodes, open and close, and the sg driver's requests.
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
#include <linux/fs.h>
#include <poll.h>
#include <scsi/scsi.h>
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

// SG_SCSI_RESET values of newer kernels than some C libraries know. Without kResetNoEscalate a device reset that
// fails goes on to reset the target, the bus and then the whole host, which would break off the requests of every
// other device there; a kernel that does not know the flag refuses the value and resets nothing.
constexpr int kResetTarget = 4;
constexpr int kResetNoEscalate = 0x100;

// How long a request waits for the drive to leave a request given up before it (in waits of its own: the caller's
// slices), before it is refused unsent; and how long a reset may take to bring the answer of the request it broke
// off.
constexpr int kQueueWaitMs = 1000;
constexpr int kResetSettleMs = 2000;

const linux_system::SystemCalls kSystemCalls = {
    [](const char* path, int flags) { return ::open(path, flags); },
    [](int fd) { return ::close(fd); },
    [](int fd, struct stat* info) { return ::fstat(fd, info); },
    [](int fd, unsigned long request, void* argument) { return ::ioctl(fd, request, argument); },
    [](int fd, int command, int argument) { return ::fcntl(fd, command, argument); },
    [](int from, int to, int flags) { return ::dup3(from, to, flags); },
    [](int fd, const void* data, std::size_t count) { return ::write(fd, data, count); },
    [](int fd, void* data, std::size_t count) { return ::read(fd, data, count); },
    [](pollfd* fds, nfds_t count, int timeoutMs) { return ::poll(fds, count, timeoutMs); },
};

const linux_system::SystemCalls* sys = &kSystemCalls;

bool (*nodeCheck)(const std::string& path) = nullptr;

struct Address {
    std::uint8_t pathId = 0, targetId = 0, lun = 0;
};

// An open real device: its address, and the request under way. A device with a SCSI generic node is reached
// through that node alone, with the sg driver's asynchronous interface (write the request, poll until its answer
// is there, read the answer); the block node (/dev/sr0) is closed again at once, since its last close sends the
// drive a command of its own, which would wait behind a request the drive never ends.
// The sg driver's blocking SG_IO call is never used on an sg node: when a signal (or a stop and continue)
// interrupts its wait, the kernel restarts the call, which sends the command to the drive a second time, and a
// second BLANK or CLOSE TRACK is not harmless. An interrupted poll or read of the answer only waits again.
struct Node {
    enum class State { Idle, Queued, Running, Answered };
    Address address;
    std::string genericPath;   // empty: no sg node, requests use the blocking SG_IO call on the node itself
    int orphanFd = -1;         // the sg node still holding a request that was given up
    bool stuck = false;        // a request given up could not be moved off the handle's descriptor
    State state = State::Idle;
    int queueWaitLeftMs = 0;   // of a queued request
    sg_io_hdr_t header{};
    int callResult = 0;        // of the request's call: 0, or -1 with callError
    int callError = 0;
    std::string callFailure;   // names a failed call
    PassThroughRecord* record = nullptr;
    std::uint32_t requested = 0;        // the caller's length
    std::vector<std::uint8_t> bounce;   // the data, when the caller's length is not a multiple of 16
    std::uint8_t* reserve = nullptr;    // the sg driver's reserve buffer of the descriptor, mapped (see below)
    std::uint32_t reserveSize = 0;
    std::uint32_t maxTransfer = 0;  // the device queue's usual request size (its largest by default); 0 unknown
    std::uint32_t hardLimit = 0;    // the largest request the device takes at all; 0 when unknown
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

bool isGenericNode(const struct stat& info) {
    return S_ISCHR(info.st_mode) && linux_system::isScsiNode(info.st_mode, info.st_rdev);
}

// Only an sg node's mapping is its reserve buffer (a block node's would be the medium itself).
void setUpReserve(Node& node, int fd) {
    releaseReserve(node);
    struct stat info {};
    if (sys->fstat(fd, &info) != 0 || !isGenericNode(info)) return;
    int original = 0;
    if (sys->ioctl(fd, SG_GET_RESERVED_SIZE, &original) != 0) return;
    int size = kReserveBytes;
    int granted = 0;
    if (sys->ioctl(fd, SG_SET_RESERVED_SIZE, &size) != 0 || sys->ioctl(fd, SG_GET_RESERVED_SIZE, &granted) != 0 ||
        granted <= 0)
        granted = original;
    void* map = granted > 0 ? mmap(nullptr, static_cast<std::size_t>(granted), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0)
                            : MAP_FAILED;
    if (map == MAP_FAILED) {
        // Without the mapping the buffer cannot be zeroed: keep it as small as it was.
        (void)sys->ioctl(fd, SG_SET_RESERVED_SIZE, &original);
        return;
    }
    node.reserve = static_cast<std::uint8_t*>(map);
    node.reserveSize = static_cast<std::uint32_t>(granted);
}

// Where sysfs is read from; a test puts a directory of its own in.
std::string sysfsRoot = "/sys";

// The name of the last entry of a directory other than "." and ".."; empty when there is none (or no directory).
std::string lastEntryOf(const std::string& dir) {
    DIR* listing = opendir(dir.c_str());
    if (listing == nullptr) return {};
    std::string name;
    while (const dirent* entry = readdir(listing))
        if (entry->d_name[0] != '.') name = entry->d_name;
    closedir(listing);
    return name;
}

std::string deviceNumber(const struct stat& info) {
    return std::to_string(major(info.st_rdev)) + ":" + std::to_string(minor(info.st_rdev));
}

// The SCSI generic node of a block device node (/dev/sr0 -> /dev/sg1); empty when there is none (the sg driver
// is not loaded).
std::string genericNodeOf(const struct stat& info) {
    if (!S_ISBLK(info.st_mode)) return {};
    const std::string name = lastEntryOf(sysfsRoot + "/dev/block/" + deviceNumber(info) + "/device/scsi_generic");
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
    if (S_ISBLK(info.st_mode)) return sysfsRoot + "/dev/block/" + deviceNumber(info);
    const std::string dir = sysfsRoot + "/dev/char/" + deviceNumber(info) + "/device/block";
    const std::string name = lastEntryOf(dir);
    return name.empty() ? "" : dir + "/" + name;
}

// A queue attribute counted in KiB, in bytes; 0 when there is none.
std::uint32_t queueBytes(const std::string& dir, const char* attribute) {
    if (dir.empty()) return 0;
    const unsigned long kb = sysfsNumber(dir + "/queue/" + attribute);
    return static_cast<std::uint32_t>(std::min<unsigned long>(kb, UINT32_MAX / 1024) * 1024);
}

// The device queue's limits: its usual request size, from BLKSECTGET (which an sg node answers in bytes and a block
// node in 512-byte sectors, an unsigned short), else the queue's max_sectors_kb; and the largest request it takes
// at all, the queue's max_hw_sectors_kb, which the sg driver refuses a request above. 0 where nothing says.
void readQueueLimits(Node& node, int fd) {
    struct stat info {};
    if (sys->fstat(fd, &info) != 0) return;
    const std::string dir = blockDirectoryOf(info);
    node.hardLimit = queueBytes(dir, "max_hw_sectors_kb");
    if (S_ISCHR(info.st_mode)) {
        int bytes = 0;
        if (sys->ioctl(fd, BLKSECTGET, &bytes) == 0 && bytes > 0) node.maxTransfer = static_cast<std::uint32_t>(bytes);
    } else {
        unsigned short sectors = 0;
        if (sys->ioctl(fd, BLKSECTGET, &sectors) == 0 && sectors > 0)
            node.maxTransfer = static_cast<std::uint32_t>(sectors) * 512u;
    }
    if (node.maxTransfer == 0) node.maxTransfer = queueBytes(dir, "max_sectors_kb");
}

std::string failureText;

void setFailure(std::string text) { failureText = std::move(text); }

std::string hex2(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02x", value & 0xFFFF);
    return text;
}

std::string errnoText(int error) { return std::string(std::strerror(error)) + " (errno " + std::to_string(error) + ")"; }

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
    return !lastEntryOf(sysfsRoot + "/class/scsi_generic/" + sgName + "/device/block").empty();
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

void setSystemCallsForTesting(const SystemCalls* calls) { sys = calls != nullptr ? calls : &kSystemCalls; }

std::string diskWayIn(mode_t mode, dev_t device) {
    if (!S_ISBLK(mode)) return {};
    struct stat info {};
    info.st_mode = mode;
    info.st_rdev = device;
    const std::string generic = genericNodeOf(info);
    if (!generic.empty()) return "its SCSI generic node " + generic + ", or real-all";
    // The SCSI disk driver's majors: such a disk is reached through real-all even without the sg driver.
    const unsigned m = major(device);
    const bool scsiDisk = m == 8 || (m >= 65 && m <= 71) || (m >= 128 && m <= 135);
    return scsiDisk ? "real-all" : "";
}

void setSysfsRootForTesting(const std::string& root) { sysfsRoot = root.empty() ? "/sys" : root; }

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

std::string diskWayIn(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return {};
    return linux_system::diskWayIn(info.st_mode, info.st_rdev);
}

bool isScsiDeviceNode(const std::string& path) {
    if (nodeCheck != nullptr) return nodeCheck(path);
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && linux_system::isScsiNode(info.st_mode, info.st_rdev);
}

// Non-blocking both times: an optical drive with an empty tray opens only so. An sg descriptor stays
// non-blocking: its answer is read only once a poll has said it is there.
static int openNode(const std::string& path) {
    int fd = sys->open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) fd = sys->open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    return fd;
}

int openSystemDevice(const std::string& path, int* error) {
    int fd = openNode(path);
    if (fd < 0) {
        *error = errno;
        return -1;
    }
    Node node;
    struct stat info {};
    const bool known = sys->fstat(fd, &info) == 0;
    if (known && isGenericNode(info)) {
        node.genericPath = path;
    } else if (const std::string sg = known ? genericNodeOf(info) : ""; !sg.empty()) {
        if (const int sgFd = openNode(sg); sgFd >= 0) {
            sys->close(fd);
            fd = sgFd;
            node.genericPath = sg;
        }
    }
    struct {
        int devId;
        int hostUniqueId;
    } idLun{};
    if (sys->ioctl(fd, SCSI_IOCTL_GET_IDLUN, &idLun) == 0) {
        node.address.targetId = static_cast<std::uint8_t>(idLun.devId & 0xFF);
        node.address.lun = static_cast<std::uint8_t>((idLun.devId >> 8) & 0xFF);
        node.address.pathId = static_cast<std::uint8_t>((idLun.devId >> 16) & 0xFF);
    }
    if (!node.genericPath.empty()) setUpReserve(node, fd);
    readQueueLimits(node, fd);
    nodes()[fd] = node;
    return fd;
}

void closeSystemDevice(int systemHandle) {
    if (Node* node = nodeOf(systemHandle)) {
        releaseReserve(*node);
        if (node->orphanFd >= 0) sys->close(node->orphanFd);
        nodes().erase(systemHandle);
    }
    sys->close(systemHandle);
}

void systemDeviceAddress(int systemHandle, std::uint8_t& pathId, std::uint8_t& targetId,
                         std::uint8_t& lun) {
    const Node* node = nodeOf(systemHandle);
    const Address address = node == nullptr ? Address{} : node->address;
    pathId = address.pathId;
    targetId = address.targetId;
    lun = address.lun;
}

std::uint32_t systemMaxTransfer(int systemHandle) {
    const Node* node = nodeOf(systemHandle);
    return node == nullptr ? 0 : node->maxTransfer;
}

bool systemDriverBound(int systemHandle) {
    struct stat info {};
    if (nodeOf(systemHandle) == nullptr || sys->fstat(systemHandle, &info) != 0) return false;
    if (S_ISBLK(info.st_mode)) return true;
    struct stat driver {};
    return stat((sysfsRoot + "/dev/char/" + deviceNumber(info) + "/device/driver").c_str(), &driver) == 0;
}

namespace {

// The cause of a failed call, after a word on the device's limits when the request was larger than one: such a
// request is sent as it is. The sg driver refuses one above the hard limit; above the usual size alone it may
// still go through, so the word says which limit it passed.
std::string callFailureText(const Node& node, const char* what, int error) {
    const std::uint32_t length = node.header.dxfer_len;
    std::string limit;
    if (node.hardLimit > 0 && length > node.hardLimit)
        limit = std::to_string(node.hardLimit) + " bytes the device takes at most";
    else if (node.maxTransfer > 0 && length > node.maxTransfer)
        limit = std::to_string(node.maxTransfer) + " bytes of the device's usual request size";
    const std::string reason = std::string(what) + ": " + errnoText(error);
    if (limit.empty()) return reason;
    return "the request of " + std::to_string(length) + " bytes is larger than the " + limit + "; " + reason;
}

// Ends the request with a failure of its call.
void failCall(Node& node, const char* what, int error) {
    node.callResult = -1;
    node.callError = error;
    node.callFailure = callFailureText(node, what, error);
}

// True once a request given up earlier has left the drive (its answer, never read, goes with the descriptor).
bool orphanGone(Node& node, int waitMs) {
    if (node.orphanFd < 0) return true;
    pollfd ready{node.orphanFd, POLLIN, 0};
    const int events = sys->poll(&ready, 1, waitMs);
    if (events == 0 || (events < 0 && errno == EINTR)) return false;
    sys->close(node.orphanFd);
    node.orphanFd = -1;
    return true;
}

// Moves the running request off the handle's descriptor: it stays with a duplicate of that descriptor, the
// orphan, whose answer is never read (so nothing is written into the caller's buffer), while the handle keeps its
// number on a fresh descriptor of the same node. False, with *error, when that cannot be done: the request then
// stays where it is and nothing more goes out on the handle until it can be.
bool setAside(Node& node, int fd, int* error) {
    const int fresh = openNode(node.genericPath);
    if (fresh < 0) {
        *error = errno;
        return false;
    }
    const int orphan = sys->fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (orphan < 0 || sys->dup3(fresh, fd, O_CLOEXEC) < 0) {
        *error = errno;
        if (orphan >= 0) sys->close(orphan);
        sys->close(fresh);
        return false;
    }
    sys->close(fresh);
    if (node.orphanFd >= 0) sys->close(node.orphanFd);
    node.orphanFd = orphan;
    node.stuck = false;
    // The reserve mapped belongs to the descriptor given up; the fresh one gets its own.
    setUpReserve(node, fd);
    return true;
}

// A device reset, else a target reset, of the device alone.
bool resetDeviceOnly(int fd, int* error) {
    for (const int kind : {SG_SCSI_RESET_DEVICE, kResetTarget}) {
        int value = kind | kResetNoEscalate;
        if (sys->ioctl(fd, SG_SCSI_RESET, &value) == 0) return true;
        *error = errno;
    }
    return false;
}

// Resets the device after a request of it was given up, and says what became of the request.
std::string resetAfterAbandon(Node& node, int fd) {
    if (!node.stuck && orphanGone(node, 0)) return "the drive had ended the abandoned request; it was not reset";
    int error = 0;
    if (!resetDeviceOnly(fd, &error))
        return "the drive could not be reset (" + errnoText(error) + ") and still holds the abandoned request";
    if (node.stuck) return "the drive was reset, but the abandoned request could not be set aside";
    if (orphanGone(node, kResetSettleMs)) return "the drive was reset and holds no request";
    return "the drive was reset but still holds the abandoned request";
}

void clearRecord(Node& node) {
    node.record->scsiStatus = 0;
    node.record->dataTransferLength = 0;
}

// Writes the request to the sg node; false with *error when the driver refuses it.
bool writeRequest(int fd, Node& node, int* error) {
    ssize_t written;
    do {
        written = sys->write(fd, &node.header, sizeof node.header);
    } while (written < 0 && errno == EINTR);
    if (written >= 0) {
        node.state = Node::State::Running;
        return true;
    }
    *error = errno;
    setFailure(callFailureText(node, "the sg driver refused the request", errno));
    node.state = Node::State::Idle;
    clearRecord(node);
    return false;
}

// Refuses the request unsent, since the drive still works on one given up before it.
void refuseBehindOrphan(Node& node, int* error) {
    *error = EBUSY;
    setFailure(node.stuck ? "the drive still holds an abandoned request that could not be set aside; this request was "
                            "not sent"
                          : "the drive still holds an abandoned request; this request was not sent");
    node.state = Node::State::Idle;
    clearRecord(node);
}

// What a look at the request found.
enum class Phase { Waiting, Over, Failed };

// The first phase of a queued request: waits for the drive to leave the request given up before, then writes it.
// Failed when it was refused, unsent or by the driver.
Phase sendWhenDriveIsFree(Node& node, int fd, int& waitMs, int* error) {
    const int wait = waitMs < 0 ? node.queueWaitLeftMs : std::min(waitMs, node.queueWaitLeftMs);
    if (!orphanGone(node, wait)) {
        node.queueWaitLeftMs -= wait;
        if (node.queueWaitLeftMs > 0) return Phase::Waiting;
        refuseBehindOrphan(node, error);
        return Phase::Failed;
    }
    if (!writeRequest(fd, node, error)) return Phase::Failed;
    waitMs = 0;  // the wait is spent
    return Phase::Over;
}

// The second phase: waits up to waitMs (-1: without limit) for the answer and reads it. Over once the request has
// ended, its answer in the header or its failure in callResult. A request whose answer cannot be read (the poll or
// the read fails) is moved aside first, so that a late answer never reaches a later request.
Phase awaitAnswer(Node& node, int fd, int waitMs) {
    pollfd ready{fd, POLLIN, 0};
    const int events = sys->poll(&ready, 1, waitMs);
    if (events == 0 || (events < 0 && errno == EINTR)) return Phase::Waiting;
    sg_io_hdr_t answer{};
    ssize_t got = -1;
    if (events > 0) {
        do {
            got = sys->read(fd, &answer, sizeof answer);
        } while (got < 0 && errno == EINTR);
        if (got < 0 && errno == EAGAIN) return Phase::Waiting;
    }
    if (got < 0) {
        const int error = errno;
        failCall(node, events < 0 ? "polling for the sg driver's answer" : "reading the sg driver's answer", error);
        int ignored = 0;
        if (!setAside(node, fd, &ignored)) node.stuck = true;
        return Phase::Over;
    }
    if (static_cast<std::size_t>(got) != sizeof answer) {
        node.callResult = -1;
        node.callError = EIO;
        node.callFailure = "the sg driver's answer was cut short (" + std::to_string(got) + " of " +
                           std::to_string(sizeof answer) + " bytes)";
        return Phase::Over;
    }
    node.header = answer;
    node.callResult = 0;
    return Phase::Over;
}

// The last phase: fills the record from the answer. *ok as passThrough() returns.
void collectAnswer(Node& node, bool* ok, int* error) {
    node.state = Node::State::Idle;
    PassThroughRecord& record = *node.record;
    const sg_io_hdr_t& header = node.header;
    if (node.callResult < 0) {
        *error = node.callError;
        setFailure(node.callFailure);
        clearRecord(node);
        *ok = false;
        return;
    }

    record.scsiStatus = header.status;
    const std::uint32_t length = header.dxfer_len;
    const int residual = std::clamp(header.resid, 0, static_cast<int>(std::min<std::uint32_t>(length, INT_MAX)));
    record.dataTransferLength = std::min(node.requested, length - static_cast<std::uint32_t>(residual));
    if (!node.bounce.empty() && record.dataIn)
        std::memcpy(record.dataBuffer, node.bounce.data(), record.dataTransferLength);

    const unsigned driver = header.driver_status & kDriverMask;
    const bool hostOrDriverError = header.host_status != 0 || (driver != 0 && driver != kDriverSense);
    const std::string statusBytes = "host status " + hex2(header.host_status) + ", driver status " +
                                    hex2(header.driver_status);
    // A request the kernel breaks off at its time-out may come back with made-up sense (ABORTED COMMAND, no
    // ASC) and no host status that says so; its duration tells.
    if ((header.status != 0 || hostOrDriverError) && header.timeout > 0 && header.duration >= header.timeout) {
        *error = ETIMEDOUT;
        setFailure("the kernel timed the request out after " + std::to_string(header.timeout / 1000) +
                   " s: status " + hex2(header.status) + ", " + statusBytes);
        clearRecord(node);
        *ok = false;
        return;
    }
    if (hostOrDriverError) {
        const bool timedOut = header.host_status == kDidTimeOut || driver == kDriverTimeout;
        *error = timedOut ? ETIMEDOUT : EIO;
        setFailure(std::string(timedOut ? "the kernel timed the request out" : "the kernel failed the request") +
                   ": " + statusBytes);
        *ok = false;
        return;
    }
    *ok = true;
}

}  // namespace

bool startSystemCommand(int systemHandle, PassThroughRecord& record, int* error) {
    Node* node = nodeOf(systemHandle);
    if (node == nullptr) {
        *error = EBADF;
        setFailure("the device is not open");
        return false;
    }
    if (node->state != Node::State::Idle) (void)abandonSystemCommand(systemHandle);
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
    node->callResult = node->callError = 0;

    if (node->genericPath.empty()) {
        // A node without the sg driver, whose SG_IO waits for the drive without being interrupted: one blocking call.
        int result;
        do {
            result = sys->ioctl(systemHandle, SG_IO, &header);
        } while (result < 0 && errno == EINTR);
        if (result < 0) failCall(*node, "SG_IO", errno);
        node->state = Node::State::Answered;
        return true;
    }
    if (node->stuck) {
        int ignored = 0;
        if (!setAside(*node, systemHandle, &ignored)) {
            refuseBehindOrphan(*node, error);
            return false;
        }
    }
    if (!orphanGone(*node, 0)) {
        node->state = Node::State::Queued;  // the drive still works on the request given up before
        node->queueWaitLeftMs = kQueueWaitMs;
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
        switch (sendWhenDriveIsFree(*node, systemHandle, waitMs, error)) {
        case Phase::Waiting: return 0;
        case Phase::Failed: *ok = false; return 1;
        case Phase::Over: break;
        }
    }
    if (node->state == Node::State::Running && awaitAnswer(*node, systemHandle, waitMs) == Phase::Waiting) return 0;
    collectAnswer(*node, ok, error);
    return 1;
}

std::string abandonSystemCommand(int systemHandle) {
    Node* node = nodeOf(systemHandle);
    if (node == nullptr || node->state == Node::State::Idle) return {};
    const bool running = node->state == Node::State::Running;
    node->state = Node::State::Idle;
    if (!running) return {};
    int error = 0;
    if (!setAside(*node, systemHandle, &error)) node->stuck = true;
    return resetAfterAbandon(*node, systemHandle);
}

const std::string& systemFailure() { return failureText; }

bool resetSystemDevice(int systemHandle, int* error) { return resetDeviceOnly(systemHandle, error); }

}  // namespace internal
}  // namespace platform
