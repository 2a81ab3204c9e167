// What the tagged and the file-transfer built-ins share: the closing SYNCHRONIZE CACHE and the test of a packet.
#pragma once

#include "device/device.h"

namespace devcmds {

// SYNCHRONIZE CACHE(10) of the whole cache without the immediate bit: the result goes into cs and the no-data
// display runs; its status is left to the caller to read from cs.
void synchronizeCache();

// Whether a packet failed: a non-zero target status, a request that failed without one, or fewer bytes moved than
// the packet holds.
bool packetFailed(const CmdRet& result, long long packetBytes);

}  // namespace devcmds
