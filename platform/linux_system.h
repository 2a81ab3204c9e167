// Private to the platform layer, Linux only: device-node naming and the SG_IO call.
#pragma once

#include <string>
#include <vector>

#include <scsi/sg.h>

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

// The SG_IO call: ioctl(fd, SG_IO, header) unless a test has put its own in
// (null puts the system's back).
using SgIoCall = int (*)(int fd, sg_io_hdr_t* header);
void setSgIoForTesting(SgIoCall call);

}  // namespace platform::linux_system
