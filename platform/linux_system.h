// Private to the platform layer, Linux only: device-node naming and the SG_IO call.
#pragma once

#include <string>
#include <vector>

#include <scsi/sg.h>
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

// The SG_IO call: ioctl(fd, SG_IO, header) unless a test has put its own in
// (null puts the system's back).
using SgIoCall = int (*)(int fd, sg_io_hdr_t* header);
void setSgIoForTesting(SgIoCall call);

}  // namespace platform::linux_system
