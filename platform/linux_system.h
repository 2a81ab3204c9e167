// Private to the platform layer, Linux only: device-node naming and the system calls made on device nodes.
#pragma once

#include <string>
#include <vector>

#include <cstddef>

#include <poll.h>
#include <scsi/sg.h>
#include <sys/stat.h>
#include <sys/types.h>

namespace platform::linux_system {

// Orders the names of a device directory's entries into device paths under
// dir: optical drives srN (by number), then, for "others", whole disks sdX (by
// name, partitions left out) and SCSI generic nodes sgN that no block device
// stands for (hasBlockDevice says which do).
struct NodeSelection {
    std::vector<std::string> optical;
    std::vector<std::string> others;
};
NodeSelection selectDeviceNodes(const std::vector<std::string>& names, const std::string& dir,
                                bool (*hasBlockDevice)(const std::string& sgName));

// Whether a node of this file type and device number is a SCSI generic node
// (character, major 21) or a SCSI CD-ROM (block, major 11).
bool isScsiNode(mode_t mode, dev_t device);

// Lets a test take other paths as device nodes (a path item is refused
// otherwise); null puts the system's check back.
void setNodeCheckForTesting(bool (*isDeviceNode)(const std::string& path));

// The system calls the layer makes on device nodes: opening and closing them,
// the sg driver's requests (write, poll, read), its ioctls (addresses, reserve
// buffer, queue limit, resets, the blocking SG_IO of a node without the sg
// driver) and moving a request aside (fcntl, dup3). Every such call goes
// through the table in use, so that a test can stand in for the driver on the
// path the program takes: refusals, EINTR, EAGAIN, short reads, answers that
// come late or never. Each entry behaves as the system call of its name.
struct SystemCalls {
    int (*open)(const char* path, int flags);
    int (*close)(int fd);
    int (*fstat)(int fd, struct stat* info);
    int (*ioctl)(int fd, unsigned long request, void* argument);
    int (*fcntl)(int fd, int command, int argument);
    int (*dup3)(int from, int to, int flags);
    ssize_t (*write)(int fd, const void* data, std::size_t count);
    ssize_t (*read)(int fd, void* data, std::size_t count);
    int (*poll)(pollfd* fds, nfds_t count, int timeoutMs);
};

// Puts a test's table in (it must outlive its use); null puts the system's back.
void setSystemCallsForTesting(const SystemCalls* calls);

// How a device node of this file type and number that takes no SCSI command itself is reached, when it is a disk's
// block node: "its SCSI generic node /dev/sgN, or real-all" when an sg node stands for the same device, "real-all"
// for a SCSI disk without one; empty for any other node.
std::string diskWayIn(mode_t mode, dev_t device);

// Reads sysfs (the device queues' limits, the nodes beside a node) under `root` in place of /sys; empty puts /sys
// back.
void setSysfsRootForTesting(const std::string& root);

}  // namespace platform::linux_system
